#include <cstdlib>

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
        if (mark) return kOk;  // this end and the later members of the list are not walked
        mark = 1;
        const NontEntry& n = lang.Nonterminals[owner];
        st = ViewMakeOne(lang, n.RecEdgeRoot, head, depth, stack, follow);
        if (st == kOk) {
          if (stack == nullptr) {
            st = follow ? ViewMakeOne(lang, lang.Nonterminals[owner].FolEdgeRoot, head, depth,
                                      nullptr, 1)
                        : ViewIns(lang, head, 0, lambda);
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
  for (int32_t n = 1; n <= lang.Nonterminals.Last; ++n) {
    NontEntry& e = lang.Nonterminals[n];
    Mark(lang.ExpandMarks, n, k) = 1;
    ExpandPush(n, k);
    Status st = ViewMakeOne(lang, e.EdgeRoot, &e.First, k, nullptr, 0);
    gExpandCount = 0;
    if (st != kOk) return st;
    Mark(lang.ExpandMarks, n, k) = 0;
    if (e.RecEdgeRoot != 0) {
      Mark(lang.EndMarks, n, k) = 1;
      st = ViewMakeOne(lang, e.RecEdgeRoot, &e.PureDLRF, k, nullptr, 0);
      if (st != kOk) return st;
      Mark(lang.EndMarks, n, k) = 0;
      Mark(lang.EndMarks, n, k) = 1;
      st = ViewMakeOne(lang, e.RecEdgeRoot, &e.DLRF, k, nullptr, 1);
      if (st != kOk) return st;
      Mark(lang.EndMarks, n, k) = 0;
    }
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
