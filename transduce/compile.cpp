#include <cstdlib>
#include <cstring>

#include "driver/console.h"
#include "driver/memory.h"
#include "transduce/transduce.h"

Status CharFillTo(Compilation& c, int32_t count) {
  while (c.CharCount < count) {
    Status st = CharFetch(c);
    if (st != kOk) return st;
  }
  return kOk;
}

namespace {

// Frees the texts of the queued values and empties the queue. The slots outside the queue hold
// stale copies of values fetched already, owned elsewhere.
void ClearQueuedValues(Compilation& c) {
  for (int32_t i = 1; i <= c.ValCount; ++i) SemClear(c.Ses->Texts, ValQueued(c, i));
  c.ValCount = 0;
}

}  // namespace

Status LexOpen(Compilation& c) {
  c.TermCount = 0;
  c.TermHead = 0;
  c.TermAt[kQueueRing - 1] = SourcePlace{};  // the place of the terminal consumed last: none
  c.CharCount = 0;
  c.FastReady = kFastNot;
  ClearQueuedValues(c);  // values left by an earlier opening

  c.ValHead = 0;
  c.EolMark = c.Consumed;
  c.Reported = false;
  LexMakeClasses(c);
  c.Offset = 0;
  c.Line = 1;
  c.LineStart = 0;
  if (!c.SourceGiven) {
    Status st = ReaderOpen(c.Reader, c.InName, c.Ses->Diag);
    if (st != kOk) return st;
  }
  c.SourceGiven = false;
  c.InFile = &c.Reader;
  return kOk;
}

Status LexClose(Compilation& c) {
  c.TermCount = 0;
  c.FastReady = kFastNot;
  if (c.InFile == nullptr) return kOk;
  // A source that could not be read (standard input that is a directory, an I/O error): why.
  if (c.InFile->Failed && c.InFile->Error != 0)
    DiagText(c.Ses->Diag, "the source could not be read: %s", strerror(c.InFile->Error));
  Status st = ReaderClose(*c.InFile);
  c.InFile = nullptr;
  return st;
}

namespace {

template <class T>
void FreeAndClear(T*& p) {
  free(p);
  p = nullptr;
}

}  // namespace

void CompRelease(Compilation& c) {
  if (c.Ses == nullptr) return;  // never begun
  ClearQueuedValues(c);
  for (SemValue& v : c.Regs) SemClear(c.Ses->Texts, v);
  if (c.Stack != nullptr) {
    for (int64_t i = 0; i <= c.StackHigh && i < c.StackSlots; ++i)
      SemClear(c.Ses->Texts, c.Stack[i]);
    ZeroFree(c.Stack, static_cast<size_t>(c.StackSlots) * sizeof(SemValue));
    c.Stack = nullptr;
  }
  FreeAndClear(c.Frames);
  FreeAndClear(c.Open);
  FreeAndClear(c.Threaded);
  c.ThreadedFor = nullptr;
  TextPoolRelease(c.Ses->Texts);
}

Status CompBegin(Compilation& c, Session& ses, const Program& prog) {
  memset(&c, 0, sizeof c);
  c.Ses = &ses;
  c.Prog = &prog;
  c.Lang = prog.Lang;
  c.Reader.Fd = -1;
  c.Writer.Fd = -1;
  const Language& lang = *prog.Lang;
  if (lang.StackSize > 0 && lang.SemInsts.Last > 0) {
    int64_t slots = static_cast<int64_t>(lang.StackSize) + 1;
    c.Stack = static_cast<SemValue*>(ZeroAlloc(static_cast<size_t>(slots) * sizeof(SemValue)));
    if (c.Stack == nullptr) return kNoMemory;
    c.StackSlots = slots;
    c.StackTop = 0;
  }
  size_t nonts = static_cast<size_t>(lang.Nonterminals.Last) + 1;
  c.Open = static_cast<int64_t*>(malloc(nonts * sizeof(int64_t)));
  if (c.Open == nullptr) return kNoMemory;
  for (size_t n = 0; n < nonts; ++n) c.Open[n] = -1;
  return kOk;
}

