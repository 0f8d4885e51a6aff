#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "driver/console.h"
#include "driver/parselog.h"
#include "transduce/quick.h"
#include "transduce/transduce.h"

namespace {

const char* TermName(const Language& lang, int32_t term) {
  return lang.Terminals.Exists() ? lang.Terminals[term].Name : "";
}

// "--- checking term %s\n" for terminal `term`; nothing when the trace is left out.
template <bool kTrace>
[[gnu::always_inline]] inline void TraceCheck(Compilation& c, int32_t term) {
  if constexpr (!kTrace) return;
  const Program& p = *c.Prog;
  if (static_cast<uint32_t>(term) < p.TraceCount) {
    const char* line = p.CheckLines + static_cast<size_t>(term) * kCheckSlot;
    const size_t len = static_cast<unsigned char>(line[kCheckSlot - 1]);
    // A check line is short: one fixed copy while the buffer has room for a padded write,
    // ConWrite's way otherwise.
    constexpr size_t kCopy = 48;
    static_assert((sizeof kTraceCheck - 1) + kNameMax + 1 <= kCopy && kCopy <= kConSlack);
    ConsoleBuffer& con = c.Ses->Con;
    if (con.Used <= kConCap - kConSlack) {  // the buffer never holds more than kConCap
      memcpy(con.Data + con.Used, line, kCopy);
      con.Used += len;
    } else {
      ConWrite(con, line, len);
    }
    return;
  }
  ConWrite(c.Ses->Con, kTraceCheck, sizeof kTraceCheck - 1);
  ConPuts(c.Ses->Con, TermName(*c.Lang, term));
  ConPutc(c.Ses->Con, '\n');
}

// The lines of the nodes a walk along the list at `first` passes, up to `stop` (0: to the
// list's end), one by one: where they are not one span, or do not fit the console's buffer
// (each line then goes where ConWrite puts it, so that the flushes fall where they did).
[[gnu::noinline]] void TraceWalkLines(Compilation& c, int32_t first, int32_t stop) {
  const Program& p = *c.Prog;
  for (int32_t n = p.RunNodes[first].Altr; n != 0; n = p.RunNodes[n].Altr) {
    ConWrite(c.Ses->Con, p.NodeTrace + p.NodeTraceAt[n], p.NodeTraceEnd[n] - p.NodeTraceAt[n]);
    if (n == stop) break;
  }
}

// Writes the `len` bytes of node lines at `from` in whole blocks of kConSlack bytes (the buffer
// and the lines have that much room behind them) when they fit the console's buffer; false,
// having written nothing, when they do not (kNoSpan never does).
[[gnu::always_inline]] inline bool TraceSpan(Compilation& c, uint32_t from, uint32_t len) {
  ConsoleBuffer& con = c.Ses->Con;
  const size_t used = con.Used + len;  // Used is at most kConCap and len below 2^32: no wrap
  if (used > kConCap) [[unlikely]]
    return false;
  const char* text = c.Prog->NodeTrace + from;
  const char* const end = text + len;
  char* to = con.Data + con.Used;
  con.Used = used;
  do {
    memcpy(to, text, kConSlack);
    to += kConSlack;
    text += kConSlack;
  } while (text < end);
  return true;
}

// Writes the lines of a walk along the list at `first` that stopped at `stop`: one span while
// it fits the console's buffer, TraceWalkLines otherwise.
[[gnu::always_inline]] inline void TraceWalk(Compilation& c, const RunNode* nodes, int32_t first,
                                             int32_t stop) {
  const uint32_t from = nodes[first].SpanFrom;
  const uint32_t len = nodes[stop].TraceEnd - from;  // beyond any buffer when stop is 0
  if (!TraceSpan(c, from, len)) TraceWalkLines(c, first, stop);
}

// The walk along the list at `first` for lookahead t by the list's jump table: the node where
// it stops; -1 without a table.
[[gnu::always_inline]] inline int32_t JumpAlong(const Program& p, int32_t first, int32_t t) {
  if (p.NodeJumpAt == nullptr) return -1;
  int32_t at = p.NodeJumpAt[first];
  if (at == 0 || t < 0) return -1;
  const int32_t* jump = p.NodeJumps + at;
  return jump[kJumpHead + (t < jump[0] - 1 ? t : jump[0] - 1)];  // as NodeJumpStop
}

// Records the nonterminals from the open activation of `nont` to the frame entering it again.
void RecordReentry(const Compilation& c, int64_t top, int32_t nont) {
  int64_t from = top - 1;
  while (from >= 1 && c.Frames[from].Nont != nont) --from;  // frame 0 is no activation
  if (from < 1) from = 1;
  if (top - from > kDiagChainMax - 1) from = top - (kDiagChainMax - 1);
  c.Ses->Diag.Kind = kDiagNotKind;
  c.Ses->Diag.ChainLen = 0;
  for (int64_t i = from; i < top; ++i) c.Ses->Diag.Chain[c.Ses->Diag.ChainLen++] = c.Frames[i].Nont;
  c.Ses->Diag.Chain[c.Ses->Diag.ChainLen++] = nont;
  c.Ses->Diag.Nont = nont;
  c.Ses->Diag.Place = c.TermCount > 0 ? c.TermAt[c.TermHead] : LastRead(c);
}

// Whether the lookahead terminals spell a string of the view: the body of ValidView, which the
// parse loop runs in line at every production end.
template <bool kTrace>
[[gnu::always_inline]] inline Status ViewHolds(Compilation& c, int32_t view, bool& valid) {
  const Language& lang = *c.Lang;
  if (view == 0) {  // most production ends: one terminal looked at, never valid
    int32_t t = 0;
    Status st = LexTermAhead(c, t, 1);
    if (st != kOk) return st;
    TraceCheck<kTrace>(c, t);
    valid = false;
    return kOk;
  }
  for (int32_t i = 1; i <= lang.Lookahead; ++i) {
    int32_t t = 0;
    Status st = LexTermAhead(c, t, i);
    if (st != kOk) return st;
    TraceCheck<kTrace>(c, t);
    while (view != 0 && lang.Views[view].Term < t) view = lang.Views[view].Altr;
    if (view == 0 || lang.Views[view].Term > t) {
      valid = false;
      return kOk;
    }
    view = lang.Views[view].Next;
  }
  valid = true;
  return kOk;
}

// ViewHolds by the view's table (NontRun::ViewAt): per lookahead terminal, one bound and one
// entry.
template <bool kTrace>
[[gnu::always_inline]] inline Status ViewByTable(Compilation& c, const int32_t* list, bool& valid) {
  for (int32_t i = 1;; ++i) {
    int32_t t = 0;
    Status st = LexTermAhead(c, t, i);
    if (st != kOk) return st;
    TraceCheck<kTrace>(c, t);
    int32_t to = 0;
    if (static_cast<uint32_t>(t) >= static_cast<uint32_t>(list[0]) || (to = list[1 + t]) == 0) {
      valid = false;
      return kOk;
    }
    if (to == kViewHolds) {
      valid = true;
      return kOk;
    }
    list += to;
  }
}

// The failures of the parse loop, kept out of its way.
[[gnu::cold, gnu::noinline]] Status NoAlternative(Compilation& c, int32_t k, int32_t t,
                                                  int32_t level, int32_t nont) {
  c.Ses->Diag.Kind = kDiagSyntax;
  c.Ses->Diag.Place = c.TermAt[TermSlot(c, k - 1)];
  c.Ses->Diag.Found = t;
  c.Ses->Diag.Accepted = level;
  c.Ses->Diag.InNont = nont;
  return kWrongLookahead;
}

[[gnu::cold, gnu::noinline]] Status WrongTerminal(Compilation& c, int32_t code, int32_t read,
                                                  int32_t nont) {
  LexMatchTerm(c, code, read);
  c.Ses->Diag.InNont = nont;
  return kWrongTerminal;
}

[[gnu::cold, gnu::noinline]] Status ActionFailed(Compilation& c, Status st, int32_t action,
                                                 int32_t nont) {
  if (c.Ses->Diag.Kind == kDiagNone) {
    c.Ses->Diag.Kind = kDiagText;
    c.Ses->Diag.Action = action;
    c.Ses->Diag.Instr = c.InstrPtr;
    c.Ses->Diag.InNont = nont;
    c.Ses->Diag.Place = LastRead(c);
  }
  return st;
}

[[gnu::cold, gnu::noinline]] Status RoundWithoutProgress(Compilation& c, int32_t nont) {
  c.Ses->Diag.Kind = kDiagNotKind;
  c.Ses->Diag.EndOwner = nont;
  c.Ses->Diag.Place = c.TermCount > 0 ? c.TermAt[c.TermHead] : LastRead(c);
  DiagText(c.Ses->Diag,
           "a new left-recursive round of %s would begin without a source terminal read since the "
           "previous one",
           c.Lang->Nonterminals[nont].Name);
  return kNotKindAny;
}

// The step that runs the list starting at `edge` with decision tree `node`: the edge itself, or
// the decision step `decide` (made here) when the list has a tree; 0 (the activation ends) for
// an empty list.
int32_t ListStep(Program& p, int32_t edge, int32_t node, int32_t decide, int32_t fail) {
  const int32_t edges = p.Lang->Edges.Exists() ? p.Lang->Edges.Last : 0;
  if (edge == 0) return 0;
  if (edge < 0 || edge > edges) return fail;
  if (node == 0) return edge;
  p.Steps[decide] = ParseStep{kStepDecide, node, 0, edge};
  return decide;
}

// Gives the long lists of decision nodes their jump tables (NodeJumpAt), within a budget of
// a few entries per node; the lists beyond it are walked. A list is entered at its first node:
// a decision step's tree or a node's Next.
Status ProgramNodeJumps(Program& p, int32_t nodes, int64_t steps) {
  if (nodes < kJumpMembers) return kOk;
  const RunNode* run = p.RunNodes;
  auto* first = static_cast<bool*>(calloc(static_cast<size_t>(nodes) + 1, sizeof(bool)));
  int32_t* jumpAt = static_cast<int32_t*>(calloc(static_cast<size_t>(nodes) + 1, sizeof(int32_t)));
  if (first == nullptr || jumpAt == nullptr) {
    free(first);
    free(jumpAt);
    return kNoMemory;
  }
  for (int32_t n = 1; n <= nodes; ++n) first[run[n].Next] = true;
  for (int64_t s = 0; s < steps; ++s) {
    const ParseStep& step = p.Steps[s];
    if (step.Kind == kStepDecide && step.Code >= 1 && step.Code <= nodes) first[step.Code] = true;
  }
  first[0] = false;
  // Which lists get a table, and where: `budget` entries in all, and a few steps along the
  // lists per node to find them (lists that share their ends, as a damaged table may have, are
  // not walked over and over).
  int64_t budget = 8 * static_cast<int64_t>(nodes) + 4096;
  int64_t walks = 4 * static_cast<int64_t>(nodes) + 4096;
  int64_t used = 1;  // entry 0 is never used: NodeJumpAt 0 means "no table"
  for (int32_t n = 1; n <= nodes && walks > 0; ++n) {
    if (!first[n]) continue;
    int64_t members = 0;
    int32_t high = -1;  // the highest terminal of the list (none below 0 counts)
    for (int32_t m = n; m != 0 && members <= nodes; m = run[m].Altr) {
      ++members;
      if (run[m].Term > high) high = run[m].Term;
    }
    walks -= members;
    // Too short, or going round (a walk along it that never stops keeps doing so).
    if (members < kJumpMembers || members > nodes) continue;
    int64_t entries = static_cast<int64_t>(high) + 2;
    if (used + kJumpHead + entries > budget) continue;
    jumpAt[n] = static_cast<int32_t>(used);
    used += kJumpHead + entries;
  }
  free(first);
  if (used == 1) {
    free(jumpAt);
    return kOk;
  }
  p.NodeJumpAt = jumpAt;
  p.NodeJumps = static_cast<int32_t*>(calloc(static_cast<size_t>(used), sizeof(int32_t)));
  if (p.NodeJumps == nullptr) return kNoMemory;
  for (int32_t n = 1; n <= nodes; ++n) {
    if (jumpAt[n] == 0) continue;
    int32_t* jump = p.NodeJumps + jumpAt[n];
    int32_t high = -1;
    for (int32_t m = n; m != 0; m = run[m].Altr) high = run[m].Term > high ? run[m].Term : high;
    jump[0] = high + 2;
    // The walk stops at the first node whose terminal is not below t: node m takes the
    // terminals above every earlier node's, up to its own.
    int64_t below = -1;  // the highest terminal of the nodes before m
    int32_t last = n;
    for (int32_t m = n; m != 0; m = run[m].Altr) {
      for (int64_t t = below + 1; t <= run[m].Term; ++t) jump[kJumpHead + t] = m;
      if (run[m].Term > below) below = run[m].Term;
      last = m;
    }
    jump[1] = last;
  }
  return kOk;
}

// Gives the DLRF views their tables (NontRun::ViewAt), within a budget of a few entries per
// view; the views beyond it, and those whose lists the tables cannot follow as the walk does
// (members out of range or below terminal 0, a member whose next level is its own list, lists
// that go round), are walked. A nonterminal's lists are those its view reaches by the members'
// Next; lists that views share have one table. The tables lie after the `count` steps, in
// their block, so that an end step names its view's table by its place in bytes as it names
// steps.
Status ProgramViewTables(Program& p, int64_t count) {
  const Language& lang = *p.Lang;
  const int32_t views = lang.Views.Exists() ? lang.Views.Last : 0;
  const int32_t nonts = lang.Nonterminals.Last;
  if (views == 0 || lang.Lookahead < 1) return kOk;
  const int64_t cap = 8 * static_cast<int64_t>(views) + 4096;  // entries in all
  int64_t walks = 4 * static_cast<int64_t>(views) + 4096;      // members looked at in all
  int64_t used = kViewEmpty + 1;  // entry 0 is no list's; kViewEmpty has no members
  // Per view: where the table of the list it begins is (0: none; negative while the lists of
  // the nonterminal at hand are found), the level it is on (0: none yet), and those lists.
  auto* listAt = static_cast<int64_t*>(calloc(static_cast<size_t>(views) + 1, sizeof(int64_t)));
  auto* level = static_cast<int32_t*>(calloc(static_cast<size_t>(views) + 1, sizeof(int32_t)));
  auto* todo = static_cast<int32_t*>(malloc((static_cast<size_t>(views) + 1) * sizeof(int32_t)));
  auto* tabs = static_cast<int32_t*>(calloc(static_cast<size_t>(cap), sizeof(int32_t)));
  auto release = [&] {
    free(listAt);
    free(level);
    free(todo);
    free(tabs);
  };
  if (listAt == nullptr || level == nullptr || todo == nullptr || tabs == nullptr) {
    release();
    return kNoMemory;
  }
  for (int32_t n = 1; n <= nonts && walks > 0; ++n) {
    const int32_t view = p.NontRuns[n].DLRF;
    if (view < 1 || view > views || listAt[view] != 0 || level[view] != 0) continue;
    // The lists not made yet, each with room for its entries and on one level only; then
    // their entries.
    int32_t found = 0, done = 0;
    bool ok = true;
    int64_t end = used;
    listAt[view] = -1;
    level[view] = 1;
    todo[found++] = view;
    while (ok && done < found) {
      const int32_t list = todo[done++];
      const int32_t deeper = level[list] + 1;
      int32_t high = -1;
      int32_t members = 0;
      for (int32_t v = list; ok && v != 0; v = lang.Views[v].Altr) {
        const View* member = v > 0 && v <= views ? &lang.Views[v] : nullptr;
        ok = member != nullptr && ++members <= 4096 && --walks >= 0 && member->Term >= 0 &&
             member->Next >= 0 && member->Next <= views;
        if (!ok) break;
        if (member->Term > high) high = member->Term;
        if (member->Next == 0 || deeper > lang.Lookahead) continue;
        if (level[member->Next] == 0) {
          level[member->Next] = deeper;
          listAt[member->Next] = -1;
          todo[found++] = member->Next;
        }
        ok = level[member->Next] == deeper;
      }
      const int64_t entries = static_cast<int64_t>(high) + 1;
      if (end + 1 + entries > cap) ok = false;
      listAt[list] = -(end + 1);  // its place, negated and less one until every list is found
      end += 1 + entries;
    }
    for (int32_t i = 0; i < found; ++i) {
      listAt[todo[i]] = ok ? -listAt[todo[i]] - 1 : 0;
      if (!ok) level[todo[i]] = 0;
    }
    if (!ok) continue;
    for (int32_t i = 0; i < found; ++i) {
      const int32_t list = todo[i];
      const bool last = level[list] == lang.Lookahead;
      int32_t* table = tabs + listAt[list];
      int32_t high = -1;
      for (int32_t v = list; v != 0; v = lang.Views[v].Altr) {
        if (lang.Views[v].Term > high) high = lang.Views[v].Term;
      }
      table[0] = high + 1;
      // The walk stops at the first member whose terminal is not below t: member v takes the
      // terminals above every earlier member's, up to its own, and finds its own. The entry is
      // the next level's table, from this one, or on the last level kViewHolds.
      int32_t below = -1;
      for (int32_t v = list; v != 0; v = lang.Views[v].Altr) {
        const View& member = lang.Views[v];
        if (member.Term <= below) continue;
        const int64_t next = member.Next == 0 ? kViewEmpty : listAt[member.Next];
        table[1 + member.Term] = last ? kViewHolds : static_cast<int32_t>(next - listAt[list]);
        below = member.Term;
      }
    }
    used = end;
  }
  // Behind the steps, while every table is named by a place in bytes that an int32_t holds.
  const int64_t stepBytes = count * static_cast<int64_t>(sizeof(ParseStep));
  if (used > kViewEmpty + 1 && stepBytes + used * 4 <= INT32_MAX) {
    void* grown = realloc(p.Steps, static_cast<size_t>(stepBytes + used * 4));
    if (grown == nullptr) {
      release();
      return kNoMemory;
    }
    p.Steps = static_cast<ParseStep*>(grown);
    p.ViewTabs = reinterpret_cast<int32_t*>(p.Steps + count);
    p.ViewTabCount = used;
    memcpy(p.ViewTabs, tabs, static_cast<size_t>(used) * sizeof(int32_t));
    for (int32_t n = 1; n <= nonts; ++n) {
      const int32_t view = p.NontRuns[n].DLRF;
      if (view >= 1 && view <= views && listAt[view] > 0 && level[view] == 1) {
        p.NontRuns[n].ViewAt = static_cast<int32_t>(listAt[view]);
      }
    }
  }
  release();
  return kOk;
}

// Gives the decision steps the tables of their first level (a decision step's Next, in bytes from
// the step; 0: none), and the deeper levels that the walk reaches through a node that does not
// decide theirs (DecideDeepAt, by the level's first node), within a budget of a few entries per
// node, the first levels first: for every lookahead terminal t = 0..E-1 after the entries E, what
// the node where the walk along the list stops gives when its terminal is t: the step it chooses,
// or the node negated when its next level decides; 0 when the walk finds no node of terminal t;
// then what the trace needs (see kDecideTraceHead). Made once the steps are named in bytes; the
// tables lie after the steps and the views' tables, in the block of Steps, a deeper level's after
// the first level that led to it.
Status ProgramDecideTables(Program& p, int64_t count, int32_t nodes) {
  const RunNode* run = p.RunNodes;
  const int64_t cap = 16 * static_cast<int64_t>(nodes) + 8192;  // entries in all
  int64_t walks = 4 * static_cast<int64_t>(nodes) + 4096;       // nodes looked at in all
  int64_t used = 0;
  const size_t size = static_cast<size_t>(nodes) + 1;
  auto* tableAt = static_cast<int64_t*>(calloc(size, sizeof(int64_t)));
  auto* tabs = static_cast<int32_t*>(calloc(static_cast<size_t>(cap), sizeof(int32_t)));
  auto* deeper = static_cast<int32_t*>(malloc(size * sizeof(int32_t)));  // levels to make
  auto release = [&] {
    free(tableAt);
    free(tabs);
    free(deeper);
  };
  if (tableAt == nullptr || tabs == nullptr || deeper == nullptr) {
    release();
    return kNoMemory;
  }
  int32_t waiting = 0;
  // The table of the list at `first`; the next levels of its nodes that decide nothing wait for
  // theirs, each level once.
  auto make = [&](int32_t first) {
    tableAt[first] = -1;  // none, unless made below (then its place plus one)
    int32_t high = -1, members = 0;
    bool ok = true;
    for (int32_t m = first; ok && m != 0; m = run[m].Altr) {
      ok = ++members <= 4096 && --walks >= 0 && run[m].Altr >= 0 && run[m].Altr <= nodes;
      if (run[m].Term > high) high = run[m].Term;
    }
    if (!ok || used + 1 + kDecideTraceHead + 2 * (static_cast<int64_t>(high) + 1) > cap) return;
    int32_t* table = tabs + used;
    table[0] = high + 1;
    int32_t* trace = table + 1 + table[0];
    const uint32_t from = run[first].SpanFrom;
    trace[0] = static_cast<int32_t>(from != kNoSpan ? from : 0);
    trace[1] = first;
    // The walk stops at the first node whose terminal is not below t: node m takes the
    // terminals above every earlier node's, up to its own, and decides its own.
    int32_t below = -1;
    for (int32_t m = first; m != 0; m = run[m].Altr) {
      if (run[m].Term <= below) continue;
      table[1 + run[m].Term] = run[m].Step != 0 ? run[m].Step : -m;
      const uint32_t len = m == first ? 0 : from != kNoSpan ? run[m].TraceEnd - from : kNoSpan;
      trace[kDecideTraceHead + run[m].Term] = static_cast<int32_t>(len);
      below = run[m].Term;
      const int32_t next = run[m].Next;
      if (run[m].Step == 0 && next >= 1 && next <= nodes && tableAt[next] == 0) {
        tableAt[next] = -1;
        deeper[waiting++] = next;
      }
    }
    tableAt[first] = used + 1;
    used += DecideTableSize(table);
  };
  for (int64_t s = 0; s < count && walks > 0; ++s) {
    const int32_t first = p.Steps[s].Code;
    if (p.Steps[s].Kind != kStepDecide || first < 1 || first > nodes || tableAt[first] != 0) {
      continue;
    }
    make(first);
  }
  for (int32_t i = 0; i < waiting && walks > 0; ++i) make(deeper[i]);
  // Behind the steps and the views' tables, while every place in bytes fits an int32_t.
  const int64_t before = count * static_cast<int64_t>(sizeof(ParseStep)) + p.ViewTabCount * 4;
  p.StepBytes = before;
  // (and, as the copy names a node by its double, while every node's double does).
  if (used > 0 && before + used * 4 <= INT32_MAX && nodes <= INT32_MAX / 2) {
    void* grown = realloc(p.Steps, static_cast<size_t>(before + used * 4));
    if (grown != nullptr) p.Steps = static_cast<ParseStep*>(grown);
    auto* deepAt = static_cast<int32_t*>(calloc(size, sizeof(int32_t)));
    if (grown == nullptr || deepAt == nullptr) {
      free(deepAt);
      release();
      return kNoMemory;
    }
    p.StepBytes = before + used * 4;
    if (p.ViewTabs != nullptr) p.ViewTabs = reinterpret_cast<int32_t*>(p.Steps + count);
    int32_t* block = reinterpret_cast<int32_t*>(reinterpret_cast<char*>(p.Steps) + before);
    memcpy(block, tabs, static_cast<size_t>(used) * sizeof(int32_t));
    for (int64_t s = 0; s < count; ++s) {
      ParseStep& step = p.Steps[s];
      if (step.Kind != kStepDecide || step.Code < 1 || step.Code > nodes) continue;
      if (tableAt[step.Code] <= 0) continue;
      step.Next = static_cast<int32_t>(reinterpret_cast<char*>(block + tableAt[step.Code] - 1) -
                                       reinterpret_cast<char*>(&step));
    }
    for (int32_t i = 0; i < waiting; ++i) {
      const int32_t n = deeper[i];
      if (tableAt[n] > 0) deepAt[n] = static_cast<int32_t>(before + (tableAt[n] - 1) * 4);
    }
    p.DecideDeepAt = deepAt;
    p.DecideNodes = nodes;
  }
  release();
  return kOk;
}

// Marks the nonterminals that lie on no cycle of calls (calls[callAt[n]] up to
// calls[callAt[n + 1]] are those of n): each strongly connected component of one member that
// does not call itself. Tarjan's method with explicit stacks, so the work is linear in the calls.
Status MarkOffCycles(int32_t nonts, const int64_t* callAt, const int32_t* calls, bool* once) {
  const size_t size = static_cast<size_t>(nonts) + 1;
  auto* order = static_cast<int32_t*>(calloc(size, sizeof(int32_t)));  // 0: not met yet
  auto* low = static_cast<int32_t*>(malloc(size * sizeof(int32_t)));
  auto* path = static_cast<int32_t*>(malloc(size * sizeof(int32_t)));  // the walk's path
  auto* held = static_cast<int32_t*>(malloc(size * sizeof(int32_t)));  // not yet in a component
  auto* next = static_cast<int64_t*>(malloc(size * sizeof(int64_t)));  // next call to follow
  auto* isHeld = static_cast<bool*>(calloc(size, sizeof(bool)));
  Status st = kOk;
  if (order == nullptr || low == nullptr || path == nullptr || held == nullptr || next == nullptr ||
      isHeld == nullptr) {
    st = kNoMemory;
  }
  int32_t counter = 0, heldTop = 0;
  auto meet = [&](int32_t v, int32_t& depth) {
    order[v] = low[v] = ++counter;
    next[v] = callAt[v];
    held[heldTop++] = v;
    isHeld[v] = true;
    path[depth++] = v;
  };
  for (int32_t root = 1; root <= nonts && st == kOk; ++root) {
    if (order[root] != 0) continue;
    int32_t depth = 0;
    meet(root, depth);
    while (depth > 0) {
      const int32_t v = path[depth - 1];
      if (next[v] < callAt[v + 1]) {
        const int32_t w = calls[next[v]++];
        if (w < 1 || w > nonts) continue;
        if (order[w] == 0) {
          meet(w, depth);
        } else if (isHeld[w] && order[w] < low[v]) {
          low[v] = order[w];
        }
        continue;
      }
      --depth;
      if (depth > 0 && low[v] < low[path[depth - 1]]) low[path[depth - 1]] = low[v];
      if (low[v] != order[v]) continue;
      // v heads a component: its members are v and what was held after it.
      const int32_t top = heldTop;
      do {
        --heldTop;
        isHeld[held[heldTop]] = false;
      } while (held[heldTop] != v);
      bool alone = top - heldTop == 1;
      for (int64_t i = callAt[v]; alone && i < callAt[v + 1]; ++i) {
        if (calls[i] == v) alone = false;
      }
      for (int32_t k = heldTop; k < top; ++k) once[held[k]] = alone;
    }
  }
  free(order);
  free(low);
  free(path);
  free(held);
  free(next);
  free(isHeld);
  return st;
}

// The walks over the program number steps 0..count-1 and decision nodes from count on: a
// node leads to its choice (or its next level) and to the node after it in its list.
template <typename Add>
void AddNodeFollowers(const Program& p, int64_t count, int64_t item, Add& add) {
  const RunNode& node = p.RunNodes[item - count];
  add(node.Step != 0 ? node.Step : count + node.Next);
  if (node.Altr != 0) add(count + node.Altr);
}

// Which nonterminals can never be entered while an activation of theirs is open with no source
// terminal read since it began (only the end of input is read again and again): those whose
// activations may skip the check for endless re-entry. From every nonterminal the steps it can
// reach with nothing read are followed: through actions, shapes, the end-of-input terminal,
// nonterminals that can end having read nothing, and its left-recursive rounds. A nonterminal
// entered on such a path is called by it; one that cannot reach itself by calls is marked. Work
// is bounded: beyond the bound no nonterminal is marked and every activation keeps the check.
Status ProgramOnceNonts(const Program& p, int64_t count, int32_t nodes, bool* once) {
  const Language& lang = *p.Lang;
  const int32_t nonts = lang.Nonterminals.Last;
  const int64_t items = count + nodes + 1;  // steps, then the decision nodes
  auto* seen = static_cast<int32_t*>(calloc(static_cast<size_t>(items), sizeof(int32_t)));
  auto* todo = static_cast<int64_t*>(malloc(static_cast<size_t>(items) * sizeof(int64_t)));
  auto* empty = static_cast<bool*>(calloc(static_cast<size_t>(nonts) + 1, sizeof(bool)));
  auto* callAt = static_cast<int64_t*>(calloc(static_cast<size_t>(nonts) + 2, sizeof(int64_t)));
  int32_t* calls = nullptr;
  int64_t callCount = 0, callCap = 0;
  Status st = kOk;
  // At most 2^30 steps of work (the stamps below stay within their range).
  int64_t work = 64 * (items + nonts) + (int64_t{1} << 24);
  if (work > (int64_t{1} << 30)) work = int64_t{1} << 30;
  int32_t stamp = 0;
  // Follows the steps nonterminal n reaches with nothing read: whether it can end so, and (when
  // `record`) the nonterminals it enters on the way, appended to calls.
  auto walk = [&](int32_t n, bool record, bool& ends) {
    ends = false;
    ++stamp;
    int64_t top = 0;
    auto add = [&](int64_t item) {
      if (seen[item] == stamp) return;
      seen[item] = stamp;
      todo[top++] = item;
    };
    add(p.NontRuns[n].Start);
    while (top > 0 && st == kOk) {
      if (--work < 0) {
        st = kNotKindAny;  // any status but kOk: too much work, nothing is marked
        break;
      }
      int64_t item = todo[--top];
      if (item >= count) {
        AddNodeFollowers(p, count, item, add);
        continue;
      }
      const ParseStep& s = p.Steps[item];
      switch (s.Kind) {
        case kStepPop:
          ends = true;
          break;
        case kStepDecide:
          add(s.Aux);
          if (s.Code >= 1 && s.Code <= nodes) add(count + s.Code);
          break;
        case kStepTerm:
          if (s.Code == lang.EoiCode) add(s.Next);
          break;
        case kStepNont:
          if (record) {
            if (callCount == callCap) {
              int64_t cap = callCap * 2 + 64;
              void* grown = realloc(calls, static_cast<size_t>(cap) * sizeof(int32_t));
              if (grown == nullptr) {
                st = kNoMemory;
                break;
              }
              calls = static_cast<int32_t*>(grown);
              callCap = cap;
            }
            calls[callCount++] = s.Code;
          }
          if (empty[s.Code]) add(s.Next);
          break;
        case kStepEnd:
          ends = true;
          add(p.NontRuns[n].RecStart);
          break;
        case kStepFail:
          break;
        default:  // actions, shapes, nonterminals without productions
          add(s.Next);
          break;
      }
    }
  };
  if (seen == nullptr || todo == nullptr || empty == nullptr || callAt == nullptr) st = kNoMemory;
  // Which nonterminals can end having read nothing, until no more are found.
  for (bool more = true; more && st == kOk;) {
    more = false;
    for (int32_t n = 1; n <= nonts && st == kOk; ++n) {
      if (empty[n]) continue;
      bool ends = false;
      walk(n, false, ends);
      if (ends) empty[n] = more = true;
    }
  }
  for (int32_t n = 1; n <= nonts && st == kOk; ++n) {
    callAt[n] = callCount;
    bool ends = false;
    walk(n, true, ends);
  }
  callAt[nonts + 1] = callCount;
  // A nonterminal is marked when the calls from it never lead back to it.
  if (st == kOk) st = MarkOffCycles(nonts, callAt, calls, once);
  if (st != kOk) {
    for (int32_t n = 1; n <= nonts; ++n) once[n] = false;
  }
  free(seen);
  free(todo);
  free(empty);
  free(callAt);
  free(calls);
  return st == kNoMemory ? kNoMemory : kOk;
}

// Which nonterminal's activations can run each step: owner[s] = n when only activations of n
// reach step s, -1 when those of several do, 0 when none; items from `count` on are the
// decision nodes. From every nonterminal's start and rounds the steps that follow are walked
// (every branch of a decision, the step after a nonterminal it enters); an item is walked
// again only when it turns from one owner to several, so the work is linear in the items.
// shared[n] is set for each nonterminal n whose activations reach an item that others reach
// (but for step 0, which every nonterminal's rounds start with when it has none, and node 0).
Status ProgramStepOwners(const Program& p, int64_t count, int32_t nodes, int32_t* owner,
                         bool* shared) {
  const int32_t nonts = p.Lang->Nonterminals.Last;
  const int64_t items = count + nodes + 1;
  auto* todo = static_cast<int64_t*>(malloc(2 * static_cast<size_t>(items) * sizeof(int64_t)));
  if (todo == nullptr) return kNoMemory;
  for (int32_t n = 1; n <= nonts; ++n) {
    int64_t top = 0;
    auto add = [&](int64_t item) {
      int32_t& o = owner[item];
      if (o == n) return;
      if (o != 0 && item != 0 && item != count) {
        shared[n] = true;
        if (o > 0) shared[o] = true;
      }
      if (o == -1) return;
      o = o == 0 ? n : -1;
      todo[top++] = item;
    };
    add(p.NontRuns[n].Start);
    add(p.NontRuns[n].RecStart);
    while (top > 0) {
      int64_t item = todo[--top];
      if (item >= count) {
        AddNodeFollowers(p, count, item, add);
        continue;
      }
      const ParseStep& s = p.Steps[item];
      switch (s.Kind) {
        case kStepPop:
        case kStepEnd:  // its rounds are walked from the nonterminal's RecStart
        case kStepFail:
          break;
        case kStepDecide:
          add(s.Aux);
          if (s.Code >= 1 && s.Code <= nodes) add(count + s.Code);
          break;
        default:
          add(s.Next);
          break;
      }
    }
  }
  free(todo);
  return kOk;
}

// The step `at` bytes from the first.
inline const ParseStep* StepAt(const ParseStep* steps, int32_t at) {
  return reinterpret_cast<const ParseStep*>(reinterpret_cast<const char*>(steps) + at);
}
// The decoded instruction `at` bytes from the first (for the loop that dispatches by its switch).
[[maybe_unused]] inline const QuickOp* QuickAt(const Program& p, int32_t at) {
  return reinterpret_cast<const QuickOp*>(reinterpret_cast<const char*>(p.ActionOps) + at);
}

}  // namespace

