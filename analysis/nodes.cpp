#include "analysis/analysis.h"
#include "driver/console.h"
#include "driver/diag.h"

namespace {

void SetTerm(const Language& lang, NodePlace& place, int32_t depth, int32_t term) {
  int32_t pos = lang.Lookahead - depth;
  if (pos >= 0 && pos < 6) place.Terms[pos] = term;
}

void RecordConflict(const Language& lang, NodePlace& place, int32_t term, int32_t holder,
                    int32_t wanter) {
  lang.Ses->Diag.Kind = kDiagNotKind;
  lang.Ses->Diag.Nont = place.Nont;
  lang.Ses->Diag.Recursive = place.Recursive;
  lang.Ses->Diag.PathLen = place.PathLen < kDiagPathMax ? place.PathLen : kDiagPathMax;
  for (int32_t i = 0; i < lang.Ses->Diag.PathLen; ++i) lang.Ses->Diag.Path[i] = place.Path[i];
  SetTerm(lang, place, 1, term);
  lang.Ses->Diag.TermLen = lang.Lookahead;
  for (int32_t i = 0; i < lang.Ses->Diag.TermLen && i < 6; ++i)
    lang.Ses->Diag.Terms[i] = place.Terms[i];
  lang.Ses->Diag.MemberA = holder;
  lang.Ses->Diag.MemberB = wanter;
}

}  // namespace

Status NodeNew(Language& lang, int32_t* link) {
  static constexpr TableRoom kRoom{"Nodes", "a decision node", "the decision trees need more than",
                                   "nodes"};
  return TableTake(lang.Nodes, lang.Ses->Diag, &kRoom, kTooManyNodes, *link);
}

namespace {

// Inserts a node (term, label) at the cell, in front of the node the cell holds.
Status InsertAt(Language& lang, int32_t* cell, int32_t term, int32_t label, int32_t& node) {
  int32_t follower = *cell;
  Status st = NodeNew(lang, cell);
  if (st != kOk) return st;
  Node& n = lang.Nodes[*cell];
  n.Altr = follower;
  n.Next = 0;
  n.Edge = label;
  n.Term = term;
  node = *cell;
  return kOk;
}

}  // namespace

Status NodeIns(Language& lang, int32_t* head, int32_t term, int32_t label, int32_t& node) {
  Status st = CheckEdge(lang, label);
  if (st != kOk) return st;
  if (term == 0) term = lang.EoiCode;
  if (term == 0) {
    node = 0;
    return kOk;
  }
  int32_t* cell = head;
  while (*cell != 0 && lang.Nodes[*cell].Term < term) cell = &lang.Nodes[*cell].Altr;
  if (*cell != 0 && lang.Nodes[*cell].Term == term) {
    node = *cell;
    return kOk;
  }
  return InsertAt(lang, cell, term, label, node);
}

Status NodeFromView(Language& lang, NodePlace& place, int32_t* head, int32_t view, int32_t label,
                    int32_t depth, int32_t cont, int32_t pdlrf, int32_t ext) {
  Status st = CheckEdge(lang, label);
  if (st == kOk) st = CheckEdge(lang, cont);
  if (st == kOk) st = ViewCheck(lang, view);
  if (st != kOk) return st;
  if (view == 0 || depth == 0) return kOk;
  if (!lang.Views.Exists()) {
    ConPuts(lang.Ses->Con, "*** NodeFromView 2 ***\n View node storage\n");
    return kNotAllocated;
  }
  int32_t* cell = head;  // the walk over the node list goes on from view to view
  for (int32_t v = view; v != 0; v = lang.Views[v].Altr) {
    st = ViewCheck(lang, v);
    if (st != kOk) return st;
    const int32_t t = lang.Views[v].Term;
    if (t == 0) {
      if (pdlrf != 0) {
        // A lambda at the top of the PureDLRF view itself would follow that same view at the
        // same depth again and again: the left-recursive rest can be empty.
        if (view == pdlrf) {
          lang.Ses->Diag.Kind = kDiagNotKind;
          lang.Ses->Diag.ChainLen = 0;
          for (int32_t n = 1; n <= lang.Nonterminals.Last; ++n) {
            if (lang.Nonterminals[n].PureDLRF == pdlrf) lang.Ses->Diag.EndOwner = n;
          }
          DiagText(lang.Ses->Diag,
                   "a left-recursive production of %s can go on without reading a terminal, "
                   "so %s could repeat without end",
                   lang.Nonterminals[lang.Ses->Diag.EndOwner].Name,
                   lang.Nonterminals[lang.Ses->Diag.EndOwner].Name);
          return kNotKindAny;
        }
        st = NodeFromView(lang, place, head, pdlrf, label, depth, cont, pdlrf, ext);
        if (st != kOk) return st;
      }
      if (cont != 0) {
        st = NodeWide(lang, place, head, cont, label, depth);
      } else if (lang.EoiCode != 0) {
        int32_t n = 0;
        st = NodeIns(lang, head, lang.EoiCode, label, n);
      }
      if (st != kOk) return st;
      continue;
    }
    // The node last entered in this list, when it sorts before this one, is a nearer start than
    // the head: the members of a list of n nonterminals then enter their strings in order.
    if (cell == head && place.FingerHead == head && place.FingerNode != 0 &&
        lang.Nodes[place.FingerNode].Term < t) {
      cell = &lang.Nodes[place.FingerNode].Altr;
    }
    while (*cell != 0 && lang.Nodes[*cell].Term < t) cell = &lang.Nodes[*cell].Altr;
    int32_t n = *cell;
    if (n != 0 && lang.Nodes[n].Term == t) {
      if (lang.Nodes[n].Edge != label) {
        if (depth == 1) {
          if (ext == 0) {
            RecordConflict(lang, place, t, lang.Nodes[n].Edge, label);
            return kNotKindGiven;
          }
          continue;  // the member entered first keeps this lookahead
        }
        lang.Nodes[n].Edge = 0;
      }
    } else {
      st = InsertAt(lang, cell, t, label, n);
      if (st != kOk) return st;
    }
    place.FingerHead = head;
    place.FingerNode = n;
    SetTerm(lang, place, depth, t);
    st = NodeFromView(lang, place, &lang.Nodes[n].Next, lang.Views[v].Next, label, depth - 1, cont,
                      pdlrf, ext);
    if (st != kOk) return st;
  }
  return kOk;
}