Status ProgramTraceTexts(Program& p) {
  const Table<TermEntry>& terms = p.Lang->Terminals;
  size_t count = static_cast<size_t>(terms.Last) + 1;
  size_t per = (sizeof kTraceCheck - 1) + kNameMax + 1 + (sizeof kTraceSwitch - 1) + kNameMax + 1;
  p.TraceText = static_cast<char*>(malloc(count * per + kConSlack));
  p.Traces = static_cast<TraceRef*>(malloc(count * sizeof(TraceRef)));
  if (!p.TraceText || !p.Traces) return kNoMemory;
  size_t at = 0;
  for (size_t t = 0; t < count; ++t) {
    const char* name = terms.Exists() ? terms[static_cast<int32_t>(t)].Name : "";
    size_t n = strlen(name);
    TraceRef& ref = p.Traces[t];
    ref.At = static_cast<uint32_t>(at);
    char* line = p.TraceText + at;
    memcpy(line, kTraceCheck, (sizeof kTraceCheck - 1));
    memcpy(line + (sizeof kTraceCheck - 1), name, n);
    line[(sizeof kTraceCheck - 1) + n] = '\n';
    ref.Len = static_cast<uint16_t>((sizeof kTraceCheck - 1) + n + 1);
    char* q = line + ref.Len;
    memcpy(q, kTraceSwitch, (sizeof kTraceSwitch - 1));
    memcpy(q + (sizeof kTraceSwitch - 1), name, n);
    q[(sizeof kTraceSwitch - 1) + n] = '\n';
    ref.SwitchLen = static_cast<uint16_t>((sizeof kTraceSwitch - 1) + n + 1);
    at += ref.Len + ref.SwitchLen;
  }
  p.TraceCount = static_cast<uint32_t>(count);
  static_assert((sizeof kTraceCheck - 1) + kNameMax + 1 < kCheckSlot && kCheckSlot - 1 <= 255);
  p.CheckLines = static_cast<char*>(calloc(count, kCheckSlot));
  if (!p.CheckLines) return kNoMemory;
  for (size_t t = 0; t < count; ++t) {
    const TraceRef& ref = p.Traces[t];
    char* slot = p.CheckLines + t * kCheckSlot;
    memcpy(slot, p.TraceText + ref.At, ref.Len);
    slot[kCheckSlot - 1] = static_cast<char>(ref.Len);
  }
  // One line per decision node, the lines of each list one after another in its order, so that
  // the lines of a walk along a list are one copy.
  const Table<Node>& nodes = p.Lang->Nodes;
  size_t nodeCount = nodes.Exists() ? static_cast<size_t>(nodes.Last) : 0;
  size_t perNode = (sizeof kTraceNode - 1) + 11 + (sizeof kTraceSwitch - 1) + kNameMax + 1;
  p.NodeTrace = static_cast<char*>(malloc(nodeCount * perNode + 1 + kConSlack));
  p.NodeTraceAt = static_cast<uint32_t*>(calloc(3 * (nodeCount + 1), sizeof(uint32_t)));
  // Per node: whether it is some node's Altr (not the first of a list), whether its line is
  // made; then the nodes in the order their lines lie.
  auto* inList = static_cast<uint8_t*>(calloc(nodeCount + 1, 2));
  auto* order = static_cast<int32_t*>(malloc((nodeCount + 1) * sizeof(int32_t)));
  if (!p.NodeTrace || !p.NodeTraceAt || !inList || !order) {
    free(inList);
    free(order);
    return kNoMemory;
  }
  p.NodeTraceEnd = p.NodeTraceAt + (nodeCount + 1);
  p.NodeSpanFrom = p.NodeTraceEnd + (nodeCount + 1);
  uint8_t* made = inList + (nodeCount + 1);
  const auto altr = [&](size_t n) {
    int32_t to = nodes[static_cast<int32_t>(n)].Altr;
    return to >= 0 && static_cast<size_t>(to) <= nodeCount ? static_cast<size_t>(to) : 0;
  };
  for (size_t n = 1; n <= nodeCount; ++n) inList[altr(n)] = 1;
  size_t pos = 0;
  size_t placed = 0;
  // The lists from their first nodes, then what goes round without one.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t first = 1; first <= nodeCount; ++first) {
      if (pass == 0 && inList[first]) continue;
      for (size_t n = first; n != 0 && !made[n]; n = altr(n)) {
        made[n] = 1;
        order[placed++] = static_cast<int32_t>(n);
        int32_t term = nodes[static_cast<int32_t>(n)].Term;
        char* line = p.NodeTrace + pos;
        memcpy(line, kTraceNode, (sizeof kTraceNode - 1));
        size_t len = (sizeof kTraceNode - 1) +
                     FormatInt(static_cast<int32_t>(n), line + (sizeof kTraceNode - 1));
        if (term >= 0 && term < static_cast<int32_t>(count)) {
          const TraceRef& ref = p.Traces[term];
          memcpy(line + len, p.TraceText + ref.At + ref.Len, ref.SwitchLen);
          len += ref.SwitchLen;
        } else {
          memcpy(line + len, kTraceSwitch, (sizeof kTraceSwitch - 1));
          len += (sizeof kTraceSwitch - 1);
          line[len++] = '\n';
        }
        p.NodeTraceAt[n] = static_cast<uint32_t>(pos);
        pos += len;
        p.NodeTraceEnd[n] = static_cast<uint32_t>(pos);
      }
    }
  }
  // A node's list lies as one span from it on when the next node's line follows its own and
  // the next node's list does so too (the next one lies later, so it is judged first).
  for (size_t i = placed; i-- > 0;) {
    const size_t n = static_cast<size_t>(order[i]);
    const size_t next = altr(n);
    const bool span =
        next == 0 || (p.NodeTraceAt[next] == p.NodeTraceEnd[n] && p.NodeSpanFrom[next] != kNoSpan);
    p.NodeSpanFrom[n] = span ? p.NodeTraceEnd[n] : kNoSpan;
  }
  free(inList);
  free(order);
  p.NodeTraceCount = static_cast<uint32_t>(nodeCount) + 1;
  // The shapes' lengths, so that writing an output terminal is one copy.
  const Table<OutTermEntry>& outs = p.Lang->OutTerms;
  if (outs.Exists()) {
    p.ShapeLen = static_cast<uint8_t*>(malloc(static_cast<size_t>(outs.Last) + 1));
    if (p.ShapeLen == nullptr) return kNoMemory;
    for (int32_t o = 0; o <= outs.Last; ++o) {
      p.ShapeLen[o] = static_cast<uint8_t>(strlen(outs[o].Shape));
    }
  }
  // The keywords by hash; a text is looked up on its first 25 characters, like KwdGetCode.
  const Table<KeywordEntry>& kwds = p.Lang->Keywords;
  if (kwds.Exists() && kwds.Last > 0) {
    uint32_t slots = 16;
    while (slots < 4u * static_cast<uint32_t>(kwds.Last)) slots *= 2;
    p.KwdSlots = static_cast<KwdSlot*>(calloc(slots, sizeof(KwdSlot)));
    if (p.KwdSlots == nullptr) return kNoMemory;
    p.KwdMask = slots - 1;
    for (int32_t k = 1; k <= kwds.Last; ++k) {
      int32_t len = KwdSignificant(kwds[k].Shape);
      uint32_t hash = KwdHash(kwds[k].Shape, len);
      uint32_t i = hash & p.KwdMask;
      while (p.KwdSlots[i].Kwd != 0) i = (i + 1) & p.KwdMask;
      p.KwdSlots[i] = KwdSlot{k, hash, len};
      p.KwdLens[static_cast<unsigned char>(kwds[k].Shape[0])] |= 1u << len;
    }
  }
  return kOk;
}

