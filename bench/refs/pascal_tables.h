// Decision trees and DLRF views as the analysis numbers them, for the reference
// translators' trace lines. Written by bench_nodemap -h; do not edit.
#pragma once
#include "refs/trace.h"

// clang-format off
static const char* const kPTermNames[] = {"", "id", "num", "str", "semi", "plus", "minus", "times", "rpar", "comma", "lpar", "assign", "eq", "ne", "lt", "le", "gt", "ge", "colon", "dot", "kdiv", "kmod", "kand", "kor", "kthen", "kdo", "kelse", "kend", "kbegin", "kif", "kwhile", "kwrite", "kvar", "kprogram", "kinteger", "kstring", "eoi"};
constexpr int kPTermCount = 37;
enum : int32_t {
  T_id = 1,
  T_num = 2,
  T_str = 3,
  T_semi = 4,
  T_plus = 5,
  T_minus = 6,
  T_times = 7,
  T_rpar = 8,
  T_comma = 9,
  T_lpar = 10,
  T_assign = 11,
  T_eq = 12,
  T_ne = 13,
  T_lt = 14,
  T_le = 15,
  T_gt = 16,
  T_ge = 17,
  T_colon = 18,
  T_dot = 19,
  T_kdiv = 20,
  T_kmod = 21,
  T_kand = 22,
  T_kor = 23,
  T_kthen = 24,
  T_kdo = 25,
  T_kelse = 26,
  T_kend = 27,
  T_kbegin = 28,
  T_kif = 29,
  T_kwhile = 30,
  T_kwrite = 31,
  T_kvar = 32,
  T_kprogram = 33,
  T_kinteger = 34,
  T_kstring = 35,
  T_eoi = 36,
};

// Decls, top list
static const DNode kPTreeDecls[] = {
    {3, 28, 17, -1, 0},  // kbegin -> edge 17 end of #3
    {1, 32, 14, -1, 0},  // kvar -> edge 14 (kvar)
};
static const DTree kPDecls = {kPTreeDecls, 2};

// DLRF of VarList
static const VNode kPViewRowsVarList[] = {
    {1, 1, 2},  // id
    {9, -1, 0},  // comma
    {18, -1, 0},  // colon
};
static const VTree kPDlrfVarList = {kPViewRowsVarList, 1};

// DLRF of IdList
static const VNode kPViewRowsIdList[] = {
    {9, 1, 1},  // comma
    {1, -1, 0},  // id
};
static const VTree kPDlrfIdList = {kPViewRowsIdList, 1};

// Type, top list
static const DNode kPTreeType[] = {
    {9, 34, 40, -1, 0},  // kinteger -> edge 40 (kinteger)
    {11, 35, 43, -1, 0},  // kstring -> edge 43 (kstring)
};
static const DTree kPType = {kPTreeType, 2};

// DLRF of Stmts
static const VNode kPViewRowsStmts[] = {
    {4, 1, 5},  // semi
    {1, -1, 0},  // id
    {28, -1, 0},  // kbegin
    {29, -1, 0},  // kif
    {30, -1, 0},  // kwhile
    {31, -1, 0},  // kwrite
};
static const VTree kPDlrfStmts = {kPViewRowsStmts, 1};

// Stmt, top list
static const DNode kPTreeStmt[] = {
    {31, 1, 61, -1, 0},  // id -> edge 61 {nl}
    {13, 28, 110, -1, 0},  // kbegin -> edge 110 [Block]
    {19, 29, 61, -1, 0},  // kif -> edge 61 {nl}
    {24, 30, 61, -1, 0},  // kwhile -> edge 61 {nl}
    {29, 31, 61, -1, 0},  // kwrite -> edge 61 {nl}
};
static const DTree kPStmt = {kPTreeStmt, 5};

