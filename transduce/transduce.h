// The transduction: the Compilation record, character input, lexer, parser, target writers
// and the semantic machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "driver/console.h"
#include "driver/context.h"
#include "driver/diag.h"
#include "driver/files.h"
#include "driver/language.h"
#include "driver/memory.h"

constexpr unsigned char kEndOfInput = 22;  // the character that stands for the end of the source
constexpr int kLexemeMax = 200;            // characters of an identifier, number or string

constexpr uint64_t kNoRound = UINT64_MAX;

// Slots of the rings that queue terminals and values: more than the five a lookahead can need.
constexpr int32_t kQueueRing = 8;

// One open activation of Parse, kept on an explicit stack so that the nesting of the source is
// limited by memory only.
struct NontRun;
struct ParseFrame {
  NontRun* Run;  // the nonterminal's entry in the parser's program
  int32_t Nont;
  int32_t Ret;          // the step of the activation that entered this one, after it
  uint64_t RoundStart;  // source terminals consumed when the current round began; kNoRound before
  int64_t PrevOpen;     // the start of the enclosing open activation of the same nonterminal
};

// The parser's program, made once per run from the edge trees and their decision trees: step e
// runs edge e; a decision step chooses among the members of a list by its decision tree; step
// 0 closes the activation. Every link and code is checked once, when the program is made.
enum : int32_t {
  kStepPop,          // the activation ends
  kStepDecide,       // Code: the list's decision tree; Aux: the list's first edge
  kStepTerm,         // Code: the terminal to read
  kStepNont,         // Code: the nonterminal to enter
  kStepNontEmpty,    // a nonterminal beyond the last one defined: it has no productions
  kStepAction,       // Code: the action; Aux: its decoded list
  kStepActionSlow,   // an action run by SemRunDecoded
  kStepOutTerm,      // Code: the output terminal; Aux: its shape's length
  kStepOutTermSlow,  // an output terminal written by OutTWrite
  kStepEnd,          // a production's end
  kStepFail,         // fails with status Aux
};

struct ParseStep {
  int32_t Kind;
  int32_t Code;
  int32_t Next;  // the step after this one
  int32_t Aux;
};

// A decision node with the step its choice runs and where its trace line is.
struct RunNode {
  int32_t Next;
  int32_t Altr;
  int32_t Term;
  int32_t Step;  // 0 = undecided, look one position deeper
  uint32_t TraceAt;
  uint32_t TraceLen;  // 0: no trace line made, it is formatted when written
};

// Where a terminal's trace texts are: "--- checking term NAME\n" at At, Len bytes, and
// " switching by NAME\n" right after it, SwitchLen bytes.
struct TraceRef {
  uint32_t At;
  uint16_t Len;
  uint16_t SwitchLen;
};

// Per nonterminal: where its activations start, its left-recursive rounds and its DLRF view.
struct NontRun {
  int64_t Open;  // start of its innermost open activation, -1 = none
  int32_t Start;
  int32_t RecStart;
  int32_t DLRF;
  int32_t Unused;
};

// Kinds of decoded instructions.
enum : int32_t {
  kQuickStep,     // the general step at Instr
  kQuickReturn,   // return
  kQuickSpacesN,  // spaces of an integer immediate, N of them (1 to kWriterSlack)
  kQuickSpaces,   // spaces of a register
  kQuickPut,      // put of a register or the immediate
  kQuickFetch,    // fetch into a register
  kQuickWriteln,  // writeln
  kQuickAdd,      // add, sub, mul of a register with a register or the immediate
  kQuickSub,
  kQuickMul,
  kQuickCopy,  // copy into a register of a register or the immediate
  kQuickMove,  // move into a register from a register
  kQuickPush,  // push of a register or the immediate
  kQuickPop,   // pop into a register
  // Each kind from kQuickSpacesN to kQuickPop once more, for the instruction before the
  // return: it ends the action itself, one jump fewer per action.
  kQuickThenReturn = kQuickPop - kQuickSpacesN + 1,
  kQuickKinds = kQuickPop + 1 + kQuickThenReturn,
};

// An instruction of an action decoded once per run: its operands resolved to the registers or
// the immediate they name, so that running it needs no decoding. Instructions with operands
// that move (the stack slots) or that fail whenever they run go to the general step
// (kQuickStep).
struct QuickOp {
  int32_t Kind;
  int32_t Instr;  // the instruction's number
  uint32_t N;     // kQuickSpacesN: the count
  SemValue* Dst;
  SemValue* Src;
};