namespace {

// Creates the target, or takes the one given, unless it is the source or the language file
// (after links, so also a hard or a symbolic link to one): that file is left whole and the run
// ends with 6.
Status OpenTarget(Compilation& c, const Language& lang, bool given, const char* targetName) {
  Diagnostic& why = c.Ses->Diag;
  if (!given) {
    Status st = WriterOpen(c.Writer, targetName, why);
    if (st != kOk) return st;
  }
  const char* role = SameFile(c.Writer.Id, c.Reader.Id)     ? "source"
                     : SameFile(c.Writer.Id, lang.LangFile) ? "language"
                                                            : nullptr;
  if (role != nullptr) {
    WriterDiscard(c.Writer);
    DiagText(why, "the target file '%s' is the same file as the %s file", targetName, role);
    return kCannotCreate;
  }
  if (SameFile(c.Writer.Id, lang.ListFile)) {
    DiagNowTo(c.Ses->Teller, targetName,
              "warning: the target is the same file as the listing, which it replaces");
  }
  return given ? kOk : WriterTruncate(c.Writer, why);
}

}  // namespace

Status CompRun(Session& ses, const Language& lang, const char* sourceName, const char* targetName) {
  return CompRunOpen(ses, lang, nullptr, sourceName, nullptr, targetName);
}

