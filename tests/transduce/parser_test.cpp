// The parser, the writers of the target and the transduction run around them.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/support.h"
#include "transduce/transduce.h"

namespace {

// The sections of a language file; empty sections are left out, except that [Keywords] always
// follows [Productions] so that the grammar is analysed.
struct LangText {
  std::string config;
  std::string terminals;
  std::string nonterminals;
  std::string outTerms;
  std::string actions;
  std::string productions;
  std::string keywords;
  std::string symbols;
  std::string shapes;
  std::string instructions;

  std::string Text() const {
    std::string s =
        "[Language]\nStartingSymbol = S\nTerminals = 20\nNonterminals = 20\nOutTerms = 20\n"
        "Actions = 20\nProductions = 40\nEdges = 300\nViews = 300\nNodes = 300\n"
        "Keywords = 20\nSymbNodes = 40\nSemInsts = 40\n" +
        config;
    auto section = [&s](const char* header, const std::string& body) {
      if (!body.empty()) s += std::string(header) + "\n" + body;
    };
    section("[Terminals]", terminals);
    section("[Nonterminals]", nonterminals);
    section("[OutTerms]", outTerms);
    section("[Actions]", actions);
    section("[Productions]", productions);
    s += "[Keywords]\n" + keywords;
    section("[Symbols]", symbols);
    section("[OutShapes]", shapes);
    section("[Instructions]", instructions);
    return s;
  }
};

// The sums of the worked example, extended with parentheses that write angle brackets.
LangText Sums(const std::string& config = "Lookahead = 1\n") {
  LangText t;
  t.config = "StartingSymbol = Expr\nNumName = num\nEofName = eoi\n" + config;
  t.terminals = "num\nplus\nlpar\nrpar\neoi\n";
  t.nonterminals = "Expr\nTerm\n";
  t.outTerms = "add\nopen\nclose\n";
  t.actions = "wnum\nsp\n";
  t.productions =
      "Expr ::= [Term]\n"
      "Expr ::= [Expr](plus)[Term]<add>{sp}\n"
      "Term ::= (num){wnum}\n"
      "Term ::= (lpar)<open>[Expr](rpar)<close>\n";
  t.symbols = "plus = +\nlpar = (\nrpar = )\n";
  t.shapes = "add = +\nopen = <\nclose = >\n";
  t.instructions = "#wnum\nfetch r0\nput r0\nspaces 1\nreturn\n#sp\nspaces 1\nreturn\n";
  return t;
}

// Terminals a to e are keywords of the same spelling.
LangText Letters(const std::string& productions, const std::string& config = "") {
  LangText t;
  t.config = "EofName = eoi\n" + config;
  t.terminals = "a\nb\nc\nd\ne\nx\ny\neoi\n";
  t.nonterminals = "S\nA\n";
  t.outTerms = "o\no1\no2\nnone\n";
  t.productions = productions;
  t.keywords = "a = a\nb = b\nc = c\nd = d\ne = e\nx = x\ny = y\n";
  t.shapes = "o = o\no1 = first\no2 = second\n";
  return t;
}

// Letters with a third nonterminal B, which has no productions unless given some.
LangText ThreeNonterminals(const std::string& productions) {
  LangText t = Letters(productions);
  t.nonterminals += "B\n";
  return t;
}

// Nonterminals S and A, and one output terminal o written as "o".
LangText Small(const std::string& config, const std::string& terminals,
               const std::string& productions, const std::string& keywords) {
  LangText t;
  t.config = config;
  t.terminals = terminals;
  t.nonterminals = "S\nA\n";
  t.outTerms = "o\n";
  t.productions = productions;
  t.keywords = keywords;
  t.shapes = "o = o\n";
  return t;
}

struct RunCase {
  const char* name;
  LangText lang;
  std::string source;
  Status status;
  std::string target;
  std::string printed;
};

void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

class RunTable : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunTable, Transduces) {
  const RunCase& t = GetParam();
  LoadedLanguage lang(t.lang.Text());
  ASSERT_EQ(lang.St, kOk) << lang.Printed;
  std::string target, printed;
  EXPECT_EQ(Transduce(*lang.Lang, t.source, &target, &printed), t.status);
  EXPECT_EQ(target, t.target);
  EXPECT_EQ(printed, t.printed);
}

const std::string kEoiLine = "--- checking term eoi\n";

// A sum of n ones: the source, its target and its trace.
std::string Repeat(const std::string& text, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += text;
  return s;
}
constexpr size_t kLongSum = 30000;  // its trace is a few times the console's buffer

// The sums with the terminal plus named by a name of the longest length that counts.
const std::string kLongestName(25, 'p');
LangText SumsLongestName() {
  LangText t = Sums();
  for (std::string* part : {&t.terminals, &t.productions, &t.symbols}) {
    for (size_t at = part->find("plus"); at != std::string::npos; at = part->find("plus", at)) {
      part->replace(at, 4, kLongestName);
      at += kLongestName.size();
    }
  }
  return t;
}

