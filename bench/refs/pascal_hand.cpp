// Hand-written translator of the Pascal-like workload (bench/lang/pascal.lng) into C-like text,
// printing on standard output exactly the lines Quillop prints. Recursive descent with one
// function per nonterminal and left recursion as loops; decisions and production-end tests go
// through the tables of pascal_tables.h, which hold Quillop's node numbers.
#include "refs/hand.h"
#include "refs/pascal_tables.h"
#include "refs/trace.h"

namespace {

// Words are looked up as keywords while scanning, and the resulting tokens drive a one-pass
// translation: Parser writes the C-like text as soon as it recognises each piece and builds no
// tree. Decide and Valid only look ahead, so a branch still has to consume its terminals. A
// failing method returns 59 for an unexpected decision or 60 for a wrong terminal, and callers
// pass that up at once. The shared indent takes effect when Nl starts a line, so it must be
// changed before that call.
int32_t Keyword(const char* s, uint32_t n) {
  // Comparing n bytes is enough because each case lists only words of exactly that length. The
  // comparison is case-sensitive, so "Begin" is an ordinary identifier.
  auto is = [&](const char* k) { return memcmp(s, k, n) == 0; };
  switch (n) {
    case 2:
      if (is("if")) return T_kif;
      if (is("do")) return T_kdo;
      if (is("or")) return T_kor;
      break;
    case 3:
      if (is("end")) return T_kend;
      if (is("var")) return T_kvar;
      if (is("div")) return T_kdiv;
      if (is("mod")) return T_kmod;
      if (is("and")) return T_kand;
      break;
    case 4:
      if (is("then")) return T_kthen;
      if (is("else")) return T_kelse;
      break;
    case 5:
      if (is("begin")) return T_kbegin;
      if (is("while")) return T_kwhile;
      if (is("write")) return T_kwrite;
      break;
    case 6:
      if (is("string")) return T_kstring;
      break;
    case 7:
      if (is("program")) return T_kprogram;
      if (is("integer")) return T_kinteger;
      break;
  }
  return 0;
}

int Scan(Input& in, Token& t) {
  in.SkipWhite();
  const char* p = in.P;
  unsigned char c = static_cast<unsigned char>(*p);
  int len = 1;
  switch (c) {
    case ';':
      t.Term = T_semi;
      break;
    case ',':
      t.Term = T_comma;
      break;
    case '.':
      t.Term = T_dot;
      break;
    case '(':
      t.Term = T_lpar;
      break;
    case ')':
      t.Term = T_rpar;
      break;
    case '+':
      t.Term = T_plus;
      break;
    case '-':
      t.Term = T_minus;
      break;
    case '*':
      t.Term = T_times;
      break;
    case '=':
      t.Term = T_eq;
      break;
    case ':':
      if (p[1] == '=') {
        t.Term = T_assign;
        len = 2;
      } else {
        t.Term = T_colon;
      }
      break;
    case '<':
      // The two-character forms are tested first; otherwise "<=" would split into T_lt and T_eq.
      // At the end of the input p[1] is the sentinel, which matches neither.
      if (p[1] == '=') {
        t.Term = T_le;
        len = 2;
      } else if (p[1] == '>') {
        t.Term = T_ne;
        len = 2;
      } else {
        t.Term = T_lt;
      }
      break;
    case '>':
      if (p[1] == '=') {
        t.Term = T_ge;
        len = 2;
      } else {
        t.Term = T_gt;
      }
      break;
    case '\'':
      t.Term = T_str;
      // There is no escape for the delimiter: 'it''s' gives two string tokens, "it" and "s".
      return ScanString(in, t, '\'');
    case kEndByte:
      t.Term = T_eoi;
      return 0;  // not consumed: the end repeats
    default:
      if (IsLetter(c)) {
        // The status is checked first because ScanWord fills in Text and Len only on success, and
        // Keyword reads both.
        if (int st = ScanWord(in, t)) return st;
        int32_t k = Keyword(t.Text, t.Len);
        t.Term = k != 0 ? k : T_id;
        return 0;
      }
      if (IsDigit(c)) {
        t.Term = T_num;
        return ScanNumber(in, t);
      }
      return 55;
  }
  in.P += len;
  return 0;
}

using Queue = TokenQueue<Scan>;
// Two terminals are needed where a name begins both an assignment and a call: only the ":=" or "("
// behind it tells them apart.
constexpr int kLookahead = 2;

struct Parser {
  Queue& q;
  OutBuf& out;
  Trace tr{kPTermNames, kPTermCount};
  int decls = tr.AddTree(kPDecls);
  int type = tr.AddTree(kPType);
  int stmt = tr.AddTree(kPStmt);
  int stmtAfterNl = tr.AddTree(kPStmt_E61);
  int stmtElse = tr.AddTree(kPStmt_E78);
  int condRec = tr.AddTree(kPCond_Rec);
  int relop = tr.AddTree(kPRelop);
  int exprRec = tr.AddTree(kPExpr_Rec);
  int termRec = tr.AddTree(kPTerm_Rec);
  int factor = tr.AddTree(kPFactor);
  int factorAfterId = tr.AddTree(kPFactor_E205);
  int32_t indent = 0;  // the register g0

