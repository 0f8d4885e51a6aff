// The transduction's operations: running a language over a source, character input, lexer,
// parser and the semantic machine. The records are in compilation.h (one transduction) and
// program.h (the prepared program it runs); the target writers in writers.h.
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
#include "transduce/compilation.h"
#include "transduce/program.h"
#include "transduce/writers.h"

// ---- Compilation and character input ----

Status CompRun(Session& ses, const Language& lang, const char* sourceName, const char* targetName);
// CompRun with the source, the target or both given open (nullptr: open the named file as
// CompRun does). The run takes them over and closes them; the names are for the messages.
Status CompRunOpen(Session& ses, const Language& lang, ByteReader* source, const char* sourceName,
                   ByteWriter* target, const char* targetName);
// CompRunOpen with a program made beforehand, which many runs may share at once.
Status CompRunProgram(Session& ses, const Program& prog, ByteReader* source, const char* sourceName,
                      ByteWriter* target, const char* targetName);
// Makes a compilation ready to open a source: bound to its session and program, with its
// stack of values and its table of open activations (1 without memory; CompRelease it then too).
Status CompBegin(Compilation& c, Session& ses, const Program& prog);
Status CompTerm(Compilation& c, const char* sourceName);
// While the lexer's fast way stands (FastReady), the input stands at FastAt: the character read
// ahead, Offset and the reader's position are made from it here, before another way reads the
// input. They stay right until the fast way moves on.
inline void CharSettle(Compilation& c) {
  if (c.FastReady == kFastNot) return;
  const unsigned char* at = c.FastAt;
  c.CharBuf[1] = *at;
  c.Offset = c.FastOrigin + reinterpret_cast<uintptr_t>(at);
  c.InFile->Pos = static_cast<size_t>(at + 1 - c.InFile->Buf);
}

// Appends the next source byte, or the end-of-input character, to the character buffer.
inline Status CharFetch(Compilation& c) {
  if (c.InFile == nullptr) return kFileNotOpen;
  if (c.CharCount >= 5) return kCharBufferFull;
  CharSettle(c);
  c.FastReady = kFastNot;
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
  CharSettle(c);
  if (c.CharCount < position) {
    Status st = position == c.CharCount + 1 ? CharFetch(c) : CharFillTo(c, position);
    if (st != kOk) return st;
  }
  ch = c.CharBuf[position];
  return kOk;
}

inline Status CharSkip(Compilation& c, int32_t count) {
  CharSettle(c);
  if (c.CharCount < count) {
    Status st = CharFillTo(c, count);
    if (st != kOk) return st;
  }
  c.FastReady = kFastNot;
  for (int32_t i = 1; i <= count; ++i) CharConsumed(c, c.CharBuf[i]);
  c.CharCount -= count;
  for (int32_t i = 1; i <= c.CharCount; ++i) c.CharBuf[i] = c.CharBuf[i + count];
  return kOk;
}

// CharSkip of 1 and then CharAhead of position 1: consumes the next character and gives the one
// after it. The lexer's loops over identifiers, numbers and white space run on this.
template <bool kMayBeLineEnd>
inline Status CharStepOf(Compilation& c, unsigned char& ch) {
  CharSettle(c);
  c.FastReady = kFastNot;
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
  CharSettle(c);
  if (c.CharCount < 1) {
    Status st = CharFetch(c);
    if (st != kOk) return st;
  }
  ch = c.CharBuf[1];
  c.FastReady = kFastNot;
  CharConsumed(c, ch);
  --c.CharCount;
  for (int32_t i = 1; i <= c.CharCount; ++i) c.CharBuf[i] = c.CharBuf[i + 1];
  return kOk;
}
Status LexOpen(Compilation& c);
Status LexClose(Compilation& c);
// Releases the values, the stack, the parse stack and the open activations of a compilation.
void CompRelease(Compilation& c);

// ---- Lexer ----

Status LexGetTerm(Compilation& c);
// Sets Extras and, when any of the lexer's optional settings is on, LexClass.
void LexMakeClasses(Compilation& c);

// Consumes the oldest queued terminal, recognising one first when the queue is empty.
inline Status LexReadTerm(Compilation& c, int32_t& term) {
  if (c.TermCount == 0) {
    Status st = LexGetTerm(c);
    if (st != kOk) return st;
  }
  const int32_t head = c.TermHead;
  term = c.TermBuf[head];
  c.Consumed += c.TermFromText[head];
  c.TermHead = (head + 1) & (kQueueRing - 1);
  --c.TermCount;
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

// ---- Parser ----

Status Parse(Compilation& c, int32_t nont);
Status ValidView(Compilation& c, int32_t view, bool& valid);
Status LexMatchTerm(Compilation& c, int32_t term);
// The comparison of LexMatchTerm for a terminal already read: 60 with its diagnostic when they
// differ.
Status LexMatchTerm(Compilation& c, int32_t term, int32_t read);

// ---- Semantic machine ----

Status SemRunAction(Compilation& c, int32_t action);
// Runs an action from its decoded list.
Status SemRunQuick(Compilation& c, const QuickOp* op);
// SemRunAction, with the decoded list looked up here, in line.
inline Status SemRunDecoded(Compilation& c, int32_t action) {
  const QuickOp* op = DecodedAction(*c.Prog, action);
  return op != nullptr ? SemRunQuick(c, op) : SemRunAction(c, action);
}
Status PerformInstr(Compilation& c, int32_t number);
Status GetValAdr(Compilation& c, int32_t operand, SemValue*& location, const SemInstr& instr);
Status CopyVal(Compilation& c, SemValue* dst, const SemValue* src);
// Frees the text a value owns; the value itself is left to be overwritten.
inline void SemDropText(TextPool& texts, const SemValue& v) {
  if (v.Type == kValString || v.Type == kValIdent) TextFree(texts, v.Datum.Text);
}
// Frees the text a value owns and leaves it empty.
inline void SemClear(TextPool& texts, SemValue& v) {
  SemDropText(texts, v);
  v = SemValue{};
}
// Moves the oldest queued value into `dst`. Its slot keeps a stale copy: only the queued slots
// own their texts (LexOpen and CompRelease free those alone, a store overwrites a slot).
inline Status SemFetch(Compilation& c, SemValue& dst) {
  if (c.ValCount == 0) [[unlikely]]
    return kNoValue;
  const SemValue v = c.ValBuf[c.ValHead];
  SemDropText(c.Ses->Texts, dst);
  dst = v;
  c.ValHead = (c.ValHead + 1) & (kQueueRing - 1);
  --c.ValCount;
  return kOk;
}
// Writes a value to the target by its type (put).
Status SemPut(Compilation& c, const SemValue* s);
