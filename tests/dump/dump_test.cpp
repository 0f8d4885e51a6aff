// The structure dump: edge labels, the one tree layout shared by the four tree printers, the
// path texts of the decision forest, the names of the instruction list and the points where
// DumpLang stops. Most cases build a Language record by hand so that every link is known; the
// golden dumps of whole languages are the dump_* end-to-end cases.
#include "dump/dump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

// A Language record whose tables live in vectors owned by the fixture. Tables are made only
// when a test asks for them, so "table absent" is simply a table never made.
class Record {
 public:
  Record() { strcpy(L.Name, "Mini"); }
  // The tables in L point into the vectors of this same object, so a copied record would keep
  // pointing at the storage of the record it came from.
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  // Allocates max + 1 zeroed entries because entry 0 is not handed out: the helpers below raise
  // Last first and then fill that entry, so codes run from 1 to max. Calling it again for the same
  // table wipes the entries and sets Last back to 0.
  template <class Entry>
  void Make(Table<Entry>& table, std::vector<Entry>& store, int32_t max) {
    store.assign(static_cast<size_t>(max) + 1, Entry{});
    table.Entries = store.data();
    table.Max = max;
    table.Last = 0;
  }
  void MakeEdges(int32_t max) { Make(L.Edges, edges_, max); }
  void MakeViews(int32_t max) { Make(L.Views, views_, max); }
  void MakeNodes(int32_t max) { Make(L.Nodes, nodes_, max); }
  void MakeSymbNodes(int32_t max) { Make(L.SymbNodes, symbs_, max); }
  void MakeInstructions(int32_t max) { Make(L.SemInsts, insts_, max); }

  // These four return the code of the new entry, counted from 1 in the order of the calls.
  // Expected texts such as (2:b) depend on that order, so inserting a Term call before others
  // shifts their codes.
  int32_t Term(const char* name) { return Named(L.Terminals, terms_, name); }
  int32_t Nont(const char* name) { return Named(L.Nonterminals, nonts_, name); }
  int32_t Action(const char* name) { return Named(L.Actions, actions_, name); }
  int32_t OutTerm(const char* name) { return Named(L.OutTerms, outs_, name); }
  // The table is made with room for 8 productions on first use. Last is not compared with Max
  // here, so a test has to stay within that number, and the text has to fit the Text field.
  int32_t Prod(const char* text) {
    if (!L.Productions.Exists()) Make(L.Productions, prods_, 8);
    int32_t n = ++L.Productions.Last;
    strcpy(L.Productions[n].Text, text);
    return n;
  }
  // term is stored unchecked, which lets a test enter a keyword whose terminal does not exist.
  int32_t Keyword(const char* shape, int32_t term) {
    if (!L.Keywords.Exists()) Make(L.Keywords, keywords_, 8);
    int32_t n = ++L.Keywords.Last;
    strcpy(L.Keywords[n].Shape, shape);
    L.Keywords[n].Term = term;
    return n;
  }
  // next is the first edge of the list that follows this one and altr is its next sibling; 0 ends
  // either chain. An edge starts without a decision tree, and a test that wants one sets Node
  // afterwards. Since links are codes, trees are either built from the leaves back or linked up
  // once all edges exist.
  int32_t NewEdge(int32_t kind, int32_t code, int32_t next = 0, int32_t altr = 0) {
    if (!L.Edges.Exists()) MakeEdges(64);
    int32_t e = ++L.Edges.Last;
    L.Edges[e] = Edge{next, altr, 0, code, kind};
    return e;
  }
  int32_t NewView(int32_t term, int32_t next = 0, int32_t altr = 0) {
    if (!L.Views.Exists()) MakeViews(16);
    int32_t v = ++L.Views.Last;
    L.Views[v] = View{next, altr, term};
    return v;
  }
  int32_t NewNode(int32_t term, int32_t edge, int32_t next = 0, int32_t altr = 0) {
    if (!L.Nodes.Exists()) MakeNodes(16);
    int32_t n = ++L.Nodes.Last;
    L.Nodes[n] = Node{next, altr, term, edge};
    return n;
  }
  // A term of 0 marks a character that does not complete a symbol, so its label shows the
  // character alone.
  int32_t NewSymb(char c, int32_t term, int32_t next = 0, int32_t altr = 0) {
    if (!L.SymbNodes.Exists()) MakeSymbNodes(16);
    int32_t n = ++L.SymbNodes.Last;
    L.SymbNodes[n] = SymbNode{static_cast<signed char>(c), term, next, altr};
    return n;
  }
  // The reference stays valid while more instructions are added, because the vector is sized once,
  // for 32 instructions, and does not grow. The entry starts zeroed, and zero operands and a zero
  // value type are printed as dashes, so tests set only the fields they care about.
  SemInstr& Instr() {
    if (!L.SemInsts.Exists()) MakeInstructions(32);
    return L.SemInsts[++L.SemInsts.Last];
  }

  // Value-initialised, so at the start no table exists, all roots and codes are 0 and the optional
  // settings are off.
  Language L{};

 private:
  // The table gets 64 entries on first use, which is why a record whose Max is not overwritten
  // shows Max = 64 in its dump. The name is copied with strcpy and must fit the Name field.
  template <class Entry>
  int32_t Named(Table<Entry>& table, std::vector<Entry>& store, const char* name) {
    if (!table.Exists()) Make(table, store, 64);
    int32_t n = ++table.Last;
    strcpy(table[n].Name, name);
    return n;
  }

