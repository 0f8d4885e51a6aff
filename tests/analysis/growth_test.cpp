// Learning time that follows the tables made: long lists of alternatives, a nonterminal that
// ends many productions, chains of follow trees, of unit productions and of left corners, and
// the sorted sibling lists these build, whose members keep the
// numbers of the order they were made in whatever the order of the productions.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "analysis/grammar_helpers.h"
#include "support/support.h"

namespace {

// Members of a list in order, as "number:code" of each edge.
std::string ListOf(const Language& lang, int32_t first) {
  std::string out;
  for (int32_t m = first; m != 0; m = lang.Edges[m].Altr) {
    out += std::to_string(m) + ":" + std::to_string(lang.Edges[m].Code) + " ";
  }
  return out;
}

TEST(SiblingLists, KeepTheirOrderAndNumbersWhateverTheOrderOfTheProductions) {
  // a, b, c are terminals 1, 2, 3; the end edges carry the production numbers.
  LoadedLanguage l(grammar::GrammarText("", "a b c eoi", "S",
                                        "S ::= (c)\n"           // 1 (c), 2 end 1
                                        "S ::= (a)\n"           // 3 (a), 4 end 2
                                        "S ::= (b)(a)\n"        // 5 (b), 6 (a), 7 end 3
                                        "S ::= (b)\n"           // 8 end 4, after (a) below (b)
                                        "S ::= (a)(c)\n"        // 9 (c) before end 2, 10 end 5
                                        "S ::= (b)(a)(b)\n"));  // 11 (b) before end 3, 12 end 6
  ASSERT_NE(l.Lang, nullptr);
  const Language& lang = *l.Lang;
  const NontEntry& s = lang.Nonterminals[1];
  EXPECT_EQ(ListOf(lang, s.EdgeRoot), "3:1 5:2 1:3 ");
  EXPECT_EQ(ListOf(lang, lang.Edges[3].Next), "9:3 4:2 ");
  EXPECT_EQ(ListOf(lang, lang.Edges[5].Next), "6:1 8:4 ");
  EXPECT_EQ(ListOf(lang, lang.Edges[6].Next), "11:2 7:3 ");
}

// A list long enough to be indexed: 20 members in order, 20 more each sorting in the middle,
// one found again and one appended after the last.
TEST(SiblingLists, KeepTheirOrderAndNumbersWhenIndexed) {
  std::string terminals, productions;
  for (int i = 1; i <= 41; ++i) terminals += "T" + std::to_string(i) + " ";
  for (int i = 1; i <= 20; ++i) productions += "S ::= (T" + std::to_string(i) + ")\n";
  for (int i = 40; i >= 21; --i) productions += "S ::= (T" + std::to_string(i) + ")\n";
  productions += "S ::= (T5)(T1)\nS ::= (T41)\n";
  LoadedLanguage l(grammar::GrammarText("Terminals = 50\nEdges = 200\nProductions = 50\n",
                                        terminals + "eoi", "S", productions));
  ASSERT_EQ(l.St, kOk) << l.Printed;
  const Language& lang = *l.Lang;
  // Production p makes edges 2p - 1 (its terminal) and 2p (its end), but for production 41,
  // which finds (T5) = 9 and puts (T1) = 81 before the end edge 10 below it.
  std::string want;
  for (int i = 1; i <= 41; ++i) {
    const int p = i <= 20 ? i : i <= 40 ? 61 - i : 42;
    want += std::to_string(p == 42 ? 83 : 2 * p - 1) + ":" + std::to_string(i) + " ";
  }
  EXPECT_EQ(ListOf(lang, lang.Nonterminals[1].EdgeRoot), want);
  EXPECT_EQ(ListOf(lang, lang.Edges[9].Next), "81:1 10:5 ");
}

// One family grown large: its language text and whether it is kind.
struct GrowthCase {
  const char* Name;
  int Size;
  Status Want;
  int Lookahead = 1;
  bool FromEnd = false;  // the chain's nonterminals declared last one first
};

// A name and its number, appended (a literal before a temporary string misleads GCC 12's
// overlap warning).
std::string Named(const char* prefix, int i) {
  std::string name = prefix;
  name += std::to_string(i);
  return name;
}

std::string FamilyText(const GrowthCase& c) {
  const int n = c.Size;
  const std::string family = c.Name;
  std::string terminals, nonterminals = "S\n", productions;
  std::vector<std::string> chain;
  for (int i = 1; i <= n; ++i) {
    const std::string t = Named("T", i);
    const std::string nont = Named("N", i), next = Named("N", i + 1);
    terminals += t + "\n";
    if (family != "terms" && family != "fanin") chain.push_back(nont + "\n");
    if (family == "terms") {
      productions += "S ::= (" + t + ")\n";
    } else if (family == "nonts") {
      productions += "S ::= [" + nont + "]\n" + nont + " ::= (" + t + ")\n";
    } else if (family == "units") {  // N(i) ::= [N(i+1)], to N(n) ::= (T1)
      productions += nont + (i < n ? " ::= [" + next + "]\n" : " ::= (T1)\n");
    } else if (family == "corners") {  // N(i) ::= [N(i+1)](T2), to N(n) ::= (T1)
      productions += nont + (i < n ? " ::= [" + next + "](T2)\n" : " ::= (T1)\n");
    } else if (family == "rightrec") {  // N(i) ::= (T1)[N(i+1)] | (T2), to N(n) ::= (T1)
      productions += nont + " ::= (T1)";
      if (i < n) productions += "[" + next + "]\n" + nont + " ::= (T2)";
      productions += "\n";
    } else {  // fan-in: E ends n productions of S
      productions += "S ::= (" + t + ")[E]\n";
    }
  }
  if (c.FromEnd) std::reverse(chain.begin(), chain.end());
  for (const std::string& name : chain) nonterminals += name;
  if (family == "fanin") {
    nonterminals += "E\n";
    terminals += "e\n";
    productions += "E ::= (e)\n";
  }
  if (family == "rightrec" || family == "units" || family == "corners") {
    productions = "S ::= [N1]\n" + productions;
  }
  const int m = 4 * n + 100;
  const std::string lookahead = std::to_string(c.Lookahead);
  return "[Language]\nStartingSymbol = S\nEofName = eoi\nLookahead = " + lookahead +
         "\nTerminals = " + std::to_string(n + 3) + "\nNonterminals = " + std::to_string(n + 3) +
         "\nProductions = " + std::to_string(2 * n + 3) + "\nEdges = " + std::to_string(2 * m) +
         "\nViews = " + std::to_string(m) + "\nNodes = " + std::to_string(m) + "\n[Terminals]\n" +
         terminals + "eoi\n[Nonterminals]\n" + nonterminals + "[Productions]\n" + productions +
         "[Keywords]\n";
}

class Growth : public ::testing::TestWithParam<GrowthCase> {};

// Each of these took from 10 s to over a minute while the sorted lists were walked at every
// insertion, or (the right-recursive chain) while every follow walk climbed the whole chain, or
// (the chains of unit productions and of left corners) while the walk of every nonterminal's
// first strings went down the rest of the chain, or (the right-recursive chain declared from its
// end) while the walk of what follows each climbed the chain to the top; now a second or less.
TEST_P(Growth, IsLearntInTimeNearLinear) {
  const GrowthCase c = GetParam();
  const std::string text = FamilyText(c);
  auto start = std::chrono::steady_clock::now();
  LoadedLanguage l(text);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(l.St, c.Want) << l.Printed;
  EXPECT_LT(seconds, 5.0);
}

INSTANTIATE_TEST_SUITE_P(
    Analysis, Growth,
    ::testing::Values(GrowthCase{"terms", 100000, kOk}, GrowthCase{"nonts", 50000, kOk},
                      GrowthCase{"fanin", 50000, kOk}, GrowthCase{"rightrec", 50000, kOk},
                      GrowthCase{"units", 50000, kOk}, GrowthCase{"units", 50000, kOk, 3},
                      GrowthCase{"corners", 50000, kOk},
                      GrowthCase{"rightrec", 50000, kOk, 1, true}),
    [](const ::testing::TestParamInfo<GrowthCase>& info) {
      return std::string(info.param.Name) + std::to_string(info.param.Size) + "k" +
             std::to_string(info.param.Lookahead) + (info.param.FromEnd ? "FromEnd" : "");
    });

}  // namespace