// Makes the parser's program: steps 1..E are the edges, E + 1 fails with 78, E + 1 + e decides
// the list after edge e, and two steps per nonterminal decide its lists. Codes out of range
// become steps that fail as the edge would.
// It goes in passes whose order matters:
//  1. a step per edge, node and nonterminal, linked by step numbers (ListStep makes the
//     decision steps);
//  2. the jumps along long lists of nodes and the views' tables (ProgramNodeJumps,
//     ProgramViewTables), which name steps by number;
//  3. the kinds that need the whole program: nonterminals entered without the check, ends of
//     productions by their owner's view, and the tail entries that take the caller's place;
//  4. every link scaled from a step number to a place in bytes;
//  5. the decision tables behind the views' tables (ProgramDecideTables), which name steps in
//     bytes and so come last.
Status ProgramParseSteps(Program& p) {
  const Language& lang = *p.Lang;
  const int32_t edges = lang.Edges.Exists() ? lang.Edges.Last : 0;
  const int32_t nodes = lang.Nodes.Exists() ? lang.Nodes.Last : 0;
  const int32_t nonts = lang.Nonterminals.Last;
  const int32_t fail = edges + 1;
  const int64_t count = 2 * static_cast<int64_t>(edges) + 3 + 2 * static_cast<int64_t>(nonts);
  // The steps are named by their place in bytes: a program beyond 2 GB of steps cannot be named
  // so, and is refused as memory that cannot be had.
  if (count > INT32_MAX / static_cast<int64_t>(sizeof(ParseStep))) return kNoMemory;
  p.Steps = static_cast<ParseStep*>(calloc(static_cast<size_t>(count), sizeof(ParseStep)));
  p.RunNodes = static_cast<RunNode*>(calloc(static_cast<size_t>(nodes) + 1, sizeof(RunNode)));
  p.NontRuns = static_cast<NontRun*>(calloc(static_cast<size_t>(nonts) + 1, sizeof(NontRun)));
  if (p.Steps == nullptr || p.RunNodes == nullptr || p.NontRuns == nullptr) return kNoMemory;
  p.StepCount = count;
  p.StepBytes = count * static_cast<int64_t>(sizeof(ParseStep));
  p.Steps[0] = ParseStep{kStepPop, 0, 0, 0};
  p.Steps[fail] = ParseStep{kStepFail, 0, 0, kBadEdgeType};
  p.Steps[count - 1] = ParseStep{kStepFail, 0, 0, kOk};
  for (int32_t n = 1; n <= nodes; ++n) {
    const Node& from = lang.Nodes[n];
    auto link = [nodes](int32_t to) { return to >= 0 && to <= nodes ? to : 0; };
    int32_t step = from.Edge >= 0 && from.Edge <= edges ? from.Edge : fail;
    RunNode& run = p.RunNodes[n];
    run = RunNode{link(from.Next), link(from.Altr), from.Term, step, 0, kNoSpan};
    if (static_cast<uint32_t>(n) < p.NodeTraceCount) {
      run.TraceEnd = p.NodeTraceEnd[n];
      run.SpanFrom = p.NodeSpanFrom[n];
    }
  }
  for (int32_t e = 1; e <= edges; ++e) {
    const Edge& edge = lang.Edges[e];
    ParseStep& s = p.Steps[e];
    s = ParseStep{kStepFail, edge.Code, 0, kBadEdgeType};
    s.Next = ListStep(p, edge.Next, edge.Node, fail + e, fail);
    switch (edge.WhoAmI) {
      case kTermEdge:
        s.Kind = kStepTerm;
        break;
      case kNontEdge:
        if (edge.Code < 1 || edge.Code > lang.Nonterminals.Max) {
          s.Aux = kBadNonterminalCode;
        } else {
          s.Kind = edge.Code <= nonts ? kStepNont : kStepNontEmpty;
        }
        break;
      case kActionEdge:
        s.Kind = kStepActionSlow;
        if (const QuickOp* op = DecodedAction(p, edge.Code)) {
          int64_t at =
              static_cast<int64_t>(op - p.ActionOps) * static_cast<int64_t>(sizeof(QuickOp));
          if (at <= INT32_MAX) {
            s.Aux = static_cast<int32_t>(at);
            s.Kind = kStepAction;
          }
        }
        break;
      case kOutTermEdge:
        s.Kind = kStepOutTermSlow;
        if (p.ShapeLen != nullptr && lang.OutTerms.Exists() && edge.Code >= 1 &&
            edge.Code <= lang.OutTerms.Last && p.ShapeLen[edge.Code] <= kWriterSlack) {
          int64_t at =
              static_cast<int64_t>(edge.Code) * static_cast<int64_t>(sizeof(OutTermEntry)) +
              static_cast<int64_t>(offsetof(OutTermEntry, Shape));
          if (at <= INT32_MAX) {
            s.Kind = p.ShapeLen[edge.Code] <= kWriterSlack / 2 ? kStepOutTermShort : kStepOutTerm;
            s.Code = static_cast<int32_t>(at);
            s.Aux = p.ShapeLen[edge.Code];
          }
        }
        break;
      case kEndEdge:
        s.Kind = kStepEnd;
        break;
      default:
        break;
    }
  }
  const int32_t roots = 2 * edges + 2;  // the first of the nonterminals' decision steps
  for (int32_t n = 1; n <= nonts; ++n) {
    const NontEntry& entry = lang.Nonterminals[n];
    NontRun& run = p.NontRuns[n];
    run.Start = ListStep(p, entry.EdgeRoot, entry.NodeRoot, roots + 2 * (n - 1), fail);
    run.RecStart = ListStep(p, entry.RecEdgeRoot, entry.RecNodeRoot, roots + 2 * n - 1, fail);
    run.DLRF = entry.DLRF;
  }
  Status st = ProgramNodeJumps(p, nodes, count);
  if (st == kOk) st = ProgramViewTables(p, count);
  if (st != kOk) return st;
  // Nonterminals that cannot be entered again with nothing read are entered without the check.
  auto* once = static_cast<bool*>(calloc(static_cast<size_t>(nonts) + 1, sizeof(bool)));
  if (once == nullptr) return kNoMemory;
  st = ProgramOnceNonts(p, count, nodes, once);
  // A production's end of one nonterminal carries its view and where its rounds start.
  auto* owner =
      static_cast<int32_t*>(calloc(static_cast<size_t>(count + nodes + 1), sizeof(int32_t)));
  // Set for a nonterminal whose activations may end otherwise than by kStepEndNoViewOnce (or
  // reach steps of others).
  auto* endsOther = static_cast<bool*>(calloc(static_cast<size_t>(nonts) + 1, sizeof(bool)));
  if (st == kOk && (owner == nullptr || endsOther == nullptr)) st = kNoMemory;
  if (st == kOk) st = ProgramStepOwners(p, count, nodes, owner, endsOther);
  for (int32_t e = 1; e <= edges && st == kOk; ++e) {
    ParseStep& s = p.Steps[e];
    if (s.Kind == kStepNont && once[s.Code]) {
      s.Kind = kStepNontOnce;
      s.Aux = p.NontRuns[s.Code].Start;
    }
    if (s.Kind == kStepEnd && owner[e] > 0) {
      const NontRun& run = p.NontRuns[owner[e]];
      if (run.DLRF == 0) {
        s.Kind = once[owner[e]] ? kStepEndNoViewOnce : kStepEndNoView;
      } else if (run.ViewAt != 0) {
        s.Kind = kStepEndView;
        s.Aux = static_cast<int32_t>(reinterpret_cast<const char*>(p.ViewTabs + run.ViewAt) -
                                     reinterpret_cast<const char*>(&s));
        s.Next = run.RecStart;
      }
    }
  }
  // The last item of a production whose end only ends the activation, entering a nonterminal
  // whose activations all end so, is entered in place of the activation at hand without the
  // trace: the end it would return to does nothing the new activation's end does not.
  for (int64_t s = 1; s < count && st == kOk; ++s) {
    const int32_t o = owner[s];
    const ParseStep& step = p.Steps[s];
    // An item with nothing after it goes to step 0, which ends the activation as it is.
    const int32_t k = step.Kind;
    const bool pops =
        step.Next == 0 && (k == kStepTerm || k == kStepNont || k == kStepNontOnce ||
                           k == kStepNontEmpty || k == kStepAction || k == kStepActionSlow ||
                           k == kStepOutTerm || k == kStepOutTermShort || k == kStepOutTermSlow);
    if (o > 0 && (pops || step.Kind == kStepEnd || step.Kind == kStepEndView ||
                  step.Kind == kStepEndNoView)) {
      endsOther[o] = true;
    }
  }
  for (int32_t n = 1; n <= nonts; ++n) {
    if (p.NontRuns[n].Start == 0) endsOther[n] = true;
  }
  for (int32_t e = 1; e <= edges && st == kOk; ++e) {
    ParseStep& s = p.Steps[e];
    if (s.Kind != kStepNontOnce || endsOther[s.Code] || s.Next < 1 || s.Next >= count) continue;
    if (p.Steps[s.Next].Kind == kStepEndNoViewOnce) s.Kind = kStepNontTail;
  }
  free(endsOther);
  free(owner);
  free(once);
  if (st != kOk) return st;
  // Every step the parse loop goes to is named by where it lies, in bytes from the first.
  constexpr int32_t kSize = sizeof(ParseStep);
  for (int64_t s = 0; s < count; ++s) {
    p.Steps[s].Next *= kSize;
    const int32_t kind = p.Steps[s].Kind;
    if (kind == kStepDecide || kind == kStepNontOnce || kind == kStepNontTail) {
      p.Steps[s].Aux *= kSize;
    }
  }
  for (int32_t n = 1; n <= nodes; ++n) p.RunNodes[n].Step *= kSize;
  for (int32_t n = 1; n <= nonts; ++n) {
    p.NontRuns[n].Start *= kSize;
    p.NontRuns[n].RecStart *= kSize;
  }
  p.Done = static_cast<int32_t>(count - 1) * kSize;
  return ProgramDecideTables(p, count, nodes);
}

