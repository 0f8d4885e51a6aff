// Generators of the benchmark's inputs, all deterministic (a fixed seed per workload):
//
//   bench_gen arith  <MB> <out>   one long expression of the arith language, over many lines
//   bench_gen pascal <MB> <out>   a program of the Pascal-like statement language
//   bench_gen config <MB> <out>   entries of the config language (lookahead 3)
//   bench_gen dense  <MB> <out>   the arith language again, written differently: no blanks,
//                                 deep parentheses, long numbers, short and long lines
//   bench_gen ledger <MB> <out>   entries, transfers, groups and sums of the ledger language
//   bench_gen grammar <nonterminals> <lookahead> <out.lng>
//                                 a language file for timing the analysis
//
// MB is 1,000,000 bytes and may be fractional; a source ends at the first complete construct
// at or after that size.
// GCC 12 warns falsely about overlapping copies inside "text" + std::string at -O3.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// splitmix64: small, fast and the same on every platform.
struct Rng {
  uint64_t s;
  uint64_t Next() {
    uint64_t z = (s += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  bool Chance(uint32_t percent) { return Below(100) < percent; }
};

// Output with line breaking: Tok() writes a token, separated from the previous one by a blank
// (or a line end once the line is long); Raw() writes as it stands.
struct Writer {
  FILE* f;
  std::string buf;
  size_t total = 0;
  size_t column = 0;
  size_t width = 72;

  void Raw(const std::string& s) {
    buf += s;
    size_t nl = s.rfind('\n');
    column = nl == std::string::npos ? column + s.size() : s.size() - nl - 1;
    if (buf.size() >= (1u << 20)) Drain();
  }
  void Drain() {
    fwrite(buf.data(), 1, buf.size(), f);
    total += buf.size();
    buf.clear();
  }
  size_t Size() const { return total + buf.size(); }
};

// ---- (a) arith: sums, differences and products of numbers, with parentheses ----

struct Arith {
  Rng rng{0x51ed2701};
  Writer& w;
  bool spaced = true;

  void Sep() {
    if (w.column >= w.width) {
      w.Raw("\n");
    } else if (spaced) {
      w.Raw(" ");
    }
  }
  void Number() {
    static const uint32_t kLimits[] = {10, 100, 1000, 100000, 10000000};
    w.Raw(std::to_string(rng.Below(kLimits[rng.Below(5)])));
  }
  void Factor(int depth) {
    if (depth < 4 && rng.Chance(12)) {
      w.Raw("(");
      Expr(depth + 1, 1 + rng.Below(4));
      w.Raw(")");
    } else {
      Number();
    }
  }
  void Term(int depth) {
    Factor(depth);
    for (uint32_t n = rng.Below(3); n > 0; --n) {
      Sep();
      w.Raw("*");
      Sep();
      Factor(depth);
    }
  }
  void Op() {
    Sep();
    w.Raw(rng.Chance(60) ? "+" : "-");
    Sep();
  }
  void Expr(int depth, uint32_t terms) {
    Term(depth);
    for (uint32_t i = 1; i < terms; ++i) {
      Op();
      Term(depth);
    }
  }
  void Run(size_t size) {
    Term(0);
    while (w.Size() < size) {
      spaced = rng.Chance(70);
      Op();
      Term(0);
    }
    w.Raw("\n");
  }
};

// ---- (b) pascal: a program of statements with nested blocks ----

struct Pascal {
  Rng rng{0x9a5ca1};
  Writer& w;
  int indent = 0;
  static constexpr int kInts = 40, kStrs = 8, kProcs = 6, kFuncs = 4;

  static std::string IntName(int i) {
    static const char* const kNames[] = {"count", "index",  "total",  "limit",
                                         "width", "height", "offset", "result"};
    return kNames[i % 8] + std::to_string(i / 8);
  }
  std::string IntVar() { return IntName(static_cast<int>(rng.Below(kInts))); }
  std::string StrVar() { return "text" + std::to_string(rng.Below(kStrs)); }
  void Line(const std::string& s) {
    w.Raw("\n" + std::string(static_cast<size_t>(indent), ' ') + s);
  }

  std::string Text() {
    static const char* const kWords[] = {"alpha", "beta",  "gamma", "delta", "value", "count",
                                         "total", "error", "done",  "next",  "line",  "x"};
    std::string s = "'";
    for (uint32_t n = 1 + rng.Below(4); n > 0; --n) {
      if (s.size() > 1) s += ' ';
      s += kWords[rng.Below(12)];
    }
    return s + "'";
  }
  std::string Factor(int depth) {
    uint32_t r = rng.Below(100);
    if (r < 45) return IntVar();
    if (r < 80) return std::to_string(rng.Below(r < 60 ? 10 : 100000));
    if (r < 90 && depth < 3) return "(" + Expr(depth + 1) + ")";
    if (depth < 3) {
      std::string s = "func" + std::to_string(rng.Below(kFuncs)) + "(" + Expr(depth + 1);
      if (rng.Chance(40)) s += ", " + Expr(depth + 1);
      return s + ")";
    }
    return IntVar();
  }
  std::string Term(int depth) {
    static const char* const kOps[] = {" * ", " div ", " mod "};
    std::string s = Factor(depth);
    if (rng.Chance(25)) s += kOps[rng.Below(3)] + Factor(depth);
    return s;
  }
  std::string Expr(int depth) {
    std::string s = Term(depth);
    for (uint32_t n = rng.Below(3); n > 0; --n) s += (rng.Chance(60) ? " + " : " - ") + Term(depth);
    return s;
  }
  std::string Cond() {
    static const char* const kRel[] = {" = ", " <> ", " < ", " <= ", " > ", " >= "};
    std::string s = Expr(1) + kRel[rng.Below(6)] + Expr(1);
    if (rng.Chance(25))
      s += (rng.Chance(50) ? " and " : " or ") + Expr(1) + kRel[rng.Below(6)] + Expr(1);
    return s;
  }
  // A statement; the caller writes the separator. `depth` limits the nesting.
  void Stmt(int depth) {
    uint32_t r = rng.Below(100);
    if (depth >= 5) r = r % 60;
    if (r < 40) {
      Line(IntVar() + " := " + Expr(0));
    } else if (r < 46) {
      Line(StrVar() + " := " + Text());
    } else if (r < 53) {
      std::string s = "proc" + std::to_string(rng.Below(kProcs)) + "(" + Expr(1);
      for (uint32_t n = rng.Below(3); n > 0; --n) s += ", " + Expr(1);
      Line(s + ")");
    } else if (r < 60) {
      std::string s = "write(" + (rng.Chance(70) ? Text() : StrVar());
      for (uint32_t n = rng.Below(3); n > 0; --n) s += ", " + Expr(1);
      Line(s + ")");
    } else if (r < 78) {
      Line("if " + Cond() + " then");
      Inner(depth);
      if (rng.Chance(45)) {
        Line("else");
        Inner(depth);
      }
    } else if (r < 90) {
      Line("while " + Cond() + " do");
      Inner(depth);
    } else {
      Block(depth + 1, 2 + rng.Below(4));
    }
  }
  // The body of an if or while: a block or a single statement one level in.
  void Inner(int depth) {
    indent += 2;
    if (rng.Chance(55)) {
      Block(depth + 1, 1 + rng.Below(4));
    } else {
      Stmt(depth + 1);
    }
    indent -= 2;
  }
  void Block(int depth, uint32_t stmts) {
    Line("begin");
    indent += 2;
    for (uint32_t i = 0; i < stmts; ++i) {
      Stmt(depth);
      if (i + 1 < stmts) w.Raw(";");
    }
    indent -= 2;
    Line("end");
  }
  void Run(size_t size) {
    w.Raw("program bench;\nvar");
    for (int i = 0; i < kInts; i += 8) {
      std::string s = "  ";
      for (int j = i; j < i + 8 && j < kInts; ++j) s += (j > i ? ", " : "") + IntName(j);
      w.Raw("\n" + s + " : integer;");
    }
    std::string s = "  ";
    for (int j = 0; j < kStrs; ++j) s += (j > 0 ? ", text" : "text") + std::to_string(j);
    w.Raw("\n" + s + " : string;\nbegin");
    indent = 2;
    Stmt(1);
    while (w.Size() < size) {
      w.Raw(";");
      Stmt(1);
    }
    indent = 0;
    Line("end.\n");
  }
};

// ---- (c) config: entries whose kind shows only in their third terminal ----

struct Config {
  Rng rng{0xc0f19};
  Writer& w;
  int indent = 0;

  std::string Key() {
    static const char* const kKeys[] = {"name", "size",  "port", "host", "mode", "level", "path",
                                        "user", "limit", "rate", "tag",  "id",   "color", "width"};
    std::string k = kKeys[rng.Below(14)];
    if (rng.Chance(60)) k += std::to_string(rng.Below(100));
    return k;
  }
  std::string Str() {
    static const char* const kWords[] = {"on",   "off",  "local", "remote",
                                         "fast", "slow", "blue",  "a b"};
    std::string s = "\"";
    for (uint32_t n = 1 + rng.Below(3); n > 0; --n) {
      if (s.size() > 1) s += ' ';
      s += kWords[rng.Below(8)];
    }
    return s + "\"";
  }
  std::string Num() { return std::to_string(rng.Below(rng.Chance(50) ? 100 : 1000000)); }
  std::string Factor(int depth) {
    uint32_t r = rng.Below(100);
    if (r < 45) return Num();
    if (r < 85 || depth >= 2) return Key();
    return "(" + Expr(depth + 1) + ")";
  }
  std::string Term(int depth) {
    std::string s = Factor(depth);
    if (rng.Chance(25)) s += " * " + Factor(depth);
    return s;
  }
  std::string Expr(int depth) {
    std::string s = Term(depth);
    for (uint32_t n = rng.Below(3); n > 0; --n) s += (rng.Chance(50) ? " + " : " - ") + Term(depth);
    return s;
  }
  void Line(const std::string& s) {
    w.Raw(std::string(static_cast<size_t>(indent), ' ') + s + "\n");
  }
  void Entry(int depth) {
    uint32_t r = rng.Below(100);
    if (depth >= 4) r = r % 90;
    if (r < 25) {
      Line(Key() + ": " + Num() + ";");
    } else if (r < 45) {
      Line(Key() + ": " + Str() + ";");
    } else if (r < 57) {
      Line(Key() + ": " + Key() + ";");
    } else if (r < 74) {
      std::string s = Key() + ": [";
      for (uint32_t n = 1 + rng.Below(6); n > 0; --n) {
        uint32_t k = rng.Below(3);
        s += k == 0 ? Num() : k == 1 ? Str() : Key();
        if (n > 1) s += ", ";
      }
      Line(s + "];");
    } else if (r < 90) {
      Line(Key() + " := " + Expr(0) + ";");
    } else {
      Line(Key() + ": {");
      indent += 2;
      for (uint32_t n = 1 + rng.Below(6); n > 0; --n) Entry(depth + 1);
      indent -= 2;
      Line("}");
    }
  }
  void Run(size_t size) {
    Entry(0);
    while (w.Size() < size) Entry(0);
  }
};

// ---- (d) dense: the arith language with another kind of source ----

struct Dense {
  Rng rng{0xde75e};
  Writer& w;

  void Number() {
    uint32_t digits = 1 + rng.Below(rng.Chance(20) ? 12 : 4);
    std::string s(1, static_cast<char>('1' + rng.Below(9)));
    while (s.size() < digits) s += static_cast<char>('0' + rng.Below(10));
    w.Raw(s);
  }
  void Factor(int depth) {
    if (depth < 12 && rng.Chance(30)) {
      w.Raw("(");
      Expr(depth + 1, 1 + rng.Below(3));
      w.Raw(")");
    } else {
      Number();
    }
  }
  void Break() {
    if (w.column >= w.width + rng.Below(60)) w.Raw(rng.Chance(10) ? "\n\n" : "\n");
  }
  void Term(int depth) {
    Factor(depth);
    for (uint32_t n = rng.Below(rng.Chance(30) ? 4 : 2); n > 0; --n) {
      w.Raw("*");
      Factor(depth);
    }
    Break();
  }
  void Expr(int depth, uint32_t terms) {
    Term(depth);
    for (uint32_t i = 1; i < terms; ++i) {
      w.Raw(rng.Chance(50) ? "+" : "-");
      Term(depth);
    }
  }
  void Run(size_t size) {
    Term(0);
    while (w.Size() < size) {
      w.Raw(rng.Chance(50) ? "+" : "-");
      Term(0);
    }
    w.Raw("\n");
  }
};

// ---- (e) ledger: entries, transfers, groups and sums (lookahead 3, actions of many shapes) ----

struct Ledger {
  Rng rng{0x1ed6e7};
  Writer& w;
  int indent = 0;

  std::string Name() {
    static const char* const kNames[] = {"cash", "bank", "rent", "food", "fuel", "tax",
                                         "pay",  "gift", "loan", "fee",  "box",  "net"};
    std::string s = kNames[rng.Below(12)];
    if (rng.Chance(50)) s += std::to_string(rng.Below(50));
    return s;
  }
  std::string Num() { return std::to_string(rng.Below(rng.Chance(60) ? 1000 : 10000000)); }
  std::string Atom(int depth) {
    uint32_t r = rng.Below(100);
    if (r < 50) return Num();
    if (r < 85 || depth >= 3) return Name();
    return "(" + Sum(depth + 1) + ")";
  }
  std::string Prod(int depth) {
    std::string s = Atom(depth);
    if (rng.Chance(30)) s += " * " + Atom(depth);
    return s;
  }
  std::string Sum(int depth) {
    std::string s = Prod(depth);
    for (uint32_t n = rng.Below(4); n > 0; --n) s += (rng.Chance(60) ? " + " : " - ") + Prod(depth);
    return s;
  }
  void Line(const std::string& s) {
    w.Raw(std::string(static_cast<size_t>(indent), ' ') + s + "\n");
  }
  void Item(int depth) {
    uint32_t r = rng.Below(100);
    if (depth >= 4) r = r % 92;
    if (r < 28) {
      Line(Name() + ": " + Num() + ";");
    } else if (r < 40) {
      Line(Name() + ": \"" + Name() + " " + Name() + "\";");
    } else if (r < 70) {
      Line(Name() + " -> " + Name() + " " + Num() + ";");
    } else if (r < 92) {
      Line(Name() + " := " + Sum(0) + ";");
    } else {
      Line("group " + Name() + " {");
      indent += 2;
      for (uint32_t n = 1 + rng.Below(6); n > 0; --n) Item(depth + 1);
      indent -= 2;
      Line("}");
    }
  }
  void Run(size_t size) {
    Item(0);
    while (w.Size() < size) Item(0);
  }
};

// ---- Grammars for timing the analysis ----
//
// Nonterminal i has two to four productions, each beginning with its own terminal, so the
// grammar is kind for every lookahead; the rest of a production mixes terminals and
// nonterminals numbered above i (a few steps on, so chains stay short), and a production that
// names a nonterminal ends with a terminal. Every fifth nonterminal is also directly
// left-recursive. Each nonterminal thus adds a bounded number of edges and lookahead strings.

void Grammar(FILE* f, int nonts, int lookahead) {
  Rng rng{0x6a11 + static_cast<uint64_t>(nonts) * 31u};  // the same grammar for every lookahead
  const int terms = 48;
  std::vector<std::string> prods;
  for (int i = 1; i <= nonts; ++i) {
    std::vector<int> lead;
    int alts = 2 + static_cast<int>(rng.Below(3));
    while (static_cast<int>(lead.size()) < alts) {
      int t = 1 + static_cast<int>(rng.Below(terms));
      bool seen = false;
      for (int x : lead) seen = seen || x == t;
      if (!seen) lead.push_back(t);
    }
    for (int a = 0; a < alts; ++a) {
      std::string p = "N";
      p += std::to_string(i);
      p += " ::= (t";
      p += std::to_string(lead[static_cast<size_t>(a)]);
      p += ")";
      bool nont = false;
      for (uint32_t n = rng.Below(4); n > 0; --n) {
        int j = i + 1 + static_cast<int>(rng.Below(8));
        if (j <= nonts && rng.Chance(55)) {
          p += "[N" + std::to_string(j) + "]";
          nont = true;
        } else {
          p += "(t" + std::to_string(1 + rng.Below(terms)) + ")";
          nont = false;
        }
      }
      if (nont) p += "(t" + std::to_string(1 + rng.Below(terms)) + ")";
      prods.push_back(p);
    }
    if (i % 5 == 0) {
      int j = i + 1 + static_cast<int>(rng.Below(8));
      std::string p = "N";
      p += std::to_string(i);
      p += " ::= [N";
      p += std::to_string(i);
      p += "](t";
      p += std::to_string(1 + rng.Below(terms));
      p += ")";
      if (j <= nonts)
        p += "[N" + std::to_string(j) + "](t" + std::to_string(1 + rng.Below(terms)) + ")";
      prods.push_back(p);
    }
  }
  long k = lookahead;
  fprintf(f, "[Language]\nName = Generated\nStartingSymbol = N1\nEofName = eoi\n");
  fprintf(f, "Lookahead = %d\nTerminals = %d\nNonterminals = %d\nProductions = %zu\n", lookahead,
          terms + 1, nonts, prods.size());
  fprintf(f, "Edges = %ld\nViews = %ld\nNodes = %ld\n", static_cast<long>(prods.size()) * 12 + 16,
          nonts * 200L * k * k + 1000, nonts * 100L * k * k + 1000);
  fprintf(f, "[Terminals]\n");
  for (int t = 1; t <= terms; ++t) fprintf(f, "t%d\n", t);
  fprintf(f, "eoi\n[Nonterminals]\n");
  for (int i = 1; i <= nonts; ++i) fprintf(f, "N%d\n", i);
  fprintf(f, "[Productions]\n");
  for (const std::string& p : prods) fprintf(f, "%s\n", p.c_str());
  fprintf(f, "[Symbols]\n");
}

int Usage() {
  fprintf(stderr,
          "usage: bench_gen arith|pascal|config|dense|ledger <MB> <out>\n"
          "       bench_gen grammar <nonterminals> <lookahead> <out.lng>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  std::string what = argv[1];
  if (what == "grammar") {
    if (argc != 5) return Usage();
    FILE* f = fopen(argv[4], "w");
    if (f == nullptr) return 1;
    Grammar(f, atoi(argv[2]), atoi(argv[3]));
    return fclose(f) == 0 ? 0 : 1;
  }
  if (argc != 4) return Usage();
  size_t size = static_cast<size_t>(atof(argv[2]) * 1e6);
  FILE* f = fopen(argv[3], "wb");
  if (f == nullptr) return 1;
  Writer w{f, {}};
  if (what == "arith") {
    Arith{.w = w}.Run(size);
  } else if (what == "pascal") {
    Pascal{.w = w}.Run(size);
  } else if (what == "config") {
    Config{.w = w}.Run(size);
  } else if (what == "dense") {
    Dense{.w = w}.Run(size);
  } else if (what == "ledger") {
    Ledger{.w = w}.Run(size);
  } else {
    fclose(f);
    return Usage();
  }
  w.Drain();
  return fclose(f) == 0 ? 0 : 1;
}