  auto La() {
    return [this](int k) { return q.La(k); };
  }
  int32_t Decide(int tree) { return tr.Decide(tree, La()); }
  bool Valid(const VTree* view) { return tr.Valid(view, kLookahead, La()); }
  // Used by productions without a loop. The list and operator methods end on a failed Valid
  // instead, so they return without calling this.
  void End() { tr.Valid(nullptr, kLookahead, La()); }
  bool Match(int32_t term) { return q.Next().Term == term; }

  // The actions.
  void W(const Token& t) {
    // A string gets double quotes in place of the source's single ones, and a number is printed
    // from its wrapped value, so leading zeros vanish: 007 becomes 7.
    switch (t.Term) {
      case T_num:
        out.Int(t.Int);
        break;
      case T_str:
        out.Putc('"');
        out.Put(t.Text, t.Len);
        out.Putc('"');
        break;
      default:
        out.Put(t.Text, t.Len);
        break;
    }
    out.Putc(' ');
  }
  void Nl() {
    out.Putc('\n');
    // The indentation belongs to the line about to be written, which is why callers use Nl before
    // their text and not after it.
    out.Spaces(static_cast<uint32_t>(indent < 0 ? -indent : indent));
  }
  void Text(const char* s, size_t n) { out.Put(s, n); }
  template <size_t N>
  void Text(const char (&s)[N]) {
    // N counts the terminating zero of the literal, which must not reach the output.
    out.Put(s, N - 1);
  }

