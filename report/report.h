// Pictures of a learnt language: a self-contained HTML report and a Graphviz graph of the
// edge and decision trees. Both read the Language record and the recorded diagnostic and
// change nothing; neither writes to standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/diag.h"
#include "driver/language.h"
#include "driver/parselog.h"

// What the report tells about one run of the program.
struct ReportInput {
  const Language* Lang;    // nullptr when the load failed before a record existed
  const Diagnostic* Diag;  // the facts of the first failure, nullptr for none
  const char* LangName;
  Status LoadStatus;
  bool Ran;  // the source was transduced
  const char* SourceName;
  const char* TargetName;
  Status RunStatus;
  const ParseLog* Parse;  // the parse of the source, nullptr when none was recorded
};

// How much the page shows; what lies beyond a limit is left out and the page says so.
struct ReportLimits {
  int32_t Sections = 500;        // nonterminals with a section of their own
  int32_t Strings = 64;          // lookahead strings shown per view
  int32_t TreeNodes = 400;       // nodes of one drawn decision tree
  int32_t GraphvizTrees = 1500;  // trees laid out by Graphviz; later ones by the simple layout
  size_t TargetBytes = 64 * 1024;
  int32_t ParseNodes = 5000;  // nodes of the parse tree (the log is made with this limit)
  int32_t ParseDepth = 200;   // nesting of the parse tree drawn
  bool Graphviz = true;       // false: every tree by the simple layout
};

// Builds the page into `page`: 0, or 1 without memory.
Status ReportHtml(const ReportInput& in, const ReportLimits& limits, std::string& page);
// Builds the page and writes it to `fileName`: 6 when the file cannot be created, 5 when
// writing fails; then `why` (when given) says why in words.
Status ReportWrite(const ReportInput& in, const char* fileName, std::string* why = nullptr);

// The edge lists and decision trees of every nonterminal as one Graphviz graph.
Status GraphDot(const Language& lang, std::string& out);
// Writes the graph to `fileName`; without a language (nullptr) an empty graph.
Status GraphWrite(const Language* lang, const char* fileName, std::string* why = nullptr);

// Writes `text` to the file `fileName` through a buffer: 6 or 5 as above, and why.
Status ReportSave(const std::string& text, const char* fileName, std::string* why = nullptr);
