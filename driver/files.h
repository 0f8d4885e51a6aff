// Buffered byte input and output: files opened by name or by descriptor, blocks of memory,
// and pull and push functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "driver/diag.h"
#include "driver/memory.h"
#include "driver/status.h"

// Which file a name or a descriptor reaches, after links: its device and inode. Two names, or
// a name and an open file, are the same file when their ids are equal. Known is false when the
// file does not exist, cannot be looked at or is no regular file, and such an id equals none: a
// device or a pipe loses nothing by being written, so it may serve in two roles (/dev/null as
// source and target).
struct FileId {
  uint64_t Dev, Ino;
  bool Known;
};
inline bool SameFile(const FileId& a, const FileId& b) {
  return a.Known && b.Known && a.Dev == b.Dev && a.Ino == b.Ino;
}
FileId FileIdOfName(const char* name);
FileId FileIdOfFd(int fd);
// A second descriptor of an open file, numbered 3 or above, that keeps the file's id its own
// while it is held (a removed file's inode is not given to a new one): 0 when none could be had.
int FilePin(int fd);
void FileUnpin(int pin);

// Bytes that ReaderReadOn puts after a file's last byte once it knows the file ends there.
constexpr size_t kReaderEndMarks = 256;
// Room behind a file reader's buffer: its bytes stay readable this far past the end, so that
// a text taken from the buffer is a padded one (TextNewPadded), also past the end's marks.
constexpr size_t kReaderSlack = kReaderEndMarks + kTextPad;

// Reads a file (or a block of memory, or through a pull function) byte by byte through a
// large buffer.
struct ByteReader {
  int Fd;              // -1 when reading from memory or when closed
  unsigned char* Buf;  // owned buffer for a file (kReaderSlack behind it); the caller's bytes
  size_t Pos, Len;     // next byte and end of the bytes in Buf
  bool Owned;          // Buf was allocated here
  bool Failed;         // a read failed
  int Error;           // errno of the failed read, 0 while none failed
  FileId Id;           // the file opened (unknown for memory)
  bool EndMarked;      // ReaderReadOn put the marks of the end into the buffer
  int Pending;         // errno of a read by ReaderReadOn that failed, for ReaderFill to report
  // Instead of a file: a function that fills `buf` with up to `cap` bytes and returns how many
  // (0 at the end, -1 on an error).
  long (*Pull)(void* user, unsigned char* buf, size_t cap);
  void* PullUser;
  bool PullAhead;  // the pull function may be called before the buffer is used up (ReaderReadOn)
};
constexpr ByteReader kClosedReader = {-1, nullptr, 0, 0,       false,   false, 0,
                                      {}, false,   0, nullptr, nullptr, false};

// Opens a file for reading: 3 when it cannot be opened or is a directory (the reason goes to
// `why`), 1 without memory.
Status ReaderOpen(ByteReader& r, const char* name, Diagnostic& why);
// Reads from a duplicate of an open descriptor (standard input), which stays open: 4 when it
// cannot be duplicated, 1 without memory.
Status ReaderOpenFd(ByteReader& r, int fd, Diagnostic& why);
// Reads through a pull function (see ByteReader): 1 without memory.
Status ReaderOpenPull(ByteReader& r, long (*pull)(void*, unsigned char*, size_t), void* user);
// Reads from `n` bytes at `data`, which must outlive the reader.
void ReaderOpenMem(ByteReader& r, const void* data, size_t n);
// Refills the buffer; returns the next byte, or -1 at the end of the input or after an error.
int ReaderFill(ByteReader& r);
inline int ReaderGet(ByteReader& r) {
  return r.Pos < r.Len ? r.Buf[r.Pos++] : ReaderFill(r);
}
// For a regular file (or a pull function with PullAhead) whose buffer has room left, reads on
// into that room, behind the bytes it holds: true when the buffer then holds more, either more
// of the file or, where the file ends,
// kReaderEndMarks copies of `mark` after its last byte (read then as the buffer's own bytes, and
// after them ReaderFill goes on as before). False when nothing was added: no room, no regular
// file, the end marked already, or the read failed (the next ReaderFill reports that failure).
// A pipe, a terminal or a pull function without PullAhead is read only when the buffer is used
// up, as before, so that a reader that waits for its input waits where it did.
// A reader that scans the buffer with a margin of read-ahead can so reach the file's end
// without a look at the buffer's end.
bool ReaderReadOn(ByteReader& r, unsigned char mark);
// Closes the file and releases the buffer: 7 when closing fails.
Status ReaderClose(ByteReader& r);