  int Program() {
    if (!Match(T_kprogram)) return 60;
    indent = 0;
    Text("void ");
    const Token& name = q.Next();
    if (name.Term != T_id) return 60;
    W(name);
    if (!Match(T_semi)) return 60;
    if (int st = Decls()) return st;
    if (int st = Block()) return st;
    if (!Match(T_dot)) return 60;
    // Ends the line of the closing brace, since Block writes nothing after it.
    Nl();
    if (!Match(T_eoi)) return 60;
    End();
    return 0;
  }
  int Decls() {
    int32_t pick = Decide(decls);
    if (pick == 14) {  // (kvar)[VarList]
      q.Next();
      if (int st = VarList()) return st;
    } else if (pick != 17) {  // the empty production
      return 59;
    }
    End();
    return 0;
  }
  int VarList() {
    do {
      if (int st = VarDecl()) return st;
    } while (Valid(&kPDlrfVarList));
    return 0;
  }
  int VarDecl() {
    Nl();
    // W puts a space after each name, so "x, y: integer;" comes out as "x , y : int;", with the
    // type still last as in the source.
    if (int st = IdList()) return st;
    if (!Match(T_colon)) return 60;
    Text(": ");
    if (int st = Type()) return st;
    if (!Match(T_semi)) return 60;
    Text(";");
    End();
    return 0;
  }
  int IdList() {
    const Token& first = q.Next();
    if (first.Term != T_id) return 60;
    W(first);
    while (Valid(&kPDlrfIdList)) {
      q.Next();
      Text(", ");
      const Token& t = q.Next();
      if (t.Term != T_id) return 60;
      W(t);
    }
    return 0;
  }
  int Type() {
    int32_t pick = Decide(type);
    if (pick == 40) {
      Text("int");
    } else if (pick == 43) {
      Text("char*");
    } else {
      return 59;
    }
    // The type word is dropped unchecked, as Decide has already identified it by peeking.
    q.Next();
    End();
    return 0;
  }
  int Block() {
    if (!Match(T_kbegin)) return 60;
    Nl();
    Text("{");
    // Raised only after the opening brace is written and lowered before the closing one, so both
    // braces stand at the outer level and the statements two columns further in.
    indent += 2;
    if (int st = Stmts()) return st;
    if (!Match(T_kend)) return 60;
    indent -= 2;
    Nl();
    Text("}");
    End();
    return 0;
  }
  int Stmts() {
    if (int st = Stmt()) return st;
    while (Valid(&kPDlrfStmts)) {
      // The semicolon separates statements and is not copied: Stmt writes its own where one is
      // due, and a block gets none. Once it is taken, another Stmt must succeed.
      q.Next();
      if (int st = Stmt()) return st;
    }
    return 0;
  }
  int Inner() {
    // The status is held back so that the indentation is restored on failure too. A block used as
    // a body is indented as a whole: under an if at column 0, its braces stand at 2 and its
    // statements at 4.
    indent += 2;
    int st = Stmt();
    indent -= 2;
    return st;
  }
  int Stmt() {
    // A block is split off first because it starts its own line; the Nl below is shared by the
    // other statements and would otherwise leave an extra line before the brace.
    int32_t pick = Decide(stmt);
    if (pick == 110) {  // [Block]
      if (int st = Block()) return st;
      End();
      return 0;
    }
    if (pick != 61) return 59;
    Nl();
    switch (Decide(stmtAfterNl)) {
      case 62:  // [Assign]<osemi>
        if (int st = Assign()) return st;
        Text(";");
        break;
      case 65:  // [Call]<osemi>
        if (int st = Call()) return st;
        Text(";");
        break;
      case 68: {  // (kif)...(kthen)...[Stmt], then (kelse)...[Stmt] or the end
        q.Next();
        // The condition ends with a space of its own, so ")" needs none before it: "if x > 0 then"
        // becomes "if ( x > 0 )".
        Text("if ( ");
        if (int st = Cond()) return st;
        if (!Match(T_kthen)) return 60;
        Text(")");
        if (int st = Inner()) return st;
        // Asked only after the inner statement is complete, so with nested ifs the innermost one
        // gets the first chance to take an else. Edge 79 ends the statement without consuming
        // anything.
        int32_t tail = Decide(stmtElse);
        if (tail == 80) {
          q.Next();
          Nl();
          Text("else");
          if (int st = Inner()) return st;
        } else if (tail != 79) {
          return 59;
        }
        break;
      }
      case 87:  // (kwhile)...(kdo)...[Stmt]
        q.Next();
        Text("while ( ");
        if (int st = Cond()) return st;
        if (!Match(T_kdo)) return 60;
        Text(")");
        if (int st = Inner()) return st;
        break;
      case 99:  // (kwrite)(lpar)[Args](rpar)
        q.Next();
        Text("printf ");
        if (!Match(T_lpar)) return 60;
        Text("( ");
        if (int st = Args()) return st;
        if (!Match(T_rpar)) return 60;
        Text(");");
        break;
      default:
        return 59;
    }
    End();
    return 0;
  }
  int Assign() {
    W(q.Next());
    if (!Match(T_assign)) return 60;
    Text("= ");
    if (int st = Expr()) return st;
    End();
    return 0;
  }
  int Call() {
    W(q.Next());
    if (!Match(T_lpar)) return 60;
    Text("( ");
    if (int st = Args()) return st;
    if (!Match(T_rpar)) return 60;
    // No space follows, since Stmt adds the ";" directly. A call inside an expression goes through
    // Factor, which does write one.
    Text(")");
    End();
    return 0;
  }
  int Args() {
    // At least one argument is parsed before the loop looks for more.
    if (int st = Expr()) return st;
    while (Valid(&kPDlrfArgs)) {
      q.Next();
      Text(", ");
      if (int st = Expr()) return st;
    }
    return 0;
  }
  int Cond() {
    if (int st = Rel()) return st;
    while (Valid(&kPDlrfCond)) {
      int32_t pick = Decide(condRec);
      if (pick == 137) {
        Text("&& ");
      } else if (pick == 142) {
        Text("|| ");
      } else {
        return 59;
      }
      q.Next();
      if (int st = Rel()) return st;
    }
    return 0;
  }
  int Rel() {
    if (int st = Expr()) return st;
    // The operator is mandatory and not repeated: a condition such as "x" alone fails in Relop,
    // and a chain like "a < b < c" is not taken here.
    if (int st = Relop()) return st;
    if (int st = Expr()) return st;
    End();
    return 0;
  }
  int Relop() {
    switch (Decide(relop)) {
      case 151:
        Text("== ");
        break;
      case 155:
        Text("!= ");
        break;
      case 159:
        Text("< ");
        break;
      case 163:
        Text("<= ");
        break;
      case 167:
        Text("> ");
        break;
      case 171:
        Text(">= ");
        break;
      default:
        return 59;
    }
    q.Next();
    End();
    return 0;
  }
  int Expr() {
    if (int st = Term()) return st;
    while (Valid(&kPDlrfExpr)) {
      // Valid only says that the loop goes on; this second look picks the operator. Its text is
      // written before the terminal is consumed, which keeps the output infix.
      int32_t pick = Decide(exprRec);
      if (pick == 177) {
        Text("+ ");
      } else if (pick == 182) {
        Text("- ");
      } else {
        return 59;
      }
      q.Next();
      if (int st = Term()) return st;
    }
    return 0;
  }
  int Term() {
    if (int st = Factor()) return st;
    while (Valid(&kPDlrfTerm)) {
      // The words div and mod turn into "/" and "%", so "a div 2 mod 3" is written as "a / 2 % 3".
      switch (Decide(termRec)) {
        case 189:
          Text("* ");
          break;
        case 194:
          Text("/ ");
          break;
        case 199:
          Text("% ");
          break;
        default:
          return 59;
      }
      q.Next();
      if (int st = Factor()) return st;
    }
    return 0;
  }
  int Factor() {
    switch (Decide(factor)) {
      case 204:  // (id){w}, then (lpar)[Args](rpar) or the end
        // The name must be consumed before the second decision, whose lookahead starts at the
        // terminal behind it. Edge 207 is a call with arguments; 206 leaves the plain name as the
        // whole factor.
        W(q.Next());
        switch (Decide(factorAfterId)) {
          case 206:
            break;
          case 207:
            q.Next();
            Text("( ");
            if (int st = Args()) return st;
            if (!Match(T_rpar)) return 60;
            Text(") ");
            break;
          default:
            return 59;
        }
        break;
      case 215:  // (num){w}
      case 218:  // (str){w}
        W(q.Next());
        break;
      case 221:  // (lpar)[Expr](rpar)
        q.Next();
        Text("( ");
        if (int st = Expr()) return st;
        if (!Match(T_rpar)) return 60;
        Text(") ");
        break;
      default:
        return 59;
    }
    End();
    return 0;
  }
};

int Run(Queue& q, OutBuf& out) {
  // Only the two references are given; the trace, the tree indices and the indentation come from
  // their default initialisers.
  Parser p{q, out};
  return p.Program();
}

}  // namespace

REF_MAIN(Queue, Run)
