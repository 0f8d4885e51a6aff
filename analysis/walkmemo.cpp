#include "analysis/walkmemo.h"

#include <cstdlib>
#include <cstring>

#include "driver/diag.h"

namespace {

// Only the newest entries of a walk are tried; older ones would cost more than they save.
constexpr int kEntriesTried = 16;
// Nothing more is remembered once this many walks are; the walks are then walked.
constexpr size_t kMaxWalksKept = size_t{1} << 22;
// The memo's memory stays a small multiple of the tables' fill, whatever their capacity. What
// the remembered walks keep (log entries, stack cells and dependencies, 8 bytes or less each)
// may grow to this many per view and edge made, or to the floor (a branching chain of a few
// hundred follow trees keeps half a million); the walks met, to one per two views and edges
// made beyond their floor. Past these the walks are walked, not remembered.
constexpr size_t kKeptPerEntry = 16;
constexpr size_t kKeptFloor = size_t{1} << 21;
constexpr size_t kKeysFloor = size_t{1} << 16;
constexpr size_t kEdgeMetColumns = kMarkColumns * 2;  // depths 0..5, follow switch off and on

unsigned char MarkAt(const unsigned char* grid, int32_t nont, int32_t depth) {
  return grid[static_cast<size_t>(nont) * kMarkColumns + static_cast<size_t>(depth)];
}

uint64_t MarkKey(bool end, int32_t nont, int32_t depth) {
  return (static_cast<uint64_t>(nont) << 4) | (static_cast<uint64_t>(depth) << 1) | (end ? 1 : 0);
}

int32_t Height(const ContStack* stack) {
  return stack == nullptr ? 0 : stack->Height;
}

bool Grow(void*& p, size_t& cap, size_t need, size_t size) {
  if (need <= cap) return true;
  size_t grown = cap == 0 ? 1024 : cap;
  while (grown < need) grown *= 2;
  void* q = realloc(p, grown * size);
  if (q == nullptr) return false;
  p = q;
  cap = grown;
  return true;
}

template <class T>
bool GrowTo(T*& p, size_t& cap, size_t need) {
  void* q = p;
  bool ok = Grow(q, cap, need, sizeof(T));
  p = static_cast<T*>(q);
  return ok;
}

// Views and edges made so far (none before MemoPrepare).
size_t Made(const WalkMemo& m) {
  if (m.Lang == nullptr) return 0;
  return static_cast<size_t>(m.Lang->Views.Last) + static_cast<size_t>(m.Lang->Edges.Last);
}

// Whether the log, the cells and the dependencies may hold `more` entries besides theirs.
bool WithinBudget(const WalkMemo& m, size_t more) {
  return m.TestCount + m.CellCount + m.DepCount + more <= kKeptFloor + kKeptPerEntry * Made(m);
}

// Appends entries to the log (when a walk is being recorded).
void LogAppend(WalkMemo& m, const uint64_t* entries, size_t n) {
  if (m.Recording == 0) return;
  if (!WithinBudget(m, n) || !GrowTo(m.Tests, m.TestCap, m.TestCount + n)) {
    m.TestOverflow = true;
    return;
  }
  for (size_t i = 0; i < n; ++i) m.Tests[m.TestCount++] = entries[i];
}

size_t KeySlot(const WalkMemo& m, const int32_t* head, int32_t edge, int32_t depth,
               int32_t follow) {
  uint64_t h = reinterpret_cast<uintptr_t>(head) * 0x9E3779B97F4A7C15ull;
  h ^= ((static_cast<uint64_t>(edge) << 4) | (static_cast<uint64_t>(depth) << 1) |
        static_cast<uint64_t>(follow)) *
       0xC2B2AE3D27D4EB4Full;
  return static_cast<size_t>(h >> 17) & (m.KeyCap - 1);
}

bool MarkValue(const Language& lang, uint64_t key) {
  bool end = key & 1;
  int32_t depth = static_cast<int32_t>((key >> 1) & 7);
  int32_t nont = static_cast<int32_t>(key >> 4);
  return MarkAt(end ? lang.EndMarks : lang.ExpandMarks, nont, depth) != 0;
}

bool Agrees(const WalkMemo& m, const WalkEntry& e, const ContStack* stack) {
  const ContStack* s = stack;
  for (uint32_t i = 0; i < e.CellCount; ++i, s = s->Below) {
    if (s == nullptr || s->Edge != m.Cells[e.CellFrom + i]) return false;
  }
  if (e.Bottom && s != nullptr) return false;
  for (uint32_t i = 0; i < e.DepCount; ++i) {
    uint64_t dep = m.Deps[e.DepFrom + i];
    if (MarkValue(*m.Lang, dep >> 1) != ((dep & 1) != 0)) return false;
  }
  return true;
}

// Remembers a walk whose dependencies are the log from `logFrom` and which read the stack down
// to height `lowest`. Failing to find room only means that it is not remembered.
void MemoStore(WalkMemo& m, int32_t edge, int32_t* head, int32_t depth, const ContStack* stack,
               int32_t follow, size_t logFrom, int32_t lowest) {
  size_t deps = m.TestCount - logFrom;
  if (m.EntryCount >= kMaxWalksKept) return;
  int32_t height = Height(stack);
  uint32_t cells = 0;
  bool bottom = false;
  if (lowest == 0) {
    cells = static_cast<uint32_t>(height);
    bottom = true;
  } else if (lowest <= height) {
    cells = static_cast<uint32_t>(height - lowest + 1);
  }
  if (!WithinBudget(m, deps + cells) || !GrowTo(m.Deps, m.DepCap, m.DepCount + deps) ||
      !GrowTo(m.Cells, m.CellCap, m.CellCount + cells) ||
      !GrowTo(m.Entries, m.EntryCap, m.EntryCount + 1)) {
    return;
  }
  WalkKey* k = KeyTake(m, head, edge, depth, follow).Key;
  if (k == nullptr) return;
  WalkEntry& e = m.Entries[m.EntryCount++];
  e = WalkEntry{k->Newest, m.CellCount, m.DepCount, cells, static_cast<uint32_t>(deps), bottom};
  k->Newest = static_cast<uint32_t>(m.EntryCount);
  const ContStack* s = stack;
  for (uint32_t i = 0; i < cells; ++i, s = s->Below) m.Cells[m.CellCount++] = s->Edge;
  if (deps > 0) memcpy(m.Deps + m.DepCount, m.Tests + logFrom, deps * sizeof(uint64_t));
  m.DepCount += deps;
}

void MemoReset(WalkMemo& m) {
  free(m.Tests);
  free(m.Seen);
  free(m.EdgeMet);
  free(m.Keys);
  free(m.Entries);
  free(m.Cells);
  free(m.Deps);
  const Language* lang = m.Lang;
  m = WalkMemo{};
  m.Lang = lang;
  m.Gen = 1;
  m.Lowest = INT32_MAX;
}

}  // namespace