  std::vector<TermEntry> terms_;
  std::vector<NontEntry> nonts_;
  std::vector<ActionEntry> actions_;
  std::vector<OutTermEntry> outs_;
  std::vector<Production> prods_;
  std::vector<KeywordEntry> keywords_;
  std::vector<Edge> edges_;
  std::vector<View> views_;
  std::vector<Node> nodes_;
  std::vector<SymbNode> symbs_;
  std::vector<SemInstr> insts_;
};

// Runs one printer and returns what it printed.
std::string Printed(const std::function<Status()>& print, Status* st) {
  // The capture has to exist before print runs, since the printers write to the test console and
  // not to a string. The status goes out through st because the return value is the text, and a
  // failing printer may still have printed part of it.
  ConsoleCapture capture;
  *st = print();
  return capture.Take();
}

// `text` with the first `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  // A missing `from` marks the test as failed but does not stop it; the text then comes back
  // unchanged, so the comparison that follows fails too and shows the whole string.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string Label(const Language& lang, int32_t kind, int32_t code, Status* st) {
  // One byte more than the longest label, for the terminator. The buffer starts empty so that it
  // can be returned as a string even when EdgeLabel fails without writing to it.
  char out[kLabelMax + 1] = "";
  *st = EdgeLabel(lang, kind, code, out);
  return out;
}

// ---- EdgeLabel ----

// One record with one entry of every table an edge can name.
class EdgeLabelTest : public ::testing::Test {
 protected:
  // The order sets the codes the tests use: x is terminal 1 and plus is terminal 2, while the
  // other tables hold just code 1.
  void SetUp() override {
    r.Term("x");
    r.Term("plus");
    r.Nont("Expr");
    r.Action("act");
    r.OutTerm("add");
    r.Prod("Expr ::= (x)");
  }
  Record r;
};

TEST_F(EdgeLabelTest, DelimitersAndTextOfEveryKind) {
  struct Case {
    int32_t Kind, Code;
    const char* Want;
  };
  // Kind 0 ignores its code, hence the 77 that no table holds. The label of an end edge is # plus
  // the production text plus one space, and that space shows up again in the trees and path texts
  // further down.
  const Case cases[] = {
      {0, 0, "!--!"},
      {0, 77, "!--!"},
      {kTermEdge, 1, "(x)"},
      {kTermEdge, 2, "(plus)"},
      {kNontEdge, 1, "[Expr]"},
      {kActionEdge, 1, "{act}"},
      {kOutTermEdge, 1, "<add>"},
      {kEndEdge, 1, "#Expr ::= (x) "},
  };
  for (const Case& c : cases) {
    Status st;
    EXPECT_EQ(Label(r.L, c.Kind, c.Code, &st), c.Want) << "kind " << c.Kind;
    EXPECT_EQ(st, kOk) << "kind " << c.Kind;
  }
}

TEST_F(EdgeLabelTest, KindZeroNeedsNoTableAtAll) {
  Language empty{};
  Status st;
  EXPECT_EQ(Label(empty, 0, 5, &st), "!--!");
  EXPECT_EQ(st, kOk);
}

// Two terminals are entered in a table of 64, so code 3 lies in valid storage and would read an
// empty name. Only a comparison with Last turns it into kBadTerminalCode.
TEST_F(EdgeLabelTest, CodesAreCheckedAgainstLastNotMax) {
  struct Case {
    int32_t Kind, Code;
    Status Want;
  };
  // Each table holds fewer entries than its capacity, so Last + 1 is still inside the storage.
  const Case cases[] = {
      {kTermEdge, 0, kBadTerminalCode},    {kTermEdge, 3, kBadTerminalCode},
      {kTermEdge, -1, kBadTerminalCode},   {kNontEdge, 0, kBadNonterminalCode},
      {kNontEdge, 2, kBadNonterminalCode}, {kActionEdge, 0, kBadActionCode},
      {kActionEdge, 2, kBadActionCode},    {kOutTermEdge, 0, kBadOutTermCode},
      {kOutTermEdge, 2, kBadOutTermCode},
  };
  for (const Case& c : cases) {
    Status st;
    Label(r.L, c.Kind, c.Code, &st);
    EXPECT_EQ(st, c.Want) << "kind " << c.Kind << " code " << c.Code;
  }
}

// Code 0 would be refused in most of these tables for its own sake, so getting kNotAllocated for
// both 0 and 1 shows that the table is looked at first. The loop relies on the edge kinds being
// consecutive numbers.
TEST_F(EdgeLabelTest, AMissingTableComesBeforeTheCodeCheck) {
  Language empty{};
  for (int32_t kind = kTermEdge; kind <= kEndEdge; ++kind) {
    for (int32_t code : {0, 1}) {
      Status st;
      Label(empty, kind, code, &st);
      EXPECT_EQ(st, kNotAllocated) << "kind " << kind << " code " << code;
    }
  }
}

TEST_F(EdgeLabelTest, AnEndEdgeIsNotCheckedAgainstTheProductionCount) {
  // Production 2 is inside the table but was never entered: its text is empty.
  Status st;
  // The zeroed entry has an empty text, which leaves just the # and the closing space.
  EXPECT_EQ(Label(r.L, kEndEdge, 2, &st), "# ");
  EXPECT_EQ(st, kOk);
}

TEST_F(EdgeLabelTest, LongestNameGivesItsWholeLabel) {
  const char* name = "abcdefghijklmnopqrstuvwxy";  // 25 characters, the longest name
  int32_t t = r.Term(name);
  Status st;
  EXPECT_EQ(Label(r.L, kTermEdge, t, &st), std::string("(") + name + ")");
  EXPECT_EQ(st, kOk);
}

