// Hand-written translator of the arith workload (bench/lang/arith.lng): postfix output, and on
// standard output exactly the lines Quillop prints. Recursive descent, one function per
// nonterminal, left recursion as loops; the trace comes from the tables of arith_tables.h.
#include "refs/arith_tables.h"
#include "refs/hand.h"
#include "refs/trace.h"

namespace {

int Scan(Input& in, Token& t) {
  in.SkipWhite();
  unsigned char c = static_cast<unsigned char>(*in.P);
  switch (c) {
    case '+':
      t.Term = T_plus;
      break;
    case '-':
      t.Term = T_minus;
      break;
    case '*':
      t.Term = T_times;
      break;
    case '(':
      t.Term = T_lpar;
      break;
    case ')':
      t.Term = T_rpar;
      break;
    case kEndByte:
      t.Term = T_eoi;
      return 0;  // not consumed: the end repeats
    default:
      if (IsDigit(c)) {
        t.Term = T_num;
        return ScanNumber(in, t);
      }
      if (IsLetter(c)) {  // an identifier, for which the language has no terminal
        t.Term = 0;
        return ScanWord(in, t);
      }
      return 55;
  }
  ++in.P;
  return 0;
}

using Queue = TokenQueue<Scan>;

struct Parser {
  Queue& q;
  OutBuf& out;
  Trace tr{kATermNames, kATermCount};
  int factor = tr.AddTree(kAFactor);
  int exprRec = tr.AddTree(kAExpr_Rec);

  auto LaFn() {
    return [this](int k) { return q.La(k); };
  }
  bool Match(int32_t term) { return q.Next().Term == term; }

  int Expr() {
    if (int st = Term()) return st;
    while (tr.Valid(&kADlrfExpr, 1, LaFn())) {
      int32_t pick = tr.Decide(exprRec, LaFn());
      if (pick < 0) return 59;
      q.Next();
      if (int st = Term()) return st;
      out.Put(pick == 3 ? "+ " : "- ", 2);
    }
    return 0;
  }
  int Term() {
    if (int st = Factor()) return st;
    while (tr.Valid(&kADlrfTerm, 1, LaFn())) {
      q.Next();
      if (int st = Factor()) return st;
      out.Put("* ", 2);
    }
    return 0;
  }
  int Factor() {
    int32_t pick = tr.Decide(factor, LaFn());
    if (pick == 20) {  // (num){wnum}
      out.Int(q.Next().Int);
      out.Putc(' ');
    } else if (pick == 23) {  // (lpar)[Expr](rpar)
      q.Next();
      if (int st = Expr()) return st;
      if (!Match(T_rpar)) return 60;
    } else {
      return 59;
    }
    tr.Valid(nullptr, 1, LaFn());
    return 0;
  }
};

int Run(Queue& q, OutBuf& out) {
  Parser p{q, out};
  return p.Expr();
}

}  // namespace

REF_MAIN(Queue, Run)
