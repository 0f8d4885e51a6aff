// The report and the graph: escaping of every text that enters them, a section with a diagram
// and decision trees for every nonterminal of the examples, the marks of a grammar that is not
// kind, the limits the page states, the simple tree layout and the Graphviz graph.
#include "report/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/diag.h"
#include "langfile/langfile.h"
#include "report/text.h"
#include "report/trees.h"
#include "support/support.h"
#include "transduce/transduce.h"

namespace {

// Paths start at the source directory given by the build, so the tests find their files from
// whatever directory they are run in.
const std::string kSource = QUILLOP_SOURCE_DIR;

// A language file loaded by name, with the diagnostic of its load kept.
struct Loaded {
  // The diagnostic is cleared before the load and copied after it, because TestDiag() is shared
  // and a later load or run would replace its content. The language is fetched whatever the status
  // is: the tests of rejected grammars draw their page from it.
  explicit Loaded(const std::string& path) : Path(path) {
    ConsoleCapture quiet;
    DiagClear(TestDiag());
    St = LangLoad(TestContext(), Handle, path.c_str(), "");
    Diag = TestDiag();
    Lang = LangGet(TestContext(), Handle);
  }
  ~Loaded() {
    // The handle starts as 0, which here means that there is nothing to free.
    if (Handle != 0) LangFree(TestContext(), Handle);
  }
  // Builds the page from the status and diagnostic of this load. The status of the run is fixed at
  // kOk and there is no parse log, so tests that need a failed run or a parse tree fill a
  // ReportInput themselves.
  std::string Page(const ReportLimits& limits = ReportLimits{}, bool ran = false,
                   const char* target = "") const {
    ReportInput in{Lang, &Diag, Path.c_str(), St, ran, "source.src", target, kOk, nullptr};
    std::string page;
    EXPECT_EQ(ReportHtml(in, limits, page), kOk);
    return page;
  }
  std::string Path;
  LanguageHandle Handle = 0;
  Status St = kOk;
  Diagnostic Diag{};
  Language* Lang = nullptr;
};

// The text of a nonterminal's section.
std::string SectionOf(const std::string& page, int32_t nont) {
  // The closing quote is part of the search text, so nonterminal 1 does not match the id of
  // nonterminal 10. The result starts at the id, after the class of the article, and is empty when
  // the page has no such section.
  std::string open = "id=\"n" + std::to_string(nont) + "\"";
  size_t at = page.find(open);
  if (at == std::string::npos) return "";
  size_t end = page.find("</article>", at);
  return page.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The search moves on by one character, so overlapping matches are counted as well.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// One input is checked against two outputs. Valid UTF-8 passes unchanged in both, while control
// characters and broken bytes are written as \x and two hex digits, with the backslash doubled for
// Graphviz. A line feed becomes \x0A in HTML but the line break \n in a label, and '<' is replaced
// in HTML alone.
TEST(ReportText, EscapesMarkupControlsAndBrokenUtf8) {
  struct Case {
    std::string In, Html, Dot;
  };
  const Case cases[] = {
      {"plain", "plain", "plain"},
      {"<script>&\"'", "&lt;script&gt;&amp;&quot;&#39;", "<script>&amp;\\\"'"},
      {"a\\Nb", "a\\Nb", "a\\\\Nb"},  // a label escape of Graphviz stays text
      {"tab\there\nline", "tab\\x09here\\x0Aline", "tab\\\\x09here\\nline"},
      {"caf\xC3\xA9 \xE2\x86\x92", "caf\xC3\xA9 \xE2\x86\x92", "caf\xC3\xA9 \xE2\x86\x92"},
      {"bad\xFF\xC3", "bad\\xFF\\xC3", "bad\\\\xFF\\\\xC3"},
      {"over\xC0\xAF", "over\\xC0\\xAF", "over\\\\xC0\\\\xAF"},  // an overlong '/'
      {"del\x7F", "del\\x7F", "del\\\\x7F"},
  };
  for (const Case& c : cases) {
    std::string html, dot;
    HtmlAppend(html, c.In);
    DotAppend(dot, c.In.data(), c.In.size());
    EXPECT_EQ(html, c.Html) << c.In;
    EXPECT_EQ(dot, c.Dot) << c.In;
  }
  std::string pre;
  // The last argument keeps tabs and line feeds as they are, for text that is shown preformatted;
  // markup is still escaped. The 6 is the length in bytes.
  HtmlAppend(pre, "a\tb\nc<", 6, true);
  EXPECT_EQ(pre, "a\tb\nc&lt;");
  EXPECT_EQ(TextColumns("caf\xC3\xA9\x01", 6), 8u);  // four letters, and \x01 in four
}

// A language whose names, keywords, symbols and shapes are markup, with a source whose values
// are echoed into the target and one that fails on a '<'.
TEST(ReportPage, TextsOfTheFilesShowAsText) {
  std::string dir = kSource + "/tests/report/hostile/";
  Loaded lang(dir + "lang.lng");
  ASSERT_EQ(lang.St, kOk);
  std::string target;
  std::string printed;
  std::string source = ReadFile(dir + "source.src");
  ASSERT_EQ(Transduce(*lang.Lang, source, &target, &printed), kOk);
  // The report gets the target as a path, so the text produced in memory is written to a temporary
  // file first.
  TempFile targetFile(target);
  std::string page = lang.Page(ReportLimits{}, true, targetFile.Path().c_str());
  // The count is exactly one: a second would come from a text of the language or the target, and
  // none would mean that the page lost its own script.
  EXPECT_EQ(Count(page, "<script"), 1u) << "only the page's own script";
  EXPECT_EQ(Count(page, "<img"), 0u);
  EXPECT_EQ(Count(page, "<b>kw"), 0u);
  for (const char* shown :
       {"&lt;/title&gt;&lt;script&gt;x()&lt;/scri", "&lt;script&gt;go&lt;/script&gt;",
        "&quot;&gt;&lt;img src onerror=go&gt;", "&amp;amp;&lt;i&gt;", "&lt;&amp;&gt;",
        "&quot;&amp;o", "&lt;img src=x onerror=document.body.dataset.p=1&gt;"}) {
    EXPECT_NE(page.find(shown), std::string::npos) << shown;
  }

  // The failing run reports into the shared diagnostic, so what earlier work left there is cleared
  // first.
  DiagClear(TestDiag());
  TempFile broken(ReadFile(dir + "broken.src"));
  Status st;
  {
    ConsoleCapture quiet;
    st = CompRun(TestSession(), *lang.Lang, broken.Path().c_str(), "/dev/null");
  }
  ASSERT_NE(st, kOk);
  // The language loaded well and the run failed, so the two statuses differ. The diagnostic is
  // passed directly from TestDiag(), which must not be cleared before the page is made.
  ReportInput in{lang.Lang, &TestDiag(), "lang.lng", kOk, true, broken.Path().c_str(),
                 "",        st,          nullptr};
  std::string failed;
  ASSERT_EQ(ReportHtml(in, ReportLimits{}, failed), kOk);
  EXPECT_EQ(Count(failed, "<script"), 1u);
  // The mark surrounds the one character where the run failed. The text is escaped piece by piece,
  // inside the mark and after it, so the tags of the mark are the only real ones here.
  EXPECT_NE(failed.find("a<mark>&lt;</mark>script&gt;alert(1)&lt;/script&gt;"), std::string::npos);

  std::string dot;
  ASSERT_EQ(GraphDot(*lang.Lang, dot), kOk);
  // Inside a quoted Graphviz label '<' may stay as it is, but a double quote would end the label,
  // so the next line expects a backslash before it.
  EXPECT_NE(dot.find("label=\"(<script>go</script>)\""), std::string::npos);
  EXPECT_NE(dot.find("label=\"[\\\"><img src onerror=go>]\""), std::string::npos);
}

// Every example, and a grammar rejected with 51 and one with 52: each nonterminal has its
// section with a syntax diagram and its decision trees (or the note that it has none).
TEST(ReportPage, EveryNonterminalHasItsDiagramAndTrees) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(kSource + "/examples")) {
    if (entry.path().extension() == ".lng") files.push_back(entry.path().string());
  }
  // Without this a wrong or empty directory would leave the loop with hardly anything to check,
  // and the test would still pass.
  ASSERT_GE(files.size(), 5u);
  files.push_back(kSource + "/tests/e2e/cases/diag_kind_conflict/lang.lng");
  files.push_back(kSource + "/tests/e2e/cases/diag_kind_left_recursion/lang.lng");
  for (const std::string& file : files) {
    Loaded lang(file);
    // This holds for the two rejected grammars as well: the load fails, yet the language stays
    // available for the report.
    ASSERT_NE(lang.Lang, nullptr) << file;
    std::string page = lang.Page();
    int32_t trees = 0;
    for (int32_t i = 1; i <= lang.Lang->Nonterminals.Last; ++i) {
      std::string section = SectionOf(page, i);
      ASSERT_FALSE(section.empty()) << file << " nonterminal " << i;
      EXPECT_NE(section.find("<svg class=\"rail\""), std::string::npos) << file << " " << i;
      // The search for a tree starts at this heading. The syntax diagram before it is an svg too
      // and would otherwise count as a decision tree.
      size_t at = section.find("<h4>Decision trees</h4>");
      ASSERT_NE(at, std::string::npos) << file << " " << i;
      bool drawn = section.find("<svg", at) != std::string::npos;
      trees += drawn;
      EXPECT_TRUE(drawn || section.find("Nothing to decide", at) != std::string::npos)
          << file << " " << i;
    }
    // A single nonterminal may have nothing to decide, but an accepted language must show at least
    // one tree. No such demand is made of the rejected grammars.
    if (lang.St == kOk) {
      EXPECT_GT(trees, 0) << file;
    }
    if (lang.Lang->LineComment[0][0] != '\0') {
      std::string shown = "<b>LineComment</b> <code>";
      // The expected text goes through the same escaping as the page, so a comment sign that
      // contains markup characters still matches.
      HtmlAppendZ(shown, lang.Lang->LineComment[0]);
      EXPECT_NE(page.find(shown), std::string::npos) << file;
    }
    // Together with the loop above this proves one section for each nonterminal and no article
    // besides.
    EXPECT_EQ(Count(page, "<article"), static_cast<size_t>(lang.Lang->Nonterminals.Last));
  }
}