// The parse loop goes from step to step by an indirect jump at the end of every step where the
// compiler can take the address of a label (one jump per kind of step predicts better than one
// shared jump), and by its switch elsewhere. -DQUILLOP_NO_LABELS builds the switch anyway, to
// test it.
#if defined(__GNUC__) && !defined(QUILLOP_NO_LABELS)
#define QUILLOP_STEP_LABELS 1
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#define STEP(kind) \
  case kind:       \
    Label_##kind:
#define NEXT_STEP()           \
  do {                        \
    sp = StepAt(steps, step); \
    goto * sp->Run;           \
  } while (0)
// To the step after sp, which the steps that go on to it name from where they lie (see
// ThreadStepsInto).
#define GO_ON()                \
  do {                         \
    sp = StepAt(sp, sp->Next); \
    goto * sp->Run;            \
  } while (0)
// To step sp.
#define RESUME() goto * sp->Run
// Each kind of decoded instruction also has an entry (Enter...) that takes the list of the
// action step at sp: an action step's label in the copy is the entry of its first instruction.
#define QUICK_CASE(value, label)   \
  Enter##label : op = sp->Ref.Ops; \
  [[fallthrough]];                 \
  case value:                      \
  label:
#define QUICK_DISPATCH() goto * op->Run
#define QUICK_FAIL() goto action_failed
// The instruction pointer matters only where an action fails; the parse goes on at once.
#define QUICK_RETURN() GO_ON()
#define QUICK_GENERAL_DONE(st)                                                \
  do {                                                                        \
    if ((st) != kReturnSignal) return ActionFailed(c, st, sp->Code, f->Nont); \
    GO_ON();                                                                  \
  } while (0)
