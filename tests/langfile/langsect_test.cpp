// The [Language] section: its 32 variables, their readers and bounds, and the defaults and
// warnings of closing the section.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "driver/console.h"
#include "langfile/langfile.h"
#include "support/support.h"

namespace {

// Feeds single assignments to LangLine, and whole language texts to LoadedLanguage, then compares
// the returned status, the printed text and the fields of the Language record. The fixture tests
// work on a record that LangNew has created and LangEnter has prepared, so they see each line's
// effect before the section is closed. Defaults and warnings appear only at closing, so those
// tests load a text in which a [Terminals] header follows the section. Tests of refused lines
// compare the raw bytes of the record before and after. The last tests cover the lexer settings,
// first as stored by one line and then as they act on later sections.
const char kLookaheadWarning[] = "Warning: lookahead set to default (1)\n";
const char kNontWarning[] = "Warning: maximal # of nonterminals set to default (1)\n";
// Expected when the section closes with a character name set and CharDelim still NUL. The text
// names the delimiter that is then stored, so the closing test checks both the message and the
// field.
const char kCharWarning[] =
    "Warning: characters used but no character delimiter specified - therefore set to `'`\n";
const char kStrWarning[] =
    "Warning: strings used but no string delimiter specified - therefore set to `\"`\n";

// A fresh slot with the [Language] section entered.
class LanguageSection : public ::testing::Test {
 protected:
  // LangNew fills handle_, which LangEnter then needs, so the order is fixed. A failed ASSERT here
  // makes the framework skip the test body, so no test calls Lang() after a failed setup.
  void SetUp() override {
    ASSERT_EQ(LangNew(TestContext(), handle_), kOk);
    ASSERT_EQ(LangEnter(TestContext(), handle_), kOk);
  }
  void TearDown() override { LangFree(TestContext(), handle_); }
  // Looks the record up again on each call and dereferences the result unchecked, so it may be
  // used only between a successful SetUp and TearDown.
  Language& Lang() { return *LangGet(TestContext(), handle_); }
  LanguageHandle handle_ = 0;
};

// The bytes of a record, to show that a refused line changed nothing.
std::string Bytes(const Language& l) {
  // The length is passed explicitly because the record holds NUL bytes that would otherwise end
  // the string early. The copy covers the whole object, so a change to a field that no test names
  // is seen too. It is meant for two snapshots of the same record, not for comparing two different
  // ones.
  return std::string(reinterpret_cast<const char*>(&l), sizeof l);
}

using Getter = std::function<int64_t(const Language&)>;

// Want is 64 bits wide so that flags, capacities and delimiter characters can share one table; a
// delimiter is compared by its character code.
struct Assignment {
  const char* Line;
  Getter Get;
  int64_t Want;
};

// Each variable sets its own field; the name is compared ignoring letter case.
TEST_F(LanguageSection, EveryVariableSetsItsField) {
  // The cases run in order on one record without a reset. The capacities get distinct values, 11
  // to 22, so a line that stored into a neighbouring field would show. The later zeros also rely
  // on the order: UseChars goes from 1 to 0 and StackSize from 22 to 0, which proves that the line
  // wrote the field. In "OutCharDelim = =" the first equals sign separates and the second is the
  // value.
  const Assignment cases[] = {
      {"Lookahead = 4", [](const Language& l) { return l.Lookahead; }, 4},
      {"AllAheads = yes", [](const Language& l) { return l.AllAheads; }, 1},
      {"UseChars = y", [](const Language& l) { return l.UseChars; }, 1},
      {"UseStrings = true", [](const Language& l) { return l.UseStrings; }, 1},
      {"Extensible = t", [](const Language& l) { return l.Extensible; }, 1},
      {"IgnoreValues = +", [](const Language& l) { return l.IgnoreValues; }, 1},
      {"Extended = 1", [](const Language& l) { return l.Extended; }, 1},
      {"CaseSensitive = YES", [](const Language& l) { return l.CaseSensitive; }, 1},
      {"Terminals = 11", [](const Language& l) { return l.Terminals.Max; }, 11},
      {"Nonterminals = 12", [](const Language& l) { return l.Nonterminals.Max; }, 12},
      {"OutTerms = 13", [](const Language& l) { return l.OutTerms.Max; }, 13},
      {"Actions = 14", [](const Language& l) { return l.Actions.Max; }, 14},
      {"Keywords = 15", [](const Language& l) { return l.Keywords.Max; }, 15},
      {"Edges = 16", [](const Language& l) { return l.Edges.Max; }, 16},
      {"Nodes = 17", [](const Language& l) { return l.Nodes.Max; }, 17},
      {"Views = 18", [](const Language& l) { return l.Views.Max; }, 18},
      {"Productions = 19", [](const Language& l) { return l.Productions.Max; }, 19},
      {"SymbNodes = 20", [](const Language& l) { return l.SymbNodes.Max; }, 20},
      {"SemInsts = 21", [](const Language& l) { return l.SemInsts.Max; }, 21},
      {"StackSize = 22", [](const Language& l) { return l.StackSize; }, 22},
      {"StrDelim = \"", [](const Language& l) { return l.StrDelim; }, '"'},
      {"CharDelim = #", [](const Language& l) { return l.CharDelim; }, '#'},
      {"OutStrDelim = <<", [](const Language& l) { return l.OutStrDelim; }, '<'},
      {"OutCharDelim = =", [](const Language& l) { return l.OutCharDelim; }, '='},
      // Letter case of the variable names does not matter.
      {"lookahead = 2", [](const Language& l) { return l.Lookahead; }, 2},
      {"LOOKAHEAD = 3", [](const Language& l) { return l.Lookahead; }, 3},
      {"nOnTeRmInAlS = 7", [](const Language& l) { return l.Nonterminals.Max; }, 7},
      {"usechars = NO", [](const Language& l) { return l.UseChars; }, 0},
      {"STACKSIZE = 0", [](const Language& l) { return l.StackSize; }, 0},
      {"symbnodes = 0", [](const Language& l) { return l.SymbNodes.Max; }, 0},
      {"chardelim = '", [](const Language& l) { return l.CharDelim; }, '\''},
  };
  for (const Assignment& a : cases) {
    EXPECT_EQ(LangLine(Lang(), a.Line), kOk) << a.Line;
    EXPECT_EQ(a.Get(Lang()), a.Want) << a.Line;
  }
}

// Each variable takes four values in turn: too long, exactly fitting, short and empty. Every step
// overwrites the one before, so a tail left over from a longer name would show in the next
// comparison.
TEST_F(LanguageSection, NameVariablesAreCutTo25) {
  struct Case {
    const char* Variable;
    std::function<const char*(const Language&)> Get;
  };
  const Case cases[] = {
      {"Name", [](const Language& l) { return l.Name; }},
      {"StartingSymbol", [](const Language& l) { return l.StartingSymbol; }},
      {"IdName", [](const Language& l) { return l.IdName; }},
      {"NumName", [](const Language& l) { return l.NumName; }},
      {"CharName", [](const Language& l) { return l.CharName; }},
      {"StrName", [](const Language& l) { return l.StrName; }},
      {"EofName", [](const Language& l) { return l.EofName; }},
      {"EolName", [](const Language& l) { return l.EolName; }},
  };
  // The 26 letters and 4 digits make 30 characters. Cut to 25, the name ends in "y", and the line
  // still returns kOk, so an overlong name is shortened silently rather than refused.
  const std::string thirty = "abcdefghijklmnopqrstuvwxyz1234";
  for (const Case& c : cases) {
    std::string v = c.Variable;
    ASSERT_EQ(LangLine(Lang(), (v + " = " + thirty).c_str()), kOk) << v;
    EXPECT_EQ(std::string(c.Get(Lang())), thirty.substr(0, 25)) << v;
    ASSERT_EQ(LangLine(Lang(), (v + " = " + thirty.substr(0, 25)).c_str()), kOk) << v;
    EXPECT_EQ(std::string(c.Get(Lang())), thirty.substr(0, 25)) << v;
    // The last assignment counts, also a shorter one; blanks and "=" inside are kept.
    ASSERT_EQ(LangLine(Lang(), (v + " = a b = c").c_str()), kOk) << v;
    EXPECT_STREQ(c.Get(Lang()), "a b = c") << v;
    // An empty value is accepted for a name and clears it, whereas integer and yes/no variables
    // refuse one.
    ASSERT_EQ(LangLine(Lang(), (v + " =").c_str()), kOk) << v;
    EXPECT_STREQ(c.Get(Lang()), "") << v;
  }
}

// For a delimiter, the characters after the first are dropped without an error, and an empty value
// stores NUL. Closing the section treats that NUL as "no delimiter given".
TEST_F(LanguageSection, CharacterVariablesTakeTheFirstCharacter) {
  ASSERT_EQ(LangLine(Lang(), "CharDelim = abc"), kOk);
  EXPECT_EQ(Lang().CharDelim, 'a');
  ASSERT_EQ(LangLine(Lang(), "CharDelim ="), kOk);
  EXPECT_EQ(Lang().CharDelim, '\0');
  ASSERT_EQ(LangLine(Lang(), "StrDelim = \" and more"), kOk);
  EXPECT_EQ(Lang().StrDelim, '"');
  ASSERT_EQ(LangLine(Lang(), "OutStrDelim ="), kOk);
  EXPECT_EQ(Lang().OutStrDelim, '\0');
}

// Bounds of the integer and capacity variables; a refused value leaves the earlier one.
TEST_F(LanguageSection, BoundsAndRefusedValues) {
  struct Case {
    const char* Line;
    Status St;
  };
  // The large numbers show that the range is checked before the value is narrowed. 4294967297 is
  // 2^32 + 1 and would become 1, a valid lookahead, if cut to 32 bits; -4294967295 would become 1
  // as well. 2147483648 is one above the largest 32-bit signed value, and the 22-digit number does
  // not even fit in 64 bits. Yes/no values must match as a whole, so "yes please" is refused.
  const Case cases[] = {
      {"Lookahead = 0", kValueTooLow},
      {"Lookahead = -1", kValueTooLow},
      {"Lookahead = 6", kValueTooHigh},
      {"Lookahead = 4294967297", kValueTooHigh},
      {"Lookahead = -4294967295", kValueTooLow},
      {"Lookahead = x", kIntegerExpected},
      {"Lookahead =", kIntegerExpected},
      {"Nonterminals = 0", kValueTooLow},
      {"Nonterminals = -5", kValueTooLow},
      {"Nonterminals = 2147483648", kValueTooHigh},
      {"Terminals = -1", kValueTooLow},
      {"OutTerms = -1", kValueTooLow},
      {"Actions = -1", kValueTooLow},
      {"Keywords = -1", kValueTooLow},
      {"Edges = -1", kValueTooLow},
      {"Nodes = -1", kValueTooLow},
      {"Views = -1", kValueTooLow},
      {"Productions = -1", kValueTooLow},
      {"SymbNodes = -1", kValueTooLow},
      {"SemInsts = -1", kValueTooLow},
      {"StackSize = -1", kValueTooLow},
      {"Terminals = 99999999999", kValueTooHigh},
      {"SemInsts = 2147483648", kValueTooHigh},
      {"StackSize = 9999999999999999999999", kValueTooHigh},
      {"Terminals = -99999999999", kValueTooLow},
      {"Edges = many", kIntegerExpected},
      {"AllAheads = maybe", kYesNoExpected},
      {"UseChars =", kYesNoExpected},
      {"Extended = yes please", kYesNoExpected},
  };
  // These valid values are stored first so that a refused line that reset its field to zero or to
  // a default would be noticed. The value 3 lies within the bounds of every numeric variable
  // listed.
  for (const char* line :
       {"Lookahead = 3", "Nonterminals = 3", "Terminals = 3", "OutTerms = 3", "Actions = 3",
        "Keywords = 3", "Edges = 3", "Nodes = 3", "Views = 3", "Productions = 3", "SymbNodes = 3",
        "SemInsts = 3", "StackSize = 3", "AllAheads = yes", "UseChars = yes", "Extended = yes"}) {
    ASSERT_EQ(LangLine(Lang(), line), kOk) << line;
  }
  const std::string before = Bytes(Lang());
  for (const Case& c : cases) {
    EXPECT_EQ(LangLine(Lang(), c.Line), c.St) << c.Line;
  }
  // One comparison after the loop covers all the refused lines together, so a failure here does
  // not tell which line made the change.
  EXPECT_EQ(Bytes(Lang()), before) << "a refused value changed the record";
}

// Lookahead accepts 1 to 5, both ends included. The integer reader takes an optional sign and the
// leading digits and ignores what follows: "3 is plenty" gives 3 and "+12x" gives 12.
TEST_F(LanguageSection, UpperBoundsAndLargeCapacitiesAreAccepted) {
  EXPECT_EQ(LangLine(Lang(), "Lookahead = 5"), kOk);
  EXPECT_EQ(Lang().Lookahead, 5);
  EXPECT_EQ(LangLine(Lang(), "Lookahead = 1"), kOk);
  EXPECT_EQ(Lang().Lookahead, 1);
  EXPECT_EQ(LangLine(Lang(), "Lookahead = 3 is plenty"), kOk);
  EXPECT_EQ(Lang().Lookahead, 3);
  EXPECT_EQ(LangLine(Lang(), "Nonterminals = 1"), kOk);
  EXPECT_EQ(Lang().Nonterminals.Max, 1);
  EXPECT_EQ(LangLine(Lang(), "Terminals = 2147483647"), kOk);
  EXPECT_EQ(Lang().Terminals.Max, 2147483647);
  EXPECT_EQ(LangLine(Lang(), "StackSize = +12x"), kOk);
  EXPECT_EQ(Lang().StackSize, 12);
}

TEST_F(LanguageSection, SyntaxErrors) {
  struct Case {
    const char* Line;
    Status St;
  };
  // The equals sign is looked for before the name is, so "Lookahead 3" reports kMissingAssign
  // although the name is known. With the sign present, the whole name must match: "Lookahead3" is
  // too long, "Terminal" too short, and "Look ahead" fails because blanks inside a name are kept.
  // An empty name counts as unknown.
  const Case cases[] = {
      {"Lookahead 3", kMissingAssign},
      {"Lookahead", kMissingAssign},
      {"[", kMissingAssign},
      {"Lookahed = 3", kUnknownVariable},
      {"Look ahead = 3", kUnknownVariable},
      {"Lookahead3 = 3", kUnknownVariable},
      {"= 3", kUnknownVariable},
      {"Terminal = 3", kUnknownVariable},
      {"EoiName = eof", kUnknownVariable},
  };
  const std::string before = Bytes(Lang());
  for (const Case& c : cases) {
    EXPECT_EQ(LangLine(Lang(), c.Line), c.St) << c.Line;
  }
  EXPECT_EQ(Bytes(Lang()), before);
}

TEST_F(LanguageSection, YesNoWordsIgnoreLetterCase) {
  // After each word the field is set back to the opposite value, so the next word has to change it
  // to pass. Without that, a word that was accepted but stored nothing would go unnoticed from the
  // second one on.
  for (const char* word : {"yes", "YES", "yEs", "Y", "True", "T", "+", "1"}) {
    ASSERT_EQ(LangLine(Lang(), (std::string("IgnoreValues = ") + word).c_str()), kOk) << word;
    EXPECT_EQ(Lang().IgnoreValues, 1) << word;
    ASSERT_EQ(LangLine(Lang(), "IgnoreValues = no"), kOk);
  }
  // Starts the second loop from 1, since the first loop leaves the field at 0 and "no" would then
  // prove nothing.
  ASSERT_EQ(LangLine(Lang(), "IgnoreValues = yes"), kOk);
  for (const char* word : {"no", "NO", "nO", "N", "False", "F", "-", "0"}) {
    ASSERT_EQ(LangLine(Lang(), (std::string("IgnoreValues = ") + word).c_str()), kOk) << word;
    EXPECT_EQ(Lang().IgnoreValues, 0) << word;
    ASSERT_EQ(LangLine(Lang(), "IgnoreValues = yes"), kOk);
  }
}

TEST(LangEnterLeave, InvalidHandle) {
  // No LangNew is called here, so 1, 2 and 3 are refused although they are not zero or negative.
  // That expectation needs a context in which no language is open under those handles.
  for (LanguageHandle h : {0, 4, -1, 1, 2, 3}) {
    EXPECT_EQ(LangEnter(TestContext(), h), kBadLanguage) << h;
    EXPECT_EQ(LangLeave(TestContext(), h), kBadLanguage) << h;
  }
}

// Extended and IgnoreValues are made nonzero first, so that their zeros afterwards must come from
// LangEnter. Lookahead is set to 4 for the opposite reason: LangEnter must leave it alone, because
// its default belongs to closing the section. CharDelim and StrDelim likewise stay NUL until then.
TEST(LangEnter, SetsItsFourDefaults) {
  LanguageHandle h;
  ASSERT_EQ(LangNew(TestContext(), h), kOk);
  Language& l = *LangGet(TestContext(), h);
  l.Extended = 1;
  l.IgnoreValues = 1;
  l.Lookahead = 4;
  ASSERT_EQ(LangEnter(TestContext(), h), kOk);
  EXPECT_EQ(l.Extended, 0);
  EXPECT_EQ(l.IgnoreValues, 0);
  EXPECT_EQ(l.OutStrDelim, '"');
  EXPECT_EQ(l.OutCharDelim, '\'');
  EXPECT_EQ(l.Lookahead, 4);
  EXPECT_EQ(l.CharDelim, '\0');
  EXPECT_EQ(l.StrDelim, '\0');
  LangFree(TestContext(), h);
}

// Closing the section: the section's lines, what is printed and the fields afterwards.
TEST(LangLeave, DefaultsAndWarningsInOrder) {
  // Printed must match the whole output, so an extra, missing or reordered warning fails the case.
  // The numbers after it are the fields once the section is closed, with 0 for a delimiter that is
  // still NUL.
  struct Case {
    const char* Label;
    std::string Lines;
    std::string Printed;
    int32_t Lookahead, NontMax, UseChars, CharDelim, UseStrings, StrDelim;
  };
  // A character or string name decides the outcome at closing. It turns its Use flag on even after
  // an explicit "no", and it brings in the default delimiter, with a warning, if none is stored.
  // With "CharDelim = x" and then "CharDelim =", the stored value is NUL again, so the warning
  // appears and the quote is set. A flag without a name, or a delimiter without a name, changes
  // nothing else and prints nothing.
  const Case cases[] = {
      {"empty section", "", std::string(kLookaheadWarning) + kNontWarning, 1, 1, 0, 0, 0, 0},
      {"lookahead and nonterminals given", "Lookahead = 2\nNonterminals = 5\n", "", 2, 5, 0, 0, 0,
       0},
      {"lookahead only", "Lookahead = 2\n", kNontWarning, 2, 1, 0, 0, 0, 0},
      {"nonterminals only", "Nonterminals = 3\n", kLookaheadWarning, 1, 3, 0, 0, 0, 0},
      {"all four warnings, in order", "CharName = ch\nStrName = st\n",
       std::string(kLookaheadWarning) + kNontWarning + kCharWarning + kStrWarning, 1, 1, 1, '\'', 1,
       '"'},
      {"char name without delimiter", "Lookahead = 1\nNonterminals = 1\nCharName = ch\n",
       kCharWarning, 1, 1, 1, '\'', 0, 0},
      {"char name with delimiter",
       "Lookahead = 1\nNonterminals = 1\nCharName = ch\nCharDelim = `\n", "", 1, 1, 1, '`', 0, 0},
      {"UseChars = no with a char name ends up yes",
       "Lookahead = 1\nNonterminals = 1\nUseChars = no\nCharName = c\nCharDelim = '\n", "", 1, 1, 1,
       '\'', 0, 0},
      {"UseChars = yes without a char name stays yes, no warning",
       "Lookahead = 1\nNonterminals = 1\nUseChars = yes\n", "", 1, 1, 1, 0, 0, 0},
      {"char delimiter emptied again",
       "Lookahead = 1\nNonterminals = 1\nCharName = c\n"
       "CharDelim = x\nCharDelim =\n",
       kCharWarning, 1, 1, 1, '\'', 0, 0},
      {"string name without delimiter", "Lookahead = 1\nNonterminals = 1\nStrName = s\n",
       kStrWarning, 1, 1, 0, 0, 1, '"'},
      {"string name with delimiter", "Lookahead = 1\nNonterminals = 1\nStrName = s\nStrDelim = '\n",
       "", 1, 1, 0, 0, 1, '\''},
      {"UseStrings = no with a string name ends up yes",
       "Lookahead = 1\nNonterminals = 1\nUseStrings = no\nStrName = s\nStrDelim = |\n", "", 1, 1, 0,
       0, 1, '|'},
      {"UseStrings = yes without a string name stays yes",
       "Lookahead = 1\nNonterminals = 1\nUseStrings = yes\n", "", 1, 1, 0, 0, 1, 0},
      {"a delimiter alone does not switch anything on",
       "Lookahead = 1\nNonterminals = 1\nCharDelim = '\nStrDelim = \"\n", "", 1, 1, 0, '\'', 0,
       '"'},
  };
  for (const Case& c : cases) {
    // The [Terminals] header is what closes the [Language] section; without a following header the
    // defaults would not be set and nothing would be printed.
    LoadedLanguage l("[Language]\n" + c.Lines + "[Terminals]\n");
    EXPECT_EQ(l.St, kOk) << c.Label;
    ASSERT_NE(l.Lang, nullptr);
    EXPECT_EQ(l.Printed, c.Printed) << c.Label;
    EXPECT_EQ(l.Lang->Lookahead, c.Lookahead) << c.Label;
    EXPECT_EQ(l.Lang->Nonterminals.Max, c.NontMax) << c.Label;
    EXPECT_EQ(l.Lang->UseChars, c.UseChars) << c.Label;
    EXPECT_EQ(l.Lang->CharDelim, c.CharDelim) << c.Label;
    EXPECT_EQ(l.Lang->UseStrings, c.UseStrings) << c.Label;
    EXPECT_EQ(l.Lang->StrDelim, c.StrDelim) << c.Label;
  }
}

// The last assignment of a variable counts; a failing one ends the load and keeps the earlier.
TEST(LangLine, LastAssignmentCountsAndFailureKeepsTheValue) {
  // Lookahead goes from 2 to 4 and Name from "a" to "b". Then 7 exceeds the limit of 5 and the
  // load stops there, so "Name = c" is never read and the name stays "b".
  LoadedLanguage l(
      "[Language]\nLookahead = 2\nLookahead = 4\nNonterminals = 9\nName = a\n"
      "Name = b\nLookahead = 7\nName = c\n");
  EXPECT_EQ(l.St, kValueTooHigh);
  // The record stays available after a failed load, holding what was assigned up to the failing
  // line.
  ASSERT_NE(l.Lang, nullptr);
  EXPECT_EQ(l.Lang->Lookahead, 4);
  EXPECT_EQ(l.Lang->Nonterminals.Max, 9);
  EXPECT_STREQ(l.Lang->Name, "b");
  EXPECT_EQ(l.Printed, "");  // the section was not closed
}

TEST(LangLine, ValuesAreTrimmedFromTheLine) {
  // Blanks and tabs are removed around the name and around the value, but the two blanks inside
  // "my  language" belong to the value and are kept.
  LoadedLanguage l("[Language]\n  Lookahead   =\t 3 \t\nName  =   my  language  \n[Terminals]\n");
  EXPECT_EQ(l.St, kOk);
  EXPECT_EQ(l.Lang->Lookahead, 3);
  EXPECT_STREQ(l.Lang->Name, "my  language");
}

}  // namespace