const RunCase kRunCases[] = {
    {"WorkedRun", Sums(), "1+2+3", kOk, "1 2 + 3 + ",
     "--- checking term plus\n--- checking term plus\n--- checking term plus\n"
     "--- checking term plus\n" +
         kEoiLine + kEoiLine},
    // Each nonterminal without left recursion prints exactly one line when it ends.
    {"OneNumber", Sums(), " 7\n", kOk, "7 ", kEoiLine + kEoiLine},
    // The trace lines go out whole where the console's buffer fills and is flushed.
    {"TraceAcrossTheConsoleBuffer", Sums(), "1" + Repeat("+1", kLongSum - 1), kOk,
     "1 " + Repeat("1 + ", kLongSum - 1),
     Repeat("--- checking term plus\n", 2 * (kLongSum - 1)) + kEoiLine + kEoiLine},
    {"LongestNamesAcrossTheConsoleBuffer", SumsLongestName(), "1" + Repeat("+1", kLongSum - 1), kOk,
     "1 " + Repeat("1 + ", kLongSum - 1),
     Repeat("--- checking term " + kLongestName + "\n", 2 * (kLongSum - 1)) + kEoiLine + kEoiLine},
    {"Parentheses", Sums(), "(1+2)", kOk, "<1 2 + >",
     "... testing node #2 switching by lpar\n"
     "--- checking term plus\n--- checking term plus\n"
     "--- checking term rpar\n--- checking term rpar\n" +
         kEoiLine + kEoiLine},
    // Lookahead 2: the continuation test compares as many levels as match, plus the one that
    // fails.
    {"LeftRecursionLookahead2", Sums("Lookahead = 2\n"), "1+2", kOk, "1 2 + ",
     "--- checking term plus\n--- checking term plus\n--- checking term num\n" + kEoiLine +
         kEoiLine},
    // A failure keeps what was written; the step that runs off the end of the list of
    // decision nodes prints no line.
    {"FailureKeepsTheTarget", Sums(), "1+", kWrongLookahead, "1 ",
     "--- checking term plus\n--- checking term plus\n"
     "... testing node #2 switching by lpar\n"},
    {"WrongTerminal", Sums(), "(1+2", kWrongTerminal, "<1 2 + ",
     "... testing node #2 switching by lpar\n--- checking term plus\n--- checking term plus\n" +
         kEoiLine + kEoiLine},
    // Text after the complete starting symbol is not examined, only its first terminal.
    {"TrailingTextIgnored", Sums(), "1 ) 2 @", kOk, "1 ",
     "--- checking term rpar\n--- checking term rpar\n"},
    // A list without a decision tree is entered without looking at the source: the output
    // terminal is written before the lexer meets the bad character.
    {"NoDecisionTreeLooksAtNothing", Letters("S ::= <o>(a)\n"), "_", kInvalidCharacter, "o", ""},
    {"DecisionTreeLooksFirst", Letters("S ::= <o>(a)\nS ::= (b)\n"), "_", kInvalidCharacter, "",
     ""},
    // The decision nodes are b (#1), c (#2) and d (#3).
    {"DecisionFirstNode", Letters("S ::= (b)<o1>\nS ::= (c)<o2>\nS ::= (d)\n"), "b", kOk, "first",
     kEoiLine},
    {"DecisionOneStep", Letters("S ::= (b)<o1>\nS ::= (c)<o2>\nS ::= (d)\n"), "c", kOk, "second",
     "... testing node #2 switching by c\n" + kEoiLine},
    {"DecisionTwoSteps", Letters("S ::= (b)<o1>\nS ::= (c)<o2>\nS ::= (d)\n"), "d", kOk, "",
     "... testing node #2 switching by c\n... testing node #3 switching by d\n" + kEoiLine},
    {"DecisionBeforeFirstNode", Letters("S ::= (b)<o1>\nS ::= (c)<o2>\nS ::= (d)\n"), "a",
     kWrongLookahead, "", ""},
    {"DecisionBetweenNodes", Letters("S ::= (b)<o1>\nS ::= (d)<o2>\n"), "c", kWrongLookahead, "",
     "... testing node #2 switching by d\n"},
    {"DecisionPastLastNode", Letters("S ::= (b)<o1>\nS ::= (c)<o2>\nS ::= (d)\n"), "e",
     kWrongLookahead, "",
     "... testing node #2 switching by c\n... testing node #3 switching by d\n"},
    {"DecisionAtTheEnd", Letters("S ::= (b)<o1>\nS ::= (c)<o2>\n"), "", kWrongLookahead, "",
     "... testing node #2 switching by c\n"},
    // Lookahead 2, settled on the first level: only one terminal is recognised before (a) is
    // matched and the output written, so the bad character is met afterwards.
    {"Lookahead2DecidesAtLevel1", Letters("S ::= (a)<o>(x)\nS ::= (b)(y)\n", "Lookahead = 2\n"),
     "a _", kInvalidCharacter, "o", ""},
    // Lookahead 2, settled on the second level: a is undecided, x (#2) and y (#3) decide.
    {"Lookahead2DecidesAtLevel2",
     Letters("S ::= (a)(x)<o1>\nS ::= [A](y)<o2>\nA ::= (a)\n", "Lookahead = 2\n"), "a y", kOk,
     "second", "... testing node #3 switching by y\n--- checking term y\n--- checking term eoi\n"},
    {"Lookahead2Level2First",
     Letters("S ::= (a)(x)<o1>\nS ::= [A](y)<o2>\nA ::= (a)\n", "Lookahead = 2\n"), "a x", kOk,
     "first", kEoiLine},
    {"Lookahead2Level2Fails",
     Letters("S ::= (a)(x)<o1>\nS ::= [A](y)<o2>\nA ::= (a)\n", "Lookahead = 2\n"), "a a",
     kWrongLookahead, "", ""},
    // An output terminal without a shape writes nothing and succeeds.
    {"EmptyShape", Letters("S ::= <none>(a)<o><none>\n"), "a", kOk, "o", kEoiLine},
    // Rounds that read only terminals already queued ahead are legitimate.
    {"LeftRecursionLookahead2Queued",
     Letters("S ::= [A](eoi)\nA ::= (x)\nA ::= [A](y)<o>\n", "Lookahead = 2\n"), "x y y", kOk, "oo",
     "--- checking term y\n--- checking term y\n--- checking term y\n--- checking term eoi\n" +
         kEoiLine + kEoiLine},
    {"LeftRecursionNoRound",
     Letters("S ::= [A](eoi)\nA ::= (x)\nA ::= [A](y)<o>\n", "Lookahead = 2\n"), "x", kOk, "",
     kEoiLine + kEoiLine},
    // Every lookahead level must match: with lookahead 3 the view string "y eoi" is shorter, so
    // at the end of the source the round is not taken and (eoi) meets y.
    {"ContinuationNeedsEveryLevel",
     Letters("S ::= [A](eoi)\nA ::= (x)\nA ::= [A](y)<o>\n", "Lookahead = 3\n"), "x y",
     kWrongTerminal, "", "--- checking term y\n" + kEoiLine + kEoiLine},
    // The first round may follow a production that read nothing; each later round needs a
    // terminal of the source text.
    {"LeftRecursionAfterEmptyBase", Letters("S ::=\nS ::= [S](a)<o>\n"), "a a a", kOk, "ooo",
     "--- checking term a\n--- checking term a\n--- checking term a\n" + kEoiLine},
    {"LeftRecursionAfterEmptyBaseNoRound", Letters("S ::=\nS ::= [S](a)<o>\n"), "", kOk, "",
     kEoiLine},
    // Right recursion consumes a terminal before each new activation.
    {"RightRecursion", Letters("S ::= (a)<o>[S]\nS ::= (b)\n"), "a a a b", kOk, "ooo",
     "... testing node #2 switching by b\n" + kEoiLine + kEoiLine + kEoiLine + kEoiLine},
    // Without an end-of-input terminal the end of the starting symbol meets the end of the
    // source: 9, although everything was parsed.
    {"NoEndOfInputTerminal", Small("", "a\n", "S ::= (a)<o>\n", "a = a\n"), "a", kEndOfFile, "o",
     ""},
    // A terminal the language does not name is code 0; its trace shows the name last looked up
    // in the terminal table, here by the [Keywords] section.
    {"TraceOfCodeZero", Letters("S ::= (a)<o>\n"), "a zz", kOk, "o", "--- checking term y\n"},
    // Without an end-of-input terminal the views keep their lambdas; the continuation test
    // takes a lambda only for code 0 (y lambda is in the view, y y too).
    {"LambdaMatchesOnlyCodeZero",
     Small("Lookahead = 2\n", "x\ny\n", "S ::= [A]<o>\nA ::= (x)\nA ::= [A](y)<o>\n",
           "x = x\ny = y\n"),
     "x y zz", kOk, "oo",
     "--- checking term y\n--- checking term y\n--- checking term y\n--- checking term y\n"},
    {"DecisionOnCodeZero", Letters("S ::= (a)\nS ::= (b)\n"), "zz", kWrongLookahead, "", ""},
    // Without any terminal table the trace shows an empty name.
    {"TraceWithoutTerminals", Small("IgnoreValues = yes\n", "", "S ::= <o>\n", ""), "zz", kOk, "o",
     "--- checking term \n"},
};

