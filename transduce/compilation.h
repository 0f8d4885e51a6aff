// The Compilation record: the state of one transduction of one source by a prepared program,
// with the rings of queued terminals and values. Each translation has its own; the program and
// the language it points at are only read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/context.h"
#include "driver/diag.h"
#include "driver/files.h"
#include "driver/language.h"
#include "transduce/program.h"

constexpr unsigned char kEndOfInput = 22;  // the character that stands for the end of the source
constexpr int kLexemeMax = 200;            // characters of an identifier, number or string

constexpr uint64_t kNoRound = UINT64_MAX;

// Slots of the rings that queue terminals and values: more than the five a lookahead can need.
constexpr int32_t kQueueRing = 8;

// One open activation of Parse, kept on an explicit stack so that the nesting of the source is
// limited by memory only.
struct ParseFrame {
  int32_t Nont;
  int32_t Ret;          // the step of the activation that entered this one, after it
  uint64_t RoundStart;  // source terminals consumed when the current round began; kNoRound before
  int64_t PrevOpen;     // the start of the enclosing open activation of the same nonterminal;
                        // -1 for one entered without the check for endless re-entry
};

struct Compilation {
  const Language* Lang;
  Session* Ses;  // where this translation writes its trace, diagnostics and value texts
  const char* InName;
  ByteReader* InFile;           // &Reader while the source is open
  bool SourceGiven;             // Reader was opened by the caller: LexOpen takes it as it is
  int32_t TermBuf[kQueueRing];  // queued terminals, a ring: the oldest at TermHead
  int32_t TermHead;
  int32_t TermCount;
  unsigned char CharBuf[8];  // characters read ahead, at positions 1..5
  int32_t CharCount;
  // Whether the character input stands as the lexer's fast way leaves it (kFast*): one
  // character read ahead, in the read buffer at FastAt; then FastStop is where the read buffer
  // stops holding a longest word ahead, and the offset of a byte q of the buffer is FastOrigin +
  // q's address. Every other change to the input clears it. A terminal that the fast way
  // queues moves FastAt alone: CharBuf[1], Offset and the reader's position are made from it
  // where the fast way leaves for another way (SyncFast) and where the character input is
  // used (CharSettle).
  unsigned char FastReady;
  const unsigned char* FastStop;
  const unsigned char* FastAt;
  uint64_t FastOrigin;
  SemValue ValBuf[kQueueRing];  // queued values, a ring: the oldest at ValHead
  int32_t ValHead;
  int32_t ValCount;
  SemValue Regs[kRegisters];  // r0..r2, then g0..g2
  SemValue* Stack;
  int64_t StackSlots;
  int32_t StackTop;
  int32_t InstrPtr;
  int32_t StackHigh;  // highest slot that has held a value

  ByteReader Reader;
  ByteWriter Writer;  // the target; while it is not open, every write to it fails
  // Per slot of TermBuf: 1 for a terminal read from the source text, 0 for the end-of-input one
  // (what consuming it adds to Consumed).
  unsigned char TermFromText[kQueueRing];
  uint64_t Consumed;   // source terminals consumed so far
  ParseFrame* Frames;  // the parse stack: frame 0 is no activation, the parse's own is frame 1
  int64_t FrameCap;
  // The prepared program of the language being run (shared, only read) and, per nonterminal
  // code, the start of its innermost open activation (-1 = none).
  const Program* Prog;
  int64_t* Open;
  // Where the parse loop can take the address of a label: a copy of the program's steps with
  // the labels of one instance of the loop (ThreadedFor: that instance's table of labels),
  // made only where the program's own copies do not serve (the loops that record events).
  ParseStep* Threaded;
  void* const* ThreadedFor;

  // Where the input stands, for diagnostics: consumed bytes, line and the start of that line
  // (these two next to each other, as in SourcePlace, which copies them as one pair).
  uint64_t Offset;
  uint64_t Line;
  uint64_t LineStart;
  // The queued terminals' places, in step with TermBuf; the slot after the last queued one
  // holds the start of the terminal being recognised, and the one before the oldest the place of
  // the terminal consumed last (empty before the first): the ring never reuses it while the
  // queue holds at most five, fewer than the ring's other seven slots.
  SourcePlace TermAt[kQueueRing];
  int32_t TokSlot;  // slot of the terminal being recognised: the one after the queued ones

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

// Values of Compilation::FastReady: not known to be ready, ready for the way without the
// lexer's optional settings, ready for the way with them.
enum : unsigned char { kFastNot = 0, kFastPlain = 1, kFastExtra = 2 };

// Bits of Compilation::CommentStop: the bytes at which skipping a comment stops to look.
enum : unsigned char { kStopLine = 1, kStopBlock = 2 };

// Bits of Compilation::LexClass.
enum : unsigned char {
  kLexWhite = 1,    // skipped between terminals (line ends not, with LineEnds)
  kLexIdStart = 2,  // begins an identifier: a letter or a character of IdStart
  kLexIdPart = 4,   // goes on an identifier: also digits and the characters of IdChars
};

// Ring slot of the queued terminal `k` places after the oldest (0 = the oldest).
inline int32_t TermSlot(const Compilation& c, int32_t k) {
  return (c.TermHead + k) & (kQueueRing - 1);
}
// The place of the terminal consumed last.
inline const SourcePlace& LastRead(const Compilation& c) {
  return c.TermAt[(c.TermHead - 1) & (kQueueRing - 1)];
}
// The place of the terminal being recognised (or recognised last).
inline SourcePlace& TokenStart(Compilation& c) {
  return c.TermAt[c.TokSlot];
}
// The i-th queued value, 1 = the oldest.
inline SemValue& ValQueued(Compilation& c, int32_t i) {
  return c.ValBuf[(c.ValHead + i - 1) & (kQueueRing - 1)];
}
