// Follow trees that branch at every level: N(i) can end through P(i+1) and through Q(i+1), and
// each of those through N(i+1), so the walks of what follows reach the same follow walk along
// 2^n paths. A remembered walk must stand in for the repeats, however many marks it tested, so
// the grammar is learnt at once.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/grammar_helpers.h"
#include "support/support.h"

namespace {

std::string BranchingFollowGrammar(int levels, int lookahead) {
  std::ostringstream nonterminals, productions, config;
  nonterminals << "S";
  productions << "S ::= [N1](z)\n";
  for (int i = 1; i <= levels; ++i) nonterminals << " N" << i;
  for (int i = 2; i <= levels; ++i) nonterminals << " P" << i << " Q" << i;
  for (int i = 1; i < levels; ++i) {
    productions << "N" << i << " ::= (c)[P" << i + 1 << "]\n";
    productions << "N" << i << " ::= (d)[Q" << i + 1 << "]\n";
    productions << "P" << i + 1 << " ::= (a)[N" << i + 1 << "]\n";
    productions << "Q" << i + 1 << " ::= (b)[N" << i + 1 << "]\n";
  }
  productions << "N" << levels << " ::= (e)\n";
  config << "Lookahead = " << lookahead
         << "\nNonterminals = 1000\nProductions = 2000\nEdges = 100000\nViews = 1000000\n"
            "Nodes = 100000\n";
  return grammar::GrammarText(config.str(), "a b c d e z eoi", nonterminals.str(),
                              productions.str());
}

struct FollowCase {
  int Levels;
  int Lookahead;
};

class FollowWalks : public ::testing::TestWithParam<FollowCase> {};

TEST_P(FollowWalks, BranchingFollowTreesAreLearntAtOnce) {
  const FollowCase c = GetParam();
  auto start = std::chrono::steady_clock::now();
  LoadedLanguage loaded(BranchingFollowGrammar(c.Levels, c.Lookahead));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(loaded.St, kOk) << loaded.Printed;
  EXPECT_LT(seconds, 20.0);
  const Language& lang = *loaded.Lang;
  // What follows N1 is the z after it in S's production (and, after z, the end of S's
  // production). Whatever the path up from the others, they reach the same z through production
  // ends, and each end on the way (none of these nonterminals is left-recursive) adds lambda.
  std::vector<std::string> afterN1{c.Lookahead > 1 ? "z <lambda>" : "z"};
  std::vector<std::string> afterEnds{"<lambda>", afterN1[0]};
  for (int32_t n = 2; n <= lang.Nonterminals.Last; ++n) {
    const NontEntry& e = lang.Nonterminals[n];
    const std::vector<std::string>& want = n == 2 ? afterN1 : afterEnds;
    EXPECT_EQ(grammar::ViewStrings(lang, e.NLRF), want) << e.Name;
    EXPECT_EQ(grammar::ViewStrings(lang, e.Follow), want) << e.Name;
  }
}

INSTANTIATE_TEST_SUITE_P(Views, FollowWalks,
                         ::testing::Values(FollowCase{60, 1}, FollowCase{300, 1},
                                           FollowCase{300, 2}, FollowCase{300, 5}),
                         [](const ::testing::TestParamInfo<FollowCase>& info) {
                           std::ostringstream name;
                           name << info.param.Levels << "LevelsLookahead" << info.param.Lookahead;
                           return name.str();
                         });

}  // namespace

namespace {

// A remembered walk stands in for a later one only while the marks it tested hold the values it
// found. Here the walks of what follows N0 meet a walk again when N4, which it enters, is being
// expanded at the same depth: it must be walked and fail there, with the views made up to that
// point and no more (the numbers of the dump).
TEST(FollowWalks, WalkMetAgainInsideTheNonterminalItEntersFails) {
  LoadedLanguage loaded(grammar::GrammarText("Lookahead = 3", "a b eoi", "N0 N1 N2 N3 N4",
                                             "N4 ::= (a)[N0](b)\n"
                                             "N4 ::= <o>\n"
                                             "N2 ::= (b)(b)\n"
                                             "N3 ::= [N3][N4](b)[N0]\n"
                                             "N2 ::= [N3]\n"
                                             "N3 ::= [N3][N4](a)\n"
                                             "N1 ::= <o>\n"
                                             "N0 ::= [N0][N2][N0](b)[N1]\n"
                                             "N0 ::= (b)[N4]\n",
                                             "", "o"));
  ASSERT_NE(loaded.Lang, nullptr);
  EXPECT_EQ(loaded.St, kNotKindAny) << loaded.Printed;
  EXPECT_EQ(loaded.Lang->Views.Last, 37);
}

}  // namespace
