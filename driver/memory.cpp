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

namespace {

constexpr size_t kTextPoolKeep = 256;  // free blocks kept at most

// The sanitizer build gives every text its own block, so that a use after free is caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecycle = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kRecycle = false;
#else
constexpr bool kRecycle = true;
#endif
#else
constexpr bool kRecycle = true;
#endif

TextHeader* gFreeTexts = nullptr;
size_t gFreeTextCount = 0;

}  // namespace

char* TextNew(const char* text, size_t n) {
  TextHeader* h;
  if (kRecycle && n < kTextBlock - sizeof(TextHeader)) {
    if (gFreeTexts != nullptr) {
      h = gFreeTexts;
      gFreeTexts = h->Next;
      --gFreeTextCount;
    } else {
      h = static_cast<TextHeader*>(malloc(kTextBlock));
      if (h == nullptr) return nullptr;
    }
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

void TextFree(char* text) {
  if (text == nullptr) return;
  TextHeader* h = reinterpret_cast<TextHeader*>(text) - 1;
  if (h->Pooled == 1 && gFreeTextCount < kTextPoolKeep) {
    h->Next = gFreeTexts;
    gFreeTexts = h;
    ++gFreeTextCount;
    return;
  }
  free(h);
}

void TextPoolRelease() {
  while (gFreeTexts != nullptr) {
    TextHeader* h = gFreeTexts;
    gFreeTexts = h->Next;
    free(h);
  }
  gFreeTextCount = 0;
}
