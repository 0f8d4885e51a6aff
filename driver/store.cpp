/*
 * Allocates and releases the tables, key indexes, sessions and language slots that the rest of the
 * program works on. Tables are zeroed blocks with an entry 0 that key searches never return, so 0
 * can mean "not found". A search first lets KeySync bring a lazily built hash index up to date,
 * and walks the table when there is none. A context holds numbered language slots and one main
 * session: LangNew ties a slot to that session, LangFree unties it, and ContextFree frees the
 * languages before it releases the session's texts.
 */
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "driver/context.h"
#include "driver/memory.h"

namespace {

// Entries run from 0 to max inclusive, hence the one more: max 10 takes 11 entries. The cast comes
// first so that the sum is not done in 32 bits.
size_t TableBytes(int32_t max, size_t entrySize) {
  return (static_cast<size_t>(max) + 1) * entrySize;
}

template <class Entry>
void TableFree(Table<Entry>& t) {
  // The size is worked out again from Max, so Max must still be the value the table was made with.
  TableFreeRaw(t.Entries, t.Max, sizeof(Entry));
  t.Entries = nullptr;
  KeyIndexFree(t.Index);
}

// Below this many entries a walk is as quick as the index.
constexpr int32_t kKeyIndexFrom = 16;

const char* KeyOf(const void* entries, size_t stride, size_t keyAt, int32_t i) {
  return static_cast<const char*>(entries) + static_cast<size_t>(i) * stride + keyAt;
}

// Hashes what strncmp over `len` characters compares: the text up to its end or `len`.
size_t KeyHash(const char* key, size_t len) {
  // This is 32-bit FNV-1a. Stopping at the terminator makes keys that strncmp calls equal hash
  // equally, whatever bytes follow them.
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < len && key[i] != '\0'; ++i) {
    h = (h ^ static_cast<unsigned char>(key[i])) * 16777619u;
  }
  return h;
}

// Puts entry i in the index. An entry with an equal key gives way to the later one, which the
// walk from Last down would meet first.
void KeyPut(KeyIndex& ix, size_t stride, size_t keyAt, size_t len, int32_t i) {
  const char* key = KeyOf(ix.Entries, stride, keyAt, i);
  size_t s = KeyHash(key, len) & ix.Mask;
  // A slot of 0 is free, which works because entries are numbered from 1. The probe ends because
  // at least half the slots are free.
  while (ix.Slots[s] != 0) {
    if (strncmp(KeyOf(ix.Entries, stride, keyAt, ix.Slots[s]), key, len) == 0) break;
    s = (s + 1) & ix.Mask;
  }
  ix.Slots[s] = i;
}

// Brings the index up to entries 1..last, at most half the slots full: false when there is none
// (too few entries, or no memory for it).
bool KeySync(KeyIndex& ix, const void* entries, int32_t last, size_t stride, size_t keyAt,
             size_t len) {
  // Another entries pointer or a smaller last means that slots may name entries that are gone, so
  // the index is dropped and built anew.
  if (ix.Slots != nullptr && (ix.Entries != entries || ix.Indexed > last)) KeyIndexFree(ix);
  if (ix.Slots == nullptr && last < kKeyIndexFrom) return false;
  size_t need = static_cast<size_t>(last) * 2;
  if (ix.Slots == nullptr || need > ix.Mask + 1) {
    // The slot count stays a power of two, as Mask requires. 32 entries fit in 64 slots; the 33rd
    // needs 66 and moves the index to 128.
    size_t n = ix.Slots != nullptr ? (ix.Mask + 1) * 2 : 64;
    while (n < need) n *= 2;
    auto* slots = static_cast<int32_t*>(calloc(n, sizeof(int32_t)));
    if (slots == nullptr) return false;
    free(ix.Slots);
    ix.Slots = slots;
    ix.Mask = n - 1;
    // A key's slot depends on Mask, so after growth each entry is put in again from the first.
    ix.Indexed = 0;
    ix.Entries = entries;
  }
  while (ix.Indexed < last) KeyPut(ix, stride, keyAt, len, ++ix.Indexed);
  return true;
}

}  // namespace

Status TableMakeRaw(void** entries, int32_t max, size_t entrySize) {
  void* p = ZeroAlloc(TableBytes(max, entrySize));
  if (p == nullptr) return kNoMemory;
  *entries = p;
  return kOk;
}

Status TableNoRoom(Diagnostic& why, const TableRoom* room, int32_t max, Status full) {
  // Without a room description the caller gets the bare status and why stays untouched.
  if (room == nullptr) return full;
  if (max <= 0) {
    DiagText(why, "%s = %d in [Language] leaves no room for %s", room->Capacity,
             static_cast<int>(max), room->Entry);
  } else {
    DiagText(why, "%s %d %s (%s = %d in [Language])", room->NeedHead, static_cast<int>(max),
             room->NeedTail, room->Capacity, static_cast<int>(max));
  }
  return full;
}

void TableFreeRaw(void* entries, int32_t max, size_t entrySize) {
  ZeroFree(entries, TableBytes(max, entrySize));
}