ViewWalk ViewWalkEmpty() {
  ViewWalk w{};
  w.Memo.Gen = 1;
  w.Memo.Lowest = INT32_MAX;
  return w;
}

void ViewWalkFree(ViewWalk& walk) {
  MemoReset(walk.Memo);
  free(walk.Expanding);
  free(walk.FirstEndTest);
  free(walk.DoneAt);
  free(walk.Pairs);
  free(walk.Firsts);
  free(walk.PoppedIn);
  free(walk.Follows);
  walk = ViewWalkEmpty();
}

void ExpandPush(ViewWalk& w, int32_t nont, int32_t depth) {
  if (w.ExpandCount == w.ExpandCap) {
    int64_t cap = w.ExpandCap == 0 ? 256 : w.ExpandCap * 2;
    void* grown = realloc(w.Expanding, static_cast<size_t>(cap) * sizeof(Expansion));
    if (grown == nullptr) {
      ++w.ExpandCount;
      return;
    }
    w.Expanding = static_cast<Expansion*>(grown);
    w.ExpandCap = cap;
  }
  if (w.ExpandCount < w.ExpandCap) w.Expanding[w.ExpandCount] = Expansion{nont, depth};
  ++w.ExpandCount;
}

void RecordChain(ViewWalk& w, Diagnostic& d, int32_t nont, int32_t depth) {
  int64_t top = w.ExpandCount < w.ExpandCap ? w.ExpandCount : w.ExpandCap;
  int64_t from = top - 1;
  while (from >= 0 && !(w.Expanding[from].Nont == nont && w.Expanding[from].Depth == depth)) {
    --from;
  }
  if (from < 0) from = 0;
  if (top - from > kDiagChainMax - 1) from = top - (kDiagChainMax - 1);
  d.Kind = kDiagNotKind;
  d.ChainLen = 0;
  for (int64_t i = from; i < top; ++i) d.Chain[d.ChainLen++] = w.Expanding[i].Nont;
  d.Chain[d.ChainLen++] = nont;
  d.Nont = nont;
}