namespace {

// The lexer's optional settings as one text, to compare what a line stored.
std::string LexSettings(const Language& l) {
  // Empty slots are printed as empty brackets, so the text also shows which position a marker was
  // stored in. The expected strings in the tests repeat this layout exactly; a change to the order
  // or the labels has to be made in them and in kNone too.
  std::string out;
  for (const char* m : l.LineComment) out += std::string("[") + m + "]";
  out += std::string(" block[") + l.BlockComment[0] + "][" + l.BlockComment[1] + "]";
  out += " nested=" + std::to_string(l.NestedComments);
  out += std::string(" chars[") + l.IdChars + "] start[" + l.IdStart + "]";
  out += " esc=" + std::to_string(l.Escapes) + " eol=" + std::to_string(l.LineEnds);
  out += " case=" + std::to_string(l.KeywordCase) + " num=" + std::to_string(l.Numbers) +
         " over=" + std::to_string(l.NumberOverflow);
  return out;
}

// What LexSettings gives when no setting is stored. It is also the result of the words that choose
// the zero setting: "exact", "decimal" and "wrap".
const char kNone[] = "[][][][] block[][] nested=0 chars[] start[] esc=0 eol=0 case=0 num=0 over=0";

}  // namespace

// Each setting alone, from a cleared record: what it stores, or 44 (the status every line
// naming it had before it existed) with the record unchanged.
TEST(LangLine, LexerSettings) {
  struct Case {
    const char* Line;
    Status St;
    const char* Stored;  // LexSettings after the line; nullptr: refused, nothing changed
  };
  // The rows mark the limits of each setting. LineComment takes up to four markers split at blanks
  // or tabs, each of at most five characters: "12345" is stored and "123456" refused. BlockComment
  // needs two markers or none. IdChars may hold digits but no blanks, while IdStart refuses a
  // digit. A bad yes/no word gives kUnknownVariable here, not the kYesNoExpected of the other
  // flags.
  const Case cases[] = {
      {"LineComment = //", kOk,
       "[//][][][] block[][] nested=0 chars[] start[] esc=0 eol=0 case=0 num=0 over=0"},
      {"linecomment =  ;  #\t--  ", kOk,
       "[;][#][--][] block[][] nested=0 chars[] start[] esc=0 eol=0 case=0 num=0 over=0"},
      {"LineComment = a b c d", kOk,
       "[a][b][c][d] block[][] nested=0 chars[] start[] esc=0 eol=0 case=0 num=0 over=0"},
      {"LineComment = 12345", kOk,
       "[12345][][][] block[][] nested=0 chars[] start[] esc=0 eol=0 case=0 num=0 over=0"},
      {"LineComment =", kOk, kNone},
      {"LineComment = a b c d e", kUnknownVariable, nullptr},
      {"LineComment = 123456", kUnknownVariable, nullptr},
      {"BlockComment = /* */", kOk,
       "[][][][] block[/*][*/] nested=0 chars[] start[] esc=0 eol=0 case=0 num=0 over=0"},
      {"BlockComment = { }", kOk,
       "[][][][] block[{][}] nested=0 chars[] start[] esc=0 eol=0 case=0 num=0 over=0"},
      {"BlockComment =", kOk, kNone},
      {"BlockComment = /*", kUnknownVariable, nullptr},
      {"BlockComment = /* */ //", kUnknownVariable, nullptr},
      {"BlockComment = /* 123456", kUnknownVariable, nullptr},
      {"NestedComments = yes", kOk,
       "[][][][] block[][] nested=1 chars[] start[] esc=0 eol=0 case=0 num=0 over=0"},
      {"NestedComments = often", kUnknownVariable, nullptr},
      {"IdChars = _-$", kOk,
       "[][][][] block[][] nested=0 chars[_-$] start[] esc=0 eol=0 case=0 num=0 over=0"},
      {"IdChars = 0", kOk,
       "[][][][] block[][] nested=0 chars[0] start[] esc=0 eol=0 case=0 num=0 over=0"},
      {"IdChars = _ -", kUnknownVariable, nullptr},
      {"IdChars = 0123456789012345678901234567890123", kUnknownVariable, nullptr},
      {"IdStart = _$", kOk,
       "[][][][] block[][] nested=0 chars[] start[_$] esc=0 eol=0 case=0 num=0 over=0"},
      {"IdStart = _1", kUnknownVariable, nullptr},
      {"Escapes = y", kOk,
       "[][][][] block[][] nested=0 chars[] start[] esc=1 eol=0 case=0 num=0 over=0"},
      {"Escapes =", kUnknownVariable, nullptr},
      {"LineEnds = TRUE", kOk,
       "[][][][] block[][] nested=0 chars[] start[] esc=0 eol=1 case=0 num=0 over=0"},
      {"KeywordCase = Ignore", kOk,
       "[][][][] block[][] nested=0 chars[] start[] esc=0 eol=0 case=1 num=0 over=0"},
      {"KeywordCase = exact", kOk, kNone},
      {"KeywordCase = yes", kUnknownVariable, nullptr},
      {"Numbers = C", kOk,
       "[][][][] block[][] nested=0 chars[] start[] esc=0 eol=0 case=0 num=1 over=0"},
      {"Numbers = decimal", kOk, kNone},
      {"Numbers = hex", kUnknownVariable, nullptr},
      {"NumberOverflow = error", kOk,
       "[][][][] block[][] nested=0 chars[] start[] esc=0 eol=0 case=0 num=0 over=1"},
      {"NumberOverflow = wrap", kOk, kNone},
      {"NumberOverflow = saturate", kUnknownVariable, nullptr},
  };
  for (const Case& c : cases) {
    // Each case gets its own slot, so the expected text can list all settings without regard to
    // the earlier rows.
    LanguageHandle h = 0;
    ASSERT_EQ(LangNew(TestContext(), h), kOk);
    ASSERT_EQ(LangEnter(TestContext(), h), kOk);
    Language& l = *LangGet(TestContext(), h);
    const std::string before = Bytes(l);
    EXPECT_EQ(LangLine(l, c.Line), c.St) << c.Line;
    if (c.Stored == nullptr) {
      // Bytes covers the whole record, including fields that LexSettings does not print, so a
      // refused line cannot pass after changing something else.
      EXPECT_EQ(Bytes(l), before) << c.Line;
    } else {
      EXPECT_EQ(LexSettings(l), c.Stored) << c.Line;
    }
    // A refused value keeps the one before it; a later line replaces it.
    ASSERT_EQ(LangLine(l, "LineComment = # ;"), kOk);
    // Five markers are one too many, so the two from the line before must remain. The first 10
    // characters of the text are the four LineComment slots: 3 + 3 + 2 + 2 for "[#][;][][]".
    EXPECT_EQ(LangLine(l, "LineComment = ; ; ; ; ;"), kUnknownVariable);
    EXPECT_EQ(LexSettings(l).substr(0, 10), "[#][;][][]") << c.Line;
    LangFree(TestContext(), h);
  }
}

