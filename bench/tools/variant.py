#!/usr/bin/env python3
"""Writes an equivalent variant of a language file, for checking that no speed depends on how a
benchmark language happens to be written:

  variant.py <in.lng> <out.lng>

- every action gets another name, and the actions are declared in the reverse order (other
  action codes);
- the actions' instruction blocks come in the reverse order (other instruction numbers), when
  every block ends with a return (a block without one runs on into the next);
- the registers are renamed, r0 r1 r2 to r2 r0 r1 and g0 g1 g2 to g1 g2 g0 (all start empty and
  behave alike);
- within a block, adjacent instructions whose order does not matter are swapped: no two writes
  to the target, no two fetches, no two stack operations, and neither writes a register that
  the other reads or writes.

The variant translates every source to the same target and standard output (the trace names
terminals and node numbers only). It prints what it changed on standard error.
"""
import re
import sys

REGISTERS = {"r0": "r2", "r1": "r0", "r2": "r1", "g0": "g1", "g1": "g2", "g2": "g0"}


def sections(lines):
    """Splits the file into (header, lines) pairs; the part before the first header has None."""
    out = [(None, [])]
    for line in lines:
        if re.match(r"^\s*\[[^\]]+\]\s*$", line):
            out.append((line.strip(), []))
        else:
            out[-1][1].append(line)
    return out


def effects(instr):
    """(reads, writes, writes the target, fetches, uses the stack) of one instruction line."""
    parts = instr.replace(",", " ").split()
    op, args = parts[0], parts[1:]
    regs = [a for a in args if a in REGISTERS]
    stack = op in ("push", "pop") or any(a in ("s0", "s1", "s2") for a in args)
    dst = args[0] if args else None
    src = args[1] if len(args) > 1 else None
    reads, writes = set(), set()
    if op in ("put", "spaces", "push"):
        reads = set(regs)
    elif op in ("fetch", "pop"):
        writes = set(regs)
    elif op == "copy":
        reads = {src} & set(regs)
        writes = {dst} & set(regs)
    elif op in ("add", "sub", "mul", "move"):
        reads = set(regs)
        writes = set(regs) if op == "move" else {dst} & set(regs)
    return reads, writes, op in ("put", "spaces", "writeln"), op == "fetch", stack, op


def commute(a, b):
    ra, wa, oa, fa, sa, opa = effects(a)
    rb, wb, ob, fb, sb, opb = effects(b)
    if "return" in (opa, opb) or (oa and ob) or (fa and fb) or (sa and sb):
        return False
    return not (wa & (rb | wb)) and not (wb & ra)


def rename_registers(instr):
    return re.sub(r"\b([rg][0-2])\b", lambda m: REGISTERS[m.group(1)], instr)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: variant.py <in.lng> <out.lng>")
    with open(sys.argv[1], encoding="latin-1") as f:
        parts = sections(f.read().split("\n"))
    names = {}
    for header, body in parts:
        if header and header.lower() == "[actions]":
            for line in body:
                if line.strip():
                    names[line.strip()] = "act%d_%s" % (len(names) + 1, line.strip()[::-1])
    swaps = 0
    out = []
    for header, body in parts:
        if header is not None:
            out.append(header)
        kind = (header or "").lower()
        if kind == "[actions]":
            declared = [l for l in body if l.strip()]
            out.extend(names[l.strip()] for l in reversed(declared))
            out.extend(l for l in body if not l.strip())
        elif kind == "[productions]":
            out.extend(re.sub(r"\{([^}]*)\}", lambda m: "{%s}" % names.get(m.group(1), m.group(1)), l)
                       for l in body)
        elif kind == "[instructions]":
            blocks, lead = [], []
            for line in body:
                s = line.strip()
                if s.startswith("#"):
                    blocks.append(["#" + names.get(s[1:], s[1:])])
                elif s:
                    (blocks[-1] if blocks else lead).append(rename_registers(s))
            for block in blocks:
                i = 1
                while i + 1 < len(block):
                    if not block[i].startswith("#") and not block[i + 1].startswith("#") and commute(block[i], block[i + 1]):
                        block[i], block[i + 1] = block[i + 1], block[i]
                        swaps += 1
                        i += 2
                    else:
                        i += 1
            closed = all(b[-1].split()[0] == "return" for b in blocks if len(b) > 1)
            out.extend(lead)
            for block in reversed(blocks) if closed and not lead else blocks:
                out.extend(block)
            out.append("")
        else:
            out.extend(body)
    with open(sys.argv[2], "w", encoding="latin-1") as f:
        f.write("\n".join(out).rstrip("\n") + "\n")
    print("variant.py: %d actions renamed, %d pairs of instructions swapped" % (len(names), swaps),
          file=sys.stderr)


if __name__ == "__main__":
    main()