// An unknown kind is no error to EdgeLabel: it gives a fixed text and kOk, so a caller cannot
// detect such an edge by the status.
TEST_F(EdgeLabelTest, KindsThatAreNeverCreatedReadNotFinished) {
  Status st;
  EXPECT_EQ(Label(r.L, 6, 1, &st), "Not Finished");
  EXPECT_EQ(st, kOk);
}

// ---- The tree layout ----

// The lead-in goes before the first sibling only, later siblings start in the column, a child
// list continues its parent's line, and its later members line up under its first member.
TEST(TreeLayout, EdgeTreeLeadInColumnAndChildren) {
  // The edges are created first, in reading order, and linked afterwards, because e1 needs the
  // codes of edges that do not exist when it is made.
  Record r;
  int32_t a = r.Term("a");
  int32_t s = r.Nont("S");
  int32_t act = r.Action("act");
  int32_t out = r.OutTerm("out");
  int32_t p = r.Prod("S ::= (a)");
  // (a) -> { [S] -> #S, {act} },  <out> -> #S
  int32_t e1 = r.NewEdge(kTermEdge, a);
  int32_t e2 = r.NewEdge(kNontEdge, s);
  int32_t e3 = r.NewEdge(kEndEdge, p);
  int32_t e4 = r.NewEdge(kActionEdge, act);
  int32_t e5 = r.NewEdge(kOutTermEdge, out);
  int32_t e6 = r.NewEdge(kEndEdge, p);
  r.L.Edges[e1].Next = e2;
  r.L.Edges[e1].Altr = e5;
  r.L.Edges[e2].Next = e3;
  r.L.Edges[e2].Altr = e4;
  r.L.Edges[e5].Next = e6;

  Status st;
  // The last two arguments are the lead-in, 2, and the column, 5. The sibling <out> starts at
  // column 5. The children of (a) get column 5 plus the label width 3, so {act} stands at 8,
  // although [S] itself was printed at 2 + 3 = 5. Children line up under the first one only when
  // lead-in and column are equal, as in the second call.
  EXPECT_EQ(Printed([&] { return DumpEdgeTree(TestCon(), r.L, e1, 2, 5); }, &st),
            "  (a)[S]#S ::= (a) \n"
            "        {act}\n"
            "     <out>#S ::= (a) \n");
  EXPECT_EQ(st, kOk);
  EXPECT_EQ(Printed([&] { return DumpEdgeTree(TestCon(), r.L, e1, 0, 0); }, &st),
            "(a)[S]#S ::= (a) \n"
            "   {act}\n"
            "<out>#S ::= (a) \n");
  EXPECT_EQ(st, kOk);
}

TEST(TreeLayout, EmptyTopOfEachPrinter) {
  Record r;
  // Needed by the DumpSymb call at the end, which asks for a terminal table even when the tree is
  // empty.
  r.Term("a");
  Status st;
  // Edge and view trees print the lead-in and a line feed, even with no table at all.
  EXPECT_EQ(Printed([&] { return DumpEdgeTree(TestCon(), r.L, 0, 3, 3); }, &st), "   \n");
  EXPECT_EQ(st, kOk);
  EXPECT_EQ(Printed([&] { return DumpEdgeTree(TestCon(), r.L, 0, 0, 7); }, &st), "\n");
  EXPECT_EQ(st, kOk);
  EXPECT_EQ(Printed([&] { return DumpViewTree(TestCon(), r.L, 0, 4, 1); }, &st), "    \n");
  EXPECT_EQ(st, kOk);
  // A node tree prints nothing, a symbol tree a line feed.
  r.MakeNodes(1);
  EXPECT_EQ(Printed([&] { return DumpNodeTree(TestCon(), r.L, 0, 4, 4); }, &st), "");
  EXPECT_EQ(st, kOk);
  r.MakeSymbNodes(1);
  EXPECT_EQ(Printed([&] { return DumpSymb(TestCon(), r.L, 0, 1, 1); }, &st), "\n");
  EXPECT_EQ(st, kOk);
}

TEST(TreeLayout, ViewTreeLabels) {
  Record r;
  int32_t a = r.Term("a");
  int32_t bb = r.Term("bb");
  // lambda, (1,a) -> { lambda, (2,bb) }, (2,bb)
  int32_t v4 = r.NewView(bb);
  int32_t v5 = r.NewView(0);
  int32_t v6 = r.NewView(bb);
  r.L.Views[v5].Altr = v6;
  int32_t v2 = r.NewView(a, v5, v4);
  int32_t v1 = r.NewView(0, 0, v2);
  Status st;
  EXPECT_EQ(Printed([&] { return DumpViewTree(TestCon(), r.L, v1, 3, 3); }, &st),
            "   <lambda>\n"
            "   (1,a)<lambda>\n"
            "        (2,bb)\n"
            "   (2,bb)\n");
  EXPECT_EQ(st, kOk);
}

TEST(TreeLayout, NodeTreeLabelsWithAndWithoutEdge) {
  Record r;
  int32_t a = r.Term("a");
  int32_t b = r.Term("b");
  int32_t s = r.Nont("S");
  int32_t p = r.Prod("S ::= (a)");
  int32_t ea = r.NewEdge(kTermEdge, a);
  int32_t es = r.NewEdge(kNontEdge, s);
  int32_t ep = r.NewEdge(kEndEdge, p);
  // (1:a) undecided -> { (1:a[S]), (2:b#S ::= (a) ) },  (2:b(a))
  int32_t n3 = r.NewNode(b, ep);
  int32_t n2 = r.NewNode(a, es, 0, n3);
  int32_t n4 = r.NewNode(b, ea);
  int32_t n1 = r.NewNode(a, 0, n2, n4);
  Status st;
  EXPECT_EQ(Printed([&] { return DumpNodeTree(TestCon(), r.L, n1, 4, 4); }, &st),
            "    (1:a)(1:a[S])\n"
            "         (2:b#S ::= (a) )\n"
            "    (2:b(a))\n");
  EXPECT_EQ(st, kOk);
}

