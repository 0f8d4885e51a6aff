// What follows a production end, what follows a nonterminal whose one use ends a production of
// a later one, and the first strings of a nonterminal whose one production is a unit
// production's target, are entered again from the views of an earlier nonterminal instead of
// walked, where the walk would take the same course. The oracle: after learning, a
// fresh walk of each nonterminal's first strings and of what follows it (with nothing
// remembered and nothing reused) must make the same strings in the same order as the views
// learnt, for grammars with chains and cycles of follow trees, chains of unit productions,
// empty productions and every lookahead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "analysis/walkmemo.h"
#include "support/support.h"

namespace {

// Every view of the trie at `root` as its string, in the order the views were made.
std::vector<std::string> InOrderMade(const Language& lang, int32_t root) {
  // Each entry pairs a view's number with its string. The number is kept only for the sort at the
  // end, because the stack below visits the views in another order than they were made.
  std::vector<std::pair<int32_t, std::string>> views;
  std::vector<std::pair<int32_t, std::string>> open;
  // The top list hangs together through Altr, so all its members are stacked before the loop
  // begins. A root of 0 stacks nothing and gives an empty result.
  for (int32_t v = root; v != 0; v = lang.Views[v].Altr) open.push_back({v, ""});
  while (!open.empty()) {
    auto [v, above] = open.back();
    open.pop_back();
    // The blank before each code keeps codes apart: 1 then 2 reads " 1 2", while the single code
    // 12 reads " 12". Inner views get a string too, so two tries also have to agree on where each
    // shorter string was made.
    std::string s = above + " " + std::to_string(lang.Views[v].Term);
    views.push_back({v, s});
    for (int32_t c = lang.Views[v].Next; c != 0; c = lang.Views[c].Altr) open.push_back({c, s});
  }
  // Numbers grow as views are added and each is met once here, so sorting on them restores the
  // order of making. With view 5 (code 1), its child 6 (code 2) and its sibling 7 (code 3), the
  // stack yields 7, 5, 6 and the sort gives " 1", " 1 2", " 3".
  std::sort(views.begin(), views.end());
  std::vector<std::string> out;
  // The numbers are dropped because a fresh trie lies at other places in the view table than the
  // learnt one; only the strings and their order can be compared.
  for (const auto& [v, s] : views) out.push_back(s);
  return out;
}

// Walks each nonterminal's edge trees again into tries of their own and compares these with the
// learnt First, NLRF and, where there is left recursion, DLRF. The language is changed on the way:
// the fresh views go into its own table, which needs room for both sets, and marks are set and
// cleared again. A failed ASSERT leaves only this function, so the caller goes on with its next
// lookahead.
void ExpectFreshWalksAgree(Language& lang, const std::string& what) {
  for (int32_t n = 1; n <= lang.Nonterminals.Last; ++n) {
    const NontEntry& e = lang.Nonterminals[n];
    // The first strings are walked with the nonterminal's own expansion mark set.
    unsigned char& expanding = lang.ExpandMarks[static_cast<size_t>(n) * kMarkColumns +
                                                static_cast<size_t>(lang.Lookahead)];
    // The marks form one row per nonterminal with the lookahead as the column, so this is the cell
    // of n at the full lookahead. It is a reference, so the assignment changes the language
    // itself.
    expanding = 1;
    // Starting from 0 makes the walk build a new trie. Handing it e.First would insert into the
    // learnt views, and the comparison would then hold the trie against itself.
    int32_t fresh = 0;
    ViewWalk walk = ViewWalkEmpty();
    Status st = ViewMakeOne(lang, walk, e.EdgeRoot, &fresh, lang.Lookahead, nullptr, 0);
    ViewWalkFree(walk);
    // Cleared before the status is checked, since a failing ASSERT returns at once and would leave
    // the mark set.
    expanding = 0;
    ASSERT_EQ(st, kOk) << what << ", " << e.Name;
    EXPECT_EQ(InOrderMade(lang, fresh), InOrderMade(lang, e.First)) << what << ", " << e.Name;
    fresh = 0;
    // A second empty walk, so that nothing the walk of the first strings remembered can shorten
    // this one.
    walk = ViewWalkEmpty();
    st = ViewMakeOne(lang, walk, e.FolEdgeRoot, &fresh, lang.Lookahead, nullptr, 1);
    ViewWalkFree(walk);
    ASSERT_EQ(st, kOk) << what << ", " << e.Name;
    // The walk of the follow tree is held against NLRF; the Follow views are not compared here.
    EXPECT_EQ(InOrderMade(lang, fresh), InOrderMade(lang, e.NLRF)) << what << ", " << e.Name;
    // Without left-recursive productions there is no third tree to walk. In the case "left
    // recursion at a chain's end" only B gets past this line.
    if (e.RecEdgeRoot == 0) continue;
    // The left-recursive rest is walked with the nonterminal's own end mark set.
    unsigned char& mark =
        lang.EndMarks[static_cast<size_t>(n) * kMarkColumns + static_cast<size_t>(lang.Lookahead)];
    mark = 1;
    fresh = 0;
    walk = ViewWalkEmpty();
    st = ViewMakeOne(lang, walk, e.RecEdgeRoot, &fresh, lang.Lookahead, nullptr, 1);
    ViewWalkFree(walk);
    // As with the expansion mark, this comes before the ASSERT and before the next nonterminal,
    // whose walks would otherwise find the mark still set.
    mark = 0;
    ASSERT_EQ(st, kOk) << what << ", " << e.Name;
    EXPECT_EQ(InOrderMade(lang, fresh), InOrderMade(lang, e.DLRF)) << what << ", " << e.Name;
  }
}

// One grammar, tried at several lookaheads. The order of the nonterminals matters as much as the
// productions, since it fixes their numbers and so which of them is the earlier one whose views
// can be entered again.
struct ReplayCase {
  const char* Name;
  const char* Terminals;
  const char* Nonterminals;
  const char* Productions;
  const char* Start = nullptr;  // the first nonterminal named, unless given
};

// Names are separated by blanks, productions by newlines.
std::string LanguageText(const ReplayCase& c, int lookahead) {
  // Turns "a b eoi" into three lines. The closing newline keeps the section header that follows on
  // a line of its own.
  auto lines = [](std::string names) {
    for (char& ch : names) {
      if (ch == ' ') ch = '\n';
    }
    return names + "\n";
  };
  std::string nonterminals = c.Nonterminals;
  // With a single name find gives npos and substr takes the whole text. "S N1 N2" gives S.
  const std::string start =
      c.Start != nullptr ? c.Start : nonterminals.substr(0, nonterminals.find(' '));
  // The table sizes are shared by all cases, so a larger grammar may need them raised;
  // "statements" already has 16 terminals and 8 nonterminals. The productions are put in unchanged
  // and must end with a newline, or [OutShapes] would join the last one. The output o and the
  // actions x and y are declared for every case, used or not.
  return "[Language]\nStartingSymbol = " + start +
         "\nEofName = eoi\nExtended = Yes\nLookahead = " + std::to_string(lookahead) +
         "\nTerminals = 20\nNonterminals = 10\nProductions = 40\nEdges = 400\nViews = 20000\n"
         "Nodes = 20000\nOutTerms = 4\nActions = 4\n[Terminals]\n" +
         lines(c.Terminals) + "[Nonterminals]\n" + lines(c.Nonterminals) +
         "[OutTerms]\no\n[Actions]\nx\ny\n[Productions]\n" + c.Productions + "[OutShapes]\no = o\n";
}

class FollowReplay : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(FollowReplay, MakesWhatAWalkMakes) {
  const ReplayCase c = GetParam();
  // The language is loaded anew for each lookahead, as both the learnt views and the marks' column
  // depend on it.
  for (int k = 1; k <= 3; ++k) {
    LoadedLanguage l(LanguageText(c, k));
    // kNotKindGiven is accepted because the views are made even when the lookahead cannot part the
    // productions, and the views are all that is compared. With another status there may be
    // nothing complete to compare, so the failure is noted and the next lookahead still runs.
    if (l.St != kOk && l.St != kNotKindGiven) {
      ADD_FAILURE() << c.Name << " at lookahead " << k << ": status " << l.St << l.Printed;
      continue;
    }
    ExpectFreshWalksAgree(*l.Lang, std::string(c.Name) + " at lookahead " + std::to_string(k));
  }
}

// Each case aims at one course a replay can take or must refuse. In "unit chain" at lookahead 1,
// N1 to N4 all begin with a or c and are all followed by d, so one nonterminal's views can serve
// the next. The cases declared from their end list the same kind of chain backwards, which turns
// round which link is learnt first.
INSTANTIATE_TEST_SUITE_P(
    Views, FollowReplay,
    ::testing::Values(
        ReplayCase{"right-recursive chain", "a b c d eoi", "N1 N2 N3 N4 N5",
                   "N1 ::= (a)[N2]\nN1 ::= (b)\nN2 ::= (a)[N3]\nN2 ::= (b)\n"
                   "N3 ::= (a)[N4]\nN3 ::= (b)\nN4 ::= (a)[N5]\nN4 ::= (b)\nN5 ::= (c)\n"},
        ReplayCase{"cycle of follow trees", "a b c d eoi", "S A B C",
                   "S ::= [A](d)\nA ::= (a)[B]\nB ::= (b)[C]\nB ::= (c)\nC ::= [A]\nC ::=\n"},
        ReplayCase{"an end followed by itself", "a b c d eoi", "S A B",
                   "S ::= [A](d)\nA ::= (a)[B]\nA ::=\nB ::= (b)[A]\nB ::= (c)\n"},
        ReplayCase{"left recursion at a chain's end", "a b c d eoi", "S A B",
                   "S ::= [A](d)\nA ::= (a)[B]\nB ::= [B](b)\nB ::= (c)\nB ::=\n"},
        ReplayCase{"left-recursive expressions", "a b c d eoi", "S Sum Product Atom",
                   "S ::= [Sum](d)\nSum ::= [Product]\nSum ::= [Sum](a)[Product]\n"
                   "Product ::= [Atom]\nProduct ::= [Product](b)[Atom]\nAtom ::= (c)\n"
                   "Atom ::= (a)[Sum](d)\n"},
        ReplayCase{
            "statements", "x plus mod begin end var colon int str ge ne if then else print eoi",
            "Prog St Seq Sum Product Atom Test Rel",
            "Prog ::= [Seq](eoi)(eoi)(eoi)\nSum ::= [Product]\nSum ::= [Sum](plus)[Product]\n"
            "Product ::= [Atom]\nProduct ::= [Product](mod)[Atom]\nAtom ::= (x)\n"
            "St ::= (begin)[Seq](end)\nSt ::= (var)(x)(colon)(int)\n"
            "St ::= (var)(x)(colon)(str)\nRel ::= (ge)\nRel ::= (ne)\n"
            "Test ::= [Sum][Rel][Sum]\nSt ::= (if)[Test](then)[St]\n"
            "St ::= (if)[Test](then)[St](else)[St]\nSt ::= (print)[Sum]\nSeq ::= [St]\n"
            "Seq ::= [Seq][St]\n"},
        ReplayCase{"empty ends in a ring", "a b c d eoi", "S A B C",
                   "S ::= [A][B](d)\nA ::= (a)[B]\nA ::=\nB ::= (b)[C]\nB ::= (c)\n"
                   "C ::= (d)[A]\nC ::=\n"},
        ReplayCase{"unit chain", "a b c d eoi", "S N1 N2 N3 N4",
                   "S ::= [N1](d)\nN1 ::= [N2]\nN2 ::= [N3]\nN3 ::= [N4]\nN4 ::= (a)(b)\n"
                   "N4 ::= (c)\n"},
        ReplayCase{"unit chain with actions and output", "a b c d eoi", "S N1 N2 N3 N4",
                   "S ::= [N1](d)\nN1 ::= {x}[N2]<o>\nN2 ::= [N3]{y}\nN3 ::= <o>[N4]{x}\n"
                   "N4 ::= (a)\nN4 ::= (b)[N4]\n"},
        ReplayCase{"unit chain to an empty end", "a b c d eoi", "S N1 N2 N3",
                   "S ::= [N1](d)\nS ::= [N2](c)(b)\nN1 ::= [N2]\nN2 ::= [N3]\n"
                   "N3 ::= (a)[N1](b)\nN3 ::=\n"},
        ReplayCase{"unit chain to left recursion", "a b c d eoi", "S N1 N2 N3",
                   "S ::= [N1](d)\nN1 ::= [N2]\nN2 ::= [N3]\nN3 ::= [N3](a)\nN3 ::= (b)\n"
                   "N3 ::= (c)[N2]\n"},
        ReplayCase{"unit chain entered again lower down", "a b c d eoi", "S N1 N2 N3",
                   "S ::= [N1](d)\nN1 ::= [N2]\nN2 ::= [N3]\nN3 ::= (b)[N1](c)\n"
                   "N3 ::= (c)[N2](a)\nN3 ::=\n"},
        ReplayCase{"unit productions in both orders", "a b c d eoi", "S N3 N1 N2 N4",
                   "S ::= [N1](d)\nN1 ::= [N2]\nN2 ::= [N3]\nN3 ::= [N4]\nS ::= [N4](c)\n"
                   "N4 ::= (a)[N2]\nN4 ::= (b)\n"},
        ReplayCase{"a unit production beside others", "a b c d eoi", "S N1 N2 N3 N4",
                   "S ::= [N1](d)\nN1 ::= [N2]\nN1 ::= [N4]\nN2 ::= [N3]\nN2 ::= (d)(a)\n"
                   "N3 ::= (b)[N1](a)\nN3 ::= (b)\nN4 ::= (c)\n"},
        ReplayCase{"left-corner chain", "a b c d eoi", "S N1 N2 N3 N4",
                   "S ::= [N1](d)\nN1 ::= [N2](a)\nN2 ::= {x}[N3]<o>(b)[N2]\nN3 ::= [N4](c)\n"
                   "N4 ::= (d)\nN4 ::= (a)(b)\n"},
        ReplayCase{"left corners of several productions", "a b c d eoi", "S N1 N2 N3",
                   "S ::= [N1](d)\nN1 ::= [N2](a)\nN1 ::= [N2](b)[N1]\nN1 ::= [N2]\n"
                   "N2 ::= [N3](c)\nN2 ::= [N3]\nN3 ::= (a)(b)\nN3 ::= (c)\n"},
        ReplayCase{"left corners that can be empty", "a b c d eoi", "S N1 N2 N3",
                   "S ::= [N1](d)\nN1 ::= [N2](a)\nN2 ::= [N3](b)\nN3 ::= (c)[N1]\nN3 ::=\n"},
        ReplayCase{"a left corner met below itself", "a b c d eoi", "S N1 N2 N3",
                   "S ::= [N1](d)\nN1 ::= [N2](a)\nN2 ::= [N3](b)\nN3 ::= (c)[N2](c)\n"
                   "N3 ::= (d)\n"},
        // Declared from their ends: what follows each link is entered from the one before.
        ReplayCase{"unit chain declared from its end", "a b c d eoi", "S N4 N3 N2 N1",
                   "S ::= [N1](d)\nN1 ::= [N2]\nN2 ::= [N3]\nN3 ::= [N4]\nN4 ::= (a)(b)\n"
                   "N4 ::= (c)\n"},
        ReplayCase{"right-recursive chain declared from its end", "a b c d eoi", "N1 N5 N4 N3 N2",
                   "N1 ::= (a)[N2]\nN1 ::= (b)\nN2 ::= (a)[N3]\nN2 ::= (b)\n"
                   "N3 ::= (a)[N4]\nN3 ::= (b)\nN4 ::= (a)[N5]\nN4 ::= (b)\nN5 ::= (c)\n"},
        ReplayCase{"chain from its end with strings before an empty end", "a b c d eoi",
                   "S N3 N2 N1 A",
                   "S ::= [A](d)\nA ::= (c)[N1](b)\nA ::= [N1]\nN1 ::= {x}[N2]<o>\n"
                   "N1 ::= (a)\nN2 ::= (b)[N3]{y}\nN3 ::= (c)\nN3 ::=\n"},
        ReplayCase{"chain from its end with no empty end after it", "a b c d eoi", "S N3 N2 N1",
                   "S ::= (a)[N1](d)(b)\nS ::= (b)[N1](c)\nN1 ::= [N2]\nN2 ::= (c)[N3]\n"
                   "N3 ::= (d)\nN3 ::= [N3](a)\n"},
        ReplayCase{"chain from its end whose end is met again", "a b c d eoi", "S Y X",
                   "S ::= [X](d)\nX ::= (a)[Y]\nX ::= (b)\nY ::= (c)[X]\nY ::= (c)\n"},
        ReplayCase{"chain from its end whose top follows itself", "a b c d eoi", "Y X",
                   "X ::= (a)(b)\nX ::= {x}(b)[Y]{y}\nY ::=\nX ::= (c)[X]\n", "X"},
        ReplayCase{"chain from its end entered again lower down", "a b c d eoi", "S N3 N2 N1",
                   "S ::= [N1](d)\nS ::= (b)[N2](a)[N1]\nN1 ::= [N2]\nN2 ::= [N3]\n"
                   "N3 ::= (a)[N1](c)\nN3 ::= (c)[N2]\nN3 ::=\n"}),
    [](const ::testing::TestParamInfo<ReplayCase>& info) {
      // Test names may hold only letters, digits and underscores, so "left recursion at a chain's
      // end" becomes "leftrecursionatachainsend". Only blanks, hyphens and apostrophes are
      // dropped: a new case must avoid other punctuation and stay unique once these are gone.
      std::string name;
      for (const char* p = info.param.Name; *p != '\0'; ++p) {
        if (*p != ' ' && *p != '-' && *p != '\'') name += *p;
      }
      return name;
    });

}  // namespace
