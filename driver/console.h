// Standard output of the program: everything it prints (outcomes, warnings, traces, the dump)
// goes through one buffer, flushed when full, on ConFlush and before the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

struct ConsoleBuffer {
  char Data[1 << 16];
  size_t Used;
  FILE* Sink;  // where the buffer is flushed; stdout unless a test redirects it
};

extern ConsoleBuffer gConsole;

void ConFlush();
void ConWriteSlow(const char* data, size_t n);
void ConPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats a number in decimal into `out` (at least 12 bytes); returns the length, no terminator.
size_t FormatInt(int32_t value, char* out);
void ConSpaces(size_t n);
// Redirects the console to another stream (tests); the buffer is flushed first.
void ConSetSink(FILE* sink);

inline void ConWrite(const char* data, size_t n) {
  if (n <= sizeof(gConsole.Data) - gConsole.Used) {
    memcpy(gConsole.Data + gConsole.Used, data, n);
    gConsole.Used += n;
  } else {
    ConWriteSlow(data, n);
  }
}
inline void ConPuts(const char* s) {
  ConWrite(s, strlen(s));
}
inline void ConPutc(char c) {
  if (gConsole.Used == sizeof(gConsole.Data)) ConFlush();
  gConsole.Data[gConsole.Used++] = c;
}
