#include <cstring>

#include "driver/console.h"
#include "langfile/langfile.h"

namespace {

// The status codes that distinguish the four name tables.
struct NameCodes {
  Status Unknown;
  Status Full;
  Status Defined;
};

constexpr NameCodes kTermCodes{kUnknownTerminal, kTooManyTerminals, kTerminalDefined};
constexpr NameCodes kNontCodes{kUnknownNonterminal, kTooManyNonterminals, kNonterminalDefined};
constexpr NameCodes kOutTCodes{kUnknownOutTerm, kTooManyOutTerms, kOutTermDefined};
constexpr NameCodes kSemACodes{kUnknownAction, kTooManyActions, kActionDefined};

// Sentinel search: the name goes into entry 0, and the walk from Last down stops there at the
// latest. Returns the entry number found, 0 for none.
template <class Entry>
int32_t Search(Table<Entry>& t, const char* name) {
  CopyCut(t[0].Name, name, kNameMax);
  int32_t i = t.Last;
  while (strncmp(t[i].Name, name, kNameMax) != 0) --i;
  return i;
}

template <class Entry>
Status Lookup(Table<Entry>& t, const NameCodes& codes, const char* name, int32_t& code) {
  if (!t.Exists()) return kNotAllocated;
  int32_t i = Search(t, name);
  if (i == 0) return codes.Unknown;
  code = i;
  return kOk;
}

template <class Entry>
Status Add(Table<Entry>& t, const NameCodes& codes, const char* name, int32_t& code) {
  if (!t.Exists()) {
    if (t.Max <= 0) return codes.Full;
    if (TableMake(t) != kOk) return kNoMemory;
  }
  int32_t i = Search(t, name);
  if (i != 0) {
    code = i;
    return codes.Defined;
  }
  if (t.Last >= t.Max) return codes.Full;
  ++t.Last;
  CopyCut(t[t.Last].Name, name, kNameMax);
  code = t.Last;
  return kOk;
}

}  // namespace

Status TermGetCode(Language& lang, const char* name, int32_t& code) {
  return Lookup(lang.Terminals, kTermCodes, name, code);
}
Status TermNew(Language& lang, const char* name, int32_t& code) {
  return Add(lang.Terminals, kTermCodes, name, code);
}
Status TermLine(Language& lang, const char* line) {
  int32_t code;
  return TermNew(lang, line, code);
}

Status NontGetCode(Language& lang, const char* name, int32_t& code) {
  return Lookup(lang.Nonterminals, kNontCodes, name, code);
}
Status NontNew(Language& lang, const char* name, int32_t& code) {
  return Add(lang.Nonterminals, kNontCodes, name, code);
}
Status NontLine(Language& lang, const char* line) {
  int32_t code;
  return NontNew(lang, line, code);
}

Status OutTGetCode(Language& lang, const char* name, int32_t& code) {
  return Lookup(lang.OutTerms, kOutTCodes, name, code);
}
Status OutTNew(Language& lang, const char* name, int32_t& code) {
  return Add(lang.OutTerms, kOutTCodes, name, code);
}
Status OutTLine(Language& lang, const char* line) {
  int32_t code;
  return OutTNew(lang, line, code);
}

Status SemAGetCode(Language& lang, const char* name, int32_t& code) {
  return Lookup(lang.Actions, kSemACodes, name, code);
}
Status SemANew(Language& lang, const char* name, int32_t& code) {
  return Add(lang.Actions, kSemACodes, name, code);
}
Status SemALine(Language& lang, const char* line) {
  int32_t code;
  return SemANew(lang, line, code);
}

Status SemACheck(const Language& lang, int32_t code) {
  if (code < 1 || code > lang.Actions.Last) return kBadActionCode;
  return kOk;
}

Status TermLeave(LanguageHandle handle) {
  Language* lang = LangGet(handle);
  if (lang == nullptr) return kBadLanguage;
  struct Special {
    const char* Name;
    int32_t* Code;
  };
  const Special specials[] = {{lang->IdName, &lang->IdCode},
                              {lang->NumName, &lang->NumCode},
                              {lang->CharName, &lang->CharCode},
                              {lang->StrName, &lang->StrCode},
                              {lang->EofName, &lang->EoiCode}};
  for (const Special& s : specials) {
    if (s.Name[0] == '\0') continue;
    Status st = TermGetCode(*lang, s.Name, *s.Code);
    if (st == kUnknownTerminal) return kSpecialTermUnknown;
    if (st != kOk) return st;
  }
  return kOk;
}

Status NontLeave(LanguageHandle handle) {
  Language* lang = LangGet(handle);
  if (lang == nullptr) return kBadLanguage;
  return NontGetCode(*lang, lang->StartingSymbol, lang->StartCode);
}
