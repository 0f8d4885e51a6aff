// The target writers of a transduction: every call is on the hot path, so they are inline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "driver/console.h"
#include "driver/files.h"
#include "driver/memory.h"
#include "transduce/compilation.h"

inline Status OutWriteStr(Compilation& c, const char* text) {
  if (c.OutFile == nullptr) return kWriteError;
  return WriterPut(*c.OutFile, text, strlen(text)) ? kOk : kWriteError;
}

// Writes the text of a value (a text from TextNew, whose length is known).
inline Status OutWriteText(Compilation& c, const char* text) {
  if (c.OutFile == nullptr) return kWriteError;
  size_t n = TextLen(text);
  bool ok = TextRoomy(text, kWriterSlack) ? WriterPutPadded(*c.OutFile, text, n)
                                          : WriterPut(*c.OutFile, text, n);
  return ok ? kOk : kWriteError;
}

inline Status OutTWrite(Compilation& c, int32_t outTerm) {
  const Language& lang = *c.Lang;
  if (!lang.OutTerms.Exists()) return kNotAllocated;
  if (outTerm < 1 || outTerm > lang.OutTerms.Last) return kBadOutTermCode;
  if (c.OutFile == nullptr) return kWriteError;
  // A shape lies inside its table entry, which stays readable well past the shape's start.
  static_assert(sizeof(OutTermEntry) - offsetof(OutTermEntry, Shape) >= kWriterSlack);
  return WriterPutPadded(*c.OutFile, lang.OutTerms[outTerm].Shape, c.Prog->ShapeLen[outTerm])
             ? kOk
             : kWriteError;
}

inline Status OutWriteInt(Compilation& c, int32_t value) {
  if (c.OutFile == nullptr) return kWriteError;
  ByteWriter& w = *c.OutFile;
  if (w.Cap - w.Used >= 16) {  // never after a failed write (see WriterFlush)
    w.Used += FormatIntPadded(value, w.Buf + w.Used);
    return kOk;
  }
  char digits[12];
  return WriterPut(w, digits, FormatInt(value, digits)) ? kOk : kWriteError;
}

inline Status OutWriteChar(Compilation& c, char ch) {
  if (c.OutFile == nullptr) return kWriteError;
  return WriterPutc(*c.OutFile, ch) ? kOk : kWriteError;
}

// Blanks to copy from, a whole padded write's worth and more.
inline constexpr char kBlanks[] =
    "                                                                ";
static_assert(sizeof kBlanks - 1 >= 2 * kWriterSlack);

// Writes n blanks, 1 <= n <= kWriterSlack.
inline Status OutWriteFewSpaces(Compilation& c, uint32_t n) {
  if (c.OutFile == nullptr) return kWriteError;
  ByteWriter& w = *c.OutFile;
  if (n < w.Cap - w.Used) {
    memcpy(w.Buf + w.Used, kBlanks, kWriterSlack);
    w.Used += n;
    return kOk;
  }
  return WriterPut(w, kBlanks, n) ? kOk : kWriteError;
}

// Writes |count| blanks.
inline Status OutWriteSpaces(Compilation& c, int32_t count) {
  // The absolute value, computed without overflow for the most negative count.
  uint32_t n = count < 0 ? 0u - static_cast<uint32_t>(count) : static_cast<uint32_t>(count);
  if (n == 0) return kOk;
  if (c.OutFile == nullptr) return kWriteError;
  if (n <= kWriterSlack) return WriterPutPadded(*c.OutFile, kBlanks, n) ? kOk : kWriteError;
  while (n > 0) {
    uint32_t part = n < sizeof kBlanks - 1 ? n : sizeof kBlanks - 1;
    if (!WriterPut(*c.OutFile, kBlanks, part)) return kWriteError;
    n -= part;
  }
  return kOk;
}
