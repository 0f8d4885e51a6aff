// Facts about a learnt (or partly learnt) grammar and its language file, worked out only for a
// message on standard error: what may be empty and what starts what, how a terminal is spelt,
// and the lines of the file that are the cause of a failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/language.h"
#include "dump/langtext.h"

// A declared name as the tables keep it: its first 25 characters.
std::string GrammarKey(const std::string& name);
// Splits at the first '=' as the loader does: the name (cut to 51 characters) and the value,
// both trimmed; false without '='.
bool GrammarSplitEq(const std::string& line, std::string& name, std::string& value);

struct GrammarFacts {
  std::vector<bool> Nullable;               // by nonterminal code
  std::vector<std::vector<int32_t>> First;  // the terminals that may start each nonterminal
};
GrammarFacts GrammarFactsOf(const Language& lang);

// One item of a production's right side: its bracket ('(', '[', '<' or '{') and its name.
struct GrammarItem {
  char Kind;
  std::string Name;
  long Column;  // 0-based byte offset in the trimmed line
};
// The items of a production line (empty when the line has no "::=").
std::vector<GrammarItem> GrammarItems(const std::string& line, std::string& left);

struct GrammarUnanalysed {
  long First = 0, Last = 0;  // lines of the productions, 0 when every production was analysed
};
GrammarUnanalysed GrammarFindUnanalysed(const LangText& text);

long GrammarEmptyProductionLine(const LangText& text, const char* nont);
// The line "#name" in [Instructions], else the name's line in [Actions]; 0 when not found.
long GrammarActionLine(const LangText& text, const char* action);
// The text of a keyword or symbol of terminal `term`, "" when it has none.
std::string GrammarSpelling(const Language& lang, int32_t term);
// Whether the program of an action fetches a value before its return.
bool GrammarActionFetches(const Language& lang, int32_t action);

struct GrammarUnfetched {
  long Line;
  std::string Terminal;
  std::string Why;
};
// Productions where a terminal that carries a value is not followed by an action that fetches.
std::vector<GrammarUnfetched> GrammarFindUnfetched(const Language& lang, const LangText& text);

struct GrammarLongSymbol {
  long Line;
  std::string Text;
  int Limit;
};
constexpr int kSymbolReadMax = 5;  // characters the lexer can look ahead for a symbol
std::vector<GrammarLongSymbol> GrammarFindLongSymbols(const Language& lang, const LangText& text);
