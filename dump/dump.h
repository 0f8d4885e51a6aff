// The structure dump (-d): everything a Language record holds, as text on standard output.
#pragma once

#include <cstddef>

#include "driver/console.h"
#include "driver/language.h"

Status DumpLang(ConsoleBuffer& con, const Language& lang);
// Builds the label of an edge item into `out` (at least kLabelMax + 1 bytes).
constexpr size_t kLabelMax = 200;
Status EdgeLabel(const Language& lang, int32_t kind, int32_t code, char* out);
// Builds the label of decision node `n` into `out` (kNodeLabelMax bytes).
constexpr size_t kNodeLabelMax = kLabelMax + 64;
void NodeLabel(const Language& lang, int32_t n, char* out);
Status DumpEdgeTree(ConsoleBuffer& con, const Language& lang, int32_t root, int lead, int column);
Status DumpViewTree(ConsoleBuffer& con, const Language& lang, int32_t root, int lead, int column);
Status DumpNodeTree(ConsoleBuffer& con, const Language& lang, int32_t root, int lead, int column);
Status DumpSymb(ConsoleBuffer& con, const Language& lang, int32_t root, int lead, int column);
// Room for a forest path: far more than the labels of a 303-character production line need.
constexpr size_t kPathMax = 4096;
// `path` (kPathMax bytes) holds the labels leading to the list; it is restored before returning.
Status DumpNodeForest(ConsoleBuffer& con, const Language& lang, int32_t edge, int32_t nodeRoot,
                      char* path, size_t pathLen);
