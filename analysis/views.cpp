#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "analysis/analysis.h"
#include "driver/console.h"
#include "driver/diag.h"
#include "driver/memory.h"

namespace {

unsigned char& Mark(unsigned char* grid, int32_t nont, int32_t depth) {
  return grid[static_cast<size_t>(nont) * kMarkColumns + static_cast<size_t>(depth)];
}

// The nonterminals whose ordinary trees the walk is inside, with their depths, for the
// diagnostic of a nonterminal entered again. Growing it may fail; the walk goes on regardless.
struct Expansion {
  int32_t Nont;
  int32_t Depth;
};
Expansion* gExpanding = nullptr;
int64_t gExpandCount = 0;
int64_t gExpandCap = 0;

void ExpandPush(int32_t nont, int32_t depth) {
  if (gExpandCount == gExpandCap) {
    int64_t cap = gExpandCap == 0 ? 256 : gExpandCap * 2;
    void* grown = realloc(gExpanding, static_cast<size_t>(cap) * sizeof(Expansion));
    if (grown == nullptr) {
      ++gExpandCount;
      return;
    }
    gExpanding = static_cast<Expansion*>(grown);
    gExpandCap = cap;
  }
  if (gExpandCount < gExpandCap) gExpanding[gExpandCount] = Expansion{nont, depth};
  ++gExpandCount;
}

// Records the chain from the open expansion of (nont, depth) to the one entered again.
void RecordChain(Diagnostic& d, int32_t nont, int32_t depth) {
  int64_t top = gExpandCount < gExpandCap ? gExpandCount : gExpandCap;
  int64_t from = top - 1;
  while (from >= 0 && !(gExpanding[from].Nont == nont && gExpanding[from].Depth == depth)) --from;
  if (from < 0) from = 0;
  if (top - from > kDiagChainMax - 1) from = top - (kDiagChainMax - 1);
  d.Kind = kDiagNotKind;
  d.ChainLen = 0;
  for (int64_t i = from; i < top; ++i) d.Chain[d.ChainLen++] = gExpanding[i].Nont;
  d.Chain[d.ChainLen++] = nont;
  d.Nont = nont;
}

// ---- Remembered walks ----
//
// A walk is a function of its edge list, head, depth and follow switch, of the cells of its
// continuation stack that it reads and of the marks that it tests: when those agree it inserts
// the same strings in the same order, and the views that ViewIns hands it are the ones it found
// or made the first time (views are never removed). A walk that succeeded is remembered with
// the stack cells it read and the marks it tested, each with the value it found when it tested
// it first (a walk sets a mark only after testing it, and clears it again, so until then the
// value is the one it was started with). Met again where they agree, the walk would take the
// same course and find every string in place: skipping it changes nothing, not even the
// numbering of the views. Without this, grammars whose trees branch and meet again at every
// level (in the walks of what follows, or below a nonterminal entered with different stacks)
// reach the same walk along exponentially many paths.
//
// Every mark test is logged while a walk is being recorded. When a recorded walk ends, its part
// of the log is cut down to the first entry per mark: these are its dependencies, and they stay
// in the log for the walks around it; a skipped walk appends its dependencies. The lowest stack
// cell read is passed outwards the same way, by its height (0 = the empty stack below all).

struct WalkKey {
  int32_t* Head;
  int32_t Edge;
  int16_t Depth;
  int16_t Follow;
  uint32_t Gen;     // the slot is in use when this is gGen
  uint32_t Newest;  // the newest entry of this walk + 1; 0 = none
};

struct WalkEntry {
  uint32_t Older;  // the entry remembered before it for the same walk + 1; 0 = none
  size_t CellFrom, DepFrom;
  uint32_t CellCount, DepCount;
  bool Bottom;  // the stack ended right below the cells read
};

// Only the newest entries of a walk are tried; older ones would cost more than they save.
constexpr int kEntriesTried = 16;
// Nothing more is remembered once this many walks are, or their dependencies fill this many
// entries; the walks are then walked.
constexpr size_t kMaxWalksKept = size_t{1} << 22;
constexpr size_t kMaxDepsKept = size_t{1} << 23;

uint64_t* gTests = nullptr;  // the log: (mark key << 1) | value
size_t gTestCount = 0, gTestCap = 0;
bool gTestOverflow = false;   // an append failed: nothing may be remembered until the reset
int32_t gRecording = 0;       // walks being recorded; the log is kept only inside one
bool gPoisoned = false;       // a walk inside the innermost recorded one could not be remembered
int32_t gLowest = INT32_MAX;  // the lowest stack height read inside the innermost recorded walk
uint32_t* gSeen = nullptr;    // per mark key: gSeenGen when met in the part being cut down
size_t gSeenSize = 0;
uint32_t gSeenGen = 0;
uint32_t* gEdgeMet = nullptr;  // per edge, depth and follow switch: gGen when walked
constexpr size_t kEdgeMetColumns = kMarkColumns * 2;  // depths 0..5, follow switch off and on
size_t gEdgeCount = 0;
WalkKey* gKeys = nullptr;
size_t gKeyCap = 0, gKeyUsed = 0;
uint32_t gGen = 1;
WalkEntry* gEntries = nullptr;
size_t gEntryCount = 0, gEntryCap = 0;
int32_t* gCells = nullptr;  // the edges of the stack cells read by the remembered walks
size_t gCellCount = 0, gCellCap = 0;
uint64_t* gDeps = nullptr;  // the dependencies of the remembered walks
size_t gDepCount = 0, gDepCap = 0;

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

// Appends entries to the log (when a walk is being recorded).
void LogAppend(const uint64_t* entries, size_t n) {
  if (gRecording == 0) return;
  if (!GrowTo(gTests, gTestCap, gTestCount + n)) {
    gTestOverflow = true;
    return;
  }
  for (size_t i = 0; i < n; ++i) gTests[gTestCount++] = entries[i];
}

void LogTest(bool end, int32_t nont, int32_t depth, unsigned char value) {
  if (gRecording == 0) return;
  uint64_t entry = (MarkKey(end, nont, depth) << 1) | (value ? 1 : 0);
  LogAppend(&entry, 1);
}

// An end edge reads the stack it was reached with: its top cell, or that it is empty.
void LogStackRead(const ContStack* stack) {
  if (Height(stack) < gLowest) gLowest = Height(stack);
}

void MemoReset() {
  free(gTests);
  free(gSeen);
  free(gEdgeMet);
  free(gKeys);
  free(gEntries);
  free(gCells);
  free(gDeps);
  gTests = gDeps = nullptr;
  gSeen = nullptr;
  gEdgeMet = nullptr;
  gKeys = nullptr;
  gEntries = nullptr;
  gCells = nullptr;
  gTestCount = gTestCap = gSeenSize = gEdgeCount = gKeyCap = gKeyUsed = 0;
  gEntryCount = gEntryCap = gCellCount = gCellCap = gDepCount = gDepCap = 0;
  gSeenGen = 0;
  gGen = 1;
  gTestOverflow = false;
  gRecording = 0;
  gPoisoned = false;
  gLowest = INT32_MAX;
}

// The table of first tests per mark key, for `rows` nonterminal codes (without it nothing is
// remembered), and the table of the edge lists walked, for `edges` edges.
void MemoPrepare(int64_t rows, int32_t edges) {
  gSeenSize = static_cast<size_t>(rows) << 4;
  gSeen = static_cast<uint32_t*>(calloc(gSeenSize, sizeof(uint32_t)));
  if (gSeen == nullptr) gSeenSize = 0;
  gEdgeCount = static_cast<size_t>(edges);
  gEdgeMet = static_cast<uint32_t*>(
      calloc((static_cast<size_t>(edges) + 1) * kEdgeMetColumns, sizeof(uint32_t)));
}

// Forgets the remembered walks but keeps the storage: a walk is remembered only within the
// computation of one view, since the walks of another view insert into other tries.
void MemoClear() {
  gTestCount = gEntryCount = gCellCount = gDepCount = 0;
  gKeyUsed = 0;
  if (++gGen == 0) {
    if (gKeyCap > 0) memset(gKeys, 0, gKeyCap * sizeof(WalkKey));
    if (gEdgeMet != nullptr)
      memset(gEdgeMet, 0, (gEdgeCount + 1) * kEdgeMetColumns * sizeof(uint32_t));
    gGen = 1;
  }
  gRecording = 0;
  gPoisoned = false;
  gLowest = INT32_MAX;
  gTestOverflow = false;
}

size_t KeySlot(const int32_t* head, int32_t edge, int32_t depth, int32_t follow) {
  uint64_t h = reinterpret_cast<uintptr_t>(head) * 0x9E3779B97F4A7C15ull;
  h ^= ((static_cast<uint64_t>(edge) << 4) | (static_cast<uint64_t>(depth) << 1) |
        static_cast<uint64_t>(follow)) *
       0xC2B2AE3D27D4EB4Full;
  return static_cast<size_t>(h >> 17) & (gKeyCap - 1);
}

struct Taken {
  WalkKey* Key;  // nullptr when no room could be had
  bool Met;      // the walk had its slot already
};

// The slot of the walk, taken when it has none.
Taken KeyTake(int32_t* head, int32_t edge, int32_t depth, int32_t follow) {
  size_t at = 0;
  if (gKeyCap > 0) {
    for (at = KeySlot(head, edge, depth, follow); gKeys[at].Gen == gGen;
         at = (at + 1) & (gKeyCap - 1)) {
      const WalkKey& k = gKeys[at];
      if (k.Head == head && k.Edge == edge && k.Depth == depth && k.Follow == follow) {
        return Taken{&gKeys[at], true};
      }
    }
  }
  if ((gKeyUsed + 1) * 2 > gKeyCap) {
    size_t cap = gKeyCap == 0 ? 1024 : gKeyCap * 2;
    WalkKey* grown = static_cast<WalkKey*>(calloc(cap, sizeof(WalkKey)));
    if (grown == nullptr) return Taken{nullptr, false};
    WalkKey* old = gKeys;
    size_t oldCap = gKeyCap;
    gKeys = grown;
    gKeyCap = cap;
    for (size_t i = 0; i < oldCap; ++i) {
      if (old[i].Gen != gGen) continue;
      size_t to = KeySlot(old[i].Head, old[i].Edge, old[i].Depth, old[i].Follow);
      while (gKeys[to].Gen == gGen) to = (to + 1) & (gKeyCap - 1);
      gKeys[to] = old[i];
    }
    free(old);
    at = KeySlot(head, edge, depth, follow);
    while (gKeys[at].Gen == gGen) at = (at + 1) & (gKeyCap - 1);
  }
  gKeys[at] =
      WalkKey{head, edge, static_cast<int16_t>(depth), static_cast<int16_t>(follow), gGen, 0};
  ++gKeyUsed;
  return Taken{&gKeys[at], false};
}

bool MarkValue(const Language& lang, uint64_t key) {
  bool end = key & 1;
  int32_t depth = static_cast<int32_t>((key >> 1) & 7);
  int32_t nont = static_cast<int32_t>(key >> 4);
  return Mark(end ? lang.EndMarks : lang.ExpandMarks, nont, depth) != 0;
}

bool Agrees(const Language& lang, const WalkEntry& e, const ContStack* stack) {
  const ContStack* s = stack;
  for (uint32_t i = 0; i < e.CellCount; ++i, s = s->Below) {
    if (s == nullptr || s->Edge != gCells[e.CellFrom + i]) return false;
  }
  if (e.Bottom && s != nullptr) return false;
  for (uint32_t i = 0; i < e.DepCount; ++i) {
    uint64_t dep = gDeps[e.DepFrom + i];
    if (MarkValue(lang, dep >> 1) != ((dep & 1) != 0)) return false;
  }
  return true;
}

// True when a remembered walk of `k` may stand in for this one; then what it read is logged.
bool MemoHit(const Language& lang, const WalkKey& k, const ContStack* stack) {
  int tried = 0;
  for (size_t at = k.Newest; at != 0 && tried < kEntriesTried; at = gEntries[at - 1].Older) {
    ++tried;
    const WalkEntry& e = gEntries[at - 1];
    if (!Agrees(lang, e, stack)) continue;
    if (e.DepCount > 0) LogAppend(gDeps + e.DepFrom, e.DepCount);
    if (e.Bottom) {
      gLowest = 0;
    } else if (e.CellCount > 0) {
      int32_t lowest = Height(stack) - static_cast<int32_t>(e.CellCount) + 1;
      if (lowest < gLowest) gLowest = lowest;
    }
    return true;
  }
  return false;
}

struct Recording {
  size_t LogFrom;
  int32_t Lowest;
  bool Poisoned;
};

Recording MemoBegin() {
  Recording r{gTestCount, gLowest, gPoisoned};
  ++gRecording;
  gPoisoned = false;
  gLowest = INT32_MAX;
  return r;
}

// Remembers a walk whose dependencies are the log from `logFrom` and which read the stack down
// to height `lowest`. Failing to find room only means that it is not remembered.
void MemoStore(int32_t edge, int32_t* head, int32_t depth, const ContStack* stack, int32_t follow,
               size_t logFrom, int32_t lowest) {
  size_t deps = gTestCount - logFrom;
  if (gDepCount + deps > kMaxDepsKept || gEntryCount >= kMaxWalksKept) return;
  int32_t height = Height(stack);
  uint32_t cells = 0;
  bool bottom = false;
  if (lowest == 0) {
    cells = static_cast<uint32_t>(height);
    bottom = true;
  } else if (lowest <= height) {
    cells = static_cast<uint32_t>(height - lowest + 1);
  }
  if (!GrowTo(gDeps, gDepCap, gDepCount + deps) || !GrowTo(gCells, gCellCap, gCellCount + cells) ||
      !GrowTo(gEntries, gEntryCap, gEntryCount + 1)) {
    return;
  }
  WalkKey* k = KeyTake(head, edge, depth, follow).Key;
  if (k == nullptr) return;
  WalkEntry& e = gEntries[gEntryCount++];
  e = WalkEntry{k->Newest, gCellCount, gDepCount, cells, static_cast<uint32_t>(deps), bottom};
  k->Newest = static_cast<uint32_t>(gEntryCount);
  const ContStack* s = stack;
  for (uint32_t i = 0; i < cells; ++i, s = s->Below) gCells[gCellCount++] = s->Edge;
  if (deps > 0) memcpy(gDeps + gDepCount, gTests + logFrom, deps * sizeof(uint64_t));
  gDepCount += deps;
}

// Ends the recording of a walk: cuts its part of the log down to its dependencies, remembers it
// when it succeeded, and hands what it read on to the walk around it.
void MemoFinish(const Recording& r, Status st, int32_t edge, int32_t* head, int32_t depth,
                const ContStack* stack, int32_t follow) {
  bool poisoned = gPoisoned;
  int32_t lowest = gLowest;
  --gRecording;
  gPoisoned = r.Poisoned;
  gLowest = lowest < r.Lowest ? lowest : r.Lowest;
  if (poisoned || st != kOk || gTestOverflow || gSeen == nullptr) {
    gTestCount = r.LogFrom;
    gPoisoned = true;  // nor can the walk around this one be remembered
    return;
  }
  if (++gSeenGen == 0) {
    memset(gSeen, 0, gSeenSize * sizeof(uint32_t));
    gSeenGen = 1;
  }
  size_t kept = r.LogFrom;
  for (size_t i = r.LogFrom; i < gTestCount; ++i) {
    size_t key = static_cast<size_t>(gTests[i] >> 1);
    if (key >= gSeenSize) {  // a mark outside the table: the walk is not remembered
      gTestCount = r.LogFrom;
      gPoisoned = true;
      return;
    }
    if (gSeen[key] == gSeenGen) continue;
    gSeen[key] = gSeenGen;
    gTests[kept++] = gTests[i];
  }
  gTestCount = kept;
  MemoStore(edge, head, depth, stack, follow, r.LogFrom, lowest);
}

// Whether the list from `first` holds, before member `m`, an end edge of a production of `owner`.
bool EndWalkedBefore(const Language& lang, int32_t first, int32_t m, int32_t owner) {
  for (int32_t o = first; o != m; o = lang.Edges[o].Altr) {
    const Edge& e = lang.Edges[o];
    if (e.WhoAmI == kEndEdge && lang.Productions[e.Code].Nont == owner) return true;
  }
  return false;
}

}  // namespace

