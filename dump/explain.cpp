#include "dump/explain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/diag.h"
#include "dump/dump.h"
#include "dump/grammar.h"
#include "dump/mistakes.h"
#include "dump/relearn.h"
#include "dump/spare.h"
#include "langfile/langfile.h"
#include "transduce/assembler.h"
#include "transduce/compilation.h"

namespace {

const char* Name(const Table<TermEntry>& t, int32_t code) {
  return t.Exists() && code >= 0 && code <= t.Last ? t[code].Name : "?";
}
const char* Name(const Table<NontEntry>& t, int32_t code) {
  return t.Exists() && code >= 1 && code <= t.Last ? t[code].Name : "?";
}

// The first line before `before` (a listing count) in section `row` whose key equals `key`
// (over `compare` characters, 0 = all). The key of a name or production line is the line; of a
// keyword or symbol line, its text after '='.
const LangTextLine* FindDeclaration(const LangText& text, int row, const char* key, int compare,
                                    long before) {
  char name[kLineMax + 1], value[kLineMax + 1];
  Diagnostic unused{};
  for (const LangTextLine& l : text.Lines) {
    if (l.Count >= before) break;
    if (l.Header || l.Row != row) continue;
    const char* k = l.Text.c_str();
    if (row == kRowKeywords || row == kRowSymbols)
      k = CfgSplitAssign(unused, name, value, k) == kOk ? value : "";
    bool same =
        compare == 0 ? strcmp(k, key) == 0 : strncmp(k, key, static_cast<size_t>(compare)) == 0;
    if (same) return &l;
  }
  return nullptr;
}

// The line of the production `prod` (its text as stored), 0 when it is not found.
long ProductionLine(const ExplainContext& cx, const Language& lang, int32_t prod) {
  if (prod < 1 || !lang.Productions.Exists() || prod > lang.Productions.Last) return 0;
  const LangTextLine* at =
      FindDeclaration(cx.Text, 6, lang.Productions[prod].Text, kProdTextMax, 1L << 62);
  return at != nullptr ? at->Physical : 0;
}

void Note(const ExplainContext& cx, long line, const std::string& text) {
  ReportSay(cx.Opt, kSevNote, cx.LangName, line, 0, text);
}

// The notes that point back to a cause far from where the failure shows: reading that stopped
// early, a byte-order mark, productions never analysed.
void PointBack(const ExplainContext& cx) {
  const LangText& t = cx.Text;
  if (t.Bom) {
    Note(cx, 1,
         "the file begins with a byte-order mark, so its first line is not a section header");
  }
  if (t.Stop != kStopNone) {
    Note(cx, t.StopPhysical,
         "reading of the language file stopped here; the " + std::to_string(t.NotRead) +
             " lines after it were not read");
  }
  GrammarUnanalysed u = GrammarFindUnanalysed(t);
  if (u.First != 0) {
    Note(cx, u.First,
         "the productions of lines " + std::to_string(u.First) + " to " + std::to_string(u.Last) +
             " were never analysed: no section header follows [Productions]");
  }
}

// The first production that runs through edge `e`: follow the first child down to its end.
int32_t ProductionThrough(const Language& lang, int32_t e) {
  for (int guard = 0; e != 0 && guard < 10000; ++guard) {
    if (lang.Edges[e].WhoAmI == kEndEdge) return lang.Edges[e].Code;
    e = lang.Edges[e].Next;
  }
  return 0;
}

std::string Label(const Language& lang, int32_t e) {
  char label[kLabelMax + 1] = "";
  if (e >= 1 && e <= lang.Edges.Last)
    EdgeLabel(lang, lang.Edges[e].WhoAmI, lang.Edges[e].Code, label);
  return label;
}

void ExplainMember(const ExplainContext& cx, const Language& lang, const char* role, int32_t e,
                   long at) {
  std::string label = Label(lang, e);
  int32_t prod = ProductionThrough(lang, e);
  if (prod == 0 || !lang.Productions.Exists()) {
    Note(cx, at, std::string(role) + ": " + label);
    return;
  }
  long line = ProductionLine(cx, lang, prod);
  if (lang.Edges[e].WhoAmI == kEndEdge) label = "the end of the production";
  Note(cx, line > 0 ? line : at, std::string(role) + ": " + label + " in");
  ReportShowLine(cx.Opt, lang.Productions[prod].Text, -1);
}

std::string Chain(const Diagnostic& d, const Language& lang) {
  std::string chain;
  for (int32_t i = 0; i < d.ChainLen; ++i) {
    if (i > 0) chain += " -> ";
    chain += Name(lang.Nonterminals, d.Chain[i]);
  }
  return chain;
}

// The productions of `owner` that use [x], written in full: one without [x] and one with each
// of x's productions that are not empty in its place. "" when none is found.
std::string InFull(const LangText& text, const char* owner, const char* x) {
  const std::string item = std::string("[") + x + "]";
  std::vector<std::string> rights;
  for (const LangTextLine& l : text.Lines) {
    std::string left;
    size_t sign = l.Text.find("::=");
    if (l.Header || l.Row != 6 || sign == std::string::npos) continue;
    GrammarItems(l.Text, left);
    std::string right = l.Text.substr(sign + 3);
    size_t a = right.find_first_not_of(" \t");
    right = a == std::string::npos ? "" : right.substr(a);
    if (left == x && !right.empty()) rights.push_back(right);
  }
  std::string out;
  for (const LangTextLine& l : text.Lines) {
    std::string left;
    if (l.Header || l.Row != 6) continue;
    GrammarItems(l.Text, left);
    size_t at = l.Text.find(item);
    if (left != owner || at == std::string::npos) continue;
    out = l.Text.substr(0, at) + l.Text.substr(at + item.size());
    for (const std::string& r : rights) {
      out += ", and " + l.Text.substr(0, at) + r + l.Text.substr(at + item.size());
    }
    break;
  }
  return out;
}

// 51 for a nonterminal that may be empty and may follow itself: after it, it can come again at
// once, so each terminal that starts it both follows it and starts it.
bool ExplainRepeatedLambda(const ExplainContext& cx, const Diagnostic& d, const Language& lang,
                           long at) {
  if (d.ChainLen != 2 || d.Chain[0] != d.Chain[1] || d.EndOwner == 0) return false;
  GrammarFacts g = GrammarFactsOf(lang);
  int32_t x = d.Chain[0];
  if (x < 1 || x >= static_cast<int32_t>(g.Nullable.size()) || !g.Nullable[x]) return false;
  const char* xn = Name(lang.Nonterminals, x);
  const char* owner = Name(lang.Nonterminals, d.EndOwner);
  std::string starts;
  for (int32_t t : g.First[x]) {
    if (!starts.empty()) starts += ", ";
    starts += Name(lang.Terminals, t);
  }
  if (starts.empty()) return false;
  std::string what = std::string(xn) + " may be empty and may end " + owner + ", and " + xn +
                     " may follow " + owner + ": so " + xn + " may follow " + xn +
                     " at once, and " + starts + " both follows " + xn +
                     " and starts it: the grammar is ambiguous there";
  Note(cx, at, what);
  long empty = GrammarEmptyProductionLine(cx.Text, xn);
  if (empty > 0) Note(cx, empty, std::string("the empty production of ") + xn);
  Note(cx, at,
       std::string("two ways out: write the productions that use ") + xn +
           " in full, one without it and one with each of its other productions, and set "
           "Extended = yes so that the longer one keeps the lookahead (as the guide shows for "
           "the dangling else); or end the construct with a terminal of its own");
  std::string full = InFull(cx.Text, owner, xn);
  if (!full.empty()) Note(cx, at, "written in full: " + full);
  return true;
}

// 51 for a nonterminal that may be empty and stands twice in a production with nothing but
// what may be empty between: after an empty first one the walk meets the second at once.
bool ExplainEmptyInARow(const ExplainContext& cx, const Diagnostic& d, const Language& lang,
                        long at) {
  if (d.ChainLen != 2 || d.Chain[0] != d.Chain[1] || d.EndOwner != 0) return false;
  GrammarFacts g = GrammarFactsOf(lang);
  int32_t x = d.Chain[0];
  if (x < 1 || x >= static_cast<int32_t>(g.Nullable.size()) || !g.Nullable[x]) return false;
  const std::string xn = Name(lang.Nonterminals, x);
  auto mayBeEmpty = [&](const GrammarItem& it) {
    if (it.Kind == '{' || it.Kind == '<') return true;
    if (it.Kind != '[') return false;
    for (int32_t n = 1; n <= lang.Nonterminals.Last; ++n) {
      if (it.Name == lang.Nonterminals[n].Name) return static_cast<bool>(g.Nullable[n]);
    }
    return false;
  };
  for (const LangTextLine& l : cx.Text.Lines) {
    if (l.Header || l.Row != 6) continue;
    std::string left;
    std::vector<GrammarItem> items = GrammarItems(l.Text, left);
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].Kind != '[' || items[i].Name != xn) continue;
      size_t j = i + 1;
      while (j < items.size() && !(items[j].Kind == '[' && items[j].Name == xn) &&
             mayBeEmpty(items[j])) {
        ++j;
      }
      if (j == items.size() || items[j].Name != xn || items[j].Kind != '[') continue;
      Note(cx, at,
           xn +
               " may be empty, and it comes again after itself with no terminal between, so "
               "after an empty " +
               xn + " the walk meets " + xn + " again at once");
      Note(cx, l.Physical, "here");
      ReportShowLine(cx.Opt, LangTextShown(l), items[j].Column);
      Note(cx, at,
           "spell out what may come, so that the second " + xn +
               " is only reachable after a terminal (the guide shows how under \"Nonterminals "
               "that can be empty\")");
      return true;
    }
  }
  return false;
}

