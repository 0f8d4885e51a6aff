/*
 * Works out facts for messages from two sources: the tables of a loaded Language, and the lines of
 * its file as LangText holds them. Nullable and First come from repeated Walk passes that go on
 * until nothing changes. GrammarItems cuts a production line into bracketed items, which
 * GrammarEmptyProductionLine and GrammarFindUnfetched then judge, the latter with the help of the
 * instruction table. Nothing is kept between calls, and a failed lookup answers with 0, an empty
 * string or an empty list.
 */
#include "dump/grammar.h"

#include <algorithm>
#include <cstring>

#include "langfile/langfile.h"
#include "transduce/assembler.h"

namespace {

// Adds terminal `t` to a set kept as a list; true when it was new.
bool AddTerm(std::vector<int32_t>& set, int32_t t) {
  for (int32_t x : set) {
    if (x == t) return false;
  }
  set.push_back(t);
  return true;
}

// One pass over the edge lists of nonterminal n from `root`; true when a fact changed.
bool Walk(const Language& lang, GrammarFacts& g, int32_t n, int32_t root) {
  bool changed = false;
  // Work list of edge lists. Altr links the alternatives at one position, Next leads to the list
  // for the position after it.
  std::vector<int32_t> lists{root};
  while (!lists.empty()) {
    int32_t list = lists.back();
    lists.pop_back();
    for (int32_t m = list; m >= 1 && m <= lang.Edges.Last; m = lang.Edges[m].Altr) {
      const Edge& e = lang.Edges[m];
      switch (e.WhoAmI) {
        case kTermEdge:
          // A terminal ends the path: what follows it cannot start n, so e.Next is not queued.
          changed |= AddTerm(g.First[n], e.Code);
          break;
        case kNontEdge:
          // This break leaves the switch, not the loop, so an edge with a code outside the sets is
          // passed over and its alternatives are still walked.
          if (e.Code < 1 || e.Code >= static_cast<int32_t>(g.First.size())) break;
          // Takes what is known of e.Code so far, which may be incomplete; a later pass brings the
          // rest.
          for (size_t i = 0; i < g.First[e.Code].size(); ++i) {
            changed |= AddTerm(g.First[n], g.First[e.Code][i]);
          }
          if (g.Nullable[e.Code]) lists.push_back(e.Next);
          break;
        case kEndEdge:
          // Reports a change just the first time, or the loop in GrammarFactsOf would never end.
          if (!g.Nullable[n]) changed = true;
          g.Nullable[n] = true;
          break;
        default:
          lists.push_back(e.Next);
          break;
      }
    }
  }
  return changed;
}

// Paired by index with kItemOpen: '[' and ']' both stand at index 1.
const char* const kItemClose = ")]>}";
const char* const kItemOpen = "([<{";

}  // namespace

std::string GrammarKey(const std::string& name) {
  return name.substr(0, kNameMax);
}

bool GrammarSplitEq(const std::string& line, std::string& name, std::string& value) {
  // The value may itself hold '=': "eq = a=b" gives the name "eq" and the value "a=b".
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  char buf[kLineMax + 1];
  CopyCut(buf, line.substr(0, std::min(eq, kNamePartMax)).c_str(), kLineMax);
  // The name must be copied out here, because the value reuses the same buffer.
  name = CfgTrim(buf, buf);
  CopyCut(buf, line.substr(eq + 1).c_str(), kLineMax);
  value = CfgTrim(buf, buf);
  return true;
}

GrammarFacts GrammarFactsOf(const Language& lang) {
  GrammarFacts g;
  if (!lang.Nonterminals.Exists() || !lang.Edges.Exists()) return g;
  size_t n = static_cast<size_t>(lang.Nonterminals.Last) + 1;
  g.Nullable.assign(n, false);
  g.First.assign(n, {});
  // Runs to a fixed point, since a nonterminal may use one with a higher code whose facts are
  // still empty in this pass. It ends because facts are added and never withdrawn.
  for (bool changed = true; changed;) {
    changed = false;
    for (int32_t x = 1; x <= lang.Nonterminals.Last; ++x) {
      changed |= Walk(lang, g, x, lang.Nonterminals[x].EdgeRoot);
      // A left-recursive production adds what follows its leading [x] when x may be empty.
      if (g.Nullable[x]) changed |= Walk(lang, g, x, lang.Nonterminals[x].RecEdgeRoot);
    }
  }
  return g;
}

std::vector<GrammarItem> GrammarItems(const std::string& line, std::string& left) {
  std::vector<GrammarItem> items;
  size_t sign = line.find("::=");
  if (sign == std::string::npos) return items;
  char buf[kLineMax + 1];
  CopyCut(buf, line.substr(0, sign).c_str(), kLineMax);
  left = CfgTrim(buf, buf);
  // For "a ::= (id) [b]" the scan starts at byte 5, finds '(' at 6 and ')' at 9, stores "id" with
  // column 6 and goes on at 10.
  for (size_t i = sign + 3; i < line.size(); ++i) {
    const char* open = strchr(kItemOpen, line[i]);
    // strchr also matches the terminating NUL of its string, so a NUL byte in the line needs its
    // own test.
    if (open == nullptr || line[i] == '\0') continue;
    char close = kItemClose[open - kItemOpen];
    size_t end = line.find(close, i + 1);
    // An unclosed bracket ends the scan; the items before it are kept.
    if (end == std::string::npos) break;
    items.push_back({line[i], line.substr(i + 1, end - i - 1), static_cast<long>(i)});
    i = end;
  }
  return items;
}

