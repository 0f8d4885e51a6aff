#include <cstdlib>
#include <cstring>

#include "driver/console.h"
#include "driver/memory.h"
#include "transduce/assembler.h"
#include "transduce/quick.h"
#include "transduce/transduce.h"

Status CopyVal(Compilation& c, SemValue* dst, const SemValue* src) {
  if (dst == nullptr || src == nullptr) {
    ConPuts(c.Ses->Con, "\n*** CopyVal ***\n");
    return kNotAllocated;
  }
  switch (src->Type) {
    case kValString:
    case kValIdent: {
      // Every byte of the text, NUL bytes too, as put writes it.
      const char* from = src->Datum.Text;
      char* text = from != nullptr ? TextNew(c.Ses->Texts, from, TextLen(from))
                                   : TextNew(c.Ses->Texts, "", 0);
      if (text == nullptr) return kNoMemory;
      int32_t type = src->Type;  // src may be dst itself
      SemClear(c.Ses->Texts, *dst);
      dst->Type = type;
      dst->Datum.Text = text;
      return kOk;
    }
    case kValChar:
    case kValInteger: {
      SemValue copy = *src;
      SemClear(c.Ses->Texts, *dst);
      *dst = copy;
      return kOk;
    }
    default: {
      int32_t type = src->Type;
      SemClear(c.Ses->Texts, *dst);
      dst->Type = type;
      ConPrintf(c.Ses->Con, "\n *** CopyVal:%d ***\n", static_cast<int>(type));
      return kBadValueType;
    }
  }
}

namespace {

// The immediate of an instruction as an operand's location. Operands are only read from it:
// an instruction that would write it fails before it runs (kWriteImmediate, kMoveImmediate), so
// the language, shared by the translations, stays unchanged.
inline SemValue* Immediate(const SemInstr& instr) {
  return const_cast<SemValue*>(&instr.Imm);
}

// The location an operand names; the fast part of GetValAdr.
inline Status Locate(Compilation& c, int32_t operand, SemValue*& location, const SemInstr& instr) {
  if (operand >= 4 && operand <= 6) {
    location = &c.Regs[operand - 4];
    return kOk;
  }
  if (operand == kOperandImmediate) {
    location = Immediate(instr);
    return kOk;
  }
  return GetValAdr(c, operand, location, instr);
}

}  // namespace

Status GetValAdr(Compilation& c, int32_t operand, SemValue*& location, const SemInstr& instr) {
  if (operand >= 1 && operand <= 3) {
    int64_t slot = static_cast<int64_t>(c.StackTop) - (operand - 1);
    if (slot < 0 || slot >= c.StackSlots) return kStackMisaddressing;
    location = &c.Stack[slot];
    return kOk;
  }
  if (operand >= 4 && operand <= 6) {
    location = &c.Regs[operand - 4];
    return kOk;
  }
  if (operand >= 7 && operand <= 9) {
    location = &c.Regs[operand - 4];
    return kOk;
  }
  if (operand == kOperandImmediate) {
    location = Immediate(instr);
    return kOk;
  }
  ConPuts(c.Ses->Con, "*** GetValAdr ***\n");
  return kNotFinished;
}

Status SemPut(Compilation& c, const SemValue* s) {
  const Language& lang = *c.Lang;
  Status st;
  switch (s->Type) {
    case kValString:
      st = OutWriteChar(c, lang.OutStrDelim);
      if (st == kOk) st = OutWriteText(c, s->Datum.Text);
      if (st == kOk) st = OutWriteChar(c, lang.OutStrDelim);
      return st;
    case kValChar:
      st = OutWriteChar(c, lang.OutCharDelim);
      if (st == kOk) st = OutWriteChar(c, static_cast<char>(s->Datum.Char));
      if (st == kOk) st = OutWriteChar(c, lang.OutCharDelim);
      return st;
    case kValInteger:
      return OutWriteInt(c, s->Datum.Int);
    case kValIdent:
      return OutWriteText(c, s->Datum.Text);
    default:
      ConPuts(c.Ses->Con, "*** PerformInstr:Unsupported value type ***\n");
      return kNotFinished;
  }
}

