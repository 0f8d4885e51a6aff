// Hand-written translator of the config workload (bench/lang/config.lng, lookahead 3), printing
// on standard output exactly the lines Quillop prints. An entry's kind shows only in its third
// terminal, so the decision among the entry kinds looks three terminals ahead.
#include "refs/config_tables.h"
#include "refs/hand.h"
#include "refs/trace.h"

namespace {

// Returns 0 with t.Term set, or 55 for a byte that starts no token. Since the end token can be
// scanned repeatedly, the parser may look three terminals ahead even at the last entry.
int Scan(Input& in, Token& t) {
  in.SkipWhite();
  const char* p = in.P;
  unsigned char c = static_cast<unsigned char>(*p);
  int len = 1;
  switch (c) {
    case ':':
      // One byte more separates := from a plain colon; without this test "a := 1" would scan as a
      // colon followed by an error on '='.
      if (p[1] == '=') {
        t.Term = T_assign;
        len = 2;
      } else {
        t.Term = T_colon;
      }
      break;
    case ';':
      t.Term = T_semi;
      break;
    case ',':
      t.Term = T_comma;
      break;
    case '{':
      t.Term = T_lbrace;
      break;
    case '}':
      t.Term = T_rbrace;
      break;
    case '[':
      t.Term = T_lbrack;
      break;
    case ']':
      t.Term = T_rbrack;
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
    case '"':
      t.Term = T_str;
      return ScanString(in, t, '"');
    case kEndByte:
      t.Term = T_eoi;
      return 0;  // not consumed: the end repeats
    default:
      if (IsLetter(c)) {
        t.Term = T_id;
        return ScanWord(in, t);
      }
      if (IsDigit(c)) {
        t.Term = T_num;
        return ScanNumber(in, t);
      }
      return 55;
  }
  // Reached only by the punctuation cases; strings, words and numbers have returned from their own
  // scanners.
  in.P += len;
  return 0;
}

using Queue = TokenQueue<Scan>;
constexpr int kLookahead = 3;

struct Parser {
  Queue& q;
  OutBuf& out;
  Trace tr{kCTermNames, kCTermCount};
  // These initializers call tr, so tr must stay declared above them. The results are the handles
  // that Decide takes.
  int entry = tr.AddTree(kCEntry_E10);
  int item = tr.AddTree(kCItem);
  int exprRec = tr.AddTree(kCExpr_Rec);
  int factor = tr.AddTree(kCFactor);
  int32_t indent = 0;  // the register g0

  auto La() {
    return [this](int k) { return q.La(k); };
  }
  bool Valid(const VTree* view) { return tr.Valid(view, kLookahead, La()); }
  // The result is dropped: the call is made for the trace, so its place and number matter to the
  // printed lines.
  void End() { tr.Valid(nullptr, kLookahead, La()); }
  // Consumes the token even when it does not match; callers give up with 60.
  bool Match(int32_t term) { return q.Next().Term == term; }

