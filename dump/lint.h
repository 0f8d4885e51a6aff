// Warnings on what loads but cannot be right, each at its line of the language file: reading
// that stopped early, names that are never used or never defined, terminals that cannot be
// read, actions without a program or without a return, texts that lose their trailing blanks,
// [Language] settings without effect. Worked out once after the load, from the record and the
// file read again; nothing here runs while a source is translated.
#pragma once

#include "driver/language.h"
#include "dump/explain.h"

// `lang` may be nullptr; when the load failed (st not 0) only the warnings about how the file
// was read and about [Language] are given, up to the listing line `failedAt`.
void LintLoad(const ExplainContext& cx, const Language* lang, Status st, long failedAt);
