/*
 * Turns the names declared in a language file into codes, for four tables that share one template
 * to look a name up and one to add it; a constant record per table supplies the status codes and
 * the wording. A code is the index of the entry, counted from 1, since entry 0 is the sentinel of
 * the search. Section lines end in the adding template. When a section is left, names that
 * [Language] stored are turned into codes, so [Language] has to be read first.
 */
#include <cstddef>
#include <cstring>

#include "driver/diag.h"
#include "langfile/langfile.h"

namespace {

// The status codes that distinguish the four name tables.
struct NameCodes {
  Status Unknown;
  Status Full;
  Status Defined;
  const char* What;     // for diagnostics: what a name of the table is
  const char* Section;  // and where it is declared
  const char* Capacity;
  int32_t Row;     // the section's row in the section table
  TableRoom Room;  // how a full table is told
};

constexpr NameCodes kTermCodes{
    kUnknownTerminal, kTooManyTerminals,
    kTerminalDefined, "terminal",
    "[Terminals]",    "Terminals",
    kRowTerminals,    {"Terminals", "a terminal", "[Terminals] holds at most", "names"}};
constexpr NameCodes kNontCodes{
    kUnknownNonterminal,
    kTooManyNonterminals,
    kNonterminalDefined,
    "nonterminal",
    "[Nonterminals]",
    "Nonterminals",
    kRowNonterminals,
    {"Nonterminals", "a nonterminal", "[Nonterminals] holds at most", "names"}};
constexpr NameCodes kOutTCodes{
    kUnknownOutTerm, kTooManyOutTerms,
    kOutTermDefined, "output terminal",
    "[OutTerms]",    "OutTerms",
    kRowOutTerms,    {"OutTerms", "a output terminal", "[OutTerms] holds at most", "names"}};
constexpr NameCodes kSemACodes{
    kUnknownAction, kTooManyActions,
    kActionDefined, "semantic action",
    "[Actions]",    "Actions",
    kRowActions,    {"Actions", "a semantic action", "[Actions] holds at most", "names"}};

// The search from Last down to the sentinel: the name goes into entry 0, and the entry found is
// the highest whose name equals it, 0 for none (through the table's key index).
template <class Entry>
int32_t Search(Table<Entry>& t, const char* name) {
  // This writes to the table even when a name is only looked up, so the table must have its
  // storage by now and cannot be const. Lookup tests Exists and Add calls TableReady before coming
  // here.
  CopyCut(t[0].Name, name, kNameMax);
  return KeyFind(t, offsetof(Entry, Name), name, kNameMax);
}

template <class Entry>
Status Lookup(Diagnostic& why, Table<Entry>& t, const NameCodes& codes, const char* name,
              int32_t& code) {
  // Tested before the search, which would otherwise write the sentinel into a table without
  // storage. On either failure `code` keeps its old value.
  if (!t.Exists()) {
    DiagText(why, "no %s is declared: the %s section has no names before this use", codes.What,
             codes.Section);
    return kNotAllocated;
  }
  int32_t i = Search(t, name);
  if (i == 0) {
    DiagText(why, "'%.25s' is not a %s: it is not declared in %s", name, codes.What, codes.Section);
    return codes.Unknown;
  }
  code = i;
  return kOk;
}

template <class Entry>
Status Add(Diagnostic& why, Table<Entry>& t, const NameCodes& codes, const char* name,
           int32_t& code) {
  Status st = TableReady(t, why, &codes.Room, codes.Full);
  if (st != kOk) return st;
  // Searching before TableTake means that a name declared twice uses up no entry.
  int32_t i = Search(t, name);
  if (i != 0) {
    // The caller gets the code of the earlier entry along with the failure status.
    code = i;
    DiagText(why, "the %s '%.25s' is declared twice", codes.What, name);
    DiagDuplicate(why, codes.Row, name, kNameMax);
    return codes.Defined;
  }
  st = TableTake(t, why, &codes.Room, codes.Full, code);
  if (st != kOk) return st;
  CopyCut(t[code].Name, name, kNameMax);
  return kOk;
}

}  // namespace

Status TermGetCode(Language& lang, const char* name, int32_t& code) {
  return Lookup(lang.Ses->Diag, lang.Terminals, kTermCodes, name, code);
}
Status TermNew(Language& lang, const char* name, int32_t& code) {
  return Add(lang.Ses->Diag, lang.Terminals, kTermCodes, name, code);
}
// The whole trimmed line is the name, inner blanks included: the line `a b` declares one terminal
// called `a b`.
Status TermLine(Language& lang, const char* line) {
  int32_t code;
  return TermNew(lang, line, code);
}