// A slot of the keyword hash: the keyword's entry (0 = empty), with the hash and length of
// the part of its text that counts (the first 25 characters).
struct KwdSlot {
  int32_t Kwd;
  uint32_t Hash;
  int32_t Len;
};

struct Compilation {
  const Language* Lang;
  Session* Ses;  // where this translation writes its trace, diagnostics and value texts
  const char* InName;
  ByteReader* InFile;           // &Reader while the source is open
  ByteWriter* OutFile;          // &Writer while the target is open
  bool SourceGiven;             // Reader was opened by the caller: LexOpen takes it as it is
  int32_t TermBuf[kQueueRing];  // queued terminals, a ring: the oldest at TermHead
  int32_t TermHead;
  int32_t TermCount;
  unsigned char CharBuf[8];  // characters read ahead, at positions 1..5
  int32_t CharCount;
  SemValue ValBuf[kQueueRing];  // queued values, a ring: the oldest at ValHead
  int32_t ValHead;
  int32_t ValCount;
  SemValue RegR[3];
  SemValue RegG[3];
  SemValue* Stack;
  int64_t StackSlots;
  int32_t StackTop;
  int32_t InstrPtr;
  int32_t StackHigh;  // highest slot that has held a value

  ByteReader Reader;
  ByteWriter Writer;
  int32_t TermReal;    // queued terminals read from the source text (not the end-of-input one)
  uint64_t Consumed;   // source terminals consumed so far
  ParseFrame* Frames;  // the parse stack
  int64_t FrameCap;
  // The parser's program (made by the first Parse of a run).
  ParseStep* Steps;
  RunNode* RunNodes;
  NontRun* NontRuns;  // entries 0..Nonterminals.Last

  // Where the input stands, for diagnostics: consumed bytes, line and the start of that line.
  uint64_t Offset;
  uint64_t Line;
  uint64_t LineStart;
  // The queued terminals' places, in step with TermBuf; the slot after the last queued one
  // holds the start of the terminal being recognised. The extra slot kQueueRing stays empty:
  // the place of "no terminal read yet".
  SourcePlace TermAt[kQueueRing + 1];
  int32_t TokSlot;   // slot of the terminal being recognised: the one after the queued ones
  int32_t LastSlot;  // slot of the terminal consumed last; the ring never reuses it while the
                     // queue holds at most five, fewer than the ring's other seven slots

  // The trace texts of every terminal code, made once per run: "--- checking term NAME\n" and
  // " switching by NAME\n", where Traces[t] says.
  char* TraceText;
  TraceRef* Traces;
  uint32_t TraceCount;  // terminal codes with trace texts (0..TraceCount-1); 0 = none made
  // "... testing node #N switching by NAME\n" of every decision node, at NodeTraceAt[n].
  char* NodeTrace;
  uint32_t* NodeTraceAt;    // Nodes.Last + 2 offsets: line n spans [at[n], at[n+1])
  uint32_t NodeTraceCount;  // nodes with a trace line (0..NodeTraceCount-1); 0 = none made
  // Lengths of the output terminals' shapes, by code (made once per run).
  uint8_t* ShapeLen;
  // Every action's instructions, decoded, each action's list ending with its return (or with
  // an instruction the general step runs and that stops it): ActionOps[ActionOp[a]] is the
  // first of action a's; ActionOp[a] == 0 runs it by the general step.
  QuickOp* ActionOps;
  int32_t* ActionOp;
  // How a terminal starting with each character is recognised, made once per run: a terminal
  // code > 0 for a one-character symbol, or one of the kStart* kinds (kStartAny: by the
  // general tests in their order).
  int32_t StartOf[256];
  // For kStartSymbolSteps: the symbol tree's node of the first character.
  int32_t StartNode[256];
  // Keyword lookup by hash, KwdMask + 1 slots.
  KwdSlot* KwdSlots;
  uint32_t KwdMask;
  // Per first character: bit n set when a keyword of n significant characters starts with it,
  // so that most identifiers are told from keywords without a lookup.
  uint32_t KwdLens[256];

  // The lexer's optional settings (LangLexExtras), made by LexOpen: whether any is on, and
  // then the character classes they give (kLex* bits).
  bool Extras;
  unsigned char LexClass[256];
  unsigned char CommentStop[256];  // kStop* bits
  // Source terminals recognised (consumed plus queued) when the last line end terminal was
  // given: a line end gives one only when a terminal came after that.
  uint64_t EolMark;
  // A failure whose diagnostic is recorded already, with its own place.
  bool Reported;
};

// Bits of Compilation::CommentStop: the bytes at which skipping a comment stops to look.
enum : unsigned char { kStopLine = 1, kStopBlock = 2 };