namespace {

// NodeWide and NodeNarrow: enter the lookahead strings of every member from `edge` to the end
// of its list, under `label` (wide) or under each member's own number (narrow).
Status EnterMembers(Language& lang, NodePlace& place, int32_t* head, int32_t edge, int32_t label,
                    int32_t depth, bool narrow) {
  Status st = CheckEdge(lang, edge);
  if (st == kOk && !narrow) st = CheckEdge(lang, label);
  if (st != kOk) return st;
  if (depth == 0) return kOk;
  // The terminal members come first, by increasing code, and what follows each one goes into
  // lists below this one: the walk for each goes on from the node of the one before, which
  // keeps a list of n terminal members from costing n^2.
  int32_t* from = head;
  int32_t fromCode = 0;
  for (int32_t m = edge; m != 0; m = lang.Edges[m].Altr) {
    if (CheckEdge(lang, m) != kOk) return kBadEdgeCode;
    const Edge e = lang.Edges[m];
    const int32_t l = narrow ? m : label;
    if (e.WhoAmI != kTermEdge || e.Code <= fromCode) from = head;
    switch (e.WhoAmI) {
      case kTermEdge: {
        int32_t n = 0;
        st = NodeIns(lang, from, e.Code, l, n);
        SetTerm(lang, place, depth, e.Code);
        if (st == kOk && n != 0) {
          from = &lang.Nodes[n].Altr;
          fromCode = e.Code;
          st = NodeWide(lang, place, &lang.Nodes[n].Next, e.Next, l, depth - 1);
        }
        break;
      }
      case kNontEdge: {
        const NontEntry& nt = lang.Nonterminals[e.Code];
        st = NodeFromView(lang, place, head, nt.First, l, depth, e.Next, nt.PureDLRF, 0);
        break;
      }
      case kActionEdge:
      case kOutTermEdge:
        st = NodeWide(lang, place, head, e.Next, l, depth);
        break;
      case kEndEdge: {
        const NontEntry& owner = lang.Nonterminals[lang.Productions[e.Code].Nont];
        st = NodeFromView(lang, place, head, owner.Follow, l, depth, 0, 0, lang.Extended);
        break;
      }
      default:
        ConPuts(lang.Ses->Con, narrow ? "*** NodeNarrow ***\n" : "*** NodeWide ***\n");
        return kBadEdgeCode;
    }
    if (st != kOk) return st;
  }
  return kOk;
}

}  // namespace

Status NodeWide(Language& lang, NodePlace& place, int32_t* head, int32_t edge, int32_t label,
                int32_t depth) {
  return EnterMembers(lang, place, head, edge, label, depth, false);
}

Status NodeNarrow(Language& lang, NodePlace& place, int32_t* head, int32_t edge, int32_t depth) {
  return EnterMembers(lang, place, head, edge, 0, depth, true);
}

Status MakeNodeTree(Language& lang, NodePlace& place, int32_t* head, int32_t edge) {
  if (!lang.Nonterminals.Exists()) {
    ConPuts(lang.Ses->Con, "*** MakeNodeTree ***\n Nonterminal info space\n");
    return kNotAllocated;
  }
  Status st = CheckEdge(lang, edge);
  if (st != kOk) return st;
  // The first NodeNarrow of a list enters every member from there to the end of the list. The
  // calls for the later members would enter the same strings under the same labels again and
  // change nothing, so they are left out: they made a list of n members cost n^3.
  bool entered = false;
  for (int32_t m = edge; m != 0; m = lang.Edges[m].Altr) {
    if (!entered && (lang.AllAheads || lang.Edges[m].Altr != 0)) {
      entered = true;
      st = NodeNarrow(lang, place, head, m, lang.Lookahead);
      if (st != kOk) return st;
    }
    if (place.PathLen < kDiagPathMax) place.Path[place.PathLen] = m;
    ++place.PathLen;
    st = MakeNodeTree(lang, place, &lang.Edges[m].Node, lang.Edges[m].Next);
    --place.PathLen;
    if (st != kOk) return st;
  }
  return kOk;
}

Status NodeRebuild(Language& lang, NodePlace& place) {
  if (!lang.Nonterminals.Exists()) {
    ConPuts(lang.Ses->Con, "*** NodeRebuild ***\n Nonterminal info storage\n");
    return kNotAllocated;
  }
  for (int32_t n = 1; n <= lang.Nonterminals.Last; ++n) {
    NontEntry& e = lang.Nonterminals[n];
    place.Nont = n;
    place.Recursive = 0;
    place.PathLen = 0;
    Status st = MakeNodeTree(lang, place, &e.NodeRoot, e.EdgeRoot);
    if (st != kOk) return st;
    if (e.RecEdgeRoot != 0) {
      place.Recursive = 1;
      place.PathLen = 0;
      st = MakeNodeTree(lang, place, &e.RecNodeRoot, e.RecEdgeRoot);
      if (st != kOk) return st;
    }
  }
  return kOk;
}
