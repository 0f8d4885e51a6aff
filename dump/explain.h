// Tells on standard error where and why a phase failed, from the facts in gDiag, in terms of
// the language file's lines.
#pragma once

#include "driver/diag.h"
#include "driver/language.h"
#include "dump/langtext.h"
#include "dump/report.h"

// What every message needs: how to print, and the language file as read again.
struct ExplainContext {
  ReportOptions Opt;
  const char* LangName = "";
  LangText Text;
};

// A failed load of the language file (lang may be nullptr).
void ExplainLoad(const ExplainContext& cx, const Diagnostic& diag, Status st, const Language* lang);
// A failed transduction of the source file `sourceName`.
void ExplainTransduce(const ExplainContext& cx, const Diagnostic& diag, Status st,
                      const Language& lang, const char* sourceName);
// After a run that succeeded: when it wrote nothing and the language file was not read to its
// end or as it looks, says so and points back to the cause. With `fd` >= 0 the target is the
// file open there (its name may be gone), otherwise the file of that name.
void ExplainEmptyTarget(const ExplainContext& cx, const char* targetName, int fd = -1);
