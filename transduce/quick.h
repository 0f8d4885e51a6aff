// The operations of the decoded instructions, in line where the decoded lists run: in
// SemRunQuick and, with the compilers that take the address of a label, in the parse loop.
#pragma once

#include "transduce/assembler.h"
#include "transduce/transduce.h"

// The register a decoded instruction writes, and the register it reads (the kinds that read
// the immediate take op->Imm instead).
inline SemValue* QuickDst(Compilation& c, const QuickOp* op) {
  return reinterpret_cast<SemValue*>(reinterpret_cast<char*>(c.Regs) + op->Dst);
}
inline SemValue* QuickReg(Compilation& c, const QuickOp* op) {
  return reinterpret_cast<SemValue*>(reinterpret_cast<char*>(c.Regs) + op->Src);
}

// add, sub or mul (by the opcode) of two values, which must be integers; wraps.
inline Status SemArithmetic(SemValue* d, const SemValue* s, int32_t opcode) {
  if (d->Type != kValInteger || s->Type != kValInteger) [[unlikely]] {
    return opcode == kOpAdd ? kAddNonInteger : opcode == kOpSub ? kSubNonInteger : kMulNonInteger;
  }
  uint32_t a = static_cast<uint32_t>(d->Datum.Int);
  uint32_t b = static_cast<uint32_t>(s->Datum.Int);
  uint32_t r = opcode == kOpAdd ? a + b : opcode == kOpSub ? a - b : a * b;
  d->Datum.Int = static_cast<int32_t>(r);
  return kOk;
}

// CopyVal, with the copy of a number or a character in line.
inline Status CopyQuick(Compilation& c, SemValue* dst, const SemValue* src) {
  if (src != nullptr && (src->Type == kValInteger || src->Type == kValChar)) {
    SemValue copy = *src;
    SemClear(c.Ses->Texts, *dst);
    *dst = copy;
    return kOk;
  }
  return CopyVal(c, dst, src);
}

// put, with numbers and identifiers, the usual values, written here.
[[gnu::always_inline]] inline Status PutQuick(Compilation& c, const SemValue* v) {
  return v->Type == kValInteger ? OutWriteInt(c, v->Datum.Int)
         : v->Type == kValIdent ? OutWriteText(c, v->Datum.Text)
                                : SemPut(c, v);
}

// spaces: |count| blanks for an integer.
inline Status SpacesQuick(Compilation& c, const SemValue* v) {
  return v->Type == kValInteger ? OutWriteSpaces(c, v->Datum.Int) : kBadValueType;
}

inline Status PushQuick(Compilation& c, const SemValue* src) {
  if (static_cast<int64_t>(c.StackTop) + 1 >= c.StackSlots) [[unlikely]]
    return kStackOverflow;
  ++c.StackTop;
  if (c.StackTop > c.StackHigh) c.StackHigh = c.StackTop;
  return CopyQuick(c, &c.Stack[c.StackTop], src);
}

// pop: the slot keeps its value, the top moves down before the copy.
inline Status PopQuick(Compilation& c, SemValue* dst) {
  if (c.StackTop < 0) [[unlikely]]
    return kStackUnderflow;
  SemValue* slot = c.Stack != nullptr ? &c.Stack[c.StackTop] : nullptr;
  --c.StackTop;
  return CopyQuick(c, dst, slot);
}

// move: the destination takes the value over, the source is left empty.
inline void MoveQuick(Compilation& c, SemValue* d, SemValue* s) {
  SemClear(c.Ses->Texts, *d);
  if (d != s) {
    *d = *s;
    *s = SemValue{};
  }
}

// The labels of the decoded instructions' kinds, in their order, for quick_cases.inc.
#define QUICK_LABEL(kind) &&Label_##kind,
#define QUICK_RETURNING_LABEL(kind) &&Returning_##kind,
#define QUICK_OP_LABELS(name)                                                                 \
  static void* const name[] = {QUILLOP_QUICK_PLAIN_KINDS(QUICK_LABEL)                         \
                                   QUILLOP_QUICK_RETURNING_KINDS(QUICK_LABEL)                 \
                                       QUILLOP_QUICK_RETURNING_KINDS(QUICK_RETURNING_LABEL)}; \
  static_assert(sizeof name / sizeof name[0] == kQuickKinds)
// The same for the entries of the kinds from an action step, where the includer's QUICK_CASE
// makes them (Enter + the label).
#define QUICK_ENTRY_LABEL(kind) &&EnterLabel_##kind,
#define QUICK_RETURNING_ENTRY_LABEL(kind) &&EnterReturning_##kind,
#define QUICK_OP_ENTRIES(name)                                                                  \
  static void* const name[] = {QUILLOP_QUICK_PLAIN_KINDS(                                       \
      QUICK_ENTRY_LABEL) QUILLOP_QUICK_RETURNING_KINDS(QUICK_ENTRY_LABEL)                       \
                                   QUILLOP_QUICK_RETURNING_KINDS(QUICK_RETURNING_ENTRY_LABEL)}; \
  static_assert(sizeof name / sizeof name[0] == kQuickKinds)
