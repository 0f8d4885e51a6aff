/*
 * Turns text lines into entries of the language's instruction table. SemAsmLine takes one line at
 * a time: a '#' line ties an action to the next instruction, and other lines are split into
 * fields, their mnemonic looked up, an entry taken and its operands parsed into it. The order of
 * lines therefore matters, since instructions are simply appended to the table. Operands become
 * small register codes or a value kept in the instruction itself, with string texts held in the
 * session's text pool.
 */
#include "transduce/assembler.h"

#include <cstdlib>
#include <cstring>

#include "driver/console.h"
#include "driver/memory.h"
#include "langfile/langfile.h"
#include "transduce/transduce.h"

const SemMnemo SemMnemos[kMnemoCount] = {
    {"", 0},
    {"copy", kOpCopy},
    {"move", kOpMove},
    {"pop", kOpPop},
    {"push", kOpPush},
    {"fetch", kOpFetch},
    {"put", kOpPut},
    {"return", kOpReturn},
    {"add", kOpAdd},
    {"sub", kOpSub},
    {"mul", kOpMul},
    {"writeln", kOpWriteln},
    {"spaces", kOpSpaces},
    {"gen", kOpGen},
};

//                                   0  1  2  3  4  5  6  7  8  9 10 11 12 13 14
const int32_t SemOpUse[kOpCount] = {0, 2, 1, 3, 3, 1, 0, 2, 2, 3, 3, 3, 0, 1, 1};

// Scans backwards and stops before entry 0, so an empty or unknown mnemonic gives 0, which
// SemAsmLine takes as its error sign.
int32_t MnemoGetCode(const char* mnemonic) {
  for (int i = kMnemoCount - 1; i >= 1; --i) {
    if (strcmp(SemMnemos[i].Name, mnemonic) == 0) return SemMnemos[i].Code;
  }
  return 0;
}

// Includes entry 0, so code 0 gives an empty name, while 8 matches no entry and gives nullptr.
const char* MnemoName(int32_t code) {
  for (const SemMnemo& m : SemMnemos) {
    if (m.Code == code) return m.Name;
  }
  return nullptr;
}

Status AddSemAsmLabel(Language& lang, const char*, int32_t) {
  ConPuts(lang.Ses->Con, "\n *** AddSemAsmLabel ***\n");
  return kNotFinished;
}

// For example, "L1: copy s0 , r1" gives "L1", "copy", "s0" and "r1". Fields that are absent come
// back as empty strings.
Status SplitSemAsmLine(const char* line, char* label, char* mnemonic, char* first, char* second) {
  const char* p = line;
  const char* colon = strchr(line, ':');
  label[0] = '\0';
  if (colon != nullptr) {
    size_t n = static_cast<size_t>(colon - line);
    memcpy(label, line, n);
    label[n] = '\0';
    p = colon + 1;
  }
  while (CfgIsSpace(static_cast<unsigned char>(*p))) ++p;
  size_t n = 0;
  while (p[n] != '\0' && !CfgIsSpace(static_cast<unsigned char>(p[n]))) ++n;
  memcpy(mnemonic, p, n);
  mnemonic[n] = '\0';
  p += n;
  while (CfgIsSpace(static_cast<unsigned char>(*p))) ++p;
  first[0] = second[0] = '\0';
  if (*p == '\0') return kOk;
  const char* comma = strchr(p, ',');
  if (comma == nullptr) {
    CfgTrim(first, p);
    return kOk;
  }
  // Leading blanks are already skipped, so only those before the comma are cut here. A line with
  // nothing before the comma gives an empty first operand, which SemPar refuses.
  n = static_cast<size_t>(comma - p);
  while (n > 0 && CfgIsSpace(static_cast<unsigned char>(p[n - 1]))) --n;
  memcpy(first, p, n);
  first[n] = '\0';
  CfgTrim(second, comma + 1);
  return kOk;
}