void ExplainNotKind(const ExplainContext& cx, const Diagnostic& d, Status st, const Language& lang,
                    long at) {
  const Table<NontEntry>& nonts = lang.Nonterminals;
  if (st == kNotKindGiven) {
    std::string terms;
    for (int32_t i = 0; i < d.TermLen; ++i) {
      if (i > 0) terms += ' ';
      terms += Name(lang.Terminals, d.Terms[i]);
    }
    std::string path;
    for (int32_t i = 0; i < d.PathLen; ++i) path += Label(lang, d.Path[i]);
    Note(cx, at,
         "two alternatives of " + std::string(Name(nonts, d.Nont)) + " need the same lookahead \"" +
             terms + "\" (Lookahead = " + std::to_string(lang.Lookahead) + ")");
    Note(cx, at,
         std::string("the alternatives are those ") + (path.empty() ? "at the start" : "after ") +
             path + " of " + Name(nonts, d.Nont) + "'s " + (d.Recursive ? "left-recursive " : "") +
             "productions");
    ExplainMember(cx, lang, "this alternative has it", d.MemberA, at);
    ExplainMember(cx, lang, "this one needs it too", d.MemberB, at);
    Note(cx, at,
         std::string("a larger Lookahead, or productions that part earlier, can tell them apart") +
             (d.MemberB != 0 && lang.Edges[d.MemberB].WhoAmI == kEndEdge
                  ? "; Extended = yes lets the first one keep the lookahead"
                  : ""));
    return;
  }
  if (d.ChainLen > 0) {
    if (ExplainRepeatedLambda(cx, d, lang, at) || ExplainEmptyInARow(cx, d, lang, at)) return;
    Note(cx, at,
         std::string(Name(nonts, d.Nont)) +
             " is entered again without a terminal in between: " + Chain(d, lang));
    if (d.EndOwner != 0) {
      Note(cx, at,
           std::string("found while following what may come after ") + Name(nonts, d.EndOwner));
    }
    Note(cx, at,
         "only direct left recursion (N ::= [N]...) is allowed; rewrite the chain so that a "
         "terminal comes first");
  }
}

