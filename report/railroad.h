// Syntax diagrams of a nonterminal's productions, laid out here and written as inline SVG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/language.h"

// Appends the diagram of nonterminal `nont`: its edge tree as branching tracks (shared
// prefixes drawn once), then its left-recursive productions as a loop back to the start.
// `marked` (indexed by edge number, may be shorter or empty) draws those edges highlighted.
// Returns 0, or 75 for a link that leads outside the edge table.
Status RailDiagram(const Language& lang, int32_t nont, const std::vector<char>& marked,
                   std::string& out);
