#include "driver/diag.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

Diagnostic gDiag;

void DiagClear() {
  memset(&gDiag, 0, sizeof gDiag);
  gDiag.Column = -1;
  gDiag.Character = -1;
}

void DiagText(const char* fmt, ...) {
  if (gDiag.Detail[0] != '\0') return;
  if (gDiag.Kind == kDiagNone) gDiag.Kind = kDiagText;
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(gDiag.Detail, sizeof gDiag.Detail, fmt, ap);
  va_end(ap);
}

void DiagCaretAt(const char* p) {
  if (gDiag.Column >= 0 || gDiag.CaretBase == nullptr) return;
  gDiag.Column = gDiag.CaretBaseColumn + static_cast<int32_t>(p - gDiag.CaretBase);
}
