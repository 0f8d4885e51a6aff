// Diamonds below a nonterminal: N(i) ::= [A(i)](x) | [B(i)](y), A(i) ::= [N(i+1)],
// B(i) ::= [N(i+1)], down to N(L) ::= (z). A First walk enters N(i+1) once through A(i) and once
// through B(i), with different continuation stacks, so 2^L paths lead to the bottom. Below a
// nonterminal, the walks that read none of the cells pushed above it are the same on both paths
// and one of them is skipped; those that read them (lookahead 3 and more) differ and are walked.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/grammar_helpers.h"
#include "support/support.h"

namespace {

std::string DiamondGrammar(int levels, int lookahead) {
  std::ostringstream nonterminals, productions, config;
  for (int i = 0; i <= levels; ++i) nonterminals << " N" << i;
  for (int i = 0; i < levels; ++i) {
    nonterminals << " A" << i << " B" << i;
    productions << "N" << i << " ::= [A" << i << "](x)\n";
    productions << "N" << i << " ::= [B" << i << "](y)\n";
    productions << "A" << i << " ::= [N" << i + 1 << "]\n";
    productions << "B" << i << " ::= [N" << i + 1 << "]\n";
  }
  productions << "N" << levels << " ::= (z)\n";
  config << "Lookahead = " << lookahead
         << "\nNonterminals = 1000\nProductions = 1000\nEdges = 10000\nViews = 100000\n"
            "Nodes = 100000\n";
  return grammar::GrammarText(config.str(), "x y z eoi", nonterminals.str(), productions.str());
}

// N(i) derives z followed by one of x and y for each level from L-1 up to i. Cut to the
// lookahead, every shorter prefix after z ends with lambda as well, where a production ends.
std::vector<std::string> DiamondFirst(int levels, int lookahead, int i) {
  std::vector<std::string> strings;
  std::vector<std::string> tails{""};
  for (int j = 0; j <= lookahead - 1 && j <= levels - i; ++j) {
    std::vector<std::string> longer;
    for (const std::string& t : tails) {
      std::string z = "z";
      z += t;
      if (j < lookahead - 1) z += " <lambda>";
      strings.push_back(z);
      longer.push_back(t);
      longer.back() += " x";
      longer.push_back(t);
      longer.back() += " y";
    }
    tails = longer;
  }
  std::sort(strings.begin(), strings.end());
  return strings;
}

struct DiamondCase {
  int Levels;
  int Lookahead;
  Status Want;  // A(i) and B(i) begin alike; only with few levels does the lookahead part them
};

class Diamonds : public ::testing::TestWithParam<DiamondCase> {};

TEST_P(Diamonds, AreLearntAtOnceWithEveryString) {
  const DiamondCase c = GetParam();
  auto start = std::chrono::steady_clock::now();
  LoadedLanguage loaded(DiamondGrammar(c.Levels, c.Lookahead));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_NE(loaded.Lang, nullptr);
  EXPECT_EQ(loaded.St, c.Want) << loaded.Printed;
  EXPECT_LT(seconds, 10.0);
  const Language& lang = *loaded.Lang;
  for (int i = 0; i <= c.Levels; ++i) {
    std::string name = "N";
    name += std::to_string(i);
    EXPECT_EQ(
        grammar::ViewStrings(lang, lang.Nonterminals[grammar::NontCode(lang, name.c_str())].First),
        DiamondFirst(c.Levels, c.Lookahead, i))
        << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Views, Diamonds,
                         ::testing::Values(DiamondCase{60, 1, kNotKindGiven},
                                           DiamondCase{60, 2, kNotKindGiven},
                                           DiamondCase{60, 3, kNotKindGiven},
                                           DiamondCase{60, 5, kNotKindGiven},
                                           DiamondCase{4, 5, kOk}),
                         [](const ::testing::TestParamInfo<DiamondCase>& info) {
                           std::ostringstream name;
                           name << info.param.Levels << "LevelsLookahead" << info.param.Lookahead;
                           return name.str();
                         });

}  // namespace
