// The target writers of a transduction: their fast ways are on the hot path, so they are always
// inline, as the parse loop they run in is large enough for the compiler to call them otherwise;
// their slow ways (a full buffer, a closed writer, a long text) are calls, kept out of the loop
// so that its size, and what the compiler inlines there, does not depend on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "driver/console.h"
#include "driver/files.h"
#include "driver/memory.h"
#include "transduce/compilation.h"

// The target is c.Writer. While it is not open it has no room (as kClosedWriter), so that the
// fast ways below, which look at the room only, fail their test; the slow way, OutWrite, then
// fails with kWriteError.
[[gnu::noinline]] inline Status OutWrite(Compilation& c, const char* data, size_t n) {
  if (!WriterIsOpen(c.Writer)) return kWriteError;
  return WriterPut(c.Writer, data, n) ? kOk : kWriteError;
}

inline Status OutWriteStr(Compilation& c, const char* text) {
  return OutWrite(c, text, strlen(text));
}

// OutWrite for a text that stays readable for kWriterSlack bytes from its start.
[[gnu::always_inline]] inline Status OutWritePadded(Compilation& c, const char* data, size_t n) {
  return WriterPutPaddedFits(c.Writer, data, n) ? kOk : OutWrite(c, data, n);
}

// Writes the text of a value (a text from TextNew, whose length is known).
[[gnu::always_inline]] inline Status OutWriteText(Compilation& c, const char* text) {
  size_t n = TextLen(text);
  return TextRoomy(text, kWriterSlack) ? OutWritePadded(c, text, n) : OutWrite(c, text, n);
}

inline Status OutTWrite(Compilation& c, int32_t outTerm) {
  const Language& lang = *c.Lang;
  if (!lang.OutTerms.Exists()) return kNotAllocated;
  if (outTerm < 1 || outTerm > lang.OutTerms.Last) return kBadOutTermCode;
  // A shape lies inside its table entry, which stays readable well past the shape's start.
  static_assert(sizeof(OutTermEntry) - offsetof(OutTermEntry, Shape) >= kWriterSlack);
  return OutWritePadded(c, lang.OutTerms[outTerm].Shape, c.Prog->ShapeLen[outTerm]);
}

// OutWriteInt without room for the padded digits.
[[gnu::noinline]] inline Status OutWriteIntSlow(Compilation& c, int32_t value) {
  char digits[12];
  return OutWrite(c, digits, FormatInt(value, digits));
}

[[gnu::always_inline]] inline Status OutWriteInt(Compilation& c, int32_t value) {
  ByteWriter& w = c.Writer;
  if (WriterRoomFor(w, 15)) {  // never after a failed write (see WriterFlush) or closed
    w.At += FormatIntPadded(value, w.At);
    return kOk;
  }
  return OutWriteIntSlow(c, value);
}

[[gnu::always_inline]] inline Status OutWriteChar(Compilation& c, char ch) {
  ByteWriter& w = c.Writer;
  if (w.At < w.End) {
    *w.At++ = ch;
    return kOk;
  }
  return OutWrite(c, &ch, 1);
}

// Blanks to copy from, a whole padded write's worth and more.
inline constexpr char kBlanks[] =
    "                                                                ";
static_assert(sizeof kBlanks - 1 >= 2 * kWriterSlack);

// OutWritePadded for n <= kCopy (at most kWriterSlack): one copy of kCopy bytes.
template <size_t kCopy = kWriterSlack>
[[gnu::always_inline]] inline Status OutWriteFew(Compilation& c, const char* data, uint32_t n) {
  static_assert(kCopy <= kWriterSlack);
  ByteWriter& w = c.Writer;
  if (WriterRoomFor(w, n)) {
    memcpy(w.At, data, kCopy);
    w.At += n;
    return kOk;
  }
  return OutWrite(c, data, n);
}

// Writes n blanks, 1 <= n <= kCopy <= kWriterSlack.
template <size_t kCopy = kWriterSlack>
[[gnu::always_inline]] inline Status OutWriteFewSpaces(Compilation& c, uint32_t n) {
  return OutWriteFew<kCopy>(c, kBlanks, n);
}

// Writes n blanks, n > kWriterSlack.
[[gnu::noinline]] inline Status OutWriteManySpaces(Compilation& c, uint32_t n) {
  while (n > 0) {
    uint32_t part = n < sizeof kBlanks - 1 ? n : sizeof kBlanks - 1;
    Status st = OutWrite(c, kBlanks, part);
    if (st != kOk) return st;
    n -= part;
  }
  return kOk;
}

// Writes |count| blanks.
[[gnu::always_inline]] inline Status OutWriteSpaces(Compilation& c, int32_t count) {
  // The absolute value, computed without overflow for the most negative count.
  uint32_t n = count < 0 ? 0u - static_cast<uint32_t>(count) : static_cast<uint32_t>(count);
  if (n == 0) return kOk;
  if (n <= kWriterSlack) return OutWritePadded(c, kBlanks, n);
  return OutWriteManySpaces(c, n);
}