void MemoPrepare(WalkMemo& m, const Language& lang) {
  m.Lang = &lang;
  MemoReset(m);
  // Marks are tested only for the nonterminals in use: the table follows them, not the capacity.
  m.SeenSize = (static_cast<size_t>(lang.Nonterminals.Last) + 1) << 4;
  m.Seen = static_cast<uint32_t*>(calloc(m.SeenSize, sizeof(uint32_t)));
  if (m.Seen == nullptr) m.SeenSize = 0;
  m.EdgeCount = static_cast<size_t>(lang.Edges.Last);
  m.EdgeMet = static_cast<uint32_t*>(calloc((m.EdgeCount + 1) * kEdgeMetColumns, sizeof(uint32_t)));
}

void MemoClear(WalkMemo& m) {
  m.TestCount = m.EntryCount = m.CellCount = m.DepCount = 0;
  m.KeyUsed = 0;
  if (++m.Gen == 0) {
    if (m.KeyCap > 0) memset(m.Keys, 0, m.KeyCap * sizeof(WalkKey));
    if (m.EdgeMet != nullptr) {
      memset(m.EdgeMet, 0, (m.EdgeCount + 1) * kEdgeMetColumns * sizeof(uint32_t));
    }
    m.Gen = 1;
  }
  m.Recording = 0;
  m.Poisoned = false;
  m.Lowest = INT32_MAX;
  m.TestOverflow = false;
}

void LogTest(WalkMemo& m, bool end, int32_t nont, int32_t depth, unsigned char value) {
  if (m.Recording == 0) return;
  uint64_t entry = (MarkKey(end, nont, depth) << 1) | (value ? 1 : 0);
  LogAppend(m, &entry, 1);
}

void LogStackRead(WalkMemo& m, const ContStack* stack) {
  if (Height(stack) < m.Lowest) m.Lowest = Height(stack);
}

bool MemoFirstWalk(WalkMemo& m, int32_t edge, int32_t depth, int32_t follow) {
  if (m.EdgeMet == nullptr || edge > static_cast<int32_t>(m.EdgeCount)) return false;
  uint32_t& met = m.EdgeMet[static_cast<size_t>(edge) * kEdgeMetColumns +
                            static_cast<size_t>(depth) * 2 + static_cast<size_t>(follow != 0)];
  if (met == m.Gen) return false;
  met = m.Gen;
  return true;
}