TEST(ReportPage, GrammarThatIsNotKindShowsThePlace) {
  Loaded conflict(kSource + "/tests/e2e/cases/diag_kind_conflict/lang.lng");
  ASSERT_EQ(conflict.St, kNotKindGiven);
  std::string page = conflict.Page();
  std::string s = SectionOf(page, conflict.Diag.Nont);
  // The class is looked for in the whole page because SectionOf starts at the id, which follows
  // it.
  EXPECT_NE(page.find("<article class=\"nont clash\" id=\"n1\">"), std::string::npos);
  EXPECT_NE(s.find("share the lookahead <code>a</code>"), std::string::npos);
  // The two members named by the diagnostic must be highlighted on their own edges. The count
  // below covers the whole page, so a mark on a further edge fails.
  for (int32_t member : {conflict.Diag.MemberA, conflict.Diag.MemberB}) {
    std::string mark = " hl\" data-edge=\"" + std::to_string(member) + "\"";
    EXPECT_NE(s.find(mark), std::string::npos) << member;
  }
  EXPECT_EQ(Count(page, " hl\" data-edge="), 2u) << "the two members, at the start of S";

  Loaded chain(kSource + "/tests/e2e/cases/diag_kind_left_recursion/lang.lng");
  ASSERT_EQ(chain.St, kNotKindAny);
  page = chain.Page();
  // The bytes E2 86 92 are the UTF-8 form of the arrow, so the page is expected to show the chain
  // from A through B back to A.
  EXPECT_NE(page.find("<code class=\"chain\">A \xE2\x86\x92 B \xE2\x86\x92 A</code>"),
            std::string::npos);
  // A's [B] and B's [A] lie on the chain; S's [A] does not.
  EXPECT_EQ(Count(SectionOf(page, 1), " hl\""), 0u);
  EXPECT_EQ(Count(SectionOf(page, 2), " hl\""), 1u);
  EXPECT_EQ(Count(SectionOf(page, 3), " hl\""), 1u);
  EXPECT_NE(page.find("<article class=\"nont clash\" id=\"n2\">"), std::string::npos);
}

