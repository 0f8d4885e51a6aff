#include <pthread.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "analysis/analysis.h"
#include "analysis/walkmemo.h"
#include "driver/console.h"
#include "driver/diag.h"
#include "langfile/langfile.h"

Status CheckEdge(const Language& lang, int32_t edge) {
  return edge >= 0 && edge <= lang.Edges.Last ? kOk : kBadEdgeCode;
}

Status ProdNew(Language& lang, const char* text, int32_t nont, int32_t& prod) {
  Table<Production>& t = lang.Productions;
  static constexpr TableRoom kRoom{"Productions", "a production", "[Productions] holds at most",
                                   "productions"};
  Status st = TableReady(t, lang.Ses->Diag, &kRoom, kTooManyProductions);
  if (st != kOk) return st;
  CopyCut(t[0].Text, text, kProdTextMax);
  int32_t i = KeyFind(t, offsetof(Production, Text), text, kProdTextMax);
  if (i != 0) {
    prod = i;
    DiagText(lang.Ses->Diag,
             "the production is given twice (productions are compared over their first %d "
             "characters)",
             kProdTextMax);
    DiagDuplicate(lang.Ses->Diag, kRowProductions, text, kProdTextMax);
    return kProductionDefined;
  }
  st = TableTake(t, lang.Ses->Diag, &kRoom, kTooManyProductions, prod);
  if (st != kOk) return st;
  CopyCut(t[prod].Text, text, kProdTextMax);
  t[prod].Nont = nont;
  return kOk;
}

Status EdgeScan(Language& lang, const char* text, const char*& rest, int32_t& code, int32_t& kind) {
  static const char kOpen[] = "([{<";
  static const char kClose[] = ")]}>";
  const char* open = text[0] != '\0' ? strchr(kOpen, text[0]) : nullptr;
  if (open == nullptr) {
    DiagCaretAt(lang.Ses->Diag, text);
    if (text[0] == ' ' || text[0] == '\t') {
      DiagText(lang.Ses->Diag, "items are written one directly after the other, without blanks");
    } else {
      DiagText(lang.Ses->Diag,
               "an item begins with '(' (terminal), '[' (nonterminal), '{' (action) or '<' "
               "(output terminal)");
    }
    return kLeftDelimExpected;
  }
  int k = static_cast<int>(open - kOpen);
  const char* close = strchr(text + 1, kClose[k]);
  if (close == nullptr) {
    DiagCaretAt(lang.Ses->Diag, text);
    DiagText(lang.Ses->Diag, "the item has no closing '%c'", kClose[k]);
    return kRightDelimMissing;
  }
  char name[kNameMax + 1];
  size_t n = static_cast<size_t>(close - text - 1);
  CopyCut(name, text + 1, n < kNameMax ? n : kNameMax);
  Status st;
  switch (k) {
    case 0:
      st = TermGetCode(lang, name, code);
      break;
    case 1:
      st = NontGetCode(lang, name, code);
      break;
    case 2:
      st = SemAGetCode(lang, name, code);
      break;
    default:
      st = OutTGetCode(lang, name, code);
      break;
  }
  if (st != kOk) {
    DiagCaretAt(lang.Ses->Diag, text);
    return st;
  }
  kind = k + 1;
  rest = close + 1;
  return kOk;
}

Status EdgeNew(Language& lang, int32_t* link) {
  static constexpr TableRoom kRoom{"Edges", "an edge",
                                   "the production and follow trees need more than", "edges"};
  return TableTake(lang.Edges, lang.Ses->Diag, &kRoom, kTooManyEdges, *link);
}

