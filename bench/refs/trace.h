// What the reference translators share: buffered output on a file descriptor, the lines that
// Quillop prints on standard output (version, phases, outcome), and its two trace lines,
//   "... testing node #%d switching by %s\n"   each step along a list of decision nodes
//   "--- checking term %s\n"                   each lookahead level compared at a production end
// formatted once at start-up and then copied, so that a trace line costs one memcpy.
//
// The decision trees and DLRF views come from bench_nodemap -h (the *_tables.h headers): each
// list of a tree is a contiguous run of rows; a row's Child/Count give the run one level deeper.
// Built with REF_NO_TRACE, every trace call compiles to nothing (the no-trace variants).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef REF_NO_TRACE
constexpr bool kTrace = false;
#else
constexpr bool kTrace = true;
#endif

struct DNode {
  int32_t Num;    // node number shown in the trace
  int32_t Term;   // terminal compared at this level
  int32_t Pick;   // edge chosen; 0 = undecided, look one level deeper
  int32_t Child;  // first row of the next level, -1 = none
  int32_t Count;  // rows in the next level
};
struct DTree {
  const DNode* Rows;
  int32_t Count;  // rows of the top list (rows 0..Count-1)
};
struct VNode {
  int32_t Term;
  int32_t Child;
  int32_t Count;
};
struct VTree {
  const VNode* Rows;
  int32_t Count;
};

// ---- Output ----

struct OutBuf {
  int Fd = -1;
  char* Data = nullptr;
  size_t Used = 0, Cap = 0;
  bool Failed = false;

  void Open(int fd, size_t cap) {
    Fd = fd;
    Cap = cap;
    Data = static_cast<char*>(malloc(cap));
  }
  void Flush() {
    size_t done = 0;
    while (done < Used) {
      ssize_t n = write(Fd, Data + done, Used - done);
      if (n <= 0) {
        Failed = true;
        break;
      }
      done += static_cast<size_t>(n);
    }
    Used = 0;
  }
  void Put(const char* s, size_t n) {
    if (n > Cap - Used) {
      Flush();
      if (n > Cap) {
        if (write(Fd, s, n) != static_cast<ssize_t>(n)) Failed = true;
        return;
      }
    }
    memcpy(Data + Used, s, n);
    Used += n;
  }
  void Putc(char c) {
    if (Used == Cap) Flush();
    Data[Used++] = c;
  }
  void Puts(const char* s) { Put(s, strlen(s)); }
  void Spaces(uint32_t n) {
    while (n > 0) {
      if (Used == Cap) Flush();
      size_t part = Cap - Used < n ? Cap - Used : n;
      memset(Data + Used, ' ', part);
      Used += part;
      n -= static_cast<uint32_t>(part);
    }
  }
  void Int(int32_t v) {
    char digits[12];
    char* p = digits + sizeof digits;
    uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    do {
      *--p = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0);
    if (v < 0) *--p = '-';
    Put(p, static_cast<size_t>(digits + sizeof digits - p));
  }
};

inline OutBuf gStdout;

// ---- Trace lines ----

class Trace {
 public:
  explicit Trace(const char* const* names, int count) : names_(names), count_(count) {
    for (int t = 0; t < count; ++t)
      check_.push_back(std::string("--- checking term ") + names[t] + "\n");
  }

  // Prepares the per-terminal tables of every list of a decision tree; call once per tree.
  int AddTree(const DTree& tree) {
    int id = static_cast<int>(trees_.size());
    trees_.push_back(Tables{tree.Rows, {}, {}});
    Build(trees_.back(), 0, tree.Count);
    return id;
  }

  void Check(int32_t term) const {
    if constexpr (kTrace) {
      const std::string& s = check_[static_cast<size_t>(term)];
      gStdout.Put(s.data(), s.size());
    }
  }

  // Walks tree `id` by the lookahead terminals la(1), la(2), ... as the parser does, printing
  // its steps; returns the chosen edge, 0 for an undecided node without children, and -1 when
  // no node matches (the parser's "wrong lookahead").
  template <class La>
  int32_t Decide(int id, La&& la) const {
    const Tables& t = trees_[static_cast<size_t>(id)];
    int run = 0;
    for (int k = 1;; ++k) {
      const Cell& c = t.Cells[static_cast<size_t>(run) * static_cast<size_t>(count_) +
                              static_cast<size_t>(la(k))];
      if constexpr (kTrace) gStdout.Put(arena_.data() + c.Off, c.Len);
      if (c.Row < 0) return -1;
      const DNode& n = t.Rows[c.Row];
      if (n.Pick != 0) return n.Pick;
      if (n.Count == 0) return 0;
      run = t.RunOf[static_cast<size_t>(n.Child)];
    }
  }

