// The semantic machine, run through the actions of small grammars.
#include <gtest/gtest.h>

#include <string>

#include "driver/memory.h"
#include "support/support.h"
#include "transduce/transduce.h"

namespace {

// S runs the action a, then the action b. With a source, S first reads the terminal v, whose
// kind the configuration names (IdName, NumName, CharName or StrName = v).
std::string MachineLanguage(const std::string& config, bool withValue, const std::string& program) {
  return "[Language]\nStartingSymbol = S\nEofName = eoi\nLookahead = 1\nTerminals = 5\n"
         "Nonterminals = 2\nActions = 3\nProductions = 5\nEdges = 20\nViews = 20\nNodes = 20\n"
         "SemInsts = 40\n" +
         config + "[Terminals]\nv\neoi\n[Nonterminals]\nS\n[Actions]\na\nb\n[Productions]\n" +
         (withValue ? "S ::= (v){a}{b}\n" : "S ::= {a}{b}\n") + "[Instructions]\n" + program;
}

struct MachineCase {
  const char* name;
  const char* config;
  const char* source;  // empty: S reads nothing
  const char* program;
  Status status;
  const char* target;
  const char* printed;  // the machine's own lines; a successful run adds the end's trace line
};

void PrintTo(const MachineCase& c, std::ostream* os) {
  *os << c.name;
}

class MachineTable : public ::testing::TestWithParam<MachineCase> {};

TEST_P(MachineTable, Runs) {
  const MachineCase& t = GetParam();
  LoadedLanguage lang(MachineLanguage(t.config, t.source[0] != '\0', t.program));
  ASSERT_EQ(lang.St, kOk) << lang.Printed;
  std::string target, printed;
  EXPECT_EQ(Transduce(*lang.Lang, t.source, &target, &printed), t.status);
  EXPECT_EQ(target, t.target);
  std::string want = t.printed;
  if (t.status == kOk) want += "--- checking term eoi\n";
  EXPECT_EQ(printed, want);
}

constexpr const char* kStack4 = "StackSize = 4\n";

const MachineCase kMachineCases[] = {
    // The stack: slot 0 is the top of a fresh stack, the first push goes to slot 1.
    {"PushPop", kStack4, "", "#a\npush 5\npush 7\npop r0\nput r0\npop r1\nput r1\nreturn\n", kOk,
     "75", ""},
    {"StackOperands", kStack4, "", "#a\npush 1\npush 2\npush 3\nput s0\nput s1\nput s2\nreturn\n",
     kOk, "321", ""},
    {"CopyIntoTheBottomSlot", kStack4, "", "#a\ncopy s0, 3\nput s0\nreturn\n", kOk, "3", ""},
    {"BelowTheBottomSlot", kStack4, "", "#a\ncopy s1, 3\n", kStackMisaddressing, "", ""},
    {"AboveTheTop", kStack4, "", "#a\npush 1\nput s2\n", kStackMisaddressing, "", ""},
    {"NoStackMisaddressed", "", "", "#a\ncopy s0, 3\n", kStackMisaddressing, "", ""},
    {"StackFull", "StackSize = 2\n", "", "#a\npush 1\npush 2\nput s0\npush 3\n", kStackOverflow,
     "2", ""},
    {"NoStackPush", "", "", "#a\npush 1\n", kStackOverflow, "", ""},
    {"PopMovesTheTopDown", kStack4, "", "#a\npush 4\npush 5\npop r0\nput s0\nput r0\nreturn\n", kOk,
     "45", ""},
    {"PopOfTheEmptyBottomSlot", kStack4, "", "#a\npop r0\n", kBadValueType, "",
     "\n *** CopyVal:0 ***\n"},
    {"PopWithoutStack", "", "", "#a\npop r0\n", kNotAllocated, "", "\n*** CopyVal ***\n"},
    {"PopBelowTheBottom", kStack4, "", "#a\ncopy s0, 9\npop r0\nput r0\npop r1\n", kStackUnderflow,
     "9", ""},
    {"PushOfAnEmptyValue", kStack4, "", "#a\npush r2\n", kBadValueType, "",
     "\n *** CopyVal:0 ***\n"},
    {"CopyOfAnEmptyValue", kStack4, "", "#a\ncopy r0, g1\n", kBadValueType, "",
     "\n *** CopyVal:0 ***\n"},
    // Arithmetic.
    {"AddToNothing", "", "", "#a\nadd r0, 1\n", kAddNonInteger, "", ""},
    {"Add", "", "", "#a\ncopy r0, 1\nadd r0, 1\nput r0\nreturn\n", kOk, "2", ""},
    {"AddKeepsTheSource", "", "",
     "#a\ncopy r1, 5\ncopy r0, 1\nadd r0, r1\nput r0\nput r1\nreturn\n", kOk, "65", ""},
    {"AddString", "", "", "#a\ncopy r0, 1\nadd r0, \"x\"\n", kAddNonInteger, "", ""},
    {"SubOfAChar", "", "", "#a\ncopy r0, 'c'\nsub r0, 1\n", kSubNonInteger, "", ""},
    {"Sub", "", "", "#a\ncopy g2, 3\nsub g2, 5\nput g2\nreturn\n", kOk, "-2", ""},
    {"MulOfAString", "", "", "#a\ncopy r0, 2\nmul r0, \"x\"\n", kMulNonInteger, "", ""},
    {"Mul", "", "", "#a\ncopy r0, 6\nmul r0, 7\nput r0\nreturn\n", kOk, "42", ""},
    {"AddWraps", "", "", "#a\ncopy r0, 2147483647\nadd r0, 1\nput r0\nreturn\n", kOk, "-2147483648",
     ""},
    {"SubWraps", "", "", "#a\ncopy r0, 0\nsub r0, 2147483647\nsub r0, 2\nput r0\nreturn\n", kOk,
     "2147483647", ""},
    {"MulWraps", "", "",
     "#a\ncopy r0, 65536\nmul r0, 65536\nput r0\nwriteln\ncopy r1, 2147483647\nmul r1, 2\n"
     "put r1\nreturn\n",
     kOk, "0\n-2", ""},
    {"WrappedImmediate", "", "", "#a\nput 4294967295\nreturn\n", kOk, "-1", ""},
    // Immediates are read, never written.
    {"WriteIntoImmediate", "", "", "#a\ncopy 5, r0\n", kWriteImmediate, "", ""},
    {"TwoImmediates", "", "", "#a\ncopy 1, 2\n", kWriteImmediate, "", ""},
    {"FetchIntoImmediate", "", "", "#a\nfetch 5\n", kWriteImmediate, "", ""},
    {"MoveFromImmediate", "", "", "#a\nmove r0, 5\n", kMoveImmediate, "", ""},
    // Move takes the value over and empties its source.
    {"MoveEmptiesTheSource", "", "", "#a\ncopy r0, 5\nmove r1, r0\nput r1\nput r0\n", kNotFinished,
     "5", "*** PerformInstr:Unsupported value type ***\n"},
    {"MoveOfAText", "", "", "#a\ncopy r0, \"t\"\nmove g0, r0\nmove r0, g0\nput r0\nreturn\n", kOk,
     "\"t\"", ""},
    {"MoveOntoItself", "", "", "#a\ncopy r0, 5\nmove r0, r0\nput r0\n", kNotFinished, "",
     "*** PerformInstr:Unsupported value type ***\n"},
    {"MoveOfAnEmptyValue", "", "", "#a\nmove r0, r1\nreturn\n", kOk, "", ""},
    // Put by type, with the default delimiters and with others.
    {"PutEachType", "", "", "#a\nput \"ab\"\nput 'c'\nput 12\nreturn\n", kOk, "\"ab\"'c'12", ""},
    {"PutEmptyString", "", "", "#a\nput \"\"\nreturn\n", kOk, "\"\"", ""},
    {"PutOtherDelimiters", "OutStrDelim = <\nOutCharDelim = |\n", "",
     "#a\nput \"ab\"\nput 'c'\nreturn\n", kOk, "<ab<|c|", ""},
    {"PutNothing", "", "", "#a\nput r0\n", kNotFinished, "",
     "*** PerformInstr:Unsupported value type ***\n"},
    {"PutIdentifier", "IdName = v\n", "abc", "#a\nfetch r0\nput r0\nreturn\n", kOk, "abc", ""},
    {"PutNumber", "NumName = v\n", "0042", "#a\nfetch r0\nput r0\nreturn\n", kOk, "42", ""},
    {"PutString", "StrName = v\nStrDelim = \"\n", "\"x y\"", "#a\nfetch r0\nput r0\nreturn\n", kOk,
     "\"x y\"", ""},
    {"PutCharacter", "CharName = v\nCharDelim = '\n", "'q'", "#a\nfetch r0\nput r0\nreturn\n", kOk,
     "'q'", ""},
    // The value of the terminal just read, written and followed by blanks: each kind of value,
    // a register that held a text, an action left without a value.
    {"EchoIdentifier", "IdName = v\n", "abc", "#a\nfetch r0\nput r0\nspaces 2\nreturn\n", kOk,
     "abc  ", ""},
    {"EchoNumber", "NumName = v\n", "0042", "#a\nfetch r1\nput r1\nspaces 0\nreturn\n", kOk, "42",
     ""},
    {"EchoString", "StrName = v\nStrDelim = \"\n", "\"x y\"",
     "#a\nfetch g0\nput g0\nspaces 1\nreturn\n", kOk, "\"x y\" ", ""},
    {"EchoCharacter", "CharName = v\nCharDelim = '\n", "'q'",
     "#a\nfetch r0\nput r0\nspaces 1\nreturn\n", kOk, "'q' ", ""},
    {"EchoOverAText", "IdName = v\n", "abc",
     "#b\nfetch r0\nput r0\nspaces 1\nreturn\n#a\ncopy r0, \"old\"\nreturn\n", kOk, "abc ", ""},
    {"EchoWithoutValue", "", "", "#a\nfetch r0\nput r0\nspaces 1\nreturn\n", kNoValue, "", ""},
    {"EchoTwice", "IdName = v\n", "abc",
     "#a\nfetch r0\nput r0\nspaces 1\nreturn\n#b\nfetch r1\nput r1\nspaces 1\nreturn\n", kNoValue,
     "abc ", ""},
    {"FetchTwice", "IdName = v\n", "abc", "#a\nfetch r0\nfetch r1\n", kNoValue, "", ""},
    {"FetchWithoutValues", "", "", "#a\nfetch r0\n", kNoValue, "", ""},
    // Line ends and spaces.
    {"Writeln", "", "", "#a\nwriteln\nput 1\nwriteln\nreturn\n", kOk, "\n1\n", ""},
    {"Spaces", "", "", "#a\nspaces 3\nput 1\nspaces 0\nput 2\nreturn\n", kOk, "   12", ""},
    {"SpacesOfANegativeCount", "", "", "#a\ncopy r0, 0\nsub r0, 2\nspaces r0\nput 1\nreturn\n", kOk,
     "  1", ""},
    {"SpacesOfAString", "", "", "#a\nspaces \"3\"\n", kBadValueType, "", ""},
    {"SpacesThenReturn", "", "", "#a\nspaces 2\nreturn\n#b\nspaces 1\nput 7\nreturn\n", kOk, "   7",
     ""},
    {"SpacesOfNothing", "", "", "#a\nspaces r1\n", kBadValueType, "", ""},
    // Control.
    {"PastTheLastInstruction", "", "", "#a\nput 1\n", kNotFinished, "1",
     "*** PerformInstr:Unsupported instruction at 2 ***\n    Instruction: 0\n"},
    {"RunsIntoTheNextAction", "", "", "#a\nput 1\n#b\nput 2\nreturn\n", kOk, "122", ""},
    {"RegistersKeptAcrossActions", "", "",
     "#a\ncopy g0, 7\ncopy r2, \"s\"\nreturn\n#b\nput g0\nput r2\nreturn\n", kOk, "7\"s\"", ""},
    {"ActionWithoutProgram", "", "", "#b\nput 3\nreturn\n", kOk, "3", ""},
    {"NoProgramAtAll", "", "", "", kOk, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Machine, MachineTable, ::testing::ValuesIn(kMachineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs the actions a and b on a compilation of its own, through the decoded instruction lists
// or through the general step alone, and tells what happened.
struct ActionRun {
  Status St[2];
  int32_t InstrPtr[2];
  std::string Target, Printed, Registers;
};

ActionRun RunActions(Language& lang, bool decoded, int32_t first = 1, int32_t last = 2) {
  ActionRun run{};
  TempFile target;
  PreparedRun prepared(lang);
  Compilation& c = prepared.c;
  EXPECT_EQ(prepared.St, kOk);
  EXPECT_EQ(WriterCreate(c.Writer, target.Path().c_str(), TestDiag()), kOk);
  if (!decoded && prepared.Prog->ActionOp != nullptr) {
    // Every action to the general step.
    for (int32_t a = 0; a <= lang.Actions.Last; ++a) prepared.Prog->ActionOp[a] = 0;
  }
  ConsoleCapture capture;
  for (int32_t a = first; a <= last; ++a) {
    Status st = decoded ? SemRunDecoded(c, a) : SemRunAction(c, a);
    if (a - first < 2) {
      run.St[a - first] = st;
      run.InstrPtr[a - first] = c.InstrPtr;
    }
    if (st != kOk) break;
  }
  run.Printed = capture.Take();
  for (const SemValue& v : c.Regs) run.Registers += DescribeValue(v) + " ";
  WriterClose(c.Writer);
  run.Target = target.Read();
  return run;
}

// The decoded lists run exactly what the general step runs: same output, status, instruction
// pointer (where a failure is reported) and registers, for every program of the table.
TEST_P(MachineTable, DecodedRunsAsTheGeneralStep) {
  const MachineCase& t = GetParam();
  if (t.source[0] != '\0') GTEST_SKIP() << "needs a source";
  LoadedLanguage lang(MachineLanguage(t.config, false, t.program));
  ASSERT_EQ(lang.St, kOk) << lang.Printed;
  ActionRun general = RunActions(*lang.Lang, false);
  ActionRun decoded = RunActions(*lang.Lang, true);
  EXPECT_EQ(decoded.St[0], general.St[0]);
  EXPECT_EQ(decoded.St[1], general.St[1]);
  EXPECT_EQ(decoded.InstrPtr[0], general.InstrPtr[0]);
  EXPECT_EQ(decoded.InstrPtr[1], general.InstrPtr[1]);
  EXPECT_EQ(decoded.Target, general.Target);
  EXPECT_EQ(decoded.Printed, general.Printed);
  EXPECT_EQ(decoded.Registers, general.Registers);
  EXPECT_EQ(decoded.Target, t.target);
}

// Actions that run into each other share their instructions; past a few times the number of
// instructions, the remaining actions are not decoded and run by the general step instead.
TEST(Machine, SharedInstructionsBeyondTheDecodingRoom) {
  constexpr int kActions = 60;
  std::string config =
      "[Language]\nStartingSymbol = S\nEofName = eoi\nTerminals = 3\nNonterminals = 2\n"
      "Actions = 70\nProductions = 3\nEdges = 10\nViews = 10\nNodes = 10\nSemInsts = 200\n"
      "[Terminals]\neoi\n[Nonterminals]\nS\n[Actions]\n";
  std::string program;
  std::string all;
  for (int a = 1; a <= kActions; ++a) {
    config += "a" + std::to_string(a) + "\n";
    program += "#a" + std::to_string(a) + "\nput " + std::to_string(a) + "\nspaces 1\n";
  }
  LoadedLanguage lang(config + "[Productions]\nS ::= {a1}\n[Instructions]\n" + program +
                      "return\n");
  ASSERT_EQ(lang.St, kOk) << lang.Printed;
  // Each action prints its number and every later one.
  std::string want;
  for (int a = 1; a <= kActions; ++a) {
    std::string from_a;
    for (int b = a; b <= kActions; ++b) from_a += std::to_string(b) + " ";
    want += from_a;
  }
  for (bool decoded : {false, true}) {
    ActionRun run = RunActions(*lang.Lang, decoded, 1, kActions);
    EXPECT_EQ(run.St[0], kOk);
    EXPECT_EQ(run.Target, want) << "decoded " << decoded;
  }
}

TEST(Machine, FailureKeepsTheInstructionPointer) {
  LoadedLanguage lang(MachineLanguage("", false, "#a\nput 1\nput 2\nput r0\n"));
  ASSERT_EQ(lang.St, kOk);
  TempFile target;
  PreparedRun run(*lang.Lang);
  Compilation& c = run.c;
  ASSERT_EQ(WriterCreate(c.Writer, target.Path().c_str(), TestDiag()), kOk);
  ConsoleCapture capture;
  EXPECT_EQ(PerformInstr(c, 2), kOk);
  EXPECT_EQ(c.InstrPtr, 3);
  EXPECT_EQ(PerformInstr(c, -1), kNotFinished);
  EXPECT_EQ(c.InstrPtr, 3);
  EXPECT_EQ(PerformInstr(c, 0), kNotFinished);  // nothing is assembled at 0
  EXPECT_EQ(capture.Take(),
            "*** PerformInstr:Unsupported value type ***\n"
            "*** PerformInstr:Unsupported instruction at 0 ***\n    Instruction: 0\n");
  ASSERT_EQ(WriterClose(c.Writer), kOk);
  EXPECT_EQ(target.Read(), "2");
  CompRelease(c);
}

TEST(Machine, ReturnDoesNotAdvance) {
  LoadedLanguage lang(MachineLanguage("", false, "#a\nreturn\n"));
  ASSERT_EQ(lang.St, kOk);
  PreparedRun run(*lang.Lang);
  Compilation& c = run.c;
  EXPECT_EQ(PerformInstr(c, 1), kReturnSignal);
  EXPECT_EQ(c.InstrPtr, 1);
  EXPECT_EQ(SemRunAction(c, 1), kOk);
  EXPECT_EQ(SemRunAction(c, 2), kOk);  // b has no program
}

TEST(Machine, GetValAdrRejectsOtherCodes) {
  LoadedLanguage lang(MachineLanguage("", false, "#a\nreturn\n"));
  ASSERT_EQ(lang.St, kOk);
  PreparedRun run(*lang.Lang);
  Compilation& c = run.c;
  SemInstr instr{};
  SemValue* at = nullptr;
  ConsoleCapture capture;
  EXPECT_EQ(GetValAdr(c, 11, at, instr), kNotFinished);
  EXPECT_EQ(GetValAdr(c, 0, at, instr), kNotFinished);
  EXPECT_EQ(capture.Take(), "*** GetValAdr ***\n*** GetValAdr ***\n");
  ASSERT_EQ(GetValAdr(c, 10, at, instr), kOk);
  EXPECT_EQ(at, &instr.Imm);
  ASSERT_EQ(GetValAdr(c, 6, at, instr), kOk);
  EXPECT_EQ(at, &c.Regs[2]);
  ASSERT_EQ(GetValAdr(c, 7, at, instr), kOk);
  EXPECT_EQ(at, &c.Regs[kRegG]);
}

// Actions of every shape made of registers, immediates and the stack's top (several fetches,
// arithmetic, writeln, spaces of a register, push, pop, copy, move) run from their decoded
// form in the parse, without the general step; an operand naming a stack slot is the general
// step's, and the count shows it.
std::string PairsLanguage(const std::string& pair) {
  return "[Language]\nStartingSymbol = S\nNumName = num\nEofName = eoi\nLookahead = 3\n"
         "StackSize = 4\nTerminals = 4\nNonterminals = 3\nActions = 4\nProductions = 4\n"
         "Edges = 30\nViews = 40\nNodes = 40\nSemInsts = 40\n[Terminals]\nnum\neoi\n"
         "[Nonterminals]\nS\nL\n[Actions]\ninit\npair\nsum\n[Productions]\n"
         "S ::= {init}[L](eoi){sum}\nL ::= (num)(num){pair}\nL ::= [L](num)(num){pair}\n"
         "[Instructions]\n#init\ncopy g0, 0\ncopy g2, 1\nreturn\n#sum\nput g0\nspaces 1\n"
         "put r1\nwriteln\nreturn\n#pair\n" +
         pair;
}

TEST(Machine, ActionsOfOtherShapesRunDecoded) {
  const std::string blanks(33, ' ');
  struct {
    const char* pair;
    std::string target;
    bool general;
  } cases[] = {
      {"fetch r0\nfetch r1\ncopy g1, r0\nmul g1, r1\nadd g0, g1\nput r0\nspaces g2\n"
       "put r1\nwriteln\npush r0\npop r2\nmove r1, r2\nsub g0, 1\nreturn\n",
       "2 3\n4 5\n24 4\n", false},
      // Every kind that reads a value, with an immediate (also the last before the return).
      {"fetch r0\nfetch r1\nadd r0, 10\nsub r1, 3\nmul r0, 2\nput r0\nspaces 33\nput 7\n"
       "spaces 1\nput r1\nspaces 1\ncopy r2, 9\nput r2\nwriteln\npush 5\npop r2\n"
       "add g0, r2\nadd g0, 1\nreturn\n",
       "24" + blanks + "7 0 9\n28" + blanks + "7 2 9\n12 2\n", false},
      {"fetch r0\nfetch r1\nadd g0, r1\nput r0\npush r1\nput s0\npop r1\nwriteln\nreturn\n",
       "23\n45\n8 5\n", true},
  };
  for (const auto& t : cases) {
    LoadedLanguage lang(PairsLanguage(t.pair));
    ASSERT_EQ(lang.St, kOk) << lang.Printed;
    TestSession().GeneralSteps = 0;
    std::string target;
    EXPECT_EQ(Transduce(*lang.Lang, "2 3\n4 5\n", &target, nullptr), kOk) << t.pair;
    EXPECT_EQ(target, t.target) << t.pair;
    if (t.general) {
      EXPECT_GT(TestSession().GeneralSteps, 0u) << t.pair;
    } else {
      EXPECT_EQ(TestSession().GeneralSteps, 0u) << t.pair;
    }
  }
}

// In the parse an action step goes straight into its first instruction, by an entry of that
// instruction's kind: an action beginning with each kind runs whole, and one failing at its
// first instruction stops the parse with that instruction's failure.
TEST(Machine, ActionsBeginningWithEveryKindRunInTheParse) {
  const std::string fetches = "fetch r0\nfetch r1\nreturn\n";
  const std::string tail = "0 5\n";  // what the sum writes after the pairs
  struct {
    std::string pair;
    std::string target;
    Status st;
  } cases[] = {
      {"fetch r0\nfetch r1\nput r0\nreturn\n", "24" + tail, kOk},
      {"put g2\n" + fetches, "11" + tail, kOk},
      {"put 7\n" + fetches, "77" + tail, kOk},
      {"spaces 2\n" + fetches, "    " + tail, kOk},
      {"spaces g2\n" + fetches, "  " + tail, kOk},
      {"spaces 16\n" + fetches, std::string(32, ' ') + tail, kOk},
      {"spaces 17\n" + fetches, std::string(34, ' ') + tail, kOk},
      {"spaces 33\n" + fetches, std::string(66, ' ') + tail, kOk},
      {"fetch r0\nfetch r1\nspaces 16\nreturn\n", std::string(32, ' ') + tail, kOk},
      {"fetch r0\nfetch r1\nspaces 17\nreturn\n", std::string(34, ' ') + tail, kOk},
      {"writeln\n" + fetches, "\n\n" + tail, kOk},
      {"add g0, g2\n" + fetches, "2 5\n", kOk},
      {"add g0, 3\n" + fetches, "6 5\n", kOk},
      {"sub g0, g2\n" + fetches, "-2 5\n", kOk},
      {"sub g0, 3\n" + fetches, "-6 5\n", kOk},
      {"mul g2, g2\nadd g2, 1\nput g2\n" + fetches, "25" + tail, kOk},
      {"mul g2, 3\nput g2\n" + fetches, "39" + tail, kOk},
      {"copy g0, g2\n" + fetches, "1 5\n", kOk},
      {"copy g0, 8\n" + fetches, "8 5\n", kOk},
      {"move r2, g2\nput r2\ncopy g2, 1\n" + fetches, "11" + tail, kOk},
      {"push g2\npop r2\nput r2\n" + fetches, "11" + tail, kOk},
      {"push 6\npop r2\nput r2\n" + fetches, "66" + tail, kOk},
      {"push 6\nput s0\npop r2\n" + fetches, "66" + tail, kOk},  // the general step
      // Failing at the first instruction.
      {"put s0\n" + fetches, "", kNotFinished},
      {"pop r2\n" + fetches, "", kBadValueType},
      {"add r2, 1\n" + fetches, "", kAddNonInteger},
      {"spaces r2\n" + fetches, "", kBadValueType},
  };
  for (const auto& t : cases) {
    LoadedLanguage lang(PairsLanguage(t.pair));
    ASSERT_EQ(lang.St, kOk) << lang.Printed;
    std::string target;
    EXPECT_EQ(Transduce(*lang.Lang, "2 3\n4 5\n", &target, nullptr), t.st) << t.pair;
    EXPECT_EQ(target, t.target) << t.pair;
  }
  // Actions of one instruction before the return begin with the kinds that end an action.
  const std::string one =
      "[Language]\nStartingSymbol = S\nNumName = num\nEofName = eoi\nTerminals = 4\n"
      "Nonterminals = 3\nActions = 3\nProductions = 3\nEdges = 30\nViews = 40\nNodes = 40\n"
      "SemInsts = 20\n[Terminals]\nnum\neoi\n[Nonterminals]\nS\nL\n[Actions]\na\nb\n"
      "[Productions]\nS ::= [L](eoi)\nL ::= (num){a}{b}\nL ::= [L](num){a}{b}\n"
      "[Instructions]\n#a\nfetch r0\nreturn\n#b\n";
  const struct {
    const char* b;
    const char* target;
    Status st;
  } ones[] = {
      {"put r0\nreturn\n", "2345", kOk},
      {"put 9\nreturn\n", "9999", kOk},
      {"spaces 1\nreturn\n", "    ", kOk},
      {"writeln\nreturn\n", "\n\n\n\n", kOk},
      {"add r1, r0\nreturn\n", "", kAddNonInteger},
  };
  for (const auto& t : ones) {
    LoadedLanguage lang(one + t.b);
    ASSERT_EQ(lang.St, kOk) << lang.Printed;
    std::string target;
    EXPECT_EQ(Transduce(*lang.Lang, "2 3 4 5\n", &target, nullptr), t.st) << t.b;
    EXPECT_EQ(target, t.target) << t.b;
  }
}

TEST(Machine, CopyValGivesItsOwnText) {
  Compilation c{};
  c.Ses = &TestSession();
  SemValue src{};
  src.Type = kValString;
  char* text = TextNew(TestSession().Texts, "abc", 3);
  ASSERT_NE(text, nullptr);
  src.Datum.Text = text;
  SemValue dst{};
  ASSERT_EQ(CopyVal(c, &dst, &src), kOk);
  ASSERT_EQ(dst.Type, kValString);
  EXPECT_NE(dst.Datum.Text, text);
  EXPECT_STREQ(dst.Datum.Text, "abc");
  // Copying a value onto itself keeps it.
  ASSERT_EQ(CopyVal(c, &dst, &dst), kOk);
  EXPECT_STREQ(dst.Datum.Text, "abc");
  SemClear(TestSession().Texts, dst);
  ConsoleCapture capture;
  EXPECT_EQ(CopyVal(c, nullptr, &src), kNotAllocated);
  EXPECT_EQ(capture.Take(), "\n*** CopyVal ***\n");
  SemClear(TestSession().Texts, src);
}

// A string value holds every byte of its literal, NUL bytes too, wherever it is copied: put
// writes the same bytes from the value read, from its copy, from the stack and after a pop.
TEST(Machine, StringsKeepTheirNulBytes) {
  const char* const programs[] = {
      "#a\nfetch r0\nput r0\nreturn\n",
      "#a\nfetch r0\ncopy r1, r0\nput r1\nreturn\n",
      "#a\nfetch r0\ncopy r0, r0\nput r0\nreturn\n",
      "#a\nfetch r0\npush r0\nput s0\nreturn\n",
      "#a\nfetch r0\npush r0\npop g1\nput g1\nreturn\n",
      "#a\nfetch r0\npush r0\ncopy r2, s0\npop r1\nput r2\nreturn\n",
  };
  const std::string texts[] = {std::string("a\0b", 3), std::string("\0", 1),
                               std::string("xy\0\0", 4), std::string(100, '\0') + "z"};
  for (const char* program : programs) {
    LoadedLanguage lang(
        MachineLanguage("StrName = v\nStrDelim = \"\nStackSize = 4\n", true, program));
    ASSERT_EQ(lang.St, kOk) << lang.Printed;
    for (const std::string& text : texts) {
      std::string literal = "\"" + text + "\"";
      std::string target;
      EXPECT_EQ(Transduce(*lang.Lang, literal, &target, nullptr), kOk) << program;
      EXPECT_EQ(target, literal) << program << " with " << text.size() << " bytes";
    }
  }
}

}  // namespace
