/*
 * Moves bytes between callers and files, memory or callback functions through 64 KiB buffers. Each
 * opener first overwrites the record with its closed state, so a record still open must be closed
 * before it is opened again. Readers hand out bytes from Pos to Len and come to ReaderFill when
 * these are used up; ReaderReadOn may add more behind them earlier. Writers collect bytes from Buf
 * to At and pass them on in WriterFlush. A failure stays in the record until it is closed, so
 * callers may go on and learn of it later.
 */
#include "driver/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/diag.h"

namespace {
constexpr size_t kReadBuf = 1 << 16;
constexpr size_t kWriteBuf = 1 << 16;

FileId IdOf(const struct stat& st) {
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                S_ISREG(st.st_mode)};
}

// Gives an opened descriptor (or -1 for a pull or push function) its buffer; closes it when
// there is no memory. `id` is the descriptor's, when the caller looked at it already.
Status ReaderTake(ByteReader& r, int fd, const FileId* id = nullptr) {
  r.Buf = static_cast<unsigned char*>(malloc(kReadBuf + kReaderSlack));
  if (r.Buf == nullptr) {
    if (fd >= 0) close(fd);
    return kNoMemory;
  }
  r.Fd = fd;
  r.Owned = true;
  // For a pull reader fd is -1, fstat fails on it and the id stays unknown.
  r.Id = id != nullptr ? *id : FileIdOfFd(fd);
  return kOk;
}

Status WriterTake(ByteWriter& w, int fd) {
  w.Buf = static_cast<char*>(malloc(kWriteBuf + kWriterSlack));
  if (w.Buf == nullptr) {
    if (fd >= 0) close(fd);
    return kNoMemory;
  }
  w.Fd = fd;
  w.At = w.Buf;
  w.End = w.Buf + kWriteBuf;
  w.Id = FileIdOfFd(fd);
  return kOk;
}
}  // namespace

FileId FileIdOfName(const char* name) {
  struct stat st;
  return stat(name, &st) == 0 ? IdOf(st) : FileId{};
}

FileId FileIdOfFd(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? IdOf(st) : FileId{};
}

int FilePin(int fd) {
  // The duplicate gets the lowest free number from 3 up, which leaves 0 to mean "no pin" and keeps
  // FileUnpin off the standard streams.
  int pin = fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1;
  return pin >= 3 ? pin : 0;
}

void FileUnpin(int pin) {
  if (pin >= 3) close(pin);
}

Status ReaderOpen(ByteReader& r, const char* name, Diagnostic& why) {
  r = kClosedReader;
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    DiagText(why, "cannot open '%s': %s", name, strerror(errno));
    return kCannotOpen;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    DiagText(why, "cannot open '%s': it is a directory", name);
    close(fd);
    return kCannotOpen;
  }
  FileId id = IdOf(st);
  return ReaderTake(r, fd, &id);
}

Status ReaderOpenFd(ByteReader& r, int fd, Diagnostic& why) {
  r = kClosedReader;
  // The duplicate shares its file offset with fd, so bytes buffered here are no longer there for
  // another reader of fd.
  int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    DiagText(why, "cannot read standard input: %s", strerror(errno));
    return kReadError;
  }
  return ReaderTake(r, own);
}

Status ReaderOpenPull(ByteReader& r, long (*pull)(void*, unsigned char*, size_t), void* user) {
  r = kClosedReader;
  r.Pull = pull;
  r.PullUser = user;
  return ReaderTake(r, -1);
}

void ReaderOpenMem(ByteReader& r, const void* data, size_t n) {
  r = kClosedReader;
  // Nothing writes through this pointer: with no descriptor and no pull function, ReaderFill and
  // ReaderReadOn return before they touch the buffer, and Owned stays false so that ReaderClose
  // does not free it.
  r.Buf = static_cast<unsigned char*>(const_cast<void*>(data));
  r.Len = n;
}

