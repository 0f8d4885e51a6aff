// Zeroed storage for tables. Small blocks come from calloc; large ones are mapped on demand,
// so a huge configured capacity costs memory only for the entries actually used.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

// Returns zeroed storage of `bytes` bytes, or nullptr when it cannot be had.
void* ZeroAlloc(size_t bytes);
// Releases storage from ZeroAlloc; `bytes` must be the size it was made with.
void ZeroFree(void* p, size_t bytes);

// Texts of values (identifiers, strings): owned copies, freed with TextFree. A transduction
// makes and drops one per identifier or string read, so short ones are recycled through a
// free list instead of going to the allocator each time.

// A text lives behind a header telling its length and whether its block is a recycled one.
struct TextHeader {
  union {
    size_t Pooled;     // 1 for a block of kTextBlock bytes, 0 for one of its own size
    TextHeader* Next;  // link of the free list while the block is free
  };
  size_t Length;  // bytes before the terminating zero; also keeps the text 16-byte aligned
};
constexpr size_t kTextBlock = 256;
// The padding rule. The hot paths copy short texts with one memcpy of a fixed size instead of
// one of the text's length: ConWritePadded (console.h), WriterPutPadded (files.h) and
// TextNewPadded (below). Such a copy may read past the text's end and write past the copied
// bytes, so both sides keep room: the source stays readable for the fixed size from the text's
// start (a padded text: kTextPad here, kReaderSlack behind the read buffer, the trace texts
// made with kConSlack more, the shapes inside their table entries), and the destination has
// the slack behind its used part (kConSlack behind the console buffer, kWriterSlack behind a
// writer's). A caller that cannot promise the room uses the plain copy.
//
// A padded text stays readable for this many bytes from its start, whatever its length.
constexpr size_t kTextPad = 32;
constexpr size_t kTextPoolKeep = 256;  // free blocks kept at most

// The sanitizer build gives every text its own block, so that a use after free is caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kTextRecycle = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kTextRecycle = false;
#else
constexpr bool kTextRecycle = true;
#endif
#else
constexpr bool kTextRecycle = true;
#endif

// The free blocks of kTextBlock bytes.
struct TextPool {
  TextHeader* Free;
  size_t Count;
};

// TextNew when no free block serves: from the allocator.
char* TextNewSlow(const char* text, size_t n);

// A free block for a text of `n` bytes, its header set; nullptr when none serves.
inline TextHeader* TextTakeBlock(TextPool& pool, size_t n) {
  if (!kTextRecycle || n >= kTextBlock - sizeof(TextHeader) || pool.Free == nullptr) {
    return nullptr;
  }
  TextHeader* h = pool.Free;
  pool.Free = h->Next;
  --pool.Count;
  h->Pooled = 1;
  h->Length = n;
  return h;
}

// Returns a copy of the `n` bytes at `text` with a terminating zero, or nullptr without memory.
inline char* TextNew(TextPool& pool, const char* text, size_t n) {
  TextHeader* h = TextTakeBlock(pool, n);
  if (h == nullptr) return TextNewSlow(text, n);
  char* out = reinterpret_cast<char*>(h + 1);
  memcpy(out, text, n);
  out[n] = '\0';
  return out;
}

// TextNew for a padded text (a lexeme buffer or the read buffer): a short text goes into a
// recycled block by one fixed copy.
inline char* TextNewPadded(TextPool& pool, const char* text, size_t n) {
  TextHeader* h = n < kTextPad ? TextTakeBlock(pool, n) : nullptr;
  if (h == nullptr) return TextNew(pool, text, n);
  char* out = reinterpret_cast<char*>(h + 1);
  memcpy(out, text, kTextPad);
  out[n] = '\0';
  return out;
}

// Releases a text from TextNew into a pool (any pool: a block belongs to none); nullptr is fine.
inline void TextFree(TextPool& pool, char* text) {
  if (text == nullptr) return;
  TextHeader* h = reinterpret_cast<TextHeader*>(text) - 1;
  if (h->Pooled == 1 && pool.Count < kTextPoolKeep) {
    h->Next = pool.Free;
    pool.Free = h;
    ++pool.Count;
    return;
  }
  free(h);
}

// Gives the recycled blocks back to the allocator.
void TextPoolRelease(TextPool& pool);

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
