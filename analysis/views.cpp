#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "analysis/analysis.h"
#include "analysis/walkmemo.h"
#include "driver/console.h"
#include "driver/diag.h"
#include "driver/memory.h"

namespace {

unsigned char& Mark(unsigned char* grid, int32_t nont, int32_t depth) {
  return grid[static_cast<size_t>(nont) * kMarkColumns + static_cast<size_t>(depth)];
}

int32_t Height(const ContStack* stack) {
  return stack == nullptr ? 0 : stack->Height;
}

// Whether the list from `first` holds, before member `m`, an end edge of a production of `owner`.
bool EndWalkedBefore(const Language& lang, int32_t first, int32_t m, int32_t owner) {
  for (int32_t o = first; o != m; o = lang.Edges[o].Altr) {
    const Edge& e = lang.Edges[o];
    if (e.WhoAmI == kEndEdge && lang.Productions[e.Code].Nont == owner) return true;
  }
  return false;
}

// A walk met before: skipped when a remembered walk stands in for it, else recorded.
[[gnu::noinline]] Status WalkAgain(Language& lang, ViewWalk& w, const WalkKey& k, int32_t edge,
                                   int32_t* head, int32_t depth, const ContStack* stack,
                                   int32_t follow) {
  if (MemoHit(w.Memo, k, stack)) return kOk;
  const Recording r = MemoBegin(w.Memo);
  Status st = ViewMakeOne(lang, w, edge, head, depth, stack, follow);
  MemoFinish(w.Memo, r, st, edge, head, depth, stack, follow);
  return st;
}

// A walk of ViewMakeOne that may have been walked before. Most walks are met once (a chain of
// nonterminals walks each part once per view), and recording one costs as much as the log it
// cuts: a walk is looked up only when its edge list was walked before at this depth, and
// recorded only when it is met for the second time. The way through here stays lean, since
// the walks nest as deep as the grammar's chains.
Status WalkOnce(Language& lang, ViewWalk& w, int32_t edge, int32_t* head, int32_t depth,
                const ContStack* stack, int32_t follow) {
  if (edge == 0 || depth == 0 || MemoFirstWalk(w.Memo, edge, depth, follow)) {
    return ViewMakeOne(lang, w, edge, head, depth, stack, follow);
  }
  const Taken t = KeyTake(w.Memo, head, edge, depth, follow);
  if (!t.Met) return ViewMakeOne(lang, w, edge, head, depth, stack, follow);
  return WalkAgain(lang, w, *t.Key, edge, head, depth, stack, follow);
}

[[gnu::noinline]] Status OutOfStack(Language& lang, const ViewWalk& w) {
  DiagText(lang.Ses->Diag,
           "the chains of nonterminals of the grammar nest deeper than the stack of the analysis "
           "allows (%zu kB)",
           w.StackSize >> 10);
  return kNoMemory;
}

// A view computation may walk this many steps, and this many more per view and edge made. The
// walks of ordinary grammars take a few steps per view and edge made; grammars whose paths
// branch and meet again at every level (all of them able to derive the empty string, so that
// every walk reads the whole continuation stack and no remembered walk stands in for another)
// take a number that doubles with every level, and are stopped here after a few seconds.
constexpr uint64_t kStepsFloor = uint64_t{1} << 24;
constexpr uint64_t kStepsPerEntry = 64;

uint64_t StepLimit(const Language& lang) {
  return kStepsFloor + kStepsPerEntry * (static_cast<uint64_t>(lang.Views.Last) +
                                         static_cast<uint64_t>(lang.Edges.Last));
}

// Begins the computation of one view: no walk of another is remembered, no step counted.
void ViewStart(const Language& lang, ViewWalk& w) {
  MemoClear(w.Memo);
  w.Steps = 0;
  w.StepLimit = StepLimit(lang);
}

// ---- What follows a production end, reused ----
//
// In a walk of what follows (no stack below, full depth, at the top of the view computed), the
// end of a production of Y walks Y's left-recursive rest and then what follows Y: the very
// walks that made Y's DLRF and NLRF views, which are complete when Y comes before the
// nonterminal computed now. Those walks inserted their strings in an order whose new prefixes
// are the views of the two tries in the order of their numbers; entering those again, in that
// order, makes the same views in the same order as walking would, provided the walks would take
// the same course: the marks they test must hold what they held then. Then the walks held no
// mark set but Y's own end mark in the DLRF walk; here Y's end mark is set, and the one mark of
// the view computed (the end mark of its owner while its DLRF view is made). So the walk is
// replaced only when no other mark is set on the way here, when Y's end mark was never tested
// at full depth until Y's views were complete (so the NLRF walk, which ran with it clear, did
// not test it), and when the same holds for the mark of the view computed. A chain of follow
// trees (a right-recursive chain, a chain of unit productions) then costs each view its own
// strings instead of a walk up the whole chain.

void NoteEndTest(ViewWalk& w, int32_t owner) {
  if (w.FirstEndTest != nullptr && w.FirstEndTest[owner] == 0) w.FirstEndTest[owner] = ++w.Clock;
}

bool MayReplay(const ViewWalk& w, int32_t owner) {
  if (w.DoneAt == nullptr || w.Memo.Recording != 0 || w.OpenMarks != 1) return false;
  const uint64_t done = w.DoneAt[owner];
  if (done == 0 || w.FirstEndTest[owner] <= done) return false;
  const uint64_t root = w.RootEnd != 0 ? w.FirstEndTest[w.RootEnd] : 0;
  return root == 0 || root > done;
}

// Lists the views of the trie `root` in w.Pairs, parents before their members, sorted by number.
// Only room for the list is taken here: nothing has been entered when this fails.
Status ReplayOrder(const Language& lang, ViewWalk& w, int32_t root, size_t& count) {
  count = 0;
  for (int32_t v = root; v != 0; v = lang.Views[v].Altr) {
    if (count == w.PairCap) {
      size_t cap = w.PairCap == 0 ? 64 : w.PairCap * 2;
      void* grown = realloc(w.Pairs, cap * sizeof(ReplayView));
      if (grown == nullptr) return kNoMemory;
      w.Pairs = static_cast<ReplayView*>(grown);
      w.PairCap = cap;
    }
    w.Pairs[count++] = ReplayView{v, 0, 0};
  }
  for (size_t i = 0; i < count; ++i) {  // the members of every list below, parents first
    for (int32_t c = lang.Views[w.Pairs[i].View].Next; c != 0; c = lang.Views[c].Altr) {
      if (count == w.PairCap) {
        size_t cap = w.PairCap * 2;
        void* grown = realloc(w.Pairs, cap * sizeof(ReplayView));
        if (grown == nullptr) return kNoMemory;
        w.Pairs = static_cast<ReplayView*>(grown);
        w.PairCap = cap;
      }
      w.Pairs[count++] = ReplayView{c, w.Pairs[i].View, 0};
    }
  }
  ReplayView* p = w.Pairs;
  std::sort(p, p + count, [](const ReplayView& a, const ReplayView& b) { return a.View < b.View; });
  return kOk;
}

// Enters the views listed by ReplayOrder from `from` to before `to` at `head`, in the order of
// their numbers; the parents of those views are entered before.
Status ReplayEnter(Language& lang, ViewWalk& w, int32_t* head, size_t from, size_t to) {
  ReplayView* p = w.Pairs;
  for (size_t i = from; i < to; ++i) {
    int32_t* list = head;
    if (p[i].Parent != 0) {
      const ReplayView* parent = std::lower_bound(
          p, p + i, p[i].Parent, [](const ReplayView& a, int32_t view) { return a.View < view; });
      list = &lang.Views[parent->Target].Next;
    }
    Status st = ViewIns(lang, list, lang.Views[p[i].View].Term, p[i].Target);
    if (st != kOk) return st;
  }
  return kOk;
}

// Enters the views of the trie `root` at `head`, in the order of their numbers.
Status ReplayTrie(Language& lang, ViewWalk& w, int32_t* head, int32_t root) {
  size_t count = 0;
  Status st = ReplayOrder(lang, w, root, count);
  return st == kOk ? ReplayEnter(lang, w, head, 0, count) : st;
}

Status FollowReplay(Language& lang, ViewWalk& w, int32_t owner, int32_t* head) {
  const NontEntry& n = lang.Nonterminals[owner];
  int32_t lambda = 0;
  Status st =
      n.RecEdgeRoot == 0 ? ViewIns(lang, head, 0, lambda) : ReplayTrie(lang, w, head, n.DLRF);
  return st == kOk ? ReplayTrie(lang, w, head, n.NLRF) : st;
}

// ---- The first strings of a chain of unit productions, reused ----
//
// A nonterminal X whose productions all begin with [Y] (actions and output terminals before
// it) walks, for its first strings, Y's productions with the rest of X's below them. Two cases
// make that walk the same as Y's own, from the top:
// - the rest is only X's end (actions and output terminals before it) and X has no
//   left-recursive rest: wherever Y's walk ends a production with nothing below, X's end adds
//   the empty string, as Y's own walk does there; where X's end mark stops it, a nested X's
//   end has added that string already;
// - or X's walk never went on below Y, and so neither would Y's own.
// Neither walk tests X's expansion mark at full depth: in X's walk it is set, in Y's it leads
// through X back to Y, and either way the walk would have failed. Every other mark holds the
// same value in both. So the two walks make the same strings in the same order, and when X
// comes before Y (both tries starting empty) Y's trie is entered from X's in the order of its
// numbers. A chain N1 ::= [N2], N2 ::= [N3], ... then costs each nonterminal its own strings
// instead of a walk down the rest of the chain. The end tests at full depth that Y's walk
// would note, X's walk has noted; Y's walk takes fewer steps and less stack than X's.

// The member after the actions and output terminals from m, each alone in its list, when it is
// alone in its list too; else 0.
int32_t PastActions(const Language& lang, int32_t m) {
  while (m > 0 && m <= lang.Edges.Last && lang.Edges[m].Altr == 0 &&
         (lang.Edges[m].WhoAmI == kActionEdge || lang.Edges[m].WhoAmI == kOutTermEdge)) {
    m = lang.Edges[m].Next;
  }
  return m > 0 && m <= lang.Edges.Last && lang.Edges[m].Altr == 0 ? m : 0;
}

// The [Y] member that every production of x begins with, or 0; `plain` when x has one
// production, [Y] and its end, with no left-recursive rest.
int32_t UnitOf(const Language& lang, const NontEntry& x, bool& plain) {
  auto pass = [&lang](int32_t m) { return PastActions(lang, m); };
  const int32_t unit = pass(x.EdgeRoot);
  if (unit == 0 || lang.Edges[unit].WhoAmI != kNontEdge) return 0;
  const int32_t end = pass(lang.Edges[unit].Next);
  plain = x.RecEdgeRoot == 0 && end != 0 && lang.Edges[end].WhoAmI == kEndEdge;
  return unit;
}

// Finds, per nonterminal Y, the first earlier X whose productions all begin with [Y], where both
// tries start empty. Without the tables every trie is walked.
void UnitSourcesFind(const Language& lang, ViewWalk& w) {
  free(w.Firsts);
  free(w.PoppedIn);
  const size_t rows = static_cast<size_t>(lang.Nonterminals.Last) + 1;
  w.Firsts = static_cast<FirstSource*>(calloc(rows, sizeof(FirstSource)));
  w.PoppedIn =
      static_cast<int32_t*>(calloc(static_cast<size_t>(lang.Edges.Last) + 1, sizeof(int32_t)));
  if (w.Firsts == nullptr || w.PoppedIn == nullptr) {
    free(w.Firsts);
    free(w.PoppedIn);
    w.Firsts = nullptr;
    w.PoppedIn = nullptr;
    return;
  }
  for (int32_t x = 1; x <= lang.Nonterminals.Last; ++x) {
    bool plain = false;
    const int32_t unit = UnitOf(lang, lang.Nonterminals[x], plain);
    if (unit == 0) continue;
    const int32_t y = lang.Edges[unit].Code;
    if (y > x && y <= lang.Nonterminals.Last && w.Firsts[y].From == 0 &&
        lang.Nonterminals[x].First == 0 && lang.Nonterminals[y].First == 0) {
      w.Firsts[y] = FirstSource{x, unit, plain, 0};
    }
  }
}

// The first strings of nonterminal n, whose expansion mark at full depth is set. When no room
// can be had to enter them from another trie, they are walked.
Status FirstMake(Language& lang, ViewWalk& w, int32_t n) {
  NontEntry& e = lang.Nonterminals[n];
  if (w.Firsts == nullptr) {
    return ViewMakeOne(lang, w, e.EdgeRoot, &e.First, lang.Lookahead, nullptr, 0);
  }
  FirstSource& f = w.Firsts[n];
  if (f.From != 0 && e.First == 0) {
    const FirstSource& x = w.Firsts[f.From];
    // X's walk goes on below Y only by popping a cell of the edge after [Y]. The last walk to
    // pop one is known: one before the walk that X's trie comes from did not see that walk.
    const bool stayed = w.PoppedIn[lang.Edges[f.Unit].Next] < x.Walked;
    size_t count = 0;
    if ((f.Plain || stayed) &&
        ReplayOrder(lang, w, lang.Nonterminals[f.From].First, count) == kOk) {
      f.Walked = x.Walked;
      return ReplayEnter(lang, w, &e.First, 0, count);
    }
  }
  f.Walked = n;
  w.Walking = n;
  Status st = ViewMakeOne(lang, w, e.EdgeRoot, &e.First, lang.Lookahead, nullptr, 0);
  w.Walking = 0;
  return st;
}

// ---- What follows a chain of unit productions declared from its end, reused ----
//
// When the one use of Y ends a production of X (actions and output terminals after it), X has
// no left-recursive rest and Y comes before X, the walk of what follows Y tests X's end mark,
// adds the empty string at the top (X's empty left-recursive rest) and walks what follows X
// with X's end mark set: the walk that X's own computation makes later with it clear. If X's
// end mark is not tested at full depth again there, the two walks take the same course (no
// other mark differs, and the remembered walk of what follows X at full depth is not met
// again), and insert the same strings in the same order, except for the empty string at the
// top: Y's walk made it first, X's makes it where Y's first added it again, if anywhere. So
// X's trie is entered from Y's in the order of its numbers, that view moved there or left out.
// X's walk would take fewer steps and less stack than Y's, under a step limit no smaller, and
// every end test it would note was noted by Y's walk.
//
// A chain X1, X2, ... where what follows Y is X1's end, what follows X1 is X2's end and so on
// is vouched for by the one walk of what follows Y, in which the walk of what follows Xi is the
// part after Xi's end: for each Xi, the ends of X1 .. Xi must be tested at full depth just once
// there (each chain member's first test is its own, with its mark clear; any later one finds it
// set, since the walk holds it set until it ends). Until the walk of what follows the last one, the walk adds nothing but the empty string
// at the top, so Gap is 0 for all but the last. A chain declared from its end, N(i) ::= [N(i+1)]
// with N(i+1) first, then costs each nonterminal its own strings instead of a walk up the chain.

// Finds, per nonterminal X, the first earlier Y whose one use ends a production of X, where X
// has no left-recursive rest. Without the table what follows is walked.
void FollowSourcesFind(const Language& lang, ViewWalk& w) {
  free(w.Follows);
  w.Follows = static_cast<FollowSource*>(
      calloc(static_cast<size_t>(lang.Nonterminals.Last) + 1, sizeof(FollowSource)));
  if (w.Follows == nullptr) return;
  for (int32_t y = 1; y <= lang.Nonterminals.Last; ++y) {
    const int32_t end = PastActions(lang, lang.Nonterminals[y].FolEdgeRoot);
    if (end == 0 || lang.Edges[end].WhoAmI != kEndEdge) continue;
    const int32_t p = lang.Edges[end].Code;
    if (p < 1 || p > lang.Productions.Last) continue;
    const int32_t x = lang.Productions[p].Nont;
    if (x > y && x <= lang.Nonterminals.Last && lang.Nonterminals[x].RecEdgeRoot == 0 &&
        w.Follows[x].From == 0) {
      w.Follows[x].From = y;
      w.Follows[y].To = x;
    }
  }
}

// An empty string about to be added at the top of the trie of what follows, while a walk vouches
// for a chain: the first one makes the view after the last one made, later ones find it.
[[gnu::noinline]] void RootEmptyNote(const Language& lang, ViewWalk& w) {
  ++w.RootEmpties;
  if (w.RootEmpties == 1) w.FirstEmpty = lang.Views.Last + 1;
  if (w.RootEmpties == w.ChainLength + 1) {
    w.Follows[w.ChainLast].Gap = lang.Views.Last - w.FirstEmpty;
  }
}

// An end mark at full depth found set while a walk vouches for a chain: a link's end met again.
[[gnu::noinline]] void EndAgainNote(ViewWalk& w, int32_t owner) {
  if (w.Follows[owner].Walk == w.Vouching) ++w.Follows[owner].Again;
}

// Before the walk of what follows n: the chain it vouches for.
void VouchBegin(ViewWalk& w, int32_t n) {
  w.ChainLength = 0;
  for (int32_t x = w.Follows[n].To; x != 0; x = w.Follows[x].To) {
    FollowSource& f = w.Follows[x];
    f.Walk = n;
    f.Again = 0;
    f.Gap = 0;
    w.ChainLast = x;
    ++w.ChainLength;
  }
  if (w.ChainLength == 0) return;
  w.Follows[w.ChainLast].Gap = -1;
  w.Vouching = n;
  w.RootEmpties = 0;
  w.FirstEmpty = 0;
}

// After it: the part of the chain it vouches for.
void VouchEnd(ViewWalk& w, int32_t n) {
  if (w.Vouching == 0) return;
  bool sound = w.RootEmpties >= w.ChainLength;
  for (int32_t x = w.Follows[n].To; x != 0; x = w.Follows[x].To) {
    FollowSource& f = w.Follows[x];
    sound = sound && f.Again == 0;
    if (!sound) f.Walk = 0;
  }
  w.Vouching = 0;
}

// Enters what follows n from the trie of its source; `entered` is false when it may not or no
// room could be had, with nothing entered.
Status FollowFrom(Language& lang, ViewWalk& w, int32_t n, bool& entered) {
  entered = false;
  const FollowSource& f = w.Follows[n];
  NontEntry& e = lang.Nonterminals[n];
  if (f.From == 0 || f.Walk == 0 || w.Follows[f.From].Origin != f.Walk || e.NLRF != 0) {
    return kOk;
  }
  size_t count = 0;
  if (ReplayOrder(lang, w, lang.Nonterminals[f.From].NLRF, count) != kOk || count == 0) {
    return kOk;
  }
  const ReplayView& empty = w.Pairs[0];
  const size_t split = f.Gap < 0 ? count : static_cast<size_t>(f.Gap) + 1;
  if (empty.Parent != 0 || lang.Views[empty.View].Term != 0 || split > count) return kOk;
  entered = true;
  Status st = ReplayEnter(lang, w, &e.NLRF, 1, split);
  int32_t lambda = 0;
  if (st == kOk && f.Gap >= 0) st = ViewIns(lang, &e.NLRF, 0, lambda);
  return st == kOk ? ReplayEnter(lang, w, &e.NLRF, split, count) : st;
}

// The view of what follows nonterminal n, not left-recursive.
Status FollowMake(Language& lang, ViewWalk& w, int32_t n) {
  NontEntry& e = lang.Nonterminals[n];
  if (w.Follows == nullptr) {
    return ViewMakeOne(lang, w, e.FolEdgeRoot, &e.NLRF, lang.Lookahead, nullptr, 1);
  }
  bool entered = false;
  Status st = FollowFrom(lang, w, n, entered);
  if (entered) {
    w.Follows[n].Origin = w.Follows[n].Walk;
    return st;
  }
  VouchBegin(w, n);
  st = ViewMakeOne(lang, w, e.FolEdgeRoot, &e.NLRF, lang.Lookahead, nullptr, 1);
  VouchEnd(w, n);
  w.Follows[n].Origin = n;
  return st;
}

// The limit follows the views made so far: false when the walks have gone past it.
bool MoreSteps(const Language& lang, ViewWalk& w) {
  w.StepLimit = StepLimit(lang);
  return w.Steps <= w.StepLimit;
}

[[gnu::noinline]] Status TooMuchWork(Language& lang, const ViewWalk& w) {
  DiagText(lang.Ses->Diag,
           "the lookahead strings of %s took more than %llu steps of the analysis; paths of the "
           "grammar that can all be empty branch and meet again too often",
           lang.Nonterminals[w.Computing].Name, static_cast<unsigned long long>(w.StepLimit));
  return kNoMemory;
}

}  // namespace