int ReaderFill(ByteReader& r) {
  if (r.Failed) return -1;
  // The bytes read before that failure have been handed out by now, so the error shows at its true
  // place in the input.
  if (r.Pending != 0) {  // the read that fails here failed ahead of time
    r.Failed = true;
    r.Error = r.Pending;
    r.Pending = 0;
    return -1;
  }
  if (r.Pull != nullptr) {
    long got = r.Pull(r.PullUser, r.Buf, kReadBuf);
    if (got > 0) {
      // The first byte is returned directly, so the next ReaderGet starts at index 1.
      r.Pos = 1;
      r.Len = static_cast<size_t>(got);
      return r.Buf[0];
    }
    if (got < 0) {
      r.Failed = true;
      r.Error = EIO;
    }
    return -1;
  }
  if (r.Fd < 0) return -1;
  for (;;) {
    ssize_t got = read(r.Fd, r.Buf, kReadBuf);
    if (got > 0) {
      r.Pos = 1;
      r.Len = static_cast<size_t>(got);
      return r.Buf[0];
    }
    if (got == 0) return -1;
    if (errno == EINTR) continue;
    r.Failed = true;
    r.Error = errno;
    return -1;
  }
}

bool ReaderReadOn(ByteReader& r, unsigned char mark) {
  const bool file = r.Fd >= 0 && r.Id.Known;
  const bool pull = r.Pull != nullptr && r.PullAhead;
  // A stored failure stops further reads, so its errno is not overwritten. The test of Len also
  // keeps kReadBuf - Len from wrapping below.
  if ((!file && !pull) || r.EndMarked || r.Failed || r.Pending != 0 || r.Len >= kReadBuf)
    return false;
  for (;;) {
    ssize_t got = pull ? r.Pull(r.PullUser, r.Buf + r.Len, kReadBuf - r.Len)
                       : read(r.Fd, r.Buf + r.Len, kReadBuf - r.Len);
    if (got > 0) {
      r.Len += static_cast<size_t>(got);
      return true;
    }
    if (got == 0) {
      // Len is at most 65535 here, so the 256 marks end by 65791, inside the slack behind the
      // buffer. Len may then exceed kReadBuf; EndMarked stops a second round.
      memset(r.Buf + r.Len, mark, kReaderEndMarks);
      r.Len += kReaderEndMarks;
      r.EndMarked = true;
      return true;
    }
    if (pull) {  // as ReaderFill records a failed pull
      r.Pending = EIO;
      return false;
    }
    if (errno == EINTR) continue;
    r.Pending = errno;
    return false;
  }
}

Status ReaderClose(ByteReader& r) {
  Status st = kOk;
  if (r.Fd >= 0 && close(r.Fd) != 0) st = kCloseError;
  if (r.Owned) free(r.Buf);
  r = kClosedReader;
  return st;
}

Status WriterOpen(ByteWriter& w, const char* name, Diagnostic& why) {
  w = kClosedWriter;
  // Not O_TRUNC: the file is emptied only once the caller knows it may be.
  int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (name[0] == '\0') {
      DiagText(why, "no target file was named on the command line");
    } else {
      DiagText(why, "cannot create '%s': %s", name, strerror(errno));
    }
    return kCannotCreate;
  }
  return WriterTake(w, fd);
}

Status WriterTruncate(ByteWriter& w, Diagnostic& why) {
  // Id is known exactly for a regular file (WriterTake looked when it was opened).
  if (w.Id.Known && ftruncate(w.Fd, 0) != 0) {
    // The message is made before WriterDiscard, whose close could change errno.
    DiagText(why, "cannot empty the file: %s", strerror(errno));
    WriterDiscard(w);
    return kCannotCreate;
  }
  return kOk;
}

void WriterDiscard(ByteWriter& w) {
  if (w.Fd >= 0) close(w.Fd);
  free(w.Buf);
  w = kClosedWriter;
}

Status WriterCreate(ByteWriter& w, const char* name, Diagnostic& why) {
  // Either step leaves the writer closed when it fails, so the caller has nothing to release.
  Status st = WriterOpen(w, name, why);
  return st != kOk ? st : WriterTruncate(w, why);
}