namespace {

size_t EdgeSlotAt(const EdgeIndex& x, const int32_t* head, int32_t kind, int32_t code) {
  uint64_t h = reinterpret_cast<uintptr_t>(head) * 0x9E3779B97F4A7C15ull;
  h ^= ((static_cast<uint64_t>(static_cast<uint32_t>(code)) << 3) | static_cast<uint64_t>(kind)) *
       0xC2B2AE3D27D4EB4Full;
  return static_cast<size_t>(h >> 20) & x.Mask;
}

// The edge of (head, kind, code) in the index; 0 when it holds none.
int32_t EdgeFind(const EdgeIndex& x, const int32_t* head, int32_t kind, int32_t code) {
  if (x.Slots == nullptr) return 0;
  for (size_t at = EdgeSlotAt(x, head, kind, code); x.Slots[at].Head != nullptr;
       at = (at + 1) & x.Mask) {
    const EdgeSlot& s = x.Slots[at];
    if (s.Head == head && s.Kind == kind && s.Code == code) return s.Edge;
  }
  return 0;
}

// Enters or replaces the slot of (head, kind, code). An index that cannot grow is dropped: the
// lists are then walked, as they are without one.
void EdgeRemember(EdgeIndex& x, const int32_t* head, int32_t kind, int32_t code, int32_t edge) {
  if ((x.Used + 1) * 2 > x.Mask + 1 || x.Slots == nullptr) {
    size_t cap = x.Slots == nullptr ? 1024 : (x.Mask + 1) * 2;
    EdgeSlot* grown = static_cast<EdgeSlot*>(calloc(cap, sizeof(EdgeSlot)));
    if (grown == nullptr) {
      free(x.Slots);
      x = EdgeIndex{};
      return;
    }
    EdgeIndex bigger{grown, cap - 1, x.Used};
    for (size_t i = 0; x.Slots != nullptr && i <= x.Mask; ++i) {
      const EdgeSlot& s = x.Slots[i];
      if (s.Head == nullptr) continue;
      size_t to = EdgeSlotAt(bigger, s.Head, s.Kind, s.Code);
      while (grown[to].Head != nullptr) to = (to + 1) & bigger.Mask;
      grown[to] = s;
    }
    free(x.Slots);
    x = bigger;
  }
  size_t at = EdgeSlotAt(x, head, kind, code);
  for (; x.Slots[at].Head != nullptr; at = (at + 1) & x.Mask) {
    EdgeSlot& s = x.Slots[at];
    if (s.Head == head && s.Kind == kind && s.Code == code) {
      s.Edge = edge;
      return;
    }
  }
  x.Slots[at] = EdgeSlot{head, kind, code, edge};
  ++x.Used;
}

int32_t EdgeOrder(const Edge& m, int32_t code, int32_t kind) {
  return m.WhoAmI == kind ? m.Code - code : m.WhoAmI - kind;
}

}  // namespace

void EdgeIndexFree(Language& lang) {
  free(lang.EdgeLists.Slots);
  lang.EdgeLists = EdgeIndex{};
}

// Lists are indexed once they are this long: most lists have a member or two, and an index of
// those would cost more memory than the walks cost time.
constexpr int32_t kIndexedLength = 8;

Status EdgeIns(Language& lang, int32_t* head, int32_t code, int32_t kind, int32_t& edge) {
  Table<Edge>& t = lang.Edges;
  EdgeIndex& x = lang.EdgeLists;
  // In an indexed list the index finds a member, or the last member when the new one sorts
  // after it; only an insertion in the middle walks the list.
  int32_t* cell = head;
  const int32_t last = EdgeFind(x, head, 0, 0);
  if (last != 0) {
    int32_t found = EdgeFind(x, head, kind, code);
    if (found != 0) {
      edge = found;
      return kOk;
    }
    if (t[last].Altr == 0 && EdgeOrder(t[last], code, kind) < 0) cell = &t[last].Altr;
  }
  int32_t walked = 0;
  while (*cell != 0) {
    const Edge& m = t[*cell];
    int32_t cmp = EdgeOrder(m, code, kind);
    if (cmp == 0) {
      edge = *cell;
      return kOk;
    }
    if (cmp > 0) break;
    cell = &t[*cell].Altr;
    ++walked;
  }
  int32_t follower = *cell;
  Status st = EdgeNew(lang, cell);
  if (st != kOk) return st;
  Edge& e = lang.Edges[*cell];
  e.Altr = follower;
  e.Next = 0;
  e.Node = 0;
  e.WhoAmI = kind;
  e.Code = code;
  edge = *cell;
  if (last != 0) {
    EdgeRemember(x, head, kind, code, edge);
    if (follower == 0) EdgeRemember(x, head, 0, 0, edge);
  } else if (walked >= kIndexedLength) {
    int32_t m = *head;
    for (; t[m].Altr != 0; m = t[m].Altr) EdgeRemember(x, head, t[m].WhoAmI, t[m].Code, m);
    EdgeRemember(x, head, t[m].WhoAmI, t[m].Code, m);
    EdgeRemember(x, head, 0, 0, m);
  }
  return kOk;
}