TEST(ReportPage, LimitsAreStated) {
  Loaded pascal(kSource + "/examples/pascal.lng");
  ASSERT_EQ(pascal.St, kOk);
  ReportLimits small;
  // Each limit is set low enough that the page must cut something and say so. With three sections
  // the first one left out is nonterminal 4, and of the ten bytes of the target four are shown.
  small.Sections = 3;
  small.Strings = 1;
  small.TreeNodes = 1;
  small.TargetBytes = 4;
  TempFile target("0123456789");
  std::string page = pascal.Page(small, true, target.Path().c_str());
  int32_t n = pascal.Lang->Nonterminals.Last;
  EXPECT_NE(page.find("Left out: the sections of nonterminals 4 to " + std::to_string(n)),
            std::string::npos);
  EXPECT_EQ(Count(page, "<article"), 3u);
  // SectionOf returns an empty text when the id is absent, so this shows that section 4 is really
  // missing and not just announced as left out.
  EXPECT_TRUE(SectionOf(page, 4).empty());
  EXPECT_NE(page.find("more strings, left out"), std::string::npos);
  EXPECT_NE(page.find("more nodes of this tree left out"), std::string::npos);
  EXPECT_NE(page.find("the first 4 of 10 bytes"), std::string::npos);
  EXPECT_NE(page.find("<pre class=\"target\">0123</pre>"), std::string::npos);
}

