/*
 * Records the facts of a failure in a Diagnostic and sends immediate messages to a callback or to
 * standard error. DiagClear comes first, because DiagText and DiagCaretAt look at what the record
 * holds and leave an earlier fact in place.
 */
#include "driver/diag.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void DiagClear(Diagnostic& d) {
  memset(&d, 0, sizeof d);
  // Zero is a real column, so "none" needs -1; DiagCaretAt sets a caret only while the column is
  // negative.
  d.Column = -1;
  d.Character = -1;
}

void DiagText(Diagnostic& d, const char* fmt, ...) {
  if (d.Detail[0] != '\0') return;
  if (d.Kind == kDiagNone) d.Kind = kDiagText;
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(d.Detail, sizeof d.Detail, fmt, ap);
  va_end(ap);
}

void DiagDuplicate(Diagnostic& d, int32_t row, const char* key, int32_t compare) {
  d.Kind = kDiagDuplicate;
  d.DupRow = row;
  // A compare of 0 or above 319 copies at most 319 characters, while DupCompare keeps the number
  // as given.
  size_t n = compare > 0 ? static_cast<size_t>(compare) : sizeof d.DupKey - 1;
  if (n > sizeof d.DupKey - 1) n = sizeof d.DupKey - 1;
  n = strnlen(key, n);
  memcpy(d.DupKey, key, n);
  d.DupKey[n] = '\0';
  d.DupCompare = compare;
}

void DiagCaretAt(Diagnostic& d, const char* p) {
  if (d.Column >= 0 || d.CaretBase == nullptr) return;
  d.Column = d.CaretBaseColumn + static_cast<int32_t>(p - d.CaretBase);
}

namespace {
void SayNow(const DiagTeller& to, const char* name, const char* fmt, va_list ap) {
  char text[kDiagTextMax];
  vsnprintf(text, sizeof text, fmt, ap);
  if (to.Tell != nullptr) {
    to.Tell(to.User, name, text);
  } else {
    fprintf(stderr, "%s: %s\n", name, text);
  }
}
}  // namespace

void DiagNow(const char* name, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  SayNow(DiagTeller{nullptr, nullptr}, name, fmt, ap);
  va_end(ap);
}

void DiagNowTo(const DiagTeller& to, const char* name, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  SayNow(to, name, fmt, ap);
  va_end(ap);
}
