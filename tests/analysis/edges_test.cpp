// Production lines, the ordinary, left-recursive and follow edge trees, the capacity of the edge
// table, and the [Productions] section met twice. Trees are compared as printed by the dump's
// tree printer (lead-in and column 3): one line per path, later siblings in the column of the
// first, an end edge as # with its production line and a blank.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/grammar_helpers.h"
#include "support/support.h"

namespace {

using grammar::EdgeTree;
using grammar::GrammarText;
using grammar::NontCode;

const char kExampleTerminals[] = "num plus lpar rpar eoi";
const char kExampleProductions[] =
    "Expr ::= [Term]\n"
    "Expr ::= [Expr](plus)[Term]\n"
    "Term ::= (num)\n"
    "Term ::= (lpar)[Expr](rpar){paren}\n";

std::string Example(const std::string& config) {
  return GrammarText(config, kExampleTerminals, "Expr Term", kExampleProductions, "paren");
}

TEST(EdgeTrees, WorkedExample) {
  LoadedLanguage l(Example(""));
  ASSERT_EQ(l.St, kOk) << l.Printed;
  const Language& lang = *l.Lang;
  const NontEntry& expr = lang.Nonterminals[1];
  const NontEntry& term = lang.Nonterminals[2];

  EXPECT_EQ(EdgeTree(lang, expr.EdgeRoot), "   [Term]#Expr ::= [Term] \n");
  EXPECT_EQ(EdgeTree(lang, expr.RecEdgeRoot), "   (plus)[Term]#Expr ::= [Expr](plus)[Term] \n");
  EXPECT_EQ(EdgeTree(lang, expr.FolEdgeRoot),
            "   (rpar){paren}#Term ::= (lpar)[Expr](rpar){paren} \n");
  EXPECT_EQ(EdgeTree(lang, term.EdgeRoot),
            "   (num)#Term ::= (num) \n"
            "   (lpar)[Expr](rpar){paren}#Term ::= (lpar)[Expr](rpar){paren} \n");
  EXPECT_EQ(term.RecEdgeRoot, 0);
  EXPECT_EQ(EdgeTree(lang, term.FolEdgeRoot),
            "   #Expr ::= [Term] \n"
            "   #Expr ::= [Expr](plus)[Term] \n");

  // 12 edges for the production trees, then the follow trees: 2 in Term's, 3 in Expr's.
  EXPECT_EQ(lang.Edges.Last, 17);
  EXPECT_EQ(term.FolEdgeRoot, 13);
  EXPECT_EQ(expr.FolEdgeRoot, 15);
  for (int32_t e = 1; e <= lang.Edges.Last; ++e) {
    EXPECT_GE(lang.Edges[e].WhoAmI, kTermEdge) << "edge " << e;
    EXPECT_LE(lang.Edges[e].WhoAmI, kEndEdge) << "edge " << e;
    if (lang.Edges[e].WhoAmI == kEndEdge) {
      EXPECT_EQ(lang.Edges[e].Next, 0) << "edge " << e;
    }
  }

  ASSERT_EQ(lang.Productions.Last, 4);
  const int32_t owners[] = {0, 1, 1, 2, 2};
  const char* texts[] = {"", "Expr ::= [Term]", "Expr ::= [Expr](plus)[Term]", "Term ::= (num)",
                         "Term ::= (lpar)[Expr](rpar){paren}"};
  for (int32_t p = 1; p <= 4; ++p) {
    EXPECT_EQ(lang.Productions[p].Nont, owners[p]) << "production " << p;
    EXPECT_STREQ(lang.Productions[p].Text, texts[p]) << "production " << p;
  }
}

// The whole analysis must pass for each of these; the trees of one nonterminal are checked,
// and the follow tree of another (or the same) one.
struct ShapeCase {
  const char* Name;
  const char* Terminals;
  const char* Nonterminals;
  const char* Actions;
  const char* OutTerms;
  const char* Productions;
  const char* Nont;  // whose ordinary and recursive trees are checked
  const char* Ordinary;
  const char* Recursive;  // "" = no recursive tree
  const char* FollowNont;
  const char* Follow;
};

const ShapeCase kShapes[] = {
    {"SharedPrefixSortedByCode", "minus plus num eoi", "Expr Term", "", "",
     "Expr ::= [Term](plus)\nExpr ::= [Term](minus)\nTerm ::= (num)", "Expr",
     "   [Term](minus)#Expr ::= [Term](minus) \n"
     "         (plus)#Expr ::= [Term](plus) \n",
     "", "Term",
     "   (minus)#Expr ::= [Term](minus) \n"
     "   (plus)#Expr ::= [Term](plus) \n"},
    {"PrefixProductionFirst", "x y eoi", "A", "", "", "A ::= (x)\nA ::= (x)(y)", "A",
     "   (x)(y)#A ::= (x)(y) \n"
     "      #A ::= (x) \n",
     "", "A", "   \n"},
    {"PrefixProductionLast", "x y eoi", "A", "", "", "A ::= (x)(y)\nA ::= (x)", "A",
     "   (x)(y)#A ::= (x)(y) \n"
     "      #A ::= (x) \n",
     "", "A", "   \n"},
    {"TwoSpellingsOfOneProduction", "x eoi", "A", "", "", "A ::= (x)\nA::=(x)", "A",
     "   (x)#A ::= (x) \n"
     "      #A::=(x) \n",
     "", "A", "   \n"},
    {"EmptyProduction", "x eoi", "A", "", "", "A ::=", "A", "   #A ::= \n", "", "A", "   \n"},
    {"EmptyProductionEndsTheList", "x eoi", "A", "", "", "A ::=\nA ::= (x)", "A",
     "   (x)#A ::= (x) \n"
     "   #A ::= \n",
     "", "A", "   \n"},
    {"KindsInOrder", "x y eoi", "A B", "act", "out",
     "A ::=\nA ::= <out>\nA ::= {act}\nA ::= [B]\nA ::= (x)\nB ::= (y)", "A",
     "   (x)#A ::= (x) \n"
     "   [B]#A ::= [B] \n"
     "   {act}#A ::= {act} \n"
     "   <out>#A ::= <out> \n"
     "   #A ::= \n",
     "", "B", "   #A ::= [B] \n"},
    {"SelfWithEmptyRest", "x eoi", "A", "", "", "A ::= (x)\nA ::= [A]", "A", "   (x)#A ::= (x) \n",
     "   #A ::= [A] \n", "A", "   \n"},
    {"SelfThenTerminal", "x y eoi", "A", "", "", "A ::= (y)\nA ::= [A](x)", "A",
     "   (y)#A ::= (y) \n", "   (x)#A ::= [A](x) \n", "A", "   \n"},
    {"LongerNameIsNoSelfReference", "x y z eoi", "A AB", "", "",
     "A ::= (y)\nA ::= [AB](x)\nAB ::= (z)", "A",
     "   (y)#A ::= (y) \n"
     "   [AB](x)#A ::= [AB](x) \n",
     "", "AB", "   (x)#A ::= [AB](x) \n"},
    {"LongLeftSideWrittenTheSameIsRecursive", "x y eoi", "LongNameOfANonterminalXYZ123", "", "",
     "LongNameOfANonterminalXYZ123 ::= (y)\n"
     "LongNameOfANonterminalXYZ123 ::= [LongNameOfANonterminalXYZ123](x)",
     "LongNameOfANonterminalXYZ", "   (y)#LongNameOfANonterminalXYZ123 ::= (y) \n",
     "   (x)#LongNameOfANonterminalXYZ123 ::= [LongNameOfANonterminalXYZ123](x) \n",
     "LongNameOfANonterminalXYZ", "   \n"},
    {"ItemNamesCutTo25", "abcdefghijklmnopqrstuvwxyz0123 eoi", "S", "", "",
     "S ::= (abcdefghijklmnopqrstuvwxyzABCD)\nS ::= (abcdefghijklmnopqrstuvwxy)", "S",
     "   (abcdefghijklmnopqrstuvwxy)#S ::= (abcdefghijklmnopqrstuvwxyzABCD) \n"
     "                              #S ::= (abcdefghijklmnopqrstuvwxy) \n",
     "", "S", "   \n"},
    {"FollowTreesMerge", "x y z a eoi", "S A", "", "",
     "S ::= [A](x)\nS ::= (y)[A](x)\nS ::= (z)[A](x)\nA ::= (a)", "S",
     "   (y)[A](x)#S ::= (y)[A](x) \n"
     "   (z)[A](x)#S ::= (z)[A](x) \n"
     "   [A](x)#S ::= [A](x) \n",
     "", "A",
     "   (x)#S ::= [A](x) \n"
     "      #S ::= (y)[A](x) \n"
     "      #S ::= (z)[A](x) \n"},
};

class EdgeShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(EdgeShapes, TreesAsPrinted) {
  const ShapeCase& c = GetParam();
  LoadedLanguage l(
      GrammarText("", c.Terminals, c.Nonterminals, c.Productions, c.Actions, c.OutTerms));
  ASSERT_EQ(l.St, kOk) << l.Printed;
  const Language& lang = *l.Lang;
  int32_t n = NontCode(lang, c.Nont);
  ASSERT_NE(n, 0) << c.Nont;
  EXPECT_EQ(EdgeTree(lang, lang.Nonterminals[n].EdgeRoot), c.Ordinary);
  if (c.Recursive[0] == '\0') {
    EXPECT_EQ(lang.Nonterminals[n].RecEdgeRoot, 0);
  } else {
    EXPECT_EQ(EdgeTree(lang, lang.Nonterminals[n].RecEdgeRoot), c.Recursive);
  }
  int32_t f = NontCode(lang, c.FollowNont);
  ASSERT_NE(f, 0) << c.FollowNont;
  EXPECT_EQ(EdgeTree(lang, lang.Nonterminals[f].FolEdgeRoot), c.Follow);
}

INSTANTIATE_TEST_SUITE_P(Cases, EdgeShapes, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.Name); });

