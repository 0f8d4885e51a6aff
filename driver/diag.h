// Facts about the first failure of a phase, gathered where it happens, so that the driver can
// tell the user where and why on standard error. Recording costs nothing until a failure: the
// recorders are called only on the failure paths.
#pragma once

#include <cstdint>
#include <cstdio>

#include "driver/status.h"

// A place in the source text. The line and its start come first, in the order the compilation
// keeps them (Compilation::Line, LineStart), so that a terminal's place takes both as one copy.
struct SourcePlace {
  uint64_t Line;       // 1-based
  uint64_t LineStart;  // offset of the first byte of that line
  uint64_t Offset;     // bytes before the place
  uint32_t Length;     // bytes of the terminal that starts there
};

enum DiagKind : int32_t {
  kDiagNone = 0,
  kDiagText,       // a detail text only
  kDiagDuplicate,  // a name, production, keyword or symbol given twice
  kDiagNotKind,    // the kind test failed (52) or a nonterminal is entered again (51)
  kDiagSyntax,     // the source does not fit the grammar (59, 60)
  kDiagLexical,    // the lexer failed at a character or literal
};

constexpr int kDiagTextMax = 600;
constexpr int kDiagPathMax = 64;
constexpr int kDiagChainMax = 64;

struct Diagnostic {
  DiagKind Kind;
  char Detail[kDiagTextMax];  // why, in words; empty when nothing was recorded
  int32_t Column;             // caret column (0-based) in the trimmed language-file line, -1 none
  // Production items: where the right side starts in the trimmed line, and its copy.
  const char* CaretBase;
  int32_t CaretBaseColumn;
  // Duplicates: the section row and the key to search for in earlier lines.
  int32_t DupRow;
  char DupKey[320];
  int32_t DupCompare;  // characters compared, 0 = all
  // The kind test.
  int32_t Nont;                // nonterminal whose list failed or that is entered again
  int32_t Recursive;           // 1 when the list lies in the left-recursive tree
  int32_t Path[kDiagPathMax];  // edges leading to the list
  int32_t PathLen;
  int32_t Terms[6];  // the lookahead string both members need
  int32_t TermLen;
  int32_t MemberA, MemberB;      // the member that has the string and the one that wants it too
  int32_t Chain[kDiagChainMax];  // nonterminals entered again without a terminal between
  int32_t ChainLen;
  int32_t EndOwner;  // for a production end followed again: its nonterminal
  // The source.
  SourcePlace Place;
  int32_t Found;      // terminal code found
  int32_t Wanted;     // terminal code wanted by an edge, 0 none
  int32_t Accepted;   // first node of the decision list that did not accept, 0 none
  int32_t InNont;     // nonterminal being parsed
  int32_t Character;  // character concerned, -1 none
  int32_t Action;     // semantic action running, 0 none
  int32_t Instr;      // its instruction, 0 none
  // The language file: the line being handled when the load failed.
  int64_t LoadLine;    // as the listing counts it; 0 when the load did not fail on a line
  char LoadText[320];  // that line, trimmed
  int32_t LoadRow;     // the section row current then
};

void DiagClear(Diagnostic& d);
// Records a detail text unless one is recorded already (the deepest failure speaks first).
void DiagText(Diagnostic& d, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Records that `key` is given twice in the section of row `row`, compared over `compare`
// characters (0 = all), so that the explanation can find where it was first given; the detail
// text is the caller's.
void DiagDuplicate(Diagnostic& d, int32_t row, const char* key, int32_t compare);
// Sets the caret under a character of a production's right side.
void DiagCaretAt(Diagnostic& d, const char* p);
// Prints a line about a file on standard error at once, "NAME: TEXT", for what does not end the
// run (a warning) or shows only at its end (a lost output); nothing is recorded.
void DiagNow(const char* name, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Where the core's messages told at once go: to Tell when it is set (the library gathers them),
// otherwise to standard error as DiagNow prints them.
struct DiagTeller {
  void (*Tell)(void* user, const char* name, const char* text);
  void* User;
};
void DiagNowTo(const DiagTeller& to, const char* name, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
