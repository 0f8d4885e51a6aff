// Tells on standard error where and why a phase failed, from the facts its session recorded.
#pragma once

#include "driver/diag.h"
#include "driver/language.h"

// A failed load of the language file `langName` (lang may be nullptr).
void ExplainLoad(const Diagnostic& diag, Status st, const Language* lang, const char* langName);
// A failed transduction of the source file `sourceName`.
void ExplainTransduce(const Diagnostic& diag, Status st, const Language& lang,
                      const char* sourceName);
