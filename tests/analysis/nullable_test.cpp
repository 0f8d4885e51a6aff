// Every path empty: D(i) ::= [A(i)0] | [A(i)1], A(i)j ::= [D(i+1)]<oj>, down to E ::= (e) | E ::=.
// Each walk down reads the whole continuation stack (the rest of every path is empty), and the
// stacks of the 2^L paths all differ, so no remembered walk stands in for another: the steps
// double with every level. A view computation has a bounded number of steps; past it, the
// analysis ends with 1 and says which nonterminal's strings it was computing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <string>

#include "analysis/grammar_helpers.h"
#include "driver/context.h"
#include "support/support.h"

namespace {

std::string NullableGrammar(int levels) {
  std::ostringstream nonterminals, productions;
  for (int i = 1; i <= levels; ++i) {
    nonterminals << " D" << i << " A" << i << "x A" << i << "y";
    std::string below = i < levels ? "[D" + std::to_string(i + 1) + "]" : "[E]";
    productions << "D" << i << " ::= [A" << i << "x]\n";
    productions << "D" << i << " ::= [A" << i << "y]\n";
    productions << "A" << i << "x ::= " << below << "<ox>\n";
    productions << "A" << i << "y ::= " << below << "<oy>\n";
  }
  nonterminals << " E";
  productions << "E ::= (e)\nE ::=\n";
  return grammar::GrammarText(
      "Nonterminals = 200\nProductions = 300\nEdges = 10000\nViews = 10000\nNodes = 10000\n"
      "OutTerms = 2\n",
      "e eoi", nonterminals.str(), productions.str(), "", "ox oy");
}

struct NullableCase {
  int Levels;
  Status Want;
  const char* Detail;  // the start of the detail text
};

class NullablePaths : public ::testing::TestWithParam<NullableCase> {};

TEST_P(NullablePaths, EndWithinSeconds) {
  const NullableCase c = GetParam();
  auto start = std::chrono::steady_clock::now();
  LoadedLanguage loaded(NullableGrammar(c.Levels));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(loaded.St, c.Want) << loaded.Printed;
  EXPECT_LT(seconds, 20.0);
  ASSERT_NE(loaded.Lang, nullptr);
  const std::string detail = loaded.Lang->Ses->Diag.Detail;
  EXPECT_EQ(detail.substr(0, strlen(c.Detail)), c.Detail) << detail;
}

// Both alternatives of D1 start with e: with few levels the analysis ends and says so (52).
INSTANTIATE_TEST_SUITE_P(
    Views, NullablePaths,
    ::testing::Values(NullableCase{8, kNotKindGiven, ""},
                      NullableCase{24, kNoMemory, "the lookahead strings of D1 took more than 16"},
                      NullableCase{40, kNoMemory, "the lookahead strings of D1 took more than 16"}),
    [](const ::testing::TestParamInfo<NullableCase>& info) {
      return std::to_string(info.param.Levels) + "Levels";
    });

}  // namespace