// Bits of Compilation::LexClass.
enum : unsigned char {
  kLexWhite = 1,    // skipped between terminals (line ends not, with LineEnds)
  kLexIdStart = 2,  // begins an identifier: a letter or a character of IdStart
  kLexIdPart = 4,   // goes on an identifier: also digits and the characters of IdChars
};

enum : int32_t {
  kStartAny = 0,
  kStartLetter = -1,
  kStartDigit = -2,
  kStartSymbol = -3,
  kStartString = -4,
  kStartSymbolSteps = -5,  // a symbol tree in which every prefix is a symbol too
  kStartComment = -6,      // the first character of a comment marker (tried before the rest)
  kStartLineEnd = -7,      // a line end, with LineEnds
};

// Ring slot of the queued terminal `k` places after the oldest (0 = the oldest).
inline int32_t TermSlot(const Compilation& c, int32_t k) {
  return (c.TermHead + k) & (kQueueRing - 1);
}
// The place of the terminal consumed last.
inline const SourcePlace& LastRead(const Compilation& c) {
  return c.TermAt[c.LastSlot];
}
// The place of the terminal being recognised (or recognised last).
inline SourcePlace& TokenStart(Compilation& c) {
  return c.TermAt[c.TokSlot];
}
// The i-th queued value, 1 = the oldest.
inline SemValue& ValQueued(Compilation& c, int32_t i) {
  return c.ValBuf[(c.ValHead + i - 1) & (kQueueRing - 1)];
}

// Hash of the first `n` characters of a text (a keyword's significant ones), over every one of
// them: keywords that share their length and outer characters still spread.
inline uint32_t KwdHash(const char* text, int32_t n) {
  uint32_t h = 2166136261u;
  for (int32_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(text[i])) * 16777619u;
  return h ^ (h >> 15);
}
// The length of a text's significant part: up to its end, at most kNameMax characters.
inline int32_t KwdSignificant(const char* text) {
  int32_t n = 0;
  while (n < kNameMax && text[n] != '\0') ++n;
  return n;
}

// Makes the trace texts of the language's terminals (1 without memory).
Status CompTraceTexts(Compilation& c);
// Fills StartOf from the language's lexical settings and symbol tree (and LexClass).
void CompStartTable(Compilation& c);
// Sets Extras and, when any of the lexer's optional settings is on, LexClass.
void LexMakeClasses(Compilation& c);

// ---- Compilation and character input ----

Status CompRun(Session& ses, const Language& lang, const char* sourceName, const char* targetName);
// CompRun with the source, the target or both given open (nullptr: open the named file as
// CompRun does). The run takes them over and closes them; the names are for the messages.
Status CompRunOpen(Session& ses, const Language& lang, ByteReader* source, const char* sourceName,
                   ByteWriter* target, const char* targetName);
Status CompTerm(Compilation& c, const char* sourceName);
// Appends the next source byte, or the end-of-input character, to the character buffer.
inline Status CharFetch(Compilation& c) {
  if (c.InFile == nullptr) return kFileNotOpen;
  if (c.CharCount >= 5) return kCharBufferFull;
  int b = ReaderGet(*c.InFile);
  if (b < 0) {
    if (c.InFile->Failed) return kReadError;
    b = kEndOfInput;
  }
  c.CharBuf[++c.CharCount] = static_cast<unsigned char>(b);
  return kOk;
}
// Fetches until `count` characters are buffered (84 beyond five).
Status CharFillTo(Compilation& c, int32_t count);

// Counts a consumed character into the place of the input.
inline void CharConsumed(Compilation& c, unsigned char ch) {
  ++c.Offset;
  if (ch == '\n') {
    ++c.Line;
    c.LineStart = c.Offset;
  }
}

// The character input is on the lexer's hot path: the buffered cases stay inline.
inline Status CharAhead(Compilation& c, unsigned char& ch, int32_t position) {
  if (c.CharCount < position) {
    Status st = position == c.CharCount + 1 ? CharFetch(c) : CharFillTo(c, position);
    if (st != kOk) return st;
  }
  ch = c.CharBuf[position];
  return kOk;
}

inline Status CharSkip(Compilation& c, int32_t count) {
  if (c.CharCount < count) {
    Status st = CharFillTo(c, count);
    if (st != kOk) return st;
  }
  for (int32_t i = 1; i <= count; ++i) CharConsumed(c, c.CharBuf[i]);
  c.CharCount -= count;
  for (int32_t i = 1; i <= c.CharCount; ++i) c.CharBuf[i] = c.CharBuf[i + count];
  return kOk;
}

