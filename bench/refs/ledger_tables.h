// Decision trees and DLRF views as the analysis numbers them, for the reference
// translators' trace lines. Written by bench_nodemap -h; do not edit.
#pragma once
#include "refs/trace.h"

// clang-format off
static const char* const kLTermNames[] = {"", "id", "num", "str", "colon", "arrow", "assign", "semi", "lbrace", "rbrace", "lpar", "rpar", "plus", "minus", "times", "kgroup", "eoi"};
constexpr int kLTermCount = 17;
enum : int32_t {
  T_id = 1,
  T_num = 2,
  T_str = 3,
  T_colon = 4,
  T_arrow = 5,
  T_assign = 6,
  T_semi = 7,
  T_lbrace = 8,
  T_rbrace = 9,
  T_lpar = 10,
  T_rpar = 11,
  T_plus = 12,
  T_minus = 13,
  T_times = 14,
  T_kgroup = 15,
  T_eoi = 16,
};

// DLRF of Items
static const VNode kLViewRowsItems[] = {
    {1, 2, 3},  // id
    {15, 11, 1},  // kgroup
    {4, 5, 2},  // colon
    {5, 7, 1},  // arrow
    {6, 8, 3},  // assign
    {2, -1, 0},  // num
    {3, -1, 0},  // str
    {1, -1, 0},  // id
    {1, -1, 0},  // id
    {2, -1, 0},  // num
    {10, -1, 0},  // lpar
    {1, 12, 1},  // id
    {8, -1, 0},  // lbrace
};
static const VTree kLDlrfItems = {kLViewRowsItems, 2};

// Item, top list
static const DNode kLTreeItem[] = {
    {1, 1, 10, -1, 0},  // id -> edge 10 (id)
    {11, 15, 26, -1, 0},  // kgroup -> edge 26 (kgroup)
};
static const DTree kLItem = {kLTreeItem, 2};

// Item, after edge 10 (id)
static const DNode kLTreeItem_E10[] = {
    {14, 4, 11, -1, 0},  // colon -> edge 11 (colon)
    {19, 5, 20, -1, 0},  // arrow -> edge 20 (arrow)
    {22, 6, 34, -1, 0},  // assign -> edge 34 (assign)
};
static const DTree kLItem_E10 = {kLTreeItem_E10, 3};

// Item, after edge 10 (id) edge 11 (colon)
static const DNode kLTreeItem_E11[] = {
    {37, 2, 12, -1, 0},  // num -> edge 12 (num)
    {43, 3, 16, -1, 0},  // str -> edge 16 (str)
};
static const DTree kLItem_E11 = {kLTreeItem_E11, 2};

// Sum, recursive tree, top list
static const DNode kLTreeSum_Rec[] = {
    {49, 12, 42, -1, 0},  // plus -> edge 42 (plus)
    {66, 13, 47, -1, 0},  // minus -> edge 47 (minus)
};
static const DTree kLSum_Rec = {kLTreeSum_Rec, 2};

// DLRF of Sum
static const VNode kLViewRowsSum[] = {
    {12, 2, 3},  // plus
    {13, 20, 3},  // minus
    {1, 5, 6},  // id
    {2, 11, 6},  // num
    {10, 17, 3},  // lpar
    {0, -1, 0},  // (lambda)
    {7, -1, 0},  // semi
    {11, -1, 0},  // rpar
    {12, -1, 0},  // plus
    {13, -1, 0},  // minus
    {14, -1, 0},  // times
    {0, -1, 0},  // (lambda)
    {7, -1, 0},  // semi
    {11, -1, 0},  // rpar
    {12, -1, 0},  // plus
    {13, -1, 0},  // minus
    {14, -1, 0},  // times
    {1, -1, 0},  // id
    {2, -1, 0},  // num
    {10, -1, 0},  // lpar
    {1, 23, 6},  // id
    {2, 29, 6},  // num
    {10, 35, 3},  // lpar
    {0, -1, 0},  // (lambda)
    {7, -1, 0},  // semi
    {11, -1, 0},  // rpar
    {12, -1, 0},  // plus
    {13, -1, 0},  // minus
    {14, -1, 0},  // times
    {0, -1, 0},  // (lambda)
    {7, -1, 0},  // semi
    {11, -1, 0},  // rpar
    {12, -1, 0},  // plus
    {13, -1, 0},  // minus
    {14, -1, 0},  // times
    {1, -1, 0},  // id
    {2, -1, 0},  // num
    {10, -1, 0},  // lpar
};
static const VTree kLDlrfSum = {kLViewRowsSum, 2};

// DLRF of Prod
static const VNode kLViewRowsProd[] = {
    {14, 1, 3},  // times
    {1, 4, 6},  // id
    {2, 10, 6},  // num
    {10, 16, 3},  // lpar
    {0, -1, 0},  // (lambda)
    {7, -1, 0},  // semi
    {11, -1, 0},  // rpar
    {12, -1, 0},  // plus
    {13, -1, 0},  // minus
    {14, -1, 0},  // times
    {0, -1, 0},  // (lambda)
    {7, -1, 0},  // semi
    {11, -1, 0},  // rpar
    {12, -1, 0},  // plus
    {13, -1, 0},  // minus
    {14, -1, 0},  // times
    {1, -1, 0},  // id
    {2, -1, 0},  // num
    {10, -1, 0},  // lpar
};
static const VTree kLDlrfProd = {kLViewRowsProd, 1};

// Atom, top list
static const DNode kLTreeAtom[] = {
    {83, 1, 62, -1, 0},  // id -> edge 62 (id)
    {108, 2, 59, -1, 0},  // num -> edge 59 (num)
    {133, 10, 65, -1, 0},  // lpar -> edge 65 (lpar)
};
static const DTree kLAtom = {kLTreeAtom, 3};

// clang-format on
