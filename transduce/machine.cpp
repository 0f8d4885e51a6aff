#include <cstdlib>
#include <cstring>

#include "driver/console.h"
#include "driver/memory.h"
#include "transduce/assembler.h"
#include "transduce/transduce.h"

void SemClear(SemValue& v) {
  if (v.Type == kValString || v.Type == kValIdent) TextFree(v.Datum.Text);
  v = SemValue{};
}

Status CopyVal(SemValue* dst, const SemValue* src) {
  if (dst == nullptr || src == nullptr) {
    ConPuts("\n*** CopyVal ***\n");
    return kNotAllocated;
  }
  switch (src->Type) {
    case kValString:
    case kValIdent: {
      const char* from = src->Datum.Text != nullptr ? src->Datum.Text : "";
      char* text = TextNew(from, strlen(from));
      if (text == nullptr) return kNoMemory;
      int32_t type = src->Type;  // src may be dst itself
      SemClear(*dst);
      dst->Type = type;
      dst->Datum.Text = text;
      return kOk;
    }
    case kValChar:
    case kValInteger: {
      SemValue copy = *src;
      SemClear(*dst);
      *dst = copy;
      return kOk;
    }
    default: {
      int32_t type = src->Type;
      SemClear(*dst);
      dst->Type = type;
      ConPrintf("\n *** CopyVal:%d ***\n", static_cast<int>(type));
      return kBadValueType;
    }
  }
}

Status SemFetch(Compilation& c, SemValue& dst) {
  if (c.ValCount == 0) return kNoValue;
  SemClear(dst);
  dst = c.ValBuf[c.ValHead];
  c.ValBuf[c.ValHead] = SemValue{};
  c.ValHead = (c.ValHead + 1) & (kQueueRing - 1);
  --c.ValCount;
  return kOk;
}

namespace {

// The location an operand names; the fast part of GetValAdr.
inline Status Locate(Compilation& c, int32_t operand, SemValue*& location, SemInstr& instr) {
  if (operand >= 4 && operand <= 6) {
    location = &c.RegR[operand - 4];
    return kOk;
  }
  if (operand == kOperandImmediate) {
    location = &instr.Imm;
    return kOk;
  }
  return GetValAdr(c, operand, location, instr);
}

}  // namespace

Status GetValAdr(Compilation& c, int32_t operand, SemValue*& location, SemInstr& instr) {
  if (operand >= 1 && operand <= 3) {
    int64_t slot = static_cast<int64_t>(c.StackTop) - (operand - 1);
    if (slot < 0 || slot >= c.StackSlots) return kStackMisaddressing;
    location = &c.Stack[slot];
    return kOk;
  }
  if (operand >= 4 && operand <= 6) {
    location = &c.RegR[operand - 4];
    return kOk;
  }
  if (operand >= 7 && operand <= 9) {
    location = &c.RegG[operand - 7];
    return kOk;
  }
  if (operand == kOperandImmediate) {
    location = &instr.Imm;
    return kOk;
  }
  ConPuts("*** GetValAdr ***\n");
  return kNotFinished;
}

namespace {

int32_t Wrap(uint32_t v) {
  return static_cast<int32_t>(v);
}

Status Arithmetic(SemValue* d, const SemValue* s, int32_t op) {
  if (d->Type != kValInteger || s->Type != kValInteger) {
    return op == kOpAdd ? kAddNonInteger : op == kOpSub ? kSubNonInteger : kMulNonInteger;
  }
  uint32_t a = static_cast<uint32_t>(d->Datum.Int);
  uint32_t b = static_cast<uint32_t>(s->Datum.Int);
  d->Datum.Int = Wrap(op == kOpAdd ? a + b : op == kOpSub ? a - b : a * b);
  return kOk;
}

Status Put(Compilation& c, const SemValue* s) {
  const Language& lang = *c.Lang;
  Status st;
  switch (s->Type) {
    case kValString:
      st = OutWriteChar(c, lang.OutStrDelim);
      if (st == kOk) st = OutWriteStr(c, s->Datum.Text);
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
      return OutWriteStr(c, s->Datum.Text);
    default:
      ConPuts("*** PerformInstr:Unsupported value type ***\n");
      return kNotFinished;
  }
}

}  // namespace

