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

Status LexOpen(Compilation& c) {
  c.TermCount = 0;
  c.TermHead = 0;
  c.LastSlot = kQueueRing;
  c.TermAt[kQueueRing] = SourcePlace{};
  c.CharCount = 0;
  for (SemValue& v : c.ValBuf) SemClear(c.Ses->Texts, v);  // values left by an earlier opening
  c.ValCount = 0;
  c.ValHead = 0;
  c.TermReal = 0;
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
  c.TermReal = 0;
  if (c.InFile == nullptr) return kOk;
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
  for (SemValue& v : c.ValBuf) SemClear(c.Ses->Texts, v);
  for (SemValue& v : c.RegR) SemClear(c.Ses->Texts, v);
  for (SemValue& v : c.RegG) SemClear(c.Ses->Texts, v);
  if (c.Stack != nullptr) {
    for (int64_t i = 0; i <= c.StackHigh && i < c.StackSlots; ++i)
      SemClear(c.Ses->Texts, c.Stack[i]);
    ZeroFree(c.Stack, static_cast<size_t>(c.StackSlots) * sizeof(SemValue));
    c.Stack = nullptr;
  }
  FreeAndClear(c.Frames);
  FreeAndClear(c.Steps);
  FreeAndClear(c.RunNodes);
  FreeAndClear(c.NontRuns);
  FreeAndClear(c.TraceText);
  FreeAndClear(c.Traces);
  c.TraceCount = 0;
  FreeAndClear(c.NodeTrace);
  FreeAndClear(c.NodeTraceAt);
  c.NodeTraceCount = 0;
  FreeAndClear(c.KwdSlots);
  FreeAndClear(c.ShapeLen);
  FreeAndClear(c.ActionOps);
  FreeAndClear(c.ActionOp);
  TextPoolRelease(c.Ses->Texts);
}