// "Structure not allocated" from a table the language file never filled.
std::string MissingStructure(const Language* lang) {
  if (lang == nullptr) return "";
  if (!lang->Nonterminals.Exists()) {
    return "the language has no nonterminals: no name was read in [Nonterminals], so there is "
           "no grammar to analyse or to parse with";
  }
  if (!lang->Edges.Exists()) {
    return "the language has no productions: no line was read in [Productions], so the "
           "nonterminals have nothing to derive";
  }
  return "";
}

}  // namespace

namespace {

std::string Alternatives(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    out += i == 0 ? "" : i + 1 == names.size() ? " or " : ", ";
    out += "'" + names[i] + "'";
  }
  return out;
}

// The suggestions for one mistake, as notes at its line.
void Suggest(const ExplainContext& cx, const Mistake& m) {
  if (!m.Suggestions.empty()) {
    Note(cx, m.Line->Physical, "did you mean " + Alternatives(m.Suggestions) + "?");
  }
  if (m.Code == kUnknownMnemo) {
    std::string all;
    for (int i = 1; i < kMnemoCount; ++i) all += std::string(i > 1 ? ", " : "") + SemMnemos[i].Name;
    Note(cx, m.Line->Physical, "the instructions are " + all);
  }
}

constexpr size_t kMistakesShown = 20;