Status CompRunOpen(Session& ses, const Language& lang, ByteReader* source, const char* sourceName,
                   ByteWriter* target, const char* targetName) {
  Program* prog = nullptr;
  Status st = ProgramMake(lang, prog);
  if (st != kOk) {
    DiagClear(ses.Diag);
    if (source != nullptr) ReaderClose(*source);
    if (target != nullptr) WriterClose(*target);
    return st;
  }
  st = CompRunProgram(ses, *prog, source, sourceName, target, targetName);
  ProgramFree(prog);
  return st;
}

Status CompRunProgram(Session& ses, const Program& prog, ByteReader* source, const char* sourceName,
                      ByteWriter* target, const char* targetName) {
  DiagClear(ses.Diag);
  const Language& lang = *prog.Lang;
  Compilation c;
  Status st = CompBegin(c, ses, prog);
  if (source != nullptr) {
    c.Reader = *source;
    c.SourceGiven = true;
  }
  if (target != nullptr) c.Writer = *target;
  c.InName = sourceName;
  if (st == kOk) st = LexOpen(c);
  if (st != kOk) {
    if (c.SourceGiven) ReaderClose(c.Reader);
    WriterClose(c.Writer);
    CompRelease(c);
    return st;
  }
  st = OpenTarget(c, lang, target != nullptr, targetName);
  if (st != kOk) {
    LexClose(c);
    CompRelease(c);
    return st;
  }
  st = Parse(c, lang.StartCode);
  // The target keeps what was written, also after a failure; a write failure that shows only
  // when the buffer is flushed or the file closed is a failure too.
  Status closedTarget = WriterClose(c.Writer);
  if (st == kOk && closedTarget != kOk)
    DiagText(c.Ses->Diag, "the target file could not be written completely");
  Status closedSource = LexClose(c);
  CompRelease(c);
  if (st != kOk) return st;
  return closedTarget != kOk ? closedTarget : closedSource;
}

Status CompTerm(Compilation& c, const char* sourceName) {
  c.InName = sourceName;
  ConPrintf(c.Ses->Con, "\nC->InName: `%s'\n", sourceName);
  Status st = LexOpen(c);
  if (st != kOk) return st;
  const Language& lang = *c.Lang;
  ConPrintf(c.Ses->Con, "\n... EOF code is %d\n", lang.EoiCode);
  for (;;) {
    int32_t term = 0;
    if (LexReadTerm(c, term) != kOk) break;
    const char* name = lang.Terminals.Exists() ? lang.Terminals[term].Name : "";
    ConPrintf(c.Ses->Con, "read term `%s'\n", name);
    if (term == lang.EoiCode) break;
  }
  return LexClose(c);
}
