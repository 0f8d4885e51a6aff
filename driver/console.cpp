#include "driver/console.h"

#include <cstdarg>

namespace {
FILE* Sink(const ConsoleBuffer& con) {
  return con.Sink ? con.Sink : stdout;
}
}  // namespace

void ConFlush(ConsoleBuffer& con) {
  if (con.Used > 0) {
    fwrite(con.Data, 1, con.Used, Sink(con));
    con.Used = 0;
  }
  fflush(Sink(con));
}

void ConWriteSlow(ConsoleBuffer& con, const char* data, size_t n) {
  ConFlush(con);
  if (n >= kConCap) {
    fwrite(data, 1, n, Sink(con));
    return;
  }
  memcpy(con.Data, data, n);
  con.Used = n;
}

void ConPrintf(ConsoleBuffer& con, const char* fmt, ...) {
  char local[512];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(local, sizeof local, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof local) {
    ConWrite(con, local, static_cast<size_t>(n));
    return;
  }
  // Longer than the local buffer: format straight into the sink.
  ConFlush(con);
  va_start(ap, fmt);
  vfprintf(Sink(con), fmt, ap);
  va_end(ap);
}

void ConSpaces(ConsoleBuffer& con, size_t n) {
  static const char kBlanks[] = "                                ";
  while (n > 0) {
    size_t part = n < sizeof kBlanks - 1 ? n : sizeof kBlanks - 1;
    ConWrite(con, kBlanks, part);
    n -= part;
  }
}

void ConSetSink(ConsoleBuffer& con, FILE* sink) {
  ConFlush(con);
  con.Sink = sink;
}
