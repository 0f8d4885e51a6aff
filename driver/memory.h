// Zeroed storage for tables. Small blocks come from calloc; large ones are mapped on demand,
// so a huge configured capacity costs memory only for the entries actually used.
#pragma once

#include <cstddef>

// Returns zeroed storage of `bytes` bytes, or nullptr when it cannot be had.
void* ZeroAlloc(size_t bytes);
// Releases storage from ZeroAlloc; `bytes` must be the size it was made with.
void ZeroFree(void* p, size_t bytes);

// Texts of values (identifiers, strings): owned copies, freed with TextFree. A transduction
// makes and drops one per identifier or string read, so short ones are recycled through a
// free list instead of going to the allocator each time.
// Returns a copy of the `n` bytes at `text` with a terminating zero, or nullptr without memory.
char* TextNew(const char* text, size_t n);
// Releases a text from TextNew; nullptr is fine.
void TextFree(char* text);
// Gives the recycled blocks back to the allocator.
void TextPoolRelease();

// A text lives behind a header telling its length and whether its block is a recycled one.
struct TextHeader {
  union {
    size_t Pooled;     // 1 for a block of kTextBlock bytes, 0 for one of its own size
    TextHeader* Next;  // link of the free list while the block is free
  };
  size_t Length;  // bytes before the terminating zero; also keeps the text 16-byte aligned
};
constexpr size_t kTextBlock = 256;

// The length of a text from TextNew.
inline size_t TextLen(const char* text) {
  return (reinterpret_cast<const TextHeader*>(text) - 1)->Length;
}
// Whether a text from TextNew stays readable for `bytes` bytes from its start (its block is
// a recycled one, larger than the text).
inline bool TextRoomy(const char* text, size_t bytes) {
  return (reinterpret_cast<const TextHeader*>(text) - 1)->Pooled == 1 &&
         bytes <= kTextBlock - sizeof(TextHeader);
}
