/* Parser of the arith workload for the flex + bison reference translator: postfix output,
   and on standard output the lines Quillop prints. Each production's end prints the test of
   its nonterminal's left-recursive continuation, as Quillop's parser does at that point; a rule
   that stands for a decision prints that decision's steps once it has shifted its first
   terminal. */
%code {
#include "refs/arith_tables.h"
#include "refs/yyref.h"

extern int yychar;  // bison's lookahead token, YYEMPTY while it holds none
static Trace gTr{kATermNames, kATermCount};
static int gFactor = gTr.AddTree(kAFactor);
static int gExprRec = gTr.AddTree(kAExpr_Rec);
static OutBuf gOut;
static int gStatus;

static int yylex();
static void yyerror(const char*) { gStatus = 59; }
#define LA [](int k) { return RefLa(k, yychar, YYEMPTY); }
#define DECIDE(tree, ...) YyDecide(gTr, tree, {__VA_ARGS__}, yychar, YYEMPTY)

static void ExprEnd() {
  if (gTr.Valid(&kADlrfExpr, 1, LA)) gTr.Decide(gExprRec, LA);
}
static void TermEnd() { gTr.Valid(&kADlrfTerm, 1, LA); }
static void End() { gTr.Valid(nullptr, 1, LA); }
}

%code requires {
#include "refs/yyref.h"
}
%define api.value.type {RawToken*}
%token TK_num TK_plus TK_minus TK_times TK_lpar TK_rpar TK_eoi

%%
start:  expr TK_eoi
        ;
expr:   term                    { ExprEnd(); }
        | expr TK_plus term     { gOut.Put("+ ", 2); ExprEnd(); }
        | expr TK_minus term    { gOut.Put("- ", 2); ExprEnd(); }
        ;
term:   factor                  { TermEnd(); }
        | term TK_times factor  { gOut.Put("* ", 2); TermEnd(); }
        ;
factor: TK_num                  { DECIDE(gFactor, T_num); gOut.Int($1->Int); gOut.Putc(' '); End(); }
        | TK_lpar               { DECIDE(gFactor, T_lpar); }
          expr TK_rpar          { End(); }
        ;
%%

static_assert(TK_num == kYyBase + T_num && TK_eoi == kYyBase + T_eoi);

static int yylex() {
  if (gYyq.GaveEoi) return 0;
  RawToken& t = gYyq.Pop();
  if (t.Term == T_eoi) gYyq.GaveEoi = true;
  yylval = &t;
  return t.Term == 0 ? YYUNDEF : kYyBase + t.Term;
}

int main(int argc, char** argv) {
  gEoiTerm = T_eoi;
  return YyMain(argc, argv, gOut, yyparse, gStatus);
}