// The parse tree from the events of 1+2 by the sums language: the left-recursive round makes
// the first Expr the first child of a second one.
TEST(ReportPage, ParseTreeNestsRoundsAndStatesItsLimits) {
  Loaded sums(kSource + "/examples/sums.lng");
  ASSERT_EQ(sums.St, kOk);
  // The events carry offsets and lengths, not text, so the page needs the source file to show "1",
  // "+" and "2".
  TempFile source("1+2");
  // Nonterminals and terminals are numbered separately: 1 is Expr after kLogEnter but num after
  // kLogTerm.
  const int32_t expr = 1, term = 2, num = 1, plus = 2;
  // Expr and Term are entered, "1" is read and Term is left. The round then puts the open Expr
  // under a new Expr, which takes "+" and the second Term. The three leaves match the three
  // enters; a round has no leave of its own.
  const ParseEvent events[] = {
      {kLogEnter, expr, 0, 0}, {kLogEnter, term, 0, 0}, {kLogTerm, num, 0, 1},
      {kLogLeave, 0, 0, 0},    {kLogRound, expr, 0, 0}, {kLogTerm, plus, 1, 1},
      {kLogEnter, term, 0, 0}, {kLogTerm, num, 2, 1},   {kLogLeave, 0, 0, 0},
      {kLogLeave, 0, 0, 0},
  };
  // Replays the events into a new log for each call, since the node limit belongs to the log and
  // has to be set before events are added. The result starts at the heading of the parse, so notes
  // in earlier parts of the page don't disturb the searches.
  auto page = [&](int64_t maxNodes, const ReportLimits& limits) {
    ParseLog log{};
    log.MaxNodes = maxNodes;
    for (const ParseEvent& e : events) ParseLogAdd(log, e.Kind, e.Code, e.Offset, e.Length);
    ReportInput in{sums.Lang, &sums.Diag, "sums.lng", kOk, true, source.Path().c_str(),
                   "",        kOk,        &log};
    std::string out;
    EXPECT_EQ(ReportHtml(in, limits, out), kOk);
    // The input points at the log, so it is freed after the page has been written.
    ParseLogFree(log);
    size_t at = out.find("<h4>The parse</h4>");
    return at == std::string::npos ? out : out.substr(at);
  };
  std::string tree = page(100, ReportLimits{});
  const char* open = "<details class=\"p\" open><summary>";
  std::string want = std::string("<div class=\"parse\">") + open + "Expr</summary>" + open +
                     "Expr</summary>" + open +
                     "Term</summary><div class=\"tm\">num <b>1</b>"
                     "</div></details></details><div class=\"tm\">plus <b>+</b></div>" +
                     open +
                     "Term</summary><div class=\"tm\">num <b>2</b></div></details></details></div>";
  size_t at = tree.find("<div class=\"parse\">");
  ASSERT_NE(at, std::string::npos);
  // The comparison runs from the opening of the tree to its closing tag, so an extra node or a
  // different nesting fails.
  EXPECT_EQ(tree.substr(at, want.size()), want);
  EXPECT_EQ(tree.find("left out"), std::string::npos);

  std::string cut = page(3, ReportLimits{});
  EXPECT_NE(cut.find("the first 3 of 6 nodes; the rest is left out"), std::string::npos) << cut;
  ReportLimits shallow;
  // The two Exprs take the first two levels on the left side, so the Term around "1" lies on the
  // third and is the one subtree left out. The Term around "2" is on level two and stays.
  shallow.ParseDepth = 2;
  EXPECT_NE(page(100, shallow).find("1 subtrees nested deeper than 2 levels are left out"),
            std::string::npos);
}