#else
#define STEP(kind) case kind:
#define NEXT_STEP() continue
#define RESUME()                                                       \
  {                                                                    \
    step = static_cast<int32_t>(reinterpret_cast<const char*>(sp) -    \
                                reinterpret_cast<const char*>(steps)); \
    continue;                                                          \
  }
#define GO_ON()      \
  {                  \
    step = sp->Next; \
    continue;        \
  }
#endif

namespace {

// The labels of one instance of the parse loop: of the steps' kinds, of the decoded
// instructions' kinds, and of their entries from an action step.
struct LoopLabels {
  void* const* Steps;
  void* const* Ops;
  void* const* OpEntries;
  void* const* DecideWalk;  // a decision step without a table (kStepDecide's label where none)
};

#ifdef QUILLOP_STEP_LABELS
// Copies the block of the program's steps (with the tables behind them, which the steps name
// from where they lie) and the decoded lists of the actions to `to` (made here when it is
// nullptr), for the program or for a translation of its own, giving every
// step and every instruction the label of its kind in one instance of the parse loop. Where the
// loop goes from a step to a step it names, the copy names that one from where the step lies
// itself, so that going there needs no base of the steps: the step after a terminal, an output
// terminal, an action or a nonterminal without productions, the rounds of a production's end
// with a view's tables, the start of a nonterminal entered without the check. An action step
// points at its decoded list in the copy, and its label is the entry of the list's first
// instruction: the step itself costs no jump. A short output terminal's step points at its shape.
// A decision step without a table takes the label of the loop's walk (DecideWalk), and the
// decision tables' entries name what they lead to from where they lie (at the end below).
Status ThreadStepsInto(const Program& prog, const LoopLabels& labels, ParseStep*& to) {
  // The decoded lists lie after the steps' block, at a place aligned for them.
  constexpr int64_t kAlign = alignof(QuickOp);
  const int64_t opsAt = (prog.StepBytes + kAlign - 1) / kAlign * kAlign;
  const int64_t bytes = opsAt + prog.ActionOpCount * static_cast<int64_t>(sizeof(QuickOp));
  if (to == nullptr) {
    to = static_cast<ParseStep*>(malloc(static_cast<size_t>(bytes)));
    if (to == nullptr) return kNoMemory;
  }
  char* block = reinterpret_cast<char*>(to);
  memcpy(block, prog.Steps, static_cast<size_t>(prog.StepBytes));
  auto* ops = reinterpret_cast<QuickOp*>(block + opsAt);
  if (prog.ActionOpCount > 0) {
    memcpy(ops, prog.ActionOps, static_cast<size_t>(prog.ActionOpCount) * sizeof(QuickOp));
  }
  for (int64_t o = 1; o < prog.ActionOpCount; ++o) ops[o].Run = labels.Ops[ops[o].Kind];
  for (int64_t s = 0; s < prog.StepCount; ++s) {
    ParseStep& step = to[s];
    step.Run = labels.Steps[step.Kind];
    if (step.Kind == kStepDecide && step.Next == 0) step.Run = *labels.DecideWalk;
    if (step.Kind == kStepAction) {
      step.Ref.Ops =
          reinterpret_cast<const QuickOp*>(reinterpret_cast<const char*>(ops) + step.Aux);
      step.Run = labels.OpEntries[step.Ref.Ops->Kind];
    }
    if (step.Kind == kStepOutTerm || step.Kind == kStepOutTermShort) {
      step.Ref.Shape = reinterpret_cast<const char*>(prog.Lang->OutTerms.Entries) + step.Code;
    }
    switch (step.Kind) {
      case kStepTerm:
      case kStepOutTerm:
      case kStepOutTermShort:
      case kStepOutTermSlow:
      case kStepAction:
      case kStepActionSlow:
      case kStepNontEmpty:
      case kStepEndView:
        step.Next -= static_cast<int32_t>(s * static_cast<int64_t>(sizeof(ParseStep)));
        break;
      case kStepNontOnce:
      case kStepNontTail:
        step.Aux -= static_cast<int32_t>(s * static_cast<int64_t>(sizeof(ParseStep)));
        break;
      default:
        break;
    }
  }
  // The decision steps' tables, one after another behind the views' tables: a step chosen is
  // named in bytes from the table (a negative place: the steps lie before it); a node whose
  // next level decides names that level's table, when it has one behind this table, by its
  // place from this one plus 1 (odd), and else the node by its double (even).
  int64_t at = prog.StepCount * static_cast<int64_t>(sizeof(ParseStep)) + prog.ViewTabCount * 4;
  while (at < prog.StepBytes) {
    auto* table = reinterpret_cast<int32_t*>(block + at);
    for (int32_t e = 1; e <= table[0]; ++e) {
      if (table[e] > 0) {
        table[e] -= static_cast<int32_t>(at);
      } else if (table[e] < 0) {
        const int32_t node = -table[e];
        const int32_t level = DecideLevelAt(prog, prog.RunNodes[node].Next);
        table[e] = level > at ? static_cast<int32_t>(level - at + 1) : 2 * node;
      }
    }
    at += 4 * DecideTableSize(table);
  }
  return kOk;
}

// ThreadStepsInto the translation's own copy.
Status ThreadSteps(Compilation& c, const LoopLabels& labels) {
  const Status st = ThreadStepsInto(*c.Prog, labels, c.Threaded);
  if (st == kOk) c.ThreadedFor = labels.Steps;
  return st;
}
#endif

// The parse loop, made twice: with the trace, and without it for a console nobody reads; and
// twice more with the events recorded in the session's log for the report, so that the plain
// instances stay as they were: recording costs a run nothing unless it is asked for.
// `labels`: only the loop's labels are asked for, and nothing else is done (the program threads
// its steps for the loop with them).
// A map of the loop. State: sp is the step at hand (with labels, the loop goes from step to
// step by sp alone; `step`, a place in bytes, is used where a step is named from the start of
// the steps: returns, node steps, the switch build); f is the innermost activation; node,
// level and k are a decision's walk. Each kind of step is a case of the switch below and, with
// labels, also the target of the jump that ends the step before it:
//  - terminals, output terminals and actions go on to the step after them (GO_ON);
//  - nonterminals go to `push`, which checks and opens an activation, or (entered without the
//    check) open it at once; the tail entry takes the place of the activation at hand;
//  - decisions look up their tables level by level and then walk the nodes from where the
//    tables stop (Label_DecideWalk: straight to the walk, without the trace and the log);
//  - a production's end tests its view and starts another round (production_round) or breaks
//    out of the switch, where the activation ends; `ended_once` ends one entered without it;
//  - with labels, the instructions of decoded actions follow the switch, entered only by their
//    labels, each ending in a jump to the next instruction or, on return, to the next step.
// The shape that a kStepOutTerm or kStepOutTermShort step writes: in the threaded copy the
// step points at it; elsewhere it lies Code bytes from the output terminals' first entry.
[[gnu::always_inline]] inline const char* StepShape(const Language& lang, const ParseStep& s) {
#ifdef QUILLOP_STEP_LABELS
  (void)lang;
  return s.Ref.Shape;
#else
  return reinterpret_cast<const char*>(lang.OutTerms.Entries) + s.Code;
#endif
}

template <bool kTrace, bool kLog>
Status ParseLoop(Compilation& c, int32_t nont, LoopLabels* labels = nullptr) {
#ifdef QUILLOP_STEP_LABELS
  // In the order of the kinds.
  // Without the trace and the log a tail step has a label of its own; elsewhere it runs as
  // kStepNontOnce.
#define QUILLOP_STEP_LABEL(kind) \
  (kind == kStepNontTail && (kTrace || kLog) ? &&Label_kStepNontOnce : &&Label_##kind),
  static void* const kStepLabels[] = {QUILLOP_STEP_KINDS(QUILLOP_STEP_LABEL)};
#undef QUILLOP_STEP_LABEL
  static_assert(sizeof kStepLabels / sizeof kStepLabels[0] == kStepKinds);
  // Without the trace and the log a decision step without a table goes to the walk at once;
  // elsewhere it runs as any decision step, which tests for its table.
  void* const* decideWalk = kStepLabels + kStepDecide;
  if constexpr (!kTrace && !kLog) {
    static void* const kDecideWalk[] = {&&Label_DecideWalk};
    decideWalk = kDecideWalk;
  }
  // The decoded instructions of actions run here too, each ending with an indirect jump.
  QUICK_OP_LABELS(kOpLabels);
  QUICK_OP_ENTRIES(kOpEntries);
  if (labels != nullptr) {
    *labels = LoopLabels{kStepLabels, kOpLabels, kOpEntries, decideWalk};
    return kOk;
  }
  const QuickOp* op = nullptr;
#else
  if (labels != nullptr) return kOk;
#endif
  const Program& prog = *c.Prog;
#ifdef QUILLOP_STEP_LABELS
  // The steps, each with the label of its kind in this loop: the program's copy for this loop,
  // else the translation's own.
  const ParseStep* steps = prog.Threaded[kTrace];
  if (kLog || prog.ThreadedFor[kTrace] != kStepLabels) {
    if (c.ThreadedFor != kStepLabels) {
      const Status made =
          ThreadSteps(c, LoopLabels{kStepLabels, kOpLabels, kOpEntries, decideWalk});
      if (made != kOk) return made;
    }
    steps = c.Threaded;
  }
#else
  const ParseStep* steps = prog.Steps;
#endif
  const RunNode* nodes = prog.RunNodes;
  const NontRun* nonts = prog.NontRuns;
  int64_t* open = c.Open;
  Status st;
  // The open activations: the innermost at f, the parse's own at c.Frames[1], which returns to
  // the step that ends the parse (frame 0 is no activation: the ends need no test of depth).
  ParseFrame* f = c.Frames + 1;
  ParseFrame* limit = c.Frames + c.FrameCap;
  int32_t step = prog.Done;  // where the activation at f goes on
  int32_t enter = nont;
  const ParseStep* rounds = steps;  // where the rounds of the production's end at hand start
  const ParseStep* sp = steps;
  // A decision: the node looked at, the first node of its level, the lookahead terminal's
  // position.
  int32_t node = 0;
  int32_t level = 0;
  int32_t k = 1;
  goto push;
  for (;;) {
    sp = StepAt(steps, step);
    switch (sp->Kind) {
      STEP(kStepTerm) {
        int32_t read = 0;
        st = LexReadTerm(c, read);
        if (st != kOk) [[unlikely]]
          return st;
        if (read != sp->Code) [[unlikely]]
          return WrongTerminal(c, sp->Code, read, f->Nont);
        if constexpr (kLog) {
          const SourcePlace& at = LastRead(c);
          ParseLogAdd(*c.Ses->Log, kLogTerm, read, at.Offset, at.Length);
        }
        GO_ON();
      }
      STEP(kStepNont) {
        enter = sp->Code;
        step = sp->Next;
        ++f;
        goto push;
      }
#ifndef QUILLOP_STEP_LABELS
      STEP(kStepNontTail) {
        if constexpr (!kTrace && !kLog) {
          // As at Label_kStepNontTail below.
          f->Nont = sp->Code;
          step = sp->Aux;
          NEXT_STEP();
        }
      }
      [[fallthrough]];
#endif
      STEP(kStepNontOnce) {
        // Never entered again with nothing read: no check, and its start is not kept.
        ++f;
        if (f == limit) [[unlikely]] {
          enter = sp->Code;
          step = sp->Next;
          goto push;  // which grows the stack and comes back
        }
      entered_once:
        *f = ParseFrame{sp->Code, sp->Next, kNoRound, -1};
        if constexpr (kLog) ParseLogAdd(*c.Ses->Log, kLogEnter, sp->Code);
#ifdef QUILLOP_STEP_LABELS
        sp = StepAt(sp, sp->Aux);
        goto * sp->Run;
#else
        step = sp->Aux;
        NEXT_STEP();
#endif
      }
      STEP(kStepAction) {
#ifdef QUILLOP_STEP_LABELS
        // Not reached in the copy, where the step's label is its first instruction's entry.
        op = sp->Ref.Ops;
        goto * op->Run;
#else
        st = SemRunQuick(c, QuickAt(prog, sp->Aux));
        if (st != kOk) [[unlikely]]
          return ActionFailed(c, st, sp->Code, f->Nont);
        GO_ON();
#endif
      }
      STEP(kStepOutTerm) {
        st = OutWriteFew(c, StepShape(*c.Lang, *sp), static_cast<uint32_t>(sp->Aux));
        if (st != kOk) [[unlikely]]
          return st;
        GO_ON();
      }
      STEP(kStepOutTermShort) {
        st = OutWriteFew<kWriterSlack / 2>(c, StepShape(*c.Lang, *sp),
                                           static_cast<uint32_t>(sp->Aux));
        if (st != kOk) [[unlikely]]
          return st;
        GO_ON();
      }
      STEP(kStepEndNoView) {
        // No view: one terminal looked at, and the activation ends.
        int32_t t = 0;
        st = LexTermAhead(c, t, 1);
        if (st != kOk) [[unlikely]]
          return st;
        TraceCheck<kTrace>(c, t);
        break;
      }
      STEP(kStepEndNoViewOnce) {
        int32_t t = 0;
        st = LexTermAhead(c, t, 1);
        if (st != kOk) [[unlikely]]
          return st;
        TraceCheck<kTrace>(c, t);
        goto ended_once;
      }
      STEP(kStepEnd) {
        // The walk along the view of the nonterminal at hand.
        const NontRun& n = nonts[f->Nont];
        {
          bool valid = false;
          st = ViewHolds<kTrace>(c, n.DLRF, valid);
          if (st != kOk) [[unlikely]]
            return st;
          if (!valid) break;  // the activation ends
        }
        rounds = StepAt(steps, n.RecStart);
        goto production_round;
      }
      STEP(kStepEndView) {
        // The view by its tables, which lie after the steps.
        {
          const char* list = reinterpret_cast<const char*>(sp) + sp->Aux;
          bool valid = false;
          st = ViewByTable<kTrace>(c, reinterpret_cast<const int32_t*>(list), valid);
          if (st != kOk) [[unlikely]]
            return st;
          if (!valid) break;  // the activation ends
        }
#ifdef QUILLOP_STEP_LABELS
        rounds = StepAt(sp, sp->Next);
#else
        rounds = StepAt(steps, sp->Next);
#endif
      production_round:
        // A new left-recursive round needs a source terminal since the previous one began;
        // the first round may follow a production that read nothing (a list's empty base).
        if (f->RoundStart != kNoRound && c.Consumed == f->RoundStart) [[unlikely]] {
          return RoundWithoutProgress(c, f->Nont);
        }
        f->RoundStart = c.Consumed;
        if constexpr (kLog) ParseLogAdd(*c.Ses->Log, kLogRound, f->Nont);
        sp = rounds;
        RESUME();
      }
      STEP(kStepDecide) {
        // A decision step names its first level's table in bytes from itself by sp->Next (0:
        // none) and its first node by sp->Code. A table's entry for the terminal looked at says
        // one of three things, in two encodings:
        //   in the program (the switch build): > 0 the step chosen, in bytes from the first
        //     step; < 0 the node whose next level decides, negated; 0 no node of that terminal;
        //   in the threaded copy (ThreadStepsInto): < 0 the step chosen, in bytes from the
        //     table, which lies after the steps; odd the next level's table, in bytes from this
        //     one plus 1; even > 0 the node whose next level decides, doubled, where that level
        //     has no table behind this one; 0 no node of that terminal.
        // Where the tables stop, the walk along the nodes goes on from the level reached; where
        // an entry is 0, the walk from the first node says where the parse fails.
        node = sp->Code;
        level = node;
        k = 1;
#ifdef QUILLOP_STEP_LABELS
        if constexpr (kTrace) {
          // With the trace, the first level by its table too, when the lines of the nodes that
          // the walk along it passes are one span and fit the console's buffer: they are one
          // copy, and the step chosen is taken, or the next level walked.
          if (sp->Next != 0) {
            int32_t t = 0;
            st = LexTermAhead(c, t, 1);
            if (st != kOk) [[unlikely]]
              return st;
            const auto* table =
                reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(sp) + sp->Next);
            const uint32_t entries = static_cast<uint32_t>(table[0]);
            const int32_t to = static_cast<uint32_t>(t) < entries ? table[1 + t] : 0;
            const int32_t* trace = table + 1 + entries;
            uint32_t len = 0;
            if (to != 0 && ((len = static_cast<uint32_t>(trace[kDecideTraceHead + t])) == 0 ||
                            TraceSpan(c, static_cast<uint32_t>(trace[0]), len))) {
              if (to < 0) {
                sp = reinterpret_cast<const ParseStep*>(reinterpret_cast<const char*>(table) + to);
                goto * sp->Run;
              }
              if (to & 1) {  // the first node of the next level, from that level's table
                const auto* next = reinterpret_cast<const int32_t*>(
                    reinterpret_cast<const char*>(table) + (to - 1));
                node = level = next[1 + next[0] + 1];
              } else {
                node = level = nodes[to >> 1].Next;
              }
              k = 2;
            }
          }
        }
#endif
        if constexpr (!kTrace) {
          // Without the trace, the first level by its table when the step has one: the step
          // chosen, or the node whose next level decides.
#ifdef QUILLOP_STEP_LABELS
          // (In the copy of the loop without the log only a step with a table comes here.)
          if (!kLog || sp->Next != 0) {
#else
          if (sp->Next != 0) {
#endif
            int32_t t = 0;
            st = LexTermAhead(c, t, 1);
            if (st != kOk) [[unlikely]]
              return st;
#ifdef QUILLOP_STEP_LABELS
            // In the copy, a step in bytes from the table (below it), the next level's table
            // from this one plus 1, or a node doubled (see ThreadSteps).
            const auto* table =
                reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(sp) + sp->Next);
            int32_t to =
                static_cast<uint32_t>(t) < static_cast<uint32_t>(table[0]) ? table[1 + t] : 0;
            if (to < 0) {
            decided_by_table:
              sp = reinterpret_cast<const ParseStep*>(reinterpret_cast<const char*>(table) + to);
              goto * sp->Run;
            }
            if (to > 0) {
              while (to & 1) {  // the next level by its table
                table = reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(table) +
                                                         (to - 1));
                ++k;
                st = LexTermAhead(c, t, k);
                if (st != kOk) [[unlikely]]
                  return st;
                to = static_cast<uint32_t>(t) < static_cast<uint32_t>(table[0]) ? table[1 + t] : 0;
                if (to < 0) goto decided_by_table;
              }
              if (to > 0) {
                node = level = nodes[to >> 1].Next;
                ++k;
              } else {
                k = 1;  // no node of terminal t on a deeper level: the walk from the start says
                        // where the parse fails
              }
            }
#else
            int32_t to = DecideTableSays(*sp, t);
            if (to > 0) {
            decided_by_table:
              step = to;
              NEXT_STEP();
            }
            while (to < 0) {
              node = level = nodes[-to].Next;
              ++k;
              const int32_t at = DecideLevelAt(prog, node);
              if (at == 0) break;  // the walk goes on from the next level
              st = LexTermAhead(c, t, k);
              if (st != kOk) [[unlikely]]
                return st;
              to = DecideLevelSays(prog, at, t);
              if (to > 0) goto decided_by_table;
              if (to == 0) {  // the walk from the start says where the parse fails
                node = level = sp->Code;
                k = 1;
              }
            }
#endif
          }
        }
#ifdef QUILLOP_STEP_LABELS
        // Entered by its label only in the loop without trace and log (it lies outside an `if
        // constexpr`, whose body clang lets no indirect jump enter): a decision step without a
        // table walks its tree from the start.
        goto walk;
      Label_DecideWalk:
        __attribute__((unused));  // by address in that loop only
        node = sp->Code;
        level = node;
        k = 1;
      walk:;
#endif
        for (; node != 0; ++k) {
          int32_t t = 0;
          st = LexTermAhead(c, t, k);
          if (st != kOk) [[unlikely]]
            return st;
          if (nodes[node].Term < t) {  // not the first node: along the list
            if constexpr (kTrace) {
              if (nodes[node].SpanFrom == kNoSpan) [[unlikely]] {
                // Lines not in one span: written as the walk passes them, also where it would
                // go round for ever.
                do {
                  TraceWalkLines(c, node, nodes[node].Altr);
                  node = nodes[node].Altr;
                } while (node != 0 && nodes[node].Term < t);
              } else {
                const int32_t first = node;
                const int32_t stop = JumpAlong(prog, node, t);
                if (stop >= 0) {
                  node = stop;
                } else {
                  do node = nodes[node].Altr;
                  while (node != 0 && nodes[node].Term < t);
                }
                TraceWalk(c, nodes, first, node);
              }
            } else {
              int32_t stop = JumpAlong(prog, node, t);
              if (stop >= 0) {
                node = stop;
              } else {
                do node = nodes[node].Altr;
                while (node != 0 && nodes[node].Term < t);
              }
            }
          }
          if (node == 0 || nodes[node].Term > t) [[unlikely]] {
            return NoAlternative(c, k, t, level, f->Nont);
          }
          if (nodes[node].Step != 0) {
            step = nodes[node].Step;
            goto decided;
          }
          node = nodes[node].Next;
          level = node;
        }
        step = sp->Aux;  // no node decides: the list's first edge
      decided:
        NEXT_STEP();
      }
      STEP(kStepPop) {
        break;
      }
      STEP(kStepNontEmpty) {
        if constexpr (kLog) {
          ParseLogAdd(*c.Ses->Log, kLogEnter, sp->Code);
          ParseLogAdd(*c.Ses->Log, kLogLeave, 0);
        }
        GO_ON();
      }
      STEP(kStepActionSlow) {
        st = SemRunDecoded(c, sp->Code);
        if (st != kOk) [[unlikely]]
          return ActionFailed(c, st, sp->Code, f->Nont);
        GO_ON();
      }
      STEP(kStepOutTermSlow) {
        st = OutTWrite(c, sp->Code);
        if (st != kOk) [[unlikely]]
          return st;
        GO_ON();
      }
      STEP(kStepFail)
      default:
        return sp->Aux;
    }
    // The activation at f ends.
    if constexpr (kLog) ParseLogAdd(*c.Ses->Log, kLogLeave, 0);
    open[f->Nont] = f->PrevOpen;
    step = f->Ret;
    --f;
    NEXT_STEP();
  ended_once:
    // The activation at f, entered without the check, ends: its start was not kept (only the
    // parse's own activation keeps it; Parse restores it).
    if constexpr (kLog) ParseLogAdd(*c.Ses->Log, kLogLeave, 0);
    step = f->Ret;
    --f;
    NEXT_STEP();
  push:
    // An activation of `enter` begins at f, to go on at `step` when it ends.
    if (f == limit) [[unlikely]] {
      int64_t depth = f - c.Frames;
      int64_t cap = c.FrameCap * 2;
      void* grown = realloc(c.Frames, static_cast<size_t>(cap) * sizeof(ParseFrame));
      if (grown == nullptr) return kNoMemory;
      c.Frames = static_cast<ParseFrame*>(grown);
      c.FrameCap = cap;
      f = c.Frames + depth;
      limit = c.Frames + cap;
      // An activation entered without the check keeps no start, after a growth too.
      if (sp->Kind == kStepNontOnce || sp->Kind == kStepNontTail) goto entered_once;
    }
    {
      // In a block of its own: the labels of the action cases below may not lie in its scope.
      const NontRun& n = nonts[enter];
      // Entered again while an activation of it is open, with no source terminal in between:
      // the parse could only go round for ever.
      if (static_cast<uint64_t>(open[enter]) == c.Consumed) [[unlikely]] {
        RecordReentry(c, f - c.Frames, enter);
        return kNotKindAny;
      }
      *f = ParseFrame{enter, step, kNoRound, open[enter]};
      if constexpr (kLog) ParseLogAdd(*c.Ses->Log, kLogEnter, enter);
      open[enter] = static_cast<int64_t>(c.Consumed);
      step = n.Start;
    }
    NEXT_STEP();
#ifdef QUILLOP_STEP_LABELS
  Label_kStepNontTail:
    // Without the trace and the log: the activation at hand becomes the one step sp enters; it
    // ends as that one does, at once after it, and so returns where that one would.
    f->Nont = sp->Code;
    sp = StepAt(sp, sp->Aux);
    goto * sp->Run;
    // The instructions of the action of step sp, entered only by their labels.
    switch (op->Kind) {
#include "transduce/quick_cases.inc"
    }
  action_failed:
    c.InstrPtr = op->Instr;
    return ActionFailed(c, st, sp->Code, f->Nont);
#endif
  }
}

}  // namespace

