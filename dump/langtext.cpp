#include "dump/langtext.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstring>

#include "driver/files.h"
#include "dump/spare.h"
#include "langfile/langfile.h"

namespace {

bool IsRegularFile(const char* name) {
  struct stat st;
  return stat(name, &st) == 0 && S_ISREG(st.st_mode);
}

// The row a header switches to from `row`, searched forward as the section switch does; `row`
// itself when it names no later section (the load fails there).
int RowOf(const char* header, int row) {
  for (int r = row; r < kSectionRows; ++r) {
    if (CfgSections[r].Header != nullptr && strcasecmp(header, CfgSections[r].Header) == 0) {
      return r;
    }
  }
  return row;
}

// Counts the lines with text from the reader's position to the end.
long LinesWithText(ByteReader& in, int c) {
  long lines = 0;
  bool text = false;
  for (; c != -1; c = ReaderGet(in)) {
    if (c == '\n') {
      if (text) ++lines;
      text = false;
    } else if (!CfgIsSpace(c)) {
      text = true;
    }
  }
  return text ? lines + 1 : lines;
}

}  // namespace

LangText LangTextRead(const char* langName) {
  ByteReader in;
  Diagnostic unused{};
  if (!IsRegularFile(langName) || ReaderOpen(in, langName, unused) != kOk) return LangText{};
  return LangTextReadFrom(in);
}

namespace {

// The bytes of a line of `len` bytes that follow its trimmed text of `textLen` bytes, when a
// NUL ends that text early: from there to the end of the line, trailing blanks left out.
std::string HiddenAfter(const char* line, size_t len, size_t textLen) {
  size_t from = 0;
  while (from < len && line[from] != '\0' && CfgIsSpace(static_cast<unsigned char>(line[from])))
    ++from;
  from += textLen;
  size_t end = len;
  while (end > from && CfgIsSpace(static_cast<unsigned char>(line[end - 1]))) --end;
  return std::string(line + from, end - from);
}

LangText ReadLines(ByteReader& in) {
  LangText out;
  out.Read = true;
  char line[kLineMax + 1], trimmed[kLineMax + 1];
  int row = 0;
  long count = 0, physical = 1, lead = 0;
  int c = ReaderGet(in);
  if (c == '\n') {
    out.Stop = kStopEmptyFirst;
    out.StopPhysical = 1;
    out.NotRead = LinesWithText(in, ReaderGet(in));
    ReaderClose(in);
    return out;
  }
  bool first = true;
  while (c != -1) {
    size_t len = CfgReadLine(in, c, line);
    if (first && len >= 3 && static_cast<unsigned char>(line[0]) == 0xEF &&
        static_cast<unsigned char>(line[1]) == 0xBB &&
        static_cast<unsigned char>(line[2]) == 0xBF) {
      out.Bom = true;
    }
    first = false;
    ++count;
    CfgTrim(trimmed, line);
    if (trimmed[0] == '\0' || trimmed[0] == ';') {
      out.Stop = trimmed[0] == ';' ? kStopSemicolon : kStopBlank;
      out.StopPhysical = physical;
      out.NotRead = LinesWithText(in, c == -1 ? -1 : ReaderGet(in));
      break;
    }
    LangTextLine l;
    l.Count = count;
    l.Physical = physical;
    l.Lead = lead;
    l.Text = trimmed;
    if (strlen(line) < len) l.Hidden = HiddenAfter(line, len, l.Text.size());
    l.Header = CfgIsHeader(trimmed);
    l.TrailingBlank =
        len > 0 &&
        (line[len - 1] == ' ' || line[len - 1] == '\t' ||
         (len > 1 && line[len - 1] == '\r' && (line[len - 2] == ' ' || line[len - 2] == '\t')));
    if (l.Header) row = RowOf(trimmed, row);
    l.Row = row;
    out.Lines.push_back(std::move(l));
    // As the loader does: the line end, empty lines and the blanks that begin the next line.
    if (c == '\n') ++physical;
    lead = 0;
    do {
      c = ReaderGet(in);
      if (c == '\n') {
        ++physical;
        lead = 0;
      } else if (c != -1 && CfgIsSpace(c)) {
        ++lead;
      }
    } while (c != -1 && CfgIsSpace(c));
  }
  if (out.NotRead == 0) {  // nothing was left unread
    out.Stop = kStopNone;
    out.StopPhysical = 0;
  }
  ReaderClose(in);
  return out;
}

}  // namespace

// Without the memory for the lines, the text stays unread and the explanations do without it.
LangText LangTextReadFrom(ByteReader& in) {
  LangText out;
  Spare([&] { out = ReadLines(in); });
  if (!out.Read) ReaderClose(in);
  return out;
}

const LangTextLine* LangTextAt(const LangText& text, long count) {
  for (const LangTextLine& l : text.Lines) {
    if (l.Count == count) return &l;
  }
  return nullptr;
}
