// The [Instructions] section: assembling semantic instruction lines.
#pragma once

#include "driver/language.h"
#include "driver/memory.h"

// Instruction codes; 8 has no mnemonic.
enum : int32_t {
  kOpPop = 1,
  kOpPush = 2,
  kOpCopy = 3,
  kOpMove = 4,
  kOpPut = 5,
  kOpReturn = 6,
  kOpFetch = 7,
  kOpAdd = 9,
  kOpSub = 10,
  kOpMul = 11,
  kOpWriteln = 12,
  kOpSpaces = 13,
  kOpGen = 14,
  kOpCount = 15,
};

// Operand codes: 1-3 s0-s2, 4-6 r0-r2, 7-9 g0-g2, 10 the immediate.
constexpr int32_t kOperandImmediate = 10;

struct SemMnemo {
  const char* Name;
  int32_t Code;
};

constexpr int kMnemoCount = 14;
// Entry 0 has an empty name that is never matched; then copy, move, pop, ... gen.
extern const SemMnemo SemMnemos[kMnemoCount];
// For each instruction code: bit 2 = uses Dst, bit 1 = uses Src.
extern const int32_t SemOpUse[kOpCount];

Status SemAsmLine(Language& lang, const char* line);
// Splits an instruction line; each output buffer must hold the whole line.
Status SplitSemAsmLine(const char* line, char* label, char* mnemonic, char* first, char* second);
Status SemPar(TextPool& texts, const char* text, int32_t& operand, SemValue& imm);
int32_t MnemoGetCode(const char* mnemonic);
Status AddSemAsmLabel(Language& lang, const char* label, int32_t instr);
// The mnemonic of an instruction code, "" for 0, nullptr when the code has none.
const char* MnemoName(int32_t code);
