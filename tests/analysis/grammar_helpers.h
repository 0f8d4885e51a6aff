// Helpers of the analysis tests: a language file around a few production lines, and the trees
// of a learnt language as the dump prints them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/language.h"

namespace grammar {

// Writes [Language] (Lookahead = 1, room for small grammars, EofName = eoi when a terminal is
// called eoi, the first nonterminal as starting symbol) followed by `config`, the name sections,
// [Productions] and a [Keywords] header. Name lists are separated by blanks.
std::string GrammarText(const std::string& config, const std::string& terminals,
                        const std::string& nonterminals, const std::string& productions,
                        const std::string& actions = "", const std::string& outTerms = "");
// The example grammar of the edge-tree tests (Expr, Term with num, plus, lpar, rpar and the
// action paren) with `config` added to [Language].
std::string ExampleGrammar(const std::string& config);
int32_t NontCode(const Language& lang, const char* name);
std::string EdgeTree(const Language& lang, int32_t root);
std::string ViewTree(const Language& lang, int32_t root);
std::string NodeTree(const Language& lang, int32_t root);
// The strings of a view trie, sorted: one per path from the top list to a view without children,
// terminal names separated by blanks, "<lambda>" for a lambda view.
std::vector<std::string> ViewStrings(const Language& lang, int32_t root);
// The edge reached from the list `list` by following the given labels, 0 when there is none.
int32_t EdgeAt(const Language& lang, int32_t list, const std::vector<std::string>& labels);

}  // namespace grammar
