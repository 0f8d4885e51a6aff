// Helpers of the grammar analysis tests: a language file built around a few production lines,
// and the edge, view and node trees printed by the dump's tree printers, so that a test can
// compare a whole tree with the text worked out by hand.
#include "analysis/grammar_helpers.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "dump/dump.h"
#include "langfile/langfile.h"
#include "support/support.h"

namespace grammar {

namespace {

// Splits on whitespace of every kind, so names may be separated by newlines as well as blanks; an
// empty or blank list gives no words.
std::vector<std::string> Words(const std::string& list) {
  std::istringstream in(list);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A list without names adds nothing, not even the header, so the optional sections vanish from the
// text when their argument is empty.
void Section(std::string& text, const char* header, const std::string& list) {
  std::vector<std::string> names = Words(list);
  if (names.empty()) return;
  text += header;
  text += '\n';
  for (const std::string& n : names) text += n + "\n";
}

// Altr leads to the next sibling and Next to the children; index 0 ends both. A string is stored
// only at a view without children, so a z whose child is a lambda view gives just "z <lambda>",
// not "z" as well.
void CollectStrings(const Language& lang, int32_t list, const std::string& prefix,
                    std::vector<std::string>& out) {
  for (int32_t v = list; v != 0; v = lang.Views[v].Altr) {
    const View& view = lang.Views[v];
    std::string s = prefix + (view.Term == 0 ? "<lambda>" : lang.Terminals[view.Term].Name);
    if (view.Next == 0) {
      out.push_back(s);
    } else {
      CollectStrings(lang, view.Next, s + " ", out);
    }
  }
}

// Supplies a missing final newline, so that the section header appended next starts on a line of
// its own.
std::string Lines(const std::string& lines) {
  if (lines.empty() || lines.back() == '\n') return lines;
  return lines + "\n";
}

std::string Captured(Status (*print)(ConsoleBuffer&, const Language&, int32_t, int, int),
                     const Language& lang, int32_t root, int lead) {
  ConsoleCapture capture;
  Status st = print(TestCon(), lang, root, lead, lead);
  std::string text = capture.Take();
  // A failed print leaves its status in the text, so a comparison with the expected tree fails and
  // shows why.
  if (st != kOk) text += "<status " + std::to_string(st) + ">";
  return text;
}

}  // namespace

std::string GrammarText(const std::string& config, const std::string& terminals,
                        const std::string& nonterminals, const std::string& productions,
                        const std::string& actions, const std::string& outTerms) {
  std::string text =
      "[Language]\nName = Test\nLookahead = 1\nTerminals = 20\nNonterminals = 20\n"
      "OutTerms = 10\nActions = 10\nProductions = 50\nEdges = 300\nViews = 300\nNodes = 300\n"
      "SymbNodes = 10\nSemInsts = 10\n";
  std::vector<std::string> nonts = Words(nonterminals);
  if (!nonts.empty()) text += "StartingSymbol = " + nonts[0] + "\n";
  for (const std::string& t : Words(terminals)) {
    if (t == "eoi") text += "EofName = eoi\n";
  }
  // The config comes after the defaults, still inside [Language], so that a setting such as
  // "Lookahead = 2" outweighs the default 1 above it.
  text += Lines(config);
  Section(text, "[Terminals]", terminals);
  Section(text, "[Nonterminals]", nonterminals);
  Section(text, "[OutTerms]", outTerms);
  Section(text, "[Actions]", actions);
  text += "[Productions]\n" + Lines(productions) + "[Keywords]\n";
  return text;
}

std::string ExampleGrammar(const std::string& config) {
  return GrammarText(config, "num plus lpar rpar eoi", "Expr Term",
                     "Expr ::= [Term]\n"
                     "Expr ::= [Expr](plus)[Term]\n"
                     "Term ::= (num)\n"
                     "Term ::= (lpar)[Expr](rpar){paren}\n",
                     "paren");
}

int32_t NontCode(const Language& lang, const char* name) {
  for (int32_t i = 1; i <= lang.Nonterminals.Last; ++i) {
    if (strcmp(lang.Nonterminals[i].Name, name) == 0) return i;
  }
  // Codes start at 1, so 0 can't be mistaken for a nonterminal.
  return 0;
}

std::string EdgeTree(const Language& lang, int32_t root) {
  return Captured(DumpEdgeTree, lang, root, 3);
}

std::string ViewTree(const Language& lang, int32_t root) {
  return Captured(DumpViewTree, lang, root, 3);
}

std::string NodeTree(const Language& lang, int32_t root) {
  return Captured(DumpNodeTree, lang, root, 4);
}

std::vector<std::string> ViewStrings(const Language& lang, int32_t root) {
  std::vector<std::string> strings;
  CollectStrings(lang, root, "", strings);
  // Sorted by bytes, so tests don't depend on sibling order: "<lambda>" comes before "z". Equal
  // strings are all kept.
  std::sort(strings.begin(), strings.end());
  return strings;
}

// For the labels (a), [B] the first round finds (a) in the given list and moves to the list after
// it, where the second finds [B]. The result is the edge of the last label, not the list behind
// it; without labels it is 0.
int32_t EdgeAt(const Language& lang, int32_t list, const std::vector<std::string>& labels) {
  int32_t found = 0;
  for (const std::string& want : labels) {
    found = 0;
    for (int32_t m = list; m != 0 && found == 0; m = lang.Edges[m].Altr) {
      char label[kLabelMax + 1];
      if (EdgeLabel(lang, lang.Edges[m].WhoAmI, lang.Edges[m].Code, label) == kOk &&
          want == label) {
        found = m;
      }
    }
    if (found == 0) return 0;
    // After an edge with nothing behind it the list is 0, so a further label finds no member and
    // the search returns 0.
    list = lang.Edges[found].Next;
  }
  return found;
}

}  // namespace grammar