Status WriterOpenFd(ByteWriter& w, int fd, Diagnostic& why, const char* name) {
  w = kClosedWriter;
  int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    if (name != nullptr) {
      DiagText(why, "cannot write '%s': %s", name, strerror(errno));
    } else {
      DiagText(why, "cannot write standard output: %s", strerror(errno));
    }
    return kCannotCreate;
  }
  return WriterTake(w, own);
}

Status WriterOpenPush(ByteWriter& w, bool (*push)(void*, const char*, size_t), void* user) {
  w = kClosedWriter;
  w.Push = push;
  w.PushUser = user;
  return WriterTake(w, -1);
}

bool WriterFlush(ByteWriter& w) {
  // A writer that is not open takes nothing: its writes fail rather than wait for room that
  // never comes.
  if (!WriterIsOpen(w)) return false;
  if (w.Push != nullptr) {
    // The function gets all held bytes in one call; an empty buffer or an earlier failure makes no
    // call.
    if (w.At != w.Buf && !w.Failed && !w.Push(w.PushUser, w.Buf, WriterHeld(w))) {
      w.Failed = true;
      w.Error = EIO;
    }
    w.At = w.Buf;
    // With At and End both at Buf there is no room, so later puts reach this function again and
    // get false. The bytes held at the failure are dropped.
    if (w.Failed) w.End = w.Buf;
    return !w.Failed;
  }
  size_t done = 0;
  const size_t held = WriterHeld(w);
  // A write may take only a part: if 40000 of 65536 bytes go out, the next call starts at 40000
  // with 25536 left.
  while (done < held && !w.Failed) {
    ssize_t put = write(w.Fd, w.Buf + done, held - done);
    if (put > 0) {
      done += static_cast<size_t>(put);
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else {
      w.Failed = true;
      // A write that returns 0 sets no errno; counting it as a full device ends the loop.
      w.Error = put < 0 ? errno : ENOSPC;
    }
  }
  w.At = w.Buf;
  if (w.Failed) w.End = w.Buf;
  return !w.Failed;
}

bool WriterPutSlow(ByteWriter& w, const char* data, size_t n) {
  while (n > 0) {
    // A full buffer is flushed only when another byte needs room. With 10 bytes free and n =
    // 70000, the rounds copy 10, 65536 and 4454 bytes, with a flush before the second and the
    // third. In a closed writer both pointers are null, so the flush fails before any copy.
    if (w.At == w.End && !WriterFlush(w)) return false;
    const size_t room = static_cast<size_t>(w.End - w.At);
    size_t part = room < n ? room : n;
    memcpy(w.At, data, part);
    w.At += part;
    data += part;
    n -= part;
  }
  return !w.Failed;
}

bool WriterPrintf(ByteWriter& w, const char* fmt, ...) {
  char local[1024];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(local, sizeof local, fmt, ap);
  va_end(ap);
  if (n < 0) return false;
  // The terminator needs a byte too: 1023 characters still fit in local, 1024 go to the heap.
  if (static_cast<size_t>(n) < sizeof local) return WriterPut(w, local, static_cast<size_t>(n));
  char* big = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
  if (big == nullptr) return false;
  // The first vsnprintf used up the argument list, so it is started again.
  va_start(ap, fmt);
  vsnprintf(big, static_cast<size_t>(n) + 1, fmt, ap);
  va_end(ap);
  bool ok = WriterPut(w, big, static_cast<size_t>(n));
  free(big);
  return ok;
}

Status WriterClose(ByteWriter& w) {
  // A writer that is already closed gives success and keeps its Error, so closing twice does no
  // harm.
  if (w.Fd < 0 && w.Push == nullptr) return kOk;
  bool ok = WriterFlush(w);
  // The descriptor is closed even after a failed flush, but then the errno of the first failure is
  // kept.
  if (w.Fd >= 0 && close(w.Fd) != 0 && ok) {
    ok = false;
    w.Error = errno;
  }
  int error = w.Error;
  free(w.Buf);
  w = kClosedWriter;
  // Error outlives the reset so that the caller can still tell why the write failed.
  w.Error = error;
  return ok ? kOk : kWriteError;
}
