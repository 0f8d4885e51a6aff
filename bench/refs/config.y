/* Parser of the config workload (lookahead 3) for the flex + bison reference translator, with
   on standard output the lines Quillop prints. Quillop decides among the entry kinds by three
   terminals; here the kinds share their first two terminals and the third tells them apart, so
   an entry's rule prints the decision's steps when it is reduced (or, for the kinds with nested
   parts, once it has shifted the third terminal), before anything else of that entry. */
%code requires {
#include "refs/yyref.h"
}
%code {
#include "refs/config_tables.h"

extern int yychar;  // bison's lookahead token, YYEMPTY while it holds none
static Trace gTr{kCTermNames, kCTermCount};
static int gEntry = gTr.AddTree(kCEntry_E10);
static int gItem = gTr.AddTree(kCItem);
static int gExprRec = gTr.AddTree(kCExpr_Rec);
static int gFactor = gTr.AddTree(kCFactor);
static OutBuf gOut;
static int gStatus;
static int32_t gIndent;  // the register g0

static int yylex();
static void yyerror(const char*) { gStatus = 59; }
#define LA [](int k) { return RefLa(k, yychar, YYEMPTY); }
#define DECIDE(tree, ...) YyDecide(gTr, tree, {__VA_ARGS__}, yychar, YYEMPTY)
#define OUT(s) gOut.Put(s, sizeof(s) - 1)

static void End() { gTr.Valid(nullptr, 3, LA); }
static bool Valid(const VTree& view) { return gTr.Valid(&view, 3, LA); }
static void W(const RawToken* t) { YyW(gOut, *t, T_num, T_str); }
static void Nl() { YyNl(gOut, gIndent); }
// A simple entry "key: value;" of one kind, written once it is complete.
template <size_t N>
static void Simple(const char (&shape)[N], const RawToken* key, const RawToken* value) {
  DECIDE(gEntry, T_id, T_colon, value->Term);
  Nl();
  gOut.Put(shape, N - 1);
  W(key);
  OUT("= ");
  W(value);
  OUT(";");
  End();
  End();
}
}

%define api.value.type {RawToken*}
%token TK_id TK_num TK_str TK_colon TK_assign TK_semi TK_comma TK_lbrace TK_rbrace TK_lbrack
%token TK_rbrack TK_lpar TK_rpar TK_plus TK_minus TK_times TK_eoi

%%
doc:      { gIndent = 0; } entries TK_eoi { Nl(); End(); }
          ;
entries:  entry                 { Valid(kCDlrfEntries); }
          | entries entry       { Valid(kCDlrfEntries); }
          ;
entry:    TK_id TK_colon TK_num TK_semi   { Simple("int ", $1, $3); }
          | TK_id TK_colon TK_str TK_semi { Simple("const char* ", $1, $3); }
          | TK_id TK_colon TK_id TK_semi  { Simple("auto ", $1, $3); }
          | TK_id TK_colon TK_lbrace
                                { DECIDE(gEntry, T_id, T_colon, T_lbrace);
                                  Nl(); OUT("struct "); W($1); OUT("{"); gIndent += 2; }
            entries TK_rbrace   { gIndent -= 2; Nl(); OUT("};"); End(); End(); }
          | TK_id TK_colon TK_lbrack
                                { DECIDE(gEntry, T_id, T_colon, T_lbrack);
                                  Nl(); OUT("int[] "); W($1); OUT("= { "); }
            items TK_rbrack TK_semi { OUT("};"); End(); End(); }
          | TK_id TK_assign     { DECIDE(gEntry, T_id, T_assign); Nl(); W($1); OUT("= "); }
            expr TK_semi        { OUT(";"); End(); End(); }
          ;
items:    item                  { Valid(kCDlrfItems); }
          | items TK_comma      { OUT(", "); }
            item                { Valid(kCDlrfItems); }
          ;
item:     TK_num                { DECIDE(gItem, T_num); W($1); End(); }
          | TK_str              { DECIDE(gItem, T_str); W($1); End(); }
          | TK_id               { DECIDE(gItem, T_id); W($1); End(); }
          ;
expr:     term                  { if (Valid(kCDlrfExpr)) gTr.Decide(gExprRec, LA); }
          | expr TK_plus        { OUT("+ "); }
            term                { if (Valid(kCDlrfExpr)) gTr.Decide(gExprRec, LA); }
          | expr TK_minus       { OUT("- "); }
            term                { if (Valid(kCDlrfExpr)) gTr.Decide(gExprRec, LA); }
          ;
term:     factor                { Valid(kCDlrfTerm); }
          | term TK_times       { OUT("* "); }
            factor              { Valid(kCDlrfTerm); }
          ;
factor:   TK_num                { DECIDE(gFactor, T_num); W($1); End(); }
          | TK_id               { DECIDE(gFactor, T_id); W($1); End(); }
          | TK_lpar             { DECIDE(gFactor, T_lpar); OUT("( "); }
            expr TK_rpar        { OUT(") "); End(); }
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