// EolName names a terminal only with LineEnds on; keywords with KeywordCase = ignore are kept in
// lower case, and two that differ only in case are the same keyword.
TEST(LangLoad, LexerSettingsAtTheSectionsThatUseThem) {
  // Begins with lines that still belong to [Language], so it has to be appended to text in which
  // that section is open. It ends inside [Nonterminals], and a [Keywords] section can follow
  // directly.
  const std::string terms =
      "StartingSymbol = S\nNonterminals = 2\n[Terminals]\neol\nkw\n[Nonterminals]\nS\n";
  struct Case {
    std::string Text;
    Status St;
  };
  // The cases come in contrasting groups. "EolName = nothing" names no listed terminal, which is
  // an error only once LineEnds is on. "If" and "IF" are two keywords when case counts; with
  // KeywordCase = ignore both become "if", and the second is refused with kKeywordDefined.
  const Case cases[] = {
      {"[Language]\nEolName = nothing\nTerminals = 3\n" + terms, kOk},
      {"[Language]\nLineEnds = yes\nEolName = nothing\nTerminals = 3\n" + terms,
       kSpecialTermUnknown},
      {"[Language]\nLineEnds = yes\nEolName = eol\nTerminals = 3\n" + terms, kOk},
      {"[Language]\nKeywords = 3\nTerminals = 3\n" + terms + "[Keywords]\nkw = If\nkw = IF\n", kOk},
      {"[Language]\nKeywordCase = ignore\nKeywords = 3\nTerminals = 3\n" + terms +
           "[Keywords]\nkw = If\nkw = IF\n",
       kKeywordDefined},
  };
  for (const Case& c : cases) {
    LoadedLanguage l(c.Text);
    EXPECT_EQ(l.St, c.St) << c.Text << l.Printed;
  }
  LoadedLanguage l(
      "[Language]\nLineEnds = yes\nEolName = eol\nKeywordCase = ignore\n"
      "Keywords = 3\nTerminals = 3\n" +
      terms + "[Keywords]\nkw = WhIle\n");
  ASSERT_EQ(l.St, kOk) << l.Printed;
  // "eol" stands first under [Terminals] and gets code 1. The first keyword likewise sits at index
  // 1, not 0, and its Shape holds the lower-case form of "WhIle".
  EXPECT_EQ(l.Lang->EolCode, 1);
  EXPECT_STREQ(l.Lang->Keywords[1].Shape, "while");
}