Status SemPar(TextPool& texts, const char* text, int32_t& operand, SemValue& imm) {
  size_t len = strlen(text);
  // A lone digit is the only one-character operand; every other form needs at least two
  // characters.
  if (len == 0 || (len == 1 && (text[0] < '0' || text[0] > '9'))) return kMissingParameter;
  switch (text[0]) {
    case '"': {
      const char* close = strchr(text + 1, '"');
      if (close == nullptr) return kMissingQuote;
      size_t n = static_cast<size_t>(close - text - 1);
      // The copy is made before the old immediate is cleared, so running out of memory leaves imm
      // untouched.
      char* copy = TextNew(texts, text + 1, n);
      if (copy == nullptr) return kNoMemory;
      SemClear(texts, imm);
      imm.Type = kValString;
      imm.Datum.Text = copy;
      operand = kOperandImmediate;
      return kOk;
    }
    case '\'':
      if (len < 3) return kUnknownOperand;
      SemClear(texts, imm);
      imm.Type = kValChar;
      imm.Datum.Char = static_cast<signed char>(text[1]);
      operand = kOperandImmediate;
      return kOk;
    case 's':
    case 'r':
    case 'g': {
      if (text[1] < '0' || text[1] > '9') return kDigitExpected;
      int32_t d = text[1] - '0';
      if (d > 2) return kUnknownOperand;  // only s0-s2, r0-r2 and g0-g2 exist
      // Each register group takes three consecutive codes: s1 gives 2, r0 gives 4 and g2 gives 9.
      operand = (text[0] == 's' ? 1 : text[0] == 'r' ? 4 : 7) + d;
      return kOk;
    }
    default:
      break;
  }
  if (text[0] >= '0' && text[0] <= '9') {
    uint32_t value = 0;  // wraps modulo 2^32
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
      value = value * 10u + static_cast<uint32_t>(*p - '0');
    }
    SemClear(texts, imm);
    imm.Type = kValInteger;
    // Values above 2147483647 turn negative: 4294967295 is stored as -1.
    imm.Datum.Int = static_cast<int32_t>(value);
    operand = kOperandImmediate;
    return kOk;
  }
  return kUnknownOperand;
}

Status SemAsmLine(Language& lang, const char* line) {
  if (line[0] == '\0') return kOk;
  Table<SemInstr>& t = lang.SemInsts;
  if (line[0] == '#') {
    int32_t action = 0;
    Status st = SemAGetCode(lang, line + 1, action);
    if (st != kOk) return st;
    // The action starts at the next entry to be taken: with Last at 5, it begins at instruction 6.
    lang.Actions[action].FirstInstr = t.Last + 1;
    return kOk;
  }
  size_t n = strlen(line) + 1;
  char label[kLineMax + 1], mnemonic[kLineMax + 1], first[kLineMax + 1], second[kLineMax + 1];
  // No field can be longer than the line, so this one check, with the terminating zero counted in
  // n, bounds all four buffers.
  if (n > sizeof label) return kNotAllocated;
  Status st = SplitSemAsmLine(line, label, mnemonic, first, second);
  if (st != kOk) return st;
  static constexpr TableRoom kRoom{"Instructions", "an instruction", "[Instructions] holds at most",
                                   "instructions"};
  st = TableReady(t, lang.Ses->Diag, &kRoom, kTooManyInstructions);
  if (st != kOk) return st;
  if (t.Last >= t.Max) return TableNoRoom(lang.Ses->Diag, &kRoom, t.Max, kTooManyInstructions);
  // Looked up before an entry is taken, so an unknown mnemonic adds nothing to the table.
  int32_t code = MnemoGetCode(mnemonic);
  if (code == 0) return kUnknownMnemo;
  int32_t number = 0;
  st = TableTake(t, lang.Ses->Diag, &kRoom, kTooManyInstructions, number);
  if (st != kOk) return st;
  SemInstr& in = t[number];
  if (label[0] != '\0') return AddSemAsmLabel(lang, label, number);
  in.Opcode = code;
  switch (code) {
    case kOpPop:
    case kOpFetch:
      return SemPar(lang.Ses->Texts, first, in.Dst, in.Imm);
    case kOpPush:
    case kOpPut:
    case kOpSpaces:
      return SemPar(lang.Ses->Texts, first, in.Src, in.Imm);
    case kOpCopy:
    case kOpMove:
    case kOpAdd:
    case kOpSub:
    case kOpMul:
      // "sub s0, 3" sets Dst to 1, Src to 10 and Imm to the integer 3. Both operands share the one
      // Imm.
      st = SemPar(lang.Ses->Texts, first, in.Dst, in.Imm);
      if (st != kOk) return st;
      return SemPar(lang.Ses->Texts, second, in.Src, in.Imm);
    case kOpGen:
      ConPuts(lang.Ses->Con, "\n *** SemAsmLine ***\n");
      return kNotFinished;
    default:  // return, writeln: no operands
      return kOk;
  }
}