Taken KeyTake(WalkMemo& m, int32_t* head, int32_t edge, int32_t depth, int32_t follow) {
  size_t at = 0;
  if (m.KeyCap > 0) {
    for (at = KeySlot(m, head, edge, depth, follow); m.Keys[at].Gen == m.Gen;
         at = (at + 1) & (m.KeyCap - 1)) {
      const WalkKey& k = m.Keys[at];
      if (k.Head == head && k.Edge == edge && k.Depth == depth && k.Follow == follow) {
        return Taken{&m.Keys[at], true};
      }
    }
  }
  if (m.KeyUsed >= kKeysFloor + Made(m) / 2) return Taken{nullptr, false};
  if ((m.KeyUsed + 1) * 2 > m.KeyCap) {
    size_t cap = m.KeyCap == 0 ? 1024 : m.KeyCap * 2;
    WalkKey* grown = static_cast<WalkKey*>(calloc(cap, sizeof(WalkKey)));
    if (grown == nullptr) return Taken{nullptr, false};
    WalkKey* old = m.Keys;
    size_t oldCap = m.KeyCap;
    m.Keys = grown;
    m.KeyCap = cap;
    for (size_t i = 0; i < oldCap; ++i) {
      if (old[i].Gen != m.Gen) continue;
      size_t to = KeySlot(m, old[i].Head, old[i].Edge, old[i].Depth, old[i].Follow);
      while (m.Keys[to].Gen == m.Gen) to = (to + 1) & (m.KeyCap - 1);
      m.Keys[to] = old[i];
    }
    free(old);
    at = KeySlot(m, head, edge, depth, follow);
    while (m.Keys[at].Gen == m.Gen) at = (at + 1) & (m.KeyCap - 1);
  }
  m.Keys[at] =
      WalkKey{head, edge, static_cast<int16_t>(depth), static_cast<int16_t>(follow), m.Gen, 0};
  ++m.KeyUsed;
  return Taken{&m.Keys[at], false};
}

bool MemoHit(WalkMemo& m, const WalkKey& k, const ContStack* stack) {
  int tried = 0;
  for (size_t at = k.Newest; at != 0 && tried < kEntriesTried; at = m.Entries[at - 1].Older) {
    ++tried;
    const WalkEntry& e = m.Entries[at - 1];
    if (!Agrees(m, e, stack)) continue;
    if (e.DepCount > 0) LogAppend(m, m.Deps + e.DepFrom, e.DepCount);
    if (e.Bottom) {
      m.Lowest = 0;
    } else if (e.CellCount > 0) {
      int32_t lowest = Height(stack) - static_cast<int32_t>(e.CellCount) + 1;
      if (lowest < m.Lowest) m.Lowest = lowest;
    }
    return true;
  }
  return false;
}

Recording MemoBegin(WalkMemo& m) {
  Recording r{m.TestCount, m.Lowest, m.Poisoned};
  ++m.Recording;
  m.Poisoned = false;
  m.Lowest = INT32_MAX;
  return r;
}

void MemoFinish(WalkMemo& m, const Recording& r, Status st, int32_t edge, int32_t* head,
                int32_t depth, const ContStack* stack, int32_t follow) {
  bool poisoned = m.Poisoned;
  int32_t lowest = m.Lowest;
  --m.Recording;
  m.Poisoned = r.Poisoned;
  m.Lowest = lowest < r.Lowest ? lowest : r.Lowest;
  if (poisoned || st != kOk || m.TestOverflow || m.Seen == nullptr) {
    m.TestCount = r.LogFrom;
    m.Poisoned = true;  // nor can the walk around this one be remembered
    return;
  }
  if (++m.SeenGen == 0) {
    memset(m.Seen, 0, m.SeenSize * sizeof(uint32_t));
    m.SeenGen = 1;
  }
  size_t kept = r.LogFrom;
  for (size_t i = r.LogFrom; i < m.TestCount; ++i) {
    size_t key = static_cast<size_t>(m.Tests[i] >> 1);
    if (key >= m.SeenSize) {  // a mark outside the table: the walk is not remembered
      m.TestCount = r.LogFrom;
      m.Poisoned = true;
      return;
    }
    if (m.Seen[key] == m.SeenGen) continue;
    m.Seen[key] = m.SeenGen;
    m.Tests[kept++] = m.Tests[i];
  }
  m.TestCount = kept;
  MemoStore(m, edge, head, depth, stack, follow, r.LogFrom, lowest);
}
