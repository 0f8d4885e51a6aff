#include "driver/memory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace {
// Blocks from this size on are mapped: their pages exist only once touched.
constexpr size_t kMapFrom = size_t{1} << 20;
}  // namespace

void* ZeroAlloc(size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes < kMapFrom) return calloc(1, bytes);
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void ZeroFree(void* p, size_t bytes) {
  if (p == nullptr) return;
  if (bytes == 0) bytes = 1;
  if (bytes < kMapFrom) {
    free(p);
    return;
  }
  munmap(p, bytes);
}