Status CompTraceTexts(Compilation& c) {
  const Table<TermEntry>& terms = c.Lang->Terminals;
  size_t count = static_cast<size_t>(terms.Last) + 1;
  static const char kCheck[] = "--- checking term ";
  static const char kSwitch[] = " switching by ";
  size_t per = sizeof kCheck - 1 + kNameMax + 1 + sizeof kSwitch - 1 + kNameMax + 1;
  c.TraceText = static_cast<char*>(malloc(count * per + kConSlack));
  c.Traces = static_cast<TraceRef*>(malloc(count * sizeof(TraceRef)));
  if (!c.TraceText || !c.Traces) return kNoMemory;
  size_t at = 0;
  for (size_t t = 0; t < count; ++t) {
    const char* name = terms.Exists() ? terms[static_cast<int32_t>(t)].Name : "";
    size_t n = strlen(name);
    TraceRef& ref = c.Traces[t];
    ref.At = static_cast<uint32_t>(at);
    char* p = c.TraceText + at;
    memcpy(p, kCheck, sizeof kCheck - 1);
    memcpy(p + sizeof kCheck - 1, name, n);
    p[sizeof kCheck - 1 + n] = '\n';
    ref.Len = static_cast<uint16_t>(sizeof kCheck + n);
    char* q = p + ref.Len;
    memcpy(q, kSwitch, sizeof kSwitch - 1);
    memcpy(q + sizeof kSwitch - 1, name, n);
    q[sizeof kSwitch - 1 + n] = '\n';
    ref.SwitchLen = static_cast<uint16_t>(sizeof kSwitch + n);
    at += ref.Len + ref.SwitchLen;
  }
  c.TraceCount = static_cast<uint32_t>(count);
  // One line per decision node, so that a step along a node list is one copy.
  const Table<Node>& nodes = c.Lang->Nodes;
  size_t nodeCount = nodes.Exists() ? static_cast<size_t>(nodes.Last) : 0;
  c.NodeTrace =
      static_cast<char*>(malloc(nodeCount * (18 + 11 + sizeof kSwitch + kNameMax) + 1 + kConSlack));
  c.NodeTraceAt = static_cast<uint32_t*>(malloc((nodeCount + 2) * sizeof(uint32_t)));
  if (!c.NodeTrace || !c.NodeTraceAt) return kNoMemory;
  size_t pos = 0;
  c.NodeTraceAt[0] = c.NodeTraceAt[1] = 0;
  for (size_t n = 1; n <= nodeCount; ++n) {
    int32_t term = nodes[static_cast<int32_t>(n)].Term;
    char* p = c.NodeTrace + pos;
    memcpy(p, "... testing node #", 18);
    size_t len = 18 + FormatInt(static_cast<int32_t>(n), p + 18);
    if (term >= 0 && term < static_cast<int32_t>(count)) {
      const TraceRef& ref = c.Traces[term];
      memcpy(p + len, c.TraceText + ref.At + ref.Len, ref.SwitchLen);
      len += ref.SwitchLen;
    } else {
      memcpy(p + len, kSwitch, sizeof kSwitch - 1);
      len += sizeof kSwitch - 1;
      p[len++] = '\n';
    }
    pos += len;
    c.NodeTraceAt[n + 1] = static_cast<uint32_t>(pos);
  }
  c.NodeTraceCount = static_cast<uint32_t>(nodeCount) + 1;
  // The shapes' lengths, so that writing an output terminal is one copy.
  const Table<OutTermEntry>& outs = c.Lang->OutTerms;
  if (outs.Exists()) {
    c.ShapeLen = static_cast<uint8_t*>(malloc(static_cast<size_t>(outs.Last) + 1));
    if (c.ShapeLen == nullptr) return kNoMemory;
    for (int32_t o = 0; o <= outs.Last; ++o) {
      c.ShapeLen[o] = static_cast<uint8_t>(strlen(outs[o].Shape));
    }
  }
  // The keywords by hash; a text is looked up on its first 25 characters, like KwdGetCode.
  const Table<KeywordEntry>& kwds = c.Lang->Keywords;
  if (kwds.Exists() && kwds.Last > 0) {
    uint32_t slots = 16;
    while (slots < 4u * static_cast<uint32_t>(kwds.Last)) slots *= 2;
    c.KwdSlots = static_cast<KwdSlot*>(calloc(slots, sizeof(KwdSlot)));
    if (c.KwdSlots == nullptr) return kNoMemory;
    c.KwdMask = slots - 1;
    for (int32_t k = 1; k <= kwds.Last; ++k) {
      int32_t len = KwdSignificant(kwds[k].Shape);
      uint32_t hash = KwdHash(kwds[k].Shape, len);
      uint32_t i = hash & c.KwdMask;
      while (c.KwdSlots[i].Kwd != 0) i = (i + 1) & c.KwdMask;
      c.KwdSlots[i] = KwdSlot{k, hash, len};
      c.KwdLens[static_cast<unsigned char>(kwds[k].Shape[0])] |= 1u << len;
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
  DiagClear(ses.Diag);
  Compilation c;
  memset(&c, 0, sizeof c);
  c.Ses = &ses;
  c.Reader.Fd = -1;
  c.Writer.Fd = -1;
  if (source != nullptr) {
    c.Reader = *source;
    c.SourceGiven = true;
  }
  if (target != nullptr) c.Writer = *target;
  c.Lang = &lang;
  c.InName = sourceName;
  if (lang.StackSize > 0 && lang.SemInsts.Last > 0) {
    int64_t slots = static_cast<int64_t>(lang.StackSize) + 1;
    c.Stack = static_cast<SemValue*>(ZeroAlloc(static_cast<size_t>(slots) * sizeof(SemValue)));
    if (c.Stack == nullptr) {
      ReaderClose(c.Reader);
      WriterClose(c.Writer);
      return kNoMemory;
    }
    c.StackSlots = slots;
    c.StackTop = 0;
  }
  Status st = CompTraceTexts(c);
  if (st == kOk) st = CompActionOps(c);
  CompStartTable(c);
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
  c.OutFile = &c.Writer;
  st = Parse(c, lang.StartCode);
  // The target keeps what was written, also after a failure; a write failure that shows only
  // when the buffer is flushed or the file closed is a failure too.
  c.OutFile = nullptr;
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