namespace {

// A walk met before: skipped when a remembered walk stands in for it, else recorded.
[[gnu::noinline]] Status WalkAgain(Language& lang, const WalkKey& k, int32_t edge, int32_t* head,
                                   int32_t depth, const ContStack* stack, int32_t follow) {
  if (MemoHit(lang, k, stack)) return kOk;
  const Recording r = MemoBegin();
  Status st = ViewMakeOne(lang, edge, head, depth, stack, follow);
  MemoFinish(r, st, edge, head, depth, stack, follow);
  return st;
}

// A walk of ViewMakeOne that may have been walked before. Most walks are met once (a chain of
// nonterminals walks each part once per view), and recording one costs as much as the log it
// cuts: a walk is looked up only when its edge list was walked before at this depth, and
// recorded only when it is met for the second time. The way through here stays lean, since
// the walks nest as deep as the grammar's chains.
Status WalkOnce(Language& lang, int32_t edge, int32_t* head, int32_t depth, const ContStack* stack,
                int32_t follow) {
  if (edge == 0 || depth == 0) return ViewMakeOne(lang, edge, head, depth, stack, follow);
  if (gEdgeMet != nullptr && edge <= static_cast<int32_t>(gEdgeCount)) {
    uint32_t& met = gEdgeMet[static_cast<size_t>(edge) * kEdgeMetColumns +
                             static_cast<size_t>(depth) * 2 + static_cast<size_t>(follow != 0)];
    if (met != gGen) {
      met = gGen;
      return ViewMakeOne(lang, edge, head, depth, stack, follow);
    }
  }
  const Taken t = KeyTake(head, edge, depth, follow);
  if (!t.Met) return ViewMakeOne(lang, edge, head, depth, stack, follow);
  return WalkAgain(lang, *t.Key, edge, head, depth, stack, follow);
}

}  // namespace

