#include "driver/diag.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void DiagClear(Diagnostic& d) {
  memset(&d, 0, sizeof d);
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

void DiagCaretAt(Diagnostic& d, const char* p) {
  if (d.Column >= 0 || d.CaretBase == nullptr) return;
  d.Column = d.CaretBaseColumn + static_cast<int32_t>(p - d.CaretBase);
}

void DiagNow(const char* name, const char* fmt, ...) {
  char text[kDiagTextMax];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  fprintf(stderr, "%s: %s\n", name, text);
}