Status Parse(Compilation& c, int32_t nont) {
  const Language& lang = *c.Lang;
  if (!lang.Nonterminals.Exists()) {
    ConPuts(c.Ses->Con, "*** Parse ***\n Nonterminal space\n");
    return kNotAllocated;
  }
  if (nont < 1 || nont > lang.Nonterminals.Max) return kBadNonterminalCode;
  if (nont > lang.Nonterminals.Last) return kOk;  // no productions: nothing to parse
  if (c.Frames == nullptr) {
    c.FrameCap = 64;
    c.Frames =
        static_cast<ParseFrame*>(malloc(static_cast<size_t>(c.FrameCap) * sizeof(ParseFrame)));
    if (c.Frames == nullptr) return kNoMemory;
  }
  Status st = kOk;
  if (c.Ses->Log != nullptr) {
    st = c.Ses->Con.Unread ? ParseLoop<false, true>(c, nont) : ParseLoop<true, true>(c, nont);
  } else {
    st = c.Ses->Con.Unread ? ParseLoop<false, false>(c, nont) : ParseLoop<true, false>(c, nont);
  }
  // The parse's own activation, at frame 1, restores the start it kept also where it ended
  // without restoring one.
  if (st == kOk) c.Open[nont] = c.Frames[1].PrevOpen;
  return st;
}