// Unlike DumpEdgeTree, which passes the failure on, DumpNodeTree drops the label and returns kOk.
// The node then looks the same as one without an edge.
TEST(TreeLayout, NodeTreeIgnoresAFailingEdgeLabel) {
  Record r;
  int32_t a = r.Term("a");
  int32_t bad = r.NewEdge(kTermEdge, 9);  // no terminal 9
  int32_t n = r.NewNode(a, bad);
  Status st;
  EXPECT_EQ(Printed([&] { return DumpNodeTree(TestCon(), r.L, n, 2, 2); }, &st), "  (1:a)\n");
  EXPECT_EQ(st, kOk);
}

TEST(TreeLayout, SymbolTreeLabels) {
  Record r;
  // x and y take codes 1 and 2, so LT, LE and NE are 3, 4 and 5, the numbers in the expected
  // labels.
  r.Term("x");
  r.Term("y");
  int32_t lt = r.Term("LT");
  int32_t le = r.Term("LE");
  int32_t ne = r.Term("NE");
  // `<`:LT(3) -> { `=`:LE(4), `>`:NE(5) },  `.` (no symbol) -> `.`:LE(4)
  int32_t gt = r.NewSymb('>', ne);
  int32_t eq = r.NewSymb('=', le, 0, gt);
  int32_t dot2 = r.NewSymb('.', le);
  int32_t dot = r.NewSymb('.', 0, dot2);
  int32_t less = r.NewSymb('<', lt, eq, dot);
  Status st;
  // The label `<`:LT(3) is 9 characters wide, so its second child starts at column 1 + 9 = 10. The
  // first dot has terminal 0 and prints without a colon, name or code.
  EXPECT_EQ(Printed([&] { return DumpSymb(TestCon(), r.L, less, 1, 1); }, &st),
            " `<`:LT(3)`=`:LE(4)\n"
            "          `>`:NE(5)\n"
            " `.``.`:LE(4)\n");
  EXPECT_EQ(st, kOk);
}

// ---- The checks of the tree printers ----

TEST(TreeChecks, EdgeTree) {
  Record r;
  int32_t a = r.Term("a");
  Status st;
  // No edge table: 83 before anything is printed.
  EXPECT_EQ(Printed([&] { return DumpEdgeTree(TestCon(), r.L, 1, 3, 3); }, &st), "");
  EXPECT_EQ(st, kNotAllocated);

  // This call also makes the edge table. It has room for 64 edges but Last is 1, so root 2 is
  // refused although its storage exists.
  int32_t e1 = r.NewEdge(kTermEdge, a);
  EXPECT_EQ(Printed([&] { return DumpEdgeTree(TestCon(), r.L, 2, 3, 3); }, &st), "");
  EXPECT_EQ(st, kBadEdgeCode);
  EXPECT_EQ(Printed([&] { return DumpEdgeTree(TestCon(), r.L, -1, 3, 3); }, &st), "");
  EXPECT_EQ(st, kBadEdgeCode);
  // A child link out of range stops after the parent's label.
  r.L.Edges[e1].Next = 5;
  EXPECT_EQ(Printed([&] { return DumpEdgeTree(TestCon(), r.L, e1, 3, 3); }, &st), "   (a)");
  EXPECT_EQ(st, kBadEdgeCode);
  // A label that cannot be built passes its status on.
  int32_t e2 = r.NewEdge(kTermEdge, 4);
  EXPECT_EQ(Printed([&] { return DumpEdgeTree(TestCon(), r.L, e2, 3, 3); }, &st), "");
  EXPECT_EQ(st, kBadTerminalCode);
}

TEST(TreeChecks, ViewTree) {
  Record r;
  int32_t a = r.Term("a");
  Status st;
  EXPECT_EQ(Printed([&] { return DumpViewTree(TestCon(), r.L, 1, 3, 3); }, &st), "");
  EXPECT_EQ(st, kNotAllocated);
  int32_t v = r.NewView(a);
  EXPECT_EQ(Printed([&] { return DumpViewTree(TestCon(), r.L, 2, 3, 3); }, &st), "");
  EXPECT_EQ(st, kBadViewCode);
  // As with edges, only Last counts: view 9 lies inside the 16 entries of the table but was not
  // entered.
  r.L.Views[v].Next = 9;
  EXPECT_EQ(Printed([&] { return DumpViewTree(TestCon(), r.L, v, 3, 3); }, &st), "   (1,a)");
  EXPECT_EQ(st, kBadViewCode);
}

// Edge and view trees accept root 0 without a table; a node tree does not, and this is what stops
// a forest dump on a record that has no nodes.
TEST(TreeChecks, NodeTreeNeedsItsTableEvenWhenEmpty) {
  Record r;
  r.Term("a");
  Status st;
  EXPECT_EQ(Printed([&] { return DumpNodeTree(TestCon(), r.L, 0, 4, 4); }, &st), "");
  EXPECT_EQ(st, kNotAllocated);
}

