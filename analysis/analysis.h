// Grammar analysis: production lines and edge trees, follow trees, lookahead views, decision
// trees and the kind test. Link cells (int32_t*) point at a field holding the first member of
// a sibling list: a nonterminal's root fields or an entry's Next/Altr/Node field. Tables never
// move, so such pointers stay valid while entries are added.
#pragma once

#include "driver/context.h"
#include "driver/diag.h"
#include "driver/language.h"

// ---- Productions and edge trees ----

Status ProdLine(Language& lang, const char* line);
// Closes [Productions]: follow trees, views, decision trees and the kind test.
Status ProdLeave(Context& ctx, LanguageHandle handle);
Status ProdNew(Language& lang, const char* text, int32_t nont, int32_t& prod);
Status ProdIns(Language& lang, int32_t* head, const char* rightSide, int32_t prod);
// Reads the item at the start of `text`; `rest` points just after its closing character.
Status EdgeScan(Language& lang, const char* text, const char*& rest, int32_t& code, int32_t& kind);
Status EdgeNew(Language& lang, int32_t* link);
// Finds or inserts, at its sorted place, the edge (kind, code) of the list at `head`.
Status EdgeIns(Language& lang, int32_t* head, int32_t code, int32_t kind, int32_t& edge);
// Frees the index of the sibling lists (driver/language.h) once the trees are complete.
void EdgeIndexFree(Language& lang);
Status EdgeCopy(Language& lang, int32_t* head, int32_t source);
Status EdgeFol(Language& lang, int32_t edge);
Status MkFolEdge(Language& lang);
Status CheckEdge(const Language& lang, int32_t edge);

// ---- Lookahead views ----

// Continuation stack of a view walk; each walk gets it by value (a new cell on push).
struct ContStack {
  int32_t Edge;
  const ContStack* Below;
  int32_t Height;  // cells from this one down: Below's Height + 1, 1 for the bottom cell
};

// The work state of the view walks of one analysis run (analysis/walkmemo.h).
struct ViewWalk;

Status ViewCheck(const Language& lang, int32_t view);
Status ViewNew(Language& lang, int32_t* link);
Status ViewIns(Language& lang, int32_t* head, int32_t term, int32_t& view);
Status ViewCopyTree(Language& lang, int32_t* head, int32_t source);
Status ViewMakeOne(Language& lang, ViewWalk& walk, int32_t edge, int32_t* head, int32_t depth,
                   const ContStack* stack, int32_t follow);
Status ViewMakeAll(Language& lang, ViewWalk& walk);

// ---- Decision nodes and the kind test ----

// Where the construction of one analysis run stands, for the diagnostic of a conflict: the
// nonterminal, the edges leading to the list and the lookahead string entered so far, by
// position.
struct NodePlace {
  int32_t Nont;
  int32_t Recursive;
  int32_t Path[kDiagPathMax];
  int32_t PathLen;
  int32_t Terms[6];
  // The node last entered by a view and the list it is in (a list only grows).
  const int32_t* FingerHead;
  int32_t FingerNode;
};

Status NodeNew(Language& lang, int32_t* link);
// `node` is 0 when term is 0 and the language has no end-of-input terminal.
Status NodeIns(Language& lang, int32_t* head, int32_t term, int32_t label, int32_t& node);
Status NodeFromView(Language& lang, NodePlace& place, int32_t* head, int32_t view, int32_t label,
                    int32_t depth, int32_t cont, int32_t pdlrf, int32_t ext);
Status NodeWide(Language& lang, NodePlace& place, int32_t* head, int32_t edge, int32_t label,
                int32_t depth);
Status NodeNarrow(Language& lang, NodePlace& place, int32_t* head, int32_t edge, int32_t depth);
Status MakeNodeTree(Language& lang, NodePlace& place, int32_t* head, int32_t edge);
Status NodeRebuild(Language& lang, NodePlace& place);
