"""Learns the language file given as the argument and prints the translation of 1+2+3."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quillop  # noqa: E402

lang = quillop.Language.from_file(sys.argv[1])
print(lang.translate("1+2+3"))
