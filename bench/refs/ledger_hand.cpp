// Hand-written translator of the ledger workload (bench/lang/ledger.lng, lookahead 3), printing
// on standard output exactly the lines Quillop prints. The language's actions keep a running
// count and sum in registers, an indentation that groups save and restore on a stack, and
// evaluate sums on a value stack; here they are plain variables and a vector.
#include <vector>

#include "refs/hand.h"
#include "refs/ledger_tables.h"
#include "refs/trace.h"

namespace {

// Scan cuts the input into tokens, the queue holds a few of them ahead, and Parser descends
// through the grammar, writing output as it goes. Decisions and loop tests only peek through La,
// so the chosen branch must still take its tokens with Next. The parsing methods return 0 or the
// first failure: 59 when no expected edge was picked, 60 when a terminal does not match. Atom
// pushes onto values, Apply folds two entries into one, and Item prints and removes the result.
int Scan(Input& in, Token& t) {
  in.SkipWhite();
  const char* p = in.P;
  unsigned char c = static_cast<unsigned char>(*p);
  int len = 1;
  switch (c) {
    case ':':
      // p[1] can be read even at the last character of the input, because the sentinel stands
      // behind the data; a final ':' becomes T_colon.
      if (p[1] == '=') {
        t.Term = T_assign;
        len = 2;
      } else {
        t.Term = T_colon;
      }
      break;
    case '-':
      if (p[1] == '>') {
        t.Term = T_arrow;
        len = 2;
      } else {
        t.Term = T_minus;
      }
      break;
    case ';':
      t.Term = T_semi;
      break;
    case '{':
      t.Term = T_lbrace;
      break;
    case '}':
      t.Term = T_rbrace;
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
        int st = ScanWord(in, t);
        t.Term = t.Len == 5 && memcmp(t.Text, "group", 5) == 0 ? T_kgroup : T_id;
        return st;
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
// The views go at most three terminals deep, as in id, colon, num. The value must not exceed the
// eight slots of the ring, or La would overwrite tokens still waiting.
constexpr int kLookahead = 3;

int32_t Wrap(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

struct Parser {
  Queue& q;
  OutBuf& out;
  // Must stand before the tree indices: members are initialised in declaration order, and AddTree
  // needs a constructed Trace.
  Trace tr{kLTermNames, kLTermCount};
  int item = tr.AddTree(kLItem);
  int afterId = tr.AddTree(kLItem_E10);
  int afterColon = tr.AddTree(kLItem_E11);
  int sumRec = tr.AddTree(kLSum_Rec);
  int atom = tr.AddTree(kLAtom);
  // The registers g0 (indentation), g1 (items written) and g2 (the running sum).
  int32_t indent = 0, count = 0, sum = 0;
  std::vector<int32_t> saved{};   // indentations of the open groups
  std::vector<int32_t> values{};  // the sum being evaluated

  auto La() {
    return [this](int k) { return q.La(k); };
  }
  bool Valid(const VTree* view) { return tr.Valid(view, kLookahead, La()); }
  // Closes a production that has no loop. Items, Sum and Prod do without it, since a successful
  // pass through them already finishes with the Valid call that stops their loop.
  void End() { tr.Valid(nullptr, kLookahead, La()); }
  bool Match(int32_t term) { return q.Next().Term == term; }
  void Indent() { out.Spaces(static_cast<uint32_t>(indent < 0 ? -indent : indent)); }
  void Word(const Token& t) { out.Put(t.Text, t.Len); }

  int Book() {
    if (int st = Items()) return st;
    if (!Match(T_eoi)) return 60;
    out.Int(count);
    out.Putc(' ');
    out.Int(sum);
    out.Putc('\n');
    End();
    return 0;
  }
  int Items() {
    do {
      if (int st = Item()) return st;
    } while (Valid(&kLDlrfItems));
    return 0;
  }
  int Item() {
    int32_t pick = tr.Decide(item, La());
    if (pick == 26) return Group();
    if (pick != 10) return 59;
    // Copied rather than referenced: Next has already released the slot, and later scanning may
    // reuse it.
    Token name = q.Next();
    switch (tr.Decide(afterId, La())) {
      case 11: {  // (colon), then a number or a string
        q.Next();
        int32_t kind = tr.Decide(afterColon, La());
        if (kind != 12 && kind != 16) return 59;
        const Token& value = q.Next();
        if (!Match(T_semi)) return 60;
        Indent();
        Word(name);
        out.Putc(' ');
        if (kind == 12) {
          out.Int(value.Int);
          sum = Wrap(static_cast<int64_t>(sum) + value.Int);
        } else {
          out.Putc('"');
          Word(value);
          out.Putc('"');
        }
        out.Putc('\n');
        ++count;
        break;
      }
      case 20: {  // (arrow)(id)(num)(semi)
        q.Next();
        Token to = q.Next();
        if (to.Term != T_id) return 60;
        const Token& amount = q.Next();
        if (amount.Term != T_num) return 60;
        int32_t value = amount.Int;
        if (!Match(T_semi)) return 60;
        Indent();
        Word(to);
        out.Putc(' ');
        Word(name);
        out.Putc(' ');
        out.Int(value);
        out.Putc(' ');
        // Widening before the doubling avoids signed overflow: 2147483647 gives 4294967294, which
        // prints as -2.
        out.Int(Wrap(static_cast<int64_t>(value) * 2));
        out.Putc('\n');
        ++count;
        sum = Wrap(static_cast<int64_t>(sum) - value);
        break;
      }
      case 34: {  // (assign)[Sum](semi)
        q.Next();
        Indent();
        Word(name);
        out.Putc(' ');
        // Sum prints its operands and operators in postfix order while it evaluates, so the name
        // has to be out first. For "a := 2 + 3 * b;" the line is "a 2 3 b * +  5": b counts as 1,
        // and the result follows a second space.
        if (int st = Sum()) return st;
        if (!Match(T_semi)) return 60;
        out.Putc(' ');
        out.Int(values.back());
        values.pop_back();
        out.Putc('\n');
        ++count;
        break;
      }
      default:
        return 59;
    }
    End();
    return 0;
  }
  int Group() {
    q.Next();
    const Token& name = q.Next();
    if (name.Term != T_id) return 60;
    Indent();
    Word(name);
    out.Putc('\n');
    if (!Match(T_lbrace)) return 60;
    // Groups nest, so each level keeps its own outer indentation: two nested groups push 0 and 2,
    // and their closing braces restore 2 and then 0.
    saved.push_back(indent);
    indent = Wrap(static_cast<int64_t>(indent) + 2);
    if (int st = Items()) return st;
    if (!Match(T_rbrace)) return 60;
    indent = saved.back();
    saved.pop_back();
    End();
    return 0;
  }
  // Combines the two values on top of the stack as the add, sub and mul actions do.
  void Apply(int32_t op) {
    // The right operand was pushed last and so comes off first; the order matters for minus. The
    // product of two 32-bit values fits in 64 bits, so only Wrap cuts it down.
    int64_t b = values.back();
    values.pop_back();
    int64_t a = values.back();
    values.back() = Wrap(op == T_plus ? a + b : op == T_minus ? a - b : a * b);
  }
  int Sum() {
    if (int st = Prod()) return st;
    // Applying each operator before looking for the next makes it left-associative: 7 - 2 - 1
    // gives 4.
    while (Valid(&kLDlrfSum)) {
      int32_t pick = tr.Decide(sumRec, La());
      if (pick != 42 && pick != 47) return 59;
      q.Next();
      if (int st = Prod()) return st;
      out.Put(pick == 42 ? "+ " : "- ", 2);
      Apply(pick == 42 ? T_plus : T_minus);
    }
    return 0;
  }
  int Prod() {
    if (int st = Atom()) return st;
    while (Valid(&kLDlrfProd)) {
      q.Next();
      if (int st = Atom()) return st;
      out.Put("* ", 2);
      Apply(T_times);
    }
    return 0;
  }
  int Atom() {
    switch (tr.Decide(atom, La())) {
      case 59: {  // (num){lit}
        int32_t v = q.Next().Int;
        values.push_back(v);
        out.Int(v);
        out.Putc(' ');
        break;
      }
      case 62:  // (id){ref}: a name counts as 1
        Word(q.Next());
        out.Putc(' ');
        values.push_back(1);
        break;
      case 65:  // (lpar)[Sum](rpar)
        q.Next();
        // Sum leaves its value on the stack, so nothing is pushed here, and postfix output needs
        // no parentheses.
        if (int st = Sum()) return st;
        if (!Match(T_rpar)) return 60;
        break;
      default:
        return 59;
    }
    End();
    return 0;
  }
};

int Run(Queue& q, OutBuf& out) {
  Parser p{q, out};
  return p.Book();
}

}  // namespace

// A scanner failure reaches the parser only as terminal 0 and may surface as 59 or 60. The macro
// therefore lets q.Status, which keeps the scanner's own code, override the parser's result.
REF_MAIN(Queue, Run)