namespace {

// Executes the instruction at InstrPtr; PerformInstr and the action runner share it.
inline Status Step(Compilation& c) {
  const Table<SemInstr>& table = c.Lang->SemInsts;
  static SemInstr none{};  // a number with nothing assembled there reads as an empty one
  SemInstr& in = table.Exists() && c.InstrPtr >= 1 && c.InstrPtr <= table.Last
                     ? c.Lang->SemInsts[c.InstrPtr]
                     : none;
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
      st = CopyVal(d, slot);
      break;
    }
    case kOpPush:
      if (static_cast<int64_t>(c.StackTop) + 1 >= c.StackSlots) return kStackOverflow;
      ++c.StackTop;
      if (c.StackTop > c.StackHigh) c.StackHigh = c.StackTop;
      st = CopyVal(&c.Stack[c.StackTop], s);
      break;
    case kOpCopy:
      st = CopyVal(d, s);
      break;
    case kOpMove:
      if (in.Src == kOperandImmediate) return kMoveImmediate;
      if (d == s) {
        SemClear(*d);
      } else {
        SemClear(*d);
        *d = *s;
        *s = SemValue{};
      }
      st = kOk;
      break;
    case kOpPut:
      st = Put(c, s);
      break;
    case kOpReturn:
      return kReturnSignal;
    case kOpFetch:
      st = SemFetch(c, *d);
      break;
    case kOpAdd:
    case kOpSub:
    case kOpMul:
      st = Arithmetic(d, s, in.Opcode);
      break;
    case kOpWriteln:
      st = OutWriteChar(c, '\n');
      break;
    case kOpSpaces:
      if (s->Type != kValInteger) return kBadValueType;
      st = OutWriteSpaces(c, s->Datum.Int);
      break;
    default:
      ConPrintf("*** PerformInstr:Unsupported instruction at %d ***\n",
                static_cast<int>(c.InstrPtr));
      ConPrintf("    Instruction: %d\n", static_cast<int>(in.Opcode));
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

// The location of an operand that is an r register or the immediate; nullptr for the others,
// which the general step decodes.
inline SemValue* QuickOperand(Compilation& c, int32_t operand, SemInstr& in) {
  if (operand >= 4 && operand <= 6) return &c.RegR[operand - 4];
  if (operand == kOperandImmediate) return &in.Imm;
  return nullptr;
}

}  // namespace

Status SemRunAction(Compilation& c, int32_t action) {
  int32_t first = c.Lang->Actions[action].FirstInstr;
  if (first == 0) return kOk;
  c.InstrPtr = first;
  Table<SemInstr>& table = c.Lang->SemInsts;
  int32_t last = table.Exists() ? table.Last : 0;
  for (;;) {
    int32_t ip = c.InstrPtr;
    Status st = kOk;
    bool done = false;
    // The instructions most actions consist of, with their usual operands, run here without
    // the general step's decoding; the same checks in the same order.
    if (ip >= 1 && ip <= last) {
      SemInstr& in = table.Entries[ip];
      switch (in.Opcode) {
        case kOpReturn:
          return kOk;
        case kOpSpaces:
          if (SemValue* s = QuickOperand(c, in.Src, in)) {
            if (s->Type != kValInteger) return kBadValueType;
            st = OutWriteSpaces(c, s->Datum.Int);
            done = true;
          }
          break;
        case kOpPut:
          if (SemValue* s = QuickOperand(c, in.Src, in)) {
            st = s->Type == kValInteger ? OutWriteInt(c, s->Datum.Int) : Put(c, s);
            done = true;
          }
          break;
        case kOpFetch:
          if (in.Dst >= 4 && in.Dst <= 6) {
            st = SemFetch(c, c.RegR[in.Dst - 4]);
            done = true;
          }
          break;
        case kOpWriteln:
          st = OutWriteChar(c, '\n');
          done = true;
          break;
        default:
          break;
      }
    }
    if (!done) {
      st = Step(c);
      if (st != kOk) return st == kReturnSignal ? kOk : st;
      continue;
    }
    if (st != kOk) return st;
    ++c.InstrPtr;
  }
}
