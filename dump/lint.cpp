/*
 * Collects warnings about a language file that may load yet not do what it seems to say, and
 * prints them in line order. LintAll drives the passes, which share one Lint and append to its
 * Found list. HowRead and LanguageSection work from the text alone and so also serve a failed
 * load, while Names, Programs and Texts compare the text with the finished tables and need a load
 * that succeeded and reached the end of the file. Found is sorted and reported after the last
 * pass.
 */
#include "dump/lint.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dump/grammar.h"
#include "dump/spare.h"
#include "langfile/langfile.h"
#include "transduce/assembler.h"

namespace {

// One finding, held back until sorting. Column counts from 1 for the reader, Caret is a byte
// offset from 0 into Shown.
struct Warning {
  long Line;
  long Column;  // 1-based, 0 = none
  std::string Text;
  std::string Shown;  // the line shown under the message, "" for none
  long Caret;         // byte of the caret in Shown, -1 none
};

// The collector handed to each pass. At ties a message to a line that is shown beneath it, AtLine
// gives just a line number.
struct Lint {
  const ExplainContext& Cx;
  std::vector<Warning> Found;

  void At(const LangTextLine& l, const std::string& text, long caret = -1) {
    // Text has lost its leading blanks, so Lead is added back: with 2 blanks and 6 characters
    // before the caret, the column is 2 + 6 + 1 = 9.
    long column =
        caret >= 0 ? l.Lead + Utf8Chars(l.Text.data(), static_cast<size_t>(caret)) + 1 : 0;
    Found.push_back({l.Physical, column, text, LangTextShown(l), caret});
  }
  void AtLine(long line, const std::string& text) { Found.push_back({line, 0, text, "", -1}); }
};

// The first use of a name in a production: the line and the item's byte in it.
struct Use {
  // Points into LangText::Lines, so that vector must outlive the Uses and must not grow meanwhile.
  const LangTextLine* Line = nullptr;
  long Caret = -1;
};

// Names used in productions, by kind. Keys go through GrammarKey so that they match the names in
// the tables.
struct Uses {
  std::map<std::string, Use> Terms, Nonts, Outs, Actions;
  std::map<std::string, std::vector<std::string>> Derives;  // nonterminal -> nonterminals used
};

Uses UsesOf(const LangText& text) {
  Uses u;
  for (const LangTextLine& l : text.Lines) {
    if (l.Header || l.Row != 6) continue;
    std::string left;
    std::vector<GrammarItem> items = GrammarItems(l.Text, left);
    // Productions with the same left side share one entry, so their nonterminals add up.
    std::vector<std::string>& derives = u.Derives[GrammarKey(left)];
    for (const GrammarItem& it : items) {
      std::map<std::string, Use>* table = it.Kind == '('   ? &u.Terms
                                          : it.Kind == '[' ? &u.Nonts
                                          : it.Kind == '<' ? &u.Outs
                                                           : &u.Actions;
      std::string k = GrammarKey(it.Name);
      // Keeps the first use, which is where a warning about the name will point.
      if (table->find(k) == table->end()) (*table)[k] = Use{&l, it.Column};
      if (it.Kind == '[') derives.push_back(k);
    }
  }
  return u;
}

// The codes of a name table by name, the first entry of a name winning as in the loader.
template <class Entry>
std::unordered_map<std::string, int32_t> CodesOf(const Table<Entry>& t) {
  std::unordered_map<std::string, int32_t> codes;
  // Entries count from 1, which leaves 0 free for CodeOf to mean that the name is not in the
  // table.
  for (int32_t i = 1; t.Exists() && i <= t.Last; ++i) codes.emplace(t[i].Name, i);
  return codes;
}

int32_t CodeOf(const std::unordered_map<std::string, int32_t>& codes, const std::string& name) {
  auto at = codes.find(name);
  return at == codes.end() ? 0 : at->second;
}

const char* const kStopWhy[] = {"", "an empty first line ends it", "a line of blanks ends it",
                                "a line that begins with ';' ends it"};  // by LangStop

void HowRead(Lint& w, const LangText& text) {
  if (text.Bom) {
    w.AtLine(1,
             "the file begins with a byte-order mark (bytes EF BB BF): its first line is then no "
             "section header, and the lines up to the next header are skipped; save the file "
             "without it");
  }
  if (text.Stop != kStopNone) {
    w.AtLine(text.StopPhysical, std::string("reading of the language file stops here: ") +
                                    kStopWhy[text.Stop] + "; " + std::to_string(text.NotRead) +
                                    " more lines are not read");
  }
}

// The [Language] warnings of standard output, at their lines; and settings without effect.
void LanguageSection(Lint& w, const LangText& text, long failedAt) {
  struct Setting {
    const LangTextLine* Line = nullptr;
    std::string Value;
  };
  std::map<std::string, Setting> set;  // by variable name in lower case
  const LangTextLine* opened = nullptr;
  // Tests with count first, because set[v] alone would insert an empty entry and make later count
  // tests wrongly true.
  auto value = [&](const char* v) { return set.count(v) ? set[v].Value : std::string(); };
  for (const LangTextLine& l : text.Lines) {
    // After a failed load, the line that failed and those after it are left out. The comparison
    // uses Count, the number in the listing, not the line of the file.
    if (failedAt > 0 && l.Count >= failedAt) break;
    // A later header closes the section, and these checks belong to that moment. If the text or
    // the part considered ends first, they are not made.
    bool closes = l.Header && opened != nullptr;
    if (closes) {
      // What closing the section prints on standard output, and why.
      if (!set.count("lookahead")) {
        w.AtLine(opened->Physical, "Lookahead is not set in [Language], so it is 1");
      }
      if (!set.count("nonterminals")) {
        w.AtLine(opened->Physical,
                 "the capacity Nonterminals is not set in [Language], so it is 1");
      }
      if (!value("charname").empty() && value("chardelim").empty()) {
        w.At(*set["charname"].Line,
             "CharName is set but CharDelim is not, so character literals are delimited by '");
      }
      if (!value("strname").empty() && value("strdelim").empty()) {
        w.At(*set["strname"].Line,
             "StrName is set but StrDelim is not, so strings are delimited by \"");
      }
      opened = nullptr;
    }
    if (l.Header) {
      if (l.Row == kRowLanguage) opened = &l;
      continue;
    }
    if (l.Row != 1) continue;
    std::string name, v;
    if (!GrammarSplitEq(l.Text, name, v)) continue;
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (set.count(lower)) {
      w.At(*set[lower].Line, name + " is set again at line " + std::to_string(l.Physical) +
                                 ", so this setting has no effect");
    }
    set[lower] = Setting{&l, v};
    if (lower == "extensible") {
      w.At(l, name + " has no effect: it is stored, and nothing in a translation reads it");
    }
  }
  // True when the variable is set and reads as yes; a value CfgYesNo rejects counts as off.
  auto on = [&](const char* v) {
    int32_t flag = 0;
    return set.count(v) && CfgYesNo(set[v].Value.c_str(), flag) == kOk && flag != 0;
  };
  // From here on the checks see the final values, so the order of the settings in the file does
  // not matter.
  if (set.count("eolname") && !on("lineends")) {
    w.At(*set["eolname"].Line,
         "EolName has no effect without LineEnds = yes: it is stored, and nothing in a "
         "translation reads it");
  }
  if (on("nestedcomments") && value("blockcomment").empty()) {
    w.At(*set["nestedcomments"].Line,
         "NestedComments has no effect: no BlockComment markers are set");
  }
  // Strings or characters can be turned on by a name or by a Use setting, so all four must be
  // missing before Escapes is idle.
  if (on("escapes") && value("strname").empty() && value("charname").empty() && !on("usestrings") &&
      !on("usechars")) {
    w.At(*set["escapes"].Line,
         "Escapes has no effect: the language reads no strings and no characters");
  }
  if (set.count("chardelim") && value("charname").empty() && !on("usechars")) {
    w.At(*set["chardelim"].Line,
         "CharDelim has no effect: character literals are read only with CharName or "
         "UseChars = yes");
  }
  if (set.count("strdelim") && value("strname").empty() && !on("usestrings")) {
    w.At(*set["strdelim"].Line,
         "StrDelim has no effect: strings are read only with StrName or UseStrings = yes");
  }
  if (set.count("usechars") && !on("usechars") && !value("charname").empty()) {
    w.At(*set["usechars"].Line, "UseChars = no has no effect: a CharName turns it on");
  }
  if (set.count("usestrings") && !on("usestrings") && !value("strname").empty()) {
    w.At(*set["usestrings"].Line, "UseStrings = no has no effect: a StrName turns it on");
  }
}

void Names(Lint& w, const LangText& text, const Language& lang, const Uses& u) {
  // Terminals named here are exempt from the warning about declared but unused ones below.
  const std::string special[] = {lang.IdName,  lang.NumName, lang.CharName,
                                 lang.StrName, lang.EofName, lang.EolName};
  // EolCode is 0 unless LineEnds makes line ends terminals.
  const int32_t read[] = {lang.IdCode,  lang.NumCode, lang.CharCode,
                          lang.StrCode, lang.EoiCode, lang.EolCode};
  // The terminals that a keyword or a symbol stands for.
  std::unordered_set<int32_t> spelt;
  for (int32_t k = 1; lang.Keywords.Exists() && k <= lang.Keywords.Last; ++k) {
    spelt.insert(lang.Keywords[k].Term);
  }
  for (int32_t n = 1; lang.SymbNodes.Exists() && n <= lang.SymbNodes.Last; ++n) {
    // Should a node carry Term 0, that does no harm: code 0 is passed over before `spelt` is
    // asked.
    spelt.insert(lang.SymbNodes[n].Term);
  }
  const auto terms = CodesOf(lang.Terminals), nonts = CodesOf(lang.Nonterminals),
             outs = CodesOf(lang.OutTerms), actions = CodesOf(lang.Actions);
  for (const auto& [name, use] : u.Terms) {
    int32_t code = CodeOf(terms, name);
    // A name without a table entry has no facts to judge. Leaving here also keeps an unset code of
    // 0 in `read` from matching.
    if (code == 0) continue;
    bool readable = spelt.count(code) != 0;
    for (int32_t r : read) readable |= r == code;
    if (!readable) {
      w.At(*use.Line,
           "terminal '" + name +
               "' can never be read: it is no identifier, number, character, string or "
               "end-of-input terminal, and no keyword or symbol stands for it",
           use.Caret);
    }
  }
  for (const auto& [name, use] : u.Nonts) {
    int32_t code = CodeOf(nonts, name);
    // Left-recursive productions hang from RecEdgeRoot, so both roots must be 0 before a
    // nonterminal counts as having none.
    if (code != 0 && lang.Nonterminals[code].EdgeRoot == 0 &&
        lang.Nonterminals[code].RecEdgeRoot == 0) {
      w.At(*use.Line, "nonterminal '" + name + "' is used but has no productions", use.Caret);
    }
  }
  for (const auto& [name, use] : u.Outs) {
    int32_t code = CodeOf(outs, name);
    if (code != 0 && lang.OutTerms[code].Shape[0] == '\0') {
      w.At(*use.Line,
           "output terminal '" + name + "' has no shape in [OutShapes], so it writes nothing",
           use.Caret);
    }
  }
  for (const auto& [name, use] : u.Actions) {
    int32_t code = CodeOf(actions, name);
    if (code != 0 && lang.Actions[code].FirstInstr == 0) {
      w.At(*use.Line, "action '" + name + "' has no program in [Instructions], so it does nothing",
           use.Caret);
    }
  }
  // What is reachable from the starting symbol, by the production lines.
  std::map<std::string, bool> reached;
  // Without a starting symbol nothing is marked, and the unreachable warning below is held back by
  // the same test, or it would strike every declared nonterminal.
  if (lang.StartCode != 0) {
    std::vector<std::string> todo{GrammarKey(lang.StartingSymbol)};
    reached[todo[0]] = true;
    while (!todo.empty()) {
      std::string n = todo.back();
      todo.pop_back();
      auto d = u.Derives.find(n);
      if (d == u.Derives.end()) continue;
      for (const std::string& m : d->second) {
        // The test must come before the mark: a name is queued once, when first met, so recursive
        // productions cannot loop for ever.
        if (!reached[m]) todo.push_back(m);
        reached[m] = true;
      }
    }
  }
  for (const LangTextLine& l : text.Lines) {
    // Rows 2 to 5 are the lists of declared names, one name to a line.
    if (l.Header || l.Row < 2 || l.Row > 5) continue;
    std::string k = GrammarKey(l.Text);
    if (l.Row == kRowTerminals && !u.Terms.count(k) &&
        std::find(std::begin(special), std::end(special), k) == std::end(special)) {
      w.At(l, "terminal '" + k + "' is declared but no production uses it");
    } else if (l.Row == kRowNonterminals && lang.StartCode != 0 && !reached[k]) {
      w.At(l, "nonterminal '" + k + "' cannot be reached from the starting symbol " +
                  lang.StartingSymbol);
    } else if (l.Row == kRowOutTerms && !u.Outs.count(k)) {
      w.At(l, "output terminal '" + k + "' is declared but no production uses it");
    } else if (l.Row == kRowActions && !u.Actions.count(k)) {
      w.At(l, "action '" + k + "' is declared but no production uses it");
    }
  }
}

// Actions whose program runs to its end without a return, at their "#name" lines.
void Programs(Lint& w, const LangText& text, const Language& lang) {
  if (!lang.Actions.Exists() || !lang.SemInsts.Exists()) return;
  for (int32_t a = 1; a <= lang.Actions.Last; ++a) {
    int32_t first = lang.Actions[a].FirstInstr;
    if (first == 0) continue;
    // A program has no stored length, so its end is taken as the instruction before the nearest
    // later start. With starts 1, 5 and 9 and Last 12, the program at 5 ends at 8 and the one at 9
    // ends at 12.
    int32_t end = lang.SemInsts.Last;
    for (int32_t b = 1; b <= lang.Actions.Last; ++b) {
      int32_t f = lang.Actions[b].FirstInstr;
      if (f > first && f - 1 < end) end = f - 1;
    }
    bool returns = false;
    // A return anywhere in the range is enough to leave the action unreported.
    for (int32_t i = first; i <= end && !returns; ++i)
      returns = lang.SemInsts[i].Opcode == kOpReturn;
    if (returns) continue;
    long line = GrammarActionLine(text, lang.Actions[a].Name);
    w.AtLine(line, std::string("the program of action '") + lang.Actions[a].Name +
                       "' does not end in 'return', so it runs on into what follows it");
  }
}

// Checks the lines of the form name = text in rows 7 to 9. Row 8 holds the symbols, which get
// tests of their own.
void Texts(Lint& w, const LangText& text, const Language& lang) {
  for (const LangTextLine& l : text.Lines) {
    if (l.Header || l.Row < 7 || l.Row > 9) continue;
    std::string name, value;
    if (!GrammarSplitEq(l.Text, name, value)) continue;
    if (l.TrailingBlank && l.Row != 8) {
      w.At(l, std::string("the blanks at the end of this line are trimmed away: the ") +
                  (l.Row == kRowKeywords ? "keyword" : "shape") + " is '" + value + "'");
    }
    // The empty value must leave before the strchr below, which would find its NUL at the end of
    // IdStart and call it a letter.
    if (l.Row != 8 || value.empty()) continue;
    unsigned char c0 = static_cast<unsigned char>(value[0]);
    bool letter = (c0 >= 'A' && c0 <= 'Z') || (c0 >= 'a' && c0 <= 'z') ||
                  strchr(lang.IdStart, static_cast<char>(c0)) != nullptr;
    if (letter || (c0 >= '0' && c0 <= '9')) {
      // The first character is judged before the length, so a symbol gets one message at most.
      // With the limit of 5, "====>" passes and "=====>" is reported as too long.
      w.At(l, "the symbol '" + value + "' can never be read: it starts with a " +
                  (letter ? "letter (or an IdStart character), so an identifier or keyword"
                          : "digit, so a number") +
                  " is read there");
    } else if (value.size() > static_cast<size_t>(kSymbolReadMax)) {
      w.At(l, "the symbol '" + value + "' can never be read: it is longer than the " +
                  std::to_string(kSymbolReadMax) + " characters the lexer can look ahead");
    }
  }
}

}  // namespace

