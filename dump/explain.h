// Tells on standard error where and why a phase failed, from the facts in gDiag.
#pragma once

#include "driver/language.h"

// A failed load of the language file `langName` (lang may be nullptr).
void ExplainLoad(Status st, const Language* lang, const char* langName);
// A failed transduction of the source file `sourceName`.
void ExplainTransduce(Status st, const Language& lang, const char* sourceName);
