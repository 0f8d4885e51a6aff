// Decision trees and the kind test. Trees are compared as printed by the dump's node printer
// (lead-in and column 4): (code:name) per node, followed by the label of the member edge it
// selects when it selects one, one line per lookahead string.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/grammar_helpers.h"
#include "support/support.h"

namespace {

using grammar::GrammarText;
using grammar::NodeTree;

// Every decision tree of the language except the one of Term's top list is absent.
void ExpectOnlyTermsTopTree(const Language& lang) {
  EXPECT_EQ(lang.Nonterminals[1].NodeRoot, 0);
  EXPECT_EQ(lang.Nonterminals[1].RecNodeRoot, 0);
  EXPECT_EQ(lang.Nonterminals[2].RecNodeRoot, 0);
  for (int32_t e = 1; e <= lang.Edges.Last; ++e) EXPECT_EQ(lang.Edges[e].Node, 0) << "edge " << e;
}

TEST(DecisionTrees, ExampleWithLookahead1) {
  LoadedLanguage l(grammar::ExampleGrammar("Lookahead = 1"));
  ASSERT_EQ(l.St, kOk) << l.Printed;
  EXPECT_EQ(NodeTree(*l.Lang, l.Lang->Nonterminals[2].NodeRoot),
            "    (1:num(num))\n"
            "    (3:lpar(lpar))\n");
  EXPECT_EQ(l.Lang->Nodes.Last, 2);
  ExpectOnlyTermsTopTree(*l.Lang);
}

TEST(DecisionTrees, ExampleWithLookahead2) {
  LoadedLanguage l(grammar::ExampleGrammar("Lookahead = 2"));
  ASSERT_EQ(l.St, kOk) << l.Printed;
  // num is followed by what follows Term (plus or rpar), lpar by how Expr begins.
  EXPECT_EQ(NodeTree(*l.Lang, l.Lang->Nonterminals[2].NodeRoot),
            "    (1:num(num))(2:plus(num))\n"
            "                (4:rpar(num))\n"
            "    (3:lpar(lpar))(1:num(lpar))\n"
            "                  (3:lpar(lpar))\n");
  EXPECT_EQ(l.Lang->Nodes.Last, 6);
  ExpectOnlyTermsTopTree(*l.Lang);
}

TEST(DecisionTrees, ExampleWithOneNode) {
  LoadedLanguage l(grammar::ExampleGrammar("Nodes = 1"));
  EXPECT_EQ(l.St, kTooManyNodes) << l.Printed;
  ASSERT_NE(l.Lang, nullptr);
  EXPECT_EQ(l.Lang->Nodes.Last, 1);

  LoadedLanguage none(grammar::ExampleGrammar("Nodes = 0"));
  EXPECT_EQ(none.St, kTooManyNodes) << none.Printed;
}

// One decision tree to check: the top list of a nonterminal's ordinary or recursive tree, or
// the list after the edge reached along Path. An empty Tree means the cell holds no tree.
struct TreeCheck {
  const char* Nont;
  bool Recursive;
  std::vector<std::string> Path;
  const char* Tree;
};

struct DecisionCase {
  const char* Name;
  const char* Config;
  const char* Terminals;
  const char* Nonterminals;
  const char* Productions;
  Status Want;
  int32_t Nodes;  // Nodes.Last afterwards: with the trees below, no other tree exists
  std::vector<TreeCheck> Trees;
};

const DecisionCase kDecisions[] = {
    {"ConflictAtLastPosition",
     "Lookahead = 1",
     "a x y eoi",
     "S A",
     "S ::= (a)(x)\nS ::= [A](y)\nA ::= (a)",
     kNotKindGiven,
     1,
     {}},
    // a is shared, so its node is undecided and the second position chooses.
    {"DecidedOnePositionDeeper",
     "Lookahead = 2",
     "a x y eoi",
     "S A",
     "S ::= (a)(x)\nS ::= [A](y)\nA ::= (a)",
     kOk,
     3,
     {{"S", false, {}, "    (1:a)(2:x(a))\n         (3:y[A])\n"}}},
    // The action member's a arrives through a terminal edge after [A] entered it from a view:
    // the node is reused as it is.
    {"ActionMemberKeepsNoString",
     "Lookahead = 1",
     "a y z eoi",
     "S A",
     "S ::= [A](y)\nS ::= {act}(a)(z)\nA ::= (a)",
     kOk,
     1,
     {{"S", false, {}, "    (1:a[A])\n"}}},
    {"EmptyProductionAtEndOfInput",
     "Lookahead = 1",
     "a b eoi",
     "S B",
     "S ::= (a)[B]\nB ::= (b)\nB ::=",
     kOk,
     2,
     {{"B", false, {}, "    (2:b(b))\n    (3:eoi#B ::= )\n"}, {"S", false, {}, ""}}},
    {"EmptyProductionWithoutEoi",
     "Lookahead = 1",
     "a b",
     "S B",
     "S ::= (a)[B]\nB ::= (b)\nB ::=",
     kOk,
     1,
     {{"B", false, {}, "    (2:b(b))\n"}}},
    {"AllAheads",
     "AllAheads = yes",
     "a b eoi",
     "S B",
     "S ::= (a)[B]\nB ::= (b)\nB ::=",
     kOk,
     7,
     {{"S", false, {}, "    (1:a(a))\n"},
      {"S", false, {"(a)"}, "    (2:b[B])\n    (3:eoi[B])\n"},
      {"S", false, {"(a)", "[B]"}, "    (3:eoi#S ::= (a)[B] )\n"},
      {"S", false, {"(a)", "[B]", "#S ::= (a)[B] "}, ""},
      {"B", false, {}, "    (2:b(b))\n    (3:eoi#B ::= )\n"},
      {"B", false, {"(b)"}, "    (3:eoi#B ::= (b) )\n"},
      {"B", false, {"#B ::= "}, ""}}},
    // else can follow S, so after [S] both the (else) member and the end of the first
    // production want it.
    {"DanglingElse",
     "Lookahead = 1",
     "if c else x eoi",
     "S",
     "S ::= (if)(c)[S]\nS ::= (if)(c)[S](else)[S]\nS ::= (x)",
     kNotKindGiven,
     4,
     {}},
    {"DanglingElseExtended",
     "Extended = yes",
     "if c else x eoi",
     "S",
     "S ::= (if)(c)[S]\nS ::= (if)(c)[S](else)[S]\nS ::= (x)",
     kOk,
     4,
     {{"S", false, {}, "    (1:if(if))\n    (4:x(x))\n"},
      {"S", false, {"(if)", "(c)", "[S]"}, "    (3:else(else))\n    (5:eoi#S ::= (if)(c)[S] )\n"}}},
    {"RecursiveTree",
     "Lookahead = 1",
     "n p m eoi",
     "E",
     "E ::= (n)\nE ::= [E](p)(n)\nE ::= [E](m)(n)",
     kOk,
     2,
     {{"E", true, {}, "    (2:p(p))\n    (3:m(m))\n"}, {"E", false, {}, ""}}},
    // [A] enters a twice for itself: through the lambda of A's First, [B] and B's First, and
    // from A's First; that is no conflict. A's own list is told apart at the second position.
    {"SameMemberTwice",
     "Lookahead = 2",
     "a c x y eoi",
     "S A B",
     "S ::= [A][B]\nS ::= (c)\nA ::= (a)(x)\nA ::=\nB ::= (a)(y)",
     kOk,
     8,
     {{"S", false, {}, "    (1:a[A])(3:x[A])\n            (4:y[A])\n    (2:c(c))(5:eoi(c))\n"},
      {"A", false, {}, "    (1:a)(3:x(a))\n         (4:y#A ::= )\n"}}},
};

class DecisionTreeCases : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(DecisionTreeCases, TreesAsPrinted) {
  const DecisionCase& c = GetParam();
  LoadedLanguage l(GrammarText(c.Config, c.Terminals, c.Nonterminals, c.Productions, "act"));
  EXPECT_EQ(l.St, c.Want) << l.Printed;
  ASSERT_NE(l.Lang, nullptr);
  const Language& lang = *l.Lang;
  EXPECT_EQ(lang.Nodes.Last, c.Nodes);
  for (const TreeCheck& t : c.Trees) {
    const NontEntry& n = lang.Nonterminals[grammar::NontCode(lang, t.Nont)];
    int32_t root = 0;
    if (t.Path.empty()) {
      root = t.Recursive ? n.RecNodeRoot : n.NodeRoot;
    } else {
      int32_t edge = grammar::EdgeAt(lang, t.Recursive ? n.RecEdgeRoot : n.EdgeRoot, t.Path);
      ASSERT_NE(edge, 0) << t.Nont << " path " << t.Path.size();
      root = lang.Edges[edge].Node;
    }
    if (t.Tree[0] == '\0') {
      EXPECT_EQ(root, 0) << t.Nont << " path " << t.Path.size();
    } else {
      EXPECT_EQ(NodeTree(lang, root), t.Tree) << t.Nont << " path " << t.Path.size();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DecisionTreeCases, ::testing::ValuesIn(kDecisions),
                         [](const auto& info) { return std::string(info.param.Name); });

// Loads `text` in a child process and waits at most `seconds` for it; a child still running
// then is killed. Returns the status of the load, or -1 when it did not finish.
int LoadWithin(const std::string& text, int seconds) {
  pid_t pid = fork();
  if (pid < 0) return -2;
  if (pid == 0) {
    Status st;
    {
      LoadedLanguage l(text);
      st = l.St;
    }
    _exit(st);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int ws = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &ws, WNOHANG) == pid) return WIFEXITED(ws) ? WEXITSTATUS(ws) : -3;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &ws, 0);
  return -1;
}

// A's left-recursive rest [B] can be empty, so A's PureDLRF view begins with lambda; the lambda
// of A's First, reached while S's top list is entered, would follow that view again and again
// at the same depth. The grammar is rejected instead, at once.
TEST(DecisionTrees, EmptyLeftRecursiveRestIsRejectedAtOnce) {
  const std::string text =
      GrammarText("Lookahead = 2", "x y a b eoi", "S A B",
                  "S ::= [A](x)\nS ::= (y)\nA ::= (a)\nA ::= [A][B]\nB ::= (b)\nB ::=");
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(LoadWithin(text, 20), kNotKindAny);  // -1: still running after 20 s
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  LoadedLanguage l(text);
  EXPECT_EQ(l.St, kNotKindAny);
  ASSERT_NE(l.Lang, nullptr);
  const NontEntry& a = l.Lang->Nonterminals[2];
  ASSERT_NE(a.PureDLRF, 0);
  EXPECT_EQ(l.Lang->Views[a.PureDLRF].Term, 0);  // the lambda at the top
}

// Building a list's tree, only its first member enters strings: that call enters every member
// of the list. A NodeNarrow from any later member must then succeed and leave the node table as
// it was, in every list of the grammar: else the later calls, which are left out, mattered.
void ExpectLaterMembersAddNothing(Language& lang, const std::string& what) {
  std::vector<std::pair<int32_t*, int32_t>> lists;  // a list's node cell and its first member
  for (int32_t n = 1; n <= lang.Nonterminals.Last; ++n) {
    NontEntry& nt = lang.Nonterminals[n];
    if (nt.EdgeRoot != 0) lists.emplace_back(&nt.NodeRoot, nt.EdgeRoot);
    if (nt.RecEdgeRoot != 0) lists.emplace_back(&nt.RecNodeRoot, nt.RecEdgeRoot);
  }
  auto nodes = [&lang] {
    std::vector<Node> all;
    if (lang.Nodes.Exists()) all.assign(&lang.Nodes[1], &lang.Nodes[1] + lang.Nodes.Last);
    return all;
  };
  for (size_t i = 0; i < lists.size(); ++i) {  // grows with the lists below each member
    const auto [cell, first] = lists[i];
    for (int32_t m = first; m != 0; m = lang.Edges[m].Altr) {
      if (lang.Edges[m].Next != 0) lists.emplace_back(&lang.Edges[m].Node, lang.Edges[m].Next);
    }
    for (int32_t m = lang.Edges[first].Altr; m != 0; m = lang.Edges[m].Altr) {
      if (!lang.AllAheads && lang.Edges[m].Altr == 0) continue;
      const std::vector<Node> before = nodes();
      NodePlace place{};
      ASSERT_EQ(NodeNarrow(lang, place, cell, m, lang.Lookahead), kOk) << what << ", member " << m;
      const std::vector<Node> after = nodes();
      ASSERT_EQ(after.size(), before.size()) << what << ", member " << m;
      ASSERT_TRUE(after.empty() ||
                  memcmp(after.data(), before.data(), after.size() * sizeof(Node)) == 0)
          << what << ", member " << m;
    }
  }
}

// A list of thousands of members: its decision tree took time that grew with the cube of their
// number (20 s for 3,000), since each member entered all the members after it again.
TEST(DecisionTrees, ThousandsOfAlternativesAreQuick) {
  std::string terms = "eoi";
  std::string prods = "S ::= [L]\nL ::=\n";
  for (int i = 1; i <= 3000; ++i) {
    terms += " t" + std::to_string(i);
    prods += "L ::= [L](t" + std::to_string(i) + ")\n";
  }
  const std::string text = GrammarText(
      "Terminals = 3001\nProductions = 3002\nEdges = 20000\nViews = 20000\nNodes = 20000\n", terms,
      "S L", prods);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(LoadWithin(text, 60), kOk);  // -1: still running after 60 s
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  LoadedLanguage l(text);
  ASSERT_EQ(l.St, kOk) << l.Printed;
  // L's left-recursive rests: one node per terminal, each selecting its own member.
  const NontEntry& nt = l.Lang->Nonterminals[2];
  int32_t count = 0;
  for (int32_t n = nt.RecNodeRoot; n != 0; n = l.Lang->Nodes[n].Altr) {
    ASSERT_NE(l.Lang->Nodes[n].Edge, 0);
    ++count;
  }
  EXPECT_EQ(count, 3000);
}

TEST(DecisionTrees, LaterMembersOfAListAddNothing) {
  int loaded = 0;
  for (const DecisionCase& c : kDecisions) {
    LoadedLanguage l(GrammarText(c.Config, c.Terminals, c.Nonterminals, c.Productions, "act"));
    if (l.St != kOk) continue;
    ++loaded;
    ExpectLaterMembersAddNothing(*l.Lang, c.Name);
  }
  // The languages of the examples, the benchmark and the end-to-end cases, with the variants
  // that build a tree for every list and that look further ahead.
  std::vector<std::string> files;
  const std::string root = QUILLOP_SOURCE_DIR;
  for (const char* dir : {"/examples", "/bench/lang"}) {
    for (const auto& f : std::filesystem::directory_iterator(root + dir)) {
      if (f.path().extension() == ".lng") files.push_back(f.path().string());
    }
  }
  for (const auto& f : std::filesystem::directory_iterator(root + "/tests/e2e/cases")) {
    if (std::filesystem::exists(f.path() / "lang.lng")) files.push_back(f.path() / "lang.lng");
  }
  for (const std::string& file : files) {
    const std::string text = ReadFile(file);
    for (const char* extra : {"", "AllAheads = yes\n", "Lookahead = 3\n"}) {
      std::string variant = text;
      // At the end of [Language], where it outweighs the file's own setting.
      size_t at = variant.find("[Language]\n");
      if (at == std::string::npos) continue;
      at = variant.find("\n[", at);
      if (at == std::string::npos) continue;
      variant.insert(at + 1, extra);
      LoadedLanguage l(variant);
      if (l.St != kOk) continue;
      ++loaded;
      ExpectLaterMembersAddNothing(*l.Lang, file + " " + extra);
    }
  }
  EXPECT_GT(loaded, 40);
}

}  // namespace
