/*
 * Stores the spellings that belong to declared names: keywords, symbols and the shapes of output
 * terminals. Each section line is split at its first '=', the name on the left is resolved to a
 * code, and the text on the right is stored under it, so the sections that declare the names must
 * come earlier. Keywords go into a flat table with a sentinel, symbols into a tree with one
 * character per node, and an output shape into the entry of its output terminal.
 */
#include <cstddef>
#include <cstring>

#include "driver/console.h"
#include "driver/diag.h"
#include "langfile/langfile.h"

namespace {

// Sentinel search of the keyword table by the first 25 characters of `text`.
int32_t KwdSearch(Table<KeywordEntry>& t, const char* text) {
  CopyCut(t[0].Shape, text, kNameMax);
  return KeyFind(t, offsetof(KeywordEntry, Shape), text, kNameMax);
}

// With KeywordCase = ignore keywords are kept, and looked up, in lower case.
const char* KwdFolded(const Language& lang, const char* text, char (&buffer)[kNameMax + 1]) {
  // Returns `text` itself when nothing is folded and `buffer` otherwise, so the buffer must live
  // as long as the result; KwdNew compares the two pointers to see whether folding took place.
  // Only the letters A to Z change.
  if (lang.KeywordCase != kKeywordCaseIgnore) return text;
  int i = 0;
  for (; i < kNameMax && text[i] != '\0'; ++i) {
    char ch = text[i];
    buffer[i] = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
  }
  buffer[i] = '\0';
  return buffer;
}

}  // namespace

Status KwdGetCode(Language& lang, const char* text, int32_t& code) {
  if (text == nullptr) {
    ConPuts(lang.Ses->Con, "*** KwdGetCode ***\n Value string\n");
    return kNotAllocated;
  }
  Table<KeywordEntry>& t = lang.Keywords;
  if (!t.Exists()) {
    code = 0;
    return kOk;
  }
  char folded[kNameMax + 1];
  // A text that is no keyword is not an error: the search gives 0, and the Term of the sentinel
  // entry, which KwdNew does not set, is returned.
  code = t[KwdSearch(t, KwdFolded(lang, text, folded))].Term;
  return kOk;
}

Status KwdNew(Language& lang, const char* text, int32_t term) {
  Table<KeywordEntry>& t = lang.Keywords;
  static constexpr TableRoom kRoom{"Keywords", "a keyword", "[Keywords] holds at most", "keywords"};
  Status st = TableReady(t, lang.Ses->Diag, &kRoom, kTooManyKeywords);
  if (st != kOk) return st;
  // Messages show the spelling as given, while the search and the table use the folded one: with
  // case ignored, `While` after `while` is a duplicate.
  const char* given = text;
  char folded[kNameMax + 1];
  text = KwdFolded(lang, text, folded);
  if (KwdSearch(t, text) != 0) {
    DiagText(lang.Ses->Diag, "the keyword '%.25s' is given twice%s", given,
             text != given ? " (KeywordCase = ignore)" : "");
    DiagDuplicate(lang.Ses->Diag, kRowKeywords, given, kNameMax);
    return kKeywordDefined;
  }
  int32_t k = 0;
  st = TableTake(t, lang.Ses->Diag, &kRoom, kTooManyKeywords, k);
  if (st != kOk) return st;
  CopyCut(t[k].Shape, text, kNameMax);
  t[k].Term = term;
  return kOk;
}

Status KwdLine(Language& lang, const char* line) {
  char name[kLineMax + 1];
  char text[kLineMax + 1];
  Status st = CfgSplitAssign(lang.Ses->Diag, name, text, line);
  if (st != kOk) return st;
  int32_t term;
  st = TermGetCode(lang, name, term);
  if (st != kOk) return st;
  if (text[0] == '\0') return kOk;  // an empty keyword adds nothing
  return KwdNew(lang, text, term);
}

Status SymbNew(Language& lang, int32_t& node) {
  static constexpr TableRoom kRoom{"SymbNodes", "a symbol", "the symbols need more than",
                                   "characters' nodes"};
  return TableTake(lang.SymbNodes, lang.Ses->Diag, &kRoom, kTooManySymbNodes, node);
}