Status ViewCheck(const Language& lang, int32_t view) {
  Status st = LangCheckRef(&lang);
  if (st != kOk) return st;
  return view >= 0 && view <= lang.Views.Last ? kOk : kBadViewCode;
}

Status ViewNew(Language& lang, int32_t* link) {
  Table<View>& t = lang.Views;
  if (!t.Exists()) {
    if (t.Max <= 0) return kTooManyViews;
    if (TableMake(t) != kOk) return kNoMemory;
  }
  if (t.Last >= t.Max) return kTooManyViews;
  *link = ++t.Last;
  return kOk;
}

Status ViewIns(Language& lang, int32_t* head, int32_t term, int32_t& view) {
  int32_t* cell = head;
  while (*cell != 0 && lang.Views[*cell].Term < term) cell = &lang.Views[*cell].Altr;
  if (*cell != 0 && lang.Views[*cell].Term == term) {
    view = *cell;
    return kOk;
  }
  int32_t follower = *cell;
  Status st = ViewNew(lang, cell);
  if (st != kOk) return st;
  View& v = lang.Views[*cell];
  v.Altr = follower;
  v.Next = 0;
  v.Term = term;
  view = *cell;
  return kOk;
}

Status ViewCopyTree(Language& lang, int32_t* head, int32_t source) {
  Status st = ViewCheck(lang, source);
  if (st != kOk) return st;
  for (int32_t s = source; s != 0; s = lang.Views[s].Altr) {
    int32_t d = 0;
    st = ViewIns(lang, head, lang.Views[s].Term, d);
    if (st != kOk) return st;
    st = ViewCopyTree(lang, &lang.Views[d].Next, lang.Views[s].Next);
    if (st != kOk) return st;
  }
  return kOk;
}

