#include <bit>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "driver/console.h"
#include "driver/memory.h"
#include "langfile/langfile.h"
#include "transduce/transduce.h"

namespace {

// Character classes of the lexer, one table lookup per character.
enum : unsigned char { kClassWhite = 1, kClassLetter = 2, kClassDigit = 4 };

struct CharClasses {
  unsigned char Of[256];
  constexpr CharClasses() : Of{} {
    for (int ch = 'A'; ch <= 'Z'; ++ch) Of[ch] = kClassLetter;
    for (int ch = 'a'; ch <= 'z'; ++ch) Of[ch] = kClassLetter;
    for (int ch = '0'; ch <= '9'; ++ch) Of[ch] = kClassDigit;
    for (unsigned char ch : {' ', '\t', '\n', '\v', '\f', '\r'}) Of[ch] = kClassWhite;
  }
};
constexpr CharClasses kClasses;

inline bool IsLetter(unsigned char ch) {
  return kClasses.Of[ch] & kClassLetter;
}
inline bool IsDigit(unsigned char ch) {
  return kClasses.Of[ch] & kClassDigit;
}
inline bool IsAlnum(unsigned char ch) {
  return kClasses.Of[ch] & (kClassLetter | kClassDigit);
}
inline bool IsWhite(unsigned char ch) {
  return kClasses.Of[ch] & kClassWhite;
}
inline unsigned char Lower(unsigned char ch) {
  return ch >= 'A' && ch <= 'Z' ? static_cast<unsigned char>(ch - 'A' + 'a') : ch;
}

// The character classes with the lexer's optional settings applied (LexClass when made).
inline bool Skipped(const Compilation& c, unsigned char ch) {
  return c.Extras ? (c.LexClass[ch] & kLexWhite) != 0 : IsWhite(ch);
}
inline bool IdPart(const Compilation& c, unsigned char ch) {
  return c.Extras ? (c.LexClass[ch] & kLexIdPart) != 0 : IsAlnum(ch);
}
inline bool IdStartExtra(const Compilation& c, unsigned char ch) {
  return c.Extras && (c.LexClass[ch] & kLexIdStart) != 0;
}

// A failure whose diagnostic names its own place (not the start of the terminal).
void LexFailedAt(Compilation& c, const SourcePlace& at, unsigned char ch) {
  c.Ses->Diag.Kind = kDiagLexical;
  c.Ses->Diag.Place = at;
  c.Ses->Diag.Character = ch;
  c.Reported = true;
}

// Appends a terminal read from the source text (as opposed to the end of the input).
Status AddFromText(Compilation& c, int32_t term) {
  Status st = LexAdd(c, term);
  if (st == kOk) c.TermFromText[TermSlot(c, c.TermCount - 1)] = 1;
  return st;
}

// AddFromText for a terminal that began at offset `from` of the current line and ends where the
// input stands: its place is made here whole, in the slot it takes (TokSlot then names it, as
// for a terminal whose start was made first).
[[gnu::always_inline]] inline Status EmitTerm(Compilation& c, int32_t term, uint64_t from) {
  const int32_t slot = TermSlot(c, c.TermCount);
  c.TokSlot = slot;
  SourcePlace& at = c.TermAt[slot];
  at = SourcePlace{c.Line, c.LineStart, from, 0};
  if (c.TermCount >= c.Lang->Lookahead) return kTermBufferFull;
  at.Length = static_cast<uint32_t>(c.Offset - from);
  c.TermBuf[slot] = term;
  c.TermFromText[slot] = 1;
  ++c.TermCount;
  return kOk;
}

// Queues an integer value (LexStoreInt, in line).
[[gnu::always_inline]] inline Status StoreInt(Compilation& c, int32_t value) {
  if (c.Lang->IgnoreValues) return kOk;
  if (c.ValCount >= c.Lang->Lookahead) return kValueBufferFull;
  ++c.ValCount;
  SemValue& v = ValQueued(c, c.ValCount);
  v = SemValue{};
  v.Type = kValInteger;
  v.Datum.Int = value;
  return kOk;
}

// Queues the value of a text; `padded`: the text stays readable for kTextPad bytes.
static_assert(kLexemeMax + 1 >= static_cast<int>(kTextPad), "a lexeme buffer holds a padded text");
[[gnu::always_inline]] inline Status StoreText(Compilation& c, int32_t type, const char* text,
                                               size_t len, bool padded);

// Whether the first `n` characters of a keyword's shape are those of `key`, which stays readable
// for kTextPad bytes. Up to 8 characters, the usual keyword, are compared as one word.
[[gnu::always_inline]] inline bool SameShape(const char (&shape)[kNameMax + 1], const char* key,
                                             int32_t n) {
  static_assert(sizeof shape >= 8 && kTextPad >= 8);
  if (n > 8) return memcmp(shape, key, static_cast<size_t>(n)) == 0;
  uint64_t a, b;
  memcpy(&a, shape, sizeof a);
  memcpy(&b, key, sizeof b);
  // The bytes past the n-th are left out of the comparison.
  const uint64_t all = ~uint64_t{0};
  const uint64_t bits = static_cast<uint64_t>(8 * (8 - n));
  const uint64_t head = std::endian::native == std::endian::little ? all >> bits : all << bits;
  return ((a ^ b) & head) == 0;
}

// The keyword or identifier terminal of a scanned word of `len` characters that began at offset
// `from`, with the identifier's value. The text needs no terminating zero, and stays readable for
// kTextPad bytes. kExtra: the lexer's optional settings may be on (KeywordCase).
template <bool kExtra>
[[gnu::always_inline]] inline Status FinishIdentifier(Compilation& c, const char* text, int32_t len,
                                                      uint64_t from) {
  int32_t keyword = 0;
  const Program& p = *c.Prog;
  if (p.KwdSlots != nullptr) {
    // Same answer as KwdGetCode: texts are compared on their first 25 characters, and keyword
    // texts are unique on those.
    static_assert(kNameMax < 32);
    int32_t n = len < kNameMax ? len : kNameMax;
    const char* key = text;
    unsigned char first = static_cast<unsigned char>(text[0]);
    bool fold = kExtra && c.Lang->KeywordCase == kKeywordCaseIgnore;
    if (fold) first = Lower(first);
    if ((p.KwdLens[first] >> n) & 1u) {
      char folded[kTextPad];  // readable for kTextPad bytes, as the text is
      if (fold) {             // keywords are kept in lower case
        for (int32_t i = 0; i < n; ++i) {
          folded[i] = static_cast<char>(Lower(static_cast<unsigned char>(text[i])));
        }
        key = folded;
      }
      uint32_t hash = KwdHash(key, n);
      for (uint32_t i = hash & p.KwdMask; p.KwdSlots[i].Kwd != 0; i = (i + 1) & p.KwdMask) {
        const KwdSlot& slot = p.KwdSlots[i];
        if (slot.Hash == hash && slot.Len == n &&
            SameShape(c.Lang->Keywords[slot.Kwd].Shape, key, n)) {
          keyword = c.Lang->Keywords[slot.Kwd].Term;
          break;
        }
      }
    }
  }
  if (keyword != 0) return EmitTerm(c, keyword, from);
  Status st = EmitTerm(c, c.Lang->IdCode, from);
  if (st != kOk) return st;
  return StoreText(c, kValIdent, text, static_cast<size_t>(len), true);
}

// The number terminal of scanned digits that began at offset `from`, with its value.
inline Status FinishNumber(Compilation& c, uint32_t value, uint64_t from) {
  Status st = EmitTerm(c, c.Lang->NumCode, from);
  if (st != kOk) return st;
  return StoreInt(c, static_cast<int32_t>(value));
}

Status LexIdentifier(Compilation& c, unsigned char ch) {
  char text[kLexemeMax + 1];
  int len = 0;
  do {
    if (len == kLexemeMax) return kIdentifierTooLong;
    text[len++] = static_cast<char>(ch);
    Status st = CharStepPlain(c, ch);
    if (st != kOk) return st;
  } while (IdPart(c, ch));
  text[len] = '\0';
  const uint64_t from = TokenStart(c).Offset;
  return c.Extras ? FinishIdentifier<true>(c, text, len, from)
                  : FinishIdentifier<false>(c, text, len, from);
}

// The value of a digit in `base` (2, 10 or 16), -1 for a character that is none.
inline int DigitIn(unsigned char ch, uint32_t base) {
  int d = ch >= '0' && ch <= '9'   ? ch - '0'
          : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
          : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                   : -1;
  return d >= 0 && static_cast<uint32_t>(d) < base ? d : -1;
}

// LexNumber with Numbers = c (0x and 0b prefixes, `_` between two digits) or with
// NumberOverflow = error. Every character of the number counts towards its length.
Status LexNumberWide(Compilation& c, unsigned char ch) {
  const Language& lang = *c.Lang;
  const bool cForm = lang.Numbers == kNumbersC;
  uint32_t base = 10;
  int chars = 0;
  Status st;
  if (cForm && ch == '0') {
    unsigned char x = 0;
    st = CharAhead(c, x, 2);
    if (st != kOk) return st;
    if (x == 'x' || x == 'X') base = 16;
    if (x == 'b' || x == 'B') base = 2;
    if (base != 10) {
      unsigned char digit = 0;
      st = CharAhead(c, digit, 3);
      if (st != kOk) return st;
      if (DigitIn(digit, base) < 0) {
        LexFailedAt(c, TokenStart(c), ch);
        DiagText(c.Ses->Diag, "0%c must be followed by a %s digit", x,
                 base == 16 ? "hexadecimal" : "binary");
        return kInvalidCharacter;
      }
      st = CharSkip(c, 2);
      if (st != kOk) return st;
      chars = 2;
      ch = digit;
    }
  }
  uint32_t wrapped = 0;  // modulo 2^32, as all arithmetic is
  uint64_t exact = 0;    // until it passes the largest integer
  bool over = false;
  for (;;) {
    int d = DigitIn(ch, base);
    if (d < 0) {
      if (!cForm || ch != '_') break;
      unsigned char after = 0;
      st = CharAhead(c, after, 2);
      if (st != kOk) return st;
      if (DigitIn(after, base) < 0) break;  // the `_` belongs to what follows
    }
    if (chars == kLexemeMax) return kNumberTooLong;
    ++chars;
    if (d >= 0) {
      wrapped = wrapped * base + static_cast<uint32_t>(d);
      if (!over) {
        exact = exact * base + static_cast<uint32_t>(d);
        over = exact > 2147483647u;
      }
    }
    st = CharStepPlain(c, ch);
    if (st != kOk) return st;
  }
  if (over && lang.NumberOverflow == kOverflowError) {
    LexFailedAt(c, TokenStart(c), '0');
    DiagText(c.Ses->Diag,
             "the number that starts here is above 2147483647 (NumberOverflow = error)");
    return kNumberTooLong;
  }
  return FinishNumber(c, wrapped, TokenStart(c).Offset);
}

Status LexNumber(Compilation& c, unsigned char ch) {
  if (c.Extras && (c.Lang->Numbers != kNumbersDecimal || c.Lang->NumberOverflow != kOverflowWrap)) {
    return LexNumberWide(c, ch);
  }
  uint32_t value = 0;  // wraps modulo 2^32, as all arithmetic does
  int digits = 0;
  while (IsDigit(ch)) {
    if (digits == kLexemeMax) return kNumberTooLong;
    ++digits;
    value = value * 10u + static_cast<uint32_t>(ch - '0');
    Status st = CharStepPlain(c, ch);
    if (st != kOk) return st;
  }
  return FinishNumber(c, value, TokenStart(c).Offset);
}

// The string terminal of a scanned literal of `len` characters (a character terminal when
// strings and characters share their delimiter and it holds one), with its value.
Status FinishString(Compilation& c, const char* text, int32_t len) {
  const Language& lang = *c.Lang;
  if (lang.StrDelim == lang.CharDelim && len == 1) {
    Status st = AddFromText(c, lang.CharCode);
    if (st != kOk) return st;
    return LexStoreChar(c, text[0]);
  }
  Status st = AddFromText(c, lang.StrCode);
  if (st != kOk) return st;
  return StoreText(c, kValString, text, static_cast<size_t>(len), true);
}

// Writes a code point (at most 0x10FFFF) as UTF-8; returns the number of bytes.
int EncodeUtf8(uint32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// Decodes the escape after a backslash into `out` (`n` bytes, 1 to 4), reading and consuming
// each further character with `next`. A backslash before the literal's own delimiter gives the
// delimiter. kInvalidCharacter for an unknown escape or a bad code point.
template <class Next>
Status DecodeEscape(Next&& next, char delim, char* out, int& n) {
  unsigned char e = 0;
  Status st = next(e);
  if (st != kOk) return st;
  n = 1;
  switch (e) {
    case 'n':
      out[0] = '\n';
      return kOk;
    case 't':
      out[0] = '\t';
      return kOk;
    case 'r':
      out[0] = '\r';
      return kOk;
    case '0':
      out[0] = '\0';
      return kOk;
    case '\\':
    case '"':
    case '\'':
      out[0] = static_cast<char>(e);
      return kOk;
    case 'x': {
      int value = 0;
      for (int i = 0; i < 2; ++i) {
        st = next(e);
        if (st != kOk) return st;
        int h = DigitIn(e, 16);
        if (h < 0) return kInvalidCharacter;
        value = value * 16 + h;
      }
      out[0] = static_cast<char>(value);
      return kOk;
    }
    case 'u': {
      st = next(e);
      if (st != kOk) return st;
      if (e != '{') return kInvalidCharacter;
      uint32_t cp = 0;
      int digits = 0;
      for (;;) {
        st = next(e);
        if (st != kOk) return st;
        if (e == '}') break;
        int h = DigitIn(e, 16);
        if (h < 0 || digits == 6) return kInvalidCharacter;
        cp = cp * 16 + static_cast<uint32_t>(h);
        ++digits;
      }
      if (digits == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalidCharacter;
      n = EncodeUtf8(cp, out);
      return kOk;
    }
    default:
      if (static_cast<char>(e) != delim) return kInvalidCharacter;
      out[0] = delim;
      return kOk;
  }
}

// The diagnostic of an escape that DecodeEscape refused; `at` is its backslash.
void EscapeFailed(Compilation& c, const SourcePlace& at) {
  LexFailedAt(c, at, '\\');
  c.Ses->Diag.Place.Length = static_cast<uint32_t>(c.Offset - at.Offset);
  DiagText(c.Ses->Diag,
           "this escape is not one the lexer knows, or names no code point (the escapes are \\n "
           "\\t \\r \\0 \\\\ \\\" \\' \\xHH and \\u{H...} up to 10FFFF)");
}

Status LexString(Compilation& c) {
  const Language& lang = *c.Lang;
  char text[kLexemeMax + 1];
  int len = 0;
  Status st = CharSkip(c, 1);
  if (st != kOk) return st;
  for (;;) {
    unsigned char d;
    st = CharRead(c, d);
    if (st != kOk) return st;
    if (static_cast<char>(d) == lang.StrDelim) break;
    if (d == '\\' && c.Extras && lang.Escapes) {
      SourcePlace at{c.Line, c.LineStart, c.Offset - 1, 1};
      char bytes[4];
      int n = 0;
      st = DecodeEscape([&](unsigned char& e) { return CharRead(c, e); }, lang.StrDelim, bytes, n);
      if (st == kInvalidCharacter) EscapeFailed(c, at);
      if (st != kOk) return st;
      if (len + n > kLexemeMax) return kStringTooLong;
      memcpy(text + len, bytes, static_cast<size_t>(n));
      len += n;
      continue;
    }
    if (len == kLexemeMax) return kStringTooLong;
    text[len++] = static_cast<char>(d);
  }
  text[len] = '\0';
  return FinishString(c, text, len);
}

Status LexCharacter(Compilation& c) {
  unsigned char ch, close;
  Status st = CharSkip(c, 1);
  if (st == kOk) st = CharRead(c, ch);
  if (st == kOk && ch == '\\' && c.Extras && c.Lang->Escapes) {
    SourcePlace at{c.Line, c.LineStart, c.Offset - 1, 1};
    char bytes[4];
    int n = 0;
    st =
        DecodeEscape([&](unsigned char& e) { return CharRead(c, e); }, c.Lang->CharDelim, bytes, n);
    if (st == kOk && n != 1) st = kInvalidCharacter;  // more than one byte: no character
    if (st == kInvalidCharacter) EscapeFailed(c, at);
    if (st == kOk) ch = static_cast<unsigned char>(bytes[0]);
  }
  if (st == kOk) st = LexStoreChar(c, static_cast<char>(ch));
  if (st == kOk) st = CharRead(c, close);
  if (st != kOk) return st;
  if (static_cast<char>(close) != c.Lang->CharDelim) return kMissingCharDelim;
  return AddFromText(c, c.Lang->CharCode);
}

// Longest match in the symbol tree; characters after the last match stay unconsumed.
Status LexSymbol(Compilation& c, unsigned char first) {
  const Language& lang = *c.Lang;
  int32_t node = lang.SymbRoot;
  int32_t match = 0;
  int32_t count = 1;
  signed char ch = static_cast<signed char>(first);
  while (node != 0) {
    const SymbNode& n = lang.SymbNodes[node];
    if (ch > n.Char) {
      node = n.Altr;
      continue;
    }
    if (ch < n.Char) break;
    if (n.Term != 0) {
      match = n.Term;
      Status st = CharSkip(c, count);
      if (st != kOk) return st;
      count = 1;
    } else {
      ++count;
    }
    node = n.Next;
    unsigned char next;
    Status st = CharAhead(c, next, count);
    if (st != kOk) return st;
    ch = static_cast<signed char>(next);
  }
  if (match == 0) return kInvalidCharacter;
  return AddFromText(c, match);
}

// Records where and why recognising a terminal failed.
void LexFailed(Compilation& c, Status st, unsigned char first) {
  if (c.Reported) {  // recorded with its own place already
    c.Reported = false;
    return;
  }
  c.Ses->Diag.Kind = kDiagLexical;
  c.Ses->Diag.Place = TokenStart(c);
  c.Ses->Diag.Character = first;
  switch (st) {
    case kInvalidCharacter:
      DiagText(c.Ses->Diag,
               "no terminal begins with this character (it starts no identifier, number, "
               "literal or symbol of [Symbols])");
      break;
    case kIdentifierTooLong:
      DiagText(c.Ses->Diag, "the identifier that starts here is longer than %d characters",
               kLexemeMax);
      break;
    case kNumberTooLong:
      DiagText(c.Ses->Diag, "the number that starts here is longer than %d digits", kLexemeMax);
      break;
    case kStringTooLong:
      DiagText(c.Ses->Diag,
               "the string that starts here is longer than %d characters or never closed",
               kLexemeMax);
      break;
    case kMissingCharDelim:
      DiagText(c.Ses->Diag, "the character literal that starts here has no closing delimiter");
      break;
    case kValueBufferFull:
      DiagText(c.Ses->Diag,
               "the queue of values is full (it holds Lookahead = %d values of identifiers, "
               "numbers, characters and strings): an action must fetch each value before more "
               "arrive",
               static_cast<int>(c.Lang->Lookahead));
      break;
    default:
      break;
  }
}

// Whether at most the character at position 1 is read ahead: the usual state between
// terminals.
inline bool CanScanFast(const Compilation& c) {
  return c.CharCount <= 1 && c.InFile != nullptr;
}

// The input's state while the lexer scans straight over the reader's buffer: the bytes after the
// character at position 1 (`q` up to `end`), that character and the consumed offset, in locals
// until Sync writes them back. Consumes exactly what the character input would.
struct BufferScan {
  Compilation& c;
  ByteReader& r;
  const unsigned char* q;
  const unsigned char* end;
  uint64_t offset;
  unsigned char ch;  // meaningful when CharCount is 1

  explicit BufferScan(Compilation& comp)
      : c(comp),
        r(*comp.InFile),
        q(r.Buf + r.Pos),
        end(r.Buf + r.Len),
        offset(comp.Offset),
        ch(comp.CharBuf[1]) {}
  // Reads the character after the one just consumed; false after a read error.
  [[gnu::always_inline]] bool Read() {
    if (q < end) [[likely]] {
      ch = *q++;
      return true;
    }
    r.Pos = r.Len;
    int b = ReaderFill(r);
    if (b < 0) {
      if (r.Failed) return false;
      b = kEndOfInput;
    }
    q = r.Buf + r.Pos;
    end = r.Buf + r.Len;
    ch = static_cast<unsigned char>(b);
    return true;
  }
  // Counts the character at position 1 as consumed.
  [[gnu::always_inline]] void Consume() {
    ++offset;
    if (ch == '\n') {
      ++c.Line;
      c.LineStart = offset;
    }
  }
  [[gnu::always_inline]] void Sync() {
    c.FastReady = kFastNot;
    c.CharBuf[1] = ch;
    c.Offset = offset;
    r.Pos = static_cast<size_t>(q - r.Buf);
  }
  // Whether the character at position 1 lies in the buffer just before `q`, with at least
  // kLexemeMax bytes after it there: a word or number of up to kLexemeMax + 1 characters is
  // then scanned without a look at the buffer's end.
  [[gnu::always_inline]] bool RoomAhead() const {
    return q > r.Buf && q[-1] == ch && end - q >= kLexemeMax;
  }
};

// The place of the terminal about to be recognised, in the slot it will take, made where the
// general tests need it (LexGetTerm's tests and the diagnostics).
inline void MarkStart(Compilation& c, uint64_t offset) {
  c.TokSlot = TermSlot(c, c.TermCount);
  TokenStart(c) = SourcePlace{c.Line, c.LineStart, offset, 0};
}

// A string literal scanned over the read buffer, as LexString: the delimiter consumed, then each
// character read and consumed, up to the closing delimiter; nothing is left read ahead. The
// terminal's place is made; failures are recorded as LexGetTerm records them.
template <bool kExtra>
[[gnu::noinline]] Status LexScanString(Compilation& c) {
  BufferScan s(c);
  const unsigned char first = s.ch;
  char text[kLexemeMax + 1];
  int len = 0;
  const char delim = c.Lang->StrDelim;
  Status st = kOk;
  bool readFailed = false;
  s.Consume();  // the delimiter
  for (;;) {
    if (!s.Read()) {
      readFailed = true;
      break;
    }
    s.Consume();
    if (static_cast<char>(s.ch) == delim) break;
    if constexpr (kExtra) {
      if (s.ch == '\\' && c.Lang->Escapes) {
        SourcePlace at{c.Line, c.LineStart, s.offset - 1, 1};
        char bytes[4];
        int n = 0;
        auto next = [&](unsigned char& e) {
          if (!s.Read()) return kReadError;
          s.Consume();
          e = s.ch;
          return kOk;
        };
        st = DecodeEscape(next, delim, bytes, n);
        if (st == kReadError) {
          readFailed = true;
          st = kOk;
          break;
        }
        if (st == kOk && len + n > kLexemeMax) st = kStringTooLong;
        if (st != kOk) {
          if (st == kInvalidCharacter) {
            c.Offset = s.offset;  // the escape's length is measured to here
            EscapeFailed(c, at);
          }
          break;
        }
        memcpy(text + len, bytes, static_cast<size_t>(n));
        len += n;
        continue;
      }
    }
    if (len == kLexemeMax) {
      st = kStringTooLong;
      break;
    }
    text[len++] = static_cast<char>(s.ch);
  }
  s.Sync();
  c.CharCount = 0;
  if (!readFailed && st == kOk) {
    text[len] = '\0';
    st = FinishString(c, text, len);
  }
  if (readFailed) st = kReadError;
  if (st != kOk) LexFailed(c, st, first);
  return st;
}

// LexGetTerm in the usual state between terminals. White space is skipped, and the commonest
// terminals are scanned, with the input's state in locals (BufferScan): words and numbers that
// lie whole in the read buffer, one-character symbols and symbols whose every prefix is a symbol
// (each of these queues itself with its place made at once), and strings. Anything else is left
// to the general tests with the state written back and the terminal's place made (done =
// false). kExtra: the lexer's optional settings are on, and the classes of LexClass apply
// (comments and line ends are left to the general tests).
template <bool kExtra>
[[gnu::always_inline]] inline Status LexScan(Compilation& c, bool& done) {
  BufferScan s(c);
  auto white = [&](unsigned char x) {
    if constexpr (kExtra) {
      return (c.LexClass[x] & kLexWhite) != 0;
    } else {
      return IsWhite(x);
    }
  };
  auto part = [&](unsigned char x) {
    if constexpr (kExtra) {
      return (c.LexClass[x] & kLexIdPart) != 0;
    } else {
      return IsAlnum(x);
    }
  };
  done = true;
  if (c.CharCount == 0) {  // nothing read ahead (after a literal): CharAhead's fetch
    if (!s.Read()) return kReadError;
    c.CharBuf[1] = s.ch;
    c.CharCount = 1;
  }
  while (white(s.ch)) {
    s.Consume();
    if (!s.Read()) {
      s.Sync();
      c.CharCount = 0;  // as CharStep leaves a failed read
      return kReadError;
    }
  }
  const unsigned char first = s.ch;
  const uint64_t from = s.offset;
  const int32_t start = c.Prog->StartOf[first];
  Status st = kOk;
  if (start > 0) {  // a one-character symbol: consumed, and the next character read
    s.Consume();
    if (s.Read()) [[likely]] {
      s.Sync();
      st = EmitTerm(c, start, from);
      if (st == kOk) [[likely]]
        return kOk;
    } else {
      s.Sync();
      c.CharCount = 0;
      MarkStart(c, from);
      st = kReadError;
    }
  } else if (start == kStartLetter && s.RoomAhead()) {
    // The usual word: it ends well inside the read buffer, which holds it as it stands (and
    // stays readable past it). At most kLexemeMax characters are consumed, as the general tests
    // consume them.
    const unsigned char* word = s.q - 1;
    const unsigned char* limit = word + kLexemeMax;
    const unsigned char* e = s.q;
    while (e <= limit && part(*e)) ++e;
    if (e > limit) e = limit;
    s.offset += static_cast<uint64_t>(e - word);
    s.q = e;
    s.ch = *s.q++;
    s.Sync();
    if (e == limit && part(*e)) {
      MarkStart(c, from);
      st = kIdentifierTooLong;
    } else {
      st = FinishIdentifier<kExtra>(c, reinterpret_cast<const char*>(word),
                                    static_cast<int32_t>(e - word), from);
    }
  } else if (start == kStartDigit && s.RoomAhead()) {
    // A number that ends well inside the read buffer, as LexNumber reads it.
    const unsigned char* digit = s.q - 1;
    const unsigned char* limit = digit + kLexemeMax;
    const unsigned char* e = digit;
    uint32_t value = 0;  // wraps modulo 2^32, as all arithmetic does
    for (; e < limit && IsDigit(*e); ++e) value = value * 10u + static_cast<uint32_t>(*e - '0');
    s.offset += static_cast<uint64_t>(e - digit);
    s.q = e;
    s.ch = *s.q++;
    s.Sync();
    if (IsDigit(*e)) {  // a digit more than a number may have
      MarkStart(c, from);
      st = kNumberTooLong;
    } else {
      st = FinishNumber(c, value, from);
    }
  } else if (start == kStartSymbolSteps) {
    // As LexSymbol where every prefix on the way is a symbol: each matching character is
    // consumed and the next one read, until a level has no node for it.
    const SymbNode* nodes = c.Lang->SymbNodes.Entries;
    int32_t node = c.Prog->StartNode[first];  // the walk's first step, made beforehand
    int32_t match = 0;
    bool readFailed = false;
    while (node != 0) {
      signed char key = static_cast<signed char>(s.ch);
      while (node != 0 && key > nodes[node].Char) node = nodes[node].Altr;
      if (node == 0 || key < nodes[node].Char) break;
      match = nodes[node].Term;
      s.Consume();
      if (!s.Read()) {
        readFailed = true;
        break;
      }
      node = nodes[node].Next;
    }
    s.Sync();
    if (!readFailed) {
      st = EmitTerm(c, match, from);
    } else {
      c.CharCount = 0;
      MarkStart(c, from);
      st = kReadError;
    }
  } else if (start == kStartString) {
    s.Sync();
    MarkStart(c, from);
    return LexScanString<kExtra>(c);
  } else {
    s.Sync();
    MarkStart(c, from);
    done = false;
    return kOk;
  }
  if (st != kOk) LexFailed(c, st, first);
  return st;
}

// LexGetTerm past white space, the place of the terminal made: the end of the input, and every
// start of a terminal by the tests in their order.
[[gnu::noinline]] Status LexGeneral(Compilation& c, unsigned char ch);

// What stands between terminals besides white space, with the lexer's optional settings.
enum { kBetweenNothing, kBetweenSkipped, kBetweenTerm };
Status LexBetween(Compilation& c, unsigned char ch, int& what);

// Bytes that the fast way of LexGetTerm wants in the read buffer from a terminal's first
// character on: a word or number one character longer than the longest and the character after
// it, so that no scan there looks at the buffer's end.
constexpr size_t kFastRoom = kLexemeMax + 2;

// LexGetTerm with the lexer's optional settings, kept out of the usual path.
[[gnu::noinline]] Status LexGetTermExtra(Compilation& c) {
  for (;;) {
    unsigned char ch = 0;
    Status st;
    if (CanScanFast(c)) {
      bool done = false;
      st = LexScan<true>(c, done);
      if (done) return st;
      ch = c.CharBuf[1];
    } else {
      st = CharAhead(c, ch, 1);
      while (st == kOk && Skipped(c, ch)) st = CharStep(c, ch);
      if (st != kOk) return st;
      // The place is made in the queue slot the terminal will take.
      MarkStart(c, c.Offset);
    }
    int what = kBetweenNothing;
    st = LexBetween(c, ch, what);
    if (st != kOk) {
      LexFailed(c, st, ch);
      return st;
    }
    if (what == kBetweenNothing) return LexGeneral(c, ch);
    if (what == kBetweenTerm) return kOk;
  }
}

// LexGetTerm without the lexer's optional settings, where the fast way of LexGetTerm does not
// apply: LexScan in the usual state between terminals, else the character input's steps.
[[gnu::noinline]] Status LexGetTermPlain(Compilation& c) {
  unsigned char ch = 0;
  Status st;
  if (CanScanFast(c)) {
    bool done = false;
    st = LexScan<false>(c, done);
    if (done) return st;
    ch = c.CharBuf[1];
  } else {
    st = CharAhead(c, ch, 1);
    while (st == kOk && IsWhite(ch)) st = CharStep(c, ch);
    if (st != kOk) return st;
    // The place is made in the queue slot the terminal will take.
    MarkStart(c, c.Offset);
  }
  return LexGeneral(c, ch);
}

// LexFailed for the fast way, which ends in a tail call.
[[gnu::noinline]] Status LexFailedFast(Compilation& c, Status st, unsigned char first) {
  LexFailed(c, st, first);
  return st;
}

// A failure of the fast way once its terminal was queued (the queue of values is full, or no
// memory for a value): the terminal's place, as LexAdd leaves it, is the one reported.
[[gnu::noinline]] Status LexFailedQueued(Compilation& c, Status st, unsigned char first) {
  c.TokSlot = TermSlot(c, c.TermCount - 1);
  LexFailed(c, st, first);
  return st;
}

// The fast way's state once a terminal is scanned: the character at `p` is read ahead (position
// 1) and everything before it consumed, up to `offset`, for every way of the input.
[[gnu::always_inline]] inline void SyncFast(Compilation& c, const unsigned char* p,
                                            uint64_t offset) {
  ByteReader& in = *c.InFile;
  c.CharBuf[1] = *p;
  c.Offset = offset;
  in.Pos = static_cast<size_t>(p + 1 - in.Buf);
  c.FastAt = p;
}

// The offset of the byte at `p` of the read buffer while the fast way stands.
[[gnu::always_inline]] inline uint64_t FastOffset(const Compilation& c, const unsigned char* p) {
  return c.FastOrigin + reinterpret_cast<uintptr_t>(p);
}

// EmitTerm for the fast way, the terminal's end `to` known: the place is written once, and
// TokSlot only where a failure reports it.
[[gnu::always_inline]] inline Status EmitFast(Compilation& c, int32_t term, uint64_t from,
                                              uint64_t to) {
  const int32_t count = c.TermCount;
  const int32_t slot = TermSlot(c, count);
  SourcePlace& at = c.TermAt[slot];
  if (count >= c.Lang->Lookahead) [[unlikely]] {
    c.TokSlot = slot;
    at = SourcePlace{c.Line, c.LineStart, from, 0};
    return kTermBufferFull;
  }
  at = SourcePlace{c.Line, c.LineStart, from, static_cast<uint32_t>(to - from)};
  c.TermBuf[slot] = term;
  c.TermFromText[slot] = 1;
  c.TermCount = count + 1;
  return kOk;
}

// The character classes of the fast way: the plain ones, or with kExtra those of LexClass.
template <bool kExtra>
[[gnu::always_inline]] inline bool FastWhite(const Compilation& c, unsigned char x) {
  if constexpr (kExtra) {
    return (c.LexClass[x] & kLexWhite) != 0;
  } else {
    return IsWhite(x);
  }
}
template <bool kExtra>
[[gnu::always_inline]] inline bool FastIdPart(const Compilation& c, unsigned char x) {
  if constexpr (kExtra) {
    return (c.LexClass[x] & kLexIdPart) != 0;
  } else {
    return IsAlnum(x);
  }
}

// How many of the 8 bytes from `p` on, counted from the first, are letters or digits before the
// first that is neither (8 when all are), compared all at once. The 16 bytes from `p` are
// readable.
[[gnu::always_inline]] inline int32_t LeadingAlnum(const unsigned char* p) {
  typedef unsigned char Bytes __attribute__((vector_size(16)));
  Bytes v;
  memcpy(&v, p, sizeof v);
  const Bytes digit = (v - '0') < 10;
  const Bytes letter = ((v | 0x20) - 'a') < 26;  // a capital as its small letter
  const Bytes alnum = digit | letter;            // 0xFF for a letter or digit, else 0
  uint64_t w;
  memcpy(&w, &alnum, sizeof w);
  const uint64_t other = ~w & 0x8080808080808080u;
  if constexpr (std::endian::native == std::endian::little) {
    return std::countr_zero(other) >> 3;
  } else {
    return std::countl_zero(other) >> 3;
  }
}

// LexGetTerm where its fast way does not apply: with the lexer's optional settings or without.
template <bool kExtra>
[[gnu::always_inline]] inline Status LexGetTermOther(Compilation& c) {
  if constexpr (kExtra) {
    return LexGetTermExtra(c);
  } else {
    return LexGetTermPlain(c);
  }
}

// The rest of LexWordFast for a word that its usual path leaves: longer than 8 characters, or
// with keywords matched in any case.
template <bool kExtra>
[[gnu::noinline]] Status LexWordFinish(Compilation& c, const unsigned char* p, int32_t len,
                                       uint64_t offset) {
  Status st = FinishIdentifier<kExtra>(c, reinterpret_cast<const char*>(p), len, offset);
  if (st != kOk) [[unlikely]]
    return LexFailedFast(c, st, *p);  // FinishIdentifier named the terminal's slot
  return kOk;
}

// LexWordFast for a word longer than a word may be: consumed up to the limit, as the general
// tests consume it.
[[gnu::noinline]] Status LexWordTooLong(Compilation& c, const unsigned char* p, uint64_t offset) {
  SyncFast(c, p + kLexemeMax, offset + kLexemeMax);
  MarkStart(c, offset);
  return LexFailedFast(c, kIdentifierTooLong, *p);
}

// The identifier's value of LexWordFast where no free block serves it, its terminal queued.
[[gnu::noinline]] Status LexWordValue(Compilation& c, const unsigned char* p, int32_t len) {
  Status st =
      StoreText(c, kValIdent, reinterpret_cast<const char*>(p), static_cast<size_t>(len), true);
  if (st != kOk) [[unlikely]]
    return LexFailedQueued(c, st, *p);
  return kOk;
}

// Queues the value of `type` whose text is the `len` bytes at `text` in the read buffer (whose
// room holds kTextPad bytes from there), in the free block `h`.
[[gnu::always_inline]] inline void QueueInBlock(Compilation& c, TextHeader* h, int32_t type,
                                                const unsigned char* text, int32_t len) {
  char* value = reinterpret_cast<char*>(h + 1);
  memcpy(value, text, kTextPad);
  value[len] = '\0';
  ++c.ValCount;
  SemValue& v = ValQueued(c, c.ValCount);
  v.Type = type;  // both fields written, the whole of the text's value
  v.Datum.Text = value;
}

// The word of the fast way that starts at `p` (a letter, or with kExtra a character of
// IdStart), `offset` being its place. The usual word, of up to 8 characters, is finished here
// without a call that returns, so that this path keeps its values in registers it need not
// save; the others go to the functions above by tail calls.
template <bool kExtra>
[[gnu::noinline]] Status LexWordFast(Compilation& c, const unsigned char* p, uint64_t offset) {
  // At most kLexemeMax characters are consumed, as the general tests consume them.
  const unsigned char* const limit = p + kLexemeMax;
  const unsigned char* e = p + 1;
  // The usual word is short: its first characters are looked at without the test of the limit,
  // the letters and digits among them all at once (with kExtra, IdChars may go on the word).
  int32_t n = LeadingAlnum(e);
  if constexpr (kExtra) {
    for (; n < 8; ++n) {
      if (!FastIdPart<kExtra>(c, e[n])) break;
    }
  }
  e += n;
  if (n == 8) {
    while (e <= limit && FastIdPart<kExtra>(c, *e)) ++e;
    if (e > limit) return LexWordTooLong(c, p, offset);
  }
  const int32_t len = static_cast<int32_t>(e - p);
  const uint64_t to = offset + static_cast<uint64_t>(len);
  c.FastAt = e;  // a way left from here writes the rest of the input's state back from there
  if (len > 8 || (kExtra && c.Lang->KeywordCase == kKeywordCaseIgnore)) {
    CharSettle(c);
    return LexWordFinish<kExtra>(c, p, len, offset);
  }
  // FinishIdentifier for a word of up to 8 characters: the keyword is compared as one word,
  // and looked for in its first slot only; the rarer word whose first slot holds another
  // keyword is finished by LexWordFinish.
  int32_t keyword = 0;
  const Program& prog = *c.Prog;
  if (prog.KwdSlots != nullptr && ((prog.KwdLens[*p] >> len) & 1u)) {
    const char* key = reinterpret_cast<const char*>(p);
    const uint32_t hash = KwdHash(key, len);
    const KwdSlot& slot = prog.KwdSlots[hash & prog.KwdMask];
    if (slot.Kwd != 0) {
      if (slot.Hash != hash || slot.Len != len ||
          !SameShape(c.Lang->Keywords[slot.Kwd].Shape, key, len)) {
        CharSettle(c);
        return LexWordFinish<kExtra>(c, p, len, offset);
      }
      keyword = c.Lang->Keywords[slot.Kwd].Term;
    }
  }
  if (keyword != 0) {
    Status st = EmitFast(c, keyword, offset, to);
    if (st != kOk) [[unlikely]] {
      CharSettle(c);
      return LexFailedFast(c, st, *p);
    }
    return kOk;
  }
  Status st = EmitFast(c, c.Lang->IdCode, offset, to);
  if (st != kOk) [[unlikely]] {
    CharSettle(c);
    return LexFailedFast(c, st, *p);
  }
  // StoreText in line, for a text that a free block holds.
  if (c.Lang->IgnoreValues) return kOk;
  if (c.ValCount >= c.Lang->Lookahead) [[unlikely]] {
    CharSettle(c);
    return LexFailedQueued(c, kValueBufferFull, *p);
  }
  const size_t size = static_cast<size_t>(len);
  if (size > 8) __builtin_unreachable();  // so that the size of the block needs no test
  TextHeader* h = TextTakeBlock(c.Ses->Texts, size);
  if (h == nullptr) {
    CharSettle(c);
    return LexWordValue(c, p, len);
  }
  QueueInBlock(c, h, kValIdent, p, len);
  return kOk;
}

// The number of the fast way that starts at `p` (a digit), `offset` being its place.
[[gnu::noinline]] Status LexNumberFast(Compilation& c, const unsigned char* p, uint64_t offset) {
  uint32_t value = 0;  // wraps modulo 2^32, as all arithmetic does
  uint32_t d = static_cast<uint32_t>(*p) - '0';
  size_t n = 0;  // digits taken
  // The usual number is short: its first digits are taken without the test of the limit.
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    value = value * 10u + d;
    d = static_cast<uint32_t>(p[++n]) - '0';
    if (d >= 10) break;
  }
  while (d < 10 && n < static_cast<size_t>(kLexemeMax)) {
    value = value * 10u + d;
    d = static_cast<uint32_t>(p[++n]) - '0';
  }
  const unsigned char* const e = p + n;
  const uint64_t to = offset + static_cast<uint64_t>(e - p);
  if (d < 10) [[unlikely]] {  // a digit more than a number may have
    SyncFast(c, e, to);
    MarkStart(c, offset);
    return LexFailedFast(c, kNumberTooLong, *p);
  }
  c.FastAt = e;  // a failure below writes the rest of the input's state back from there
  Status st = EmitFast(c, c.Lang->NumCode, offset, to);
  if (st != kOk) [[unlikely]] {
    CharSettle(c);
    return LexFailedFast(c, st, *p);
  }
  st = StoreInt(c, static_cast<int32_t>(value));
  if (st != kOk) [[unlikely]] {
    CharSettle(c);
    return LexFailedQueued(c, st, *p);
  }
  return kOk;
}

// Where the first byte of the 16 from `p` on that is `delim`, a line feed or (kEscapes) a
// backslash stands (16 for none), all compared at once.
template <bool kEscapes>
[[gnu::always_inline]] inline int32_t FirstDelimOrLineFeed(const unsigned char* p,
                                                           unsigned char delim) {
  typedef unsigned char Bytes __attribute__((vector_size(16)));
  Bytes v;
  memcpy(&v, p, sizeof v);
  Bytes hit = (v == delim) | (v == '\n');  // 0xFF where one stands, else 0
  if constexpr (kEscapes) hit |= v == '\\';
  uint64_t half[2];
  memcpy(half, &hit, sizeof half);
  if constexpr (std::endian::native == std::endian::little) {
    return half[0] != 0 ? std::countr_zero(half[0]) >> 3 : 8 + (std::countr_zero(half[1]) >> 3);
  } else {
    return half[0] != 0 ? std::countl_zero(half[0]) >> 3 : 8 + (std::countl_zero(half[1]) >> 3);
  }
}

// The value of a string literal of the fast way where no free block serves it, its terminal
// queued: the `len` characters at `text`, readable for kTextPad bytes; `first` is its delimiter.
[[gnu::noinline]] Status LexStringValue(Compilation& c, const unsigned char* text, int32_t len,
                                        unsigned char first) {
  Status st =
      StoreText(c, kValString, reinterpret_cast<const char*>(text), static_cast<size_t>(len), true);
  if (st != kOk) [[unlikely]]
    return LexFailedQueued(c, st, first);
  return kOk;
}

// The place of a string literal of the fast way whose delimiter is at `p`, `offset` being its
// place, made as LexString makes it: on the line where it starts, then its `lines` line feeds
// counted (the last at `lineFeed`, none when it is nullptr).
inline void StringLinesFast(Compilation& c, const unsigned char* p, uint64_t offset,
                            const unsigned char* lineFeed, uint64_t lines) {
  MarkStart(c, offset);
  c.Line += lines;
  if (lineFeed != nullptr) c.LineStart = offset + static_cast<uint64_t>(lineFeed + 1 - p);
}

// The string literal of the fast way whose delimiter is at `p` and whose closing one is at `e`,
// with its value: the `len` characters at `text` (readable for kTextPad bytes), and its line
// feeds as StringLinesFast takes them. The character after it is read ahead, as the next terminal
// would. The usual literal, on one line, queues itself with its place made at once and its value
// put into a free block.
[[gnu::always_inline]] inline Status EndStringFast(Compilation& c, const unsigned char* p,
                                                   uint64_t offset, const unsigned char* e,
                                                   const unsigned char* text, int32_t len,
                                                   const unsigned char* lineFeed, uint64_t lines) {
  if (lineFeed != nullptr) StringLinesFast(c, p, offset, lineFeed, lines);
  const uint64_t to = offset + static_cast<uint64_t>(e + 1 - p);
  c.FastAt = e + 1;  // a way left from here writes the rest of the input's state back from there
  const Language& lang = *c.Lang;
  if (lineFeed != nullptr || (lang.StrDelim == lang.CharDelim && len == 1)) {
    CharSettle(c);
    if (lineFeed == nullptr) MarkStart(c, offset);  // made above otherwise
    Status st = FinishString(c, reinterpret_cast<const char*>(text), len);
    if (st != kOk) [[unlikely]]
      return LexFailedFast(c, st, *p);
    return kOk;
  }
  Status st = EmitFast(c, lang.StrCode, offset, to);
  if (st != kOk) [[unlikely]] {
    CharSettle(c);
    return LexFailedFast(c, st, *p);
  }
  // StoreText in line, for a text that a free block holds.
  if (lang.IgnoreValues) return kOk;
  if (c.ValCount >= lang.Lookahead) [[unlikely]] {
    CharSettle(c);
    return LexFailedQueued(c, kValueBufferFull, *p);
  }
  const size_t size = static_cast<size_t>(len);
  TextHeader* h = size < kTextPad ? TextTakeBlock(c.Ses->Texts, size) : nullptr;
  if (h == nullptr) {
    CharSettle(c);
    return LexStringValue(c, text, len, *p);
  }
  QueueInBlock(c, h, kValString, text, len);
  return kOk;
}

// Bytes that the scan of a string literal with escapes keeps before the read buffer's end: the
// 16 looked at together, or a backslash and the longest escape after it (nine bytes).
constexpr size_t kEscapeRoom = 32;

// A terminal of the fast way with the optional settings (a string literal, a wider number)
// that starts at `p` and is left to the general way: the input stands before it.
[[gnu::always_inline]] inline Status LexExtraLeft(Compilation& c, const unsigned char* p,
                                                  uint64_t offset) {
  SyncFast(c, p, offset);
  return LexGetTermExtra(c);
}

// LexStringFast for a literal that holds a backslash, read again from its start as LexString
// reads it: the characters between the escapes looked at 16 at a time and copied as they stand,
// line feeds counted, each escape decoded as LexString decodes it. A literal that does not end
// in the read buffer before its last kEscapeRoom bytes, one longer than a string may be once
// decoded and a failed escape are left to the general way (the input stands before the
// literal), which reads and reports them.
[[gnu::noinline]] Status LexStringEscapedFast(Compilation& c, const unsigned char* p,
                                              uint64_t offset) {
  const char delim = c.Lang->StrDelim;
  const ByteReader& in = *c.InFile;
  const unsigned char* const room = in.Buf + in.Len - kEscapeRoom;  // the scan stays before
  // Up to the longest string, and the 16 bytes of a copy or an escape's bytes beyond.
  unsigned char text[kLexemeMax + 16];
  int32_t len = 0;
  const unsigned char* e = p + 1;
  const unsigned char* lineFeed = nullptr;  // the last one in the literal
  uint64_t lines = 0;
  for (;;) {
    // The characters up to the next delimiter, line feed or backslash.
    for (;;) {
      if (len > kLexemeMax || e >= room) return LexExtraLeft(c, p, offset);
      memcpy(text + len, e, 16);
      const int32_t k = FirstDelimOrLineFeed<true>(e, static_cast<unsigned char>(delim));
      e += k;
      len += k;
      if (k < 16) break;
    }
    if (len > kLexemeMax) return LexExtraLeft(c, p, offset);
    if (static_cast<char>(*e) == delim) break;
    if (*e == '\\') {
      const unsigned char* q = e + 1;
      int n = 0;
      auto next = [&q](unsigned char& x) {
        x = *q++;
        return kOk;
      };
      if (DecodeEscape(next, delim, reinterpret_cast<char*>(text + len), n) != kOk) {
        return LexExtraLeft(c, p, offset);
      }
      len += n;
      e = q;
    } else {  // a line feed, as any other character, counted
      text[len++] = '\n';
      lineFeed = e++;
      ++lines;
    }
  }
  return EndStringFast(c, p, offset, e, text, len, lineFeed, lines);
}

// The string literal of the fast way whose delimiter is at `p`, `offset` being its place, as
// LexString reads it: the delimiter and each character consumed up to the closing delimiter,
// line feeds counted. The buffer holds the longest string and its delimiters, so the text is
// taken where it lies, and looked at 16 bytes at a time while they lie within the longest, then
// finished by EndStringFast. kEscapes: the lexer's optional settings are on with escapes, and a
// literal that holds a backslash is read by LexStringEscapedFast.
template <bool kEscapes>
[[gnu::noinline]] Status LexStringFast(Compilation& c, const unsigned char* p, uint64_t offset) {
  const unsigned char delim = static_cast<unsigned char>(c.Lang->StrDelim);
  const unsigned char* const text = p + 1;
  const unsigned char* const limit = text + kLexemeMax;  // a character more than a string may have
  const unsigned char* e = text;
  const unsigned char* lineFeed = nullptr;  // the last one in the literal
  uint64_t lines = 0;
  for (;;) {
    if (limit + 1 - e >= 16) {
      const int32_t k = FirstDelimOrLineFeed<kEscapes>(e, delim);
      e += k;
      if (k == 16) continue;
    } else {
      while (e <= limit && *e != delim && *e != '\n' && (!kEscapes || *e != '\\')) ++e;
      if (e > limit) break;
    }
    if (*e == delim) break;
    if (kEscapes && *e == '\\') return LexStringEscapedFast(c, p, offset);
    lineFeed = e++;
    ++lines;
  }
  if (e > limit) {  // consumed up to that character, nothing read ahead
    StringLinesFast(c, p, offset, lineFeed, lines);
    ByteReader& in = *c.InFile;
    c.Offset = offset + static_cast<uint64_t>(limit + 1 - p);
    in.Pos = static_cast<size_t>(limit + 1 - in.Buf);
    c.CharCount = 0;
    c.FastReady = kFastNot;
    return LexFailedFast(c, kStringTooLong, *p);
  }
  return EndStringFast(c, p, offset, e, text, static_cast<int32_t>(e - text), lineFeed, lines);
}

// The walk of the fast way through a symbol tree in which every prefix is a symbol, from `p`;
// each matching character is consumed, until a level has no node for the next. The buffer holds
// more characters ahead than the tree has nodes, and the walk takes at most one per node.
[[gnu::noinline]] Status LexStepsFast(Compilation& c, const unsigned char* p, uint64_t offset) {
  const SymbNode* nodes = c.Lang->SymbNodes.Entries;
  const unsigned char first = *p;
  // The first character's node, found beforehand: its symbol matches, the walk goes on after it.
  const SymbNode& at = nodes[c.Prog->StartNode[first]];
  const unsigned char* e = p + 1;
  int32_t node = at.Next;
  int32_t match = at.Term;
  while (node != 0) {
    signed char key = static_cast<signed char>(*e);
    while (node != 0 && key > nodes[node].Char) node = nodes[node].Altr;
    if (node == 0 || key < nodes[node].Char) break;
    match = nodes[node].Term;
    ++e;
    node = nodes[node].Next;
  }
  const uint64_t to = offset + static_cast<uint64_t>(e - p);
  c.FastAt = e;  // a failure below writes the rest of the input's state back from there
  Status st = EmitFast(c, match, offset, to);
  if (st != kOk) [[unlikely]] {
    CharSettle(c);
    return LexFailedFast(c, st, first);
  }
  return kOk;
}

// Whether the character input stands as the fast way wants it; then FastReady says so (for
// kExtra or not) until another change to the input clears it.
template <bool kExtra>
[[gnu::always_inline]] inline bool FastCanStart(Compilation& c) {
  const ByteReader* in = c.InFile;
  if (c.CharCount != 1 || in == nullptr || in->Pos == 0 || in->Buf[in->Pos - 1] != c.CharBuf[1]) {
    return false;
  }
  c.FastReady = kExtra ? kFastExtra : kFastPlain;
  c.FastStop = in->Len >= kFastRoom ? in->Buf + (in->Len - kFastRoom) : in->Buf;
  c.FastAt = in->Buf + in->Pos - 1;
  c.FastOrigin = c.Offset - reinterpret_cast<uintptr_t>(c.FastAt);
  return true;
}

// The comment of the fast way that starts at `p`, as LexBetween skips it: the longest marker that
// stands there, then up to the line end (left for what follows) or past the closing marker, nested
// ones counted where they nest, line feeds counted. Gives where the input goes on, or nullptr where
// the general way must decide: no marker stands there, or the comment does not end well inside the
// read buffer (or not before a byte that ends the input); then nothing is consumed.
[[gnu::noinline]] const unsigned char* FastComment(Compilation& c, const unsigned char* p) {
  const Language& lang = *c.Lang;
  size_t best = 0;
  bool block = false;
  for (int i = 0; i <= kLineMarkers; ++i) {  // the buffer holds kFastRoom bytes from p
    const char* marker = i < kLineMarkers ? lang.LineComment[i] : lang.BlockComment[0];
    if (static_cast<unsigned char>(marker[0]) != *p) continue;
    size_t n = strlen(marker);
    if (n > best && memcmp(p, marker, n) == 0) {
      best = n;
      block = i == kLineMarkers;
    }
  }
  if (best == 0) return nullptr;
  const ByteReader& in = *c.InFile;
  // Room for a marker and the byte after it, as the general way looks ahead.
  const unsigned char* const limit = in.Buf + in.Len - (kMarkerMax + 1);
  const unsigned char* q = p + best;
  if (!block) {
    for (; q < limit; ++q) {
      const unsigned char b = *q;
      if ((c.CommentStop[b] & kStopLine) == 0) continue;
      if (b != '\r' || q[1] == '\n') return q;  // a CR alone goes on the comment
    }
    return nullptr;
  }
  const char* const open = lang.BlockComment[0];
  const char* const close = lang.BlockComment[1];
  const size_t openLen = strlen(open), closeLen = strlen(close);
  uint64_t lines = 0, lineStart = c.LineStart;
  int32_t depth = 1;
  while (q < limit) {
    const unsigned char b = *q;
    if ((c.CommentStop[b] & kStopBlock) == 0) {
      ++q;
    } else if (b == '\n') {
      ++lines;
      lineStart = FastOffset(c, q + 1);
      ++q;
    } else if (b == kEndOfInput) {
      return nullptr;
    } else if (memcmp(q, close, closeLen) == 0) {
      q += closeLen;
      if (--depth == 0) {
        c.Line += lines;
        c.LineStart = lineStart;
        return q;
      }
    } else if (lang.NestedComments && memcmp(q, open, openLen) == 0) {
      q += openLen;
      ++depth;
    } else {
      ++q;
    }
  }
  return nullptr;
}

[[gnu::noinline]] Status LexCommentsFast(Compilation& c);

// The number of the fast way that starts at `p` (a digit, `offset` being its place) where its
// digits are not all plain decimal ones that wrap: as LexNumberWide reads it, with Numbers = c
// the 0x and 0b prefixes and `_` between two digits, every character counted towards its length.
// A number that fails is left to the general way, which reports it.
[[gnu::noinline]] Status LexNumberWideFast(Compilation& c, const unsigned char* p,
                                           uint64_t offset) {
  const Language& lang = *c.Lang;
  const bool cForm = lang.Numbers == kNumbersC;
  uint32_t base = 10;
  const unsigned char* e = p;  // the buffer holds kFastRoom bytes from p: all that is read here
  if (cForm && *p == '0') {
    if (p[1] == 'x' || p[1] == 'X') base = 16;
    if (p[1] == 'b' || p[1] == 'B') base = 2;
    if (base != 10) {
      if (DigitIn(p[2], base) < 0) return LexExtraLeft(c, p, offset);
      e = p + 2;
    }
  }
  uint32_t wrapped = 0;  // modulo 2^32, as all arithmetic is
  uint64_t exact = 0;    // until it passes the largest integer
  bool over = false;
  for (;; ++e) {
    int d = DigitIn(*e, base);
    if (d < 0) {
      if (!cForm || *e != '_' || DigitIn(e[1], base) < 0) break;
    }
    if (e - p == kLexemeMax) return LexExtraLeft(c, p, offset);  // longer than a number may be
    if (d >= 0) {
      wrapped = wrapped * base + static_cast<uint32_t>(d);
      if (!over) {
        exact = exact * base + static_cast<uint32_t>(d);
        over = exact > 2147483647u;
      }
    }
  }
  if (over && lang.NumberOverflow == kOverflowError) return LexExtraLeft(c, p, offset);
  const uint64_t to = offset + static_cast<uint64_t>(e - p);
  c.FastAt = e;  // a failure below writes the rest of the input's state back from there
  Status st = EmitFast(c, lang.NumCode, offset, to);
  if (st != kOk) [[unlikely]] {
    CharSettle(c);
    return LexFailedFast(c, st, *p);
  }
  st = StoreInt(c, static_cast<int32_t>(wrapped));
  if (st != kOk) [[unlikely]] {
    CharSettle(c);
    return LexFailedQueued(c, st, *p);
  }
  return kOk;
}

// The end's marks hold the room of the fast way: a source's last terminals are read as any other.
static_assert(kReaderEndMarks >= kFastRoom);

// The fast way at its stop, short of the buffer's end by its room: the reader reads on where it
// can (more of the source, or the marks of its end), so that the fast way of the next terminal
// starts over the longer buffer; this terminal is read by the other ways, from the input's state
// as it stands.
template <bool kExtra>
[[gnu::noinline]] Status LexFastStop(Compilation& c) {
  if (ReaderReadOn(*c.InFile, kEndOfInput)) c.FastReady = kFastNot;  // FastStop moves on
  return LexGetTermOther<kExtra>(c);
}

// The fast way of LexGetTerm, once FastCanStart: the character at position 1 read from the buffer
// just before the reader's position, and while the buffer holds kFastRoom bytes from there.
// Blanks, words, numbers, symbols and string literals are then scanned with one pointer and no
// look at the buffer's end; each such terminal queues itself with its place made at once. Every
// other case goes on in a function of its own, entered by a tail call, so that the fast way pays
// for no frame of theirs. kExtra: the lexer's optional settings are on (their classes apply;
// comments that end well inside the buffer are skipped as blanks are, the wider numbers are read
// here too, and line ends, which start no terminal of the fast way, are left to
// LexGetTermExtra).
template <bool kExtra>
[[gnu::always_inline]] inline Status LexFast(Compilation& c) {
  const unsigned char* const stop = c.FastStop;  // the fast way stays before
  const unsigned char* p = c.FastAt;             // the character at position 1
  unsigned char ch;
  for (;;) {
    if (p >= stop) [[unlikely]] {
      SyncFast(c, p, FastOffset(c, p));
      return LexFastStop<kExtra>(c);
    }
    ch = *p;
    if (!FastWhite<kExtra>(c, ch)) break;
    if (ch == '\n') {
      ++c.Line;
      c.LineStart = FastOffset(c, p + 1);
    }
    ++p;
  }
  const uint64_t offset = FastOffset(c, p);
  const int32_t start = c.Prog->StartOf[ch];
  if constexpr (kExtra) {
    if (start == kStartComment) {
      c.FastAt = p;
      return LexCommentsFast(c);
    }
  }
  if (start > 0) {  // a one-character symbol
    Status st = EmitFast(c, start, offset, offset + 1);
    if (st != kOk) [[unlikely]] {
      SyncFast(c, p + 1, offset + 1);
      return LexFailedFast(c, st, ch);
    }
    c.FastAt = p + 1;
    return kOk;
  }
  if (start == kStartDigit) return LexNumberFast(c, p, offset);
  if (start == kStartLetter) return LexWordFast<kExtra>(c, p, offset);
  if (start == kStartSymbolSteps &&
      static_cast<int64_t>(stop - p) + static_cast<int64_t>(kFastRoom) >
          static_cast<int64_t>(c.Lang->SymbNodes.Last) + 1) {
    return LexStepsFast(c, p, offset);
  }
  // A string is read as without the optional settings; with escapes, one that holds a backslash
  // is read by LexStringEscapedFast. Where a literal is left to another way, the input's state is
  // written back there.
  if (start == kStartString) {
    if constexpr (kExtra) {
      if (c.Lang->Escapes) return LexStringFast<true>(c, p, offset);
    }
    return LexStringFast<false>(c, p, offset);
  }
  if constexpr (kExtra) {
    if (start == kStartWideDigit) return LexNumberWideFast(c, p, offset);
  }
  SyncFast(c, p, offset);
  // The rest (with kExtra also line ends and the comments FastComment left) as before; a symbol
  // tree deeper than the room is walked there too.
  if (kExtra || start == kStartSymbolSteps) return LexGetTermOther<kExtra>(c);
  MarkStart(c, offset);
  return LexGeneral(c, ch);
}

// The fast way with the lexer's optional settings where a comment may start at position 1: the
// comments that FastComment skips, and the blanks after each, then the terminal after them by
// the fast way (which finds no comment there), or by the general way from where they stop.
[[gnu::noinline]] Status LexCommentsFast(Compilation& c) {
  const unsigned char* const stop = c.FastStop;
  const unsigned char* p = c.FastAt;
  for (;;) {
    const unsigned char* e = FastComment(c, p);
    if (e == nullptr) break;
    p = e;
    while (p < stop && FastWhite<true>(c, *p)) {
      if (*p == '\n') {
        ++c.Line;
        c.LineStart = FastOffset(c, p + 1);
      }
      ++p;
    }
    if (p >= stop || c.Prog->StartOf[*p] != kStartComment) break;
  }
  if (p >= stop || c.Prog->StartOf[*p] == kStartComment) {
    SyncFast(c, p, FastOffset(c, p));
    return LexGetTermExtra(c);
  }
  c.FastAt = p;
  return LexFast<true>(c);
}

[[gnu::noinline]] Status LexFastExtra(Compilation& c) {
  if (c.FastReady != kFastExtra && !FastCanStart<true>(c)) return LexGetTermExtra(c);
  return LexFast<true>(c);
}

}  // namespace

// The usual way, without the lexer's optional settings, runs here.
Status LexGetTerm(Compilation& c) {
  if (c.FastReady != kFastPlain) [[unlikely]] {
    if (c.Extras) return LexFastExtra(c);
    if (!FastCanStart<false>(c)) return LexGetTermPlain(c);
  }
  return LexFast<false>(c);
}

namespace {

// Whether the characters from position 1 on are `marker`.
Status AtMarker(Compilation& c, const char* marker, bool& at) {
  at = false;
  for (int32_t i = 0; marker[i] != '\0'; ++i) {
    unsigned char x = 0;
    Status st = CharAhead(c, x, i + 1);
    if (st != kOk) return st;
    if (static_cast<char>(x) != marker[i]) return kOk;
  }
  at = true;
  return kOk;
}

// A line end: LF, or CR LF as one (`len` 2); 0 for a character that is none.
Status LineEndAt(Compilation& c, unsigned char ch, int32_t& len) {
  len = ch == '\n' ? 1 : 0;
  if (ch != '\r') return kOk;
  unsigned char next = 0;
  Status st = CharAhead(c, next, 2);
  if (st == kOk && next == '\n') len = 2;
  return st;
}

// Consumes, straight from the read buffer, the bytes of a comment that cannot end it (nor open
// a nested one): up to the first byte whose CommentStop has `stop`, or the buffer's end. Line
// feeds inside a block comment are counted here. Does nothing while characters are read ahead:
// the character input then goes on as it stands.
void SkipCommentBytes(Compilation& c, unsigned char stop) {
  if (c.CharCount != 0 || c.InFile == nullptr) return;
  ByteReader& r = *c.InFile;
  const unsigned char* from = r.Buf + r.Pos;
  const unsigned char* p = from;
  const unsigned char* end = r.Buf + r.Len;
  for (; p < end; ++p) {
    unsigned char b = *p;
    if ((c.CommentStop[b] & stop) == 0) continue;
    if (b != '\n' || stop != kStopBlock) break;
    ++c.Line;
    c.LineStart = c.Offset + static_cast<uint64_t>(p - from) + 1;
  }
  c.Offset += static_cast<uint64_t>(p - from);
  r.Pos = static_cast<size_t>(p - r.Buf);
}

// Source terminals recognised so far: consumed, and queued.
uint64_t FromTextSoFar(const Compilation& c) {
  uint64_t n = c.Consumed;
  for (int32_t k = 0; k < c.TermCount; ++k) n += c.TermFromText[TermSlot(c, k)];
  return n;
}

Status LexBetween(Compilation& c, unsigned char ch, int& what) {
  const Language& lang = *c.Lang;
  what = kBetweenNothing;
  Status st;
  if (lang.LineEnds && (ch == '\n' || ch == '\r')) {
    int32_t len = 0;
    st = LineEndAt(c, ch, len);
    if (st != kOk) return st;
    what = kBetweenSkipped;
    if (len == 0) return CharSkip(c, 1);  // a CR alone is white space
    // A line end counts only after a terminal of its line: blank lines are folded.
    bool gives = FromTextSoFar(c) != c.EolMark;
    st = CharSkip(c, len);
    if (st != kOk || !gives) return st;
    st = AddFromText(c, lang.EolCode);
    if (st != kOk) return st;
    c.EolMark = FromTextSoFar(c);
    what = kBetweenTerm;
    return kOk;
  }
  // The longest comment marker that stands here: a line comment's or the block's opening one.
  size_t best = 0;
  bool block = false;
  for (int i = 0; i <= kLineMarkers; ++i) {
    const char* marker = i < kLineMarkers ? lang.LineComment[i] : lang.BlockComment[0];
    if (static_cast<unsigned char>(marker[0]) != ch) continue;
    size_t n = strlen(marker);
    if (n <= best) continue;
    bool at = false;
    st = AtMarker(c, marker, at);
    if (st != kOk) return st;
    if (!at) continue;
    best = n;
    block = i == kLineMarkers;
  }
  if (best == 0) return kOk;
  what = kBetweenSkipped;
  st = CharSkip(c, static_cast<int32_t>(best));
  if (st != kOk) return st;
  unsigned char x = 0;
  if (!block) {  // up to the line end, which is left for the next terminal
    for (;;) {
      SkipCommentBytes(c, kStopLine);
      st = CharAhead(c, x, 1);
      if (st != kOk || x == kEndOfInput) return st;
      int32_t len = 0;
      st = LineEndAt(c, x, len);
      if (st != kOk || len > 0) return st;
      st = CharSkip(c, 1);
      if (st != kOk) return st;
    }
  }
  const char* open = lang.BlockComment[0];
  const char* close = lang.BlockComment[1];
  int32_t depth = 1;
  while (depth > 0) {
    SkipCommentBytes(c, kStopBlock);
    st = CharAhead(c, x, 1);
    if (st != kOk) return st;
    if (x == kEndOfInput) {
      LexFailedAt(c, TokenStart(c), static_cast<unsigned char>(open[0]));
      c.Ses->Diag.Place.Length = static_cast<uint32_t>(strlen(open));
      DiagText(c.Ses->Diag, "the block comment that starts here is never closed (no %s after it)",
               close);
      return kInvalidCharacter;
    }
    bool at = false;
    st = AtMarker(c, close, at);
    if (st != kOk) return st;
    if (at) {
      --depth;
      st = CharSkip(c, static_cast<int32_t>(strlen(close)));
    } else if (lang.NestedComments && (st = AtMarker(c, open, at)) == kOk && at) {
      ++depth;
      st = CharSkip(c, static_cast<int32_t>(strlen(open)));
    } else if (st == kOk) {
      st = CharSkip(c, 1);
    }
    if (st != kOk) return st;
  }
  return kOk;
}

Status LexGeneral(Compilation& c, unsigned char ch) {
  const Language& lang = *c.Lang;
  Status st;
  if (ch == kEndOfInput) {
    if (lang.EoiCode == 0) {
      c.Ses->Diag.Kind = kDiagLexical;
      c.Ses->Diag.Place = TokenStart(c);
      DiagText(c.Ses->Diag,
               "the source ended, and the language names no end-of-input terminal (EofName)");
      return kEndOfFile;
    }
    return LexAdd(c, lang.EoiCode);
  }
  // The start table answers for most characters at once; for the others the tests run in
  // their order.
  int32_t start = c.Prog->StartOf[ch];
  if (start > 0) {  // a one-character symbol: CharSkip(1) and CharAhead(1), as the tree walk
    unsigned char next;
    st = CharStep(c, next);
    if (st == kOk) st = AddFromText(c, start);
  } else if (start == kStartLetter || IsLetter(ch) || IdStartExtra(c, ch)) {
    st = LexIdentifier(c, ch);
  } else if (start == kStartDigit || IsDigit(ch)) {
    st = LexNumber(c, ch);
  } else if (start == kStartSymbol || start == kStartSymbolSteps) {
    st = LexSymbol(c, ch);
  } else if (lang.UseStrings && lang.StrDelim != '\0' && static_cast<char>(ch) == lang.StrDelim) {
    st = LexString(c);
  } else if (lang.UseChars && lang.CharDelim != '\0' && static_cast<char>(ch) == lang.CharDelim) {
    st = LexCharacter(c);
  } else {
    st = LexSymbol(c, ch);
  }
  if (st != kOk) LexFailed(c, st, ch);
  return st;
}

// Whether every node of the symbol tree from `node` on (its level and all below) ends a symbol:
// then the longest match never has to look more than one character ahead. The depth of the
// recursion is the length of the longest symbol.
bool EveryPrefixASymbol(const Language& lang, int32_t node) {
  for (; node != 0; node = lang.SymbNodes[node].Altr) {
    const SymbNode& n = lang.SymbNodes[node];
    if (n.Term == 0 || !EveryPrefixASymbol(lang, n.Next)) return false;
  }
  return true;
}

}  // namespace

void LexMakeClasses(Compilation& c) {
  const Language& lang = *c.Lang;
  c.Extras = LangLexExtras(lang);
  if (!c.Extras) return;
  for (int ch = 0; ch < 256; ++ch) {
    unsigned char as = static_cast<unsigned char>(ch);
    unsigned char k = 0;
    if (IsWhite(as) && !(lang.LineEnds && (as == '\n' || as == '\r'))) k |= kLexWhite;
    if (IsLetter(as)) k |= kLexIdStart | kLexIdPart;
    if (IsDigit(as)) k |= kLexIdPart;
    c.LexClass[ch] = k;
  }
  for (const char* p = lang.IdChars; *p != '\0'; ++p) {
    c.LexClass[static_cast<unsigned char>(*p)] |= kLexIdPart;
  }
  for (const char* p = lang.IdStart; *p != '\0'; ++p) {
    c.LexClass[static_cast<unsigned char>(*p)] |= kLexIdStart | kLexIdPart;
  }
  // Where skipping a comment must look closer: line ends and the end of the input, and in a
  // block comment the first characters of its markers (the line feeds are counted there).
  memset(c.CommentStop, 0, sizeof c.CommentStop);
  for (unsigned char b :
       {static_cast<unsigned char>('\n'), static_cast<unsigned char>('\r'), kEndOfInput}) {
    c.CommentStop[b] |= kStopLine;
  }
  c.CommentStop[static_cast<unsigned char>('\n')] |= kStopBlock;
  c.CommentStop[kEndOfInput] |= kStopBlock;
  c.CommentStop[static_cast<unsigned char>(lang.BlockComment[1][0])] |= kStopBlock;
  if (lang.NestedComments) {
    c.CommentStop[static_cast<unsigned char>(lang.BlockComment[0][0])] |= kStopBlock;
  }
}

void ProgramStartTable(Program& p) {
  const Language& lang = *p.Lang;
  const bool extras = LangLexExtras(lang);
  // Numbers other than plain decimal ones that wrap are read as LexNumberWide reads them.
  const bool wideNumbers =
      extras && (lang.Numbers != kNumbersDecimal || lang.NumberOverflow != kOverflowWrap);
  for (int ch = 0; ch < 256; ++ch) {
    int32_t& start = p.StartOf[ch];
    start = kStartAny;
    // The order of LexGetTerm's tests: the end of the input, letters, digits, the string and
    // character delimiters, and only then the symbols.
    if (ch == kEndOfInput) continue;
    if (IsLetter(static_cast<unsigned char>(ch)) ||
        (extras && ch != 0 && strchr(lang.IdStart, ch) != nullptr)) {
      start = kStartLetter;
      continue;
    }
    if (IsDigit(static_cast<unsigned char>(ch))) {
      start = wideNumbers ? kStartWideDigit : kStartDigit;
      continue;
    }
    char as = static_cast<char>(ch);
    if (lang.UseStrings && lang.StrDelim != '\0' && as == lang.StrDelim) {
      start = kStartString;
      continue;
    }
    if (lang.UseChars && lang.CharDelim != '\0' && as == lang.CharDelim) continue;
    if (!lang.SymbNodes.Exists()) continue;
    // The first step of LexSymbol's walk for this character.
    signed char key = static_cast<signed char>(ch);
    int32_t node = lang.SymbRoot;
    while (node != 0 && key > lang.SymbNodes[node].Char) node = lang.SymbNodes[node].Altr;
    if (node == 0 || key < lang.SymbNodes[node].Char) continue;  // no symbol: LexSymbol fails
    const SymbNode& n = lang.SymbNodes[node];
    if (n.Term != 0 && n.Next == 0) {
      start = n.Term;
    } else {
      start = n.Term != 0 && EveryPrefixASymbol(lang, n.Next) ? kStartSymbolSteps : kStartSymbol;
      p.StartNode[ch] = node;
    }
  }
  if (!extras) return;
  // Comments are looked for before anything else; line ends are terminals of their own.
  for (int i = 0; i <= kLineMarkers; ++i) {
    const char* marker = i < kLineMarkers ? lang.LineComment[i] : lang.BlockComment[0];
    if (marker[0] != '\0') p.StartOf[static_cast<unsigned char>(marker[0])] = kStartComment;
  }
  if (lang.LineEnds) {
    p.StartOf[static_cast<unsigned char>('\n')] = kStartLineEnd;
    p.StartOf[static_cast<unsigned char>('\r')] = kStartLineEnd;
  }
}

Status LexAdd(Compilation& c, int32_t term) {
  if (c.TermCount >= c.Lang->Lookahead) return kTermBufferFull;
  int32_t slot = TermSlot(c, c.TermCount++);
  SourcePlace& at = c.TermAt[slot];  // its start was put there when it began
  at.Length = static_cast<uint32_t>(c.Offset - at.Offset);
  c.TermBuf[slot] = term;
  c.TermFromText[slot] = 0;
  return kOk;
}

namespace {

Status StoreValue(Compilation& c, const SemValue& v) {
  ++c.ValCount;
  ValQueued(c, c.ValCount) = v;
  return kOk;
}

bool ValueRoom(Compilation& c, Status& st) {
  if (c.ValCount >= c.Lang->Lookahead) {
    st = kValueBufferFull;
    return false;
  }
  return true;
}

inline Status StoreText(Compilation& c, int32_t type, const char* text, size_t len, bool padded) {
  if (c.Lang->IgnoreValues) return kOk;
  Status st = kOk;
  if (!ValueRoom(c, st)) return st;
  if (type != kValString && type != kValIdent) {
    ConPuts(c.Ses->Con, "\n *** LexStore ***\n");
    return kBadValueType;
  }
  SemValue v{};
  v.Type = type;
  v.Datum.Text = padded ? TextNewPadded(c.Ses->Texts, text, len) : TextNew(c.Ses->Texts, text, len);
  if (v.Datum.Text == nullptr) return kNoMemory;
  return StoreValue(c, v);
}

}  // namespace

Status LexStore(Compilation& c, int32_t type, const char* text) {
  return StoreText(c, type, text, strlen(text), false);
}

Status LexStoreInt(Compilation& c, int32_t value) {
  return StoreInt(c, value);
}

Status LexStoreChar(Compilation& c, char ch) {
  if (c.Lang->IgnoreValues) return kOk;
  Status st = kOk;
  if (!ValueRoom(c, st)) return st;
  SemValue v{};
  v.Type = kValChar;
  v.Datum.Char = static_cast<signed char>(ch);
  return StoreValue(c, v);
}