// Handles one character at one level of the symbol tree. Nodes of a level are linked by Altr in
// ascending Char order, Next leads to the level of the following character, and a nonzero Term
// marks the end of a symbol. `cell` is the link that is changed, so the head and the middle of a
// list need no separate cases. It may point into the table, so taking a node must not move the
// entries.
Status SymbIns(Language& lang, int32_t* cell, signed char c, int32_t term, int32_t*& next) {
  if (cell == nullptr) {
    ConPuts(lang.Ses->Con, "*** SymbIns ***\n Destination space\n");
    return kNotAllocated;
  }
  Table<SymbNode>& t = lang.SymbNodes;
  while (*cell != 0 && t[*cell].Char < c) cell = &t[*cell].Altr;
  if (*cell != 0 && t[*cell].Char == c) {
    SymbNode& n = t[*cell];
    // Term 0 means that a longer symbol passes through: adding `<=` after `<` leaves the Term of
    // `<` alone and goes on to its Next.
    if (term != 0) {
      if (n.Term != 0) return kSymbolTwice;
      n.Term = term;
    }
    next = &n.Next;
    return kOk;
  }
  // The link is changed only after a node was obtained, so a full table leaves this level as it
  // was.
  int32_t follower = *cell;
  int32_t fresh;
  Status st = SymbNew(lang, fresh);
  if (st != kOk) return st;
  *cell = fresh;
  SymbNode& n = t[fresh];
  n.Altr = follower;
  n.Next = 0;
  n.Term = term;
  n.Char = c;
  next = &n.Next;
  return kOk;
}

// Only the last character carries the terminal; those before it pass 0. An empty text adds nothing
// and succeeds.
Status SymbNewShape(Language& lang, const char* text, int32_t term) {
  if (text == nullptr) {
    ConPuts(lang.Ses->Con, "*** SymbNewShape ***\n Shape store\n");
    return kNotAllocated;
  }
  int32_t* cell = &lang.SymbRoot;
  size_t n = strlen(text);
  for (size_t i = 0; i < n; ++i) {
    int32_t* next = nullptr;
    Status st = SymbIns(lang, cell, static_cast<signed char>(text[i]), i + 1 == n ? term : 0, next);
    if (st == kSymbolTwice) {
      DiagText(lang.Ses->Diag, "the symbol '%s' is given twice", text);
      DiagDuplicate(lang.Ses->Diag, kRowSymbols, text, 0);
    }
    if (st != kOk) return st;
    cell = next;
  }
  return kOk;
}

// The split is at the first '=', so `Eq = ==` gives the name `Eq` and the symbol `==`.
Status SymbLine(Language& lang, const char* line) {
  char name[kLineMax + 1];
  char text[kLineMax + 1];
  Status st = CfgSplitAssign(lang.Ses->Diag, name, text, line);
  if (st != kOk) return st;
  int32_t term;
  st = TermGetCode(lang, name, term);
  if (st != kOk) return st;
  return SymbNewShape(lang, text, term);
}

Status OutTNewShape(Language& lang, int32_t code, const char* shape) {
  if (shape == nullptr || !lang.OutTerms.Exists()) {
    ConPuts(lang.Ses->Con, "*** OutTNewShape ***\n");
    if (shape == nullptr) ConPuts(lang.Ses->Con, " Invalid input string pointer\n");
    if (!lang.OutTerms.Exists()) ConPuts(lang.Ses->Con, " Output terminal space allocation\n");
    return kNotAllocated;
  }
  if (code < 1 || code > lang.OutTerms.Last) return kBadOutTermCode;
  // A second shape for the same output terminal replaces the first.
  CopyCut(lang.OutTerms[code].Shape, shape, kShapeMax);
  return kOk;
}

Status OutTShapeLine(Language& lang, const char* line) {
  char name[kLineMax + 1];
  char text[kLineMax + 1];
  Status st = CfgSplitAssign(lang.Ses->Diag, name, text, line);
  if (st != kOk) return st;
  int32_t code;
  st = OutTGetCode(lang, name, code);
  if (st != kOk) return st;
  return OutTNewShape(lang, code, text);
}
