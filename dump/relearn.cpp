#include "dump/relearn.h"

#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/console.h"
#include "driver/context.h"
#include "driver/files.h"
#include "driver/language.h"
#include "langfile/langfile.h"

namespace {

struct CapacityRow {
  Status Code;
  const char* Variable;
  const char* What;
  size_t LastAt;  // offset of the table's fill counter in Language
};

// Every table has the same layout, whatever its entries.
#define LAST(t) (offsetof(Language, t) + offsetof(Table<char>, Last))

// The capacities of [Language], by the status that says one is too small.
const CapacityRow kCapacities[] = {
    {kTooManyTerminals, "Terminals", "terminals", LAST(Terminals)},
    {kTooManyNonterminals, "Nonterminals", "nonterminals", LAST(Nonterminals)},
    {kTooManyKeywords, "Keywords", "keyword shapes", LAST(Keywords)},
    {kTooManyEdges, "Edges", "edges", LAST(Edges)},
    {kTooManyNodes, "Nodes", "nodes", LAST(Nodes)},
    {kTooManyViews, "Views", "views", LAST(Views)},
    {kTooManyProductions, "Productions", "productions", LAST(Productions)},
    {kTooManyActions, "Actions", "actions", LAST(Actions)},
    {kTooManyOutTerms, "OutTerms", "output terminals", LAST(OutTerms)},
    {kTooManySymbNodes, "SymbNodes", "symbol nodes", LAST(SymbNodes)},
    {kTooManyInstructions, "SemInsts", "semantic instructions", LAST(SemInsts)},
};

#undef LAST

const CapacityRow* RowOf(Status st) {
  for (const CapacityRow& r : kCapacities) {
    if (r.Code == st) return &r;
  }
  return nullptr;
}

int32_t Used(const Language& lang, const CapacityRow& row) {
  int32_t last;
  memcpy(&last, reinterpret_cast<const char*>(&lang) + row.LastAt, sizeof last);
  return last;
}

bool ReadAll(const char* name, std::string& out) {
  FILE* f = fopen(name, "rb");
  if (f == nullptr) return false;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  bool ok = ferror(f) == 0;
  fclose(f);
  return ok;
}

std::string Trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && CfgIsSpace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && CfgIsSpace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// The name before '=' of a [Language] line, trimmed.
std::string VariableOf(const std::string& trimmed) {
  size_t eq = trimmed.find('=');
  return eq == std::string::npos ? "" : Trimmed(trimmed.substr(0, eq));
}

// The file with every line that sets one of `raised` replaced, and the variables not set at all
// added at the top of [Language] (or before everything when there is no [Language]).
std::string Rewrite(const std::string& file,
                    const std::vector<std::pair<std::string, int32_t>>& raised) {
  std::vector<std::string> lines;
  for (size_t a = 0; a <= file.size();) {
    size_t e = file.find('\n', a);
    if (e == std::string::npos) e = file.size();
    lines.push_back(file.substr(a, e - a));
    a = e + 1;
  }
  std::vector<bool> set(raised.size(), false);
  bool inLanguage = false;
  size_t header = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string t = Trimmed(lines[i]);
    if (!t.empty() && t[0] == '[') {
      inLanguage = strcasecmp(t.c_str(), "[Language]") == 0;
      if (inLanguage && header == lines.size()) header = i;
      continue;
    }
    if (!inLanguage) continue;
    std::string v = VariableOf(t);
    for (size_t r = 0; r < raised.size(); ++r) {
      if (strcasecmp(v.c_str(), raised[r].first.c_str()) == 0) {
        lines[i] = raised[r].first + " = " + std::to_string(raised[r].second);
        set[r] = true;
      }
    }
  }
  std::string added;
  for (size_t r = 0; r < raised.size(); ++r) {
    if (!set[r]) added += raised[r].first + " = " + std::to_string(raised[r].second) + "\n";
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == 0 && header == lines.size() && !added.empty()) out += "[Language]\n" + added;
    out += lines[i];
    if (i + 1 < lines.size()) out += '\n';
    if (i == header) out += added;
  }
  return out;
}

}  // namespace

int32_t RelearnMade(const Language* lang, Status st) {
  const CapacityRow* row = RowOf(st);
  return lang != nullptr && row != nullptr ? Used(*lang, *row) : 0;
}

RelearnAdvice RelearnWithout(const char* langName, Status st, int32_t made) {
  RelearnAdvice advice;
  const CapacityRow* row = RowOf(st);
  std::string file;
  if (row == nullptr || !ReadAll(langName, file)) return advice;
  // A context of its own: its console goes nowhere, and the facts of the failure being
  // explained stay as they are.
  Context* ctx = ContextNew();
  FILE* quiet = fopen("/dev/null", "w");
  if (ctx == nullptr || quiet == nullptr) {
    if (quiet != nullptr) fclose(quiet);
    ContextFree(ctx);
    return advice;
  }
  ConSetSink(ctx->Main.Con, quiet);
  std::vector<std::pair<std::string, int32_t>> raised;
  Status now = st;
  int32_t needed = 0, beyond = 0;
  // The table that failed is raised to twice what it made, and further only while that stays
  // small (up to 65,536 entries); the others that fail on the way from 256 up to a size beyond
  // any file worth learning.
  const int32_t kFar = 1 << 22;
  const int32_t start = made > 128 && made < kFar / 2 ? 2 * made : 256;
  const int32_t last = made > 0 && made < kFar / 2 ? std::max(2 * made, 1 << 16) : kFar;
  for (int round = 0; round < 40 && RowOf(now) != nullptr; ++round) {
    const CapacityRow* r = RowOf(now);
    const int32_t top = r == row ? last : kFar;
    bool known = false, done = false;
    for (auto& [v, cap] : raised) {
      if (v == r->Variable) {
        known = true;
        if (cap >= top) {
          done = true;
          if (r == row) beyond = cap;
        } else {
          cap = std::min(cap * 2, top);
        }
      }
    }
    if (done) break;
    if (!known) raised.push_back({r->Variable, r == row ? std::min(start, last) : 256});
    std::string text = Rewrite(file, raised);
    ByteReader in;
    ReaderOpenMem(in, text.data(), text.size());
    LanguageHandle h = 0;
    now = LangLoadFrom(*ctx, h, in, "");
    Language* lang = LangGet(*ctx, h);
    if (lang != nullptr && RowOf(now) == nullptr) needed = Used(*lang, *row);
    if (h != 0) LangFree(*ctx, h);
    if (now == kTooManyLanguages || h == 0) break;
  }
  ConFlush(ctx->Main.Con);
  ConSetSink(ctx->Main.Con, nullptr);
  ContextFree(ctx);
  fclose(quiet);
  if (RowOf(now) == nullptr && needed > 0) {
    advice.Needed = needed;
    advice.AtLeast = now != kOk;
    advice.Variable = row->Variable;
    advice.What = row->What;
  } else if (beyond > 0) {
    advice.Beyond = beyond;
    advice.Variable = row->Variable;
    advice.What = row->What;
  }
  return advice;
}

long RelearnCapacityLine(const LangText& text, const std::string& variable) {
  for (const LangTextLine& l : text.Lines) {
    if (!l.Header && l.Row == kRowLanguage &&
        strcasecmp(VariableOf(l.Text).c_str(), variable.c_str()) == 0) {
      return l.Physical;
    }
  }
  return 0;
}
