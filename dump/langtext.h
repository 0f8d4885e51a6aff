// The language file read again, line by line as the loader reads it, for the messages on
// standard error: which line of the file each handled line is, and where and why reading stopped.
#pragma once

#include <string>
#include <vector>

#include "driver/files.h"

// One line the loader hands to a section (or skips before the first header).
struct LangTextLine {
  long Count = 0;     // as the listing counts it (lines the loader skipped are not counted)
  long Physical = 0;  // line of the file, 1-based
  long Lead = 0;      // blanks before the text on that line
  std::string Text;   // trimmed
  // What the line holds from the end of Text when a NUL byte ends Text there (the loader reads
  // no further), up to its trimmed end: shown with the line so that the NUL can be seen.
  std::string Hidden;
  int Row = 0;  // section row the line belongs to (the header's own row for a header)
  bool Header = false;
  bool TrailingBlank = false;  // the line ended in blanks or tabs that trimming took away
};

enum LangStop : int { kStopNone, kStopEmptyFirst, kStopBlank, kStopSemicolon };

struct LangText {
  bool Read = false;  // the file is a regular file and could be read
  bool Bom = false;   // it starts with the bytes EF BB BF
  std::vector<LangTextLine> Lines;
  LangStop Stop = kStopNone;  // why reading ended before the end of the file
  long StopPhysical = 0;      // the line that ended it
  long NotRead = 0;           // lines with text after that line
};

// Reads `langName` again; Read stays false when it is not a regular file or cannot be opened.
LangText LangTextRead(const char* langName);
// The same from an open reader (a language file's text in memory), which it closes.
LangText LangTextReadFrom(ByteReader& in);
// The line the listing counts as `count`, or nullptr.
const LangTextLine* LangTextAt(const LangText& text, long count);
// The line as shown under a message: its text and what a NUL byte hides after it.
inline std::string LangTextShown(const LangTextLine& l) {
  return l.Text + l.Hidden;
}
