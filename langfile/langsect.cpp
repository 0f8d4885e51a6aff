/*
 * Turns the lines of the [Language] section into fields of a Language. One table gives each
 * variable its name, the kind of value it takes, its limits and the byte offset of its field, so a
 * line is handled by finding its row and writing through that offset. LangEnter must run before
 * the lines, because it sets defaults that a line may replace, and LangLeave after them, because
 * it fills in what they left unset. SetLexVariable and SplitMarkers handle the lexer's optional
 * settings. A refused value puts its reason in the session's diagnostic and returns a status other
 * than kOk.
 */
#include <strings.h>

#include <cstddef>
#include <cstring>

#include "driver/console.h"
#include "driver/diag.h"
#include "langfile/langfile.h"

namespace {

// The kinds after kCapacity are the lexer's optional settings. A value they do not take ends
// the load with 44, as every line naming them did before they existed.
enum VarKind {
  kName,
  kYesNo,
  kInteger,
  kChar,
  kCapacity,
  kSwitch,      // yes or no
  kChoice,      // one of the words of Choices, stored as its index
  kMarkerList,  // comment markers separated by blanks
  kMarkerPair,  // an opening and a closing marker
  kCharSet,     // characters added to those of identifiers
};

// One row of the table. The field is reached by a cast from its offset, so Kind must fit the
// field's real type: int32_t for yes/no, integer, capacity, switch and choice rows, and a char or
// char array for the others. A mismatch compiles without complaint and overwrites neighbouring
// memory.
struct Variable {
  const char* Name;
  VarKind Kind;
  // The limits are used for kInteger and kCapacity rows only, and Max counts only when HasMax is
  // true.
  int32_t Min;
  bool HasMax;
  int32_t Max;
  size_t Offset;  // offset of the field in Language (for a capacity: of the table's Max)
  const char* const* Choices = nullptr;  // kChoice: the words, ending with nullptr
};

// The position of a word is the number stored, so "ignore" stores 1 and reordering a list changes
// the meaning of the field. The refusal message names exactly two words, so a third one would also
// need a new message.
const char* const kKeywordCases[] = {"exact", "ignore", nullptr};
const char* const kNumberForms[] = {"decimal", "c", nullptr};
const char* const kOverflows[] = {"wrap", "error", nullptr};

#define FIELD(f) offsetof(Language, f)
// Max is located through Table<char> for tables of every element type, which holds only while its
// offset does not depend on the element type.
#define CAP(t) (offsetof(Language, t) + offsetof(Table<char>, Max))

// The variables of the [Language] section; names are compared ignoring letter case.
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
    {"LineComment", kMarkerList, 0, false, 0, FIELD(LineComment)},
    {"BlockComment", kMarkerPair, 0, false, 0, FIELD(BlockComment)},
    {"NestedComments", kSwitch, 0, false, 0, FIELD(NestedComments)},
    {"IdChars", kCharSet, 0, false, 0, FIELD(IdChars)},
    {"IdStart", kCharSet, 0, false, 0, FIELD(IdStart)},
    {"Escapes", kSwitch, 0, false, 0, FIELD(Escapes)},
    {"LineEnds", kSwitch, 0, false, 0, FIELD(LineEnds)},
    {"KeywordCase", kChoice, 0, false, 0, FIELD(KeywordCase), kKeywordCases},
    {"Numbers", kChoice, 0, false, 0, FIELD(Numbers), kNumberForms},
    {"NumberOverflow", kChoice, 0, false, 0, FIELD(NumberOverflow), kOverflows},
};

#undef FIELD
#undef CAP

// Splits `value` at blanks into at most `most` markers of at most kMarkerMax characters each.
// On success they are stored from `out` on (each kMarkerMax + 1 bytes, the unused ones empty);
// a refused value leaves `out` as it was.
Status SplitMarkers(Diagnostic& diag, const Variable& v, const char* value, int most, char* out,
                    int& count) {
  // Zero-filled, so each copied marker is already terminated and unused slots are empty. The array
  // has kLineMarkers slots, so `most` must not be larger than that.
  char markers[kLineMarkers][kMarkerMax + 1] = {};
  count = 0;
  for (const char* p = value; *p != '\0';) {
    if (CfgIsSpace(static_cast<unsigned char>(*p))) {
      ++p;
      continue;
    }
    size_t n = 0;
    while (p[n] != '\0' && !CfgIsSpace(static_cast<unsigned char>(p[n]))) ++n;
    if (count == most) {
      DiagText(diag, "%s takes at most %d markers", v.Name, most);
      return kUnknownVariable;
    }
    if (n > static_cast<size_t>(kMarkerMax)) {
      DiagText(diag, "%s: the marker '%.*s' is longer than %d characters", v.Name,
               static_cast<int>(n), p, kMarkerMax);
      return kUnknownVariable;
    }
    memcpy(markers[count++], p, n);
    p += n;
  }
  // An opening marker alone is refused, but an empty value passes with count 0 and clears both
  // markers.
  if (most == 2 && count == 1) {
    DiagText(diag, "%s takes two markers, the opening and the closing one", v.Name);
    return kUnknownVariable;
  }
  // Copies all `most` slots, not just `count`, so markers left by an earlier line for the same
  // variable are wiped.
  memcpy(out, markers, static_cast<size_t>(most) * (kMarkerMax + 1));
  return kOk;
}