Status ProdIns(Language& lang, int32_t* head, const char* rightSide, int32_t prod) {
  int32_t* cell = head;
  const char* p = rightSide;
  while (*p != '\0') {
    int32_t code = 0, kind = 0, edge = 0;
    Status st = EdgeScan(lang, p, p, code, kind);
    if (st != kOk) return st;
    st = EdgeIns(lang, cell, code, kind, edge);
    if (st != kOk) return st;
    cell = &lang.Edges[edge].Next;
  }
  int32_t end = 0;
  return EdgeIns(lang, cell, prod, kEndEdge, end);
}

Status ProdLine(Language& lang, const char* line) {
  char left[kLineMax + 1];
  char right[kLineMax + 1];
  Status st = CfgSplitProd(lang.Ses->Diag, left, right, line);
  if (st != kOk) return st;
  int32_t nont = 0;
  st = NontGetCode(lang, left, nont);
  if (st != kOk) return st;
  int32_t prod = 0;
  st = ProdNew(lang, line, nont, prod);
  if (st != kOk) return st;
  size_t n = strlen(left);
  NontEntry& e = lang.Nonterminals[nont];
  // Carets of item failures point into the line: find where the right side starts in it.
  const char* sign = strstr(line, "::=") + 3;
  while (CfgIsSpace(static_cast<unsigned char>(*sign))) ++sign;
  lang.Ses->Diag.CaretBase = right;
  lang.Ses->Diag.CaretBaseColumn = static_cast<int32_t>(sign - line);
  if (right[0] == '[' && strncmp(right + 1, left, n) == 0 && right[n + 1] == ']') {
    st = ProdIns(lang, &e.RecEdgeRoot, right + n + 2, prod);
  } else {
    st = ProdIns(lang, &e.EdgeRoot, right, prod);
  }
  lang.Ses->Diag.CaretBase = nullptr;  // `right` ends here
  return st;
}

Status EdgeCopy(Language& lang, int32_t* head, int32_t source) {
  if (!lang.Edges.Exists()) {
    ConPuts(lang.Ses->Con, "*** EdgeCopy ***\n");
    return kNotAllocated;
  }
  Status st = CheckEdge(lang, source);
  if (st != kOk) return st;
  for (int32_t m = source; m != 0; m = lang.Edges[m].Altr) {
    if (CheckEdge(lang, m) != kOk) return kBadEdgeCode;
    int32_t d = 0;
    st = EdgeIns(lang, head, lang.Edges[m].Code, lang.Edges[m].WhoAmI, d);
    if (st != kOk) return st;
    st = EdgeCopy(lang, &lang.Edges[d].Next, lang.Edges[m].Next);
    if (st != kOk) return st;
  }
  return kOk;
}