Status ViewCheck(const Language& lang, int32_t view) {
  Status st = LangCheckRef(&lang);
  if (st != kOk) return st;
  return view >= 0 && view <= lang.Views.Last ? kOk : kBadViewCode;
}

Status ViewNew(Language& lang, int32_t* link) {
  // No detail: the explanation works out how many views the language needs.
  return TableTake(lang.Views, lang.Ses->Diag, nullptr, kTooManyViews, *link);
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

Status ViewMakeOne(Language& lang, ViewWalk& w, int32_t edge, int32_t* head, int32_t depth,
                   const ContStack* stack, int32_t follow) {
  // The walks nest as deep as the grammar's chains of nonterminals: stop before the stack ends.
  const uintptr_t frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (frame < w.StackFloor && frame >= w.StackLow) return OutOfStack(lang, w);
  if (++w.Steps > w.StepLimit && !MoreSteps(lang, w)) return TooMuchWork(lang, w);
  if (!lang.Edges.Exists() || !lang.Nonterminals.Exists()) {
    ConPuts(lang.Ses->Con, "*** ViewMakeOne ***\n");
    return kNotAllocated;
  }
  Status st = CheckEdge(lang, edge);
  if (st != kOk) return st;
  if (depth == 0) return kOk;
  int32_t lambda = 0;
  if (edge == 0) {
    if (w.Vouching != 0 && head == w.Root) RootEmptyNote(lang, w);
    return ViewIns(lang, head, 0, lambda);
  }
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
        // The last view entered in this list, when it sorts before this one, is a nearer start
        // than the head: so walks from many lists (a list of n nonterminals whose productions
        // each begin with a terminal) can enter the same list in order without walking it.
        if (from == head && w.FingerHead == head && w.FingerView != 0 &&
            lang.Views[w.FingerView].Term < e.Code) {
          from = &lang.Views[w.FingerView].Altr;
        }
        st = ViewIns(lang, from, e.Code, v);
        if (st == kOk) {
          w.FingerHead = head;
          w.FingerView = v;
          from = &lang.Views[v].Altr;
          fromCode = e.Code;
          st = ViewMakeOne(lang, w, e.Next, &lang.Views[v].Next, depth - 1, stack, follow);
        }
        break;
      }
      case kNontEdge: {
        unsigned char& mark = Mark(lang.ExpandMarks, e.Code, depth);
        LogTest(w.Memo, false, e.Code, depth, mark);
        if (mark) {
          RecordChain(w, lang.Ses->Diag, e.Code, depth);
          return kNotKindAny;
        }
        mark = 1;
        ++w.OpenMarks;
        const ContStack pushed{e.Next, stack, Height(stack) + 1};
        ExpandPush(w, e.Code, depth);
        st = WalkOnce(lang, w, lang.Nonterminals[e.Code].EdgeRoot, head, depth, &pushed, follow);
        --w.ExpandCount;
        mark = 0;
        --w.OpenMarks;
        break;
      }
      case kActionEdge:
      case kOutTermEdge:
        st = ViewMakeOne(lang, w, e.Next, head, depth, stack, follow);
        break;
      case kEndEdge: {
        int32_t owner = lang.Productions[e.Code].Nont;
        // An earlier end of this list with the same owner has made exactly this walk, from the
        // same marks, and entered all it finds: walking it again adds nothing, and repeated
        // for every level of a chain of follow trees it would take exponential time.
        if (EndWalkedBefore(lang, edge, m, owner)) break;
        unsigned char& mark = Mark(lang.EndMarks, owner, depth);
        LogTest(w.Memo, true, owner, depth, mark);
        if (depth == lang.Lookahead) NoteEndTest(w, owner);
        if (mark) {  // this end and the later members of the list are not walked
          if (w.Vouching != 0 && depth == lang.Lookahead) EndAgainNote(w, owner);
          return kOk;
        }
        mark = 1;
        ++w.OpenMarks;
        const NontEntry& n = lang.Nonterminals[owner];
        if (follow && stack == nullptr && depth == lang.Lookahead && head == w.Root &&
            MayReplay(w, owner)) {
          st = FollowReplay(lang, w, owner, head);
        } else {
          st = WalkOnce(lang, w, n.RecEdgeRoot, head, depth, stack, follow);
          if (st == kOk) {
            LogStackRead(w.Memo, stack);
            if (stack == nullptr && follow) {
              st = WalkOnce(lang, w, n.FolEdgeRoot, head, depth, nullptr, 1);
            } else if (stack == nullptr) {
              st = ViewIns(lang, head, 0, lambda);
            } else {
              if (w.Walking != 0 && w.PoppedIn != nullptr) w.PoppedIn[stack->Edge] = w.Walking;
              st = WalkOnce(lang, w, stack->Edge, head, depth, stack->Below, follow);
            }
          }
        }
        mark = 0;
        --w.OpenMarks;
        break;
      }
      default:
        return kBadEdgeType;
    }
    if (st != kOk) return st;
  }
  return kOk;
}