// Room behind a writer's buffer, so that short texts are moved by one fixed-size copy.
constexpr size_t kWriterSlack = 32;

// Writes a file through a large buffer; a failed write is remembered and reported.
struct ByteWriter {
  int Fd;
  char* Buf;  // the buffer, with kWriterSlack bytes behind its room
  // Where the next byte goes and where the room ends; the bytes held are those from Buf to At.
  // End is At after a failed write (no room) and both are null while the writer is not open.
  char* At;
  char* End;
  bool Failed;
  int Error;  // errno of the first failed write or close, 0 while none failed
  FileId Id;  // the file opened
  // Instead of a file: a function that takes the bytes, false when it could not.
  bool (*Push)(void* user, const char* data, size_t n);
  void* PushUser;
};
constexpr ByteWriter kClosedWriter = {-1, nullptr, nullptr, nullptr, false,
                                      0,  {},      nullptr, nullptr};
// Bytes the buffer holds, waiting for a flush.
inline size_t WriterHeld(const ByteWriter& w) {
  return static_cast<size_t>(w.At - w.Buf);
}
// Whether n more bytes leave room behind them, for a small n (at most kWriterSlack): one add
// and one compare with the end, which no room (both ends equal, or null) fails.
inline bool WriterRoomFor(const ByteWriter& w, size_t n) {
  return reinterpret_cast<uintptr_t>(w.At) + n < reinterpret_cast<uintptr_t>(w.End);
}

// Opens (or creates) a file for writing but leaves what it holds, so that the caller can look
// at Id and refuse a file it must not overwrite: 6 when it cannot be opened (the reason goes to
// `why`), 1 without memory.
Status WriterOpen(ByteWriter& w, const char* name, Diagnostic& why);
// Empties the regular file opened by WriterOpen (a pipe or a device is left as it is): 6 when
// that fails, and the writer is closed.
Status WriterTruncate(ByteWriter& w, Diagnostic& why);
// Closes a writer from WriterOpen without writing anything: the file keeps what it holds.
void WriterDiscard(ByteWriter& w);

// Creates (or truncates) a file for writing: 6 when it cannot be created (the reason goes to
// `why`), 1 without memory.
Status WriterCreate(ByteWriter& w, const char* name, Diagnostic& why);
// Writes to a duplicate of an open descriptor, which stays open: 6 when it cannot be
// duplicated, 1 without memory. `name` is the descriptor's for the message (nullptr: standard
// output).
Status WriterOpenFd(ByteWriter& w, int fd, Diagnostic& why, const char* name = nullptr);
// Writes through a push function (see ByteWriter): 1 without memory.
Status WriterOpenPush(ByteWriter& w, bool (*push)(void*, const char*, size_t), void* user);
// Writes out what the buffer holds: false when a write failed, now or before, or when the
// writer is not open.
bool WriterFlush(ByteWriter& w);
// A writer whose write failed keeps no room (End at At): every later put takes the slow path and
// fails there, so that the puts below need not look at Failed.
bool WriterPutSlow(ByteWriter& w, const char* data, size_t n);
// Appends bytes; false once any write has failed.
inline bool WriterPut(ByteWriter& w, const char* data, size_t n) {
  if (n < static_cast<size_t>(w.End - w.At)) {
    memcpy(w.At, data, n);
    w.At += n;
    return true;
  }
  return WriterPutSlow(w, data, n);
}
// The fixed copy of WriterPutPadded where it fits; false, with nothing written, elsewhere.
inline bool WriterPutPaddedFits(ByteWriter& w, const char* data, size_t n) {
  if (n <= kWriterSlack && WriterRoomFor(w, n)) {
    memcpy(w.At, data, kWriterSlack);
    w.At += n;
    return true;
  }
  return false;
}
// WriterPut for a text whose memory stays readable for kWriterSlack bytes after its start.
inline bool WriterPutPadded(ByteWriter& w, const char* data, size_t n) {
  return WriterPutPaddedFits(w, data, n) || WriterPut(w, data, n);
}
// Whether the writer has a file or a push function (kClosedWriter has neither, and no room).
inline bool WriterIsOpen(const ByteWriter& w) {
  return w.Fd >= 0 || w.Push != nullptr;
}
inline bool WriterPutc(ByteWriter& w, char c) {
  if (w.At == w.End && !WriterFlush(w)) return false;
  *w.At++ = c;
  return true;
}
bool WriterPrintf(ByteWriter& w, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Flushes and closes: 5 when any write, the flush or the close failed.
Status WriterClose(ByteWriter& w);