TEST(ReportRail, LeftRecursionIsALoopAndEveryProductionEnds) {
  Loaded sums(kSource + "/examples/sums.lng");
  ASSERT_EQ(sums.St, kOk);
  std::string page = sums.Page();
  std::string expr = SectionOf(page, 1), term = SectionOf(page, 2);
  // The loop back appears for Expr, which is left-recursive. Term also refers to Expr, as its link
  // below shows, but that gives no loop.
  EXPECT_EQ(Count(expr, "class=\"back\""), 1u);
  EXPECT_EQ(Count(term, "class=\"back\""), 0u);
  // Each production ends in its number, and the numbers run on through the language: Expr has 1
  // and 2, Term has 3 and 4.
  for (const char* end : {">#1</text>", ">#2</text>"}) EXPECT_NE(expr.find(end), std::string::npos);
  for (const char* end : {">#3</text>", ">#4</text>"}) EXPECT_NE(term.find(end), std::string::npos);
  // A nonterminal in a diagram links to the id of its own section, the same id that SectionOf
  // searches for.
  EXPECT_NE(expr.find("<a href=\"#n2\"><g class=\"n\""), std::string::npos);
  EXPECT_NE(term.find("<a href=\"#n1\"><g class=\"n\""), std::string::npos);
  EXPECT_NE(expr.find("<g class=\"o\""), std::string::npos);
  EXPECT_NE(expr.find("<g class=\"a\""), std::string::npos);
}

// The simple layout: no two nodes of a level overlap, and every parent stands over the span
// of its children.
TEST(ReportTrees, SimpleLayoutKeepsNodesApart) {
  TreeDrawing t;
  // Each entry is the index of the node's parent, and -1 marks the root. The root has the children
  // 1, 5 and 8, with three, two and one children of their own. The root and these three get wide
  // labels and the rest narrow ones, so the layout has to space wide parents over narrow children.
  const int32_t parents[] = {-1, 0, 1, 1, 1, 0, 5, 5, 0, 8};
  for (int32_t p : parents) {
    t.Parent.push_back(p);
    t.Label.push_back(p < 1 ? "(12:a_longer_name(x))" : "(3:b)");
    t.Class.push_back(0);
  }
  TreeLayout* layout = nullptr;
  // False asks for the simple layout even where Graphviz is installed, so the result doesn't
  // depend on the machine.
  ASSERT_EQ(TreeLayoutOpen(layout, false), kOk);
  EXPECT_FALSE(TreeLayoutGraphviz(layout));
  std::string svg;
  ASSERT_EQ(TreeSvg(layout, t, svg), kOk);
  TreeLayoutClose(layout);
  struct Box {
    int X, Y, W;
  };
  std::vector<Box> boxes;
  for (size_t at = svg.find("<rect "); at != std::string::npos; at = svg.find("<rect ", at + 1)) {
    Box b{};
    // The positions are read back from the drawing itself. A rectangle with its attributes in
    // another form is skipped, and the size check below then fails if it was a node.
    if (sscanf(svg.c_str() + at, "<rect x=\"%d\" y=\"%d\" width=\"%d\"", &b.X, &b.Y, &b.W) == 3) {
      boxes.push_back(b);
    }
  }
  // The checks below use box i for node i, so they rely on the rectangles being written in the
  // order of the nodes.
  ASSERT_EQ(boxes.size(), t.Parent.size());
  for (size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_GE(boxes[i].X, 0);
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      // Boxes with the same Y are on one level. They may touch, since the test allows the right
      // edge of one to equal the left edge of the other.
      if (boxes[i].Y != boxes[j].Y) continue;
      bool apart = boxes[i].X + boxes[i].W <= boxes[j].X || boxes[j].X + boxes[j].W <= boxes[i].X;
      EXPECT_TRUE(apart) << i << " and " << j;
    }
    // The root has no parent; its -1 would turn into a huge index here.
    if (i > 0) {
      EXPECT_GT(boxes[i].Y, boxes[static_cast<size_t>(t.Parent[i])].Y);
    }
  }
  for (size_t p = 0; p < boxes.size(); ++p) {
    int lo = 1 << 30, hi = -1;
    for (size_t c = 1; c < boxes.size(); ++c) {
      if (static_cast<size_t>(t.Parent[c]) != p) continue;
      lo = std::min(lo, boxes[c].X + boxes[c].W / 2);
      hi = std::max(hi, boxes[c].X + boxes[c].W / 2);
    }
    // Halving whole numbers can lose half a unit, so the centre may lie one unit outside the span
    // of the children's centres. A node without children keeps hi at -1 and is not checked.
    int centre = boxes[p].X + boxes[p].W / 2;
    if (hi >= 0) {
      EXPECT_TRUE(centre >= lo - 1 && centre <= hi + 1) << p;
    }
  }
}

