/*
 * Provides the line model of the language file: reading a line, trimming it, splitting it at a
 * separator and converting its values. Splitting trims both halves, so the converters get text
 * without outer blanks.
 */
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "driver/diag.h"
#include "langfile/langfile.h"

bool CfgIsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char* CfgTrim(char* dst, const char* src) {
  while (CfgIsSpace(static_cast<unsigned char>(*src))) ++src;
  size_t n = strlen(src);
  while (n > 0 && CfgIsSpace(static_cast<unsigned char>(src[n - 1]))) --n;
  // The regions may overlap: SplitAt trims its left part in place, with `dst` equal to `src`.
  memmove(dst, src, n);
  dst[n] = '\0';
  return dst;
}

namespace {

// Splits `line` at `sep`: the part before (cut to 51 characters) and the part after, trimmed.
bool SplitAt(char* left, char* right, const char* line, const char* sep) {
  const char* at = strstr(line, sep);
  if (at == nullptr) return false;
  size_t n = static_cast<size_t>(at - line);
  if (n > kNamePartMax) n = kNamePartMax;
  memcpy(left, line, n);
  left[n] = '\0';
  CfgTrim(left, left);
  CfgTrim(right, at + strlen(sep));
  return true;
}

}  // namespace

Status CfgSplitAssign(Diagnostic& why, char* name, char* value, const char* line) {
  if (SplitAt(name, value, line, "=")) return kOk;
  DiagText(why, "the line needs a name, '=' and a value");
  return kMissingAssign;
}

Status CfgSplitProd(Diagnostic& why, char* left, char* right, const char* line) {
  if (SplitAt(left, right, line, "::=")) return kOk;
  DiagText(why, "a production is written: nonterminal ::= items");
  return kMissingProdSign;
}

Status CfgYesNo(const char* value, int32_t& flag) {
  static const char* const kYes[] = {"yes", "y", "true", "t", "+", "1"};
  static const char* const kNo[] = {"no", "n", "false", "f", "-", "0"};
  for (const char* w : kYes) {
    if (strcasecmp(value, w) == 0) {
      flag = 1;
      return kOk;
    }
  }
  for (const char* w : kNo) {
    if (strcasecmp(value, w) == 0) {
      flag = 0;
      return kOk;
    }
  }
  return kYesNoExpected;
}

Status CfgInt(const char* value, int32_t min, bool hasMax, int32_t max, int32_t& number) {
  const char* p = value;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return kIntegerExpected;
  // Digits beyond the 32-bit range saturate, so they compare as too high or too low.
  int64_t n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Past 2^40 further digits are dropped, so n stays far below the 64-bit limit however long the
    // number is.
    if (n <= INT64_C(1) << 40) n = n * 10 + (*p - '0');
  }
  if (negative) n = -n;
  // INT32_MAX applies even without a given maximum. With the test against `min` it makes the cast
  // below exact.
  if ((hasMax && n > max) || n > INT32_MAX) return kValueTooHigh;
  if (n < min) return kValueTooLow;
  number = static_cast<int32_t>(n);
  return kOk;
}

// `c` holds the first character on entry and the line end or -1 on return. Characters beyond
// kLineMax are read but dropped, so the next call starts at the next line. `line` needs kLineMax +
// 1 bytes.
size_t CfgReadLine(ByteReader& in, int& c, char* line) {
  size_t len = 0;
  while (c != -1 && c != '\n') {
    if (len < kLineMax) line[len++] = static_cast<char>(c);
    c = ReaderGet(in);
  }
  line[len] = '\0';
  return len;
}