Status ProgramThreadSteps(Program& p) {
#ifdef QUILLOP_STEP_LABELS
  for (int k = 0; k < 2; ++k) {
    LoopLabels labels{};
    Compilation none;  // not looked at: the loop only gives its labels
    memset(&none, 0, sizeof none);
    Status st = k == 1 ? ParseLoop<true, false>(none, 0, &labels)
                       : ParseLoop<false, false>(none, 0, &labels);
    if (st == kOk) st = ThreadStepsInto(p, labels, p.Threaded[k]);
    if (st != kOk) return st;
    p.ThreadedFor[k] = labels.Steps;
  }
#else
  (void)p;
#endif
  return kOk;
}

#undef STEP
#undef NEXT_STEP
#undef GO_ON
#undef RESUME
#ifdef QUILLOP_STEP_LABELS
#undef QUICK_CASE
#undef QUICK_DISPATCH
#undef QUICK_FAIL
#undef QUICK_RETURN
#undef QUICK_GENERAL_DONE
#pragma GCC diagnostic pop
#undef QUILLOP_STEP_LABELS
#endif

Status ValidView(Compilation& c, int32_t view, bool& valid) {
  return c.Ses->Con.Unread ? ViewHolds<false>(c, view, valid) : ViewHolds<true>(c, view, valid);
}

Status LexMatchTerm(Compilation& c, int32_t term) {
  int32_t read = 0;
  Status st = LexReadTerm(c, read);
  if (st != kOk) return st;
  return LexMatchTerm(c, term, read);
}

Status LexMatchTerm(Compilation& c, int32_t term, int32_t read) {
  if (read == term) return kOk;
  c.Ses->Diag.Kind = kDiagSyntax;
  c.Ses->Diag.Place = LastRead(c);
  c.Ses->Diag.Found = read;
  c.Ses->Diag.Wanted = term;
  return kWrongTerminal;
}
