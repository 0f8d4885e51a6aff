// The work state of the view walks of one analysis run: the open expansions (for the diagnostic
// of a nonterminal entered again), the remembered walks, and the lowest stack address the walks
// may use. One record per run, made where the analysis starts and freed when it ends, so that
// analyses on several threads never share it.
//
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
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/analysis.h"

struct WalkKey {
  int32_t* Head;
  int32_t Edge;
  int16_t Depth;
  int16_t Follow;
  uint32_t Gen;     // the slot is in use when this is WalkMemo::Gen
  uint32_t Newest;  // the newest entry of this walk + 1; 0 = none
};

struct WalkEntry {
  uint32_t Older;  // the entry remembered before it for the same walk + 1; 0 = none
  size_t CellFrom, DepFrom;
  uint32_t CellCount, DepCount;
  bool Bottom;  // the stack ended right below the cells read
};

struct WalkMemo {
  uint64_t* Tests;  // the log: (mark key << 1) | value
  size_t TestCount, TestCap;
  bool TestOverflow;  // an append failed: nothing may be remembered until the reset
  int32_t Recording;  // walks being recorded; the log is kept only inside one
  bool Poisoned;      // a walk inside the innermost recorded one could not be remembered
  int32_t Lowest;     // the lowest stack height read inside the innermost recorded walk
  uint32_t* Seen;     // per mark key: SeenGen when met in the part being cut down
  size_t SeenSize;
  uint32_t SeenGen;
  uint32_t* EdgeMet;  // per edge, depth and follow switch: Gen when walked
  size_t EdgeCount;
  WalkKey* Keys;
  size_t KeyCap, KeyUsed;
  uint32_t Gen;
  WalkEntry* Entries;
  size_t EntryCount, EntryCap;
  int32_t* Cells;  // the edges of the stack cells read by the remembered walks
  size_t CellCount, CellCap;
  uint64_t* Deps;  // the dependencies of the remembered walks
  size_t DepCount, DepCap;
  // The language whose views are walked: what the remembered walks keep is bounded by the
  // number of its views and edges, so that memory follows the work, not a capacity.
  const Language* Lang;
};

// The nonterminals whose ordinary trees the walk is inside, with their depths.
struct Expansion {
  int32_t Nont;
  int32_t Depth;
};

// A view of a trie being entered again elsewhere: its parent view (0 at the top) and the view
// it became there.
struct ReplayView {
  int32_t View;
  int32_t Parent;
  int32_t Target;
};

// Where the first strings of a nonterminal Y may be entered from instead of walked: the first
// earlier X whose productions all begin with [Y] (0 = none), that member, and whether X has just
// that one production with no left-recursive rest. Walked names the nonterminal whose walk the
// trie comes from, once made.
struct FirstSource {
  int32_t From;
  int32_t Unit;
  bool Plain;
  int32_t Walked;
};

// What follows a nonterminal X entered from the trie of an earlier Y whose one use ends a
// production of X (views.cpp, FollowFrom). From is that Y (0 = none) and To, in Y's row, that X.
// Walk names the walked computation whose walk of what follows vouches for X's (0 = none),
// Again counts the tests of X's end mark at full depth in it that found it set, and Gap the views that walk made
// after X's end before it next added the empty string at the top (-1 = it did not). Origin
// names the walked computation that X's own trie comes from.
struct FollowSource {
  int32_t From;
  int32_t To;
  int32_t Walk;
  int32_t Again;
  int32_t Gap;
  int32_t Origin;
};