namespace {

// Executes the instruction at InstrPtr; PerformInstr and the action runner share it.
inline Status Step(Compilation& c) {
  ++c.Ses->GeneralSteps;
  const Table<SemInstr>& table = c.Lang->SemInsts;
  static constexpr SemInstr kNone{};  // a number with nothing assembled there reads as an empty one
  const SemInstr& in = table.Exists() && c.InstrPtr >= 1 && c.InstrPtr <= table.Last
                           ? c.Lang->SemInsts[c.InstrPtr]
                           : kNone;
  int32_t use = in.Opcode >= 0 && in.Opcode < kOpCount ? SemOpUse[in.Opcode] : 0;
  SemValue* d = nullptr;
  SemValue* s = nullptr;
  Status st;
  if (use & 2) {
    if (in.Dst == kOperandImmediate) return kWriteImmediate;
    st = Locate(c, in.Dst, d, in);
    if (st != kOk) return st;
  }
  if (use & 1) {
    st = Locate(c, in.Src, s, in);
    if (st != kOk) return st;
  }
  switch (in.Opcode) {
    case kOpPop: {
      if (c.StackTop < 0) return kStackUnderflow;
      SemValue* slot = c.Stack != nullptr ? &c.Stack[c.StackTop] : nullptr;
      --c.StackTop;
      st = CopyVal(c, d, slot);
      break;
    }
    case kOpPush:
      if (static_cast<int64_t>(c.StackTop) + 1 >= c.StackSlots) return kStackOverflow;
      ++c.StackTop;
      if (c.StackTop > c.StackHigh) c.StackHigh = c.StackTop;
      st = CopyVal(c, &c.Stack[c.StackTop], s);
      break;
    case kOpCopy:
      st = CopyVal(c, d, s);
      break;
    case kOpMove:
      if (in.Src == kOperandImmediate) return kMoveImmediate;
      if (d == s) {
        SemClear(c.Ses->Texts, *d);
      } else {
        SemClear(c.Ses->Texts, *d);
        *d = *s;
        *s = SemValue{};
      }
      st = kOk;
      break;
    case kOpPut:
      st = SemPut(c, s);
      break;
    case kOpReturn:
      return kReturnSignal;
    case kOpFetch:
      st = SemFetch(c, *d);
      break;
    case kOpAdd:
    case kOpSub:
    case kOpMul:
      st = SemArithmetic(d, s, in.Opcode);
      break;
    case kOpWriteln:
      st = OutWriteChar(c, '\n');
      break;
    case kOpSpaces:
      if (s->Type != kValInteger) return kBadValueType;
      st = OutWriteSpaces(c, s->Datum.Int);
      break;
    default:
      ConPrintf(c.Ses->Con, "*** PerformInstr:Unsupported instruction at %d ***\n",
                static_cast<int>(c.InstrPtr));
      ConPrintf(c.Ses->Con, "    Instruction: %d\n", static_cast<int>(in.Opcode));
      return kNotFinished;
  }
  if (st != kOk) return st;
  ++c.InstrPtr;
  return kOk;
}

}  // namespace

Status PerformInstr(Compilation& c, int32_t number) {
  if (number >= 0) c.InstrPtr = number;
  return Step(c);
}

namespace {

// The register an operand names (r0..r2, g0..g2: operands 4 to 9), or -1.
int32_t RegisterOf(int32_t operand) {
  return operand >= 4 && operand <= 9 ? operand - 4 : -1;
}

// A register's place in bytes in Compilation::Regs, as a decoded instruction names it; -1
// stays -1 (none).
int32_t RegAt(int32_t reg) {
  return reg >= 0 ? reg * static_cast<int32_t>(sizeof(SemValue)) : reg;
}

// Whether the general step has an operation for the opcode (it fails on every other).
bool StepRuns(int32_t opcode) {
  switch (opcode) {
    case kOpPop:
    case kOpPush:
    case kOpCopy:
    case kOpMove:
    case kOpPut:
    case kOpReturn:
    case kOpFetch:
    case kOpAdd:
    case kOpSub:
    case kOpMul:
    case kOpWriteln:
    case kOpSpaces:
      return true;
    default:
      return false;
  }
}

// Decodes one instruction; the general step keeps everything it would fail on or that needs
// a stack slot as an operand.
QuickOp Decode(const Language& lang, int32_t number) {
  QuickOp op{kQuickStep, number, 0, -1, -1, nullptr};
  const SemInstr& in = lang.SemInsts[number];
  const int32_t none = -1;
  int32_t dst = RegisterOf(in.Dst);
  int32_t src = RegisterOf(in.Src);
  const SemValue* imm = in.Src == kOperandImmediate ? &in.Imm : nullptr;
  // A kind that reads a value: the one after it reads the immediate.
  auto with = [&](int32_t kind, int32_t d, int32_t s) {
    if ((d >= 0 || !(SemOpUse[in.Opcode] & 2)) && (s >= 0 || imm != nullptr)) {
      op = {imm != nullptr && kind != kQuickSpacesN && kind != kQuickSpacesShort ? kind + 1 : kind,
            number,
            0,
            RegAt(d),
            RegAt(s),
            imm};
    }
  };
  switch (in.Opcode) {
    case kOpReturn:
      op.Kind = kQuickReturn;
      break;
    case kOpSpaces:
      // An immediate that is not an integer fails every time: the general step reports it.
      if (in.Src != kOperandImmediate) {
        with(kQuickSpaces, none, src);
      } else if (in.Imm.Type == kValInteger) {
        int32_t count = in.Imm.Datum.Int;
        uint32_t n = count < 0 ? 0u - static_cast<uint32_t>(count) : static_cast<uint32_t>(count);
        with(n >= 1 && n <= kWriterSlack / 2 ? kQuickSpacesShort
             : n >= 1 && n <= kWriterSlack   ? kQuickSpacesN
                                             : kQuickSpaces,
             none, src);
        op.N = n;
      }
      break;
    case kOpPut:
      with(kQuickPut, none, src);
      break;
    case kOpFetch:
      if (dst >= 0) op = {kQuickFetch, number, 0, RegAt(dst), none, nullptr};
      break;
    case kOpPop:
      if (dst >= 0) op = {kQuickPop, number, 0, RegAt(dst), none, nullptr};
      break;
    case kOpWriteln:
      op.Kind = kQuickWriteln;
      break;
    case kOpAdd:
      with(kQuickAdd, dst, src);
      break;
    case kOpSub:
      with(kQuickSub, dst, src);
      break;
    case kOpMul:
      with(kQuickMul, dst, src);
      break;
    case kOpCopy:
      with(kQuickCopy, dst, src);
      break;
    case kOpMove:
      // Moving an immediate fails every time.
      if (in.Src != kOperandImmediate) with(kQuickMove, dst, src);
      break;
    case kOpPush:
      with(kQuickPush, none, src);
      break;
    default:
      break;
  }
  return op;
}

}  // namespace

