#include <cstdlib>
#include <cstring>

#include "driver/console.h"
#include "transduce/transduce.h"

namespace {

const char* TermName(const Language& lang, int32_t term) {
  return lang.Terminals.Exists() ? lang.Terminals[term].Name : "";
}

// "--- checking term %s\n" for terminal `term`.
inline void TraceCheck(Compilation& c, int32_t term) {
  if (static_cast<uint32_t>(term) < c.TraceCount) {
    ConWritePadded(c.TraceText + c.TraceAt[term], c.TraceLen[term]);
    return;
  }
  ConWrite("--- checking term ", 18);
  ConPuts(TermName(*c.Lang, term));
  ConPutc('\n');
}

// "... testing node #%d switching by %s\n" for a node and its terminal.
inline void TraceNode(Compilation& c, int32_t node, int32_t term) {
  if (static_cast<uint32_t>(node) < c.NodeTraceCount) {
    ConWritePadded(c.NodeTrace + c.NodeTraceAt[node],
                   c.NodeTraceAt[node + 1] - c.NodeTraceAt[node]);
    return;
  }
  char number[12];
  ConWrite("... testing node #", 18);
  ConWrite(number, FormatInt(node, number));
  if (static_cast<uint32_t>(term) < c.TraceCount) {
    ConWrite(c.TraceText + c.TraceAt[term] + c.TraceLen[term], c.SwitchLen[term]);
    return;
  }
  ConWrite(" switching by ", 14);
  ConPuts(TermName(*c.Lang, term));
  ConPutc('\n');
}

// Records the nonterminals from the open activation of `nont` to the frame entering it again.
void RecordReentry(const Compilation& c, int64_t top, int32_t nont) {
  int64_t from = top - 1;
  while (from >= 0 && c.Frames[from].Nont != nont) --from;
  if (from < 0) from = 0;
  if (top - from > kDiagChainMax - 1) from = top - (kDiagChainMax - 1);
  gDiag.Kind = kDiagNotKind;
  gDiag.ChainLen = 0;
  for (int64_t i = from; i < top; ++i) gDiag.Chain[gDiag.ChainLen++] = c.Frames[i].Nont;
  gDiag.Chain[gDiag.ChainLen++] = nont;
  gDiag.Nont = nont;
  gDiag.Place = c.TermCount > 0 ? c.TermAt[c.TermHead] : LastRead(c);
}

// Pushes a frame for an activation of `nont`; the array grows by doubling.
inline Status PushFrame(Compilation& c, int64_t& depth, int32_t nont) {
  if (depth == c.FrameCap) {
    int64_t cap = c.FrameCap == 0 ? 64 : c.FrameCap * 2;
    void* grown = realloc(c.Frames, static_cast<size_t>(cap) * sizeof(ParseFrame));
    if (grown == nullptr) return kNoMemory;
    c.Frames = static_cast<ParseFrame*>(grown);
    c.FrameCap = cap;
  }
  const NontEntry& n = c.Lang->Nonterminals[nont];
  ParseFrame& f = c.Frames[depth++];
  f.Nont = nont;
  f.Edge = n.EdgeRoot;
  f.Node = n.NodeRoot;
  f.RoundStart = kNoRound;
  f.PrevOpen = -1;
  if (nont <= c.Lang->Nonterminals.Last) {
    int64_t& open = c.OpenStart[nont];
    // Entered again while an activation of it is open, with no source terminal in between:
    // the parse could only go round for ever.
    if (open >= 0 && static_cast<uint64_t>(open) == c.Consumed) {
      RecordReentry(c, depth - 1, nont);
      return kNotKindAny;
    }
    f.PrevOpen = open;
    open = static_cast<int64_t>(c.Consumed);
  }
  return kOk;
}

inline void PopFrame(Compilation& c, int64_t& depth) {
  const ParseFrame& f = c.Frames[--depth];
  if (f.Nont <= c.Lang->Nonterminals.Last) c.OpenStart[f.Nont] = f.PrevOpen;
}

// Whether the lookahead terminals spell a string of the view: the body of ValidView, kept
// inline so that the parse loop's call of ValidView takes it in line.
inline Status ViewHolds(Compilation& c, int32_t view, bool& valid) {
  const Language& lang = *c.Lang;
  if (view == 0) {  // most production ends: one terminal looked at, never valid
    int32_t t = 0;
    Status st = LexTermAhead(c, t, 1);
    if (st != kOk) return st;
    TraceCheck(c, t);
    valid = false;
    return kOk;
  }
  for (int32_t i = 1; i <= lang.Lookahead; ++i) {
    int32_t t = 0;
    Status st = LexTermAhead(c, t, i);
    if (st != kOk) return st;
    TraceCheck(c, t);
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

// The failures of the parse loop, kept out of its way.
[[gnu::cold, gnu::noinline]] Status NoAlternative(Compilation& c, int32_t k, int32_t t,
                                                  int32_t level, int32_t nont) {
  gDiag.Kind = kDiagSyntax;
  gDiag.Place = c.TermAt[TermSlot(c, k - 1)];
  gDiag.Found = t;
  gDiag.Accepted = level;
  gDiag.InNont = nont;
  return kWrongLookahead;
}

[[gnu::cold, gnu::noinline]] Status WrongTerminal(Compilation& c, int32_t code, int32_t read,
                                                  int32_t nont) {
  LexMatchTerm(c, code, read);
  gDiag.InNont = nont;
  return kWrongTerminal;
}

[[gnu::cold, gnu::noinline]] Status ActionFailed(Compilation& c, Status st, int32_t action,
                                                 int32_t nont) {
  if (gDiag.Kind == kDiagNone) {
    gDiag.Kind = kDiagText;
    gDiag.Action = action;
    gDiag.Instr = c.InstrPtr;
    gDiag.InNont = nont;
    gDiag.Place = LastRead(c);
  }
  return st;
}

[[gnu::cold, gnu::noinline]] Status RoundWithoutProgress(Compilation& c, int32_t nont) {
  gDiag.Kind = kDiagNotKind;
  gDiag.EndOwner = nont;
  gDiag.Place = c.TermCount > 0 ? c.TermAt[c.TermHead] : LastRead(c);
  DiagText(
      "a new left-recursive round of %s would begin without a source terminal read since the "
      "previous one",
      c.Lang->Nonterminals[nont].Name);
  return kNotKindAny;
}

}  // namespace

Status Parse(Compilation& c, int32_t nont) {
  Language& lang = *c.Lang;
  if (!lang.Nonterminals.Exists()) {
    ConPuts("*** Parse ***\n Nonterminal space\n");
    return kNotAllocated;
  }
  if (nont < 1 || nont > lang.Nonterminals.Max) return kBadNonterminalCode;
  if (c.OpenStart == nullptr) {
    size_t n = static_cast<size_t>(lang.Nonterminals.Last) + 1;
    c.OpenStart = static_cast<int64_t*>(malloc(n * sizeof(int64_t)));
    if (c.OpenStart == nullptr) return kNoMemory;
    for (size_t i = 0; i < n; ++i) c.OpenStart[i] = -1;
  }
  int64_t depth = 0;
  Status st = PushFrame(c, depth, nont);
  if (st != kOk) return st;
  const Edge* edges = lang.Edges.Entries;
  const Node* nodes = lang.Nodes.Entries;
  // The top frame's place is kept in locals, and written back only when a nested nonterminal
  // is entered.
  ParseFrame* f = &c.Frames[0];
  int32_t edge = f->Edge;
  int32_t node = f->Node;
  for (;;) {
    if (edge == 0) {
      PopFrame(c, depth);
      if (depth == 0) return kOk;
      f = &c.Frames[depth - 1];
      edge = f->Edge;
      node = f->Node;
      continue;
    }
    if (node != 0) {
      // Decide among the alternatives by the lookahead terminals.
      int32_t level = node;  // first node of the level being searched
      for (int32_t k = 1; node != 0; ++k) {
        int32_t t = 0;
        st = LexTermAhead(c, t, k);
        if (st != kOk) [[unlikely]]
          return st;
        while (node != 0 && nodes[node].Term < t) {
          node = nodes[node].Altr;
          if (node != 0) TraceNode(c, node, nodes[node].Term);
        }
        if (node == 0 || nodes[node].Term > t) [[unlikely]] {
          return NoAlternative(c, k, t, level, f->Nont);
        }
        if (nodes[node].Edge != 0) {
          edge = nodes[node].Edge;
          break;
        }
        node = nodes[node].Next;
        level = node;
      }
    }
    const Edge& e = edges[edge];
    switch (e.WhoAmI) {
      case kTermEdge: {
        int32_t read = 0;
        st = LexReadTerm(c, read);
        if (st != kOk) [[unlikely]]
          return st;
        if (read != e.Code) [[unlikely]]
          return WrongTerminal(c, e.Code, read, f->Nont);
        break;
      }
      case kNontEdge:
        if (e.Code < 1 || e.Code > lang.Nonterminals.Max) [[unlikely]]
          return kBadNonterminalCode;
        f->Edge = e.Next;
        f->Node = e.Node;
        st = PushFrame(c, depth, e.Code);
        if (st != kOk) [[unlikely]]
          return st;
        f = &c.Frames[depth - 1];  // go on with the frame just pushed
        edge = f->Edge;
        node = f->Node;
        continue;
      case kActionEdge:
        st = SemRunDecoded(c, e.Code);
        if (st != kOk) [[unlikely]]
          return ActionFailed(c, st, e.Code, f->Nont);
        break;
      case kOutTermEdge:
        st = OutTWrite(c, e.Code);
        if (st != kOk) [[unlikely]]
          return st;
        break;
      case kEndEdge: {
        bool valid = false;
        const NontEntry& n = lang.Nonterminals[f->Nont];
        if (n.DLRF == 0) {  // most production ends: the next terminal is looked at, no more
          int32_t t = 0;
          st = LexTermAhead(c, t, 1);
          if (st != kOk) [[unlikely]]
            return st;
          TraceCheck(c, t);
        } else {
          st = ValidView(c, n.DLRF, valid);
          if (st != kOk) [[unlikely]]
            return st;
        }
        if (!valid) {
          edge = 0;
          continue;
        }
        // A new left-recursive round needs a source terminal since the previous one began;
        // the first round may follow a production that read nothing (a list's empty base).
        if (f->RoundStart != kNoRound && c.Consumed == f->RoundStart) [[unlikely]] {
          return RoundWithoutProgress(c, f->Nont);
        }
        f->RoundStart = c.Consumed;
        edge = n.RecEdgeRoot;
        node = n.RecNodeRoot;
        continue;
      }
      default:
        return kBadEdgeType;
    }
    node = e.Node;
    edge = e.Next;
  }
}

Status ValidView(Compilation& c, int32_t view, bool& valid) {
  return ViewHolds(c, view, valid);
}

Status LexMatchTerm(Compilation& c, int32_t term) {
  int32_t read = 0;
  Status st = LexReadTerm(c, read);
  if (st != kOk) return st;
  return LexMatchTerm(c, term, read);
}

Status LexMatchTerm(Compilation& c, int32_t term, int32_t read) {
  if (read == term) return kOk;
  gDiag.Kind = kDiagSyntax;
  gDiag.Place = LastRead(c);
  gDiag.Found = read;
  gDiag.Wanted = term;
  return kWrongTerminal;
}
