#include "driver/console.h"

#include <cstdarg>

ConsoleBuffer gConsole = {{}, 0, nullptr};

namespace {
FILE* Sink() {
  return gConsole.Sink ? gConsole.Sink : stdout;
}
}  // namespace

void ConFlush() {
  if (gConsole.Used > 0) {
    fwrite(gConsole.Data, 1, gConsole.Used, Sink());
    gConsole.Used = 0;
  }
  fflush(Sink());
}

void ConWriteSlow(const char* data, size_t n) {
  ConFlush();
  if (n >= kConCap) {
    fwrite(data, 1, n, Sink());
    return;
  }
  memcpy(gConsole.Data, data, n);
  gConsole.Used = n;
}

void ConPrintf(const char* fmt, ...) {
  char local[512];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(local, sizeof local, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof local) {
    ConWrite(local, static_cast<size_t>(n));
    return;
  }
  // Longer than the local buffer: format straight into the sink.
  ConFlush();
  va_start(ap, fmt);
  vfprintf(Sink(), fmt, ap);
  va_end(ap);
}

void ConSpaces(size_t n) {
  static const char kBlanks[] = "                                ";
  while (n > 0) {
    size_t part = n < sizeof kBlanks - 1 ? n : sizeof kBlanks - 1;
    ConWrite(kBlanks, part);
    n -= part;
  }
}

void ConSetSink(FILE* sink) {
  ConFlush();
  gConsole.Sink = sink;
}
