// Decision trees and DLRF views as the analysis numbers them, for the reference
// translators' trace lines. Written by bench_nodemap -h; do not edit.
#pragma once
#include "refs/trace.h"

// clang-format off
static const char* const kCTermNames[] = {"", "id", "num", "str", "colon", "assign", "semi", "comma", "lbrace", "rbrace", "lbrack", "rbrack", "lpar", "rpar", "plus", "minus", "times", "eoi"};
constexpr int kCTermCount = 18;
enum : int32_t {
  T_id = 1,
  T_num = 2,
  T_str = 3,
  T_colon = 4,
  T_assign = 5,
  T_semi = 6,
  T_comma = 7,
  T_lbrace = 8,
  T_rbrace = 9,
  T_lbrack = 10,
  T_rbrack = 11,
  T_lpar = 12,
  T_rpar = 13,
  T_plus = 14,
  T_minus = 15,
  T_times = 16,
  T_eoi = 17,
};

// DLRF of Entries
static const VNode kCViewRowsEntries[] = {
    {1, 1, 2},  // id
    {4, 3, 5},  // colon
    {5, 8, 3},  // assign
    {1, -1, 0},  // id
    {2, -1, 0},  // num
    {3, -1, 0},  // str
    {8, -1, 0},  // lbrace
    {10, -1, 0},  // lbrack
    {1, -1, 0},  // id
    {2, -1, 0},  // num
    {12, -1, 0},  // lpar
};
static const VTree kCDlrfEntries = {kCViewRowsEntries, 1};

// Entry, after edge 10 {nl}
static const DNode kCTreeEntry_E10[] = {
    {1, 1, 0, 1, 2},  // id -> undecided
    {2, 4, 0, 3, 5},  // colon -> undecided
    {8, 5, 21, -1, 0},  // assign -> edge 21 [SetEntry]
    {5, 1, 15, -1, 0},  // id -> edge 15 [RefEntry]
    {3, 2, 11, -1, 0},  // num -> edge 11 [IntEntry]
    {4, 3, 13, -1, 0},  // str -> edge 13 [StrEntry]
    {6, 8, 17, -1, 0},  // lbrace -> edge 17 [ObjEntry]
    {7, 10, 19, -1, 0},  // lbrack -> edge 19 [ListEntry]
};
static const DTree kCEntry_E10 = {kCTreeEntry_E10, 1};

// DLRF of Items
static const VNode kCViewRowsItems[] = {
    {7, 1, 3},  // comma
    {1, 4, 3},  // id
    {2, 7, 3},  // num
    {3, 10, 3},  // str
    {0, -1, 0},  // (lambda)
    {7, -1, 0},  // comma
    {11, -1, 0},  // rbrack
    {0, -1, 0},  // (lambda)
    {7, -1, 0},  // comma
    {11, -1, 0},  // rbrack
    {0, -1, 0},  // (lambda)
    {7, -1, 0},  // comma
    {11, -1, 0},  // rbrack
};
static const VTree kCDlrfItems = {kCViewRowsItems, 1};

// Item, top list
static const DNode kCTreeItem[] = {
    {12, 1, 112, -1, 0},  // id -> edge 112 (id)
    {19, 2, 106, -1, 0},  // num -> edge 106 (num)
    {26, 3, 109, -1, 0},  // str -> edge 109 (str)
};
static const DTree kCItem = {kCTreeItem, 3};

// Expr, recursive tree, top list
static const DNode kCTreeExpr_Rec[] = {
    {33, 14, 117, -1, 0},  // plus -> edge 117 (plus)
    {50, 15, 122, -1, 0},  // minus -> edge 122 (minus)
};
static const DTree kCExpr_Rec = {kCTreeExpr_Rec, 2};

// DLRF of Expr
static const VNode kCViewRowsExpr[] = {
    {14, 2, 3},  // plus
    {15, 20, 3},  // minus
    {1, 5, 6},  // id
    {2, 11, 6},  // num
    {12, 17, 3},  // lpar
    {0, -1, 0},  // (lambda)
    {6, -1, 0},  // semi
    {13, -1, 0},  // rpar
    {14, -1, 0},  // plus
    {15, -1, 0},  // minus
    {16, -1, 0},  // times
    {0, -1, 0},  // (lambda)
    {6, -1, 0},  // semi
    {13, -1, 0},  // rpar
    {14, -1, 0},  // plus
    {15, -1, 0},  // minus
    {16, -1, 0},  // times
    {1, -1, 0},  // id
    {2, -1, 0},  // num
    {12, -1, 0},  // lpar
    {1, 23, 6},  // id
    {2, 29, 6},  // num
    {12, 35, 3},  // lpar
    {0, -1, 0},  // (lambda)
    {6, -1, 0},  // semi
    {13, -1, 0},  // rpar
    {14, -1, 0},  // plus
    {15, -1, 0},  // minus
    {16, -1, 0},  // times
    {0, -1, 0},  // (lambda)
    {6, -1, 0},  // semi
    {13, -1, 0},  // rpar
    {14, -1, 0},  // plus
    {15, -1, 0},  // minus
    {16, -1, 0},  // times
    {1, -1, 0},  // id
    {2, -1, 0},  // num
    {12, -1, 0},  // lpar
};
static const VTree kCDlrfExpr = {kCViewRowsExpr, 2};

// DLRF of Term
static const VNode kCViewRowsTerm[] = {
    {16, 1, 3},  // times
    {1, 4, 6},  // id
    {2, 10, 6},  // num
    {12, 16, 3},  // lpar
    {0, -1, 0},  // (lambda)
    {6, -1, 0},  // semi
    {13, -1, 0},  // rpar
    {14, -1, 0},  // plus
    {15, -1, 0},  // minus
    {16, -1, 0},  // times
    {0, -1, 0},  // (lambda)
    {6, -1, 0},  // semi
    {13, -1, 0},  // rpar
    {14, -1, 0},  // plus
    {15, -1, 0},  // minus
    {16, -1, 0},  // times
    {1, -1, 0},  // id
    {2, -1, 0},  // num
    {12, -1, 0},  // lpar
};
static const VTree kCDlrfTerm = {kCViewRowsTerm, 1};

// Factor, top list
static const DNode kCTreeFactor[] = {
    {67, 1, 137, -1, 0},  // id -> edge 137 (id)
    {91, 2, 134, -1, 0},  // num -> edge 134 (num)
    {115, 12, 140, -1, 0},  // lpar -> edge 140 (lpar)
};
static const DTree kCFactor = {kCTreeFactor, 3};

// clang-format on
