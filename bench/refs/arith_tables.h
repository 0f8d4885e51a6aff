// Decision trees and DLRF views as the analysis numbers them, for the reference
// translators' trace lines. Written by bench_nodemap -h; do not edit.
#pragma once
#include "refs/trace.h"

// clang-format off
static const char* const kATermNames[] = {"", "num", "plus", "minus", "times", "lpar", "rpar", "eoi"};
constexpr int kATermCount = 8;
enum : int32_t {
  T_num = 1,
  T_plus = 2,
  T_minus = 3,
  T_times = 4,
  T_lpar = 5,
  T_rpar = 6,
  T_eoi = 7,
};

// Expr, recursive tree, top list
static const DNode kATreeExpr_Rec[] = {
    {1, 2, 3, -1, 0},  // plus -> edge 3 (plus)
    {2, 3, 8, -1, 0},  // minus -> edge 8 (minus)
};
static const DTree kAExpr_Rec = {kATreeExpr_Rec, 2};

// DLRF of Expr
static const VNode kAViewRowsExpr[] = {
    {2, -1, 0},  // plus
    {3, -1, 0},  // minus
};
static const VTree kADlrfExpr = {kAViewRowsExpr, 2};

// DLRF of Term
static const VNode kAViewRowsTerm[] = {
    {4, -1, 0},  // times
};
static const VTree kADlrfTerm = {kAViewRowsTerm, 1};

// Factor, top list
static const DNode kATreeFactor[] = {
    {3, 1, 20, -1, 0},  // num -> edge 20 (num)
    {4, 5, 23, -1, 0},  // lpar -> edge 23 (lpar)
};
static const DTree kAFactor = {kATreeFactor, 2};

// clang-format on
