// The [Instructions] section: splitting, operands, bindings and the instruction table.
#include "transduce/assembler.h"

#include <gtest/gtest.h>

#include <string>

#include "support/support.h"
#include "transduce/transduce.h"

namespace {

// Every assembled instruction as "opcode dst src imm", separated by " | ".
std::string TableText(const Language& lang) {
  // In the expected texts an operand code of 0 means none, 1 to 3 are s0 to s2, 4 to 6 are r0 to
  // r2, 7 to 9 are g0 to g2, and 10 is an immediate whose value stands in Imm. So "copy g0, s1"
  // reads "3 7 2 -", and "push 7" reads "2 0 10 integer:7".
  std::string out;
  const Table<SemInstr>& t = lang.SemInsts;
  // Entries count from 1 and Last is the last one in use. Exists() is tested first, so a table
  // that was not allocated gives an empty text.
  for (int32_t i = 1; t.Exists() && i <= t.Last; ++i) {
    const SemInstr& in = t[i];
    if (!out.empty()) out += " | ";
    out += std::to_string(in.Opcode) + " " + std::to_string(in.Dst) + " " + std::to_string(in.Src) +
           " " + DescribeValue(in.Imm, "-");
    // Spare is not part of the text, so it is checked here for each instruction that a case
    // assembles.
    EXPECT_EQ(in.Spare, 0);
  }
  return out;
}

// Writes the actions in table order as "name=first instruction". A value of 0 means that no
// binding line named the action; a value one past the last instruction means that nothing was
// assembled after the binding.
std::string Bindings(const Language& lang) {
  std::string out;
  for (int32_t i = 1; lang.Actions.Exists() && i <= lang.Actions.Last; ++i) {
    if (!out.empty()) out += " ";
    out += std::string(lang.Actions[i].Name) + "=" + std::to_string(lang.Actions[i].FirstInstr);
  }
  return out;
}

// `config` stands between the [Language] lines and the [Actions] header, so it must consist of
// whole lines, each with its line feed. Only Expr and Term are declared, which makes a name such
// as Factor unknown although the capacity is 5.
std::string AsmLanguage(const std::string& config, const std::string& lines) {
  return "[Language]\nLookahead = 1\nNonterminals = 1\nActions = 5\n" + config +
         "[Actions]\nExpr\nTerm\n[Instructions]\n" + lines;
}

// One load and the state it leaves. The table and bindings are compared after failures too, so
// they show how far the assembler got: "pop" without an operand leaves "1 0 0 -", as its opcode is
// already stored, while an unknown mnemonic leaves no entry.
struct AsmCase {
  const char* name;
  const char* config;  // [Language] lines; SemInsts = 10 when empty
  const char* lines;   // the [Instructions] section
  Status status;
  const char* table;
  const char* bindings;
  // The whole console output of the load; an empty text demands that nothing was printed.
  const char* printed;
};

// GoogleTest finds this function by the argument's type and prints the case's name in its messages
// instead of the bytes of the struct.
void PrintTo(const AsmCase& c, std::ostream* os) {
  *os << c.name;
}

class AsmTable : public ::testing::TestWithParam<AsmCase> {};

TEST_P(AsmTable, Assembles) {
  const AsmCase& t = GetParam();
  // Only an empty config gets the default capacity. A case that needs a full table, or one without
  // room, must give its own SemInsts line.
  std::string config = t.config[0] != '\0' ? t.config : "SemInsts = 10\n";
  LoadedLanguage lang(AsmLanguage(config, t.lines));
  EXPECT_EQ(lang.St, t.status);
  // A failed load still has to hold its slot here, since the checks below read the tables through
  // Lang; the assertion stops the test before a null pointer is followed.
  ASSERT_NE(lang.Lang, nullptr);
  EXPECT_EQ(TableText(*lang.Lang), t.table);
  EXPECT_EQ(Bindings(*lang.Lang), t.bindings);
  EXPECT_EQ(lang.Printed, t.printed);
}

// Integers wrap modulo 2 to the 32nd: 4294967297 - 4294967296 leaves 1, and 2147483648 becomes
// -2147483648. In FullTable the two pushes take both entries, #Expr is still bound to 3, and the
// return then fails for want of a third entry.
const AsmCase kAsmCases[] = {
    // Bindings point at the next instruction to be assembled.
    {"Bindings", "", "#Expr\npush s0\n#Term\nreturn\n", kOk, "2 0 1 - | 6 0 0 -", "Expr=1 Term=2",
     ""},
    {"TwoBindingsInARow", "", "#Expr\n#Term\nreturn\n", kOk, "6 0 0 -", "Expr=1 Term=1", ""},
    {"BindingAgainMovesTheStart", "", "#Expr\nreturn\n#Expr\nwriteln\n", kOk, "6 0 0 - | 12 0 0 -",
     "Expr=2 Term=0", ""},
    {"BindingWhenFull", "SemInsts = 2\n", "push 1\npush 2\n#Expr\n", kOk,
     "2 0 10 integer:1 | 2 0 10 integer:2", "Expr=3 Term=0", ""},
    {"FullTable", "SemInsts = 2\n", "push 1\npush 2\n#Expr\nreturn\n", kTooManyInstructions,
     "2 0 10 integer:1 | 2 0 10 integer:2", "Expr=3 Term=0", ""},
    {"NoCapacity", "SemInsts = 0\n", "#Expr\nreturn\n", kTooManyInstructions, "", "Expr=1 Term=0",
     ""},
    {"BlankAfterHash", "", "# Expr\n", kUnknownAction, "", "Expr=0 Term=0", ""},
    {"UnknownAction", "", "#Factor\n", kUnknownAction, "", "Expr=0 Term=0", ""},
    // Operands by mnemonic.
    {"EveryMnemonic", "SemInsts = 20\n",
     "pop s2\npush r1\ncopy g0, s1\nmove r2, g2\nput 'x'\nreturn\nfetch r0\n"
     "add r0, 1\nsub g1, r1\nmul s0, \"t\"\nwriteln\nspaces 3\n",
     kOk,
     "1 3 0 - | 2 0 5 - | 3 7 2 - | 4 6 9 - | 5 0 10 char:x | 6 0 0 - | 7 4 0 - | "
     "9 4 10 integer:1 | 10 8 5 - | 11 1 10 string:t | 12 0 0 - | 13 0 10 integer:3",
     "Expr=0 Term=0", ""},
    {"CopyWithBlanksAroundTheComma", "", "copy r0 , 5\n", kOk, "3 4 10 integer:5", "Expr=0 Term=0",
     ""},
    {"TabsAndNoBlanks", "", "move\tr0,\tr1\nadd g2,r1\n", kOk, "4 4 5 - | 9 9 5 -", "Expr=0 Term=0",
     ""},
    {"OneOperandIgnoresTheSecond", "", "pop s2, r1\nput r0,zz\n", kOk, "1 3 0 - | 5 0 4 -",
     "Expr=0 Term=0", ""},
    {"ReturnIgnoresText", "", "return whatever, text\nwriteln 5\n", kOk, "6 0 0 - | 12 0 0 -",
     "Expr=0 Term=0", ""},
    {"PopWithoutOperand", "", "pop\n", kMissingParameter, "1 0 0 -", "Expr=0 Term=0", ""},
    {"CopyWithoutSecond", "", "copy r0\n", kMissingParameter, "3 4 0 -", "Expr=0 Term=0", ""},
    {"CopyWithEmptySecond", "", "copy r0,\n", kMissingParameter, "3 4 0 -", "Expr=0 Term=0", ""},
    {"LoneLetter", "", "push r\n", kMissingParameter, "2 0 0 -", "Expr=0 Term=0", ""},
    {"LoneMinus", "", "push -\n", kMissingParameter, "2 0 0 -", "Expr=0 Term=0", ""},
    {"LoneDigit", "", "push 7\n", kOk, "2 0 10 integer:7", "Expr=0 Term=0", ""},
    {"NoNegativeImmediate", "", "push -1\n", kUnknownOperand, "2 0 0 -", "Expr=0 Term=0", ""},
    {"DigitExpected", "", "push rx\n", kDigitExpected, "2 0 0 -", "Expr=0 Term=0", ""},
    {"StackSlotAboveTwo", "", "push s3\n", kUnknownOperand, "2 0 0 -", "Expr=0 Term=0", ""},
    {"RegisterAboveTwo", "", "push r5\n", kUnknownOperand, "2 0 0 -", "Expr=0 Term=0", ""},
    {"GlobalAboveTwo", "", "pop g9\n", kUnknownOperand, "1 0 0 -", "Expr=0 Term=0", ""},
    {"UpperCaseOperand", "", "push S0\n", kUnknownOperand, "2 0 0 -", "Expr=0 Term=0", ""},
    {"OtherLetter", "", "push x1\n", kUnknownOperand, "2 0 0 -", "Expr=0 Term=0", ""},
    {"AfterTheDigitIgnored", "", "push r2x\n", kOk, "2 0 6 -", "Expr=0 Term=0", ""},
    {"IntegerWithTrailingText", "", "spaces 12abc\n", kOk, "13 0 10 integer:12", "Expr=0 Term=0",
     ""},
    {"IntegerWraps", "", "push 2147483648\npush 4294967297\n", kOk,
     "2 0 10 integer:-2147483648 | 2 0 10 integer:1", "Expr=0 Term=0", ""},
    {"Strings", "", "push \"hi\"x\npush \"\"\npush \"a b\"\n", kOk,
     "2 0 10 string:hi | 2 0 10 string: | 2 0 10 string:a b", "Expr=0 Term=0", ""},
    {"UnclosedString", "", "push \"abc\n", kMissingQuote, "2 0 0 -", "Expr=0 Term=0", ""},
    // The line is split at its first comma, inside the quotes.
    {"CommaInAString", "", "put \"a,b\"\n", kMissingQuote, "5 0 0 -", "Expr=0 Term=0", ""},
    {"Characters", "", "push 'ab\npush 'a'\npush '''\n", kOk,
     "2 0 10 char:a | 2 0 10 char:a | 2 0 10 char:'", "Expr=0 Term=0", ""},
    {"ShortCharacter", "", "push 'a\n", kUnknownOperand, "2 0 0 -", "Expr=0 Term=0", ""},
    // Two immediates share the one Imm: the second value wins, both codes are 10.
    {"TwoImmediates", "", "copy 1, 2\n", kOk, "3 10 10 integer:2", "Expr=0 Term=0", ""},
    {"TwoImmediatesOfTwoTypes", "", "add \"s\", 'c'\n", kOk, "9 10 10 char:c", "Expr=0 Term=0", ""},
    // Mnemonics.
    {"UpperCaseMnemonic", "", "PUSH s0\n", kUnknownMnemo, "", "Expr=0 Term=0", ""},
    {"UnknownMnemonic", "", "jump r0\n", kUnknownMnemo, "", "Expr=0 Term=0", ""},
    // The colon makes "push '" a label and the lone quote the mnemonic.
    {"ColonInAnOperand", "", "push ':'\n", kUnknownMnemo, "", "Expr=0 Term=0", ""},
    {"Label", "", "return\nL1: push s0\n", kNotFinished, "6 0 0 - | 0 0 0 -", "Expr=0 Term=0",
     "\n *** AddSemAsmLabel ***\n"},
    {"Gen", "", "gen r0\n", kNotFinished, "14 0 0 -", "Expr=0 Term=0", "\n *** SemAsmLine ***\n"},
};

// The case's name becomes the last part of the test's name, so names must be unique in the table
// and hold no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(Assembler, AsmTable, ::testing::ValuesIn(kAsmCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without an Actions capacity there is no action table to search, so the binding gives
// kNotAllocated and not the kUnknownAction that an undeclared name gives.
TEST(Assembler, BindingWithoutActions) {
  LoadedLanguage lang("[Language]\nSemInsts = 3\n[Instructions]\n#Expr\n");
  EXPECT_EQ(lang.St, kNotAllocated);
}

TEST(Assembler, EmptyLineDoesNothing) {
  LoadedLanguage lang(AsmLanguage("SemInsts = 3\n", "return\n"));
  ASSERT_EQ(lang.St, kOk);
  // The line is handed straight to the assembler on a language that is already loaded. Last
  // staying at 1 shows that the empty line took no entry after the return.
  EXPECT_EQ(SemAsmLine(*lang.Lang, ""), kOk);
  EXPECT_EQ(lang.Lang->SemInsts.Last, 1);
}

// The expected parts of one line; a part that the line does not have is an empty text.
struct SplitCase {
  const char* line;
  const char* label;
  const char* mnemonic;
  const char* first;
  const char* second;
};

// The text before a colon is the label, kept with its blanks, as " L 1 " shows. Then comes the
// mnemonic, and the rest is split at its first comma, with the blanks around each operand dropped:
// "add r0, r1, r2" gives "r0" and "r1, r2". Quotes protect neither a colon nor a comma.
TEST(Assembler, SplitsLines) {
  const SplitCase cases[] = {
      {"push s0", "", "push", "s0", ""},
      {"copy  r0 ,  5 ", "", "copy", "r0", "5"},
      {"L1: push s0", "L1", "push", "s0", ""},
      {" L 1 :pop r0", " L 1 ", "pop", "r0", ""},
      {"return", "", "return", "", ""},
      {"put \"a,b\"", "", "put", "\"a", "b\""},
      {"add r0, r1, r2", "", "add", "r0", "r1, r2"},
      {"push ':'", "push '", "'", "", ""},
      {"put \"a b\" , x", "", "put", "\"a b\"", "x"},
  };
  for (const SplitCase& t : cases) {
    // The call passes no buffer sizes, so each part of a new case must fit in 99 characters and
    // its NUL.
    char label[100], mnemonic[100], first[100], second[100];
    // The buffers are compared only after a successful split, as they start out uninitialized.
    ASSERT_EQ(SplitSemAsmLine(t.line, label, mnemonic, first, second), kOk) << t.line;
    EXPECT_STREQ(label, t.label) << t.line;
    EXPECT_STREQ(mnemonic, t.mnemonic) << t.line;
    EXPECT_STREQ(first, t.first) << t.line;
    EXPECT_STREQ(second, t.second) << t.line;
  }
}

// These codes are the opcodes at the start of each instruction in the table texts above. A name
// must match whole and in lower case: "pu", "pushs" and "Pop" give 0, as does the empty name.
TEST(Assembler, MnemonicCodes) {
  const std::pair<const char*, int32_t> cases[] = {
      {"pop", 1},   {"push", 2}, {"copy", 3}, {"move", 4},  {"put", 5},      {"return", 6},
      {"fetch", 7}, {"add", 9},  {"sub", 10}, {"mul", 11},  {"writeln", 12}, {"spaces", 13},
      {"gen", 14},  {"", 0},     {"Pop", 0},  {"pushs", 0}, {"pu", 0},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(MnemoGetCode(name), code) << name;
}

}  // namespace