Status ViewMakeOne(Language& lang, int32_t edge, int32_t* head, int32_t depth,
                   const ContStack* stack, int32_t follow) {
  if (!lang.Edges.Exists() || !lang.Nonterminals.Exists()) {
    ConPuts(lang.Ses->Con, "*** ViewMakeOne ***\n");
    return kNotAllocated;
  }
  Status st = CheckEdge(lang, edge);
  if (st != kOk) return st;
  if (depth == 0) return kOk;
  int32_t lambda = 0;
  if (edge == 0) return ViewIns(lang, head, 0, lambda);
  // The terminal members come first, by increasing code, and what follows each one goes into
  // lists below this one: the walk for each goes on from the view of the one before, which
  // keeps a list of n terminal members from costing n^2.
  int32_t* from = head;
  int32_t fromCode = 0;
  for (int32_t m = edge; m != 0; m = lang.Edges[m].Altr) {
    if (CheckEdge(lang, m) != kOk) return kBadEdgeCode;
    const Edge e = lang.Edges[m];
    if (e.WhoAmI != kTermEdge || e.Code <= fromCode) from = head;
    switch (e.WhoAmI) {
      case kTermEdge: {
        int32_t v = 0;
        st = ViewIns(lang, from, e.Code, v);
        if (st == kOk) {
          from = &lang.Views[v].Altr;
          fromCode = e.Code;
          st = ViewMakeOne(lang, e.Next, &lang.Views[v].Next, depth - 1, stack, follow);
        }
        break;
      }
      case kNontEdge: {
        unsigned char& mark = Mark(lang.ExpandMarks, e.Code, depth);
        LogTest(false, e.Code, depth, mark);
        if (mark) {
          RecordChain(lang.Ses->Diag, e.Code, depth);
          return kNotKindAny;
        }
        mark = 1;
        const ContStack pushed{e.Next, stack, Height(stack) + 1};
        ExpandPush(e.Code, depth);
        st = WalkOnce(lang, lang.Nonterminals[e.Code].EdgeRoot, head, depth, &pushed, follow);
        --gExpandCount;
        mark = 0;
        break;
      }
      case kActionEdge:
      case kOutTermEdge:
        st = ViewMakeOne(lang, e.Next, head, depth, stack, follow);
        break;
      case kEndEdge: {
        int32_t owner = lang.Productions[e.Code].Nont;
        // An earlier end of this list with the same owner has made exactly this walk, from the
        // same marks, and entered all it finds: walking it again adds nothing, and repeated
        // for every level of a chain of follow trees it would take exponential time.
        if (EndWalkedBefore(lang, edge, m, owner)) break;
        unsigned char& mark = Mark(lang.EndMarks, owner, depth);
        LogTest(true, owner, depth, mark);
        if (mark) return kOk;  // this end and the later members of the list are not walked
        mark = 1;
        const NontEntry& n = lang.Nonterminals[owner];
        st = WalkOnce(lang, n.RecEdgeRoot, head, depth, stack, follow);
        if (st == kOk) {
          LogStackRead(stack);
          if (stack == nullptr && follow) {
            st = WalkOnce(lang, n.FolEdgeRoot, head, depth, nullptr, 1);
          } else if (stack == nullptr) {
            st = ViewIns(lang, head, 0, lambda);
          } else {
            st = WalkOnce(lang, stack->Edge, head, depth, stack->Below, follow);
          }
        }
        mark = 0;
        break;
      }
      default:
        return kBadEdgeType;
    }
    if (st != kOk) return st;
  }
  return kOk;
}

