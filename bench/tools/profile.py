#!/usr/bin/env python3
"""Sums a callgrind profile of Quillop by the part of the transduction that spent it.

    profile.py <callgrind.out>

Each function's own instructions (code inlined into it counted by the file it came from) go to
one part; the C library's functions (memcpy, strlen, strncmp, malloc, ...) are charged to their
callers in proportion to the calls. Prints the parts, then the functions with the most
instructions after that charging.
"""
import collections
import re
import signal
import subprocess
import sys

LINE = re.compile(r"^\s*([\d,]+)\s+\(\s*[\d.]+%\)\s+([<*>])\s+(.*?)(?:\s+\((\d[\d,]*)x\))?(?:\s+\[(.*)\])?\s*$")

PARTS = [
    ("character input", {"CharFetch", "CharAhead", "CharSkip", "CharRead", "ReaderGet", "ReaderFill"}),
    ("lexer", {"LexGetTerm", "LexReadTerm", "LexTermAhead", "LexAdd", "LexStore", "LexStoreInt",
               "LexStoreChar", "KwdGetCode", "AddFromText", "LexIdentifier", "LexNumber",
               "LexString", "LexCharacter", "LexSymbol", "StoreValue", "ValueRoom"}),
    ("ValidView", {"ValidView"}),
    ("decision walk and edges (Parse)", {"Parse", "ParseLoop", "PushFrame", "PopFrame", "RecordReentry",
                                         "LexMatchTerm", "TermName"}),
    ("semantic machine", {"SemRunAction", "PerformInstr", "GetValAdr", "CopyVal", "SemFetch",
                          "SemClear", "Put", "Arithmetic", "Wrap"}),
    ("target output", {"OutTWrite", "OutWriteStr", "OutWriteInt", "OutWriteChar", "OutWriteSpaces",
                       "WriterPut", "WriterPutc", "WriterPutSlow", "WriterFlush"}),
]


def short(name):
    """Function name without namespace, parameters and recursion marks."""
    name = name.replace("(anonymous namespace)::", "")
    name = re.sub(r"\(.*$", "", name)
    name = re.sub(r"'\d+$", "", name)
    name = re.sub(r"<.*>$", "", name.split()[-1] if name.split() else name)
    return name.split("::")[-1]


def part_of(file, func):
    name = short(func)
    if re.search(r"(^|/)driver/console", file) or name.startswith("Con") or name == "FormatInt":
        return "trace output (console)"
    # The decoded instructions run inside the parse loop.
    if re.search(r"(^|/)transduce/quick(_ops\.inc|_cases\.inc|\.h)$", file):
        return "semantic machine"
    # The character input's inline operations, wherever they were inlined.
    if re.search(r"(^|/)transduce/transduce\.h$", file):
        return "character input"
    if re.search(r"(^|/)driver/files\.h$", file) and not name.startswith(("Out", "Writer")):
        return "character input"
    for part, names in PARTS:
        if name in names:
            return part
    for prefix, part in (("Char", "character input"), ("Reader", "character input"),
                         ("Lex", "lexer"), ("Kwd", "lexer"), ("Out", "target output"),
                         ("Writer", "target output"), ("Sem", "semantic machine")):
        if name.startswith(prefix):
            return part
    if re.search(r"(^|/)(analysis|langfile|dump)/", file) or "assembler" in file:
        return "loading and analysis (once)"
    return "start-up and other"


def main():
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    text = subprocess.run(["callgrind_annotate", "--tree=caller", "--inclusive=no", sys.argv[1]],
                          capture_output=True, text=True, check=True).stdout
    total = 0
    m = re.search(r"^\s*([\d,]+)\s+\(100\.0%\)\s+PROGRAM TOTALS", text, re.M)
    if m:
        total = int(m.group(1).replace(",", ""))
    own = collections.Counter()  # (file, function) -> instructions, libc charged to callers
    callers = []
    for line in text.splitlines():
        m = LINE.match(line)
        if not m:
            continue
        cost, mark, where, obj = int(m.group(1).replace(",", "")), m.group(2), m.group(3), m.group(5) or ""
        file, _, func = where.partition(":")
        if mark == "<":
            callers.append((cost, file, func))
        elif mark == "*":
            if "libc.so" in obj or "ld-linux" in obj or "libstdc++" in obj:
                spent = sum(c for c, _, _ in callers)
                for c, f, fn in callers:
                    if spent:
                        own[(f, fn)] += cost * c / spent
            else:
                own[(file, func)] += cost
            callers = []
        else:
            callers = []
    parts = collections.Counter()
    funcs = collections.Counter()
    for (file, func), cost in own.items():
        parts[part_of(file, func)] += cost
        funcs[short(func)] += cost
    total = total or sum(parts.values())
    print("  %-34s %15s %7s" % ("part", "instructions", "share"))
    for part, cost in parts.most_common():
        print("  %-34s %15s %6.1f%%" % (part, f"{int(cost):,}", 100 * cost / total))
    print("  functions (C library charged to callers):")
    for func, cost in funcs.most_common(14):
        print("    %-32s %15s %6.1f%%" % (func, f"{int(cost):,}", 100 * cost / total))


if __name__ == "__main__":
    main()