// Stmt, after edge 61 {nl}
static const DNode kPTreeStmt_E61[] = {
    {46, 1, 0, 4, 2},  // id -> undecided
    {34, 29, 68, -1, 0},  // kif -> edge 68 (kif)
    {39, 30, 87, -1, 0},  // kwhile -> edge 87 (kwhile)
    {44, 31, 99, -1, 0},  // kwrite -> edge 99 (kwrite)
    {48, 10, 65, -1, 0},  // lpar -> edge 65 [Call]
    {47, 11, 62, -1, 0},  // assign -> edge 62 [Assign]
};
static const DTree kPStmt_E61 = {kPTreeStmt_E61, 4};

// Stmt, after edge 61 {nl} edge 68 (kif) edge 69 <oif> edge 70 {sp} edge 71 <olpar> edge 72 {sp} edge 73 [Cond] edge 74 (kthen) edge 75 <orpar> edge 76 {open} edge 77 [Stmt] edge 78 {close}
static const DNode kPTreeStmt_E78[] = {
    {56, 4, 79, -1, 0},  // semi -> edge 79 end of #16
    {49, 26, 0, 4, 5},  // kelse -> undecided
    {62, 27, 79, -1, 0},  // kend -> edge 79 end of #16
    {55, 36, 79, -1, 0},  // eoi -> edge 79 end of #16
    {50, 1, 80, -1, 0},  // id -> edge 80 (kelse)
    {51, 28, 80, -1, 0},  // kbegin -> edge 80 (kelse)
    {52, 29, 80, -1, 0},  // kif -> edge 80 (kelse)
    {53, 30, 80, -1, 0},  // kwhile -> edge 80 (kelse)
    {54, 31, 80, -1, 0},  // kwrite -> edge 80 (kelse)
};
static const DTree kPStmt_E78 = {kPTreeStmt_E78, 4};

// DLRF of Args
static const VNode kPViewRowsArgs[] = {
    {9, 1, 4},  // comma
    {1, -1, 0},  // id
    {2, -1, 0},  // num
    {3, -1, 0},  // str
    {10, -1, 0},  // lpar
};
static const VTree kPDlrfArgs = {kPViewRowsArgs, 1};

// Cond, recursive tree, top list
static const DNode kPTreeCond_Rec[] = {
    {68, 22, 137, -1, 0},  // kand -> edge 137 (kand)
    {73, 23, 142, -1, 0},  // kor -> edge 142 (kor)
};
static const DTree kPCond_Rec = {kPTreeCond_Rec, 2};

// DLRF of Cond
static const VNode kPViewRowsCond[] = {
    {22, 2, 4},  // kand
    {23, 6, 4},  // kor
    {1, -1, 0},  // id
    {2, -1, 0},  // num
    {3, -1, 0},  // str
    {10, -1, 0},  // lpar
    {1, -1, 0},  // id
    {2, -1, 0},  // num
    {3, -1, 0},  // str
    {10, -1, 0},  // lpar
};
static const VTree kPDlrfCond = {kPViewRowsCond, 2};

// Relop, top list
static const DNode kPTreeRelop[] = {
    {78, 12, 151, -1, 0},  // eq -> edge 151 (eq)
    {83, 13, 155, -1, 0},  // ne -> edge 155 (ne)
    {88, 14, 159, -1, 0},  // lt -> edge 159 (lt)
    {93, 15, 163, -1, 0},  // le -> edge 163 (le)
    {98, 16, 167, -1, 0},  // gt -> edge 167 (gt)
    {103, 17, 171, -1, 0},  // ge -> edge 171 (ge)
};
static const DTree kPRelop = {kPTreeRelop, 6};

// Expr, recursive tree, top list
static const DNode kPTreeExpr_Rec[] = {
    {108, 5, 177, -1, 0},  // plus -> edge 177 (plus)
    {113, 6, 182, -1, 0},  // minus -> edge 182 (minus)
};
static const DTree kPExpr_Rec = {kPTreeExpr_Rec, 2};