TEST(TreeChecks, SymbolTreeNamesWhatIsMissing) {
  struct Case {
    bool Symbols, Terminals;
    const char* Want;
  };
  const Case cases[] = {
      {false, true, "*** DumpSymb ***\n Symbol space\n"},
      {true, false, "*** DumpSymb ***\n Terminal space\n"},
      {false, false, "*** DumpSymb ***\n Symbol space\n Terminal space\n"},
  };
  for (const Case& c : cases) {
    Record r;
    // The symbol made here gets code 1, so in the case without terminals root 1 is a valid node
    // and the missing terminal table is the sole reason for the failure.
    if (c.Symbols) r.NewSymb('+', 0);
    if (c.Terminals) r.Term("a");
    // Both roots give the same text, because the tables are checked before the root is looked at.
    // Each missing table adds its own line, and one is enough for kNotAllocated.
    for (int32_t root : {0, 1}) {
      Status st;
      EXPECT_EQ(Printed([&] { return DumpSymb(TestCon(), r.L, root, 1, 1); }, &st), c.Want);
      EXPECT_EQ(st, kNotAllocated);
    }
  }
}

// ---- The decision forest ----

TEST(NodeForest, PathTextsOfTheWorkedExample) {
  LoadedLanguage lang(ReadFile(QUILLOP_SOURCE_DIR "/examples/sums.lng"));
  // A fatal check, since the lines after it read the loaded tables directly. The name check below
  // does the same for the assumption that Term is nonterminal 2.
  ASSERT_EQ(lang.St, kOk);
  const NontEntry& term = lang.Lang->Nonterminals[2];
  ASSERT_STREQ(term.Name, "Term");
  // A path handed in is the prefix of every header and is given back unchanged.
  char path[4096] = "<at>";
  Status st;
  std::string out = Printed(
      [&] { return DumpNodeForest(TestCon(), *lang.Lang, term.EdgeRoot, term.NodeRoot, path, 4); },
      &st);
  EXPECT_EQ(st, kOk);
  // Each list gets a header with the path that leads to it, even the empty list after an end edge.
  // The walk goes down before it goes sideways, so everything behind (num) comes before (lpar).
  // The decision tree, where there is one, stands directly under the header of its list.
  EXPECT_EQ(out,
            "   <at>:\n"
            "    (1:num(num))\n"
            "    (3:lpar(lpar))\n"
            "   <at>(num):\n"
            "   <at>(num){wnum}:\n"
            "   <at>(num){wnum}#Term ::= (num){wnum} :\n"
            "   <at>(lpar):\n"
            "   <at>(lpar)[Expr]:\n"
            "   <at>(lpar)[Expr](rpar):\n"
            "   <at>(lpar)[Expr](rpar)#Term ::= (lpar)[Expr](rpar) :\n");
  EXPECT_STREQ(path, "<at>");
}

TEST(NodeForest, NodeTreesOfInnerListsUnderTheirPath) {
  Record r;
  int32_t a = r.Term("a");
  int32_t b = r.Term("b");
  int32_t p1 = r.Prod("S ::= (a)(b)");
  int32_t p2 = r.Prod("S ::= (a)");
  // (a) -> { (b) -> #1, #2 } with a decision tree on the list after (a).
  int32_t end2 = r.NewEdge(kEndEdge, p2);
  int32_t end1 = r.NewEdge(kEndEdge, p1);
  int32_t eb = r.NewEdge(kTermEdge, b, end1, end2);
  int32_t ea = r.NewEdge(kTermEdge, a, eb);
  int32_t n2 = r.NewNode(b, eb);
  int32_t n1 = r.NewNode(a, end2, 0, n2);
  // The tree that chooses within a list hangs on the edge leading to that list, here (a), and not
  // on the members of the list. The top list has no such edge, so its tree is passed as an
  // argument, 0 in the call below.
  r.L.Edges[ea].Node = n1;
  char path[4096] = "";
  Status st;
  EXPECT_EQ(Printed([&] { return DumpNodeForest(TestCon(), r.L, ea, 0, path, 0); }, &st),
            "   :\n"
            "   (a):\n"
            "    (1:a#S ::= (a) )\n"
            "    (2:b(b))\n"
            "   (a)(b):\n"
            "   (a)(b)#S ::= (a)(b) :\n"
            "   (a)#S ::= (a) :\n");
  EXPECT_EQ(st, kOk);
  EXPECT_STREQ(path, "");
}

TEST(NodeForest, StopsAtTheFirstFailure) {
  Record r;
  int32_t a = r.Term("a");
  int32_t bad = r.NewEdge(kTermEdge, 7);  // no terminal 7
  // The broken edge is the second sibling, so the walk has to finish with (a) before it reaches
  // it.
  int32_t ea = r.NewEdge(kTermEdge, a, 0, bad);
  char path[4096] = "";
  Status st;
  // Without a node table the header of the first list is the last line.
  EXPECT_EQ(Printed([&] { return DumpNodeForest(TestCon(), r.L, ea, 0, path, 0); }, &st), "   :\n");
  EXPECT_EQ(st, kNotAllocated);
  // With it, the walk goes on to the edge whose label cannot be built.
  r.MakeNodes(1);
  EXPECT_EQ(Printed([&] { return DumpNodeForest(TestCon(), r.L, ea, 0, path, 0); }, &st),
            "   :\n"
            "   (a):\n");
  EXPECT_EQ(st, kBadTerminalCode);
}

