#include "driver/console.h"

#include <cstdarg>

ConsoleBuffer gConsole = {{}, 0, nullptr};

namespace {
FILE* Sink() { return gConsole.Sink ? gConsole.Sink : stdout; }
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
  uint32_t n = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char digits[10];
  size_t len = 0;
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  size_t at = 0;
  if (value < 0) out[at++] = '-';
  while (len > 0) out[at++] = digits[--len];
  return at;
}

void ConPutInt(long value) {
  char digits[24];
  int n = snprintf(digits, sizeof digits, "%ld", value);
  ConWrite(digits, static_cast<size_t>(n));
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