// CharSkip of 1 and then CharAhead of position 1: consumes the next character and gives the one
// after it. The lexer's loops over identifiers, numbers and white space run on this.
template <bool kMayBeLineEnd>
inline Status CharStepOf(Compilation& c, unsigned char& ch) {
  if (c.CharCount == 1 && c.InFile != nullptr) {
    if (kMayBeLineEnd) {
      CharConsumed(c, c.CharBuf[1]);
    } else {
      ++c.Offset;  // a letter or digit: no line end to count
    }
    ByteReader& r = *c.InFile;
    int b = r.Pos < r.Len ? r.Buf[r.Pos++] : ReaderFill(r);
    if (b < 0) {
      if (r.Failed) {
        c.CharCount = 0;
        return kReadError;
      }
      b = kEndOfInput;
    }
    ch = c.CharBuf[1] = static_cast<unsigned char>(b);
    return kOk;
  }
  Status st = CharSkip(c, 1);
  if (st != kOk) return st;
  return CharAhead(c, ch, 1);
}
inline Status CharStep(Compilation& c, unsigned char& ch) {
  return CharStepOf<true>(c, ch);
}
// CharStep for a character at position 1 that is known not to be a line end.
inline Status CharStepPlain(Compilation& c, unsigned char& ch) {
  return CharStepOf<false>(c, ch);
}

inline Status CharRead(Compilation& c, unsigned char& ch) {
  if (c.CharCount < 1) {
    Status st = CharFetch(c);
    if (st != kOk) return st;
  }
  ch = c.CharBuf[1];
  CharConsumed(c, ch);
  --c.CharCount;
  for (int32_t i = 1; i <= c.CharCount; ++i) c.CharBuf[i] = c.CharBuf[i + 1];
  return kOk;
}
Status LexOpen(Compilation& c);
Status LexClose(Compilation& c);
// Releases the values, the stack and the parse stack of a compilation.
void CompRelease(Compilation& c);

// ---- Lexer ----

Status LexGetTerm(Compilation& c);

// Consumes the oldest queued terminal, recognising one first when the queue is empty.
inline Status LexReadTerm(Compilation& c, int32_t& term) {
  if (c.TermCount == 0) {
    Status st = LexGetTerm(c);
    if (st != kOk) return st;
  }
  term = c.TermBuf[c.TermHead];
  c.LastSlot = c.TermHead;
  c.TermHead = (c.TermHead + 1) & (kQueueRing - 1);
  --c.TermCount;
  if (c.TermReal > 0) {
    --c.TermReal;
    ++c.Consumed;
  }
  return kOk;
}

// The k-th queued terminal (1 = the next), recognising terminals until k are queued.
inline Status LexTermAhead(Compilation& c, int32_t& term, int32_t k) {
  while (c.TermCount < k) {
    Status st = LexGetTerm(c);
    if (st != kOk) return st;
  }
  term = c.TermBuf[TermSlot(c, k - 1)];
  return kOk;
}
Status LexAdd(Compilation& c, int32_t term);
Status LexStore(Compilation& c, int32_t type, const char* text);
Status LexStoreInt(Compilation& c, int32_t value);
Status LexStoreChar(Compilation& c, char ch);

// ---- Parser and writers ----

Status Parse(Compilation& c, int32_t nont);
Status ValidView(Compilation& c, int32_t view, bool& valid);
Status LexMatchTerm(Compilation& c, int32_t term);
// The comparison of LexMatchTerm for a terminal already read: 60 with its diagnostic when they
// differ.
Status LexMatchTerm(Compilation& c, int32_t term, int32_t read);

// The target writers: every call on the hot path, so inline.
inline Status OutWriteStr(Compilation& c, const char* text) {
  if (c.OutFile == nullptr) return kWriteError;
  return WriterPut(*c.OutFile, text, strlen(text)) ? kOk : kWriteError;
}

// Writes the text of a value (a text from TextNew, whose length is known).
inline Status OutWriteText(Compilation& c, const char* text) {
  if (c.OutFile == nullptr) return kWriteError;
  size_t n = TextLen(text);
  bool ok = TextRoomy(text, kWriterSlack) ? WriterPutPadded(*c.OutFile, text, n)
                                          : WriterPut(*c.OutFile, text, n);
  return ok ? kOk : kWriteError;
}