// The value of one of the lexer's optional settings.
Status SetLexVariable(Diagnostic& diag, const Variable& v, const char* value, char* field) {
  switch (v.Kind) {
    case kSwitch: {
      // Read into a local first, so that a refused word leaves the field as it was. Whatever
      // status CfgYesNo gives is replaced by kUnknownVariable, unlike for the kYesNo variables.
      int32_t flag = 0;
      if (CfgYesNo(value, flag) != kOk) {
        DiagText(diag, "%s takes yes or no, not '%s'", v.Name, value);
        return kUnknownVariable;
      }
      *reinterpret_cast<int32_t*>(field) = flag;
      return kOk;
    }
    case kChoice:
      for (int32_t i = 0; v.Choices[i] != nullptr; ++i) {
        // Letter case is ignored: "NumberOverflow = Error" matches the second word and stores 1.
        if (strcasecmp(value, v.Choices[i]) != 0) continue;
        *reinterpret_cast<int32_t*>(field) = i;
        return kOk;
      }
      DiagText(diag, "%s takes %s or %s, not '%s'", v.Name, v.Choices[0], v.Choices[1], value);
      return kUnknownVariable;
    case kMarkerList: {
      int count = 0;
      return SplitMarkers(diag, v, value, kLineMarkers, field, count);
    }
    case kMarkerPair: {
      int count = 0;
      return SplitMarkers(diag, v, value, 2, field, count);
    }
    case kCharSet: {
      size_t n = strlen(value);
      if (n > static_cast<size_t>(kIdCharsMax)) {
        DiagText(diag, "%s takes at most %d characters", v.Name, kIdCharsMax);
        return kUnknownVariable;
      }
      // IdChars and IdStart share this kind, and the offset tells them apart: digits are refused
      // only for IdStart.
      bool first = v.Offset == offsetof(Language, IdStart);
      for (size_t i = 0; i < n; ++i) {
        unsigned char ch = static_cast<unsigned char>(value[i]);
        // Since ch is unsigned, bytes from 128 up pass this test, where a signed char would make
        // them negative and have them refused as control characters.
        if (ch <= ' ' || ch == 127 || (first && ch >= '0' && ch <= '9')) {
          DiagText(diag, "%s cannot hold '%c' (a blank, a control character%s)", v.Name,
                   ch >= ' ' ? ch : '?', first ? " or a digit, which starts a number" : "");
          return kUnknownVariable;
        }
      }
      // The length check above leaves room for the terminator, which n + 1 includes. The set
      // replaces an earlier one and is not added to it.
      memcpy(field, value, n + 1);
      return kOk;
    }
    default:
      return kUnknownVariable;
  }
}

}  // namespace

// The bound comes from the table's own size, so a new row is covered without a change here. A
// caller can count i up from 0 until it gets nullptr.
const char* LangVariableName(size_t i) {
  return i < sizeof kVariables / sizeof kVariables[0] ? kVariables[i].Name : nullptr;
}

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
  // Both buffers can hold a whole line, so neither part can overflow as long as the line has at
  // most kLineMax characters, the limit CfgReadLine keeps.
  char name[kLineMax + 1];
  char value[kLineMax + 1];
  Status st = CfgSplitAssign(lang.Ses->Diag, name, value, line);
  if (st != kOk) return st;
  for (const Variable& v : kVariables) {
    if (strcasecmp(name, v.Name) != 0) continue;
    // The offset counts bytes, hence the char pointer; each case below casts it to the type its
    // kind calls for.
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
        // The status separates text that is no number from a number outside the limits. "Lookahead
        // = 6" gets the message with both bounds, 1 and 5, while "StackSize = -1" has no row
        // maximum and gets the one that starts from 0.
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
      // Only the first character is kept. An empty value stores zero, which LangLeave treats as no
      // delimiter given.
      case kChar:
        *field = value[0];
        return kOk;
      // The kinds from kSwitch on are handled apart, as their refusals all end in
      // kUnknownVariable.
      default:
        return SetLexVariable(lang.Ses->Diag, v, value, field);
    }
  }
  DiagText(lang.Ses->Diag, "'%s' is not a variable of the [Language] section", name);
  return kUnknownVariable;
}

Status LangLeave(Context& ctx, LanguageHandle handle) {
  Language* lang = LangGet(ctx, handle);
  if (lang == nullptr) return kBadLanguage;
  // Zero means that no line set it, because the table's minimum for Lookahead is 1. The same holds
  // for Nonterminals below.
  if (lang->Lookahead == 0) {
    lang->Lookahead = 1;
    ConPuts(lang->Ses->Con, "Warning: lookahead set to default (1)\n");
  }
  if (lang->Nonterminals.Max == 0) {
    lang->Nonterminals.Max = 1;
    ConPuts(lang->Ses->Con, "Warning: maximal # of nonterminals set to default (1)\n");
  }
  if (lang->CharName[0] != '\0') {
    // A character name switches characters on even after a "UseChars = no" line, because this runs
    // once all lines are read. StrName does the same to UseStrings.
    lang->UseChars = 1;
    // The delimiter is checked only when a name asks for characters, so a language without them
    // gets no warning and keeps its zero delimiter.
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