struct ViewWalk {
  WalkMemo Memo;
  Expansion* Expanding;  // growing it may fail; the walk goes on regardless
  int64_t ExpandCount, ExpandCap;
  // The stack of the thread the walks run on: its lowest address and size (0 = not measured),
  // and the address below which the walks fail with 1 rather than run out of it.
  uintptr_t StackLow;
  size_t StackSize;
  uintptr_t StackFloor;
  // Calls of ViewMakeOne in the computation of the current view, and how many it may make.
  uint64_t Steps, StepLimit;
  int32_t Computing;  // the nonterminal whose view is computed
  // The view last entered by a terminal member and the list it is in (a list only grows).
  const int32_t* FingerHead;
  int32_t FingerView;
  // What follows a production end, reused (views.cpp, FollowReplay): the head of the view
  // computed, the nonterminal whose end mark it holds set (0 = none), the marks that the walks
  // hold set, a clock of the end-mark tests at full depth, and per nonterminal the first such
  // test of its end mark and the time its DLRF and NLRF views were complete (0 = not yet).
  const int32_t* Root;
  int32_t RootEnd;
  int32_t OpenMarks;
  uint64_t Clock;
  uint64_t* FirstEndTest;
  uint64_t* DoneAt;
  // Scratch of the replay.
  ReplayView* Pairs;
  size_t PairCap;
  // Per nonterminal, where its first strings may come from (views.cpp, FirstMake); per edge,
  // the last nonterminal whose walk of first strings popped a stack cell of it; and the
  // nonterminal whose first strings are being walked (0 = none).
  FirstSource* Firsts;
  int32_t* PoppedIn;
  int32_t Walking;
  // Per nonterminal, where what follows it may come from; while a walk of what follows vouches
  // for a chain of them, its computation, the nonterminal at the chain's end, the empty strings
  // added at the top so far, the chain's length and the view the first one made.
  FollowSource* Follows;
  int32_t Vouching;
  int32_t ChainLast;
  int32_t RootEmpties;
  int32_t ChainLength;
  int32_t FirstEmpty;
};

// A record with nothing made yet.
ViewWalk ViewWalkEmpty();
// Frees what the record holds and empties it.
void ViewWalkFree(ViewWalk& walk);

void ExpandPush(ViewWalk& walk, int32_t nont, int32_t depth);
// Records the chain from the open expansion of (nont, depth) to the one entered again.
void RecordChain(ViewWalk& walk, Diagnostic& diag, int32_t nont, int32_t depth);

// Makes the table of first tests per mark key, for `rows` nonterminal codes (without it nothing
// is remembered), and the table of the edge lists walked, for the edges of `lang`.
void MemoPrepare(WalkMemo& memo, const Language& lang);
// Forgets the remembered walks but keeps the storage: a walk is remembered only within the
// computation of one view, since the walks of another view insert into other tries.
void MemoClear(WalkMemo& memo);
void LogTest(WalkMemo& memo, bool end, int32_t nont, int32_t depth, unsigned char value);
// An end edge reads the stack it was reached with: its top cell, or that it is empty.
void LogStackRead(WalkMemo& memo, const ContStack* stack);
// True the first time the edge list is walked at this depth and follow switch in this view.
bool MemoFirstWalk(WalkMemo& memo, int32_t edge, int32_t depth, int32_t follow);

struct Taken {
  WalkKey* Key;  // nullptr when no room could be had
  bool Met;      // the walk had its slot already
};

// The slot of the walk, taken when it has none.
Taken KeyTake(WalkMemo& memo, int32_t* head, int32_t edge, int32_t depth, int32_t follow);
// True when a remembered walk of `k` may stand in for this one; then what it read is logged.
bool MemoHit(WalkMemo& memo, const WalkKey& k, const ContStack* stack);

struct Recording {
  size_t LogFrom;
  int32_t Lowest;
  bool Poisoned;
};

Recording MemoBegin(WalkMemo& memo);
// Ends the recording of a walk: cuts its part of the log down to its dependencies, remembers it
// when it succeeded, and hands what it read on to the walk around it.
void MemoFinish(WalkMemo& memo, const Recording& r, Status st, int32_t edge, int32_t* head,
                int32_t depth, const ContStack* stack, int32_t follow);
