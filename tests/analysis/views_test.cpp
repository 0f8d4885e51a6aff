// The five lookahead views of every nonterminal (First, PureDLRF, DLRF, NLRF, Follow), their
// capacity, and the grammars rejected because a nonterminal is met again without a terminal in
// between. Views are compared as printed by the dump's tree printer (lead-in and column 3):
// (code,name) per terminal, <lambda> where a string may end, one line per string.
#include <gtest/gtest.h>

#include <string>

#include "analysis/analysis.h"
#include "analysis/grammar_helpers.h"
#include "support/support.h"

namespace {

using grammar::GrammarText;
using grammar::NontCode;
using grammar::ViewTree;

TEST(Views, ExampleWithLookahead1) {
  LoadedLanguage l(grammar::ExampleGrammar("Lookahead = 1"));
  ASSERT_EQ(l.St, kOk) << l.Printed;
  const Language& lang = *l.Lang;
  const NontEntry& expr = lang.Nonterminals[1];
  const NontEntry& term = lang.Nonterminals[2];

  EXPECT_EQ(ViewTree(lang, expr.First), "   (1,num)\n   (3,lpar)\n");
  EXPECT_EQ(ViewTree(lang, expr.PureDLRF), "   (2,plus)\n");
  EXPECT_EQ(ViewTree(lang, expr.DLRF), "   (2,plus)\n");
  EXPECT_EQ(ViewTree(lang, expr.NLRF), "   (4,rpar)\n");
  EXPECT_EQ(ViewTree(lang, expr.Follow), "   (2,plus)\n   (4,rpar)\n");

  EXPECT_EQ(ViewTree(lang, term.First), "   (1,num)\n   (3,lpar)\n");
  EXPECT_EQ(term.PureDLRF, 0);
  EXPECT_EQ(term.DLRF, 0);
  EXPECT_EQ(ViewTree(lang, term.NLRF), "   (2,plus)\n   (4,rpar)\n");
  EXPECT_EQ(ViewTree(lang, term.Follow), "   (2,plus)\n   (4,rpar)\n");

  // Numbered in the order of the walks: Expr's First (1, 2), PureDLRF (3), DLRF (4), NLRF (5),
  // Follow (6, 7); Term's First (8, 9), NLRF (10, 11), Follow (12, 13).
  EXPECT_EQ(lang.Views.Last, 13);
  EXPECT_EQ(expr.First, 1);
  EXPECT_EQ(expr.PureDLRF, 3);
  EXPECT_EQ(expr.DLRF, 4);
  EXPECT_EQ(expr.NLRF, 5);
  EXPECT_EQ(expr.Follow, 6);
  EXPECT_EQ(term.First, 8);
  EXPECT_EQ(term.NLRF, 10);
  EXPECT_EQ(term.Follow, 12);
}

TEST(Views, ExampleWithLookahead2) {
  LoadedLanguage l(grammar::ExampleGrammar("Lookahead = 2"));
  ASSERT_EQ(l.St, kOk) << l.Printed;
  const Language& lang = *l.Lang;
  const NontEntry& expr = lang.Nonterminals[1];
  const NontEntry& term = lang.Nonterminals[2];
  // {num λ, num plus, lpar num, lpar lpar}
  EXPECT_EQ(ViewTree(lang, expr.First),
            "   (1,num)<lambda>\n"
            "          (2,plus)\n"
            "   (3,lpar)(1,num)\n"
            "           (3,lpar)\n");
  // {plus num, plus lpar}
  const char* rests =
      "   (2,plus)(1,num)\n"
      "           (3,lpar)\n";
  EXPECT_EQ(ViewTree(lang, expr.PureDLRF), rests);
  EXPECT_EQ(ViewTree(lang, expr.DLRF), rests);
  // {rpar λ, rpar plus, rpar rpar}
  EXPECT_EQ(ViewTree(lang, expr.NLRF),
            "   (4,rpar)<lambda>\n"
            "           (2,plus)\n"
            "           (4,rpar)\n");
  // {plus num, plus lpar, rpar λ, rpar plus, rpar rpar}
  const char* follow =
      "   (2,plus)(1,num)\n"
      "           (3,lpar)\n"
      "   (4,rpar)<lambda>\n"
      "           (2,plus)\n"
      "           (4,rpar)\n";
  EXPECT_EQ(ViewTree(lang, expr.Follow), follow);
  // {num λ, lpar num, lpar lpar}
  EXPECT_EQ(ViewTree(lang, term.First),
            "   (1,num)<lambda>\n"
            "   (3,lpar)(1,num)\n"
            "           (3,lpar)\n");
  EXPECT_EQ(term.PureDLRF, 0);
  EXPECT_EQ(term.DLRF, 0);
  EXPECT_EQ(ViewTree(lang, term.NLRF), follow);
  EXPECT_EQ(ViewTree(lang, term.Follow), follow);
}

TEST(Views, CapacityOfTheExample) {
  LoadedLanguage fits(grammar::ExampleGrammar("Views = 13"));
  EXPECT_EQ(fits.St, kOk) << fits.Printed;
  ASSERT_NE(fits.Lang, nullptr);
  EXPECT_EQ(fits.Lang->Views.Last, 13);

  LoadedLanguage full(grammar::ExampleGrammar("Views = 12"));
  EXPECT_EQ(full.St, kTooManyViews) << full.Printed;
  ASSERT_NE(full.Lang, nullptr);
  EXPECT_EQ(full.Lang->Views.Last, 12);
  EXPECT_EQ(full.Lang->Nodes.Last, 0);  // stopped before the decision trees

  LoadedLanguage none(grammar::ExampleGrammar("Views = 0"));
  EXPECT_EQ(none.St, kTooManyViews) << none.Printed;
}

// A First view of S, computed alone from a small grammar.
struct FirstCase {
  const char* Name;
  int Lookahead;
  const char* Terminals;
  const char* Nonterminals;
  const char* Productions;
  const char* First;
};

const FirstCase kFirsts[] = {
    // The end of A's production adds λ under a although the walk goes on with (x).
    {"ProductionEndAddsLambda", 2, "a x eoi", "S A", "S ::= [A](x)\nA ::= (a)",
     "   (1,a)<lambda>\n"
     "        (2,x)\n"},
    // A nonterminal without productions ends the path with λ; (x) is not reached.
    {"NonterminalWithoutProductions", 1, "x eoi", "S U", "S ::= [U](x)", "   <lambda>\n"},
    {"NonterminalWithoutProductionsK2", 2, "x eoi", "S U", "S ::= [U](x)", "   <lambda>\n"},
    // Actions and output terminals read nothing.
    {"ActionsAndOutTermsPassed", 2, "a x eoi", "S", "S ::= {act}(a)<out>(x)", "   (1,a)(2,x)\n"},
    {"EmptyProductionThenTerminal", 2, "a x eoi", "S A", "S ::= [A](x)\nA ::=",
     "   <lambda>\n"
     "   (2,x)<lambda>\n"},
    // After the left-recursive rests of S, the string may end where S ends.
    {"LeftRecursiveOwnerEndsAString", 2, "a b eoi", "S", "S ::= (a)\nS ::= [S](b)",
     "   (1,a)<lambda>\n"
     "        (2,b)\n"},
    // Strings shorter than k end with λ; with the follow switch off nothing comes after S.
    {"ShortAndLongStrings", 3, "a b eoi", "S", "S ::= (a)\nS ::= (a)(b)(b)(b)",
     "   (1,a)<lambda>\n"
     "        (2,b)(2,b)\n"},
};

class FirstViews : public ::testing::TestWithParam<FirstCase> {};

TEST_P(FirstViews, OfS) {
  const FirstCase& c = GetParam();
  LoadedLanguage l(GrammarText("Lookahead = " + std::to_string(c.Lookahead), c.Terminals,
                               c.Nonterminals, c.Productions, "act", "out"));
  ASSERT_EQ(l.St, kOk) << l.Printed;
  EXPECT_EQ(ViewTree(*l.Lang, l.Lang->Nonterminals[1].First), c.First);
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstViews, ::testing::ValuesIn(kFirsts),
                         [](const auto& info) { return std::string(info.param.Name); });

// Left recursion that is not direct, or a nonterminal reached again through nullable items,
// at the same remaining depth: 51. The views computed before the failure stay.
struct NotKindCase {
  const char* Name;
  const char* Terminals;
  const char* Nonterminals;
  const char* Productions;
  const char* Computed;     // a nonterminal whose First exists when the walk fails
  const char* NotComputed;  // one whose First was never reached
};

const NotKindCase kNotKind[] = {
    {"MutualRecursion", "x y eoi", "A B", "A ::= [B](x)\nB ::= [A](y)\nB ::= (y)", "A", "B"},
    {"SecondNullableItem", "x eoi", "S A", "S ::= [A][A](x)\nA ::=", "S", "A"},
    // Found while walking S's follow tree: [E], the end of E's empty production, the end of
    // S's production, S's follow tree again and [E] at the same depth.
    {"DanglingElseFollow", "if x else eoi", "S E",
     "S ::= (if)[S][E]\nS ::= (x)\nE ::= (else)[S]\nE ::=", "S", "E"},
};

class NotKindForAny : public ::testing::TestWithParam<NotKindCase> {};

TEST_P(NotKindForAny, Gives51) {
  const NotKindCase& c = GetParam();
  LoadedLanguage l(GrammarText("", c.Terminals, c.Nonterminals, c.Productions));
  EXPECT_EQ(l.St, kNotKindAny) << l.Printed;
  ASSERT_NE(l.Lang, nullptr);
  EXPECT_NE(l.Lang->Nonterminals[NontCode(*l.Lang, c.Computed)].First, 0);
  EXPECT_EQ(l.Lang->Nonterminals[NontCode(*l.Lang, c.NotComputed)].First, 0);
  EXPECT_EQ(l.Lang->Nodes.Last, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, NotKindForAny, ::testing::ValuesIn(kNotKind),
                         [](const auto& info) { return std::string(info.param.Name); });

// A nonterminal named by a long left side and written differently (cut to the same 25
// characters) in its first item is not directly left-recursive: it enters itself.
TEST(Views, SelfReferenceWrittenDifferentlyEntersItself) {
  LoadedLanguage l(GrammarText("", "x y eoi", "LongNameOfANonterminalXYZ123",
                               "LongNameOfANonterminalXYZ123 ::= (y)\n"
                               "LongNameOfANonterminalXYZ ::= [LongNameOfANonterminalXYZ123](x)"));
  EXPECT_EQ(l.St, kNotKindAny) << l.Printed;
  ASSERT_NE(l.Lang, nullptr);
  EXPECT_EQ(l.Lang->Nonterminals[1].RecEdgeRoot, 0);
}

TEST(Views, SelfWithEmptyRestAddsNoRecursiveView) {
  for (int k = 1; k <= 2; ++k) {
    LoadedLanguage l(
        GrammarText("Lookahead = " + std::to_string(k), "x eoi", "A", "A ::= (x)\nA ::= [A]"));
    ASSERT_EQ(l.St, kOk) << "k = " << k << l.Printed;
    const NontEntry& a = l.Lang->Nonterminals[1];
    EXPECT_NE(a.RecEdgeRoot, 0);
    EXPECT_EQ(a.PureDLRF, 0) << "k = " << k;
    EXPECT_EQ(a.DLRF, 0) << "k = " << k;
    EXPECT_EQ(ViewTree(*l.Lang, a.Follow), "   <lambda>\n") << "k = " << k;
  }
}

// A follow walk that reaches the end of a production whose owner it is already following at the
// same depth ends the whole list there, so a later end edge of the same list is not walked.
TEST(Views, EndMarkCutsAFollowList) {
  LoadedLanguage l(GrammarText("", "a b c d x z eoi", "S A B C X",
                               "A ::= (a)[X]\n"
                               "B ::= (b)[A]\n"
                               "A ::= (c)[B]\n"
                               "C ::= (d)[B]\n"
                               "S ::= [C](z)\n"
                               "X ::= (x)\n"));
  ASSERT_EQ(l.St, kOk) << l.Printed;
  const Language& lang = *l.Lang;
  auto nont = [&](const char* name) -> const NontEntry& {
    return lang.Nonterminals[NontCode(lang, name)];
  };
  EXPECT_EQ(ViewTree(lang, nont("A").Follow), "   <lambda>\n   (6,z)\n");
  EXPECT_EQ(ViewTree(lang, nont("B").Follow), "   <lambda>\n   (6,z)\n");
  EXPECT_EQ(ViewTree(lang, nont("C").Follow), "   (6,z)\n");
  EXPECT_EQ(ViewTree(lang, nont("X").NLRF), "   <lambda>\n");
  EXPECT_EQ(ViewTree(lang, nont("X").Follow), "   <lambda>\n");
  EXPECT_EQ(ViewTree(lang, nont("S").Follow), "   <lambda>\n");
}

// A is the last item of one of its own productions, so its follow tree holds the end of that
// production. The walk of A's NLRF does not start with A's end mark set: that end edge is
// followed once (adding the lambda of A's empty recursive tree) and cut when met again.
TEST(Views, OwnProductionEndInFollowTree) {
  LoadedLanguage l(GrammarText("", "x y z eoi", "S A", "S ::= [A](z)\nA ::= (x)\nA ::= (y)[A]"));
  ASSERT_EQ(l.St, kOk) << l.Printed;
  const NontEntry& a = l.Lang->Nonterminals[2];
  EXPECT_EQ(grammar::EdgeTree(*l.Lang, a.FolEdgeRoot), "   (z)#S ::= [A](z) \n   #A ::= (y)[A] \n");
  EXPECT_EQ(ViewTree(*l.Lang, a.NLRF), "   <lambda>\n   (3,z)\n");
  EXPECT_EQ(ViewTree(*l.Lang, a.Follow), "   <lambda>\n   (3,z)\n");
}

TEST(Views, NonterminalsWithoutProductions) {
  LoadedLanguage l(GrammarText("", "x eoi", "S U W", "S ::= [U](x)"));
  ASSERT_EQ(l.St, kOk) << l.Printed;
  const Language& lang = *l.Lang;
  const NontEntry& u = lang.Nonterminals[2];
  const NontEntry& w = lang.Nonterminals[3];
  EXPECT_EQ(u.EdgeRoot, 0);
  EXPECT_EQ(w.EdgeRoot, 0);
  EXPECT_EQ(ViewTree(lang, u.First), "   <lambda>\n");
  EXPECT_EQ(ViewTree(lang, u.Follow), "   (1,x)\n");
  EXPECT_EQ(ViewTree(lang, w.First), "   <lambda>\n");
  EXPECT_EQ(ViewTree(lang, w.NLRF), "   <lambda>\n");
  EXPECT_EQ(ViewTree(lang, w.Follow), "   <lambda>\n");
  // All marks are clear again after a successful run.
  for (int64_t i = 0; i < lang.MarkRows * kMarkColumns; ++i) {
    EXPECT_EQ(lang.ExpandMarks[i], 0) << i;
    EXPECT_EQ(lang.EndMarks[i], 0) << i;
  }
}

}  // namespace
