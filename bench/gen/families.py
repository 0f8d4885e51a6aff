#!/usr/bin/env python3
"""Writes a language file of one grammar family, grown to a given size, for timing the analysis.

    families.py FAMILY N OUT.lng [LOOKAHEAD]

Families (N is the size named in the description):
  chain      A1 ::= [A2](x) ... AN ::= [A1](y): a loop of N nonterminals, rejected (51)
  terms      S ::= (Ti) for N terminals
  nonts      S ::= [Ni], Ni ::= (Ti) for N nonterminals
  fanin      S ::= (Ti)[E] for N terminals: E ends N productions
  units      N1 ::= [N2] ... N(N-1) ::= [NN], NN ::= (t)
  rightrec   Ni ::= (t)[N(i+1)], Ni ::= (u), for N nonterminals
  optional   S ::= (a)[O1]...: a chain Oi ::= (Ti)[O(i+1)] / Oi ::= [O(i+1)] of N optional items
  diamonds   N levels Di ::= [Li][D(i+1)] / [Ri][D(i+1)], Li ::= (ai), Ri ::= : one path empty
  views      S ::= (a)[Q1](z), Qi ::= [Oi][Q(i+1)], Oi ::= (Ti) / Oi ::=; Views = the 5th
             argument (default 100000): ends with 15
  nullable   N levels Di ::= [Ai0] / [Ai1], Aij ::= [D(i+1)]<oj>, E ::= (e) / E ::=
Capacities are set from the size, so that only the analysis limits the run (but for views).
"""
import sys


def write(out, lookahead, start, terms, nonts, prods, outterms=(), views=None, extra="",
          edges=None, nodes=4000000):
    n_edges = edges if edges is not None else 8 * len(prods) + 64
    cap_views = views if views is not None else 4000000
    lines = ["[Language]", "StartingSymbol = " + start, "EofName = eoi",
             "Lookahead = %d" % lookahead,
             "Terminals = %d" % (len(terms) + 2), "Nonterminals = %d" % (len(nonts) + 1),
             "OutTerms = %d" % (len(outterms) + 1), "Productions = %d" % (len(prods) + 1),
             "Edges = %d" % n_edges, "Views = %d" % cap_views, "Nodes = %d" % nodes]
    lines += [extra] if extra else []
    lines += ["[Terminals]"] + list(terms) + ["eoi", "[Nonterminals]"] + list(nonts)
    if outterms:
        lines += ["[OutTerms]"] + list(outterms)
    lines += ["[Productions]"] + list(prods)
    if outterms:
        lines += ["[OutShapes]"] + ["%s = %s" % (o, o) for o in outterms]
    else:
        lines += ["[OutShapes]"]
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    family, n, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    k = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    r = range(1, n + 1)
    if family == "chain":
        prods = ["A%d ::= [A%d](x)" % (i, i + 1) for i in range(1, n)] + ["A%d ::= [A1](y)" % n]
        write(out, k, "A1", ["x", "y"], ["A%d" % i for i in r], prods, views=16, nodes=16,
              edges=5 * n + 16)
    elif family == "terms":
        write(out, k, "S", ["T%d" % i for i in r], ["S"], ["S ::= (T%d)" % i for i in r])
    elif family == "nonts":
        prods = ["S ::= [N%d]" % i for i in r] + ["N%d ::= (T%d)" % (i, i) for i in r]
        write(out, k, "S", ["T%d" % i for i in r], ["S"] + ["N%d" % i for i in r], prods)
    elif family == "fanin":
        prods = ["S ::= (T%d)[E]" % i for i in r] + ["E ::= (e)"]
        write(out, k, "S", ["T%d" % i for i in r] + ["e"], ["S", "E"], prods)
    elif family == "units":
        prods = ["N%d ::= [N%d]" % (i, i + 1) for i in range(1, n)] + ["N%d ::= (t)" % n]
        write(out, k, "N1", ["t"], ["N%d" % i for i in r], prods)
    elif family == "rightrec":
        prods = []
        for i in range(1, n):
            prods += ["N%d ::= (t)[N%d]" % (i, i + 1), "N%d ::= (u)" % i]
        prods += ["N%d ::= (u)" % n]
        write(out, k, "N1", ["t", "u"], ["N%d" % i for i in r], prods)
    elif family == "optional":
        prods = ["S ::= (a)[O1]"]
        for i in range(1, n):
            prods += ["O%d ::= (T%d)[O%d]" % (i, i, i + 1), "O%d ::= [O%d]" % (i, i + 1)]
        prods += ["O%d ::= (T%d)" % (n, n), "O%d ::=" % n]
        write(out, k, "S", ["a"] + ["T%d" % i for i in r], ["S"] + ["O%d" % i for i in r], prods)
    elif family == "diamonds":
        prods = []
        for i in r:
            nxt = "[D%d]" % (i + 1) if i < n else "(z)"
            prods += ["D%d ::= [L%d]%s" % (i, i, nxt), "D%d ::= [R%d]%s" % (i, i, nxt),
                      "L%d ::= (a%d)" % (i, i), "R%d ::=" % i]
        nonts = [x for i in r for x in ("D%d" % i, "L%d" % i, "R%d" % i)]
        write(out, k, "D1", ["a%d" % i for i in r] + ["z"], nonts, prods)
    elif family == "views":
        prods = ["S ::= (a)[Q1](z)"]
        for i in r:
            rest = "[Q%d]" % (i + 1) if i < n else ""
            prods += ["Q%d ::= [O%d]%s" % (i, i, rest), "O%d ::= (T%d)" % (i, i), "O%d ::=" % i]
        cap = int(sys.argv[5]) if len(sys.argv) > 5 else 100000
        write(out, k, "S", ["a", "z"] + ["T%d" % i for i in r], ["S"] + ["O%d" % i for i in r] + ["Q%d" % i for i in r],
              prods, views=cap)
    elif family == "nullable":
        prods = []
        for i in r:
            nxt = "[D%d]" % (i + 1) if i < n else "[E]"
            prods += ["D%d ::= [A%d0]" % (i, i), "D%d ::= [A%d1]" % (i, i),
                      "A%d0 ::= %s<o0>" % (i, nxt), "A%d1 ::= %s<o1>" % (i, nxt)]
        prods += ["E ::= (e)", "E ::="]
        nonts = [x for i in r for x in ("D%d" % i, "A%d0" % i, "A%d1" % i)] + ["E"]
        write(out, k, "D1", ["e"], nonts, prods, outterms=["o0", "o1"])
    else:
        sys.exit("unknown family " + family)


main()