TEST(NodeForest, PathLongerThan999CharactersIsPrintedWhole) {
  Record r;
  r.MakeEdges(64);
  r.MakeNodes(1);
  std::string path;
  std::string want = "   :\n";
  int32_t first = 0;
  int32_t previous = 0;
  // Each label is 25 + 2 = 27 characters, so 40 of them make 1080, and the end edge adds 12 for a
  // path of 1092. That is above 999 and still well inside the 4096-byte buffer. The 40 terminals
  // and 41 edges also fit the 64 entries of their tables.
  for (int i = 0; i < 40; ++i) {
    std::string name = "terminal-" + std::to_string(100 + i) + "-xxxxxxxxxxxx";  // 25 characters
    ASSERT_EQ(name.size(), 25u);
    int32_t e = r.NewEdge(kTermEdge, r.Term(name.c_str()));
    // The edges form a single chain through Next, so each header is the one before it plus one
    // label.
    if (previous != 0) r.L.Edges[previous].Next = e;
    if (first == 0) first = e;
    previous = e;
    path += "(" + name + ")";
    want += "   " + path + ":\n";
  }
  r.L.Edges[previous].Next = r.NewEdge(kEndEdge, r.Prod("S ::= long"));
  path += "#S ::= long ";
  want += "   " + path + ":\n";
  ASSERT_GT(path.size(), 999u);

  char buffer[4096] = "";
  Status st;
  EXPECT_EQ(Printed([&] { return DumpNodeForest(TestCon(), r.L, first, 0, buffer, 0); }, &st),
            want);
  EXPECT_EQ(st, kOk);
}

// ---- DumpLang ----

// A small record that DumpLang prints to the end: two terminals, one nonterminal without
// productions, a keyword, an action and an instruction.
class DumpLangTest : public ::testing::Test {
 protected:
  void SetUp() override { Build(r); }

  // Static and given its record, so that the table-driven tests can build a new one for each case
  // instead of changing the shared r.
  static void Build(Record& r) {
    r.L.Lookahead = 1;
    r.L.EoiCode = 2;
    r.Term("a");
    r.Term("eoi");
    // Only the number in the dump changes. Term has already allocated 64 entries, so the storage
    // is larger than Max says. This and the similar lines below must come after the call that
    // makes the table, which sets Max itself.
    r.L.Terminals.Max = 4;
    r.Nont("S");
    r.L.Nonterminals.Max = 2;
    r.Keyword("x", 1);
    r.L.Keywords.Max = 2;
    r.Action("act");
    r.L.Actions.Max = 2;
    // The forest of S is empty, but its dump still asks for a node table; without one DumpLang
    // would stop right after the header.
    r.MakeNodes(1);
    r.Instr().Opcode = 6;
    r.L.SemInsts.Max = 1;
  }

  // The whole dump of the record up to and including `marker`.
  static std::string Upto(const std::string& marker) {
    // find takes the first match, so a marker must be long enough to be unique. "Keywords:\n"
    // works because the count line goes on with a space instead of a line feed.
    size_t at = kFull.find(marker);
    EXPECT_NE(at, std::string::npos) << marker;
    return kFull.substr(0, at + marker.size());
  }

  static const std::string kFull;
  Record r;
};

// The tests below derive their expected texts from this string by cutting or replacing, so a
// change in the format is made here once. There is no symbol tree section because SymbRoot is 0.
const std::string DumpLangTest::kFull =
    "Language name = 'Mini'\n"
    " Lookahead = 1\n"
    " Extensible = False\n"
    " UseChars = False\n"
    " UseStrings = False\n"
    " EoiCode = 2\n"
    "Terminals: Last = 2, Max = 4\n"
    "Nonterminals: Last = 1, Max = 2\n"
    "Output terminals: Last = 0, Max = 0\n"
    "Semantic actions: Last = 1, Max = 2\n"
    "Productions: Last = 0, Max = 0\n"
    "Keywords: Last = 1, Max = 2\n"
    "Edges: Last = 0, Max = 0\n"
    "Views: Last = 0, Max = 0\n"
    "Nodes: Last = 0, Max = 1\n"
    "Instructions: Last = 1, Max = 1\n"
    "Terminal names:\n"
    " 'a'\n"
    " 'eoi'\n"
    "Nonterminal names & numeric info:\n"
    " ### First Follow DLRF NLRF Name\n"
    "   1     0      0    0    0 'S'\n"
    "Keywords:\n"
    " 'x' = a\n"
    "Production trees:\n"
    " S:\n"
    "   \n"
    "  follow:\n"
    "   \n"
    "Lookahead functions:\n"
    " S:\n"
    "  First\n"
    "   \n"
    "  NLRF\n"
    "   \n"
    "  Follow\n"
    "   \n"
    "Full nonterminal forest:\n"
    " S:\n"
    "   :\n"
    "\n"
    "Semantic actions:\n"
    " act:0\n"
    "\n"
    "Semantic instructions:\n"
    " 1:return -, -, -, -\n";

TEST_F(DumpLangTest, PrintsEverythingInOrder) {
  Status st;
  EXPECT_EQ(Printed([&] { return DumpLang(TestCon(), r.L); }, &st), kFull);
  EXPECT_EQ(st, kOk);
}

TEST_F(DumpLangTest, FlagsReadTrueAndFalse) {
  r.L.Extensible = 1;
  r.L.UseStrings = 1;
  Status st;
  std::string out = Printed([&] { return DumpLang(TestCon(), r.L); }, &st);
  // Cut before EoiCode, since only the flag lines differ from kFull.
  EXPECT_EQ(out.substr(0, out.find("EoiCode")),
            "Language name = 'Mini'\n"
            " Lookahead = 1\n"
            " Extensible = True\n"
            " UseChars = False\n"
            " UseStrings = True\n"
            " ");
}

