// The form of every message on standard error: `FILE:LINE:COLUMN: error: TEXT`, then the line
// concerned and a caret under the place. Colour only when asked for (see ReportOptions).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

enum Severity : int { kSevError, kSevWarning, kSevNote };

struct ReportOptions {
  bool Colour = false;   // escape sequences around the location, the severity and the caret
  bool Warnings = true;  // false: warnings are not printed (errors and notes are)
  FILE* Out = nullptr;   // where the messages are printed; nullptr: standard error
  // When set, every message is also handed over as fields (the library's diagnostics).
  void (*Collect)(void* user, Severity sev, const char* file, long line, long column,
                  const std::string& text) = nullptr;
  void* CollectUser = nullptr;
};

// True when standard error is a terminal, TERM is not "dumb" and NO_COLOR is unset or empty.
bool ReportColourWanted();

// Prints one message; line 0 leaves out the line, column 0 the column (both 1-based).
void ReportSay(const ReportOptions& opt, Severity sev, const char* file, long line, long column,
               const std::string& text);
// Prints a line of text indented, and a caret under the character that starts at byte `caret`
// (none when caret < 0). Tabs before the caret are kept so that it stands right; a NUL byte is
// shown as \0.
void ReportShowLine(const ReportOptions& opt, const std::string& text, long caret);

// Characters of UTF-8 text in its first `bytes` bytes (continuation bytes are not counted).
long Utf8Chars(const char* text, size_t bytes);
