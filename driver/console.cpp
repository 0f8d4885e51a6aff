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
  if (n >= sizeof(gConsole.Data)) {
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

size_t FormatInt(int32_t value, char* out) {
  // Two digits at a time, from the end of a scratch buffer.
  static const char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  uint32_t n = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char digits[12];
  char* p = digits + sizeof digits;
  while (n >= 100) {
    uint32_t pair = n % 100;
    n /= 100;
    p -= 2;
    p[0] = kPairs[pair * 2];
    p[1] = kPairs[pair * 2 + 1];
  }
  if (n >= 10) {
    p -= 2;
    p[0] = kPairs[n * 2];
    p[1] = kPairs[n * 2 + 1];
  } else {
    *--p = static_cast<char>('0' + n);
  }
  if (value < 0) *--p = '-';
  size_t len = static_cast<size_t>(digits + sizeof digits - p);
  memcpy(out, p, len);
  return len;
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
