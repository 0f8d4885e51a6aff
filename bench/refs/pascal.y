/* Parser of the Pascal-like workload for the flex + bison reference translator: C-like text,
   and on standard output the lines Quillop prints. The rules follow the shared beginnings of
   the language's productions, so that every action sits where Quillop runs it; each
   production's end prints the test of its nonterminal's left-recursive continuation, and a rule
   that stands for a decision prints that decision's steps once it has shifted its first
   terminal. */
%code requires {
#include "refs/yyref.h"
}
%code {
#include "refs/pascal_tables.h"

extern int yychar;  // bison's lookahead token, YYEMPTY while it holds none
static Trace gTr{kPTermNames, kPTermCount};
static int gDecls = gTr.AddTree(kPDecls);
static int gType = gTr.AddTree(kPType);
static int gStmt = gTr.AddTree(kPStmt);
static int gStmtNl = gTr.AddTree(kPStmt_E61);
static int gStmtElse = gTr.AddTree(kPStmt_E78);
static int gCondRec = gTr.AddTree(kPCond_Rec);
static int gRelop = gTr.AddTree(kPRelop);
static int gExprRec = gTr.AddTree(kPExpr_Rec);
static int gTermRec = gTr.AddTree(kPTerm_Rec);
static int gFactor = gTr.AddTree(kPFactor);
static int gFactorId = gTr.AddTree(kPFactor_E205);
static OutBuf gOut;
static int gStatus;
static int32_t gIndent;  // the register g0

static int yylex();
static void yyerror(const char*) { gStatus = 59; }
#define LA [](int k) { return RefLa(k, yychar, YYEMPTY); }
#define DECIDE(tree, ...) YyDecide(gTr, tree, {__VA_ARGS__}, yychar, YYEMPTY)
#define OUT(s) gOut.Put(s, sizeof(s) - 1)

static void End() { gTr.Valid(nullptr, 2, LA); }
static bool Valid(const VTree& view) { return gTr.Valid(&view, 2, LA); }
static void W(const RawToken* t) { YyW(gOut, *t, T_num, T_str); }
static void Nl() { YyNl(gOut, gIndent); }
// The two decisions before a statement that begins with {nl}, and the {nl} between them.
static void StmtStart(int32_t first) {
  DECIDE(gStmt, first);
  Nl();
  DECIDE(gStmtNl, first);
}
}

%define api.value.type {RawToken*}
%token TK_id TK_num TK_str TK_semi TK_plus TK_minus TK_times TK_rpar TK_comma TK_lpar
%token TK_assign TK_eq TK_ne TK_lt TK_le TK_gt TK_ge TK_colon TK_dot TK_kdiv TK_kmod TK_kand
%token TK_kor TK_kthen TK_kdo TK_kelse TK_kend TK_kbegin TK_kif TK_kwhile TK_kwrite TK_kvar
%token TK_kprogram TK_kinteger TK_kstring TK_eoi
%expect 1

%%
program:  TK_kprogram           { gIndent = 0; OUT("void "); }
          TK_id                 { W($3); }
          TK_semi decls block TK_dot { Nl(); }
          TK_eoi                { End(); }
          ;
decls:    %empty                { gTr.Decide(gDecls, LA); End(); }
          | TK_kvar             { DECIDE(gDecls, T_kvar); }
            varlist             { End(); }
          ;
varlist:  vardecl               { Valid(kPDlrfVarList); }
          | varlist vardecl     { Valid(kPDlrfVarList); }
          ;
vardecl:  { Nl(); } idlist TK_colon { OUT(": "); } type TK_semi { OUT(";"); End(); }
          ;
idlist:   TK_id                 { W($1); Valid(kPDlrfIdList); }
          | idlist TK_comma TK_id { OUT(", "); W($3); Valid(kPDlrfIdList); }
          ;
type:     TK_kinteger           { DECIDE(gType, T_kinteger); OUT("int"); End(); }
          | TK_kstring          { DECIDE(gType, T_kstring); OUT("char*"); End(); }
          ;
block:    TK_kbegin             { Nl(); OUT("{"); gIndent += 2; }
          stmts TK_kend         { gIndent -= 2; Nl(); OUT("}"); End(); }
          ;
stmts:    stmt                  { Valid(kPDlrfStmts); }
          | stmts TK_semi stmt  { Valid(kPDlrfStmts); }
          ;
