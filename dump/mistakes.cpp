/*
 * Checks the text of a language file in two passes over its lines and collects what is wrong
 * without stopping at the first finding. The first pass fills tables of declared names from rows 2
 * to 5; the second goes by the row of each line to decide which names it uses and what it must not
 * repeat. That order lets a line refer to names declared further down. Finder turns a failed
 * lookup into a Mistake, and Closest supplies suggestions by edit distance. Results point into the
 * given LangText, which has to outlive them unchanged.
 */
#include "dump/mistakes.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "driver/language.h"
#include "dump/grammar.h"
#include "langfile/langfile.h"
#include "transduce/assembler.h"

namespace {

std::string Lower(const std::string& s) {
  std::string out = s;
  // tolower takes only unsigned char values or EOF, so a byte above 127 must not reach it as a
  // negative char.
  for (char& c : out) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return out;
}

// Edit distance of two texts (insert, delete, replace, swap of two neighbours), letter case
// ignored.
size_t Distance(const std::string& a0, const std::string& b0) {
  std::string a = Lower(a0), b = Lower(b0);
  // Three rows of the table are enough: `row` belongs to the prefix of `a` one shorter, `before`
  // to the one two shorter, which only the swap of neighbours needs. 'tabel' against 'table' thus
  // costs 1, not 2.
  std::vector<size_t> before(b.size() + 1), row(b.size() + 1), next(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    next[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      next[j] =
          std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        next[j] = std::min(next[j], before[j - 2] + 1);
      }
    }
    before.swap(row);
    row.swap(next);
  }
  return row[b.size()];
}

// What each section declares, by the text, and where.
struct Declared {
  std::map<std::string, const LangTextLine*> Names[4];  // terminals, nonterminals, outs, actions
  std::vector<std::string> Lists[4];                    // the same, in the order of the file
};

// These four arrays and the tables of Declared share one index, the section row minus 2, so their
// order must stay in step.
const char* const kWhat[] = {"terminal", "nonterminal", "output terminal", "action"};
const char* const kSection[] = {"[Terminals]", "[Nonterminals]", "[OutTerms]", "[Actions]"};
const Status kUnknown[] = {kUnknownTerminal, kUnknownNonterminal, kUnknownOutTerm, kUnknownAction};
const Status kTwice[] = {kTerminalDefined, kNonterminalDefined, kOutTermDefined, kActionDefined};

struct Finder {
  const Declared& D;
  std::vector<Mistake>& Out;

  void Add(const LangTextLine& l, long caret, Status code, const std::string& text,
           std::vector<std::string> suggest = {}) {
    Out.push_back({&l, caret, code, text, std::move(suggest)});
  }
  // A use of a name of table `k` (0..3) at byte `caret` of line l.
  void Use(const LangTextLine& l, long caret, int k, const std::string& name) {
    if (D.Names[k].count(GrammarKey(name))) return;
    Add(l, caret, kUnknown[k],
        "'" + name + "' is not " + (k == 2 || k == 3 ? "an " : "a ") + kWhat[k] +
            ": it is not declared in " + kSection[k],
        Closest(name, D.Lists[k]));
  }
};

}  // namespace

std::vector<std::string> Closest(const std::string& name,
                                 const std::vector<std::string>& candidates) {
  // Short names tolerate fewer edits: 1 up to three bytes, 2 up to six, 3 beyond. For 'exrp' the
  // limit is 2; a candidate 'ex' at distance 2 is taken first, then dropped when 'expr' turns up
  // at distance 1.
  size_t limit = name.size() <= 3 ? 1 : name.size() <= 6 ? 2 : 3;
  size_t best = limit + 1;
  std::vector<std::string> out;
  for (const std::string& c : candidates) {
    size_t d = Distance(name, c);
    // An identical name is no suggestion, but one that differs in letter case alone has distance 0
    // and beats the others.
    if (d > limit || d > best || c == name) continue;
    if (d < best) out.clear();
    best = d;
    if (std::find(out.begin(), out.end(), c) == out.end() && out.size() < 3) out.push_back(c);
  }
  return out;
}

