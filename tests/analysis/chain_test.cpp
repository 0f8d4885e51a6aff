// A grammar that makes the analysis walks deep: 10,000 nonterminals, each beginning with the
// next (A1 ::= [A2](x), ..., A9999 ::= [A10000](x), A10000 ::= (x)). The walk of A1's First
// enters all of them one inside the other.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "analysis/walkmemo.h"
#include "driver/context.h"
#include "support/support.h"

namespace {

constexpr int kChain = 10000;

std::string ChainText() {
  std::string text =
      "[Language]\nName = Chain\nStartingSymbol = A1\nEofName = eoi\nLookahead = 1\n"
      "Terminals = 2\nNonterminals = 10000\nProductions = 10000\n"
      // 3 edges per production but the last (2), and 2 per follow tree of A2 ... A10000;
      // 3 views per nonterminal (First, NLRF, Follow); no list has two members.
      "Edges = 49997\nViews = 30000\nNodes = 1\n[Terminals]\nx\neoi\n[Nonterminals]\n";
  for (int i = 1; i <= kChain; ++i) text += "A" + std::to_string(i) + "\n";
  text += "[Productions]\n";
  for (int i = 1; i < kChain; ++i) {
    text += "A" + std::to_string(i) + " ::= [A" + std::to_string(i + 1) + "](x)\n";
  }
  text += "A" + std::to_string(kChain) + " ::= (x)\n[Keywords]\n";
  return text;
}

TEST(DeepGrammar, ChainOf10000NonterminalsIsLearnt) {
  LoadedLanguage l(ChainText());
  ASSERT_EQ(l.St, kOk) << l.Printed;
  const Language& lang = *l.Lang;
  EXPECT_EQ(lang.Edges.Last, 49997);
  EXPECT_EQ(lang.Views.Last, 30000);
  EXPECT_EQ(lang.Nodes.Last, 0);
  for (int32_t n = 1; n <= kChain; ++n) {
    const NontEntry& e = lang.Nonterminals[n];
    ASSERT_NE(e.First, 0) << n;
    EXPECT_EQ(lang.Views[e.First].Term, 1) << n;  // x, and nothing else
    EXPECT_EQ(lang.Views[e.First].Altr, 0) << n;
    EXPECT_EQ(lang.Views[e.Follow].Term, n == 1 ? 0 : 1) << n;  // A1 is followed by nothing
  }
}

// The walks measure the stack they have left: with room for a few hundred levels of the chain
// below the caller's frame, walking A1's First again stops with 1 and says why, and leaves the
// marks cleared, so that a walk with room enough then succeeds.
TEST(DeepGrammar, WalksDeeperThanTheirStackFailWithOne) {
  LoadedLanguage l(ChainText());
  ASSERT_EQ(l.St, kOk) << l.Printed;
  Language& lang = *l.Lang;
  NontEntry& a1 = lang.Nonterminals[1];
  const int32_t views = lang.Views.Last;
  int32_t here = 0;
  const uintptr_t frame = reinterpret_cast<uintptr_t>(&here);
  ViewWalk walk = ViewWalkEmpty();
  walk.StackLow = frame - (size_t{1} << 20);
  walk.StackFloor = frame - (size_t{64} << 10);
  walk.StackSize = size_t{1} << 20;
  lang.Ses->Diag = Diagnostic{};
  EXPECT_EQ(ViewMakeOne(lang, walk, a1.EdgeRoot, &a1.First, 1, nullptr, 0), kNoMemory);
  EXPECT_STREQ(lang.Ses->Diag.Detail,
               "the chains of nonterminals of the grammar nest deeper than the stack of the "
               "analysis allows (1024 kB)");
  EXPECT_EQ(lang.Views.Last, views);
  ViewWalkFree(walk);
  // The walk goes on in the thread's full stack, finds its string in place and adds nothing.
  ViewWalk whole = ViewWalkEmpty();
  EXPECT_EQ(ViewMakeOne(lang, whole, a1.EdgeRoot, &a1.First, 1, nullptr, 0), kOk);
  EXPECT_EQ(lang.Views.Last, views);
  ViewWalkFree(whole);
}

}  // namespace
