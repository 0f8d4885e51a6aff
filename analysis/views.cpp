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
void RecordChain(int32_t nont, int32_t depth) {
  int64_t top = gExpandCount < gExpandCap ? gExpandCount : gExpandCap;
  int64_t from = top - 1;
  while (from >= 0 && !(gExpanding[from].Nont == nont && gExpanding[from].Depth == depth)) --from;
  if (from < 0) from = 0;
  if (top - from > kDiagChainMax - 1) from = top - (kDiagChainMax - 1);
  gDiag.Kind = kDiagNotKind;
  gDiag.ChainLen = 0;
  for (int64_t i = from; i < top; ++i) gDiag.Chain[gDiag.ChainLen++] = gExpanding[i].Nont;
  gDiag.Chain[gDiag.ChainLen++] = nont;
  gDiag.Nont = nont;
}

// ---- Remembered follow walks ----
//
// At the end of a production with an empty continuation stack and the follow switch on, a walk
// goes on through the owner's follow tree. Grammars whose follow trees branch at every level
// reach the same follow walk along many paths, which would take exponential time. A follow walk
// that succeeded is remembered with the marks it tested (each with the value it found when it
// tested it first); it is skipped when met again with the same owner, head and depth while those
// marks hold the same values. It would then take the same course and insert only strings that
// are there already, so skipping it changes nothing, not even the numbering of the views.
//
// Every mark test is logged; a walk's dependencies are the first entries per mark in its part of
// the log, and a skipped walk appends its dependencies to the log for the walks around it.

struct FollowMemo {
  int32_t Owner;
  int32_t Depth;
  int32_t* Head;  // nullptr = empty slot
  uint32_t DepFrom, DepCount;
};

// Walks that depend on more marks, or test marks more often, are not remembered: checking
// them would cost as much as walking them.
constexpr uint32_t kMaxDeps = 256;
constexpr size_t kMaxTests = 1024;

uint64_t* gTests = nullptr;  // the log: (mark key << 1) | value
int32_t gRecording = 0;      // follow walks being walked; the log is kept only inside one
bool* gPoisoned = nullptr;   // per recording level: a walk inside it could not be remembered
size_t gPoisonedCap = 0;
size_t gTestCount = 0, gTestCap = 0;
bool gTestOverflow = false;  // an append failed: nothing may be remembered until the reset
uint64_t* gDeps = nullptr;   // the dependencies of the remembered walks
size_t gDepCount = 0, gDepCap = 0;
FollowMemo* gMemo = nullptr;
size_t gMemoCap = 0, gMemoUsed = 0;

