// The language file reader: the loader and section switch, the shared text operations, and
// the operations of the [Language], name, keyword, symbol and shape sections.
#pragma once

#include <cstddef>

#include "driver/context.h"
#include "driver/files.h"
#include "driver/language.h"

// ---- Loader ----

constexpr size_t kLineMax = 303;     // characters of one language-file line
constexpr size_t kNamePartMax = 51;  // characters before "=" or "::=", before trimming

// Allocates a slot and reads the language file into it; writes the listing when listName is
// not empty. On 3 (file not openable) the slot is released and handle is 0.
Status LangLoad(Context& ctx, LanguageHandle& handle, const char* langName, const char* listName);
// The same, reading the language text from `in` (already open); the caller closes it.
Status LangLoadFrom(Context& ctx, LanguageHandle& handle, ByteReader& in, const char* listName);

using SectionHook = Status (*)(Context&, LanguageHandle);
using SectionLine = Status (*)(Language&, const char*);

struct CfgSectionRow {
  const char* Header;
  SectionHook Enter;
  SectionLine Line;
  SectionHook Leave;
};

// The rows of CfgSections, in the only order in which the sections may come: a section's row
// is its place in the table, and a header may only name a row after the current one. Row 0 is
// the state before the first header.
enum SectionRowName : int {
  kRowNone,
  kRowLanguage,
  kRowTerminals,
  kRowNonterminals,
  kRowOutTerms,
  kRowActions,
  kRowProductions,
  kRowKeywords,
  kRowSymbols,
  kRowOutShapes,
  kRowInstructions,
  kSectionRows,
};
extern const CfgSectionRow CfgSections[kSectionRows];

// The section switch: leaves the current row and enters the one named by the header.
Status CfgSection(Context& ctx, LanguageHandle handle, const char* header, int& row);
bool CfgIsHeader(const char* line);
// Reads one line of the language file by the line model, from the byte `c` on: up to the line
// end or the end of the input, bytes beyond kLineMax dropped. Leaves `c` at the '\n' or -1 that
// ended it; `line` (kLineMax + 1 bytes) gets the line with a terminator; returns its length.
size_t CfgReadLine(ByteReader& in, int& c, char* line);

// ---- Text operations ----

bool CfgIsSpace(int c);
// Copies src without leading and trailing white space; dst may be src.
char* CfgTrim(char* dst, const char* src);
// Splits at the first "=": name (cut to 51 before trimming) and value, both trimmed; without
// one, 50 and the reason in `why`.
Status CfgSplitAssign(Diagnostic& why, char* name, char* value, const char* line);
// Splits at the first "::=": left part (cut to 51 before trimming) and right part, trimmed.
Status CfgSplitProd(Diagnostic& why, char* left, char* right, const char* line);
Status CfgYesNo(const char* value, int32_t& flag);
// Reads a decimal integer with optional sign; hasMax selects whether `max` applies.
Status CfgInt(const char* value, int32_t min, bool hasMax, int32_t max, int32_t& number);

// ---- [Language] ----

// The name of the i-th variable of [Language] (from 0), nullptr past the last.
const char* LangVariableName(size_t i);

Status LangEnter(Context& ctx, LanguageHandle handle);
Status LangLine(Language& lang, const char* line);
Status LangLeave(Context& ctx, LanguageHandle handle);

// ---- Name tables ----

Status TermGetCode(Language& lang, const char* name, int32_t& code);
Status TermNew(Language& lang, const char* name, int32_t& code);
Status TermLine(Language& lang, const char* line);
Status TermLeave(Context& ctx, LanguageHandle handle);

Status NontGetCode(Language& lang, const char* name, int32_t& code);
Status NontNew(Language& lang, const char* name, int32_t& code);
Status NontLine(Language& lang, const char* line);
Status NontLeave(Context& ctx, LanguageHandle handle);

Status OutTGetCode(Language& lang, const char* name, int32_t& code);
Status OutTNew(Language& lang, const char* name, int32_t& code);
Status OutTLine(Language& lang, const char* line);

Status SemAGetCode(Language& lang, const char* name, int32_t& code);
Status SemANew(Language& lang, const char* name, int32_t& code);
Status SemALine(Language& lang, const char* line);
Status SemACheck(const Language& lang, int32_t code);

// ---- Keywords, symbols, output shapes ----

Status KwdGetCode(Language& lang, const char* text, int32_t& code);
Status KwdNew(Language& lang, const char* text, int32_t term);
Status KwdLine(Language& lang, const char* line);

Status SymbNew(Language& lang, int32_t& node);
Status SymbIns(Language& lang, int32_t* cell, signed char c, int32_t term, int32_t*& next);
Status SymbNewShape(Language& lang, const char* text, int32_t term);
Status SymbLine(Language& lang, const char* line);

Status OutTNewShape(Language& lang, int32_t code, const char* shape);
Status OutTShapeLine(Language& lang, const char* line);