  void W(const Token& t) {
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
  // Writes a terminal's value that must be of the given kind.
  bool WOf(int32_t term) {
    const Token& t = q.Next();
    if (t.Term != term) return false;
    W(t);
    return true;
  }
  void Nl() {
    out.Putc('\n');
    // A negative indent gives as many blanks as its absolute value.
    out.Spaces(static_cast<uint32_t>(indent < 0 ? -indent : indent));
  }
  template <size_t N>
  void Text(const char (&s)[N]) {
    // N counts the closing zero of the literal: "= " has N = 3 and writes 2 characters.
    out.Put(s, N - 1);
  }

  int Doc() {
    indent = 0;
    if (int st = Entries()) return st;
    if (!Match(T_eoi)) return 60;
    Nl();
    End();
    return 0;
  }
  int Entries() {
    // The body runs before the first test, so a document or a group needs at least one entry.
    do {
      if (int st = Entry()) return st;
    } while (Valid(&kCDlrfEntries));
    return 0;
  }
  // <shape>{sp}(id){w}(colon)<oeq>{sp}(value){w}(semi)<osemi>
  template <size_t N>
  int Simple(const char (&shape)[N], int32_t value) {
    // Decide has already seen the id and the colon, so both are taken unchecked; the value is
    // still checked by WOf. "port: 80;" becomes "int port = 80 ;".
    Text(shape);
    W(q.Next());
    q.Next();
    Text("= ");
    if (!WOf(value)) return 60;
    if (!Match(T_semi)) return 60;
    Text(";");
    return 0;
  }
  int Entry() {
    Nl();
    int st = 0;
    switch (tr.Decide(entry, La())) {
      case 11:
        st = Simple("int ", T_num);
        break;
      case 13:
        st = Simple("const char* ", T_str);
        break;
      case 15:
        st = Simple("auto ", T_id);
        break;
      case 17:  // ObjEntry
        Text("struct ");
        W(q.Next());
        q.Next();
        q.Next();
        Text("{");
        // Raised before the entries and lowered before Nl, so the closing brace lines up with its
        // struct. An error return leaves it raised, which is harmless as the parse ends there.
        indent += 2;
        if ((st = Entries()) != 0) return st;
        if (!Match(T_rbrace)) return 60;
        indent -= 2;
        Nl();
        Text("};");
        break;
      case 19:  // ListEntry
        // "tag: [1, x];" becomes "int[] tag = { 1 , x };", the blanks before the comma and the
        // brace coming from W.
        Text("int[] ");
        W(q.Next());
        q.Next();
        q.Next();
        Text("= { ");
        if ((st = Items()) != 0) return st;
        if (!Match(T_rbrack) || !Match(T_semi)) return 60;
        Text("};");
        break;
      case 21:  // SetEntry
        W(q.Next());
        q.Next();
        Text("= ");
        if ((st = Expr()) != 0) return st;
        if (!Match(T_semi)) return 60;
        Text(";");
        break;
      default:
        return 59;
    }
    if (st != 0) return st;
    End();  // the end of the entry kind's production
    End();  // the end of Entry's
    return 0;
  }
  int Items() {
    if (int st = Item()) return st;
    while (Valid(&kCDlrfItems)) {
      q.Next();
      Text(", ");
      if (int st = Item()) return st;
    }
    return 0;
  }
  int Item() {
    // Only failure matters here, not which edge was picked, because W writes each kind of item by
    // its own terminal.
    if (tr.Decide(item, La()) < 0) return 59;
    W(q.Next());
    End();
    return 0;
  }
  int Expr() {
    if (int st = Term()) return st;
    // Left recursion as a loop. The operator is written before its right operand, so the output
    // stays infix, and Valid must precede Decide in each round to keep the trace order.
    while (Valid(&kCDlrfExpr)) {
      int32_t pick = tr.Decide(exprRec, La());
      if (pick == 117) {
        Text("+ ");
      } else if (pick == 122) {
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
    // Only one operator continues a term, so no Decide is needed between Valid and Next.
    while (Valid(&kCDlrfTerm)) {
      q.Next();
      Text("* ");
      if (int st = Factor()) return st;
    }
    return 0;
  }
  int Factor() {
    switch (tr.Decide(factor, La())) {
      case 134:  // (num){w}
      case 137:  // (id){w}
        W(q.Next());
        break;
      case 140:  // (lpar)[Expr](rpar)
        q.Next();
        Text("( ");
        if (int st = Expr()) return st;
        if (!Match(T_rpar)) return 60;
        Text(") ");
        break;
      default:
        return 59;
    }
    // Runs once per successful factor, after the inner expression of a parenthesis has made its
    // own trace calls.
    End();
    return 0;
  }
};

int Run(Queue& q, OutBuf& out) {
  Parser p{q, out};
  return p.Doc();
}

}  // namespace

REF_MAIN(Queue, Run)
