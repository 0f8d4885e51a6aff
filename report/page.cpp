// The HTML report: summary, one section per nonterminal, the diagnosis and the run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "driver/files.h"
#include "dump/dump.h"
#include "report/railroad.h"
#include "report/report.h"
#include "report/text.h"
#include "report/trees.h"

namespace {

void Printf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Appends at most 511 bytes. vsnprintf returns the length it wanted to write, which can exceed the
// buffer, so the minimum keeps append inside it. Nothing is escaped here: names and other input
// text go through Text instead, and the format is for numbers and fixed words.
void Printf(std::string& out, const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n > 0) out.append(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
}

// Gives "?" for code 0, for a code beyond the table and for a table that does not exist, so
// callers can pass codes from a diagnostic or a log without testing them.
template <class Entry>
const char* NameOf(const Table<Entry>& t, int32_t code) {
  return t.Exists() && code >= 1 && code <= t.Last ? t[code].Name : "?";
}

// The class names are those that the methods of Page and the samples in Legend write, such as
// `clash`, `hl` and the one-letter classes of the diagrams, so renaming one means changing both
// places.
const char kStyle[] = R"(
*{box-sizing:border-box}
body{font:15px/1.45 system-ui,sans-serif;margin:0 auto;max-width:72rem;padding:0 1rem 3rem;color:#1d1d1d;background:#fff}
h1{font-size:1.6rem;margin:1rem 0 .3rem}h2{font-size:1.25rem;border-bottom:2px solid #ccd;margin-top:2rem}
h3{font-size:1.1rem;margin:0 0 .4rem}h4{font-size:.95rem;margin:.8rem 0 .3rem}
code,pre,.mono{font-family:ui-monospace,monospace;font-size:.9em}
pre{background:#f6f6f9;padding:.6rem;overflow-x:auto;white-space:pre-wrap;word-break:break-all}
.scroll{overflow-x:auto;max-width:100%;border:1px solid #e4e4ec;border-radius:4px;padding:4px;margin:.3rem 0}
.ok{color:#146c2e;font-weight:600}.fail{color:#b3261e;font-weight:600}
.box{border-left:4px solid #b3261e;background:#fff3f1;padding:.5rem .8rem;margin:.5rem 0}
.note{color:#555;font-style:italic}
table{border-collapse:collapse;margin:.4rem 0}td,th{padding:.15rem .6rem;text-align:left;border-bottom:1px solid #eee;vertical-align:top}
.bar{display:inline-block;width:8rem;height:.7rem;background:#eee;border-radius:3px;overflow:hidden;vertical-align:middle}
.bar span{display:block;height:100%;background:#5470c6}
article.nont{border:1px solid #dde;border-radius:6px;padding:.7rem;margin:1rem 0}
article.clash{border:2px solid #b3261e}
.links a{margin-right:.5rem}
ul.settings{list-style:none;padding:0;display:flex;flex-wrap:wrap;gap:.3rem .9rem}
dl.views{display:grid;grid-template-columns:minmax(6rem,max-content) 1fr;gap:.25rem .8rem;margin:.3rem 0}
dl.views dt{font-weight:600}dl.views dt .note{display:block;font-weight:400;font-size:.8em}dl.views dd{margin:0}
ul.strings{list-style:none;padding:0;margin:0;display:flex;flex-wrap:wrap;gap:.3rem}
ul.strings li{background:#eef1fb;border-radius:3px;padding:0 .35rem;font-family:ui-monospace,monospace;font-size:.85em}
ul.strings li.hl{background:#ffd6d1;outline:2px solid #b3261e}
.lam{color:#777}
nav ol{columns:14rem;padding-left:2.2rem}
svg.rail path{fill:none;stroke:#555;stroke-width:1.5}
svg.rail path.back{stroke:#7a5}
svg.rail path.stop{stroke-width:2.5}
svg.rail rect{stroke:#333;stroke-width:1.2;fill:#fff}
svg.rail text{font:12px ui-monospace,monospace;text-anchor:middle;fill:#111}
svg.rail .t rect{fill:#d7ecff}svg.rail .n rect{fill:#fff4c2}
svg.rail .a rect{fill:#f1f1f1;stroke-dasharray:4 2}svg.rail .a text{font-style:italic}
svg.rail .o rect{fill:#dff5df;stroke:#2e7d32}svg.rail .e rect{fill:#fafafa;stroke:#aaa}svg.rail .e text{fill:#777;font-size:10px}
svg.rail .hl rect{stroke:#d00;stroke-width:3;fill:#ffd6d1}
svg.tree path{stroke:#555;fill:none}svg.tree rect{stroke:#333}
svg.tree text{font:11px ui-monospace,monospace;text-anchor:middle}
.legend svg{vertical-align:middle}
details.p{margin-left:1rem;border-left:1px dotted #bbc;padding-left:.3rem}details.p>summary{cursor:pointer}
.p .tm{font-family:ui-monospace,monospace;margin-left:1rem}.p .tm b{font-weight:400;background:#d7ecff;padding:0 .2rem}
@media (max-width:600px){dl.views{grid-template-columns:1fr}body{padding:0 .5rem 2rem;font-size:14px}nav ol{columns:auto}td,th{padding:.1rem .3rem}.bar{width:4rem}}
)";

// The only script: buttons that open and close every node of the parse tree. The page needs
// none of it; it marks the body so that a test can tell that scripts ran at all.
const char kScript[] = R"(
document.body.setAttribute('data-script','ran');
document.querySelectorAll('.parse-tools').forEach(function(t){
  [['open all',true],['close all',false]].forEach(function(b){
    var e=document.createElement('button');e.type='button';e.textContent=b[0];
    e.addEventListener('click',function(){
      document.querySelectorAll('details.p').forEach(function(d){d.open=b[1];});});
    t.appendChild(e);});});
)";

// Appends the page to Out from top to bottom, so the order of calls in Build is the order on the
// page. It keeps references to the input, the limits and the output, which must outlive it. L is
// null when no language is available, and the parts that need names test for that. Some steps
// prepare others: the marks and the nonce come before the head, and the link lists before the
// first section. The counters are never reset, so one object builds one page.
struct Page {
  Page(const ReportInput& in, const ReportLimits& lim, std::string& out)
      : In(in), Lim(lim), L(in.Lang), Out(out) {}
  const ReportInput& In;
  const ReportLimits& Lim;
  const Language* L;
  std::string& Out;
  // Set only while the nonterminal sections are written; Build opens it before them and closes it
  // after them.
  TreeLayout* Layout = nullptr;
  // Counts the trees given to Graphviz, over the whole page, and is compared with
  // Lim.GraphvizTrees.
  int32_t TreesLaidOut = 0;
  int32_t TreesSimple = 0;
  std::vector<char> Marked;  // edges drawn highlighted, by edge number
  int32_t ClashNont = 0;     // the nonterminal that the diagnosis is about
  std::vector<int32_t> ChainNonts;

  // Text that comes from the input goes out through these two, whereas markup is appended to Out
  // directly.
  void Text(const char* s) { HtmlAppendZ(Out, s); }
  void Text(const std::string& s) { HtmlAppend(Out, s); }

  // Both the diagnostic and the load status must agree, since the same diagnostic record also
  // serves the run. The fields about the clash (Nont, Path, the members, Terms and Chain) are read
  // only when this holds.
  bool NotKind() const {
    return In.Diag != nullptr && In.Diag->Kind == kDiagNotKind &&
           (In.LoadStatus == kNotKindAny || In.LoadStatus == kNotKindGiven);
  }

  // Gives an empty text for an edge number out of range, so a path can be joined without testing
  // its parts.
  std::string EdgeText(int32_t e) const {
    char label[kLabelMax + 1] = "";
    if (L->Edges.Exists() && e >= 1 && e <= L->Edges.Last) {
      EdgeLabel(*L, L->Edges[e].WhoAmI, L->Edges[e].Code, label);
    }
    return label;
  }

  std::string TermsText(const int32_t* terms, int32_t n) const {
    std::string s;
    for (int32_t i = 0; i < n; ++i) {
      if (i > 0) s += ' ';
      s += NameOf(L->Terminals, terms[i]);
    }
    return s;
  }

  std::string ChainText() const {
    std::string s;
    // Stops at kDiagChainMax whatever ChainLen says, as the array holds no more.
    for (int32_t i = 0; i < In.Diag->ChainLen && i < kDiagChainMax; ++i) {
      if (i > 0) s += " \xE2\x86\x92 ";  // an arrow
      s += NameOf(L->Nonterminals, In.Diag->Chain[i]);
    }
    return s;
  }

  // ---- Marks of the diagnosis ----

  void Mark(int32_t e) {
    // Numbers out of range, 0 among them, are ignored, so members that are not set need no test.
    // The vector grows to the highest marked edge and may be shorter than the edge table.
    if (e >= 1 && L->Edges.Exists() && e <= L->Edges.Last) {
      if (Marked.size() <= static_cast<size_t>(e)) Marked.resize(static_cast<size_t>(e) + 1, 0);
      Marked[static_cast<size_t>(e)] = 1;
    }
  }

  // Every [to] edge in the trees of nonterminal `from`.
  void MarkUses(int32_t from, int32_t to) {
    if (!L->Nonterminals.Exists() || from < 1 || from > L->Nonterminals.Last) return;
    const NontEntry& n = L->Nonterminals[from];
    // Both trees are searched, because the use can stand in an ordinary or in a left-recursive
    // production.
    WalkEdges(n.EdgeRoot, [&](int32_t e) {
      if (L->Edges[e].WhoAmI == kNontEdge && L->Edges[e].Code == to) Mark(e);
    });
    WalkEdges(n.RecEdgeRoot, [&](int32_t e) {
      if (L->Edges[e].WhoAmI == kNontEdge && L->Edges[e].Code == to) Mark(e);
    });
  }

  // Runs before anything is drawn, because the sections and diagrams only read what is collected
  // here. Without a clash the marks stay empty and ClashNont stays 0, which matches no
  // nonterminal, as their numbers start at 1.
  void PrepareMarks() {
    if (!NotKind() || L == nullptr) return;
    const Diagnostic& d = *In.Diag;
    ClashNont = d.Nont;
    // The path and the two members are read for this status only; the chain below is read for
    // both.
    if (In.LoadStatus == kNotKindGiven) {
      for (int32_t i = 0; i < d.PathLen && i < kDiagPathMax; ++i) Mark(d.Path[i]);
      Mark(d.MemberA);
      Mark(d.MemberB);
    }
    // Each nonterminal of the chain gets the edges marked that lead to its successor. For the
    // chain A, B, A the uses of B in A are marked and then the uses of A in B; the last entry has
    // no successor and marks nothing.
    for (int32_t i = 0; i < d.ChainLen && i < kDiagChainMax; ++i) {
      ChainNonts.push_back(d.Chain[i]);
      if (i + 1 < d.ChainLen) MarkUses(d.Chain[i], d.Chain[i + 1]);
    }
  }

  bool InClash(int32_t nont) const {
    return nont == ClashNont ||
           std::find(ChainNonts.begin(), ChainNonts.end(), nont) != ChainNonts.end();
  }

  // Calls f(e) for every edge of the tree at `root`, each at most once.
  template <class F>
  void WalkEdges(int32_t root, F f) const {
    if (root == 0 || !L->Edges.Exists()) return;
    std::vector<int32_t> stack{root};
    // Bounds the number of steps by the size of the table, so the walk ends even if damaged links
    // form a loop. Numbers out of range are skipped but use up a step as well.
    int32_t budget = L->Edges.Last + 1;
    while (!stack.empty() && budget-- > 0) {
      int32_t e = stack.back();
      stack.pop_back();
      if (e < 1 || e > L->Edges.Last) continue;
      f(e);
      if (L->Edges[e].Altr != 0) stack.push_back(L->Edges[e].Altr);
      // An end edge has no list after it to walk, so its Next is not followed.
      if (L->Edges[e].Next != 0 && L->Edges[e].WhoAmI != kEndEdge) {
        stack.push_back(L->Edges[e].Next);
      }
    }
  }

  // ---- Head and summary ----

  void Head() {
    // The policy forbids every source that it does not name, and a script runs only if it carries
    // the nonce. NonceText must therefore be made before the head is written, and the script
    // element at the end of the page must repeat the same value.
    Out +=
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'; img-src data:; script-src 'nonce-";
    Out += NonceText;
    Out += "'\"><title>";
    // The title falls back to the name of the language file, while the heading below says in words
    // that there is no name and shows the file separately.
    Text(L != nullptr && L->Name[0] != '\0' ? L->Name : In.LangName);
    Out += " \xE2\x80\x94 language report</title><style>";
    Out += kStyle;
    Out += "</style></head>\n<body>\n<header><h1>";
    Text(L != nullptr && L->Name[0] != '\0' ? L->Name : "(a language without a name)");
    Out += "</h1><p>Language file <code>";
    Text(In.LangName);
    Out += "</code></p></header>\n";
  }

  // A nonce for the page's own script, different for every page.
  std::string NonceText;
  // Mixes the two file names into a hash and then adds the time and the process number, so two
  // pages for the same files get different values. The result is written as the letter q and 16
  // hexadecimal digits, 17 characters in all, which fit the buffer with their end.
  void MakeNonce() {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const char* s) {
      // A null name is passed over and leaves the hash as it was.
      for (; s != nullptr && *s != '\0'; ++s) {
        h = (h ^ static_cast<unsigned char>(*s)) * 1099511628211ull;
      }
    };
    mix(In.LangName);
    mix(In.SourceName);
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // The nanoseconds stay below 2^30 and the process number is shifted up by 32 bits, so the two
    // do not overlap.
    h ^= static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(getpid()) << 32);
    char buf[24];
    snprintf(buf, sizeof buf, "q%016llx", static_cast<unsigned long long>(h));
    NonceText = buf;
  }

  void Index() {
    if (L == nullptr || !L->Nonterminals.Exists() || L->Nonterminals.Last == 0) return;
    int32_t n = L->Nonterminals.Last;
    // The list starts open for up to 60 nonterminals and folded for more.
    Printf(Out, "<nav id=\"index\"><details%s><summary>Nonterminals (%d)</summary><ol>",
           n <= 60 ? " open" : "", static_cast<int>(n));
    for (int32_t i = 1; i <= n; ++i) {
      // Nonterminals past the limit get no section, so there is no anchor to link to and only the
      // name is written.
      if (i <= Lim.Sections) {
        Printf(Out, "<li><a href=\"#n%d\">", static_cast<int>(i));
      } else {
        Out += "<li>";
      }
      Text(L->Nonterminals[i].Name);
      Out += i <= Lim.Sections ? "</a></li>" : "</li>";
    }
    Out += "</ol></details> <a href=\"#summary\">summary</a>";
    if (In.Ran) Out += " \xC2\xB7 <a href=\"#run\">the run</a>";
    Out += "</nav>\n";
  }

  void Outcome(Status st) {
    if (st == kOk) {
      Out += "<span class=\"ok\">OK</span>";
    } else {
      Printf(Out, "<span class=\"fail\">failed with status %d: ", static_cast<int>(st));
      Text(StatusText(st));
      Out += "</span>";
    }
  }

  // Writes the box for a failed load: the message, then the offending line with a caret, then the
  // facts of a clash. Each part appears only if the diagnostic has it.
  void LoadDiagnosis() {
    const Diagnostic* d = In.Diag;
    if (In.LoadStatus == kOk || d == nullptr) return;
    Out += "<div class=\"box\" id=\"diagnosis\">";
    if (d->Detail[0] != '\0') {
      Out += "<p>";
      Text(d->Detail);
      Out += "</p>";
    }
    // ReadLines counts lines from 1, so 0 means that the failure belongs to no line.
    if (d->LoadLine > 0) {
      Printf(Out, "<p>at line %lld of the language file:</p><pre>",
             static_cast<long long>(d->LoadLine));
      Text(d->LoadText);
      // Column counts from 0 and is negative when no place is known. Column 3 writes three blanks
      // and puts the caret under the fourth character. The loop also stops at the end of LoadText,
      // because the stored line may have been cut short of the column.
      if (d->Column >= 0) {
        Out += "\n";
        for (int32_t i = 0; i < d->Column && d->LoadText[i] != '\0'; ++i) Out += ' ';
        Out += "^";
      }
      Out += "</pre>";
    }
    // These facts are told by name, which needs the language's tables.
    if (NotKind() && L != nullptr) NotKindFacts();
    Out += "</div>";
  }

  void NotKindFacts() {
    const Diagnostic& d = *In.Diag;
    if (In.LoadStatus == kNotKindGiven) {
      Out += "<p>Two alternatives of <a href=\"#n";
      Out += std::to_string(d.Nont);
      Out += "\">";
      Text(NameOf(L->Nonterminals, d.Nont));
      Printf(Out, "</a> need the same lookahead string (Lookahead = %d): <code class=\"shared\">",
             static_cast<int>(L->Lookahead));
      Text(TermsText(d.Terms, std::min<int32_t>(d.TermLen, 6)));
      Out += "</code></p><p>The place: ";
      std::string path;
      // The path is the run of edges from the start of the productions to the list with the clash.
      // An empty one means that the alternatives already differ at the first item.
      for (int32_t i = 0; i < d.PathLen && i < kDiagPathMax; ++i) path += EdgeText(d.Path[i]);
      if (path.empty()) {
        Out += "at the start";
      } else {
        Out += "after <code>";
        Text(path);
        Out += "</code>";
      }
      Out += d.Recursive ? " of the left-recursive productions" : " of the productions";
      Out += "; the alternatives <code>";
      Text(EdgeText(d.MemberA));
      Out += "</code> and <code>";
      Text(EdgeText(d.MemberB));
      Out += "</code> are drawn highlighted.</p>";
    }
    if (d.ChainLen > 0) {
      Out += "<p><a href=\"#n";
      Out += std::to_string(d.Nont);
      Out += "\">";
      Text(NameOf(L->Nonterminals, d.Nont));
      Out += "</a> is entered again without a terminal in between: <code class=\"chain\">";
      Text(ChainText());
      Out += "</code></p>";
    }
  }

  void Summary() {
    Out += "<section id=\"summary\"><h2>Summary</h2><p>Learning the language: ";
    Outcome(In.LoadStatus);
    Out += "</p>";
    LoadDiagnosis();
    // Without a language there are no settings or tables to show, but the outcome and the
    // diagnosis above still appear. The section is closed here so that the markup stays balanced.
    if (L == nullptr) {
      Out += "</section>\n";
      return;
    }
    Out += "<h4>Settings</h4><ul class=\"settings\">";
    // `name` is written as it is, so it must be a fixed word; `value` is escaped.
    auto row = [&](const char* name, const std::string& value) {
      Out += "<li><b>";
      Out += name;
      Out += "</b> <code>";
      Text(value);
      Out += "</code></li>";
    };
    auto yes = [](int32_t flag) { return std::string(flag ? "yes" : "no"); };
    row("Lookahead", std::to_string(L->Lookahead));
    row("StartingSymbol", L->StartingSymbol);
    row("Extensible", yes(L->Extensible));
    row("Extended", yes(L->Extended));
    row("AllAheads", yes(L->AllAheads));
    row("UseChars", yes(L->UseChars));
    row("UseStrings", yes(L->UseStrings));
    row("CaseSensitive", yes(L->CaseSensitive));
    row("IgnoreValues", yes(L->IgnoreValues));
    row("StackSize", std::to_string(L->StackSize));
    const struct {
      const char* Name;
      const char* Value;
    } names[] = {{"IdName", L->IdName},   {"NumName", L->NumName}, {"CharName", L->CharName},
                 {"StrName", L->StrName}, {"EofName", L->EofName}, {"EolName", L->EolName}};
    for (const auto& n : names) {
      // An empty name or a zero delimiter means that the setting is not in use, and it gets no
      // row.
      if (n.Value[0] != '\0') row(n.Name, n.Value);
    }
    const struct {
      const char* Name;
      char Value;
    } delims[] = {{"CharDelim", L->CharDelim},
                  {"StrDelim", L->StrDelim},
                  {"OutCharDelim", L->OutCharDelim},
                  {"OutStrDelim", L->OutStrDelim}};
    for (const auto& d : delims) {
      if (d.Value != '\0') row(d.Name, std::string(1, d.Value));
    }
    // The lexer's optional settings, when they are set.
    std::string markers;
    for (const char* marker : L->LineComment) {
      if (marker[0] == '\0') continue;
      if (!markers.empty()) markers += ' ';
      markers += marker;
    }
    if (!markers.empty()) row("LineComment", markers);
    if (L->BlockComment[0][0] != '\0') {
      row("BlockComment", std::string(L->BlockComment[0]) + " " + L->BlockComment[1]);
    }
    if (L->NestedComments) row("NestedComments", "yes");
    if (L->IdChars[0] != '\0') row("IdChars", L->IdChars);
    if (L->IdStart[0] != '\0') row("IdStart", L->IdStart);
    if (L->Escapes) row("Escapes", "yes");
    if (L->LineEnds) row("LineEnds", "yes");
    if (L->KeywordCase == kKeywordCaseIgnore) row("KeywordCase", "ignore");
    if (L->Numbers == kNumbersC) row("Numbers", "c");
    if (L->NumberOverflow == kOverflowError) row("NumberOverflow", "error");
    Out +=
        "</ul><h4>Tables</h4><div class=\"scroll\"><table class=\"fill\">"
        "<tr><th>table</th><th>used</th><th>capacity</th><th></th></tr>";
    const struct {
      const char* Name;
      int32_t Last, Max;
    } fills[] = {
        {"Terminals", L->Terminals.Last, L->Terminals.Max},
        {"Nonterminals", L->Nonterminals.Last, L->Nonterminals.Max},
        {"OutTerms", L->OutTerms.Last, L->OutTerms.Max},
        {"Actions", L->Actions.Last, L->Actions.Max},
        {"Productions", L->Productions.Last, L->Productions.Max},
        {"Keywords", L->Keywords.Last, L->Keywords.Max},
        {"Edges", L->Edges.Last, L->Edges.Max},
        {"Views", L->Views.Last, L->Views.Max},
        {"Nodes", L->Nodes.Last, L->Nodes.Max},
        {"SymbNodes", L->SymbNodes.Last, L->SymbNodes.Max},
        {"SemInsts", L->SemInsts.Last, L->SemInsts.Max},
    };
    for (const auto& f : fills) {
      // A table with a capacity of 0 counts as empty, which avoids the division. Starting with
      // 100.0 makes the arithmetic floating point: 30 of 120 entries give 25. The bar's width is
      // held to 100, while the printed figure is not.
      double share = f.Max > 0 ? 100.0 * f.Last / f.Max : 0;
      Printf(Out,
             "<tr><td>%s</td><td>%d</td><td>%d</td><td><span class=\"bar\" title=\"%.0f%%\">"
             "<span style=\"width:%.1f%%\"></span></span> %.0f%%</td></tr>",
             f.Name, static_cast<int>(f.Last), static_cast<int>(f.Max), share,
             std::min(share, 100.0), share);
    }
    Out += "</table></div>";
    Vocabulary();
    Legend();
    Out += "</section>\n";
  }

  // The terminals with the keywords and symbols that stand for them, the output terminals
  // with their shapes, and the actions.
  void Vocabulary() {
    // One list of spellings per terminal, indexed by its code, with entry 0 unused. Keywords and
    // symbols are collected first and the table is written afterwards, because both kinds belong
    // in the same row.
    std::vector<std::vector<std::string>> spelled(
        L->Terminals.Exists() ? static_cast<size_t>(L->Terminals.Last) + 1 : 0);
    auto spell = [&](int32_t term, const std::string& text) {
      // A spelling whose terminal is out of range is dropped.
      if (term >= 1 && static_cast<size_t>(term) < spelled.size()) {
        spelled[static_cast<size_t>(term)].push_back(text);
      }
    };
    if (L->Keywords.Exists()) {
      for (int32_t k = 1; k <= L->Keywords.Last; ++k) {
        spell(L->Keywords[k].Term, L->Keywords[k].Shape);
      }
    }
    if (L->SymbNodes.Exists() && L->SymbRoot != 0) {
      struct At {
        int32_t Node;
        size_t Depth;
      };
      // Walks the symbol tree and rebuilds each symbol from the characters above its node. Depth
      // tells how many characters of `path` belong to the levels above. With `<`, `<=` and `>`:
      // the node of `<` gives "<", its child keeps one character and gives "<=", and the node of
      // `>` keeps none and gives ">".
      std::vector<At> stack{{L->SymbRoot, 0}};
      std::string path;
      int32_t budget = L->SymbNodes.Last + 1;
      while (!stack.empty() && budget-- > 0) {
        At at = stack.back();
        stack.pop_back();
        if (at.Node < 1 || at.Node > L->SymbNodes.Last) continue;
        const SymbNode& n = L->SymbNodes[at.Node];
        // The sibling is pushed before the child, so everything below this node is handled first.
        // That order is needed: `path` must still hold this node's character when the child cuts
        // it to its depth.
        if (n.Altr != 0) stack.push_back({n.Altr, at.Depth});
        path.resize(at.Depth);
        path += static_cast<char>(n.Char);
        // Inner nodes can end a symbol too, as `<` does when `<=` also exists, so this is not an
        // alternative to following Next.
        if (n.Term != 0) spell(n.Term, path);
        if (n.Next != 0) stack.push_back({n.Next, at.Depth + 1});
      }
    }
    Out +=
        "<details class=\"vocabulary\"><summary>Terminals, output terminals and actions"
        "</summary><div class=\"scroll\"><table><tr><th>terminal</th><th>written as</th></tr>";
    for (size_t t = 1; t < spelled.size(); ++t) {
      Out += "<tr><td><code>";
      Text(L->Terminals[static_cast<int32_t>(t)].Name);
      Out += "</code></td><td>";
      for (const std::string& text : spelled[t]) {
        Out += "<code>";
        Text(text);
        Out += "</code> ";
      }
      Out += "</td></tr>";
    }
    Out += "</table><table><tr><th>output terminal</th><th>shape</th></tr>";
    for (int32_t o = 1; L->OutTerms.Exists() && o <= L->OutTerms.Last; ++o) {
      Out += "<tr><td><code>";
      Text(L->OutTerms[o].Name);
      Out += "</code></td><td><code>";
      Text(L->OutTerms[o].Shape);
      Out += "</code></td></tr>";
    }
    Out += "</table><table><tr><th>action</th><th>first instruction</th></tr>";
    for (int32_t a = 1; L->Actions.Exists() && a <= L->Actions.Last; ++a) {
      Out += "<tr><td><code>";
      Text(L->Actions[a].Name);
      Printf(Out, "</code></td><td>%d</td></tr>", static_cast<int>(L->Actions[a].FirstInstr));
    }
    Out += "</table></div></details>";
  }

  // The samples use the same classes as the diagrams in the style sheet, so they take on any
  // change of colour there.
  void Legend() {
    Out +=
        "<h4>How to read the diagrams</h4><p class=\"legend\">"
        "<svg class=\"rail\" width=\"60\" height=\"26\"><g class=\"t\"><rect x=\"1\" y=\"1\" "
        "width=\"58\" height=\"24\" rx=\"12\"/><text x=\"30\" y=\"17\">term</text></g></svg> "
        "terminal \xC2\xB7 "
        "<svg class=\"rail\" width=\"60\" height=\"26\"><g class=\"n\"><rect x=\"1\" y=\"1\" "
        "width=\"58\" height=\"24\"/><text x=\"30\" y=\"17\">Nont</text></g></svg> "
        "nonterminal (a link) \xC2\xB7 "
        "<svg class=\"rail\" width=\"60\" height=\"26\"><g class=\"a\"><rect x=\"1\" y=\"1\" "
        "width=\"58\" height=\"24\" rx=\"6\"/><text x=\"30\" y=\"17\">act</text></g></svg> "
        "action \xC2\xB7 "
        "<svg class=\"rail\" width=\"60\" height=\"26\"><g class=\"o\"><rect x=\"1\" y=\"1\" "
        "width=\"58\" height=\"24\"/><text x=\"30\" y=\"17\">out</text></g></svg> "
        "output terminal \xC2\xB7 "
        "<svg class=\"rail\" width=\"40\" height=\"26\"><g class=\"e\"><rect x=\"1\" y=\"4\" "
        "width=\"38\" height=\"18\" rx=\"9\"/><text x=\"20\" y=\"17\">#3</text></g></svg> "
        "end of production 3. Productions that begin alike share their first items; left "
        "recursion (<code>N ::= [N]\xE2\x80\xA6</code>) is the loop at the end, taken once "
        "per round. In a decision tree each level is one more terminal of lookahead; a "
        "green node decides.</p>";
  }

  // ---- Nonterminal sections ----

  std::vector<std::vector<int32_t>> Uses, UsedBy, ProdsOf;

  // Fills the three lists that the sections index by nonterminal number, so it must run before the
  // first of them. Entry 0 is unused.
  void PrepareLinks() {
    int32_t n = L->Nonterminals.Exists() ? L->Nonterminals.Last : 0;
    Uses.assign(static_cast<size_t>(n) + 1, {});
    UsedBy.assign(static_cast<size_t>(n) + 1, {});
    ProdsOf.assign(static_cast<size_t>(n) + 1, {});
    for (int32_t i = 1; i <= n; ++i) {
      std::vector<int32_t>& uses = Uses[static_cast<size_t>(i)];
      auto collect = [&](int32_t e) {
        const Edge& edge = L->Edges[e];
        // Codes out of range are left out here, which lets UsedBy and LinkList index by these
        // numbers without a test.
        if (edge.WhoAmI == kNontEdge && edge.Code >= 1 && edge.Code <= n) uses.push_back(edge.Code);
      };
      WalkEdges(L->Nonterminals[i].EdgeRoot, collect);
      WalkEdges(L->Nonterminals[i].RecEdgeRoot, collect);
      // A left-recursive nonterminal uses itself, and this is recorded from the presence of the
      // tree, whether or not an edge names it.
      if (L->Nonterminals[i].RecEdgeRoot != 0) uses.push_back(i);
      // unique removes only neighbours that are equal, so the list is sorted first: 5, 3, 5
      // becomes 3, 5, 5 and then 3, 5.
      std::sort(uses.begin(), uses.end());
      uses.erase(std::unique(uses.begin(), uses.end()), uses.end());
      // As i rises and each list of uses is free of duplicates, every UsedBy list comes out sorted
      // and without duplicates.
      for (int32_t u : uses) UsedBy[static_cast<size_t>(u)].push_back(i);
    }
    if (L->Productions.Exists()) {
      for (int32_t p = 1; p <= L->Productions.Last; ++p) {
        int32_t nt = L->Productions[p].Nont;
        if (nt >= 1 && nt <= n) ProdsOf[static_cast<size_t>(nt)].push_back(p);
      }
    }
  }

  void LinkList(const char* title, const std::vector<int32_t>& list) {
    Out += "<p class=\"links\"><b>";
    Out += title;
    Out += ":</b> ";
    if (list.empty()) Out += "<span class=\"note\">none</span>";
    for (int32_t u : list) {
      // A nonterminal past the section limit is named without a link, as in the index.
      if (u <= Lim.Sections) {
        Printf(Out, "<a href=\"#n%d\">", static_cast<int>(u));
        Text(L->Nonterminals[u].Name);
        Out += "</a> ";
      } else {
        Text(L->Nonterminals[u].Name);
        Out += " ";
      }
    }
    Out += "</p>";
  }

  // The strings of the view tree at `root`, each path from the root to a leaf.
  void Strings(const char* title, int32_t root, const char* what) {
    Out += "<dt>";
    Out += title;
    Out += " <span class=\"note\">";
    Out += what;
    Out += "</span></dt><dd>";
    // Says "none" for an empty set, so the reader can tell it from a set that was cut.
    if (root == 0 || !L->Views.Exists()) {
      Out += "<span class=\"note\">none</span></dd>";
      return;
    }
    Out += "<ul class=\"strings\">";
    struct At {
      int32_t View;
      size_t Depth;
    };
    // In the view tree Altr leads to another terminal at the same position and Next to the
    // following position. As in the symbol walk, Depth cuts `path` back to the terminals above,
    // and siblings are pushed first so that they are handled after everything below this view.
    std::vector<At> stack{{root, 0}};
    std::vector<int32_t> path;
    int32_t shown = 0, more = 0;
    int32_t budget = L->Views.Last + 1;
    const Diagnostic* d = NotKind() && In.LoadStatus == kNotKindGiven ? In.Diag : nullptr;
    auto emit = [&](bool lambda) {
      // Strings beyond the limit are only counted, and the count is told after the list.
      if (shown >= Lim.Strings) {
        ++more;
        return;
      }
      ++shown;
      // The string that the clash shares is highlighted. The lengths are compared first, so equal
      // does not read more of Terms than TermLen entries.
      bool shared = d != nullptr && static_cast<int32_t>(path.size()) == d->TermLen &&
                    std::equal(path.begin(), path.end(), d->Terms);
      Out += shared ? "<li class=\"hl\">" : "<li>";
      Text(TermsText(path.data(), static_cast<int32_t>(path.size())));
      if (lambda)
        Out += path.empty() ? "<span class=\"lam\">\xCE\xBB</span>"
                            : " <span class=\"lam\">\xCE\xBB</span>";
      Out += "</li>";
    };
    while (!stack.empty() && budget-- > 0) {
      At at = stack.back();
      stack.pop_back();
      if (at.View < 1 || at.View > L->Views.Last) continue;
      const View& v = L->Views[at.View];
      if (v.Altr != 0) stack.push_back({v.Altr, at.Depth});
      path.resize(at.Depth);
      // Term 0 ends a string at this place, shown by a lambda. If terminal 1 is followed by Term 0
      // and by terminal 2, the list shows the name of 1 with a lambda and then the names of 1 and
      // 2.
      if (v.Term == 0) {
        emit(true);
      } else {
        path.push_back(v.Term);
        if (v.Next == 0) {
          emit(false);
        } else {
          stack.push_back({v.Next, at.Depth + 1});
        }
      }
    }
    Out += "</ul>";
    if (more > 0) Printf(Out, "<span class=\"note\">and %d more strings, left out</span>", more);
    Out += "</dd>";
  }

  // Copies the decision tree into the parallel arrays of a drawing and has it drawn. The caller
  // must have checked that the node table exists. Entry 0 is an added root that carries `where`,
  // so top-level nodes get parent 0 and the root itself has parent -1.
  Status DecisionTree(int32_t nodeRoot, const std::string& where) {
    TreeDrawing t;
    t.Parent.push_back(-1);
    t.Label.push_back(where);
    t.Class.push_back(0);
    struct At {
      int32_t Node;
      int32_t Parent;
    };
    std::vector<At> stack{{nodeRoot, 0}};
    int32_t budget = L->Nodes.Last + 1, more = 0;
    char label[kNodeLabelMax];
    const Diagnostic* d = NotKind() && In.LoadStatus == kNotKindGiven ? In.Diag : nullptr;
    while (!stack.empty() && budget-- > 0) {
      At at = stack.back();
      stack.pop_back();
      if (at.Node < 1 || at.Node > L->Nodes.Last) continue;
      const Node& node = L->Nodes[at.Node];
      if (node.Altr != 0) stack.push_back({node.Altr, at.Parent});
      // The size includes the added root, so at most Lim.TreeNodes real nodes are drawn. What lies
      // below a node that was left out is not visited, but its siblings are.
      if (static_cast<int32_t>(t.Parent.size()) > Lim.TreeNodes) {
        ++more;
        continue;
      }
      NodeLabel(*L, at.Node, label);
      t.Parent.push_back(at.Parent);
      t.Label.push_back(label);
      bool clash =
          d != nullptr && node.Edge != 0 && (node.Edge == d->MemberA || node.Edge == d->MemberB);
      // The classes are 2 for a node that decides for one of the clashing alternatives, 1 for any
      // other node that decides, and 0 for a node that needs more lookahead.
      t.Class.push_back(clash ? 2 : node.Edge != 0 ? 1 : 0);
      // The parent index is that of the node just added, which is the last entry.
      if (node.Next != 0) stack.push_back({node.Next, static_cast<int32_t>(t.Parent.size()) - 1});
    }
    // Only the first trees of the page go to Graphviz; once the limit is reached, or when it
    // cannot be used, the simple layout is chosen by passing a null layout.
    bool byGraphviz = TreeLayoutGraphviz(Layout) && TreesLaidOut < Lim.GraphvizTrees;
    if (byGraphviz) {
      ++TreesLaidOut;
    } else {
      ++TreesSimple;
    }
    Out += "<div class=\"scroll\">";
    Status st = TreeSvg(byGraphviz ? Layout : nullptr, t, Out);
    Out += "</div>";
    if (more > 0) Printf(Out, "<p class=\"note\">%d more nodes of this tree left out</p>", more);
    return st;
  }

  // Every decision tree of a nonterminal: of its top list, of its left-recursive list and of
  // every list further in whose members are told apart by lookahead.
  Status DecisionTrees(int32_t nont) {
    const NontEntry& n = L->Nonterminals[nont];
    struct At {
      int32_t List;
      int32_t NodeRoot;
      std::string Path;
      bool Recursive;
    };
    // The top list lies on the stack above the left-recursive one, so it and everything inside it
    // is drawn first.
    std::vector<At> stack{{n.RecEdgeRoot, n.RecNodeRoot, "", true},
                          {n.EdgeRoot, n.NodeRoot, "", false}};
    // Each edge starts at most one inner list, and the two root lists are added to that, so a
    // sound tree never uses this up, while a loop in a damaged one ends.
    int32_t budget = L->Edges.Exists() ? L->Edges.Last + 2 : 2;
    int drawn = 0;
    while (!stack.empty() && budget-- > 0) {
      At at = std::move(stack.back());
      stack.pop_back();
      if (at.List == 0) continue;
      // A list whose members need no lookahead to be told apart has no tree, but the lists further
      // in are still searched.
      if (at.NodeRoot != 0 && L->Nodes.Exists()) {
        std::string where = at.Path.empty() ? "at the start" : "after " + at.Path;
        if (at.Recursive) where += " (left-recursive round)";
        Status st = DecisionTree(at.NodeRoot, where);
        if (st != kOk) return st;
        ++drawn;
      }
      std::vector<At> inner;
      int32_t guard = L->Edges.Last + 1;
      for (int32_t e = at.List; e >= 1 && e <= L->Edges.Last && guard-- > 0; e = L->Edges[e].Altr) {
        if (L->Edges[e].WhoAmI == kEndEdge || L->Edges[e].Next == 0) continue;
        // The Node of an edge is the decision tree of the list that follows it, so the two are
        // passed on together. The path grows by this edge's label and later serves as the heading
        // of the tree.
        inner.push_back({L->Edges[e].Next, L->Edges[e].Node, at.Path + EdgeText(e), at.Recursive});
      }
      // Pushed from last to first, so the stack returns the inner lists in the order of the edges.
      for (size_t i = inner.size(); i-- > 0;) stack.push_back(std::move(inner[i]));
    }
    if (drawn == 0) {
      Out +=
          "<p class=\"note\">Nothing to decide: wherever this nonterminal's productions "
          "branch, the choice is left to what follows.</p>";
    }
    return kOk;
  }

  // Writes one article and needs PrepareMarks and PrepareLinks to have run. The id is the target
  // of the links in the index, in the link lists and in the diagnosis.
  Status Section(int32_t i) {
    const NontEntry& n = L->Nonterminals[i];
    Printf(Out, "<article class=\"nont%s\" id=\"n%d\"><h3>", InClash(i) ? " clash" : "",
           static_cast<int>(i));
    Text(n.Name);
    Printf(Out, " <span class=\"note\">nonterminal %d</span></h3>", static_cast<int>(i));
    // A nonterminal can be here as the clashing one or as a member of the chain, and only the
    // first shares the lookahead told below. For the others the box holds the outcome and the
    // chain.
    if (InClash(i) && In.Diag != nullptr) {
      Out += "<div class=\"box\">";
      Outcome(In.LoadStatus);
      if (In.LoadStatus == kNotKindGiven && i == In.Diag->Nont) {
        Out += ": the alternatives drawn in red share the lookahead <code>";
        Text(TermsText(In.Diag->Terms, std::min<int32_t>(In.Diag->TermLen, 6)));
        Out += "</code>";
      }
      if (In.Diag->ChainLen > 0) {
        Out += ": entered again without a terminal in between: <code>";
        Text(ChainText());
        Out += "</code>";
      }
      Out += "</div>";
    }
    const std::vector<int32_t>& prods = ProdsOf[static_cast<size_t>(i)];
    if (!prods.empty()) {
      Out += "<details class=\"prods\"><summary>Productions</summary><pre>";
      for (int32_t p : prods) {
        Printf(Out, "%3d  ", static_cast<int>(p));
        Text(L->Productions[p].Text);
        Out += "\n";
      }
      Out += "</pre></details>";
    }
    Out += "<h4>Syntax diagram</h4><div class=\"scroll\">";
    Status st = RailDiagram(*L, i, Marked, Out);
    // A diagram that cannot be drawn is noted in the page and does not stop the report, whereas
    // the status of the decision trees does.
    if (st != kOk) Out += "<p class=\"note\">the edge tree is damaged: not drawn</p>";
    Out += "</div>";
    LinkList("uses", Uses[static_cast<size_t>(i)]);
    LinkList("used by", UsedBy[static_cast<size_t>(i)]);
    Out += "<h4>Lookahead strings</h4><dl class=\"views\">";
    Strings("First", n.First, "strings that can begin it");
    // The three extra sets are shown only when DLRF has strings, which spares other nonterminals
    // three empty rows.
    if (n.DLRF != 0) {
      Strings("PureDLRF", n.PureDLRF, "one or more left-recursive rests in a row");
      Strings("DLRF", n.DLRF, "left-recursive rests, then what may follow");
      Strings("NLRF", n.NLRF, "what may follow by its follow tree");
    }
    Strings("Follow", n.Follow, "strings that can come after it");
    Out += "</dl>";
    Out += "<h4>Decision trees</h4>";
    st = DecisionTrees(i);
    // The article is closed before the status is returned, whatever the status is.
    Out += "</article>\n";
    return st;
  }

  Status Sections() {
    if (L == nullptr || !L->Nonterminals.Exists() || L->Nonterminals.Last == 0) return kOk;
    // Runs for all nonterminals, not just those that get a section, since the list of left-out
    // productions also reads ProdsOf.
    PrepareLinks();
    Out += "<section id=\"nonterminals\"><h2>Nonterminals</h2>";
    int32_t n = L->Nonterminals.Last;
    // With 250 nonterminals and a limit of 200, sections 1 to 200 are written and 201 to 250 are
    // only listed with their productions.
    int32_t full = std::min(n, Lim.Sections);
    for (int32_t i = 1; i <= full; ++i) {
      Status st = Section(i);
      if (st != kOk) return st;
    }
    if (full < n) {
      Printf(Out,
             "<p class=\"note\" id=\"left-out\">Left out: the sections of nonterminals %d to %d "
             "(a page holds at most %d). Their productions:</p><pre>",
             static_cast<int>(full + 1), static_cast<int>(n), static_cast<int>(Lim.Sections));
      for (int32_t i = full + 1; i <= n; ++i) {
        for (int32_t p : ProdsOf[static_cast<size_t>(i)]) {
          Text(L->Productions[p].Text);
          Out += "\n";
        }
      }
      Out += "</pre>";
    }
    // The note is needed only when both layouts occur on the page, because the trees then look
    // different for no reason visible in the grammar.
    if (TreesSimple > 0 && TreesLaidOut > 0) {
      Printf(Out,
             "<p class=\"note\">The first %d decision trees are laid out by Graphviz, the "
             "other %d by a simple layout.</p>",
             static_cast<int>(TreesLaidOut), static_cast<int>(TreesSimple));
    }
    Out += "</section>\n";
    return kOk;
  }

  // ---- The run ----

  void Run() {
    if (!In.Ran) return;
    Out += "<section id=\"run\"><h2>The run</h2><p>Source <code>";
    Text(In.SourceName);
    Out += "</code>, target <code>";
    Text(In.TargetName);
    Out += "</code>: ";
    Outcome(In.RunStatus);
    Out += "</p>";
    // The diagnostic is described here only if the run failed; a failed load has its own box in
    // the summary.
    if (In.RunStatus != kOk && In.Diag != nullptr) RunDiagnosis();
    Target();
    ParseTree();
    Out += "</section>\n";
  }

  void RunDiagnosis() {
    const Diagnostic& d = *In.Diag;
    Out += "<div class=\"box\">";
    if (d.Detail[0] != '\0') {
      Out += "<p>";
      Text(d.Detail);
      Out += "</p>";
    }
    // The terminals and nonterminals are named through the language's tables, so this part needs
    // L; the message and the place do not.
    if (d.Kind == kDiagSyntax && L != nullptr) {
      Out += "<p>found <code>";
      Text(d.Found == 0 ? "a text no terminal stands for" : NameOf(L->Terminals, d.Found));
      Out += "</code> while parsing <code>";
      Text(NameOf(L->Nonterminals, d.InNont));
      Out += "</code>";
      // Wanted is 0 when no single terminal can be named, and the expectation is then left out.
      if (d.Wanted != 0) {
        Out += "; expected <code>";
        Text(NameOf(L->Terminals, d.Wanted));
        Out += "</code>";
      }
      Out += "</p>";
    }
    if (d.Place.Line > 0) {
      // Offsets count bytes from the start of the file, and the column is made from them: offset
      // 25 in a line that starts at 20 is column 6.
      Printf(Out, "<p>at line %llu, column %llu:</p>",
             static_cast<unsigned long long>(d.Place.Line),
             static_cast<unsigned long long>(d.Place.Offset - d.Place.LineStart + 1));
      std::string line;
      // The source is opened again for the excerpt. If it cannot be read, the box still has the
      // message and the position.
      if (ReadPart(In.SourceName, d.Place.LineStart, 400, line)) {
        size_t end = line.find('\n');
        // The bytes read can run over several lines, so they are cut at the first line end.
        if (end != std::string::npos) line.resize(end);
        size_t at = static_cast<size_t>(d.Place.Offset - d.Place.LineStart);
        size_t len = std::max<size_t>(d.Place.Length, 1);
        Out += "<pre>";
        // A place beyond the bytes read cannot be marked, and the text is then shown without a
        // mark. A place exactly at the end gives an empty mark, which stands for the line end.
        if (at <= line.size()) {
          HtmlAppend(Out, line.data(), at, true);
          Out += "<mark>";
          HtmlAppend(Out, line.data() + at, std::min(len, line.size() - at), true);
          Out += "</mark>";
          // The test also protects the subtraction, which is unsigned and would wrap if the marked
          // text reached past the line.
          if (at + len < line.size())
            HtmlAppend(Out, line.data() + at + len, line.size() - at - len, true);
        } else {
          HtmlAppend(Out, line.data(), line.size(), true);
        }
        Out += "</pre>";
      }
    }
    Out += "</div>";
  }

  // Reads up to `max` bytes of a regular file from `offset`; the total size into `size`.
  static bool ReadPart(const char* name, uint64_t offset, size_t max, std::string& text,
                       uint64_t* size = nullptr) {
    // O_NONBLOCK keeps the open from waiting when the name is a pipe without a writer. The kind of
    // file is tested on the open descriptor, so the file tested is the one that is read.
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
      if (size != nullptr) *size = static_cast<uint64_t>(st.st_size);
      text.resize(max);
      // An offset at or past the end reads 0 bytes, which counts as success with an empty text.
      // Fewer bytes than `max` are normal too, so callers must go by the size of `text`.
      ssize_t n = pread(fd, text.data(), max, static_cast<off_t>(offset));
      ok = n >= 0;
      text.resize(ok ? static_cast<size_t>(n) : 0);
    }
    close(fd);
    return ok;
  }

  void Target() {
    std::string text;
    uint64_t size = 0;
    Out += "<h4>Target</h4>";
    if (In.TargetName == nullptr || In.TargetName[0] == '\0' ||
        !ReadPart(In.TargetName, 0, Lim.TargetBytes, text, &size)) {
      Out += "<p class=\"note\">no target file to show</p>";
      return;
    }
    // The size on disk is larger than what was read when the limit cut the text, and the page says
    // so.
    if (size > text.size()) {
      Printf(Out, "<p class=\"note\">the first %zu of %llu bytes; the rest is left out</p>",
             text.size(), static_cast<unsigned long long>(size));
    }
    Out += "<pre class=\"target\">";
    HtmlAppend(Out, text.data(), text.size(), true);
    Out += "</pre>";
  }

  // ---- The parse tree ----

  struct ParseNode {
    int32_t Kind;  // kLogEnter or kLogTerm
    int32_t Code;
    uint64_t Offset;
    uint32_t Length;
    // The children are indexes and not pointers, because the vector of nodes moves its elements
    // when it grows.
    std::vector<int32_t> Kids;
  };

  // The tree of the logged events; a left-recursive round makes what its activation built so
  // far the first child of a new node of the same nonterminal.
  static std::vector<ParseNode> ParseNodes(const ParseLog& log) {
    std::vector<ParseNode> nodes;
    nodes.push_back({kLogEnter, 0, 0, 0, {}});  // the root holds the starting symbol's node
    // The nodes that are entered but not yet left, innermost last. New nodes become children of
    // the last one. If the log stops early, the nodes still open simply keep the children they
    // have.
    std::vector<int32_t> open{0};
    for (int64_t i = 0; i < log.Count; ++i) {
      const ParseEvent& e = log.Events[i];
      int32_t top = open.back();
      if (e.Kind == kLogEnter || e.Kind == kLogTerm) {
        int32_t n = static_cast<int32_t>(nodes.size());
        nodes.push_back({e.Kind, e.Code, e.Offset, e.Length, {}});
        nodes[static_cast<size_t>(top)].Kids.push_back(n);
        if (e.Kind == kLogEnter) open.push_back(n);
      } else if (e.Kind == kLogLeave) {
        // The root is never closed, so `open` always has a last element.
        if (open.size() > 1) open.pop_back();
      } else if (e.Kind == kLogRound && top != 0) {
        // The number the new node will get, taken before it is added. For enter E, T, round, +, T
        // the tree first is E(T); the round makes it E(E(T)), and the rest turns it into E(E(T),
        // +, T), which groups to the left. E stays open throughout, so its later children and its
        // leave event need no change.
        int32_t n = static_cast<int32_t>(nodes.size());
        ParseNode& t = nodes[static_cast<size_t>(top)];
        ParseNode wrapped{kLogEnter, t.Code, 0, 0, std::move(t.Kids)};
        nodes[static_cast<size_t>(top)].Kids = {n};
        // The reference `t` must not be used after this call, which can move the vector.
        nodes.push_back(std::move(wrapped));
      }
    }
    return nodes;
  }

  void ParseTree() {
    if (In.Parse == nullptr || L == nullptr) return;
    const ParseLog& log = *In.Parse;
    Out += "<h4>The parse</h4>";
    if (log.Count == 0) {
      Out += "<p class=\"note\">nothing was parsed</p>";
      return;
    }
    // The tree is built in full before writing, because a later round can still put a new node
    // around children logged earlier.
    std::vector<ParseNode> nodes = ParseNodes(log);
    // The source texts of the terminals kept, read at once.
    uint64_t from = UINT64_MAX, to = 0;
    // Finds the smallest stretch of the source that covers every logged terminal. With terminals
    // at 10 of length 2 and at 40 of length 5, bytes 10 to 44 are read in one go. Without
    // terminals `from` stays above `to`, and nothing is read.
    for (const ParseNode& n : nodes) {
      if (n.Kind != kLogTerm) continue;
      from = std::min(from, n.Offset);
      to = std::max(to, n.Offset + n.Length);
    }
    std::string text;
    bool haveText = from < to && In.SourceName != nullptr && In.SourceName[0] != '\0' &&
                    ReadPart(In.SourceName, from, static_cast<size_t>(to - from), text);
    if (log.Full) {
      Printf(Out,
             "<p class=\"note\">the first %lld of %lld nodes; the rest is left out (a page "
             "holds at most %d)</p>",
             static_cast<long long>(log.Nodes), static_cast<long long>(log.Seen),
             static_cast<int>(Lim.ParseNodes));
    }
    if (In.RunStatus != kOk) {
      Out += "<p class=\"note\">the parse as far as it went before the run failed</p>";
    }
    Out += "<div class=\"parse-tools\"></div><div class=\"parse\">";
    struct At {
      int32_t Node;
      int32_t Depth;
      bool Close;
    };
    std::vector<At> stack;
    const std::vector<int32_t>& top = nodes[0].Kids;
    // Children are pushed from last to first here and below, so they are written in source order.
    for (size_t i = top.size(); i-- > 0;) stack.push_back({top[i], 0, false});
    int64_t deep = 0;
    while (!stack.empty()) {
      At at = stack.back();
      stack.pop_back();
      // This entry was pushed under the children of a node, so it comes up once all of them are
      // written and closes their element.
      if (at.Close) {
        Out += "</details>";
        continue;
      }
      const ParseNode& n = nodes[static_cast<size_t>(at.Node)];
      if (n.Kind == kLogTerm) {
        Out += "<div class=\"tm\">";
        Text(NameOf(L->Terminals, n.Code));
        // The bytes read can be fewer than asked for, so a terminal that starts beyond them is
        // written by name only.
        if (haveText && n.Length > 0 && n.Offset >= from && n.Offset - from < text.size()) {
          size_t at0 = static_cast<size_t>(n.Offset - from);
          // At most 80 bytes are shown, and no more than were read; an ellipsis follows when that
          // is less than the terminal's length.
          size_t len = std::min<size_t>({n.Length, text.size() - at0, 80});
          Out += " <b>";
          HtmlAppend(Out, text.data() + at0, len);
          Out += n.Length > len ? "\xE2\x80\xA6</b>" : "</b>";
        }
        Out += "</div>";
        continue;
      }
      // The whole subtree is dropped at this depth and counted once. Terminals are handled above,
      // so they are still shown here.
      if (at.Depth >= Lim.ParseDepth) {
        ++deep;
        continue;
      }
      // The three outermost levels start open and deeper ones folded.
      Out +=
          at.Depth < 3 ? "<details class=\"p\" open><summary>" : "<details class=\"p\"><summary>";
      Text(NameOf(L->Nonterminals, n.Code));
      Out += "</summary>";
      stack.push_back({at.Node, at.Depth, true});
      for (size_t i = n.Kids.size(); i-- > 0;) stack.push_back({n.Kids[i], at.Depth + 1, false});
    }
    Out += "</div>";
    if (deep > 0) {
      Printf(Out, "<p class=\"note\">%lld subtrees nested deeper than %d levels are left out</p>",
             static_cast<long long>(deep), static_cast<int>(Lim.ParseDepth));
    }
  }

  Status Build() {
    PrepareMarks();
    MakeNonce();
    Head();
    Index();
    Summary();
    // The layout serves the decision trees of all sections, so it is opened once and not per tree.
    // If opening fails, the sections are skipped and the status is returned.
    Status st = TreeLayoutOpen(Layout, Lim.Graphviz);
    if (st == kOk) st = Sections();
    // Closed before the status is tested, so that a failed section also passes through here.
    TreeLayoutClose(Layout);
    Layout = nullptr;
    if (st != kOk) return st;
    Run();
    Out += "<footer><p class=\"note\">Made by Quillop";
    Out += TreeGraphvizAvailable() ? "; decision trees laid out with Graphviz" : "";
    Out +=
        ". This page fetches nothing; it needs no script but for the buttons of the parse "
        "tree.</p></footer>\n<script nonce=\"";
    // The same value as in the policy of the head; with any other the browser would refuse the
    // script.
    Out += NonceText;
    Out += "\">";
    Out += kScript;
    Out += "</script>\n</body></html>\n";
    return kOk;
  }
};

}  // namespace

// Appends to `page`. On a failure it holds an unfinished page, so callers must look at the status
// before using it, as ReportWrite does.
Status ReportHtml(const ReportInput& in, const ReportLimits& limits, std::string& page) {
  try {
    Page p(in, limits, page);
    return p.Build();
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

// Writes a finished text to a file. `why` may be null, and it is set only when there is a reason
// to give.
Status ReportSave(const std::string& text, const char* fileName, std::string* why) {
  ByteWriter w;
  Diagnostic quiet{};  // the run's diagnostic stays as it is; the caller tells of a failure
  Status st = WriterCreate(w, fileName, quiet);
  if (st != kOk) {
    if (why != nullptr) *why = quiet.Detail;
    return st;
  }
  bool ok = WriterPut(w, text.data(), text.size());
  // The writer is closed even after a failed write. A write that failed decides the status,
  // whatever closing returns.
  st = WriterClose(w);
  if (!ok) st = kWriteError;
  if (st != kOk && why != nullptr && w.Error != 0) *why = strerror(w.Error);
  return st;
}

Status ReportWrite(const ReportInput& in, const char* fileName, std::string* why) {
  std::string page;
  // The temporary limits live until this call returns, which is as long as the page object refers
  // to them.
  Status st = ReportHtml(in, ReportLimits{}, page);
  // The file is created only after the page was built in full, so running out of memory leaves an
  // existing report untouched.
  if (st != kOk) return st;
  return ReportSave(page, fileName, why);
}