// A bad production line stops the load at that line. The production is registered before its
// items are read, and the items before the bad one have their edges.
struct LineCase {
  const char* Name;
  const char* Config;
  const char* Productions;
  Status Want;
  int32_t Productions_;  // Productions.Last afterwards
  int32_t Edges;         // Edges.Last afterwards
};

const LineCase kLines[] = {
    {"BlankBetweenItems", "", "A ::= (x) (y)", kLeftDelimExpected, 1, 1},
    {"BlankAfterSelfReference", "", "A ::= [A] (x)", kLeftDelimExpected, 1, 0},
    {"BareName", "", "A ::= x", kLeftDelimExpected, 1, 0},
    {"StrayClosing", "", "A ::= (x))", kLeftDelimExpected, 1, 1},
    {"ClosingOfOtherKind", "", "A ::= (x)]", kLeftDelimExpected, 1, 1},
    {"NoClosing", "", "A ::= (x", kRightDelimMissing, 1, 0},
    {"SecondItemUnclosed", "", "A ::= (x)(y", kRightDelimMissing, 1, 1},
    {"WrongClosing", "", "A ::= (x]", kRightDelimMissing, 1, 0},
    {"NonterminalUnclosed", "", "A ::= [A", kRightDelimMissing, 1, 0},
    {"ActionUnclosed", "", "A ::= {act", kRightDelimMissing, 1, 0},
    {"OutTermUnclosed", "", "A ::= (x)<out", kRightDelimMissing, 1, 1},
    {"UnknownTerminal", "", "A ::= (x)(z)", kUnknownTerminal, 1, 1},
    {"TerminalCaseMatters", "", "A ::= (X)", kUnknownTerminal, 1, 0},
    {"UnknownNonterminal", "", "A ::= [B]", kUnknownNonterminal, 1, 0},
    {"UnknownOutTerm", "", "A ::= <z>", kUnknownOutTerm, 1, 0},
    {"UnknownAction", "", "A ::= {z}", kUnknownAction, 1, 0},
    {"UnknownLeftSide", "", "B ::= (x)", kUnknownNonterminal, 0, 0},
    {"LeftSideCaseMatters", "", "a ::= (x)", kUnknownNonterminal, 0, 0},
    {"NoSign", "", "A := (x)", kMissingProdSign, 0, 0},
    {"SameLineTwice", "", "A ::= (x)(y)\nA ::= (x)(y)", kProductionDefined, 1, 3},
    {"EmptyProductionTwice", "", "A ::=\nA ::=", kProductionDefined, 1, 1},
    {"ProductionsFull", "Productions = 1", "A ::= (x)\nA ::= (y)", kTooManyProductions, 1, 2},
    {"NoRoomForProductions", "Productions = 0", "A ::= (x)", kTooManyProductions, 0, 0},
    {"NoRoomForEdges", "Edges = 0", "A ::= (x)", kTooManyEdges, 1, 0},
};

class ProductionLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(ProductionLines, StopAtTheBadLine) {
  const LineCase& c = GetParam();
  LoadedLanguage l(GrammarText(c.Config, "x y eoi", "A", c.Productions, "act", "out"));
  EXPECT_EQ(l.St, c.Want) << l.Printed;
  ASSERT_NE(l.Lang, nullptr);
  EXPECT_EQ(l.Lang->Productions.Last, c.Productions_);
  EXPECT_EQ(l.Lang->Edges.Last, c.Edges);
  EXPECT_EQ(l.Lang->Views.Last, 0);  // the analysis never ran
}

INSTANTIATE_TEST_SUITE_P(Cases, ProductionLines, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ProductionText, HeldAndComparedOver150Characters) {
  std::string xs64;
  for (int i = 0; i < 64; ++i) xs64 += "(x)";
  const std::string first = "A ::= " + xs64 + "(x)";  // 201 characters
  const std::string sameStart = "A ::= " + xs64 + "(y)";
  const std::string otherStart = "A ::= (y)" + xs64;
  ASSERT_EQ(first.size(), 201u);

  LoadedLanguage dup(GrammarText("", "x y eoi", "A", first + "\n" + sameStart));
  EXPECT_EQ(dup.St, kProductionDefined);
  ASSERT_NE(dup.Lang, nullptr);
  EXPECT_EQ(dup.Lang->Productions.Last, 1);
  EXPECT_EQ(dup.Lang->Edges.Last, 66);  // 65 items and the end edge of the first line only
  EXPECT_EQ(std::string(dup.Lang->Productions[1].Text), first.substr(0, 150));

  LoadedLanguage two(GrammarText("", "x y eoi", "A", first + "\n" + otherStart));
  ASSERT_EQ(two.St, kOk) << two.Printed;
  EXPECT_EQ(two.Lang->Productions.Last, 2);
  EXPECT_EQ(std::string(two.Lang->Productions[2].Text), otherStart.substr(0, 150));
}