std::vector<Mistake> MistakesOf(const LangText& text) {
  std::vector<Mistake> out;
  Declared d;
  for (const LangTextLine& l : text.Lines) {
    if (l.Header || l.Row < 2 || l.Row > 5) continue;
    int k = l.Row - 2;
    std::string key = GrammarKey(l.Text);
    // The first declaration wins; a repeat is left to the second pass to report.
    if (!d.Names[k].count(key)) {
      d.Names[k][key] = &l;
      d.Lists[k].push_back(key);
    }
  }
  Finder f{d, out};
  std::vector<std::string> headers, variables, mnemonics;
  for (int r = 1; r < kSectionRows; ++r) headers.push_back(CfgSections[r].Header);
  for (size_t i = 0; LangVariableName(i) != nullptr; ++i) variables.push_back(LangVariableName(i));
  for (int m = 1; m < kMnemoCount; ++m) mnemonics.push_back(SemMnemos[m].Name);
  std::map<std::string, const LangTextLine*> seen[4], productions, keywords, symbols;
  bool lost = false;  // after a header that names no section: its lines belong nowhere
  for (const LangTextLine& l : text.Lines) {
    std::string name, value;
    if (l.Header) {
      bool known = false;
      for (const std::string& h : headers) known |= strcasecmp(h.c_str(), l.Text.c_str()) == 0;
      if (!known) {
        f.Add(l, -1, kBadSection, "'" + l.Text + "' is not a section header",
              Closest(l.Text, headers));
      }
      // A header out of order leaves the lines after it in no section either.
      lost = !known || l.Row == 0 || strcasecmp(CfgSections[l.Row].Header, l.Text.c_str()) != 0;
      continue;
    }
    if (lost) continue;
    auto twice = [&](std::map<std::string, const LangTextLine*>& m, const std::string& key,
                     Status code, const std::string& what) {
      // The entry keeps the first line, so a third occurrence also refers back to the first.
      auto at = m.find(key);
      if (at == m.end()) {
        m[key] = &l;
      } else {
        f.Add(
            l, -1, code,
            what + " is given twice (first at line " + std::to_string(at->second->Physical) + ")");
      }
    };
    switch (l.Row) {
      case 1: {
        if (!GrammarSplitEq(l.Text, name, value)) break;
        bool known = false;
        for (const std::string& v : variables) known |= strcasecmp(v.c_str(), name.c_str()) == 0;
        if (!known) {
          f.Add(l, 0, kUnknownVariable,
                "'" + name + "' is not a variable of the [Language] section",
                Closest(name, variables));
        }
        const std::string n = Lower(name);
        if (!value.empty() && (n == "idname" || n == "numname" || n == "charname" ||
                               n == "strname" || n == "eofname")) {
          // The search starts behind the name, because the value may also occur within it: in
          // 'IdName = Id' it finds byte 9, not 0.
          f.Use(l, static_cast<long>(l.Text.find(value, name.size())), 0, value);
        } else if (!value.empty() && n == "startingsymbol") {
          f.Use(l, static_cast<long>(l.Text.find(value, name.size())), 1, value);
        }
        break;
      }
      case 2:
      case 3:
      case 4:
      case 5: {
        int k = l.Row - 2;
        twice(seen[k], GrammarKey(l.Text), kTwice[k],
              std::string("the ") + kWhat[k] + " '" + GrammarKey(l.Text) + "'");
        break;
      }
      case 6: {
        std::string left;
        std::vector<GrammarItem> items = GrammarItems(l.Text, left);
        if (l.Text.find("::=") == std::string::npos) break;
        f.Use(l, 0, 1, left);
        for (const GrammarItem& it : items) {
          // The opening bracket tells the table: ( terminal, [ nonterminal, < output terminal, and
          // whatever is left is an action.
          int k = it.Kind == '(' ? 0 : it.Kind == '[' ? 1 : it.Kind == '<' ? 2 : 3;
          f.Use(l, it.Column, k, it.Name);
        }
        // Only the first kProdTextMax bytes count, so longer productions that agree up to there
        // are taken as the same.
        twice(productions, l.Text.substr(0, kProdTextMax), kProductionDefined, "the production");
        break;
      }
      case 7:
      case 8:
      case 9:
        if (!GrammarSplitEq(l.Text, name, value)) break;
        f.Use(l, 0, l.Row == kRowOutShapes ? 2 : 0, name);
        // Keywords are compared by their GrammarKey, symbols by the exact value.
        if (l.Row == kRowKeywords)
          twice(keywords, GrammarKey(value), kKeywordDefined, "the keyword '" + value + "'");
        if (l.Row == kRowSymbols) twice(symbols, value, kSymbolTwice, "the symbol '" + value + "'");
        break;
      case 10: {
        if (l.Text[0] == '#') {
          f.Use(l, 1, 3, l.Text.substr(1));
          break;
        }
        // SplitSemAsmLine gets no sizes, so each buffer can take the whole line and its NUL.
        std::vector<char> label(l.Text.size() + 1), mnemo(l.Text.size() + 1), a(l.Text.size() + 1),
            b(l.Text.size() + 1);
        SplitSemAsmLine(l.Text.c_str(), label.data(), mnemo.data(), a.data(), b.data());
        if (MnemoGetCode(mnemo.data()) == 0) {
          std::string m = mnemo.data();
          std::vector<std::string> close = Closest(m, mnemonics);
          f.Add(l, static_cast<long>(l.Text.find(m)), kUnknownMnemo,
                "'" + m + "' is not an instruction");
          // `out` is the vector Finder appends to, so its last element is the mistake just added.
          out.back().Suggestions = close;
        }
        break;
      }
      default:
        break;
    }
  }
  return out;
}