GrammarUnanalysed GrammarFindUnanalysed(const LangText& text) {
  GrammarUnanalysed u;
  for (const LangTextLine& l : text.Lines) {
    if (l.Header) {
      // A header clears the range, so what remains at the end are productions with no header after
      // them.
      u = GrammarUnanalysed{};
    } else if (l.Row == kRowProductions) {
      if (u.First == 0) u.First = l.Physical;
      u.Last = l.Physical;
    }
  }
  return u;
}

long GrammarEmptyProductionLine(const LangText& text, const char* nont) {
  for (const LangTextLine& l : text.Lines) {
    if (l.Header || l.Row != 6) continue;
    std::string left;
    size_t sign = l.Text.find("::=");
    if (sign == std::string::npos) continue;
    std::vector<GrammarItem> items = GrammarItems(l.Text, left);
    bool empty = true;
    // Outputs and actions read no input. A right side without items passes too, because `empty`
    // starts as true.
    for (const GrammarItem& it : items) empty &= it.Kind == '{' || it.Kind == '<';
    if (left == nont && empty) return l.Physical;
  }
  return 0;
}

long GrammarActionLine(const LangText& text, const char* action) {
  long declared = 0;
  for (const LangTextLine& l : text.Lines) {
    if (l.Header) continue;
    if (l.Row == kRowInstructions && l.Text[0] == '#' && strcmp(l.Text.c_str() + 1, action) == 0) {
      return l.Physical;
    }
    // Remembers the first declaration but keeps scanning, as a "#name" line further down is
    // preferred.
    if (l.Row == kRowActions && declared == 0 && l.Text == action) declared = l.Physical;
  }
  return declared;
}

std::string GrammarSpelling(const Language& lang, int32_t term) {
  if (term == 0) return "";
  for (int32_t k = 1; lang.Keywords.Exists() && k <= lang.Keywords.Last; ++k) {
    if (lang.Keywords[k].Term == term) return lang.Keywords[k].Shape;
  }
  if (!lang.SymbNodes.Exists()) return "";
  // Depth-first over the symbol tree, with the path of characters beside each node.
  std::vector<std::pair<int32_t, std::string>> todo{{lang.SymbRoot, ""}};
  while (!todo.empty()) {
    auto [node, path] = todo.back();
    todo.pop_back();
    // Altr gives other characters at the same place, Next the character after this one. For ":="
    // the node ':' queues its Next with the path ":", and '=' there completes the spelling.
    for (int32_t s = node; s >= 1 && s <= lang.SymbNodes.Last; s = lang.SymbNodes[s].Altr) {
      std::string here = path + static_cast<char>(lang.SymbNodes[s].Char);
      if (lang.SymbNodes[s].Term == term) return here;
      if (lang.SymbNodes[s].Next != 0) todo.push_back({lang.SymbNodes[s].Next, here});
    }
  }
  return "";
}

bool GrammarActionFetches(const Language& lang, int32_t action) {
  if (action < 1 || !lang.Actions.Exists() || action > lang.Actions.Last) return false;
  int32_t first = lang.Actions[action].FirstInstr;
  // Scans in table order from the first instruction and follows no jumps; the first fetch or
  // return met decides.
  for (int32_t i = first; first != 0 && lang.SemInsts.Exists() && i <= lang.SemInsts.Last; ++i) {
    if (lang.SemInsts[i].Opcode == kOpFetch) return true;
    if (lang.SemInsts[i].Opcode == kOpReturn) return false;
  }
  return false;
}

std::vector<GrammarUnfetched> GrammarFindUnfetched(const Language& lang, const LangText& text) {
  std::vector<GrammarUnfetched> found;
  if (lang.IgnoreValues) return found;
  const char* valued[] = {lang.IdName, lang.NumName, lang.StrName, lang.CharName};
  for (const LangTextLine& l : text.Lines) {
    // The limit is tested per line, so a line with several findings can take the list past five.
    if (l.Header || l.Row != 6 || found.size() >= 5) continue;
    std::string left;
    std::vector<GrammarItem> items = GrammarItems(l.Text, left);
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].Kind != '(') continue;
      bool carries = false;
      for (const char* v : valued) carries |= v[0] != '\0' && items[i].Name == v;
      if (!carries) continue;
      std::string why = "no action after it in the production fetches";
      bool fetched = false;
      // Looks as far as the next terminal; nonterminals and outputs in between are passed over.
      for (size_t j = i + 1; j < items.size() && items[j].Kind != '(' && !fetched; ++j) {
        if (items[j].Kind != '{') continue;
        char name[kNameMax + 1];
        CopyCut(name, items[j].Name.c_str(), kNameMax);
        int32_t a = 0;
        for (int32_t k = 1; lang.Actions.Exists() && k <= lang.Actions.Last; ++k) {
          if (strcmp(lang.Actions[k].Name, name) == 0) a = k;
        }
        fetched = GrammarActionFetches(lang, a);
        if (!fetched) why = "action " + items[j].Name + " after it has no 'fetch'";
      }
      if (!fetched) found.push_back({l.Physical, items[i].Name, why});
    }
  }
  return found;
}

std::vector<GrammarLongSymbol> GrammarFindLongSymbols(const Language&, const LangText& text) {
  std::vector<GrammarLongSymbol> found;
  char name[kLineMax + 1], value[kLineMax + 1];
  Diagnostic unused{};
  for (const LangTextLine& l : text.Lines) {
    if (l.Header || l.Row != 8) continue;
    if (CfgSplitAssign(unused, name, value, l.Text.c_str()) != kOk) continue;
    if (strlen(value) > kSymbolReadMax) {
      found.push_back({l.Physical, value, kSymbolReadMax});
    }
  }
  return found;
}