// The lexer's optional settings show after EoiCode, each only when set; without them the
// block is as it always was (PrintsEverythingInOrder).
TEST_F(DumpLangTest, LexerSettingsEndTheLanguageBlock) {
  struct Case {
    std::function<void(Language&)> Set;
    const char* Lines;
  };
  const Case cases[] = {
      {[](Language& l) { strcpy(l.LineComment[0], "//"); }, " LineComment = //\n"},
      {[](Language& l) {
         strcpy(l.LineComment[0], ";");
         strcpy(l.LineComment[1], "#");
       },
       " LineComment = ; #\n"},
      {[](Language& l) {
         strcpy(l.BlockComment[0], "(*");
         strcpy(l.BlockComment[1], "*)");
         l.NestedComments = 1;
       },
       " BlockComment = (* *)\n NestedComments = True\n"},
      {[](Language& l) {
         strcpy(l.IdChars, "_-");
         strcpy(l.IdStart, "$");
       },
       " IdChars = _-\n IdStart = $\n"},
      {[](Language& l) {
         l.Escapes = 1;
         l.LineEnds = 1;
         l.EolCode = 1;
       },
       " Escapes = True\n LineEnds = True\n EolCode = 1\n"},
      {[](Language& l) {
         l.KeywordCase = kKeywordCaseIgnore;
         l.Numbers = kNumbersC;
         l.NumberOverflow = kOverflowError;
       },
       " KeywordCase = ignore\n Numbers = c\n NumberOverflow = error\n"},
  };
  // The settings are expected exactly between these two halves, so the comparison also shows that
  // setting them changes nothing in the rest of the dump.
  const std::string head = Upto(" EoiCode = 2\n");
  const std::string rest = kFull.substr(head.size());
  for (const Case& c : cases) {
    Record one;
    Build(one);
    c.Set(one.L);
    Status st;
    EXPECT_EQ(Printed([&] { return DumpLang(TestCon(), one.L); }, &st), head + c.Lines + rest);
    EXPECT_EQ(st, kOk);
  }
}

TEST_F(DumpLangTest, StopsWhereAPrinterFails) {
  struct Case {
    const char* Name;
    std::function<void(Record&)> Break;
    std::string Want;
    Status St;
  };
  // Each Want ends with the last text written before the failure. Clearing Entries leaves Last and
  // Max alone, so the counts at the top stay as in kFull. Where a case changes a printed number,
  // Replaced adjusts that line, for example First from 0 to 1 in the row of S.
  const Case cases[] = {
      {"terminal table absent", [](Record& r) { r.L.Terminals.Entries = nullptr; },
       Upto("Terminal names:\n"), kNotAllocated},
      {"nonterminal table absent", [](Record& r) { r.L.Nonterminals.Entries = nullptr; },
       Upto(" ### First Follow DLRF NLRF Name\n"), kNotAllocated},
      {"keyword table absent", [](Record& r) { r.L.Keywords.Entries = nullptr; },
       Upto("Keywords:\n"), kNotAllocated},
      {"keyword of terminal 0", [](Record& r) { r.L.Keywords[1].Term = 0; }, Upto("Keywords:\n"),
       kBadTerminalCode},
      {"keyword of a terminal above Last", [](Record& r) { r.L.Keywords[1].Term = 3; },
       Upto("Keywords:\n"), kBadTerminalCode},
      {"second keyword broken",
       [](Record& r) {
         // Entry 2 is within the allocated storage. Keyword 1 is still printed in full, while
         // nothing of keyword 2 appears, because its terminal is checked before its line is
         // written.
         r.L.Keywords.Last = 2;
         r.L.Keywords[2].Term = 9;
         strcpy(r.L.Keywords[2].Shape, "y");
       },
       Replaced(Upto(" 'x' = a\n"), "Keywords: Last = 1", "Keywords: Last = 2"), kBadTerminalCode},
      {"edge tree without edge table", [](Record& r) { r.L.Nonterminals[1].EdgeRoot = 1; },
       Upto("Production trees:\n S:\n"), kNotAllocated},
      {"view tree without view table", [](Record& r) { r.L.Nonterminals[1].First = 1; },
       Replaced(Upto("Lookahead functions:\n S:\n  First\n"), "   1     0      0",
                "   1     1      0"),
       kNotAllocated},
      {"forest without node table", [](Record& r) { r.L.Nodes.Entries = nullptr; },
       Upto("Full nonterminal forest:\n S:\n   :\n"), kNotAllocated},
      {"symbol tree without symbol table", [](Record& r) { r.L.SymbRoot = 1; },
       Upto("Full nonterminal forest:\n S:\n   :\n") +
           "\nSymbol definition tree:\n*** DumpSymb ***\n Symbol space\n",
       kNotAllocated},
      {"action table absent", [](Record& r) { r.L.Actions.Entries = nullptr; },
       Upto("\nSemantic actions:\n"), kNotAllocated},
  };
  for (const Case& c : cases) {
    Record broken;
    Build(broken);
    c.Break(broken);
    Status st;
    EXPECT_EQ(Printed([&] { return DumpLang(TestCon(), broken.L); }, &st), c.Want) << c.Name;
    EXPECT_EQ(st, c.St) << c.Name;
  }
}

