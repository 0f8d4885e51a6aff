// Shared pieces of the fuzz targets: one context whose console is discarded, sources handed to the
// transduction through an in-memory file, and the check that every outcome is a defined status.
#pragma once

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "driver/console.h"
#include "driver/context.h"
#include "driver/status.h"

// The context of every run, made at the first call, with everything it prints sent to
// /dev/null. Also caps the files the process writes at 8 MB: an action may rightly write
// gigabytes of spaces to the target, which would only time out; past the cap the write fails
// and the run ends with 5 "File write error".
inline Context& FuzzContext() {
  static Context* ctx = [] {
    struct rlimit cap = {size_t{8} << 20, size_t{8} << 20};
    if (setrlimit(RLIMIT_FSIZE, &cap) != 0) abort();
    signal(SIGXFSZ, SIG_IGN);
    FILE* sink = fopen("/dev/null", "w");
    Context* made = ContextNew();
    if (sink == nullptr || made == nullptr) abort();
    ConSetSink(made->Main.Con, sink);
    return made;
  }();
  return *ctx;
}

// A phase may end only with success or one of the defined codes; the return signal of a
// semantic action never leaves the action.
inline void FuzzCheckStatus(Status st) {
  if (st < kOk || st > kLastStatus || st == kReturnSignal) abort();
}

// An in-memory file that CompRun can open by name: the source, refilled for every input, or
// the target.
class FuzzMemFile {
 public:
  explicit FuzzMemFile(const char* tag) {
    fd_ = memfd_create(tag, MFD_CLOEXEC);
    if (fd_ < 0) abort();
    snprintf(name_, sizeof name_, "/proc/self/fd/%d", fd_);
  }
  // Replaces the content with the given bytes.
  void Fill(const void* data, size_t size) {
    if (ftruncate(fd_, 0) != 0) abort();
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
      ssize_t put = pwrite(fd_, p + done, size - done, static_cast<off_t>(done));
      if (put <= 0) abort();
      done += static_cast<size_t>(put);
    }
  }
  const char* Name() const { return name_; }

 private:
  int fd_;
  char name_[64];
};
