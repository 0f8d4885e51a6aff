#include <strings.h>

#include <cstddef>

#include "driver/console.h"
#include "driver/diag.h"
#include "langfile/langfile.h"

namespace {

enum VarKind { kName, kYesNo, kInteger, kChar, kCapacity };

struct Variable {
  const char* Name;
  VarKind Kind;
  int32_t Min;
  bool HasMax;
  int32_t Max;
  size_t Offset;  // offset of the field in Language (for a capacity: of the table's Max)
};

#define FIELD(f) offsetof(Language, f)
#define CAP(t) (offsetof(Language, t) + offsetof(Table<char>, Max))

// The 32 variables of the [Language] section; names are compared ignoring letter case.
const Variable kVariables[] = {
    {"Name", kName, 0, false, 0, FIELD(Name)},
    {"StartingSymbol", kName, 0, false, 0, FIELD(StartingSymbol)},
    {"IdName", kName, 0, false, 0, FIELD(IdName)},
    {"NumName", kName, 0, false, 0, FIELD(NumName)},
    {"CharName", kName, 0, false, 0, FIELD(CharName)},
    {"StrName", kName, 0, false, 0, FIELD(StrName)},
    {"EofName", kName, 0, false, 0, FIELD(EofName)},
    {"EolName", kName, 0, false, 0, FIELD(EolName)},
    {"Lookahead", kInteger, 1, true, 5, FIELD(Lookahead)},
    {"AllAheads", kYesNo, 0, false, 0, FIELD(AllAheads)},
    {"UseChars", kYesNo, 0, false, 0, FIELD(UseChars)},
    {"UseStrings", kYesNo, 0, false, 0, FIELD(UseStrings)},
    {"Extensible", kYesNo, 0, false, 0, FIELD(Extensible)},
    {"IgnoreValues", kYesNo, 0, false, 0, FIELD(IgnoreValues)},
    {"Extended", kYesNo, 0, false, 0, FIELD(Extended)},
    {"CaseSensitive", kYesNo, 0, false, 0, FIELD(CaseSensitive)},
    {"Terminals", kCapacity, 0, false, 0, CAP(Terminals)},
    {"Nonterminals", kCapacity, 1, false, 0, CAP(Nonterminals)},
    {"OutTerms", kCapacity, 0, false, 0, CAP(OutTerms)},
    {"Actions", kCapacity, 0, false, 0, CAP(Actions)},
    {"Keywords", kCapacity, 0, false, 0, CAP(Keywords)},
    {"Edges", kCapacity, 0, false, 0, CAP(Edges)},
    {"Nodes", kCapacity, 0, false, 0, CAP(Nodes)},
    {"Views", kCapacity, 0, false, 0, CAP(Views)},
    {"Productions", kCapacity, 0, false, 0, CAP(Productions)},
    {"SymbNodes", kCapacity, 0, false, 0, CAP(SymbNodes)},
    {"SemInsts", kCapacity, 0, false, 0, CAP(SemInsts)},
    {"StackSize", kInteger, 0, false, 0, FIELD(StackSize)},
    {"StrDelim", kChar, 0, false, 0, FIELD(StrDelim)},
    {"CharDelim", kChar, 0, false, 0, FIELD(CharDelim)},
    {"OutStrDelim", kChar, 0, false, 0, FIELD(OutStrDelim)},
    {"OutCharDelim", kChar, 0, false, 0, FIELD(OutCharDelim)},
};

#undef FIELD
#undef CAP

}  // namespace

Status LangEnter(Context& ctx, LanguageHandle handle) {
  Language* lang = LangGet(ctx, handle);
  if (lang == nullptr) return kBadLanguage;
  lang->Extended = 0;
  lang->IgnoreValues = 0;
  lang->OutStrDelim = '"';
  lang->OutCharDelim = '\'';
  return kOk;
}

Status LangLine(Language& lang, const char* line) {
  char name[kLineMax + 1];
  char value[kLineMax + 1];
  Status st = CfgSplitAssign(lang.Ses->Diag, name, value, line);
  if (st != kOk) return st;
  for (const Variable& v : kVariables) {
    if (strcasecmp(name, v.Name) != 0) continue;
    char* field = reinterpret_cast<char*>(&lang) + v.Offset;
    switch (v.Kind) {
      case kName:
        CopyCut(field, value, kNameMax);
        return kOk;
      case kYesNo: {
        Status st = CfgYesNo(value, *reinterpret_cast<int32_t*>(field));
        if (st != kOk)
          DiagText(lang.Ses->Diag,
                   "%s takes yes or no (also y, true, t, +, 1 / n, false, f, -, 0), "
                   "not '%s'",
                   v.Name, value);
        return st;
      }
      case kInteger:
      case kCapacity: {
        Status st = CfgInt(value, v.Min, v.HasMax, v.Max, *reinterpret_cast<int32_t*>(field));
        if (st == kIntegerExpected) {
          DiagText(lang.Ses->Diag, "%s takes a whole number, not '%s'", v.Name, value);
        } else if (st != kOk && v.HasMax) {
          DiagText(lang.Ses->Diag, "%s must be between %d and %d; '%s' is out of range", v.Name,
                   static_cast<int>(v.Min), static_cast<int>(v.Max), value);
        } else if (st != kOk) {
          DiagText(lang.Ses->Diag,
                   "%s must be at least %d and at most 2147483647; '%s' is out of range", v.Name,
                   static_cast<int>(v.Min), value);
        }
        return st;
      }
      case kChar:
        *field = value[0];
        return kOk;
    }
  }
  DiagText(lang.Ses->Diag, "'%s' is not a variable of the [Language] section", name);
  return kUnknownVariable;
}

Status LangLeave(Context& ctx, LanguageHandle handle) {
  Language* lang = LangGet(ctx, handle);
  if (lang == nullptr) return kBadLanguage;
  if (lang->Lookahead == 0) {
    lang->Lookahead = 1;
    ConPuts(lang->Ses->Con, "Warning: lookahead set to default (1)\n");
  }
  if (lang->Nonterminals.Max == 0) {
    lang->Nonterminals.Max = 1;
    ConPuts(lang->Ses->Con, "Warning: maximal # of nonterminals set to default (1)\n");
  }
  if (lang->CharName[0] != '\0') {
    lang->UseChars = 1;
    if (lang->CharDelim == '\0') {
      ConPuts(
          lang->Ses->Con,
          "Warning: characters used but no character delimiter specified - therefore set to `'`\n");
      lang->CharDelim = '\'';
    }
  }
  if (lang->StrName[0] != '\0') {
    lang->UseStrings = 1;
    if (lang->StrDelim == '\0') {
      ConPuts(lang->Ses->Con,
              "Warning: strings used but no string delimiter specified - therefore set to `\"`\n");
      lang->StrDelim = '"';
    }
  }
  return kOk;
}
