// Standard output of the program: everything it prints (outcomes, warnings, traces, the dump)
// goes through the buffer of the session that prints it, flushed when full, on ConFlush and
// before the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

constexpr size_t kConCap = 1 << 18;  // bytes buffered before a flush
constexpr size_t kConSlack = 64;     // room behind the buffer for ConWritePadded's fixed copy

struct ConsoleBuffer {
  char Data[kConCap + kConSlack];
  size_t Used;
  FILE* Sink;    // where the buffer is flushed; stdout unless a run or a test sets another
  int Error;     // errno of the first write to a sink that failed; 0 while none did
  bool Unread;   // the sink throws everything away (--quiet): the trace may be left out
  bool Dropped;  // there is no sink: a flush empties the buffer and writes nothing (ConDropAll)
  bool Written;  // the sink was given bytes since its stream was last flushed
};

// Flushes the buffer to the sink, and the sink's stream when the console wrote to it: a stream
// that it did not write to may be another thread's (standard output, while many translations
// run) and is left alone. A failed write is noted in Error (the stream keeps its error
// indicator too), so that the end of the run can report the lost output once.
void ConFlush(ConsoleBuffer& con);
// For the program's entrance: a closed pipe then fails a write (no signal ends the process), and
// a closed descriptor 0, 1 or 2 is held by /dev/null opened for reading, so that writing to it
// fails and no file the run opens takes its number.
void ConGuardStandardFiles();
void ConWriteSlow(ConsoleBuffer& con, const char* data, size_t n);
void ConPrintf(ConsoleBuffer& con, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Writes the decimal digits of a number backwards, ending at `end`; returns where they start
// (at most 11 bytes before `end`). Two digits at a time.
inline char* FormatIntBack(int32_t value, char* end) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  uint32_t n = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char* p = end;
  while (n >= 100) {
    uint32_t pair = n % 100;
    n /= 100;
    p -= 2;
    memcpy(p, kPairs + pair * 2, 2);
  }
  if (n >= 10) {
    p -= 2;
    memcpy(p, kPairs + n * 2, 2);
  } else {
    *--p = static_cast<char>('0' + n);
  }
  if (value < 0) *--p = '-';
  return p;
}
// Formats a number in decimal into `out` (at least 12 bytes); returns the length, no terminator.
inline size_t FormatInt(int32_t value, char* out) {
  char digits[12];
  char* p = FormatIntBack(value, digits + sizeof digits);
  size_t len = static_cast<size_t>(digits + sizeof digits - p);
  memcpy(out, p, len);
  return len;
}
// FormatInt into room of at least 16 writable bytes, which it may fill beyond the digits.
inline size_t FormatIntPadded(int32_t value, char* out) {
  char digits[32];
  char* p = FormatIntBack(value, digits + 16);
  memcpy(out, p, 16);
  return static_cast<size_t>(digits + 16 - p);
}
void ConSpaces(ConsoleBuffer& con, size_t n);
// Redirects the console to another stream (tests); the buffer is flushed first. The new
// stream counts as read until Unread is set.
void ConSetSink(ConsoleBuffer& con, FILE* sink);
// After a flush, what the console is given goes nowhere, and it counts as unread, until
// ConSetSink names a stream.
void ConDropAll(ConsoleBuffer& con);

inline void ConWrite(ConsoleBuffer& con, const char* data, size_t n) {
  if (n <= kConCap - con.Used) {
    memcpy(con.Data + con.Used, data, n);
    con.Used += n;
  } else {
    ConWriteSlow(con, data, n);
  }
}
// ConWrite for a text whose memory stays readable for kConSlack bytes after its start (the
// trace texts are padded so): a short text is moved by one fixed-size copy while the buffer has
// room for any short text (two tests of constants), by ConWrite otherwise, which still puts it
// in the buffer when it fits, so that the flushes fall where they did.
inline void ConWritePadded(ConsoleBuffer& con, const char* data, size_t n) {
  if (n <= kConSlack && con.Used <= kConCap - kConSlack) {
    if (n <= kConSlack / 2) {
      memcpy(con.Data + con.Used, data, kConSlack / 2);
    } else {
      memcpy(con.Data + con.Used, data, kConSlack);
    }
    con.Used += n;
  } else {
    ConWrite(con, data, n);
  }
}
inline void ConPuts(ConsoleBuffer& con, const char* s) {
  ConWrite(con, s, strlen(s));
}
inline void ConPutc(ConsoleBuffer& con, char c) {
  if (con.Used == kConCap) ConFlush(con);
  con.Data[con.Used++] = c;
}
