"""Tests of the Python module against the shared library named by $QUILLOP_LIBRARY; the
examples folder is $QUILLOP_EXAMPLES."""
import os
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quillop  # noqa: E402

EXAMPLES = os.environ.get("QUILLOP_EXAMPLES", os.path.join(os.path.dirname(__file__),
                                                           "..", "..", "examples"))


def example(name):
    return os.path.join(EXAMPLES, name)


class TranslateTest(unittest.TestCase):
    def test_examples_give_their_expected_targets(self):
        for name in ("sums", "calc", "pascal"):
            with open(example(name + ".src"), "rb") as f:
                source = f.read()
            with open(example(name + ".expected"), "rb") as f:
                expected = f.read()
            with quillop.Language.from_file(example(name + ".lng")) as lang:
                self.assertEqual(lang.translate(source), expected, name)

    def test_from_text_and_str_in_str_out(self):
        with open(example("sums.lng")) as f:
            lang = quillop.Language.from_text(f.read())
        self.assertEqual(lang.translate("1+2+3"), "1 2 + 3 + ")

    def test_threads_share_one_language(self):
        lang = quillop.Language.from_file(example("sums.lng"))
        results = []

        def work(k):
            results.append(lang.translate(f"{k}+{k}") == f"{k} {k} + ")

        threads = [threading.Thread(target=work, args=(k,)) for k in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(results, [True] * 8)


class FailureTest(unittest.TestCase):
    def test_language_that_cannot_be_learnt(self):
        with self.assertRaises(quillop.QuillopError) as caught:
            quillop.Language.from_text("[Language]\nLookahead = 9\n", "bad.lng")
        err = caught.exception
        self.assertEqual(err.status, 43)
        self.assertEqual(err.diagnostics[0].file, "bad.lng")
        self.assertEqual(err.diagnostics[0].line, 2)
        self.assertEqual(err.diagnostics[0].severity, "error")

    def test_source_that_does_not_fit(self):
        lang = quillop.Language.from_file(example("sums.lng"))
        with self.assertRaises(quillop.QuillopError) as caught:
            lang.translate("1+\n(2")
        err = caught.exception
        self.assertEqual(err.status, 60)
        self.assertEqual(err.target, "1 2 ")
        self.assertEqual((err.diagnostics[0].line, err.diagnostics[0].column), (2, 3))

    def test_missing_file(self):
        with self.assertRaises(quillop.QuillopError) as caught:
            quillop.Language.from_file("no/such.lng")
        self.assertEqual(caught.exception.status, 3)

    def test_version(self):
        self.assertRegex(quillop.version(), r"^\d+\.\d+")


if __name__ == "__main__":
    unittest.main()
