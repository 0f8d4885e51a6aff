// Input and token queue of the hand-written reference translators.
//
// The source is read through a 1 MiB buffer that always holds at least kKeep bytes ahead of a
// token's start (or the whole rest of the file), with the end-of-input byte 22 as a sentinel
// behind the data, so that a scanner never checks for the end of the buffer inside a token.
// Lexing ahead for the lookahead keeps the tokens in a small ring; the texts of identifiers and
// strings are copied into the ring slots, since the buffer moves when it is refilled.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

constexpr unsigned char kEndByte = 22;

struct Input {
  static constexpr size_t kCap = 1 << 20;
  static constexpr size_t kKeep = 1024;  // longer than any token (200 characters + delimiters)
  int Fd = -1;
  char* Buf = nullptr;
  char* P = nullptr;    // next character
  char* End = nullptr;  // end of the data; *End is the sentinel
  bool Eof = false;

  void Init(int fd) {
    Fd = fd;
    Buf = static_cast<char*>(malloc(kCap + 1));
    P = End = Buf;
    *End = static_cast<char>(kEndByte);
    Fill();
  }
  void Fill() {
    size_t keep = static_cast<size_t>(End - P);
    memmove(Buf, P, keep);
    P = Buf;
    End = Buf + keep;
    while (!Eof && static_cast<size_t>(End - Buf) < kCap) {
      ssize_t n = read(Fd, End, kCap - static_cast<size_t>(End - Buf));
      if (n <= 0) {
        Eof = true;
        break;
      }
      End += n;
    }
    *End = static_cast<char>(kEndByte);
  }
  // Called at the start of a token.
  void Ensure() {
    if (!Eof && static_cast<size_t>(End - P) < kKeep) Fill();
  }
  // Skips white space, refilling as needed; leaves P at the first other character.
  void SkipWhite() {
    for (;;) {
      Ensure();
      char* p = P;
      while (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
      P = p;
      if (p < End || Eof) return;
    }
  }
};

struct Token {
  int32_t Term;
  int32_t Int;     // number value (wraps modulo 2^32)
  uint32_t Len;    // text length of an identifier or string
  char Text[208];  // text of an identifier or string
};

inline bool IsLetter(unsigned char c) {
  return static_cast<unsigned char>((c | 0x20) - 'a') < 26;
}
inline bool IsDigit(unsigned char c) {
  return static_cast<unsigned char>(c - '0') < 10;
}
inline bool IsAlnum(unsigned char c) {
  return IsLetter(c) || IsDigit(c);
}

// Terminal queue over a scanner `Scan(Input&, Token&) -> status` (0 = success).
template <int (*Scan)(Input&, Token&)>
struct TokenQueue {
  static constexpr int kRing = 8;
  Input In;
  Token Ring[kRing];
  int Head = 0, Count = 0;
  int Status = 0;  // first failure of the scanner

  // Terminal k ahead (1 = next); 0 after a failure of the scanner.
  int32_t La(int k) {
    while (Count < k) {
      Token& t = Ring[(Head + Count) & (kRing - 1)];
      int st = Scan(In, t);
      if (st != 0) {
        if (Status == 0) Status = st;
        return 0;
      }
      ++Count;
    }
    return Ring[(Head + k - 1) & (kRing - 1)].Term;
  }
  // Consumes the next terminal.
  const Token& Next() {
    La(1);
    const Token& t = Ring[Head];
    Head = (Head + 1) & (kRing - 1);
    --Count;
    return t;
  }
};

// Reads a number, wrapping as Quillop does; 57 past 200 digits.
inline int ScanNumber(Input& in, Token& t) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in.P);
  const unsigned char* start = p;
  uint32_t v = 0;
  while (IsDigit(*p)) v = v * 10u + static_cast<uint32_t>(*p++ - '0');
  if (p - start > 200) return 57;
  in.P = reinterpret_cast<char*>(const_cast<unsigned char*>(p));
  t.Int = static_cast<int32_t>(v);
  return 0;
}

// Reads a word of letters and digits into t.Text; 56 past 200 characters.
inline int ScanWord(Input& in, Token& t) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in.P);
  const unsigned char* start = p;
  while (IsAlnum(*p)) ++p;
  size_t n = static_cast<size_t>(p - start);
  if (n > 200) return 56;
  memcpy(t.Text, start, n);
  t.Text[n] = '\0';
  t.Len = static_cast<uint32_t>(n);
  in.P = reinterpret_cast<char*>(const_cast<unsigned char*>(p));
  return 0;
}

// Reads a string after its opening delimiter up to the closing one; 58 past 200 characters.
// The end of the input inside a string counts as content, as in Quillop, until the limit.
inline int ScanString(Input& in, Token& t, char delim) {
  const char* p = in.P + 1;
  const char* start = p;
  while (*p != delim && p < in.End && p - start <= 200) ++p;
  size_t n = static_cast<size_t>(p - start);
  if (*p != delim || n > 200) return 58;
  memcpy(t.Text, start, n);
  t.Text[n] = '\0';
  t.Len = static_cast<uint32_t>(n);
  in.P = const_cast<char*>(p + 1);
  return 0;
}

// Runs a hand-written translator: opens the files, parses, ends with the outcome line.
#define REF_MAIN(QUEUE, PARSE)                              \
  int main(int argc, char** argv) {                         \
    int in = -1;                                            \
    OutBuf target;                                          \
    int st = RefOpen(argc, argv, in, target);               \
    if (st != 0) return RefEnd(target, st, RefMessage(st)); \
    static QUEUE q;                                         \
    q.In.Init(in);                                          \
    st = PARSE(q, target);                                  \
    if (q.Status != 0) st = q.Status;                       \
    return RefEnd(target, st, RefMessage(st));              \
  }