// Gathers first and prints last, as the passes do not find things in line order. Nothing happens
// when warnings are off or the file could not be read again.
void LintAll(const ExplainContext& cx, const Language* lang, Status st, long failedAt) {
  if (!cx.Opt.Warnings || !cx.Text.Read) return;
  Lint w{cx, {}};
  HowRead(w, cx.Text);
  // After success 0 is passed, which means no line failed and the whole section is checked.
  LanguageSection(w, cx.Text, st == kOk ? 0 : failedAt);
  GrammarUnanalysed u = GrammarFindUnanalysed(cx.Text);
  if (st == kOk && u.First != 0) {
    w.AtLine(u.First, "the productions of lines " + std::to_string(u.First) + " to " +
                          std::to_string(u.Last) +
                          " were never analysed: a section header must follow [Productions]");
  }
  // The rest would only repeat what a file read to its end, and analysed, could tell.
  if (st == kOk && lang != nullptr && cx.Text.Stop == kStopNone && u.First == 0) {
    // `uses` points into cx.Text, which stays unchanged while Names works with it.
    Uses uses = UsesOf(cx.Text);
    Names(w, cx.Text, *lang, uses);
    Programs(w, cx.Text, *lang);
    Texts(w, cx.Text, *lang);
  }
  // The stable sort keeps warnings for the same line in the order the passes found them.
  std::stable_sort(w.Found.begin(), w.Found.end(),
                   [](const Warning& a, const Warning& b) { return a.Line < b.Line; });
  for (const Warning& x : w.Found) {
    ReportSay(cx.Opt, kSevWarning, cx.LangName, x.Line, x.Column, x.Text);
    // Findings from AtLine carry no text, so nothing is shown beneath them.
    if (!x.Shown.empty()) ReportShowLine(cx.Opt, x.Shown, x.Caret);
  }
}

// Runs the pass inside Spare, as LangTextReadFrom does with its reading, so that these extra
// messages can be done without when memory is short.
void LintLoad(const ExplainContext& cx, const Language* lang, Status st, long failedAt) {
  Spare([&] { LintAll(cx, lang, st, failedAt); });
}