TEST(ProductionText, RepeatedTextGivesTheEarlierNumber) {
  LoadedLanguage l(GrammarText("", "x eoi", "A", "A ::= (x)\nA ::="));
  ASSERT_EQ(l.St, kOk) << l.Printed;
  int32_t prod = -1;
  EXPECT_EQ(ProdNew(*l.Lang, "A ::= (x)", 1, prod), kProductionDefined);
  EXPECT_EQ(prod, 1);
  EXPECT_EQ(ProdNew(*l.Lang, "A ::=", 1, prod), kProductionDefined);
  EXPECT_EQ(prod, 2);
  EXPECT_EQ(l.Lang->Productions.Last, 2);
}

// Thousands of productions: a repeat, also one that differs only after the 150th character,
// gives the number of the production it repeats, at every size on the way.
TEST(ProductionText, ThousandsOfProductions) {
  LoadedLanguage l(GrammarText("Productions = 5000\n", "x eoi", "A", "A ::= (x)"));
  ASSERT_EQ(l.St, kOk) << l.Printed;
  Language& lang = *l.Lang;
  ASSERT_EQ(lang.Productions.Last, 1);
  std::map<std::string, int32_t> numbers{{"A ::= (x)", 1}};
  const std::string pad(148, '.');
  auto textOf = [&](int i) {
    // Every third text agrees with another in its first 150 characters.
    if (i % 3 == 0) return "A " + pad + std::to_string(i % 100 + 10) + "!";
    return "A ::= (x)" + std::to_string(i / 2) + (i % 2 == 0 ? "" : " ");
  };
  for (int i = 1; i <= 4000; ++i) {
    const std::string text = textOf(i);
    auto it = numbers.find(text.substr(0, 150));
    int32_t prod = -1;
    if (it == numbers.end()) {
      ASSERT_EQ(ProdNew(lang, text.c_str(), 1, prod), kOk) << text;
      ASSERT_EQ(prod, lang.Productions.Last);
      numbers.emplace(text.substr(0, 150), prod);
    } else {
      ASSERT_EQ(ProdNew(lang, text.c_str(), 1, prod), kProductionDefined) << text;
      ASSERT_EQ(prod, it->second) << text;
    }
  }
  EXPECT_EQ(lang.Productions.Last, static_cast<int32_t>(numbers.size()));
  int32_t prod = -1;
  EXPECT_EQ(ProdNew(lang, "A ::= (x)", 1, prod), kProductionDefined);
  EXPECT_EQ(prod, 1);
}