Status ViewMakeAll(Language& lang) {
  if (!lang.Nonterminals.Exists()) {
    ConPuts(lang.Ses->Con, "*** ViewMakeAll ***\n");
    return kNotAllocated;
  }
  if (lang.ExpandMarks == nullptr || lang.EndMarks == nullptr) {
    int64_t rows = static_cast<int64_t>(lang.Nonterminals.Max) + 1;
    size_t bytes = static_cast<size_t>(rows) * kMarkColumns;
    lang.ExpandMarks = static_cast<unsigned char*>(ZeroAlloc(bytes));
    lang.EndMarks = static_cast<unsigned char*>(ZeroAlloc(bytes));
    lang.MarkRows = rows;
    if (lang.ExpandMarks == nullptr || lang.EndMarks == nullptr) return kNoMemory;
  }
  const int32_t k = lang.Lookahead;
  gExpandCount = 0;
  MemoReset();
  // Marks are tested only for the nonterminals in use: the table follows them, not the capacity.
  MemoPrepare(static_cast<int64_t>(lang.Nonterminals.Last) + 1, lang.Edges.Last);
  // The remembered walks hold pointers into this run's tries; forget them when it ends.
  struct Forget {
    ~Forget() { MemoReset(); }
  } forget;
  for (int32_t n = 1; n <= lang.Nonterminals.Last; ++n) {
    NontEntry& e = lang.Nonterminals[n];
    MemoClear();
    Mark(lang.ExpandMarks, n, k) = 1;
    ExpandPush(n, k);
    Status st = ViewMakeOne(lang, e.EdgeRoot, &e.First, k, nullptr, 0);
    gExpandCount = 0;
    if (st != kOk) return st;
    Mark(lang.ExpandMarks, n, k) = 0;
    if (e.RecEdgeRoot != 0) {
      MemoClear();
      Mark(lang.EndMarks, n, k) = 1;
      st = ViewMakeOne(lang, e.RecEdgeRoot, &e.PureDLRF, k, nullptr, 0);
      if (st != kOk) return st;
      Mark(lang.EndMarks, n, k) = 0;
      MemoClear();
      Mark(lang.EndMarks, n, k) = 1;
      st = ViewMakeOne(lang, e.RecEdgeRoot, &e.DLRF, k, nullptr, 1);
      if (st != kOk) return st;
      Mark(lang.EndMarks, n, k) = 0;
    }
    MemoClear();
    st = ViewMakeOne(lang, e.FolEdgeRoot, &e.NLRF, k, nullptr, 1);
    if (st == kNotKindAny) lang.Ses->Diag.EndOwner = n;  // found while walking what follows n
    if (st != kOk) return st;
    Mark(lang.EndMarks, n, k) = 0;
    st = ViewCopyTree(lang, &e.Follow, e.DLRF);
    if (st == kOk) st = ViewCopyTree(lang, &e.Follow, e.NLRF);
    if (st != kOk) return st;
  }
  return kOk;
}