  // The test at a production end: whether the next terminals form a path of the view, printing
  // one line per level compared. A nonterminal without left recursion has no view (nullptr).
  template <class La>
  bool Valid(const VTree* view, int lookahead, La&& la) const {
    if (view == nullptr) {
      Check(la(1));
      return false;
    }
    const VNode* rows = view->Rows;
    int first = 0, count = view->Count;
    for (int k = 1; k <= lookahead; ++k) {
      int32_t term = la(k);
      Check(term);
      int i = first, end = first + count;
      while (i < end && rows[i].Term < term) ++i;
      if (i == end || rows[i].Term > term) return false;
      first = rows[i].Child;
      count = rows[i].Count;
    }
    return true;
  }

 private:
  struct Cell {
    uint32_t Off, Len;  // the steps' lines in arena_
    int32_t Row;        // matching row, -1 = none
  };
  struct Tables {
    const DNode* Rows;
    std::vector<Cell> Cells;  // per run, per terminal
    std::vector<int> RunOf;   // first row of a run -> run number
  };

  void Build(Tables& t, int first, int count) {
    size_t run = t.Cells.size() / static_cast<size_t>(count_);
    if (t.RunOf.size() <= static_cast<size_t>(first))
      t.RunOf.resize(static_cast<size_t>(first) + 1);
    t.RunOf[static_cast<size_t>(first)] = static_cast<int>(run);
    for (int term = 0; term < count_; ++term) {
      Cell c{static_cast<uint32_t>(arena_.size()), 0, -1};
      int i = first, end = first + count;
      while (i < end && t.Rows[i].Term < term) {
        ++i;
        if (i < end) {
          arena_ += "... testing node #" + std::to_string(t.Rows[i].Num) + " switching by " +
                    names_[t.Rows[i].Term] + "\n";
        }
      }
      c.Len = static_cast<uint32_t>(arena_.size()) - c.Off;
      if (i < end && t.Rows[i].Term == term) c.Row = i;
      t.Cells.push_back(c);
    }
    for (int i = first; i < first + count; ++i) {
      if (t.Rows[i].Pick == 0 && t.Rows[i].Count > 0) Build(t, t.Rows[i].Child, t.Rows[i].Count);
    }
  }

  const char* const* names_;
  int count_;
  std::vector<std::string> check_;
  std::vector<Tables> trees_;
  std::string arena_;
};

// ---- The run's fixed lines, as Quillop prints them ----

inline void RefBegin(const char* langName) {
  gStdout.Open(1, 1 << 20);
  gStdout.Puts("\nQuillop v0.12: Language file = '");
  gStdout.Puts(langName);
  gStdout.Puts("'\n\nLangLearn:\n ... OK\n\nTransduce:\n");
}

// Ends the run: the outcome line, flushes, and the exit status.
inline int RefEnd(OutBuf& target, int status, const char* message) {
  target.Flush();
  bool bad = target.Failed || (target.Fd >= 0 && close(target.Fd) != 0);
  free(target.Data);
  target.Data = nullptr;
  if (status == 0 && bad) {
    status = 5;
    message = "File write error";
  }
  if (status == 0) {
    gStdout.Puts(" ... OK\n");
  } else {
    gStdout.Puts(" ... ");
    gStdout.Puts(message);
    gStdout.Puts(".\n\n\n");
  }
  gStdout.Flush();
  return status;
}

// Opens the source and the target named on the command line, as Quillop does.
inline int RefOpen(int argc, char** argv, int& in, OutBuf& target) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s <langfile> <sourcefile> <targetfile>\n", argv[0]);
    exit(2);
  }
  RefBegin(argv[1]);
  in = open(argv[2], O_RDONLY);
  if (in < 0) return 3;
  int out = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) return 6;
  target.Open(out, 1 << 20);
  return 0;
}

// Status codes the references can end with, and their messages.
inline const char* RefMessage(int status) {
  switch (status) {
    case 3:
      return "Cannot open file";
    case 6:
      return "Cannot create file";
    case 55:
      return "Syntax error: Invalid character found";
    case 56:
      return "Syntax error: Identifier too long";
    case 57:
      return "Syntax error: Number too long";
    case 58:
      return "Syntax error: String too long";
    case 59:
      return "Syntax error: Wrong lookahead";
    case 60:
      return "Syntax error: Wrong terminal to match";
    default:
      return "Internal: Application not finished";
  }
}
