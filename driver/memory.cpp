/*
 * Hands out zeroed storage, and makes the texts for which the pool has no free block. Size alone
 * decides between calloc and mmap and nothing records the choice, so ZeroFree must get the size
 * ZeroAlloc got. Texts come from malloc with a header in front, whose Pooled mark later tells
 * TextFree whether the block may be recycled.
 */
#include "driver/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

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

char* TextNewSlow(const char* text, size_t n) {
  TextHeader* h;
  // With a 16-byte header the longest text taken here has 239 bytes: 16 + 239 + 1 fills the
  // 256-byte block.
  if (kTextRecycle && n < kTextBlock - sizeof(TextHeader)) {
    h = static_cast<TextHeader*>(malloc(kTextBlock));  // a block to recycle later
    if (h == nullptr) return nullptr;
    h->Pooled = 1;
  } else {
    if (n > SIZE_MAX - sizeof(TextHeader) - 1) return nullptr;
    h = static_cast<TextHeader*>(malloc(sizeof(TextHeader) + n + 1));
    if (h == nullptr) return nullptr;
    h->Pooled = 0;
  }
  h->Length = n;
  char* out = reinterpret_cast<char*>(h + 1);
  memcpy(out, text, n);
  out[n] = '\0';
  return out;
}

void TextPoolRelease(TextPool& pool) {
  while (pool.Free != nullptr) {
    TextHeader* h = pool.Free;
    pool.Free = h->Next;
    free(h);
  }
  pool.Count = 0;
}