Status ProgramActionOps(Program& p) {
  const Table<ActionEntry>& actions = p.Lang->Actions;
  const Table<SemInstr>& insts = p.Lang->SemInsts;
  if (!actions.Exists() || !insts.Exists() || actions.Last < 1) return kOk;
  // Actions may share instructions (one running into the next); the decoded lists are kept to
  // a few times the instructions, the actions beyond that run by the general step.
  int64_t budget = 4 * static_cast<int64_t>(insts.Last) + 64;
  p.ActionOp =
      static_cast<int32_t*>(calloc(static_cast<size_t>(actions.Last) + 1, sizeof(int32_t)));
  p.ActionOps = static_cast<QuickOp*>(malloc(static_cast<size_t>(budget + 1) * sizeof(QuickOp)));
  if (p.ActionOp == nullptr || p.ActionOps == nullptr) return kNoMemory;
  int64_t used = 1;  // entry 0 is never used: ActionOp 0 means "not decoded"
  for (int32_t a = 1; a <= actions.Last; ++a) {
    int32_t number = actions[a].FirstInstr;
    if (number == 0) continue;
    int64_t start = used;
    for (;;) {
      if (used > budget) {
        used = start;  // out of room: this action runs by the general step
        start = 0;
        break;
      }
      bool inside = number >= 1 && number <= insts.Last;
      QuickOp op =
          inside ? Decode(*p.Lang, number) : QuickOp{kQuickStep, number, 0, -1, -1, nullptr};
      p.ActionOps[used++] = op;
      // The list ends where the action surely stops: at its return, beyond the table (the
      // general step fails on the empty instruction there), or at an instruction the general
      // step always fails on; that step reports it.
      if (op.Kind == kQuickReturn && used - start >= 2) {
        int32_t& before = p.ActionOps[used - 2].Kind;
        if (before >= kQuickSpacesShort && before <= kQuickPop) before += kQuickThenReturn;
      }
      if (!inside || op.Kind == kQuickReturn) break;
      if (op.Kind == kQuickStep && !StepRuns(insts[number].Opcode)) break;
      ++number;
    }
    p.ActionOp[a] = static_cast<int32_t>(start);
  }
  p.ActionOpCount = used;
  return kOk;
}

// The decoded instructions go from one to the next by an indirect jump where the compiler can
// take the address of a label, by the switch elsewhere. -DQUILLOP_NO_LABELS builds the switch
// anyway, so that it is tested.
#if defined(__GNUC__) && !defined(QUILLOP_NO_LABELS)
#define QUILLOP_OP_LABELS 1
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#define QUICK_CASE(value, label) \
  case value:                    \
  label:
#define QUICK_DISPATCH() goto* kOpLabels[op->Kind]
#else
#define QUICK_CASE(value, label) case value:
#define QUICK_DISPATCH() goto dispatch
#endif
#define QUICK_FAIL() goto failed
#define QUICK_RETURN()      \
  do {                      \
    c.InstrPtr = op->Instr; \
    return kOk;             \
  } while (0)
#define QUICK_GENERAL_DONE(st) return (st) == kReturnSignal ? kOk : (st)

Status SemRunQuick(Compilation& c, const QuickOp* op) {
  Status st;
#ifdef QUILLOP_OP_LABELS
  QUICK_OP_LABELS(kOpLabels);
  goto* kOpLabels[op->Kind];
#endif
#ifndef QUILLOP_OP_LABELS
dispatch:
#endif
  switch (op->Kind) {
#include "transduce/quick_cases.inc"
  }
failed:
  c.InstrPtr = op->Instr;
  return st;
}

#undef QUICK_CASE
#undef QUICK_DISPATCH
#undef QUICK_FAIL
#undef QUICK_RETURN
#undef QUICK_GENERAL_DONE
#ifdef QUILLOP_OP_LABELS
#pragma GCC diagnostic pop
#undef QUILLOP_OP_LABELS
#endif

Status SemRunAction(Compilation& c, int32_t action) {
  if (const QuickOp* op = DecodedAction(*c.Prog, action)) return SemRunQuick(c, op);
  int32_t first = c.Lang->Actions[action].FirstInstr;
  if (first == 0) return kOk;
  c.InstrPtr = first;
  Status st;
  do st = Step(c);
  while (st == kOk);
  return st == kReturnSignal ? kOk : st;
}
