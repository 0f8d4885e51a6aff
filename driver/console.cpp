/*
 * Moves console text from a session's buffer to its stream. Text that no longer fits in the buffer
 * takes the slow path, which empties it first so that output keeps its order. Write failures end
 * up in Error, where the first one stays.
 */
#include "driver/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>

namespace {
FILE* Sink(const ConsoleBuffer& con) {
  return con.Sink ? con.Sink : stdout;
}

void NoteFailure(ConsoleBuffer& con) {
  // EIO stands in when errno is 0, so a failure can't look like success.
  if (con.Error == 0) con.Error = errno != 0 ? errno : EIO;
}

void SinkWrite(ConsoleBuffer& con, const char* data, size_t n) {
  if (con.Dropped) return;
  con.Written = true;
  if (fwrite(data, 1, n, Sink(con)) != n) NoteFailure(con);
}
}  // namespace

void ConFlush(ConsoleBuffer& con) {
  if (con.Used > 0) {
    SinkWrite(con, con.Data, con.Used);
    con.Used = 0;
  }
  if (con.Dropped || !con.Written) return;
  con.Written = false;
  if (fflush(Sink(con)) != 0) NoteFailure(con);
}

void ConGuardStandardFiles() {
  signal(SIGPIPE, SIG_IGN);
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open returns the lowest free number, and lower ones were filled by earlier rounds, so `held`
    // normally equals `fd`.
    int held = open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) close(held);
  }
}

void ConWriteSlow(ConsoleBuffer& con, const char* data, size_t n) {
  ConFlush(con);
  if (n >= kConCap) {
    SinkWrite(con, data, n);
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
  // The first vsnprintf used up `ap`, so the arguments are started afresh.
  va_start(ap, fmt);
  if (!con.Dropped) {
    con.Written = true;
    if (vfprintf(Sink(con), fmt, ap) < 0) NoteFailure(con);
  }
  va_end(ap);
}

void ConSpaces(ConsoleBuffer& con, size_t n) {
  static const char kBlanks[] = "                                ";
  while (n > 0) {
    // The - 1 leaves out the terminating null.
    size_t part = n < sizeof kBlanks - 1 ? n : sizeof kBlanks - 1;
    ConWrite(con, kBlanks, part);
    n -= part;
  }
}

void ConSetSink(ConsoleBuffer& con, FILE* sink) {
  ConFlush(con);
  con.Sink = sink;
  con.Unread = false;
  con.Dropped = false;
}

void ConDropAll(ConsoleBuffer& con) {
  ConFlush(con);
  // Set after the flush, so text already buffered still reaches the old sink.
  con.Dropped = true;
  con.Unread = true;
}