// DLRF of Expr
static const VNode kPViewRowsExpr[] = {
    {5, 2, 4},  // plus
    {6, 6, 4},  // minus
    {1, -1, 0},  // id
    {2, -1, 0},  // num
    {3, -1, 0},  // str
    {10, -1, 0},  // lpar
    {1, -1, 0},  // id
    {2, -1, 0},  // num
    {3, -1, 0},  // str
    {10, -1, 0},  // lpar
};
static const VTree kPDlrfExpr = {kPViewRowsExpr, 2};

// Term, recursive tree, top list
static const DNode kPTreeTerm_Rec[] = {
    {118, 7, 189, -1, 0},  // times -> edge 189 (times)
    {123, 20, 194, -1, 0},  // kdiv -> edge 194 (kdiv)
    {128, 21, 199, -1, 0},  // kmod -> edge 199 (kmod)
};
static const DTree kPTerm_Rec = {kPTreeTerm_Rec, 3};

// DLRF of Term
static const VNode kPViewRowsTerm[] = {
    {7, 3, 4},  // times
    {20, 7, 4},  // kdiv
    {21, 11, 4},  // kmod
    {1, -1, 0},  // id
    {2, -1, 0},  // num
    {3, -1, 0},  // str
    {10, -1, 0},  // lpar
    {1, -1, 0},  // id
    {2, -1, 0},  // num
    {3, -1, 0},  // str
    {10, -1, 0},  // lpar
    {1, -1, 0},  // id
    {2, -1, 0},  // num
    {3, -1, 0},  // str
    {10, -1, 0},  // lpar
};
static const VTree kPDlrfTerm = {kPViewRowsTerm, 3};

// Factor, top list
static const DNode kPTreeFactor[] = {
    {133, 1, 204, -1, 0},  // id -> edge 204 (id)
    {156, 2, 215, -1, 0},  // num -> edge 215 (num)
    {178, 3, 218, -1, 0},  // str -> edge 218 (str)
    {200, 10, 221, -1, 0},  // lpar -> edge 221 (lpar)
};
static const DTree kPFactor = {kPTreeFactor, 4};

// Factor, after edge 204 (id) edge 205 {w}
static const DNode kPTreeFactor_E205[] = {
    {211, 4, 206, -1, 0},  // semi -> edge 206 end of #42
    {217, 5, 206, -1, 0},  // plus -> edge 206 end of #42
    {222, 6, 206, -1, 0},  // minus -> edge 206 end of #42
    {227, 7, 206, -1, 0},  // times -> edge 206 end of #42
    {232, 8, 206, -1, 0},  // rpar -> edge 206 end of #42
    {254, 9, 206, -1, 0},  // comma -> edge 206 end of #42
    {205, 10, 207, -1, 0},  // lpar -> edge 207 (lpar)
    {259, 12, 206, -1, 0},  // eq -> edge 206 end of #42
    {265, 13, 206, -1, 0},  // ne -> edge 206 end of #42
    {271, 14, 206, -1, 0},  // lt -> edge 206 end of #42
    {277, 15, 206, -1, 0},  // le -> edge 206 end of #42
    {283, 16, 206, -1, 0},  // gt -> edge 206 end of #42
    {289, 17, 206, -1, 0},  // ge -> edge 206 end of #42
    {295, 20, 206, -1, 0},  // kdiv -> edge 206 end of #42
    {300, 21, 206, -1, 0},  // kmod -> edge 206 end of #42
    {305, 22, 206, -1, 0},  // kand -> edge 206 end of #42
    {310, 23, 206, -1, 0},  // kor -> edge 206 end of #42
    {315, 24, 206, -1, 0},  // kthen -> edge 206 end of #42
    {321, 25, 206, -1, 0},  // kdo -> edge 206 end of #42
    {327, 26, 206, -1, 0},  // kelse -> edge 206 end of #42
    {333, 27, 206, -1, 0},  // kend -> edge 206 end of #42
    {210, 36, 206, -1, 0},  // eoi -> edge 206 end of #42
};
static const DTree kPFactor_E205 = {kPTreeFactor_E205, 22};

// clang-format on
