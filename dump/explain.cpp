#include "dump/explain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "driver/diag.h"
#include "driver/files.h"
#include "dump/dump.h"
#include "langfile/langfile.h"
#include "transduce/assembler.h"

namespace {

// Only a regular file can be read a second time (a pipe or FIFO would block or be empty).
bool IsRegularFile(const char* name) {
  struct stat st;
  return stat(name, &st) == 0 && S_ISREG(st.st_mode);
}

const char* Name(const Table<TermEntry>& t, int32_t code) {
  return t.Exists() && code >= 0 && code <= t.Last ? t[code].Name : "?";
}
const char* Name(const Table<NontEntry>& t, int32_t code) {
  return t.Exists() && code >= 1 && code <= t.Last ? t[code].Name : "?";
}

// A found line of the language file.
struct FileLine {
  long Number = 0;
  std::string Text;
};

// Reads the language file again by the loader's line model and returns the first line before
// `before` in section `row` whose key equals `key` (over `compare` characters, 0 = all). The key
// of a name or production line is the line; of a keyword or symbol line, its text after '='.
FileLine FindDeclaration(const char* langName, int row, const char* key, int compare, long before) {
  FileLine found;
  ByteReader in;
  Diagnostic unused{};
  if (!IsRegularFile(langName) || ReaderOpen(in, langName, unused) != kOk) return found;
  char line[kLineMax + 1], trimmed[kLineMax + 1], name[kLineMax + 1], value[kLineMax + 1];
  int current = 0;
  long count = 0;
  int c = ReaderGet(in);
  while (c != -1 && c != '\n' && count + 1 < before) {
    size_t len = 0;
    while (c != -1 && c != '\n') {
      if (len < kLineMax) line[len++] = static_cast<char>(c);
      c = ReaderGet(in);
    }
    line[len] = '\0';
    ++count;
    CfgTrim(trimmed, line);
    if (trimmed[0] == '\0' || trimmed[0] == ';') break;
    if (CfgIsHeader(trimmed)) {
      for (int r = current; r < kSectionRows; ++r) {
        if (CfgSections[r].Header != nullptr && strcasecmp(trimmed, CfgSections[r].Header) == 0) {
          current = r;
          break;
        }
      }
    } else if (current == row) {
      const char* k = trimmed;
      if (row == 7 || row == 8) {
        k = CfgSplitAssign(unused, name, value, trimmed) == kOk ? value : "";
      }
      bool same =
          compare == 0 ? strcmp(k, key) == 0 : strncmp(k, key, static_cast<size_t>(compare)) == 0;
      if (same) {
        found.Number = count;
        found.Text = trimmed;
        break;
      }
    }
    do c = ReaderGet(in);
    while (c != -1 && CfgIsSpace(c));
  }
  ReaderClose(in);
  return found;
}

void ShowLine(const char* text, int caret) {
  fprintf(stderr, "    %s\n", text);
  if (caret < 0) return;
  std::string pad = "    ";
  for (int i = 0; i < caret && text[i] != '\0'; ++i) pad += text[i] == '\t' ? '\t' : ' ';
  fprintf(stderr, "%s^\n", pad.c_str());
}

// The first production that runs through edge `e`: follow the first child down to its end.
int32_t ProductionThrough(const Language& lang, int32_t e) {
  for (int guard = 0; e != 0 && guard < 10000; ++guard) {
    if (lang.Edges[e].WhoAmI == kEndEdge) return lang.Edges[e].Code;
    e = lang.Edges[e].Next;
  }
  return 0;
}

std::string Label(const Language& lang, int32_t e) {
  char label[kLabelMax + 1] = "";
  if (e >= 1 && e <= lang.Edges.Last)
    EdgeLabel(lang, lang.Edges[e].WhoAmI, lang.Edges[e].Code, label);
  return label;
}

void ExplainMember(const Language& lang, const char* langName, const char* role, int32_t e) {
  std::string label = Label(lang, e);
  int32_t prod = ProductionThrough(lang, e);
  if (prod == 0 || !lang.Productions.Exists()) {
    fprintf(stderr, "  %s: %s\n", role, label.c_str());
    return;
  }
  const char* text = lang.Productions[prod].Text;
  FileLine at = FindDeclaration(langName, 6, text, kProdTextMax, 1L << 62);
  if (lang.Edges[e].WhoAmI == kEndEdge) label = "the end of the production";
  if (at.Number > 0) {
    fprintf(stderr, "%s:%ld: note: %s: %s in\n", langName, at.Number, role, label.c_str());
  } else {
    fprintf(stderr, "  note: %s: %s in\n", role, label.c_str());
  }
  ShowLine(text, -1);
}

void ExplainNotKind(const Diagnostic& diag, Status st, const Language& lang, const char* langName) {
  const Table<NontEntry>& nonts = lang.Nonterminals;
  if (st == kNotKindGiven) {
    std::string terms;
    for (int32_t i = 0; i < diag.TermLen; ++i) {
      if (i > 0) terms += ' ';
      terms += Name(lang.Terminals, diag.Terms[i]);
    }
    std::string path;
    for (int32_t i = 0; i < diag.PathLen; ++i) path += Label(lang, diag.Path[i]);
    fprintf(stderr, "  two alternatives of %s need the same lookahead \"%s\" (Lookahead = %d)\n",
            Name(nonts, diag.Nont), terms.c_str(), static_cast<int>(lang.Lookahead));
    fprintf(stderr, "  the alternatives are those %s%s%s of %s's %sproductions\n",
            path.empty() ? "at the start" : "after ", path.c_str(), "", Name(nonts, diag.Nont),
            diag.Recursive ? "left-recursive " : "");
    ExplainMember(lang, langName, "this alternative has it", diag.MemberA);
    ExplainMember(lang, langName, "this one needs it too", diag.MemberB);
    fprintf(stderr,
            "  a larger Lookahead, or productions that part earlier, can tell them "
            "apart%s\n",
            diag.MemberB != 0 && lang.Edges[diag.MemberB].WhoAmI == kEndEdge
                ? "; Extended = yes lets the first one keep the lookahead"
                : "");
    return;
  }
  if (diag.ChainLen > 0) {
    std::string chain;
    for (int32_t i = 0; i < diag.ChainLen; ++i) {
      if (i > 0) chain += " -> ";
      chain += Name(nonts, diag.Chain[i]);
    }
    fprintf(stderr, "  %s is entered again without a terminal in between: %s\n",
            Name(nonts, diag.Nont), chain.c_str());
    if (diag.EndOwner != 0) {
      fprintf(stderr, "  (found while following what may come after %s)\n",
              Name(nonts, diag.EndOwner));
    }
    fprintf(stderr,
            "  only direct left recursion (N ::= [N]...) is allowed; rewrite the chain "
            "so that a terminal comes first\n");
  }
}

}  // namespace