Status ViewMakeAll(Language& lang, ViewWalk& w) {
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
  w.ExpandCount = 0;
  MemoPrepare(w.Memo, lang);
  UnitSourcesFind(lang, w);
  FollowSourcesFind(lang, w);
  // Without these nothing is replayed; the walks go on as they are.
  const size_t rows = static_cast<size_t>(lang.Nonterminals.Last) + 1;
  free(w.FirstEndTest);
  free(w.DoneAt);
  w.Clock = 0;
  w.FirstEndTest = static_cast<uint64_t*>(calloc(rows, sizeof(uint64_t)));
  w.DoneAt = static_cast<uint64_t*>(calloc(rows, sizeof(uint64_t)));
  if (w.FirstEndTest == nullptr || w.DoneAt == nullptr) {
    free(w.FirstEndTest);
    free(w.DoneAt);
    w.FirstEndTest = w.DoneAt = nullptr;
  }
  for (int32_t n = 1; n <= lang.Nonterminals.Last; ++n) {
    NontEntry& e = lang.Nonterminals[n];
    w.Computing = n;
    ViewStart(lang, w);
    Mark(lang.ExpandMarks, n, k) = 1;
    ExpandPush(w, n, k);
    Status st = FirstMake(lang, w, n);
    w.ExpandCount = 0;
    if (st != kOk) return st;
    Mark(lang.ExpandMarks, n, k) = 0;
    if (e.RecEdgeRoot != 0) {
      ViewStart(lang, w);
      Mark(lang.EndMarks, n, k) = 1;
      st = ViewMakeOne(lang, w, e.RecEdgeRoot, &e.PureDLRF, k, nullptr, 0);
      if (st != kOk) return st;
      Mark(lang.EndMarks, n, k) = 0;
      ViewStart(lang, w);
      Mark(lang.EndMarks, n, k) = 1;
      w.Root = &e.DLRF;
      w.RootEnd = n;
      st = ViewMakeOne(lang, w, e.RecEdgeRoot, &e.DLRF, k, nullptr, 1);
      w.Root = nullptr;
      w.RootEnd = 0;
      if (st != kOk) return st;
      Mark(lang.EndMarks, n, k) = 0;
    }
    ViewStart(lang, w);
    w.Root = &e.NLRF;
    st = FollowMake(lang, w, n);
    w.Root = nullptr;
    if (st == kNotKindAny) lang.Ses->Diag.EndOwner = n;  // found while walking what follows n
    if (st != kOk) return st;
    if (w.DoneAt != nullptr) w.DoneAt[n] = ++w.Clock;
    Mark(lang.EndMarks, n, k) = 0;
    st = ViewCopyTree(lang, &e.Follow, e.DLRF);
    if (st == kOk) st = ViewCopyTree(lang, &e.Follow, e.NLRF);
    if (st != kOk) return st;
  }
  return kOk;
}