int32_t KeyFindRaw(KeyIndex& index, const void* entries, int32_t last, size_t stride, size_t keyAt,
                   const char* key, size_t len) {
  if (!KeySync(index, entries, last, stride, keyAt, len)) {
    // The walk goes down, so of two equal keys the later entry wins, as in the index; it ends at 0
    // when none matches.
    int32_t i = last;
    while (i > 0 && strncmp(KeyOf(entries, stride, keyAt, i), key, len) != 0) --i;
    return i;
  }
  size_t s = KeyHash(key, len) & index.Mask;
  for (int32_t i; (i = index.Slots[s]) != 0; s = (s + 1) & index.Mask) {
    if (strncmp(KeyOf(entries, stride, keyAt, i), key, len) == 0) return i;
  }
  return 0;
}

void KeyIndexFree(KeyIndex& index) {
  free(index.Slots);
  index = KeyIndex{};
}

void CopyCut(char* dst, const char* src, size_t max) {
  // dst needs max + 1 bytes, as the terminator comes after up to max characters.
  size_t n = strnlen(src, max);
  memcpy(dst, src, n);
  dst[n] = '\0';
}

Session* SessionNew() {
  // Zeroed but for the console's buffer, which is written before it is read: a translation's
  // session is made without clearing a quarter of a megabyte.
  auto* s = static_cast<Session*>(malloc(sizeof(Session)));
  if (s == nullptr) return nullptr;
  char* bytes = reinterpret_cast<char*>(s);
  // Two clears go around the buffer: all bytes before Data, then all bytes after it.
  const size_t data = offsetof(Session, Con) + offsetof(ConsoleBuffer, Data);
  const size_t rest = data + sizeof s->Con.Data;
  memset(bytes, 0, data);
  memset(bytes + rest, 0, sizeof(Session) - rest);
  return s;
}

void SessionFree(Session* s) {
  if (s == nullptr) return;
  ConFlush(s->Con);
  TextPoolRelease(s->Texts);
  free(s);
}

Context* ContextNew() {
  return static_cast<Context*>(calloc(1, sizeof(Context)));
}

void ContextFree(Context* ctx) {
  if (ctx == nullptr) return;
  // LangFree returns texts to the main session's pool, so this loop must run before that pool is
  // released.
  for (LanguageHandle h = 1; h <= kLangSlots; ++h) {
    if (ctx->Slots[h].InUse) LangFree(*ctx, h);
  }
  ConFlush(ctx->Main.Con);
  TextPoolRelease(ctx->Main.Texts);
  free(ctx);
}

Status LangNew(Context& ctx, LanguageHandle& handle) {
  for (LanguageHandle h = 1; h <= kLangSlots; ++h) {
    LangSlot& slot = ctx.Slots[h];
    if (!slot.InUse) {
      slot.InUse = true;
      memset(&slot.Lang, 0, sizeof(Language));
      // A set Ses also marks the language as live: LangCheckRef tests it, and LangFree sets it
      // back to null.
      slot.Lang.Ses = &ctx.Main;
      handle = h;
      return kOk;
    }
  }
  return kTooManyLanguages;
}

Status LangCheck(const Context& ctx, LanguageHandle handle) {
  if (handle < 1 || handle > kLangSlots || !ctx.Slots[handle].InUse) return kBadLanguage;
  return kOk;
}

Language* LangGet(Context& ctx, LanguageHandle handle) {
  return LangCheck(ctx, handle) == kOk ? &ctx.Slots[handle].Lang : nullptr;
}

Status LangCheckRef(const Language* lang) {
  if (lang == nullptr) return kNotAllocated;
  return lang->Ses != nullptr ? kOk : kBadLanguage;
}

Status LangFree(Context& ctx, LanguageHandle handle) {
  Status st = LangCheck(ctx, handle);
  if (st != kOk) return st;
  Language& l = ctx.Slots[handle].Lang;
  TextPool& texts = ctx.Main.Texts;
  if (l.SemInsts.Exists()) {
    for (int32_t i = 0; i <= l.SemInsts.Last; ++i) {
      SemValue& v = l.SemInsts[i].Imm;
      // Only string and identifier immediates own a text; for the other types Datum holds
      // something else and must not be freed.
      if (v.Type == kValString || v.Type == kValIdent) TextFree(texts, v.Datum.Text);
    }
  }
  TextPoolRelease(texts);
  TableFree(l.Terminals);
  TableFree(l.Nonterminals);
  TableFree(l.Actions);
  TableFree(l.OutTerms);
  TableFree(l.Productions);
  TableFree(l.Views);
  TableFree(l.Keywords);
  TableFree(l.Edges);
  TableFree(l.Nodes);
  TableFree(l.SymbNodes);
  TableFree(l.SemInsts);
  free(l.EdgeLists.Slots);
  l.EdgeLists = EdgeIndex{};
  size_t markBytes = static_cast<size_t>(l.MarkRows) * kMarkColumns;
  ZeroFree(l.ExpandMarks, markBytes);
  ZeroFree(l.EndMarks, markBytes);
  l.ExpandMarks = l.EndMarks = nullptr;
  FileUnpin(l.LangPin);
  l.LangPin = 0;
  l.Ses = nullptr;
  ctx.Slots[handle].InUse = false;
  return kOk;
}