void ExplainLoad(const Diagnostic& diag, Status st, const Language* lang, const char* langName) {
  fflush(stdout);
  std::string head = langName;
  if (diag.LoadLine > 0) {
    char number[24];
    snprintf(number, sizeof number, ":%lld", static_cast<long long>(diag.LoadLine));
    head += number;
  }
  if (diag.Detail[0] != '\0') {
    fprintf(stderr, "%s: %s: %s\n", head.c_str(), StatusText(st), diag.Detail);
  } else {
    fprintf(stderr, "%s: %s\n", head.c_str(), StatusText(st));
  }
  if (diag.LoadLine > 0) ShowLine(diag.LoadText, diag.Column);
  if (diag.Kind == kDiagDuplicate) {
    FileLine first =
        FindDeclaration(langName, diag.DupRow, diag.DupKey, diag.DupCompare, diag.LoadLine);
    if (first.Number > 0) {
      fprintf(stderr, "%s:%ld: note: first given here\n", langName, first.Number);
      ShowLine(first.Text.c_str(), -1);
    }
  }
  if (diag.Kind == kDiagNotKind && lang != nullptr) ExplainNotKind(diag, st, *lang, langName);
}

namespace {

// Reads the source line that starts at `lineStart`, when the source is a regular file.
bool SourceLine(const char* sourceName, uint64_t lineStart, std::string& text) {
  if (!IsRegularFile(sourceName)) return false;
  int fd = open(sourceName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    char buf[512];
    ssize_t n = pread(fd, buf, sizeof buf, static_cast<off_t>(lineStart));
    ok = n >= 0;
    if (ok) {
      text.assign(buf, static_cast<size_t>(n));
      size_t end = text.find('\n');
      if (end != std::string::npos) text.resize(end);
      size_t nul = text.find('\0');
      if (nul != std::string::npos) text.resize(nul);
    }
  }
  close(fd);
  return ok;
}

std::string Printable(int32_t ch) {
  char buf[16];
  if (ch == 22) return "the end of the input";
  if (ch >= 32 && ch < 127) {
    snprintf(buf, sizeof buf, "'%c'", static_cast<char>(ch));
  } else {
    snprintf(buf, sizeof buf, "byte 0x%02X", static_cast<unsigned>(ch & 0xFF));
  }
  return buf;
}

}  // namespace