// The edge table holds the production trees and the follow trees together; the follow trees
// are built when the section is closed, so a table that the production lines fill fails there.
struct EdgeRoom {
  const char* Name;
  bool Example;  // the worked example; otherwise S ::= [A](x), A ::= (y)
  int32_t Edges;
  Status Want;
  const char* FollowNont;
  const char* Follow;  // that nonterminal's follow tree as far as it was built
};

const EdgeRoom kEdgeRooms[] = {
    {"ExampleWith16", true, 16, kTooManyEdges, "Expr", "   (rpar){paren}\n"},
    {"ExampleWith17", true, 17, kOk, "Expr",
     "   (rpar){paren}#Term ::= (lpar)[Expr](rpar){paren} \n"},
    {"SmallWith4FailsInALine", false, 4, kTooManyEdges, "A", "   \n"},
    {"SmallWith5", false, 5, kTooManyEdges, "A", "   \n"},
    {"SmallWith6", false, 6, kTooManyEdges, "A", "   (x)\n"},
    {"SmallWith7", false, 7, kOk, "A", "   (x)#S ::= [A](x) \n"},
};

class EdgeCapacity : public ::testing::TestWithParam<EdgeRoom> {};

TEST_P(EdgeCapacity, ProductionAndFollowTreesShareTheTable) {
  const EdgeRoom& c = GetParam();
  std::string config = "Edges = " + std::to_string(c.Edges);
  LoadedLanguage l(c.Example ? Example(config)
                             : GrammarText(config, "x y eoi", "S A", "S ::= [A](x)\nA ::= (y)"));
  EXPECT_EQ(l.St, c.Want) << l.Printed;
  ASSERT_NE(l.Lang, nullptr);
  const Language& lang = *l.Lang;
  EXPECT_EQ(lang.Edges.Last, c.Edges);
  EXPECT_EQ(lang.Productions.Last, c.Example ? 4 : 2);
  EXPECT_EQ(EdgeTree(lang, lang.Nonterminals[NontCode(lang, c.FollowNont)].FolEdgeRoot), c.Follow);
  if (c.Want != kOk) {
    EXPECT_EQ(lang.Views.Last, 0);  // stopped before the views
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EdgeCapacity, ::testing::ValuesIn(kEdgeRooms),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(FollowEdges, EmptyProductionsSectionFailsInEdgeFol) {
  LoadedLanguage l(GrammarText("", "x eoi", "A", ""));
  EXPECT_EQ(l.St, kNotAllocated);
  EXPECT_EQ(l.Printed, "*** EdgeFol ***\n");
  ASSERT_NE(l.Lang, nullptr);
  EXPECT_FALSE(l.Lang->Edges.Exists());
  EXPECT_EQ(l.Lang->Views.Last, 0);
}

TEST(FollowEdges, LanguageWithoutNonterminalsFailsInMkFolEdge) {
  LoadedLanguage l(GrammarText("", "x eoi", "", ""));
  EXPECT_EQ(l.St, kNotAllocated);
  EXPECT_EQ(l.Printed, "*** MkFolEdge ***\n");
  ASSERT_NE(l.Lang, nullptr);
  EXPECT_FALSE(l.Lang->Nonterminals.Exists());
}

// A [Productions] header met while the section is current runs the analysis; the lines after
// it extend the trees, and the next header runs the analysis again over all of them, inserting
// into the follow trees, views and decision trees that the first run made.
TEST(RepeatedProductionsHeader, SecondAnalysisMergesIntoTheFirst) {
  LoadedLanguage l(GrammarText("", "a b c x eoi", "S A",
                               "S ::= [A](x)\nA ::= (a)\nA ::= (c)\n[Productions]\nA ::= (b)"));
  ASSERT_EQ(l.St, kOk) << l.Printed;
  const Language& lang = *l.Lang;
  const NontEntry& s = lang.Nonterminals[1];
  const NontEntry& a = lang.Nonterminals[2];

  EXPECT_EQ(EdgeTree(lang, a.EdgeRoot),
            "   (a)#A ::= (a) \n"
            "   (b)#A ::= (b) \n"
            "   (c)#A ::= (c) \n");
  // The follow tree of A is not copied a second time: 9 edges after the first run, then (b)
  // and its end edge.
  EXPECT_EQ(EdgeTree(lang, a.FolEdgeRoot), "   (x)#S ::= [A](x) \n");
  EXPECT_EQ(lang.Edges.Last, 11);

  // First run: S's First a, c (1, 2), NLRF and Follow lambda (3, 4), A's First a, c (5, 6),
  // NLRF and Follow x (7, 8). Second run: b joins both First views as 9 and 10.
  EXPECT_EQ(grammar::ViewTree(lang, s.First), "   (1,a)\n   (2,b)\n   (3,c)\n");
  EXPECT_EQ(grammar::ViewTree(lang, a.First), "   (1,a)\n   (2,b)\n   (3,c)\n");
  EXPECT_EQ(lang.Views.Last, 10);
  EXPECT_EQ(s.First, 1);
  EXPECT_EQ(lang.Views[1].Altr, 9);
  EXPECT_EQ(lang.Views[9].Altr, 2);
  EXPECT_EQ(a.First, 5);
  EXPECT_EQ(lang.Views[5].Altr, 10);
  EXPECT_EQ(lang.Views[10].Altr, 6);

  // First run: a and c (1, 2) for A's top list; the second adds b between them.
  EXPECT_EQ(grammar::NodeTree(lang, a.NodeRoot), "    (1:a(a))\n    (2:b(b))\n    (3:c(c))\n");
  EXPECT_EQ(lang.Nodes.Last, 3);
  EXPECT_EQ(a.NodeRoot, 1);
  EXPECT_EQ(lang.Nodes[1].Altr, 3);
  EXPECT_EQ(lang.Nodes[3].Altr, 2);
}

}  // namespace
