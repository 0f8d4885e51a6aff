#include <cstdlib>
#include <cstring>

#include "driver/language.h"
#include "driver/memory.h"

namespace {

struct Slot {
  bool InUse;
  Language Lang;
};

// The process-wide store; there is no slot 0.
Slot gSlots[4];

size_t TableBytes(int32_t max, size_t entrySize) {
  return (static_cast<size_t>(max) + 1) * entrySize;
}

template <class Entry>
void TableFree(Table<Entry>& t) {
  TableFreeRaw(t.Entries, t.Max, sizeof(Entry));
  t.Entries = nullptr;
}

}  // namespace

Status TableMakeRaw(void** entries, int32_t max, size_t entrySize) {
  void* p = ZeroAlloc(TableBytes(max, entrySize));
  if (p == nullptr) return kNoMemory;
  *entries = p;
  return kOk;
}

void TableFreeRaw(void* entries, int32_t max, size_t entrySize) {
  ZeroFree(entries, TableBytes(max, entrySize));
}

void CopyCut(char* dst, const char* src, size_t max) {
  size_t n = strnlen(src, max);
  memcpy(dst, src, n);
  dst[n] = '\0';
}

Status LangNew(LanguageHandle& handle) {
  for (LanguageHandle h = 1; h <= 3; ++h) {
    if (!gSlots[h].InUse) {
      gSlots[h].InUse = true;
      memset(&gSlots[h].Lang, 0, sizeof(Language));
      handle = h;
      return kOk;
    }
  }
  return kTooManyLanguages;
}

Status LangCheck(LanguageHandle handle) {
  if (handle < 1 || handle > 3 || !gSlots[handle].InUse) return kBadLanguage;
  return kOk;
}

Language* LangGet(LanguageHandle handle) {
  return LangCheck(handle) == kOk ? &gSlots[handle].Lang : nullptr;
}

Status LangCheckRef(const Language* lang) {
  if (lang == nullptr) return kNotAllocated;
  for (LanguageHandle h = 1; h <= 3; ++h) {
    if (&gSlots[h].Lang == lang) return LangCheck(h);
  }
  return kBadLanguage;
}

Status LangFree(LanguageHandle handle) {
  Status st = LangCheck(handle);
  if (st != kOk) return st;
  Language& l = gSlots[handle].Lang;
  if (l.SemInsts.Exists()) {
    for (int32_t i = 0; i <= l.SemInsts.Last; ++i) {
      SemValue& v = l.SemInsts[i].Imm;
      if (v.Type == kValString || v.Type == kValIdent) TextFree(v.Datum.Text);
    }
  }
  TextPoolRelease();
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
  size_t markBytes = static_cast<size_t>(l.MarkRows) * kMarkColumns;
  ZeroFree(l.ExpandMarks, markBytes);
  ZeroFree(l.EndMarks, markBytes);
  l.ExpandMarks = l.EndMarks = nullptr;
  gSlots[handle].InUse = false;
  return kOk;
}