inline Status OutTWrite(Compilation& c, int32_t outTerm) {
  const Language& lang = *c.Lang;
  if (!lang.OutTerms.Exists()) return kNotAllocated;
  if (outTerm < 1 || outTerm > lang.OutTerms.Last) return kBadOutTermCode;
  if (c.ShapeLen == nullptr) return OutWriteStr(c, lang.OutTerms[outTerm].Shape);
  if (c.OutFile == nullptr) return kWriteError;
  // A shape lies inside its table entry, which stays readable well past the shape's start.
  static_assert(sizeof(OutTermEntry) - offsetof(OutTermEntry, Shape) >= kWriterSlack);
  return WriterPutPadded(*c.OutFile, lang.OutTerms[outTerm].Shape, c.ShapeLen[outTerm])
             ? kOk
             : kWriteError;
}

inline Status OutWriteInt(Compilation& c, int32_t value) {
  if (c.OutFile == nullptr) return kWriteError;
  ByteWriter& w = *c.OutFile;
  if (w.Cap - w.Used >= 16) {
    w.Used += FormatIntPadded(value, w.Buf + w.Used);
    return w.Failed ? kWriteError : kOk;
  }
  char digits[12];
  return WriterPut(w, digits, FormatInt(value, digits)) ? kOk : kWriteError;
}

inline Status OutWriteChar(Compilation& c, char ch) {
  if (c.OutFile == nullptr) return kWriteError;
  return WriterPutc(*c.OutFile, ch) ? kOk : kWriteError;
}

// Blanks to copy from, a whole padded write's worth and more.
inline constexpr char kBlanks[] =
    "                                                                ";
static_assert(sizeof kBlanks - 1 >= 2 * kWriterSlack);

// Writes n blanks, 1 <= n <= kWriterSlack.
inline Status OutWriteFewSpaces(Compilation& c, uint32_t n) {
  if (c.OutFile == nullptr) return kWriteError;
  return WriterPutPadded(*c.OutFile, kBlanks, n) ? kOk : kWriteError;
}

// Writes |count| blanks.
inline Status OutWriteSpaces(Compilation& c, int32_t count) {
  // The absolute value, computed without overflow for the most negative count.
  uint32_t n = count < 0 ? 0u - static_cast<uint32_t>(count) : static_cast<uint32_t>(count);
  if (n == 0) return kOk;
  if (c.OutFile == nullptr) return kWriteError;
  if (n <= kWriterSlack) return WriterPutPadded(*c.OutFile, kBlanks, n) ? kOk : kWriteError;
  while (n > 0) {
    uint32_t part = n < sizeof kBlanks - 1 ? n : sizeof kBlanks - 1;
    if (!WriterPut(*c.OutFile, kBlanks, part)) return kWriteError;
    n -= part;
  }
  return kOk;
}

// ---- Semantic machine ----

Status SemRunAction(Compilation& c, int32_t action);
// Decodes the instructions of every action for SemRunAction (1 without memory).
Status CompActionOps(Compilation& c);
// The decoded list of an action, nullptr when it runs by the general step.
inline const QuickOp* DecodedAction(const Compilation& c, int32_t action) {
  if (c.ActionOp == nullptr || action < 1 || action > c.Lang->Actions.Last) return nullptr;
  int32_t at = c.ActionOp[action];
  return at != 0 ? c.ActionOps + at : nullptr;
}
// Runs an action from its decoded list.
Status SemRunQuick(Compilation& c, const QuickOp* op);
// SemRunAction, with the decoded list looked up here, in line.
inline Status SemRunDecoded(Compilation& c, int32_t action) {
  const QuickOp* op = DecodedAction(c, action);
  return op != nullptr ? SemRunQuick(c, op) : SemRunAction(c, action);
}
Status PerformInstr(Compilation& c, int32_t number);
Status GetValAdr(Compilation& c, int32_t operand, SemValue*& location, const SemInstr& instr);
Status CopyVal(Compilation& c, SemValue* dst, const SemValue* src);
// Frees the text a value owns and leaves it empty.
inline void SemClear(TextPool& texts, SemValue& v) {
  if (v.Type == kValString || v.Type == kValIdent) TextFree(texts, v.Datum.Text);
  v = SemValue{};
}
// Moves the oldest queued value into `dst`.
inline Status SemFetch(Compilation& c, SemValue& dst) {
  if (c.ValCount == 0) [[unlikely]]
    return kNoValue;
  SemClear(c.Ses->Texts, dst);
  dst = c.ValBuf[c.ValHead];
  c.ValBuf[c.ValHead] = SemValue{};
  c.ValHead = (c.ValHead + 1) & (kQueueRing - 1);
  --c.ValCount;
  return kOk;
}
// Writes a value to the target by its type (put).
Status SemPut(Compilation& c, const SemValue* s);