stmt:     TK_kbegin             { DECIDE(gStmt, T_kbegin); Nl(); OUT("{"); gIndent += 2; }
          stmts TK_kend         { gIndent -= 2; Nl(); OUT("}"); End(); End(); }
          | TK_id               { StmtStart(T_id); W($1); }
            idrest              { End(); OUT(";"); End(); }
          | TK_kif              { StmtStart(T_kif); OUT("if ( "); }
            cond TK_kthen       { OUT(")"); gIndent += 2; }
            stmt                { gIndent -= 2; }
            elsepart            { End(); }
          | TK_kwhile           { StmtStart(T_kwhile); OUT("while ( "); }
            cond TK_kdo         { OUT(")"); gIndent += 2; }
            stmt                { gIndent -= 2; End(); }
          | TK_kwrite           { StmtStart(T_kwrite); OUT("printf "); }
            TK_lpar             { OUT("( "); }
            args TK_rpar        { OUT(");"); End(); }
          ;
idrest:   TK_assign             { OUT("= "); }
          expr
          | TK_lpar             { OUT("( "); }
            args TK_rpar        { OUT(")"); }
          ;
elsepart: %empty                { gTr.Decide(gStmtElse, LA); }
          | TK_kelse            { DECIDE(gStmtElse, T_kelse); Nl(); OUT("else"); gIndent += 2; }
            stmt                { gIndent -= 2; }
          ;
args:     expr                  { Valid(kPDlrfArgs); }
          | args TK_comma       { OUT(", "); }
            expr                { Valid(kPDlrfArgs); }
          ;
cond:     rel                   { if (Valid(kPDlrfCond)) gTr.Decide(gCondRec, LA); }
          | cond TK_kand        { OUT("&& "); }
            rel                 { if (Valid(kPDlrfCond)) gTr.Decide(gCondRec, LA); }
          | cond TK_kor         { OUT("|| "); }
            rel                 { if (Valid(kPDlrfCond)) gTr.Decide(gCondRec, LA); }
          ;
rel:      expr relop expr       { End(); }
          ;
relop:    TK_eq                 { DECIDE(gRelop, T_eq); OUT("== "); End(); }
          | TK_ne               { DECIDE(gRelop, T_ne); OUT("!= "); End(); }
          | TK_lt               { DECIDE(gRelop, T_lt); OUT("< "); End(); }
          | TK_le               { DECIDE(gRelop, T_le); OUT("<= "); End(); }
          | TK_gt               { DECIDE(gRelop, T_gt); OUT("> "); End(); }
          | TK_ge               { DECIDE(gRelop, T_ge); OUT(">= "); End(); }
          ;
expr:     term                  { if (Valid(kPDlrfExpr)) gTr.Decide(gExprRec, LA); }
          | expr TK_plus        { OUT("+ "); }
            term                { if (Valid(kPDlrfExpr)) gTr.Decide(gExprRec, LA); }
          | expr TK_minus       { OUT("- "); }
            term                { if (Valid(kPDlrfExpr)) gTr.Decide(gExprRec, LA); }
          ;
term:     factor                { if (Valid(kPDlrfTerm)) gTr.Decide(gTermRec, LA); }
          | term TK_times       { OUT("* "); }
            factor              { if (Valid(kPDlrfTerm)) gTr.Decide(gTermRec, LA); }
          | term TK_kdiv        { OUT("/ "); }
            factor              { if (Valid(kPDlrfTerm)) gTr.Decide(gTermRec, LA); }
          | term TK_kmod        { OUT("% "); }
            factor              { if (Valid(kPDlrfTerm)) gTr.Decide(gTermRec, LA); }
          ;
factor:   TK_id                 { DECIDE(gFactor, T_id); W($1); gTr.Decide(gFactorId, LA); }
          callrest              { End(); }
          | TK_num              { DECIDE(gFactor, T_num); W($1); End(); }
          | TK_str              { DECIDE(gFactor, T_str); W($1); End(); }
          | TK_lpar             { DECIDE(gFactor, T_lpar); OUT("( "); }
            expr TK_rpar        { OUT(") "); End(); }
          ;
callrest: %empty
          | TK_lpar             { OUT("( "); }
            args TK_rpar        { OUT(") "); }
          ;
%%

static_assert(TK_id == kYyBase + T_id && TK_eoi == kYyBase + T_eoi);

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