// After a load that stopped at an unknown name or at something given twice: a suggestion for
// that one, and the other such mistakes of the file, each at its line.
void ExplainOtherMistakes(const ExplainContext& cx, const Diagnostic& d, Status st) {
  bool named = st == kBadSection || (st >= kUnknownTerminal && st <= kUnknownMnemo) ||
               (st >= kUnknownVariable && st <= kSymbolTwice) || st == kSpecialTermUnknown;
  if (!named || !cx.Text.Read) return;
  std::vector<Mistake> all = MistakesOf(cx.Text);
  const Mistake* first = nullptr;
  for (const Mistake& m : all) {
    if (m.Line->Count == d.LoadLine && first == nullptr) first = &m;
  }
  // A name set in [Language] is looked up when its section closes: the failure stands at that
  // header, its cause at the line that set the name.
  bool setEarlier = first == nullptr && (st == kSpecialTermUnknown || st == kUnknownNonterminal);
  for (const Mistake& m : all) {
    if (setEarlier && first == nullptr && m.Line->Row == 1 && m.Line->Count < d.LoadLine) {
      first = &m;
      Note(cx, m.Line->Physical, "the name is set here");
      ReportShowLine(cx.Opt, LangTextShown(*m.Line), m.Caret);
    }
  }
  if (first != nullptr) Suggest(cx, *first);
  std::vector<const Mistake*> others;
  for (const Mistake& m : all) {
    if (&m != first && m.Line->Count != d.LoadLine) others.push_back(&m);
  }
  if (others.empty()) return;
  Note(cx, d.LoadLine > 0 && first != nullptr ? first->Line->Physical : 0,
       "the mistake above stopped the load; the rest of the file holds " +
           std::to_string(others.size()) + " more");
  for (size_t i = 0; i < others.size() && i + 1 < kMistakesShown; ++i) {
    const Mistake& m = *others[i];
    long column =
        m.Caret >= 0
            ? m.Line->Lead + Utf8Chars(m.Line->Text.data(), static_cast<size_t>(m.Caret)) + 1
            : 0;
    ReportSay(cx.Opt, kSevError, cx.LangName, m.Line->Physical, column,
              std::string(StatusText(m.Code)) + ": " + m.Text);
    ReportShowLine(cx.Opt, LangTextShown(*m.Line), m.Caret);
    Suggest(cx, m);
  }
  if (others.size() + 1 > kMistakesShown) {
    Note(cx, 0, std::to_string(others.size() + 1 - kMistakesShown) + " more are not shown");
  }
}

}  // namespace

