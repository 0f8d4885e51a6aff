// Follow trees that branch at every level: N(i) can end through P(i+1) and through Q(i+1), and
// each of those through N(i+1), so the walks of what follows reach the same follow walk along
// 2^n paths. A remembered walk must stand in for the repeats, so the grammar is learnt at once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "analysis/grammar_helpers.h"
#include "support/support.h"

namespace {

std::string BranchingFollowGrammar(int levels) {
  std::string nonterminals = "S";
  std::string productions = "S ::= [N1](z)\n";
  for (int i = 1; i <= levels; ++i) nonterminals += " N" + std::to_string(i);
  for (int i = 2; i <= levels; ++i)
    nonterminals += " P" + std::to_string(i) + " Q" + std::to_string(i);
  for (int i = 1; i < levels; ++i) {
    std::string n = std::to_string(i), next = std::to_string(i + 1);
    productions += "N" + n + " ::= (c)[P" + next + "]\n";
    productions += "N" + n + " ::= (d)[Q" + next + "]\n";
    productions += "P" + next + " ::= (a)[N" + next + "]\n";
    productions += "Q" + next + " ::= (b)[N" + next + "]\n";
  }
  productions += "N" + std::to_string(levels) + " ::= (e)\n";
  return grammar::GrammarText(
      "Nonterminals = 1000\nProductions = 1000\nEdges = 100000\n"
      "Views = 1000000\nNodes = 100000\n",
      "a b c d e z eoi", nonterminals, productions);
}

TEST(FollowWalks, BranchingFollowTreesAreLearntAtOnce) {
  auto start = std::chrono::steady_clock::now();
  LoadedLanguage loaded(BranchingFollowGrammar(60));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(loaded.St, kOk) << loaded.Printed;
  EXPECT_LT(seconds, 5.0);
  const Language& lang = *loaded.Lang;
  // Whatever the path up, what follows the deepest N is the z after S's N1, and every production
  // end on the way (none of these nonterminals is left-recursive) adds lambda.
  EXPECT_EQ(grammar::ViewTree(lang, lang.Nonterminals[grammar::NontCode(lang, "N60")].NLRF),
            "   <lambda>\n   (6,z)\n");
  EXPECT_EQ(grammar::ViewTree(lang, lang.Nonterminals[grammar::NontCode(lang, "P2")].Follow),
            "   <lambda>\n   (6,z)\n");
}

}  // namespace