uint64_t MarkKey(bool end, int32_t nont, int32_t depth) {
  return (static_cast<uint64_t>(nont) << 4) | (static_cast<uint64_t>(depth) << 1) | (end ? 1 : 0);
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

void LogAppend(const uint64_t* entries, size_t n);

void LogTest(bool end, int32_t nont, int32_t depth, unsigned char value) {
  if (gRecording == 0) return;
  uint64_t entry = (MarkKey(end, nont, depth) << 1) | (value ? 1 : 0);
  LogAppend(&entry, 1);
}

void MemoReset() {
  free(gTests);
  free(gDeps);
  free(gMemo);
  gTests = gDeps = nullptr;
  gMemo = nullptr;
  gTestCount = gTestCap = gDepCount = gDepCap = gMemoCap = gMemoUsed = 0;
  gTestOverflow = false;
  gRecording = 0;
  free(gPoisoned);
  gPoisoned = nullptr;
  gPoisonedCap = 0;
}

// Forgets the remembered walks but keeps the storage: a walk is remembered only within the
// computation of one view, since the walks of another view insert into other tries.
void MemoClear() {
  gTestCount = 0;
  gDepCount = 0;
  if (gMemoUsed > 0) memset(gMemo, 0, gMemoCap * sizeof(FollowMemo));
  gMemoUsed = 0;
  gRecording = 0;
  gTestOverflow = false;
}

// Starts recording a follow walk; false when no room for its level can be had.
bool MemoBegin() {
  void* p = gPoisoned;
  if (!Grow(p, gPoisonedCap, static_cast<size_t>(gRecording) + 2, sizeof(bool))) return false;
  gPoisoned = static_cast<bool*>(p);
  ++gRecording;
  gPoisoned[gRecording] = false;
  return true;
}

size_t MemoSlot(int32_t owner, const int32_t* head, int32_t depth) {
  uint64_t h = reinterpret_cast<uintptr_t>(head) * 0x9E3779B97F4A7C15ull;
  h ^= (static_cast<uint64_t>(owner) << 3 | static_cast<uint64_t>(depth)) * 0xC2B2AE3D27D4EB4Full;
  return static_cast<size_t>(h >> 17) & (gMemoCap - 1);
}

FollowMemo* MemoFind(int32_t owner, const int32_t* head, int32_t depth) {
  if (gMemoCap == 0) return nullptr;
  for (size_t i = MemoSlot(owner, head, depth);; i = (i + 1) & (gMemoCap - 1)) {
    FollowMemo& m = gMemo[i];
    if (m.Head == nullptr) return nullptr;
    if (m.Head == head && m.Owner == owner && m.Depth == depth) return &m;
  }
}

bool MarkValue(const Language& lang, uint64_t key) {
  bool end = key & 1;
  int32_t depth = static_cast<int32_t>((key >> 1) & 7);
  int32_t nont = static_cast<int32_t>(key >> 4);
  return Mark(end ? lang.EndMarks : lang.ExpandMarks, nont, depth) != 0;
}

// Appends entries to the log (when a follow walk is being recorded).
void LogAppend(const uint64_t* entries, size_t n) {
  if (gRecording == 0) return;
  void* p = gTests;
  if (!Grow(p, gTestCap, gTestCount + n, sizeof(uint64_t))) {
    gTestOverflow = true;
    return;
  }
  gTests = static_cast<uint64_t*>(p);
  for (size_t i = 0; i < n; ++i) gTests[gTestCount++] = entries[i];
}

// True when the remembered walk may stand in for a new one; then its dependencies are logged.
bool MemoHit(const Language& lang, int32_t owner, int32_t* head, int32_t depth) {
  const FollowMemo* m = MemoFind(owner, head, depth);
  if (m == nullptr) return false;
  for (uint32_t i = 0; i < m->DepCount; ++i) {
    uint64_t dep = gDeps[m->DepFrom + i];
    if (MarkValue(lang, dep >> 1) != ((dep & 1) != 0)) return false;
  }
  LogAppend(gDeps + m->DepFrom, m->DepCount);
  return true;
}

// Ends the recording of a follow walk that began at `logFrom` in the log: remembers it when it
// succeeded and is small enough, and leaves in the log only what the walks around it need (its
// dependencies, or a poison entry when it was too large to remember).
void MemoFinish(Status st, int32_t owner, int32_t* head, int32_t depth, size_t logFrom) {
  bool poisoned = gPoisoned[gRecording];
  --gRecording;
  uint64_t firsts[kMaxDeps];
  uint32_t count = 0;
  bool keep = !poisoned && st == kOk && !gTestOverflow && gTestCount - logFrom <= kMaxTests;
  if (keep) {
    // The first test of each mark in the walk's part of the log, found with a small hash set.
    size_t slots = 16;  // at least twice the tests, so that the set stays sparse
    while (slots < 2 * (gTestCount - logFrom)) slots *= 2;
    uint64_t seen[2 * kMaxTests];  // key + 1; 0 = empty
    memset(seen, 0, slots * sizeof(uint64_t));
    for (size_t i = logFrom; i < gTestCount && keep; ++i) {
      uint64_t key = gTests[i] >> 1;
      size_t s = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 40) & (slots - 1);
      while (seen[s] != 0 && seen[s] != key + 1) s = (s + 1) & (slots - 1);
      if (seen[s] != 0) continue;
      seen[s] = key + 1;
      if (count == kMaxDeps) {
        keep = false;
        break;
      }
      firsts[count++] = gTests[i];
    }
  }
  gTestCount = logFrom;
  if (!keep) {
    gPoisoned[gRecording] = true;  // nor can the walk around this one be remembered
    return;
  }
  LogAppend(firsts, count);
  if (gMemoUsed * 2 >= gMemoCap) {
    size_t cap = gMemoCap == 0 ? 1024 : gMemoCap * 2;
    FollowMemo* grown = static_cast<FollowMemo*>(calloc(cap, sizeof(FollowMemo)));
    if (grown == nullptr) return;
    FollowMemo* old = gMemo;
    size_t oldCap = gMemoCap;
    gMemo = grown;
    gMemoCap = cap;
    for (size_t i = 0; i < oldCap; ++i) {
      if (old[i].Head == nullptr) continue;
      size_t at = MemoSlot(old[i].Owner, old[i].Head, old[i].Depth);
      while (gMemo[at].Head != nullptr) at = (at + 1) & (gMemoCap - 1);
      gMemo[at] = old[i];
    }
    free(old);
  }
  void* p = gDeps;
  if (!Grow(p, gDepCap, gDepCount + count, sizeof(uint64_t))) return;
  gDeps = static_cast<uint64_t*>(p);
  FollowMemo* m = MemoFind(owner, head, depth);
  if (m == nullptr) {
    size_t at = MemoSlot(owner, head, depth);
    while (gMemo[at].Head != nullptr) at = (at + 1) & (gMemoCap - 1);
    m = &gMemo[at];
    ++gMemoUsed;
  }
  *m = FollowMemo{owner, depth, head, static_cast<uint32_t>(gDepCount), count};
  for (uint32_t i = 0; i < count; ++i) gDeps[gDepCount++] = firsts[i];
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
    ConPuts("*** ViewMakeOne ***\n");
    return kNotAllocated;
  }
  Status st = CheckEdge(lang, edge);
  if (st != kOk) return st;
  if (depth == 0) return kOk;
  int32_t lambda = 0;
  if (edge == 0) return ViewIns(lang, head, 0, lambda);
  for (int32_t m = edge; m != 0; m = lang.Edges[m].Altr) {
    if (CheckEdge(lang, m) != kOk) return kBadEdgeCode;
    const Edge e = lang.Edges[m];
    switch (e.WhoAmI) {
      case kTermEdge: {
        int32_t v = 0;
        st = ViewIns(lang, head, e.Code, v);
        if (st == kOk)
          st = ViewMakeOne(lang, e.Next, &lang.Views[v].Next, depth - 1, stack, follow);
        break;
      }
      case kNontEdge: {
        unsigned char& mark = Mark(lang.ExpandMarks, e.Code, depth);
        LogTest(false, e.Code, depth, mark);
        if (mark) {
          RecordChain(e.Code, depth);
          return kNotKindAny;
        }
        mark = 1;
        const ContStack pushed{e.Next, stack};
        ExpandPush(e.Code, depth);
        st = ViewMakeOne(lang, lang.Nonterminals[e.Code].EdgeRoot, head, depth, &pushed, follow);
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
        st = ViewMakeOne(lang, n.RecEdgeRoot, head, depth, stack, follow);
        if (st == kOk) {
          if (stack == nullptr && follow) {
            if (!MemoHit(lang, owner, head, depth)) {
              size_t logFrom = gTestCount;
              bool recording = MemoBegin();
              st = ViewMakeOne(lang, lang.Nonterminals[owner].FolEdgeRoot, head, depth, nullptr, 1);
              if (recording) MemoFinish(st, owner, head, depth, logFrom);
            }
          } else if (stack == nullptr) {
            st = ViewIns(lang, head, 0, lambda);
          } else {
            st = ViewMakeOne(lang, stack->Edge, head, depth, stack->Below, follow);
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
    ConPuts("*** ViewMakeAll ***\n");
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
    if (st == kNotKindAny) gDiag.EndOwner = n;  // found while walking what follows n
    if (st != kOk) return st;
    Mark(lang.EndMarks, n, k) = 0;
    st = ViewCopyTree(lang, &e.Follow, e.DLRF);
    if (st == kOk) st = ViewCopyTree(lang, &e.Follow, e.NLRF);
    if (st != kOk) return st;
  }
  return kOk;
}