// Graphviz's libraries are opened by name when a report first lays out a tree: a name that
// does not open, or a library without the layout's functions, leaves the simple layout, and a
// layout asked for Graphviz uses it exactly when the libraries load.
TEST(ReportTrees, GraphvizLoadsOnlyWhenItsLibrariesHaveTheFunctions) {
  const char* const missing = "libquillop-no-such-library.so.1";
  struct Case {
    const char* Gvc;
    const char* Cgraph;
    bool Loads;
  };
  std::vector<Case> cases = {
      {missing, missing, false},
      {"libc.so.6", "libc.so.6", false},  // opens, but has none of the functions
  };
#ifdef QUILLOP_GVC_LIBRARY
  // One library alone is not enough, whichever of the two is missing.
  cases.push_back({QUILLOP_GVC_LIBRARY, missing, false});
  cases.push_back({missing, QUILLOP_CGRAPH_LIBRARY, false});
  cases.push_back(
      {QUILLOP_CGRAPH_LIBRARY, QUILLOP_GVC_LIBRARY, false});  // each in the other's place
  cases.push_back({QUILLOP_GVC_LIBRARY, QUILLOP_CGRAPH_LIBRARY, true});
  EXPECT_TRUE(TreeGraphvizAvailable());
#else
  EXPECT_FALSE(TreeGraphvizAvailable());
#endif
  for (const Case& c : cases) {
    EXPECT_EQ(TreeGraphvizLoads(c.Gvc, c.Cgraph), c.Loads) << c.Gvc << " " << c.Cgraph;
  }

  TreeDrawing t;
  t.Parent = {-1, 0, 0};
  t.Label = {"(1:root)", "(2:a)", "(3:b)"};
  t.Class = {0, 1, 2};
  std::string simple;
  // Without a layout TreeSvg draws the simple one, which serves as the pattern for the comparison
  // below.
  ASSERT_EQ(TreeSvg(nullptr, t, simple), kOk);
  TreeLayout* layout = nullptr;
  // Asking for Graphviz succeeds even when its libraries are absent; the next line tells which
  // layout was really chosen.
  ASSERT_EQ(TreeLayoutOpen(layout, true), kOk);
  EXPECT_EQ(TreeLayoutGraphviz(layout), TreeGraphvizAvailable());
  std::string svg;
  ASSERT_EQ(TreeSvg(layout, t, svg), kOk);
  TreeLayoutClose(layout);
  // The drawings must be equal without Graphviz and different with it, so a layout that claims
  // Graphviz but still draws the simple tree fails.
  EXPECT_EQ(svg == simple, !TreeGraphvizAvailable());
  EXPECT_EQ(svg.rfind("<svg", 0), 0U);
}

TEST(ReportGraph, EveryDecisionNodeOnceInItsNonterminalsCluster) {
  Loaded calc(kSource + "/examples/calc.lng");
  ASSERT_EQ(calc.St, kOk);
  std::string dot;
  ASSERT_EQ(GraphDot(*calc.Lang, dot), kOk);
  // Searching backwards from position 0 can match at the start alone, so this tests how the graph
  // begins.
  EXPECT_EQ(dot.rfind("digraph language {\n", 0), 0u);
  EXPECT_EQ(Count(dot, "subgraph cluster_n"), static_cast<size_t>(calc.Lang->Nonterminals.Last));
  for (int32_t n = 1; n <= calc.Lang->Nodes.Last; ++n) {
    // The line feed before the name and the bracket after it limit the match to the line that
    // defines the node: d1 doesn't match d10, and an edge that names the node in mid-line is not
    // counted.
    EXPECT_EQ(Count(dot, "\n  d" + std::to_string(n) + " ["), 1u) << n;
  }
  // This is a rough check that each cluster is closed. It counts braces inside labels too, so it
  // needs a language whose labels keep them balanced.
  EXPECT_EQ(Count(dot, "{"), Count(dot, "}"));
}

}  // namespace