Status NontGetCode(Language& lang, const char* name, int32_t& code) {
  return Lookup(lang.Ses->Diag, lang.Nonterminals, kNontCodes, name, code);
}
Status NontNew(Language& lang, const char* name, int32_t& code) {
  return Add(lang.Ses->Diag, lang.Nonterminals, kNontCodes, name, code);
}
Status NontLine(Language& lang, const char* line) {
  int32_t code;
  return NontNew(lang, line, code);
}

Status OutTGetCode(Language& lang, const char* name, int32_t& code) {
  return Lookup(lang.Ses->Diag, lang.OutTerms, kOutTCodes, name, code);
}
Status OutTNew(Language& lang, const char* name, int32_t& code) {
  return Add(lang.Ses->Diag, lang.OutTerms, kOutTCodes, name, code);
}
Status OutTLine(Language& lang, const char* line) {
  int32_t code;
  return OutTNew(lang, line, code);
}

Status SemAGetCode(Language& lang, const char* name, int32_t& code) {
  return Lookup(lang.Ses->Diag, lang.Actions, kSemACodes, name, code);
}
Status SemANew(Language& lang, const char* name, int32_t& code) {
  return Add(lang.Ses->Diag, lang.Actions, kSemACodes, name, code);
}
Status SemALine(Language& lang, const char* line) {
  int32_t code;
  return SemANew(lang, line, code);
}

// Valid codes run from 1 to Last; 0 is the sentinel's index and is refused.
Status SemACheck(const Language& lang, int32_t code) {
  if (code < 1 || code > lang.Actions.Last) return kBadActionCode;
  return kOk;
}

// CfgSection calls this when a header follows the [Terminals] lines; by then the names to resolve
// against are in the table.
Status TermLeave(Context& ctx, LanguageHandle handle) {
  Language* lang = LangGet(ctx, handle);
  if (lang == nullptr) return kBadLanguage;
  struct Special {
    const char* Variable;
    const char* Name;
    int32_t* Code;
  };
  const Special specials[] = {{"IdName", lang->IdName, &lang->IdCode},
                              {"NumName", lang->NumName, &lang->NumCode},
                              {"CharName", lang->CharName, &lang->CharCode},
                              {"StrName", lang->StrName, &lang->StrCode},
                              {"EofName", lang->EofName, &lang->EoiCode},
                              // Without LineEnds the name is stored only, as it always was.
                              {"EolName", lang->LineEnds ? lang->EolName : "", &lang->EolCode}};
  for (const Special& s : specials) {
    // An empty name means that the setting is not in use: nothing is looked up and its code field
    // stays as it was.
    if (s.Name[0] == '\0') continue;
    Status st = TermGetCode(*lang, s.Name, *s.Code);
    if (st != kOk) {
      // Lookup has already put its own text into Detail. It is emptied so that the message can
      // name the setting as well as the terminal.
      lang->Ses->Diag.Detail[0] = '\0';
      DiagText(lang->Ses->Diag, "%s = %s in [Language] names no terminal declared in [Terminals]",
               s.Variable, s.Name);
    }
    // An undeclared name becomes the special status, while kNotAllocated, for a table without any
    // terminal, is passed on as it is.
    if (st == kUnknownTerminal) return kSpecialTermUnknown;
    if (st != kOk) return st;
  }
  return kOk;
}

Status NontLeave(Context& ctx, LanguageHandle handle) {
  Language* lang = LangGet(ctx, handle);
  if (lang == nullptr) return kBadLanguage;
  // Unlike the special terminals, an empty starting symbol is not skipped: it is looked up too and
  // has its own message below.
  Status st = NontGetCode(*lang, lang->StartingSymbol, lang->StartCode);
  if (st != kOk) {
    lang->Ses->Diag.Detail[0] = '\0';
    if (lang->StartingSymbol[0] == '\0') {
      DiagText(lang->Ses->Diag, "StartingSymbol is not set in [Language]");
    } else {
      DiagText(lang->Ses->Diag,
               "StartingSymbol = %s in [Language] names no nonterminal declared in "
               "[Nonterminals]",
               lang->StartingSymbol);
    }
  }
  return st;
}