INSTANTIATE_TEST_SUITE_P(Parser, RunTable, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Grammars whose parse would never end ----

// Runs `body` in a child process whose files cannot grow past 16 MiB and whose CPU time is
// limited, so that a parse that goes round for ever ends in a signal instead of filling the
// disk. Returns the child's exit code, or 128 plus the signal that ended it.
int RunBounded(const std::function<int()>& body) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    rlimit size{16 << 20, 16 << 20};
    setrlimit(RLIMIT_FSIZE, &size);
    rlimit cpu{30, 30};
    setrlimit(RLIMIT_CPU, &cpu);
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class EndlessTable : public ::testing::TestWithParam<RunCase> {};

// The transduction runs in a bounded child, which hands back its status, target and output.
TEST_P(EndlessTable, FailsAtOnce) {
  const RunCase& t = GetParam();
  TempFile result;
  int rc = RunBounded([&]() {
    LoadedLanguage lang(t.lang.Text());
    if (lang.St != kOk) return 2;
    std::string target, printed;
    Status st = Transduce(*lang.Lang, t.source, &target, &printed);
    std::ofstream out(result.Path(), std::ios::binary);
    out << st << '\n' << target << '\0' << printed;
    return out.good() ? 0 : 3;
  });
  ASSERT_EQ(rc, 0);
  std::string got = result.Read();
  size_t line = got.find('\n'), nul = got.find('\0');
  ASSERT_NE(nul, std::string::npos);
  EXPECT_EQ(got.substr(0, line), std::to_string(t.status));
  EXPECT_EQ(got.substr(line + 1, nul - line - 1), t.target);
  EXPECT_EQ(got.substr(nul + 1), t.printed);
}

// Entered again, or a new left-recursive round begun, with no terminal of the source text
// consumed since: 51.
const RunCase kEndlessCases[] = {
    // A has no production, so S is entered again and again.
    {"MissingProductionBeforeRecursion", Letters("S ::= [A][S]\n"), "a", kNotKindAny, "", ""},
    {"MissingProductionEmptySource", Letters("S ::= [A][S]\n"), "", kNotKindAny, "", ""},
    // The rest reads only the end of input, which the lexer gives for ever.
    {"LeftRecursionReadingOnlyTheEnd", Letters("S ::= (a)\nS ::= [S](eoi)<o>\n"), "a", kNotKindAny,
     "o", kEoiLine + kEoiLine},
    {"EmptyBaseThenOnlyTheEnd", Letters("S ::=\nS ::= [S](eoi)<o>\n"), "", kNotKindAny, "o",
     kEoiLine + kEoiLine},
    // Entered again through what reads nothing: a shape, a nonterminal without productions, the
    // end of input, or another nonterminal.
    {"ThroughAShape", Letters("S ::= <o>[A][S]\n"), "a", kNotKindAny, "o", ""},
    {"ThroughTheEnd", Letters("S ::= (eoi)<o>[A][S]\n"), "", kNotKindAny, "o", ""},
    {"ThroughAnotherNonterminal", ThreeNonterminals("S ::= [A](a)\nA ::= <o>[B][S]\n"), "a",
     kNotKindAny, "o", ""},
    {"InsideAnother", ThreeNonterminals("S ::= (a)[A]\nA ::= <o>[B][A]\n"), "a", kNotKindAny, "o",
     ""},
};

INSTANTIATE_TEST_SUITE_P(Parser, EndlessTable, ::testing::ValuesIn(kEndlessCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The diagnostic of an entry again names the nonterminals from the open activation of the one
// entered again to the entry, the parse's own activation included.
TEST(Parser, ReentryNamesItsChain) {
  const struct {
    const char* name;
    LangText lang;
    const char* source;
    std::string chain;
  } cases[] = {
      {"the parse's own", Letters("S ::= [A][S]\n"), "a", "S S"},
      {"through another", ThreeNonterminals("S ::= [A](a)\nA ::= <o>[B][S]\n"), "a", "S A S"},
      {"above the parse's own", ThreeNonterminals("S ::= (a)[A]\nA ::= <o>[B][A]\n"), "a", "A A"},
  };
  for (const auto& t : cases) {
    LoadedLanguage lang(t.lang.Text());
    ASSERT_EQ(lang.St, kOk) << lang.Printed;
    TestDiag() = Diagnostic{};
    EXPECT_EQ(Transduce(*lang.Lang, t.source, nullptr, nullptr), kNotKindAny) << t.name;
    std::string chain;
    for (int32_t i = 0; i < TestDiag().ChainLen; ++i) {
      chain += std::string(i > 0 ? " " : "") + lang.Lang->Nonterminals[TestDiag().Chain[i]].Name;
    }
    EXPECT_EQ(chain, t.chain) << t.name;
  }
}

// A nonterminal that reads nothing, entered where the parse stack grows (it starts with 64
// frames, then doubles) and again where it grows next, with only the end of input read in
// between (it counts as no terminal of the source), is no re-entry: the first activation
// ended before the second began. S reads the a's, one frame each; then C1 enters N, and the
// chain C2..C65 enters it again 64 frames deeper: with 61 to 63 a's, one of them lies where the
// stack first grows.
TEST(DeepNesting, EmptyNonterminalWhereTheStackGrows) {
  constexpr int kChain = 65;
  std::string nonts = "S\nN\n", prods = "S ::= (a)[S]\nS ::= [C1]\nN ::=\nC1 ::= [N](eoi)[C2]\n";
  for (int i = 1; i <= kChain; ++i) nonts += "C" + std::to_string(i) + "\n";
  for (int i = 2; i < kChain; ++i) {
    prods += "C" + std::to_string(i) + " ::= [C" + std::to_string(i + 1) + "]\n";
  }
  prods += "C" + std::to_string(kChain) + " ::= [N](eoi)\n";
  LoadedLanguage lang(
      "[Language]\nStartingSymbol = S\nEofName = eoi\nLookahead = 1\nTerminals = 5\n"
      "Nonterminals = 80\nProductions = 80\nEdges = 400\nViews = 400\nNodes = 400\n"
      "Keywords = 5\n[Terminals]\na\neoi\n[Nonterminals]\n" +
      nonts + "[Productions]\n" + prods + "[Keywords]\na = a\n");
  ASSERT_EQ(lang.St, kOk) << lang.Printed;
  // One a more or fewer: N is entered on either side of the growths.
  for (int as : {61, 62, 63}) {
    std::string source;
    for (int i = 0; i < as; ++i) source += "a ";
    EXPECT_EQ(Transduce(*lang.Lang, source, nullptr, nullptr), kOk) << as;
  }
}

// The two grammars through the built program, bounded the same way.
TEST(EndlessProgram, FailsWith51) {
  const struct {
    std::string lang;
    std::string source;
    std::string transduce;  // standard output after "\nTransduce:\n"
    std::string target;
  } cases[] = {
      {"[Language]\nStartingSymbol = S\nIdName = id\nEofName = eoi\nLookahead = 1\n"
       "Terminals = 5\nNonterminals = 5\nProductions = 5\nEdges = 20\nViews = 20\nNodes = 20\n"
       "[Terminals]\nid\neoi\n[Nonterminals]\nS\nA\n[Productions]\nS ::= [A][S]\n[Keywords]\n",
       "abc def\n", "", ""},
      {"[Language]\nStartingSymbol = A\nEofName = eoi\nLookahead = 1\nTerminals = 5\n"
       "Nonterminals = 5\nOutTerms = 5\nProductions = 5\nEdges = 20\nViews = 20\nNodes = 20\n"
       "Keywords = 5\n[Terminals]\nx\neoi\n[Nonterminals]\nA\n[OutTerms]\nround\n[Productions]\n"
       "A ::= (x)\nA ::= [A](eoi)<round>\n[Keywords]\nx = x\n[OutShapes]\nround = R\n",
       "x\n", kEoiLine + kEoiLine, "R"},
  };
  for (const auto& t : cases) {
    TempFile lang(t.lang), source(t.source), target, out;
    int rc = RunBounded([&]() {
      if (freopen(out.Path().c_str(), "w", stdout) == nullptr) return 120;
      execl(QUILLOP_BINARY, QUILLOP_BINARY, lang.Path().c_str(), source.Path().c_str(),
            target.Path().c_str(), static_cast<char*>(nullptr));
      return 121;
    });
    EXPECT_EQ(rc, kNotKindAny) << t.lang;
    EXPECT_EQ(out.Read(), "\nQuillop v0.12: Language file = '" + lang.Path() +
                              "'\n\nLangLearn:\n ... OK\n\nTransduce:\n" + t.transduce +
                              " ... Grammar is not kind for any lookahead.\n\n\n");
    EXPECT_EQ(target.Read(), t.target);
  }
}

// ---- Argument and code checks ----

TEST(Parser, EmptyLanguageHasNoNonterminals) {
  LoadedLanguage lang("");
  ASSERT_EQ(lang.St, kOk);
  std::string target, printed;
  EXPECT_EQ(Transduce(*lang.Lang, "x", &target, &printed), kNotAllocated);
  EXPECT_EQ(printed, "*** Parse ***\n Nonterminal space\n");
  EXPECT_EQ(target, "");
}

TEST(Parser, NonterminalCodeOutOfRange) {
  LoadedLanguage lang(Sums().Text());
  ASSERT_EQ(lang.St, kOk);
  TempFile source("1");
  PreparedRun run(*lang.Lang);
  Compilation& c = run.c;
  c.InName = source.Path().c_str();
  ASSERT_EQ(LexOpen(c), kOk);
  EXPECT_EQ(Parse(c, 0), kBadNonterminalCode);
  EXPECT_EQ(Parse(c, lang.Lang->Nonterminals.Max + 1), kBadNonterminalCode);
  EXPECT_EQ(Parse(c, -1), kBadNonterminalCode);
  EXPECT_EQ(c.TermCount, 0);  // nothing was read
  LexClose(c);
  CompRelease(c);
}

// An edge whose kind, code or link is out of range fails only when the parse reaches it, with
// the status of that edge, and after everything before it has run.
TEST(Parser, DamagedEdgeFailsWhenReached) {
  // S ::= <o>(x): the first edge writes "o", the second reads x.
  const std::string text = Letters("S ::= <o>(x)\n").Text();
  const struct {
    const char* name;
    int32_t kind;  // of the second edge; 0 = leave it
    int32_t code;
    int32_t next;  // of the first edge; 0 = leave it
    Status status;
    std::string target;
  } cases[] = {
      {"unknown kind", 9, 1, 0, kBadEdgeType, "o"},
      {"nonterminal 0", kNontEdge, 0, 0, kBadNonterminalCode, "o"},
      {"nonterminal above the capacity", kNontEdge, 21, 0, kBadNonterminalCode, "o"},
      {"nonterminal without productions", kNontEdge, 5, 0, kOk, "o"},
      {"output terminal 0", kOutTermEdge, 0, 0, kBadOutTermCode, "o"},
      {"output terminal above the last", kOutTermEdge, 5, 0, kBadOutTermCode, "o"},
      {"output terminal", kOutTermEdge, 2, 0, kOk, "ofirst"},
      {"link beyond the last edge", 0, 0, 250, kBadEdgeType, "o"},
  };
  for (const auto& t : cases) {
    LoadedLanguage lang(text);
    ASSERT_EQ(lang.St, kOk);
    Language& l = *lang.Lang;
    int32_t first = l.Nonterminals[1].EdgeRoot;
    ASSERT_EQ(l.Nonterminals[1].NodeRoot, 0);
    ASSERT_EQ(l.Edges[first].WhoAmI, kOutTermEdge);
    int32_t second = l.Edges[first].Next;
    ASSERT_EQ(l.Edges[second].WhoAmI, kTermEdge);
    if (t.kind != 0) l.Edges[second] = Edge{l.Edges[second].Next, 0, 0, t.code, t.kind};
    if (t.next != 0) l.Edges[first].Next = t.next;
    std::string target, printed;
    EXPECT_EQ(Transduce(l, "x", &target, &printed), t.status) << t.name;
    EXPECT_EQ(target, t.target) << t.name;
  }
}

// A production's end that a damaged link lets the activations of two nonterminals reach checks
// the view of the nonterminal at hand, and starts its rounds. S's rounds read b; A has none.
// A's last shape is linked to the end of S ::= (x)<o1>: in A, that end checks b and A ends; S
// then checks b again and takes a round. In S (source x b), it takes S's round.
TEST(Parser, SharedProductionEndChecksTheActivationsView) {
  const std::string text =
      Letters("S ::= (x)<o1>\nS ::= (a)[A]\nS ::= [S](b)<o>\nA ::= (y)<o2>\n").Text();
  // The edge after `from` along the Next links whose kind is `kind`.
  auto after = [](const Language& l, int32_t from, int32_t kind) {
    int32_t e = from;
    while (e != 0 && l.Edges[e].WhoAmI != kind) e = l.Edges[e].Next;
    return e;
  };
  const struct {
    const char* source;
    std::string target;
    std::string printed;
  } cases[] = {
      {"a y b", "secondo", "--- checking term b\n--- checking term b\n" + kEoiLine},
      {"x b", "firsto", "... testing node #2 switching by x\n--- checking term b\n" + kEoiLine},
  };
  for (const auto& t : cases) {
    LoadedLanguage lang(text);
    ASSERT_EQ(lang.St, kOk) << lang.Printed;
    Language& l = *lang.Lang;
    int32_t x = l.Nonterminals[1].EdgeRoot;
    while (x != 0 && l.Edges[x].Code != 6) x = l.Edges[x].Altr;  // (x): the sixth terminal
    ASSERT_NE(x, 0);
    int32_t end = after(l, x, kEndEdge);
    int32_t shape = after(l, l.Nonterminals[2].EdgeRoot, kOutTermEdge);
    ASSERT_NE(end, 0);
    ASSERT_NE(shape, 0);
    l.Edges[shape].Next = end;
    std::string target, printed;
    EXPECT_EQ(Transduce(l, t.source, &target, &printed), kOk) << t.source;
    EXPECT_EQ(target, t.target) << t.source;
    EXPECT_EQ(printed, t.printed) << t.source;
  }
}

// One compilation parses with the trace, without it and with it again: each instance of the
// parse loop runs the steps with its own places to go (a copy made for another instance would
// run the wrong loop), and every parse gives what a fresh translation gives. The copies are the
// program's, made with it, and the compilation makes none; where the program has none (taken
// away here), the compilation's own.
TEST(Parser, OneCompilationParsesWithAndWithoutTheTrace) {
  LoadedLanguage lang(Sums().Text());
  ASSERT_EQ(lang.St, kOk);
  const std::string source = "1+(2+3)+4";
  std::string expectTarget, expectPrinted;
  ASSERT_EQ(Transduce(*lang.Lang, source, &expectTarget, &expectPrinted), kOk);
  ASSERT_NE(expectPrinted, "");
  TempFile in(source);
  PreparedRun run(*lang.Lang);
  ASSERT_EQ(run.St, kOk);
  Compilation& c = run.c;
  c.InName = in.Path().c_str();
  for (const bool own : {false, true}) {
    if (own) run.Prog->ThreadedFor[0] = run.Prog->ThreadedFor[1] = nullptr;
    for (const bool quiet : {false, true, false, true}) {
      TempFile target;
      ConsoleCapture capture;
      c.Ses->Con.Unread = quiet;
      ASSERT_EQ(LexOpen(c), kOk);
      ASSERT_EQ(WriterCreate(c.Writer, target.Path().c_str(), TestDiag()), kOk);
      const Status st = Parse(c, lang.Lang->StartCode);
      c.Ses->Con.Unread = false;
      EXPECT_EQ(st, kOk) << quiet << own;
      EXPECT_EQ(WriterClose(c.Writer), kOk);
      EXPECT_EQ(LexClose(c), kOk);
      EXPECT_EQ(target.Read(), expectTarget) << quiet << own;
      if (!quiet) {
        EXPECT_EQ(capture.Take(), expectPrinted) << own;
      }
    }
    if (!own) {
      EXPECT_EQ(c.Threaded, nullptr);
    }
  }
}

// A list of seven alternatives, long enough for a jump table: the table stops where the walk
// along the list stops, for every terminal (those of no alternative and codes out of range
// too), and the trace of a decision through it has the lines of the walk, also when no
// alternative fits.
// Output terminals of every length (none, one of the short copy's size and one past it, the
// longest) are written whole, also where the target's buffer fills.
TEST(Parser, ShapesOfEveryLengthAreWrittenWhole) {
  LangText text = Letters(
      "S ::= [A](eoi)\nA ::= (a)<o>\n"
      "A ::= [A](a)<none><o1><p16><p17><p31><p32><p33><p50><o>\n");
  text.outTerms += "p16\np17\np31\np32\np33\np50\n";
  const std::string p16(16, 'c'), p17(17, 'd'), p31(31, 'e'), p32(32, 'f'), p33(33, 'g'),
      p50(50, 'h');
  text.shapes += "p16 = " + p16 + "\np17 = " + p17 + "\np31 = " + p31 + "\np32 = " + p32 +
                 "\np33 = " + p33 + "\np50 = " + p50 + "\n";
  LoadedLanguage lang(text.Text());
  ASSERT_EQ(lang.St, kOk) << lang.Printed;
  std::string source = "a";
  std::string expected = "o";
  for (int i = 0; i < 20000; ++i) {
    source += " a";
    expected += "first" + p16 + p17 + p31 + p32 + p33 + p50 + "o";
  }
  std::string target;
  ASSERT_EQ(Transduce(*lang.Lang, source, &target, nullptr), kOk);
  EXPECT_EQ(target, expected);
}

TEST(Parser, JumpTablesAgreeWithTheWalk) {
  LangText text = Letters(
      "S ::= (a)<o>(eoi)\nS ::= (b)<o1>(eoi)\nS ::= (c)<o2>(eoi)\nS ::= (d)<o>(eoi)\n"
      "S ::= (e)<o1>(eoi)\nS ::= (x)<o2>(eoi)\nS ::= (y)<o>(eoi)\n");
  text.terminals = "a\nb\nc\nd\ne\nx\ny\nz\neoi\n";
  text.keywords += "z = z\n";
  LoadedLanguage lang(text.Text());
  ASSERT_EQ(lang.St, kOk) << lang.Printed;
  PreparedRun run(*lang.Lang);
  ASSERT_EQ(run.St, kOk);
  const Program& p = *run.Prog;
  const int32_t first = lang.Lang->Nonterminals[1].NodeRoot;
  ASSERT_NE(p.NodeJumpAt, nullptr);
  ASSERT_NE(p.NodeJumpAt[first], 0);
  int32_t tables = 0;
  for (int32_t n = 1; n <= lang.Lang->Nodes.Last; ++n) {
    if (p.NodeJumpAt[n] == 0) continue;
    ++tables;
    for (int32_t t = -2; t <= lang.Lang->Terminals.Last + 3; ++t) {
      int32_t walk = t < 0 ? -1 : NodeWalkStop(p, n, t);  // no table for negative codes
      EXPECT_EQ(NodeJumpStop(p, n, t), walk) << "node " << n << " term " << t;
    }
  }
  EXPECT_GE(tables, 1);
  for (const char* word : {"a", "b", "c", "e", "x", "y", "z"}) {
    // The lines of the nodes the walk moves to, as the walk writes them.
    std::string lines;
    int32_t term = 0;
    for (int32_t t = 1; t <= lang.Lang->Terminals.Last; ++t) {
      if (std::string(lang.Lang->Terminals[t].Name) == word) term = t;
    }
    for (int32_t n = first; n != 0 && p.RunNodes[n].Term < term;) {
      n = p.RunNodes[n].Altr;
      if (n == 0) break;
      lines += "... testing node #" + std::to_string(n) + " switching by " +
               lang.Lang->Terminals[p.RunNodes[n].Term].Name + "\n";
    }
    std::string printed;
    Status st = Transduce(*lang.Lang, std::string(word) + "\n", nullptr, &printed);
    EXPECT_EQ(st, std::string(word) == "z" ? kWrongLookahead : kOk) << word;
    EXPECT_EQ(printed.substr(0, lines.size()), lines) << word;
    EXPECT_EQ(printed.find("... testing", lines.size()), std::string::npos) << word;
  }
}

// The trace of a walk along a list of decision nodes has the lines of the nodes it passes, up to
// the one it stops at, in the walk's order: on a list as made (its lines one span), and on lists
// damaged by hand so that they skip a member, or share their end with a list whose lines are
// made first, or go round (line by line where the lines no longer lie in the walk's order).
TEST(Parser, WalksWriteTheLinesOfTheNodesTheyPass) {
  const std::string seven =
      "S ::= (a)<o>(eoi)\nS ::= (b)<o1>(eoi)\nS ::= (c)<o2>(eoi)\nS ::= (d)<o>(eoi)\n"
      "S ::= (e)<o1>(eoi)\nS ::= (x)<o2>(eoi)\nS ::= (y)<o>(eoi)\n";
  LoadedLanguage lang(Letters(seven).Text());
  ASSERT_EQ(lang.St, kOk) << lang.Printed;
  Language& l = *lang.Lang;
  const int32_t root = l.Nonterminals[1].NodeRoot;
  std::vector<int32_t> list;  // the list as made, in its order
  for (int32_t n = root; n != 0; n = l.Nodes[n].Altr) list.push_back(n);
  ASSERT_EQ(list.size(), 7u);
  struct Case {
    const char* name;
    size_t first;       // the member the decision starts at
    int from, to;       // the member whose Altr becomes the member `to` (-1: none)
    const char* words;  // sources of one word each, every one taken by the list
  };
  const Case cases[] = {
      {"as made", 0, -1, -1, "abcdexy"},
      {"skipping a member", 0, 2, 4, "abcexy"},
      // The list at the first member takes the end from the fifth on, then that at the second.
      {"sharing its end", 2, 0, 4, "cdexy"},
      {"going round", 0, 4, 1, "abcde"},
  };
  for (const Case& k : cases) {
    const int32_t altr = k.from >= 0 ? l.Nodes[list[k.from]].Altr : 0;
    if (k.from >= 0) l.Nodes[list[k.from]].Altr = list[k.to];
    l.Nonterminals[1].NodeRoot = list[k.first];
    for (const char* w = k.words; *w != '\0'; ++w) {
      int32_t term = 0;
      for (int32_t t = 1; t <= l.Terminals.Last; ++t) {
        if (std::string(l.Terminals[t].Name) == std::string(1, *w)) term = t;
      }
      std::string lines;
      for (int32_t n = list[k.first]; l.Nodes[n].Term < term;) {
        n = l.Nodes[n].Altr;
        lines += "... testing node #" + std::to_string(n) + " switching by " +
                 l.Terminals[l.Nodes[n].Term].Name + "\n";
      }
      std::string printed;
      EXPECT_EQ(Transduce(l, std::string(1, *w) + "\n", nullptr, &printed), kOk)
          << k.name << " " << *w;
      EXPECT_EQ(printed.substr(0, lines.size()), lines) << k.name << " " << *w;
      EXPECT_EQ(printed.find("... testing", lines.size()), std::string::npos)
          << k.name << " " << *w;
    }
    if (k.from >= 0) l.Nodes[list[k.from]].Altr = altr;
    l.Nonterminals[1].NodeRoot = root;
  }
}

// A decision told apart at its second or third terminal writes the lines of the nodes it passes
// on every level, as the walk along each level's list writes them, also where a level is
// looked up by its table and where the parse fails.
TEST(Parser, DecisionsWriteTheLinesOfEveryLevel) {
  struct Case {
    const char* name;
    std::string productions;
    const char* config;
    std::vector<std::string> sources;
  };
  const Case cases[] = {
      {"SecondLevel",
       "S ::= (a)(x)<o1>\nS ::= [A](y)<o2>\nS ::= (b)<o>\nS ::= (e)(e)\nA ::= (a)\n",
       "Lookahead = 2\n",
       {"a x", "a y", "b", "e e", "a a", "x"}},
      {"ThirdLevel",
       "S ::= (a)(a)(a)<o1>\nS ::= [A](y)<o2>\nS ::= (b)<o>\nS ::= (a)(a)(e)(b)\n"
       "A ::= (a)(a)\n",
       "Lookahead = 3\n",
       {"a a a", "a a y", "a a e b", "b", "a a b", "a b"}},
  };
  for (const Case& k : cases) {
    LoadedLanguage lang(Letters(k.productions, k.config).Text());
    ASSERT_EQ(lang.St, kOk) << k.name << lang.Printed;
    const Language& l = *lang.Lang;
    int passing = 0;  // sources whose decision passes nodes
    for (const std::string& source : k.sources) {
      // The walk, level by level, for the terminals of the source.
      std::vector<int32_t> terms;
      for (char ch : source) {
        for (int32_t t = 1; t <= l.Terminals.Last && ch != ' '; ++t) {
          if (std::string(l.Terminals[t].Name) == std::string(1, ch)) terms.push_back(t);
        }
      }
      std::string lines;
      int32_t node = l.Nonterminals[1].NodeRoot;
      for (size_t i = 0; node != 0 && i < terms.size(); ++i) {
        while (node != 0 && l.Nodes[node].Term < terms[i]) {
          node = l.Nodes[node].Altr;
          if (node == 0) break;
          lines += "... testing node #" + std::to_string(node) + " switching by " +
                   l.Terminals[l.Nodes[node].Term].Name + "\n";
        }
        if (node == 0 || l.Nodes[node].Term > terms[i] || l.Nodes[node].Edge != 0) break;
        node = l.Nodes[node].Next;
      }
      std::string printed;
      Transduce(l, source + "\n", nullptr, &printed);
      EXPECT_EQ(printed.substr(0, lines.size()), lines) << k.name << ": " << source;
      passing += lines.empty() ? 0 : 1;
    }
    EXPECT_GE(passing, 2) << k.name;
  }
}

// Walks whose lines fill the console's buffer several times are written whole, and flushed
// where the line-by-line walk flushes: the trace of many rounds is the trace of one, repeated.
TEST(Parser, LongWalksAcrossTheConsoleBuffer) {
  LoadedLanguage lang(
      Letters("S ::= [A](eoi)\nA ::= (a)\nA ::= [A](a)\nA ::= [A](b)\nA ::= [A](c)\n"
              "A ::= [A](d)\nA ::= [A](e)\nA ::= [A](x)\nA ::= [A](y)<o>\n")
          .Text());
  ASSERT_EQ(lang.St, kOk) << lang.Printed;
  auto trace = [&](size_t rounds) {
    std::string source = "a", target, printed;
    for (size_t i = 0; i < rounds; ++i) source += " y";
    EXPECT_EQ(Transduce(*lang.Lang, source + "\n", &target, &printed), kOk);
    EXPECT_EQ(target, std::string(rounds, 'o'));
    return printed;
  };
  const std::string one = trace(1), two = trace(2);
  ASSERT_GT(two.size(), one.size());
  const size_t round = two.size() - one.size();
  // Where the second round's lines go in: two is one with `round` more bytes at `at`.
  size_t at = 0;
  while (at < one.size() && one[at] == two[at]) ++at;
  while (at > 0 && two.compare(at + round, std::string::npos, one, at) != 0) --at;
  ASSERT_EQ(two.compare(at + round, std::string::npos, one, at), 0);
  const std::string again = two.substr(at, round);
  ASSERT_NE(again.find("... testing node"), std::string::npos);
  // Enough rounds for three times the console's buffer of 256 KB.
  const size_t rounds = 3 * (size_t{1} << 18) / round + 1;
  const std::string many = trace(rounds);
  EXPECT_TRUE(many == one.substr(0, at) + Repeat(again, rounds - 1) + one.substr(at));
}

// Every string of lookahead terminals (codes out of range too) is judged alike by a view's
// tables and by the walk along it: on the views the analysis makes, lists of several members on
// every level, and on views damaged by hand (lists out of order, with a member twice, a member
// whose next level is its own list, a list that goes round), which keep the walk where the
// tables could not follow it.
TEST(Parser, ViewTablesAgreeWithTheWalk) {
  LangText text = Letters(
      "S ::= [A](eoi)\nA ::= (x)\nA ::= [A](a)(b)<o>\nA ::= [A](a)(c)(d)<o1>\n"
      "A ::= [A](b)(a)(c)<o2>\nA ::= [A](e)\n",
      "Lookahead = 3\n");
  LoadedLanguage lang(text.Text());
  ASSERT_EQ(lang.St, kOk) << lang.Printed;
  Language& l = *lang.Lang;
  const int32_t nont = 2;  // A
  const int32_t view = l.Nonterminals[nont].DLRF;
  ASSERT_NE(view, 0);
  // Judges every string of three codes from -1 to one past the last terminal both ways; the
  // tables must exist unless `walked`.
  auto agree = [&](const char* what, bool walked) {
    PreparedRun run(l);
    ASSERT_EQ(run.St, kOk) << what;
    const Program& p = *run.Prog;
    EXPECT_EQ(p.NontRuns[nont].ViewAt == 0, walked) << what;
    if (walked) return;
    int32_t holding = 0;
    const int32_t high = l.Terminals.Last + 1;
    for (int32_t t1 = -1; t1 <= high; ++t1) {
      for (int32_t t2 = -1; t2 <= high; ++t2) {
        for (int32_t t3 = -1; t3 <= high; ++t3) {
          const int32_t terms[3] = {t1, t2, t3};
          const int32_t walk = ViewWalkHolds(l, view, terms);
          holding += walk;
          EXPECT_EQ(ViewTableHolds(p, nont, terms), walk)
              << what << ": " << t1 << " " << t2 << " " << t3;
        }
      }
    }
    EXPECT_GT(holding, 0) << what;
  };
  agree("as made", false);
  ASSERT_NE(l.Views[view].Altr, 0);
  const int32_t second = l.Views[view].Altr;
  // The first level in the wrong order: the walk stops at the first member, whatever comes next.
  std::swap(l.Views[view].Term, l.Views[second].Term);
  agree("out of order", false);
  // The same terminal twice: the walk takes the first.
  const int32_t term = l.Views[view].Term;
  l.Views[view].Term = l.Views[second].Term;
  agree("a member twice", false);
  l.Views[view].Term = term;
  std::swap(l.Views[view].Term, l.Views[second].Term);
  agree("in order again", false);
  // A member whose next level is its own list, then a list that goes round.
  const int32_t next = l.Views[view].Next;
  l.Views[view].Next = view;
  agree("next level its own", true);
  l.Views[view].Next = next;
  const int32_t altr = l.Views[second].Altr;
  l.Views[second].Altr = view;
  agree("going round", true);
  l.Views[second].Altr = altr;
  // A terminal below 0 could be found by the walk only.
  l.Views[second].Term = -1;
  agree("a terminal below 0", true);
}

// A source (one line) gives without the trace, which takes the tables and the entries in place
// of an activation, the target and status it gives with the trace, and a failure the same
// place, terminal, list and nonterminal.
void ExpectQuietAsTraced(const Language& l, const std::string& source, const char* name) {
  std::string traced;
  TestDiag() = Diagnostic{};
  const Status st = Transduce(l, source + "\n", &traced, nullptr);
  const Diagnostic said = TestDiag();
  TempFile in(source + "\n"), out;
  TestDiag() = Diagnostic{};
  ConDropAll(TestCon());
  EXPECT_EQ(CompRun(TestSession(), l, in.Path().c_str(), out.Path().c_str()), st)
      << name << ": " << source;
  ConSetSink(TestCon(), nullptr);
  EXPECT_EQ(out.Read(), traced) << name << ": " << source;
  EXPECT_EQ(TestDiag().Kind, said.Kind) << name << ": " << source;
  EXPECT_EQ(TestDiag().Place.Offset, said.Place.Offset) << name << ": " << source;
  EXPECT_EQ(TestDiag().Found, said.Found) << name << ": " << source;
  EXPECT_EQ(TestDiag().Accepted, said.Accepted) << name << ": " << source;
  EXPECT_EQ(TestDiag().InNont, said.InNont) << name << ": " << source;
}

// The tables of the decision steps' first levels, and those of the deeper levels the walk
// reaches through a node that decides nothing, give what the walk along the list finds for every
// terminal code (out of range too): the step chosen, the node whose next level decides, or
// nothing; on trees the analysis makes and on a list put out of order, or given one terminal
// twice, by hand. Without the trace every source gives what it gives with the trace.
TEST(Parser, DecisionTablesAgreeWithTheWalk) {
  struct Case {
    const char* name;
    LangText text;
    int damage;  // 1: swap the terminals of the start list's first two nodes; 2: the second
                 // takes the first's
    std::vector<std::string> sources;
    bool deep;  // whether a deeper level has a table
  };
  const std::string seven =
      "S ::= (a)<o>(eoi)\nS ::= (b)<o1>(eoi)\nS ::= (c)<o2>(eoi)\nS ::= (d)<o>(eoi)\n"
      "S ::= (e)<o1>(eoi)\nS ::= (x)<o2>(eoi)\nS ::= (y)<o>(eoi)\n";
  const std::string deeper = "S ::= (a)(x)<o1>\nS ::= [A](y)<o2>\nS ::= (b)<o>\nA ::= (a)\n";
  // A shared prefix of plain terminals would be factored out; through A the entries are told
  // apart at their third terminal only, which is the first's once more.
  const std::string third = "S ::= (a)(a)(a)<o1>\nS ::= [A](y)<o2>\nS ::= (b)<o>\nA ::= (a)(a)\n";
  const Case cases[] = {
      {"SevenAlternatives", Letters(seven), 0, {"a", "c", "y", "x", "b", "e", "z"}, false},
      {"NextLevelDecides",
       Letters(deeper, "Lookahead = 2\n"),
       0,
       {"a x", "a y", "b", "a a", "x", ""},
       true},
      {"ThirdLevelDecides",
       Letters(third, "Lookahead = 3\n"),
       0,
       {"a a a", "a a y", "b", "a a", "a a b", "a b", "a", "b b", ""},
       true},
      {"OutOfOrder", Letters(deeper, "Lookahead = 2\n"), 1, {"a x", "a y", "b", "x"}, true},
      {"OneTerminalTwice", Letters(seven), 2, {"a", "b", "c", "y"}, false},
  };
  for (const Case& k : cases) {
    LoadedLanguage lang(k.text.Text());
    ASSERT_EQ(lang.St, kOk) << k.name << lang.Printed;
    Language& l = *lang.Lang;
    if (k.damage != 0) {
      const int32_t first = l.Nonterminals[1].NodeRoot;
      const int32_t second = l.Nodes[first].Altr;
      ASSERT_NE(second, 0) << k.name;
      if (k.damage == 1) std::swap(l.Nodes[first].Term, l.Nodes[second].Term);
      if (k.damage == 2) l.Nodes[second].Term = l.Nodes[first].Term;
    }
    {
      PreparedRun run(l);
      ASSERT_EQ(run.St, kOk) << k.name;
      const Program& p = *run.Prog;
      // What the walk along the list at `first` finds for terminal t, in a table's terms.
      auto walkSays = [&](int32_t first, int32_t t) {
        const int32_t stop = NodeWalkStop(p, first, t);
        if (stop == 0 || p.RunNodes[stop].Term != t) return 0;
        return p.RunNodes[stop].Step != 0 ? p.RunNodes[stop].Step : -stop;
      };
      int32_t tables = 0;
      const int64_t steps = 2 * static_cast<int64_t>(l.Edges.Last) + 2 + 2 * l.Nonterminals.Last;
      for (int64_t s = 0; s < steps; ++s) {
        const ParseStep& step = p.Steps[s];
        if (step.Kind != kStepDecide || step.Next == 0) continue;
        ++tables;
        for (int32_t t = -2; t <= l.Terminals.Last + 3; ++t) {
          EXPECT_EQ(DecideTableSays(step, t), walkSays(step.Code, t))
              << k.name << " step " << s << " term " << t;
        }
      }
      EXPECT_GE(tables, 1) << k.name;
      bool deep = false;
      for (int32_t n = 0; n <= l.Nodes.Last + 1; ++n) {
        const int32_t at = DecideLevelAt(p, n);
        if (at == 0) continue;
        deep = true;
        for (int32_t t = -2; t <= l.Terminals.Last + 3; ++t) {
          EXPECT_EQ(DecideLevelSays(p, at, t), walkSays(n, t))
              << k.name << " level " << n << " term " << t;
        }
      }
      EXPECT_EQ(deep, k.deep) << k.name;
    }
    for (const std::string& source : k.sources) ExpectQuietAsTraced(l, source, k.name);
  }
}

// Decisions whose tables would not fit the budget (a terminal with a code far above the others
// in their lists) are walked, also without the trace, where they start their walk afresh: the
// position of the lookahead left by a decision that looked two terminals ahead does not carry
// over to the next one.
TEST(Parser, DecisionsWithoutTablesWalkAfresh) {
  LangText t = ThreeNonterminals(
      "S ::= [A][A]\nA ::= (a)(x)<o1>\nA ::= [B](y)<o2>\nA ::= (far)<o>\nB ::= (a)\n");
  t.config += "Lookahead = 2\nTerminals = 6100\n";
  for (int i = 1; i <= 6000; ++i) t.terminals += "z" + std::to_string(i) + "\n";
  t.terminals += "far\n";
  t.keywords += "far = far\n";
  LoadedLanguage lang(t.Text());
  ASSERT_EQ(lang.St, kOk) << lang.Printed;
  const Language& l = *lang.Lang;
  {
    PreparedRun run(l);
    ASSERT_EQ(run.St, kOk);
    const Program& p = *run.Prog;
    int32_t walked = 0;
    for (int64_t s = 0; s < p.StepCount; ++s) {
      const ParseStep& step = p.Steps[s];
      if (step.Kind != kStepDecide || step.Code == 0) continue;
      EXPECT_EQ(step.Next, 0) << "step " << s;
      ++walked;
    }
    EXPECT_GE(walked, 1);
  }
  for (const char* source : {"a y a x", "a x a y", "a y a y", "far a y", "a y far", "a a", "a y a",
                             "far far", "a x b", "a y"}) {
    ExpectQuietAsTraced(l, source, "DecisionsWithoutTablesWalkAfresh");
  }
}

// Without the trace, a nonterminal entered as the last item of a production whose end only ends
// the activation takes the place of the activation at hand when all its own activations end so:
// every source gives what it gives with the trace, on the parse's own activation, a chain of
// such entries, right recursion, and entries that keep their frame (a view at the end, an item
// after the entry).
// A right-recursive list then runs in the frames it starts with.
TEST(Parser, EntriesInPlaceKeepEveryOutcome) {
  const struct {
    const char* name;
    std::string productions;
    std::vector<std::string> sources;
  } cases[] = {
      {"RightRecursion",
       "S ::= (x)[A]\nA ::= (a)<o>[A]\nA ::= (b)<o1>\n",
       {"x a a b", "x b", "x a a", "x a c", "x", "a"}},
      {"TheParsesOwn", "S ::= [A]\nA ::= [B]\nB ::= (a)(b)<o>\n", {"a b", "a", "a c", "b", ""}},
      {"AViewAtTheEnd",
       "S ::= (x)[A]\nA ::= [A](a)<o>\nA ::= (b)<o1>\n",
       {"x b a a", "x b", "x a", "x b a b", "x"}},
      {"AnItemAfterTheEntry",
       "S ::= (x)[A]<o2>\nA ::= (a)[B]\nB ::= (b)<o1>\nB ::= (c)[A]\n",
       {"x a b", "x a c a b", "x a c", "x a d"}},
  };
  for (const auto& k : cases) {
    LoadedLanguage lang(ThreeNonterminals(k.productions).Text());
    ASSERT_EQ(lang.St, kOk) << k.name << lang.Printed;
    const Language& l = *lang.Lang;
    for (const std::string& source : k.sources) ExpectQuietAsTraced(l, source, k.name);
  }
  // A list of 10,000 items, twice in one compilation (the start kept by the parse's own
  // activation is restored in between): without the trace in the frames it starts with.
  LoadedLanguage lang(ThreeNonterminals(cases[0].productions).Text());
  ASSERT_EQ(lang.St, kOk);
  std::string source = "x ";
  for (int i = 0; i < 10000; ++i) source += "a ";
  source += "b\n";
  std::string expect;
  ASSERT_EQ(Transduce(*lang.Lang, source, &expect, nullptr), kOk);
  TempFile in(source);
  PreparedRun run(*lang.Lang);
  ASSERT_EQ(run.St, kOk);
  Compilation& c = run.c;
  c.InName = in.Path().c_str();
  for (int round = 1; round <= 2; ++round) {
    TempFile target;
    c.Ses->Con.Unread = true;
    ASSERT_EQ(LexOpen(c), kOk);
    ASSERT_EQ(WriterCreate(c.Writer, target.Path().c_str(), TestDiag()), kOk);
    EXPECT_EQ(Parse(c, lang.Lang->StartCode), kOk) << round;
    c.Ses->Con.Unread = false;
    EXPECT_EQ(WriterClose(c.Writer), kOk);
    EXPECT_EQ(LexClose(c), kOk);
    EXPECT_EQ(target.Read(), expect) << round;
    EXPECT_EQ(c.FrameCap, 64) << round;
  }
}

// ---- Writers ----

// Every kind of write to the target, each of a few bytes or none.
struct WriteCase {
  const char* name;
  Status (*write)(Compilation&);
};
const WriteCase kEveryWrite[] = {
    {"a character", [](Compilation& k) { return OutWriteChar(k, 'y'); }},
    {"a number", [](Compilation& k) { return OutWriteInt(k, 7); }},
    {"a text", [](Compilation& k) { return OutWriteStr(k, "ab"); }},
    {"an empty text", [](Compilation& k) { return OutWriteStr(k, ""); }},
    {"a value's text",
     [](Compilation& k) {
       char* text = TextNew(k.Ses->Texts, "ab", 2);
       Status st = text == nullptr ? kNoMemory : OutWriteText(k, text);
       TextFree(k.Ses->Texts, text);
       return st;
     }},
    {"a few blanks", [](Compilation& k) { return OutWriteFewSpaces(k, 3); }},
    {"many blanks", [](Compilation& k) { return OutWriteSpaces(k, 100); }},
    {"an output terminal", [](Compilation& k) { return OutTWrite(k, 1); }},
};

TEST(Writers, WriteToTheTarget) {
  LoadedLanguage lang(Sums().Text());
  ASSERT_EQ(lang.St, kOk);
  TempFile target;
  PreparedRun run(*lang.Lang);
  Compilation& c = run.c;
  // No target open: every write fails, an empty one too.
  for (const WriteCase& t : kEveryWrite) EXPECT_EQ(t.write(c), kWriteError) << t.name;
  EXPECT_EQ(OutWriteSpaces(c, 0), kOk);  // writes nothing, so needs no target
  ASSERT_EQ(WriterCreate(c.Writer, target.Path().c_str(), TestDiag()), kOk);
  EXPECT_EQ(OutWriteStr(c, "ab"), kOk);
  EXPECT_EQ(OutWriteInt(c, -2147483647 - 1), kOk);
  EXPECT_EQ(OutWriteChar(c, '|'), kOk);
  EXPECT_EQ(OutWriteInt(c, 0), kOk);
  EXPECT_EQ(OutWriteSpaces(c, -3), kOk);
  EXPECT_EQ(OutWriteSpaces(c, 2), kOk);
  EXPECT_EQ(OutWriteStr(c, ""), kOk);
  EXPECT_EQ(OutTWrite(c, 1), kOk);
  EXPECT_EQ(OutTWrite(c, 0), kBadOutTermCode);
  EXPECT_EQ(OutTWrite(c, 4), kBadOutTermCode);  // three output terminals
  EXPECT_EQ(OutTWrite(c, 3), kOk);
  EXPECT_EQ(OutWriteSpaces(c, 100), kOk);
  ASSERT_EQ(WriterClose(c.Writer), kOk);
  EXPECT_EQ(target.Read(), "ab-2147483648|0     +>" + std::string(100, ' '));
  // Closed again: every write fails and leaves the file as it is.
  for (const WriteCase& t : kEveryWrite) EXPECT_EQ(t.write(c), kWriteError) << t.name;
  EXPECT_EQ(target.Read(), "ab-2147483648|0     +>" + std::string(100, ' '));
}

// Once a flush has failed, every later write fails at once, the short ones that never reach
// the flush too, and nothing more is pushed.
TEST(Writers, EveryWriteFailsAfterAFailedFlush) {
  LoadedLanguage lang(Sums().Text());
  ASSERT_EQ(lang.St, kOk);
  PreparedRun run(*lang.Lang);
  Compilation& c = run.c;
  int pushes = 0;
  auto refuse = [](void* user, const char*, size_t) {
    ++*static_cast<int*>(user);
    return false;
  };
  ASSERT_EQ(WriterOpenPush(c.Writer, refuse, &pushes), kOk);
  ASSERT_EQ(OutWriteChar(c, 'x'), kOk);  // buffered
  EXPECT_FALSE(WriterFlush(c.Writer));
  EXPECT_EQ(pushes, 1);
  for (const WriteCase& t : kEveryWrite) EXPECT_EQ(t.write(c), kWriteError) << t.name;
  EXPECT_EQ(WriterHeld(c.Writer), 0u);
  EXPECT_EQ(WriterClose(c.Writer), kWriteError);
  EXPECT_EQ(pushes, 1);
}

// The writer's own functions on a writer that was never opened, or was closed: every write
// fails at once (a write that needed room used to wait for it for ever, and a single character
// went through a null buffer).
TEST(Writers, WriterThatIsNotOpenRefusesEveryWrite) {
  const std::string text(5000, 'x');
  for (bool opened : {false, true}) {
    ByteWriter w = kClosedWriter;
    std::string got;
    auto keep = [](void* user, const char* data, size_t n) {
      static_cast<std::string*>(user)->append(data, n);
      return true;
    };
    if (opened) {
      ASSERT_EQ(WriterOpenPush(w, keep, &got), kOk);
      ASSERT_TRUE(WriterPut(w, "ab", 2));
      ASSERT_EQ(WriterClose(w), kOk);
    }
    for (size_t n : {size_t{1}, size_t{31}, size_t{32}, size_t{33}, text.size()}) {
      EXPECT_FALSE(WriterPut(w, text.data(), n)) << n << (opened ? " after a close" : "");
      EXPECT_FALSE(WriterPutSlow(w, text.data(), n)) << n;
    }
    EXPECT_FALSE(WriterPutc(w, 'x'));
    EXPECT_FALSE(WriterPrintf(w, "%d", 42));
    EXPECT_FALSE(WriterFlush(w));
    EXPECT_EQ(WriterClose(w), kOk);  // closing again is harmless
    EXPECT_EQ(got, opened ? "ab" : "");
  }
}

// Every fast write, begun at each place near the end of the target's buffer: it goes in whole,
// before or after the flush, and the bytes before and after it stay in order.
TEST(Writers, WritesMeetTheBufferEndWhole) {
  LoadedLanguage lang(Sums().Text());
  ASSERT_EQ(lang.St, kOk);
  const std::string padded = std::string(32, 'p') + std::string(32, '#');
  struct Case {
    const char* name;
    Status (*write)(Compilation&, const char*);
    std::string written;
  };
  const Case cases[] = {
      {"a character", [](Compilation& k, const char*) { return OutWriteChar(k, 'y'); }, "y"},
      {"a number of one digit", [](Compilation& k, const char*) { return OutWriteInt(k, 7); }, "7"},
      {"the longest number",
       [](Compilation& k, const char*) { return OutWriteInt(k, -2147483647 - 1); }, "-2147483648"},
      {"one blank", [](Compilation& k, const char*) { return OutWriteFewSpaces(k, 1); }, " "},
      {"a whole copy of blanks",
       [](Compilation& k, const char*) { return OutWriteFewSpaces(k, kWriterSlack); },
       std::string(kWriterSlack, ' ')},
      {"a whole short copy of blanks",
       [](Compilation& k, const char*) {
         return OutWriteFewSpaces<kWriterSlack / 2>(k, kWriterSlack / 2);
       },
       std::string(kWriterSlack / 2, ' ')},
      {"a short text of a whole short copy",
       [](Compilation& k, const char* p) {
         return OutWriteFew<kWriterSlack / 2>(k, p, kWriterSlack / 2);
       },
       std::string(kWriterSlack / 2, 'p')},
      {"a short text of a whole copy",
       [](Compilation& k, const char* p) { return OutWriteFew(k, p, kWriterSlack); },
       std::string(kWriterSlack, 'p')},
      {"a padded text", [](Compilation& k, const char* p) { return OutWritePadded(k, p, 5); },
       "ppppp"},
      {"a value's text",
       [](Compilation& k, const char*) {
         char* text = TextNew(k.Ses->Texts, "abc", 3);
         Status st = text == nullptr ? kNoMemory : OutWriteText(k, text);
         TextFree(k.Ses->Texts, text);
         return st;
       },
       "abc"},
      {"an output terminal", [](Compilation& k, const char*) { return OutTWrite(k, 3); }, ">"},
  };
  constexpr size_t kBlock = 1 << 16;  // bytes the target's buffer holds before a flush
  const std::string before(kBlock + 2, 'b');
  for (const Case& t : cases) {
    for (size_t fill = kBlock - 40; fill <= kBlock + 1; ++fill) {
      PreparedRun run(*lang.Lang);
      Compilation& c = run.c;
      std::string got;
      auto keep = [](void* user, const char* data, size_t n) {
        static_cast<std::string*>(user)->append(data, n);
        return true;
      };
      ASSERT_EQ(WriterOpenPush(c.Writer, keep, &got), kOk);
      ASSERT_TRUE(WriterPut(c.Writer, before.data(), fill));
      ASSERT_EQ(t.write(c, padded.data()), kOk) << t.name << " after " << fill;
      ASSERT_EQ(OutWriteChar(c, '.'), kOk);
      ASSERT_EQ(WriterClose(c.Writer), kOk);
      ASSERT_EQ(got, before.substr(0, fill) + t.written + ".") << t.name << " after " << fill;
    }
  }
}

TEST(Writers, NoOutputTerminalTable) {
  LoadedLanguage bare("[Language]\nNonterminals = 1\n[Nonterminals]\n");
  PreparedRun run(*bare.Lang);
  Compilation& c = run.c;
  EXPECT_EQ(OutTWrite(c, 1), kNotAllocated);
}

// ---- Files of the run ----

// The number of file descriptors this process holds open.
int OpenFiles() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return -1;
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(CompRun, FullDiskGives5) {
  LoadedLanguage lang(Sums().Text());
  ASSERT_EQ(lang.St, kOk);
  TempFile source("1+2+3");
  ConsoleCapture capture;
  EXPECT_EQ(CompRun(TestSession(), *lang.Lang, source.Path().c_str(), "/dev/full"), kWriteError);
}

TEST(CompRun, FullDiskWithoutOutputSucceeds) {
  LoadedLanguage lang(Letters("S ::= (a)<none>\n").Text());
  ASSERT_EQ(lang.St, kOk);
  TempFile source("a");
  ConsoleCapture capture;
  EXPECT_EQ(CompRun(TestSession(), *lang.Lang, source.Path().c_str(), "/dev/full"), kOk);
}

TEST(CompRun, TargetThatCannotBeCreated) {
  LoadedLanguage lang(Sums().Text());
  ASSERT_EQ(lang.St, kOk);
  TempFile source("1");
  ConsoleCapture capture;
  int before = OpenFiles();
  EXPECT_EQ(CompRun(TestSession(), *lang.Lang, source.Path().c_str(), "/nonexistent-dir/target"),
            kCannotCreate);
  EXPECT_EQ(capture.Take(), "");
  EXPECT_EQ(OpenFiles(), before);  // the source was closed again
}

TEST(CompRun, MissingSourceCreatesNoTarget) {
  LoadedLanguage lang(Sums().Text());
  ASSERT_EQ(lang.St, kOk);
  TempFile dir;
  std::string target = dir.Path() + ".target";
  ConsoleCapture capture;
  int before = OpenFiles();
  EXPECT_EQ(CompRun(TestSession(), *lang.Lang, (dir.Path() + ".missing").c_str(), target.c_str()),
            kCannotOpen);
  EXPECT_EQ(capture.Take(), "");
  EXPECT_FALSE(Exists(target));
  EXPECT_EQ(OpenFiles(), before);
}

TEST(CompRun, FailureClosesBothFiles) {
  LoadedLanguage lang(Sums().Text());
  ASSERT_EQ(lang.St, kOk);
  int before = OpenFiles();
  std::string target;
  EXPECT_EQ(Transduce(*lang.Lang, "1+2+", &target, nullptr), kWrongLookahead);
  EXPECT_EQ(target, "1 2 + ");
  EXPECT_EQ(OpenFiles(), before);
}

TEST(CompRun, ExistingTargetIsTruncated) {
  LoadedLanguage lang(Sums().Text());
  ASSERT_EQ(lang.St, kOk);
  TempFile source("9");
  TempFile target(std::string(100, 'z'));
  ConsoleCapture capture;
  EXPECT_EQ(CompRun(TestSession(), *lang.Lang, source.Path().c_str(), target.Path().c_str()), kOk);
  EXPECT_EQ(target.Read(), "9 ");
}

// ---- A source nested a million levels deep, through the built program ----

TEST(DeepNesting, MillionParentheses) {
  constexpr int kDepth = 1000000;
  TempFile lang(Sums().Text());
  std::string source = std::string(kDepth, '(') + "1+2" + std::string(kDepth, ')');
  TempFile src(source);
  TempFile target;
  TempFile out;
  std::string command = std::string(QUILLOP_BINARY) + " " + lang.Path() + " " + src.Path() + " " +
                        target.Path() + " >" + out.Path();
  int rc = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(rc)) << rc;
  EXPECT_EQ(WEXITSTATUS(rc), 0);

  std::string got = target.Read();
  ASSERT_EQ(got.size(), 2u * kDepth + 6);
  EXPECT_EQ(got.substr(0, 4), "<<<<");
  EXPECT_EQ(got.find_first_not_of('<'), static_cast<size_t>(kDepth));
  EXPECT_EQ(got.substr(kDepth, 6), "1 2 + ");
  EXPECT_EQ(got.find_first_not_of('>', kDepth + 6), std::string::npos);

  std::ifstream printed(out.Path(), std::ios::binary | std::ios::ate);
  std::string end = kEoiLine + kEoiLine + " ... OK\n";
  auto size = static_cast<std::streamoff>(printed.tellg());
  ASSERT_GT(size, static_cast<std::streamoff>(end.size()));
  printed.seekg(size - static_cast<std::streamoff>(end.size()));
  std::string last(end.size(), '\0');
  printed.read(last.data(), static_cast<std::streamsize>(last.size()));
  EXPECT_EQ(last, end);
}

// Nesting that is never closed fails with its syntax status at the end, without a crash.
TEST(DeepNesting, MillionUnclosedParentheses) {
  constexpr size_t kDepth = 1000000;
  LoadedLanguage lang(Sums().Text());
  ASSERT_EQ(lang.St, kOk);
  std::string target;
  EXPECT_EQ(Transduce(*lang.Lang, std::string(kDepth, '('), &target, nullptr), kWrongLookahead);
  EXPECT_EQ(target, std::string(kDepth, '<'));
}

}  // namespace