void ExplainTransduce(const Diagnostic& diag, Status st, const Language& lang,
                      const char* sourceName) {
  fflush(stdout);
  if (diag.Kind == kDiagNone && diag.Detail[0] == '\0') {
    fprintf(stderr, "%s: %s\n", sourceName, StatusText(st));
    return;
  }
  const SourcePlace& at = diag.Place;
  uint64_t column = at.Offset - at.LineStart + 1;
  std::string line;
  bool haveLine = at.Line > 0 && SourceLine(sourceName, at.LineStart, line);
  std::string why = diag.Detail;
  const Table<TermEntry>& terms = lang.Terminals;
  if (diag.Kind == kDiagSyntax) {
    std::string text;
    if (haveLine && at.Offset - at.LineStart + at.Length <= line.size()) {
      text = line.substr(static_cast<size_t>(at.Offset - at.LineStart), at.Length);
    }
    if (diag.Found == 0) {
      why = "found '" + text +
            "', for which the language names no terminal (see IdName, NumName, "
            "CharName and StrName)";
    } else {
      why = "found " + std::string(Name(terms, diag.Found));
      if (!text.empty()) why += " '" + text + "'";
    }
    if (diag.Found == lang.EoiCode && lang.EoiCode != 0 && text.empty()) why += " (end of input)";
    why += " while parsing " + std::string(Name(lang.Nonterminals, diag.InNont));
    if (diag.Wanted != 0) {
      why += "; expected " + std::string(Name(terms, diag.Wanted));
    } else if (diag.Accepted != 0 && lang.Nodes.Exists()) {
      why += "; expected one of:";
      for (int32_t n = diag.Accepted; n != 0; n = lang.Nodes[n].Altr) {
        why += " " + std::string(Name(terms, lang.Nodes[n].Term));
      }
    }
  } else if (diag.Kind == kDiagLexical && diag.Character >= 0 && st == kInvalidCharacter) {
    why = Printable(diag.Character) + ": " + why;
  } else if (diag.Kind == kDiagNotKind && diag.ChainLen > 0) {
    std::string chain;
    for (int32_t i = 0; i < diag.ChainLen; ++i) {
      if (i > 0) chain += " -> ";
      chain += Name(lang.Nonterminals, diag.Chain[i]);
    }
    why = std::string(Name(lang.Nonterminals, diag.Nont)) +
          " is entered again without a source terminal read in between: " + chain;
  }
  if (diag.Action != 0 && lang.Actions.Exists() && diag.Action <= lang.Actions.Last) {
    std::string where = "in action " + std::string(lang.Actions[diag.Action].Name);
    if (lang.SemInsts.Exists() && diag.Instr >= 1 && diag.Instr <= lang.SemInsts.Last) {
      const char* mnemo = MnemoName(lang.SemInsts[diag.Instr].Opcode);
      where += ", instruction " + std::to_string(diag.Instr) + " (" + (mnemo ? mnemo : "?") + ")";
    } else if (diag.Instr != 0) {
      where += ", past its last instruction (no return)";
    }
    why = why.empty() ? where : where + ": " + why;
  }
  if (at.Line > 0) {
    fprintf(stderr, "%s:%llu:%llu: %s%s%s\n", sourceName, static_cast<unsigned long long>(at.Line),
            static_cast<unsigned long long>(column), StatusText(st), why.empty() ? "" : ": ",
            why.c_str());
  } else {
    fprintf(stderr, "%s: %s%s%s\n", sourceName, StatusText(st), why.empty() ? "" : ": ",
            why.c_str());
  }
  if (haveLine) ShowLine(line.c_str(), static_cast<int>(column - 1));
}