Status EdgeFol(Language& lang, int32_t edge) {
  if (!lang.Edges.Exists() || !lang.Nonterminals.Exists()) {
    ConPuts(lang.Ses->Con, "*** EdgeFol ***\n");
    return kNotAllocated;
  }
  Status st = CheckEdge(lang, edge);
  if (st != kOk) return st;
  for (int32_t m = edge; m != 0; m = lang.Edges[m].Altr) {
    if (m < 1 || m > lang.Edges.Last) return kBadEdgeCode;
    const Edge& e = lang.Edges[m];
    if (e.WhoAmI == kNontEdge) {
      st = EdgeCopy(lang, &lang.Nonterminals[e.Code].FolEdgeRoot, e.Next);
      if (st != kOk) return st;
    }
    st = EdgeFol(lang, e.Next);
    if (st != kOk) return st;
  }
  return kOk;
}

Status MkFolEdge(Language& lang) {
  if (!lang.Nonterminals.Exists()) {
    ConPuts(lang.Ses->Con, "*** MkFolEdge ***\n");
    return kNotAllocated;
  }
  for (int32_t n = 1; n <= lang.Nonterminals.Last; ++n) {
    Status st = EdgeFol(lang, lang.Nonterminals[n].EdgeRoot);
    if (st != kOk) return st;
    if (lang.Nonterminals[n].RecEdgeRoot != 0) {
      st = EdgeFol(lang, lang.Nonterminals[n].RecEdgeRoot);
      if (st != kOk) return st;
    }
  }
  return kOk;
}

namespace {

// The view walks recurse as deep as the grammar's chains of nonterminals; they run on a thread
// of their own with a large stack, and measure what is left of it as they go, so that a grammar
// too deep for the stack that could be had fails with 1 instead of overflowing it.
constexpr size_t kAnalysisStack = size_t{1} << 30;
constexpr size_t kSmallestStack = size_t{1} << 18;
// What the walks leave free below the deepest frame they start: the frames of the operations
// they call, which do not recurse, and of what the C library needs there.
constexpr size_t kStackReserve = size_t{64} << 10;

struct AnalysisJob {
  Language* Lang;
  Status Result;
};

// Sets the lowest address the walks may use on the running thread (stacks grow downwards).
void MeasureStack(ViewWalk& walk) {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* low = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &low, &size) == 0 && size > 2 * kStackReserve) {
    walk.StackLow = reinterpret_cast<uintptr_t>(low);
    walk.StackFloor = walk.StackLow + kStackReserve;
    walk.StackSize = size;
  }
  pthread_attr_destroy(&attr);
}

void* RunAnalysis(void* arg) {
  AnalysisJob& job = *static_cast<AnalysisJob*>(arg);
  // The work state of this run: made here, handed down, freed when the run ends.
  ViewWalk walk = ViewWalkEmpty();
  MeasureStack(walk);
  NodePlace place{};
  Status st = MkFolEdge(*job.Lang);
  EdgeIndexFree(*job.Lang);  // the edge trees are complete
  if (st == kOk) st = ViewMakeAll(*job.Lang, walk);
  ViewWalkFree(walk);
  if (st == kOk) st = NodeRebuild(*job.Lang, place);
  job.Result = st;
  return nullptr;
}

}  // namespace

Status ProdLeave(Context& ctx, LanguageHandle handle) {
  Language* lang = LangGet(ctx, handle);
  if (lang == nullptr) return kBadLanguage;
  AnalysisJob job{lang, kOk};
  pthread_attr_t attr;
  pthread_t thread;
  bool started = false;
  // Ask for a smaller stack when the large one cannot be had.
  for (size_t stack = kAnalysisStack; !started && stack >= kSmallestStack; stack /= 2) {
    if (pthread_attr_init(&attr) != 0) break;
    started = pthread_attr_setstacksize(&attr, stack) == 0 &&
              pthread_create(&thread, &attr, RunAnalysis, &job) == 0;
    pthread_attr_destroy(&attr);
  }
  if (started) {
    pthread_join(thread, nullptr);
  } else {
    RunAnalysis(&job);  // no thread to be had: analyse on the caller's stack
  }
  return job.Result;
}