void EmptyTargetAll(const ExplainContext& cx, const char* targetName, int fd) {
  struct stat st;
  if (targetName[0] == '\0' || (fd >= 0 ? fstat(fd, &st) : stat(targetName, &st)) != 0 ||
      !S_ISREG(st.st_mode) || st.st_size > 0)
    return;
  if (!cx.Text.Bom && cx.Text.Stop == kStopNone && GrammarFindUnanalysed(cx.Text).First == 0)
    return;
  Note(cx, 0, std::string("the run wrote nothing to '") + targetName + "'");
  PointBack(cx);
}

void LoadAll(const ExplainContext& cx, const Diagnostic& d, Status st, const Language* lang) {
  fflush(stdout);
  long line = d.LoadLine, column = 0;
  const LangTextLine* at = line > 0 ? LangTextAt(cx.Text, line) : nullptr;
  if (at != nullptr) line = at->Physical;
  if (d.LoadLine > 0 && d.Column >= 0) {
    column =
        (at != nullptr ? at->Lead : 0) + Utf8Chars(d.LoadText, static_cast<size_t>(d.Column)) + 1;
  }
  std::string why = d.Detail;
  if (why.empty() && st == kNotAllocated) why = MissingStructure(lang);
  ReportSay(cx.Opt, kSevError, cx.LangName, line, column,
            std::string(StatusText(st)) + (why.empty() ? "" : ": " + why));
  if (d.LoadLine > 0) {
    // The line read again shows what a NUL byte hides; the loader's copy is cut there.
    bool same = at != nullptr && at->Text.compare(0, strlen(d.LoadText), d.LoadText) == 0;
    ReportShowLine(cx.Opt, same ? LangTextShown(*at) : std::string(d.LoadText), d.Column);
  }
  if (d.Kind == kDiagDuplicate) {
    const LangTextLine* first =
        FindDeclaration(cx.Text, d.DupRow, d.DupKey, d.DupCompare, d.LoadLine);
    if (first != nullptr) {
      Note(cx, first->Physical, "first given here");
      ReportShowLine(cx.Opt, LangTextShown(*first), -1);
    }
  }
  if (d.Kind == kDiagNotKind && lang != nullptr) ExplainNotKind(cx, d, st, *lang, line);
  ExplainOtherMistakes(cx, d, st);
  if (st >= kTooManyTerminals && st <= kTooManyInstructions && st != kTooManyLanguages &&
      st != kTooManyCompilations) {
    RelearnAdvice advice = RelearnWithout(cx.LangName, st, RelearnMade(lang, st));
    long where = RelearnCapacityLine(cx.Text, advice.Variable);
    if (advice.Beyond > 0) {
      Note(cx, where > 0 ? where : line,
           "this language needs more than " + std::to_string(advice.Beyond) + " " + advice.What +
               " (learning it again stopped there); raise '" + advice.Variable +
               "' in [Language] or write the grammar with fewer lookahead strings");
    } else if (advice.Needed > 0) {
      Note(cx, where > 0 ? where : line,
           std::string("this language needs ") + (advice.AtLeast ? "at least " : "") +
               std::to_string(advice.Needed) + " " + advice.What + "; write '" + advice.Variable +
               " = " + std::to_string(advice.Needed) + "' in [Language]");
    }
  }
  PointBack(cx);
}