// A language whose loading stopped in the terminal section: no nonterminal table, so the
// dump ends before the forest heading.
TEST(DumpLangStops, NoForestHeadingWithoutNonterminalTable) {
  // Last is 0 in the missing tables, so their sections print just the headings and raise no error.
  // The dump gets as far as the lookahead heading, and only the forest then insists on a
  // nonterminal table. Max = 64 is the size Term gives its table.
  Record bare;
  bare.Term("a");
  Status st;
  EXPECT_EQ(Printed([&] { return DumpLang(TestCon(), bare.L); }, &st),
            "Language name = 'Mini'\n"
            " Lookahead = 0\n"
            " Extensible = False\n"
            " UseChars = False\n"
            " UseStrings = False\n"
            " EoiCode = 0\n"
            "Terminals: Last = 1, Max = 64\n"
            "Nonterminals: Last = 0, Max = 0\n"
            "Output terminals: Last = 0, Max = 0\n"
            "Semantic actions: Last = 0, Max = 0\n"
            "Productions: Last = 0, Max = 0\n"
            "Keywords: Last = 0, Max = 0\n"
            "Edges: Last = 0, Max = 0\n"
            "Views: Last = 0, Max = 0\n"
            "Nodes: Last = 0, Max = 0\n"
            "Instructions: Last = 0, Max = 0\n"
            "Terminal names:\n"
            " 'a'\n"
            "Nonterminal names & numeric info:\n"
            " ### First Follow DLRF NLRF Name\n"
            "Keywords:\n"
            "Production trees:\n"
            "Lookahead functions:\n");
  EXPECT_EQ(st, kNotAllocated);
}

TEST_F(DumpLangTest, OptionalPartsAreLeftOutAndInstructionsHeadingStays) {
  // No actions, and an instruction count without a table: only the heading of the list.
  r.L.Actions = Table<ActionEntry>{};
  r.L.SemInsts.Entries = nullptr;
  Status st;
  std::string want = Upto("Full nonterminal forest:\n S:\n   :\n") + "\nSemantic instructions:\n";
  want =
      Replaced(want, "Semantic actions: Last = 1, Max = 2", "Semantic actions: Last = 0, Max = 0");
  EXPECT_EQ(Printed([&] { return DumpLang(TestCon(), r.L); }, &st), want);
  EXPECT_EQ(st, kOk);
}

// ---- The names in the instruction list ----

std::string InstructionList(Record& r) {
  // Only the forest heading is needed before the list: no nonterminals at all.
  r.Nont("unused");
  r.L.Nonterminals.Last = 0;
  Status st;
  std::string out = Printed([&] { return DumpLang(TestCon(), r.L); }, &st);
  EXPECT_EQ(st, kOk);
  const std::string heading = "\nSemantic instructions:\n";
  size_t at = out.find(heading);
  // If the heading is missing, the whole dump is returned, so the failing comparison shows what
  // was printed instead.
  return at == std::string::npos ? out : out.substr(at + heading.size());
}

TEST(InstructionNames, Mnemonics) {
  // Codes 0 and 8 and codes above 14 have no mnemonic; 0 is the empty entry of the table.
  const char* const want[] = {"",
                              "pop",
                              "push",
                              "copy",
                              "move",
                              "put",
                              "return",
                              "fetch",
                              "*** unknown ***",
                              "add",
                              "sub",
                              "mul",
                              "writeln",
                              "spaces",
                              "gen",
                              "*** unknown ***"};
  Record r;
  std::string expected;
  for (int32_t code = 0; code <= 15; ++code) {
    r.Instr().Opcode = code;
    expected += " " + std::to_string(code + 1) + ":" + want[code] + " -, -, -, -\n";
  }
  EXPECT_EQ(InstructionList(r), expected);
}

TEST(InstructionNames, OperandsInEveryField) {
  const char* const names[] = {"-",  "s0", "s1", "s2", "r0",        "r1",
                               "r2", "g0", "g1", "g2", "immediate", "*** unknown ***"};
  Record r;
  std::string expected;
  int n = 0;
  // The three fields are shifted against each other by one, so after 12 instructions each of the
  // codes 0 to 11 has been in Dst, Src and Spare. The first line reads "-, s0, s1" and the last
  // "*** unknown ***, -, s0". Code 11 is the first one past the named operands.
  for (int32_t code = 0; code <= 11; ++code) {
    SemInstr& in = r.Instr();
    in.Opcode = 3;
    in.Dst = code;
    in.Src = (code + 1) % 12;
    in.Spare = (code + 2) % 12;
    expected += " " + std::to_string(++n) + ":copy " + names[code] + ", " + names[(code + 1) % 12] +
                ", " + names[(code + 2) % 12] + ", -\n";
  }
  // A negative code must read as unknown too and not index in front of the names; the loop above
  // covers only the upper end.
  SemInstr& negative = r.Instr();
  negative.Opcode = 3;
  negative.Dst = -1;
  negative.Src = 4;
  expected += " " + std::to_string(++n) + ":copy *** unknown ***, r0, -, -\n";
  EXPECT_EQ(InstructionList(r), expected);
}

TEST(InstructionNames, ValueTypes) {
  const struct {
    int32_t Type;
    const char* Name;
  } cases[] = {{0, "-"},          {1, "string"},        {2, "char"},          {3, "integer"},
               {4, "identifier"}, {5, "*** error ***"}, {-1, "*** error ***"}};
  Record r;
  std::string expected;
  int n = 0;
  // The fourth column is the name of Imm.Type. Types 5 and -1 lie just outside the named range 0
  // to 4 on either side, and both give the error text while the dump itself still returns kOk.
  for (const auto& c : cases) {
    SemInstr& in = r.Instr();
    in.Opcode = 5;
    in.Src = 10;
    in.Imm.Type = c.Type;
    expected += " " + std::to_string(++n) + ":put -, immediate, -, " + c.Name + "\n";
  }
  EXPECT_EQ(InstructionList(r), expected);
}

TEST(InstructionNames, NoInstructionsGiveTheHeadingAlone) {
  Record r;
  // An empty result means that the heading was found with nothing after it, since a missing
  // heading would return the whole dump.
  EXPECT_EQ(InstructionList(r), "");
}

}  // namespace