namespace {

// The part of a source line shown under a diagnostic. A line of up to kLineShown bytes is shown
// whole; of a longer one, a window of about kWindowSide bytes either side of the place, with
// "..." where the line goes on, so that the caret always stands under the place.
constexpr size_t kLineShown = 512;
constexpr size_t kWindowSide = 240;

struct SourceWindow {
  std::string Text;        // bytes of the line from the window's start, up to the line end or cut
  size_t Place = 0;        // where the place lies in Text
  bool CutBefore = false;  // the line begins before Text
  bool CutAfter = false;   // and goes on after it
  long Column = 1;         // the place's column in characters of the whole line
};

bool IsContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Characters (UTF-8 lead bytes) of the file's bytes from `from` up to `to`; -1 when unreadable.
long CharsBetween(int fd, uint64_t from, uint64_t to) {
  long n = 0;
  char buf[1 << 14];
  while (from < to) {
    size_t want = to - from < sizeof buf ? static_cast<size_t>(to - from) : sizeof buf;
    ssize_t got = pread(fd, buf, want, static_cast<off_t>(from));
    if (got <= 0) return -1;
    n += Utf8Chars(buf, static_cast<size_t>(got));
    from += static_cast<uint64_t>(got);
  }
  return n;
}

// Reads the bytes of the window from `start` (at most `max`) up to the line end; false when the
// file cannot be read there.
bool ReadWindow(int fd, uint64_t start, size_t max, SourceWindow& w) {
  std::string buf(max + 1, '\0');
  ssize_t n = pread(fd, buf.data(), buf.size(), static_cast<off_t>(start));
  if (n < 0) return false;
  buf.resize(static_cast<size_t>(n));
  size_t end = buf.find('\n');
  if (end != std::string::npos) {
    buf.resize(end);
  } else if (buf.size() > max) {
    bool midCharacter = IsContinuation(buf[max]);
    buf.resize(max);
    if (midCharacter) {  // the cut goes through a character: it is left out whole
      while (!buf.empty() && IsContinuation(buf.back())) buf.pop_back();
      if (!buf.empty()) buf.pop_back();
    }
    w.CutAfter = true;
  }
  w.Text = std::move(buf);
  return true;
}

// Reads the window of the source line around `at`, when the source is a regular file.
bool SourceLine(const char* sourceName, const SourcePlace& at, SourceWindow& w) {
  struct stat st;
  if (stat(sourceName, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  int fd = open(sourceName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok =
      fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadWindow(fd, at.LineStart, kLineShown, w);
  uint64_t into = at.Offset - at.LineStart;
  if (ok && w.CutAfter && into + kWindowSide > kLineShown) {
    // A long line whose place lies beyond what the first bytes show: a window around it.
    uint64_t start = into > kWindowSide ? at.Offset - kWindowSide : at.LineStart;
    char lead = '\0';
    while (start < at.Offset && pread(fd, &lead, 1, static_cast<off_t>(start)) == 1 &&
           IsContinuation(lead)) {
      ++start;
    }
    w = SourceWindow{};
    w.CutBefore = start > at.LineStart;
    ok = ReadWindow(fd, start, 2 * kWindowSide, w);
    w.Place = static_cast<size_t>(at.Offset - start);
  } else {
    w.Place = static_cast<size_t>(into);
  }
  long chars = ok ? CharsBetween(fd, at.LineStart, at.Offset) : -1;
  w.Column = (chars >= 0 ? chars : static_cast<long>(into)) + 1;
  close(fd);
  return ok;
}

// The window as shown, and the caret's byte in it.
std::string Shown(const SourceWindow& w, size_t& caret) {
  caret = w.Place + (w.CutBefore ? 3 : 0);
  return (w.CutBefore ? "..." : "") + w.Text + (w.CutAfter ? "..." : "");
}

std::string Printable(int32_t ch) {
  char buf[16];
  if (ch == kEndOfInput) return "the end of the input";
  if (ch >= 32 && ch < 127) {
    snprintf(buf, sizeof buf, "'%c'", static_cast<char>(ch));
  } else {
    snprintf(buf, sizeof buf, "byte 0x%02X", static_cast<unsigned>(ch & 0xFF));
  }
  return buf;
}

// A terminal by its spelling, when it has one, and its name: "';' (semi)", "'begin' (kbegin)".
std::string Spelled(const Language& lang, int32_t term) {
  std::string name = Name(lang.Terminals, term);
  std::string text = GrammarSpelling(lang, term);
  return text.empty() ? name : std::string("'").append(text).append("' (").append(name).append(")");
}

std::string SyntaxWhy(const Diagnostic& d, const Language& lang, const SourcePlace& at,
                      bool haveLine, const SourceWindow& line) {
  const Table<TermEntry>& terms = lang.Terminals;
  std::string text;
  if (haveLine && line.Place + at.Length <= line.Text.size()) {
    text = line.Text.substr(line.Place, at.Length);
  }
  std::string why;
  if (d.Found == 0) {
    why = "found '" + text +
          "', for which the language names no terminal (see IdName, NumName, "
          "CharName and StrName)";
  } else {
    why = "found " + std::string(Name(terms, d.Found));
    if (!text.empty()) why += " '" + text + "'";
  }
  if (d.Found == lang.EoiCode && lang.EoiCode != 0 && text.empty()) why += " (end of input)";
  why += " while parsing " + std::string(Name(lang.Nonterminals, d.InNont));
  if (d.Wanted != 0) {
    why.append("; expected ").append(Spelled(lang, d.Wanted));
  } else if (d.Accepted != 0 && lang.Nodes.Exists()) {
    why += "; expected one of:";
    for (int32_t n = d.Accepted; n != 0; n = lang.Nodes[n].Altr) {
      why.append(" ").append(Spelled(lang, lang.Nodes[n].Term));
    }
  }
  return why;
}

// The action whose program holds instruction `instr` (the one with the highest first
// instruction at or before it), 0 for none.
int32_t ActionHolding(const Language& lang, int32_t instr) {
  int32_t best = 0;
  for (int32_t a = 1; lang.Actions.Exists() && a <= lang.Actions.Last; ++a) {
    int32_t f = lang.Actions[a].FirstInstr;
    if (f != 0 && f <= instr && (best == 0 || f > lang.Actions[best].FirstInstr)) best = a;
  }
  return best;
}

std::string ActionWhere(const Diagnostic& d, const Language& lang) {
  std::string where = "in action " + std::string(lang.Actions[d.Action].Name);
  if (lang.SemInsts.Exists() && d.Instr >= 1 && d.Instr <= lang.SemInsts.Last) {
    const char* mnemo = MnemoName(lang.SemInsts[d.Instr].Opcode);
    where += ", instruction " + std::to_string(d.Instr) + " (" + (mnemo ? mnemo : "?") + ")";
  } else if (d.Instr != 0) {
    where += ", past its last instruction (no return)";
  }
  return where;
}

// The notes on a run-time failure that is a mistake of the language file.
void ExplainRunCause(const ExplainContext& cx, const Diagnostic& d, Status st,
                     const Language& lang) {
  if (d.Action != 0 && d.Instr != 0) {
    bool past = !lang.SemInsts.Exists() || d.Instr > lang.SemInsts.Last;
    int32_t holder = past ? 0 : ActionHolding(lang, d.Instr);
    std::string a = lang.Actions[d.Action].Name;
    if (holder != 0 && holder != d.Action) {
      Note(cx, GrammarActionLine(cx.Text, a.c_str()),
           "action " + a + " has no 'return' at its end, so it ran on into the program of " +
               lang.Actions[holder].Name);
    } else if (past) {
      Note(cx, GrammarActionLine(cx.Text, a.c_str()),
           "action " + a + " has no 'return' at its end, so it ran past the last instruction");
    }
  }
  if ((st == kStackMisaddressing || st == kStackUnderflow || st == kStackOverflow ||
       st == kNotAllocated) &&
      d.Action != 0 && lang.StackSize == 0) {
    long line = RelearnCapacityLine(cx.Text, "StackSize");
    Note(cx, line,
         "the language has no stack: StackSize is 0" +
             std::string(line > 0 ? "" : " (not set in [Language])") +
             "; give it the number of values its actions push");
  }
  if (st == kValueBufferFull) {
    std::vector<GrammarUnfetched> uses = GrammarFindUnfetched(lang, cx.Text);
    for (const GrammarUnfetched& u : uses) {
      Note(cx, u.Line, "the value of (" + u.Terminal + ") is never fetched here: " + u.Why);
    }
  }
  if (st == kCharBufferFull) {
    for (const GrammarLongSymbol& s : GrammarFindLongSymbols(lang, cx.Text)) {
      Note(cx, s.Line,
           "the symbol '" + s.Text + "' is longer than the lexer can hold (" +
               std::to_string(s.Limit) + " characters)");
    }
  }
}

}  // namespace

void TransduceAll(const ExplainContext& cx, const Diagnostic& d, Status st, const Language& lang,
                  const char* sourceName) {
  fflush(stdout);
  std::string why = d.Detail;
  if (why.empty() && st == kNotAllocated) why = MissingStructure(&lang);
  // A table the language file never filled is the language file's fault: the message is placed
  // there, not in the source.
  const bool langFault = d.Detail[0] == '\0' && !why.empty() && cx.LangName[0] != '\0';
  const char* file = langFault ? cx.LangName : sourceName;
  if (d.Kind == kDiagNone && why.empty()) {
    ReportSay(cx.Opt, kSevError, sourceName, 0, 0, StatusText(st));
    PointBack(cx);
    return;
  }
  const SourcePlace& at = d.Place;
  SourceWindow line;
  bool haveLine = at.Line > 0 && SourceLine(sourceName, at, line);
  long column = haveLine ? line.Column : static_cast<long>(at.Offset - at.LineStart) + 1;
  bool endsHere = false;
  if (d.Kind == kDiagSyntax) {
    why = SyntaxWhy(d, lang, at, haveLine, line);
    endsHere = d.Wanted != 0 && d.Wanted == lang.EoiCode && d.Found != lang.EoiCode &&
               GrammarFindUnanalysed(cx.Text).First == 0;
  } else if (d.Kind == kDiagLexical && d.Character >= 0 && st == kInvalidCharacter) {
    bool bom = at.Offset == 0 && line.Text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    why = bom ? "a byte-order mark (bytes EF BB BF) begins the source: save the file without it"
              : Printable(d.Character) + ": " + why;
  } else if (d.Kind == kDiagNotKind && d.ChainLen > 0) {
    why = std::string(Name(lang.Nonterminals, d.Nont)) +
          " is entered again without a source terminal read in between: " + Chain(d, lang);
  }
  if (d.Action != 0 && lang.Actions.Exists() && d.Action <= lang.Actions.Last) {
    std::string where = ActionWhere(d, lang);
    why = why.empty() ? where : where + ": " + why;
  }
  ReportSay(cx.Opt, kSevError, file, static_cast<long>(at.Line), at.Line > 0 ? column : 0,
            std::string(StatusText(st)) + (why.empty() ? "" : ": " + why));
  if (haveLine) {
    size_t caret = 0;
    std::string shown = Shown(line, caret);
    ReportShowLine(cx.Opt, shown, static_cast<long>(caret));
  }
  if (endsHere) {
    ReportSay(cx.Opt, kSevNote, sourceName, static_cast<long>(at.Line), column,
              std::string("the input ends the program here (") +
                  Name(lang.Nonterminals, lang.StartCode) +
                  " is complete); the rest is not part of the language");
  }
  if (d.Action != 0 && lang.Actions.Exists() && d.Action <= lang.Actions.Last) {
    ExplainRunCause(cx, d, st, lang);
  } else if (st == kValueBufferFull || st == kCharBufferFull) {
    ExplainRunCause(cx, d, st, lang);
  }
  PointBack(cx);
}

void ExplainEmptyTarget(const ExplainContext& cx, const char* targetName, int fd) {
  Spare([&] { EmptyTargetAll(cx, targetName, fd); });
}

void ExplainLoad(const ExplainContext& cx, const Diagnostic& d, Status st, const Language* lang) {
  Spare([&] { LoadAll(cx, d, st, lang); });
}

void ExplainTransduce(const ExplainContext& cx, const Diagnostic& d, Status st,
                      const Language& lang, const char* sourceName) {
  Spare([&] { TransduceAll(cx, d, st, lang, sourceName); });
}
