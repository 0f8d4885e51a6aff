// The four name tables (terminals, nonterminals, output terminals, actions), their lookups and
// adds, and the leave operations of [Terminals] and [Nonterminals].
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "driver/console.h"
#include "langfile/langfile.h"
#include "support/support.h"

namespace {

// One name table: its operations, where its capacity and fill live, and its codes.
struct NameTable {
  // Label goes into the failure messages and, with blanks replaced, into the name of the test.
  const char* Label;
  // GetCode and New give the code through the reference; Line takes one line of the section and
  // gives only a status.
  Status (*GetCode)(Language&, const char*, int32_t&);
  Status (*New)(Language&, const char*, int32_t&);
  Status (*Line)(Language&, const char*);
  // Max gives a reference, so a test can set the capacity, which has to happen before the first
  // name is added.
  int32_t& (*Max)(Language&);
  int32_t (*Last)(const Language&);
  const char* (*Name)(const Language&, int32_t);
  bool (*Exists)(const Language&);
  // The statuses differ from table to table, so the shared tests take them from here: name not
  // found, no room left, name entered before.
  Status Unknown, Full, Defined;
};

// The lambdas capture nothing, which lets them convert to the plain function pointers of
// NameTable. The written return type int32_t& is needed: without it a lambda would return a copy
// of Max and would not fit the pointer type.
const NameTable kTables[] = {
    {"terminals", TermGetCode, TermNew, TermLine,
     [](Language& l) -> int32_t& { return l.Terminals.Max; },
     [](const Language& l) { return l.Terminals.Last; },
     [](const Language& l, int32_t i) -> const char* { return l.Terminals[i].Name; },
     [](const Language& l) { return l.Terminals.Exists(); }, kUnknownTerminal, kTooManyTerminals,
     kTerminalDefined},
    {"nonterminals", NontGetCode, NontNew, NontLine,
     [](Language& l) -> int32_t& { return l.Nonterminals.Max; },
     [](const Language& l) { return l.Nonterminals.Last; },
     [](const Language& l, int32_t i) -> const char* { return l.Nonterminals[i].Name; },
     [](const Language& l) { return l.Nonterminals.Exists(); }, kUnknownNonterminal,
     kTooManyNonterminals, kNonterminalDefined},
    {"output terminals", OutTGetCode, OutTNew, OutTLine,
     [](Language& l) -> int32_t& { return l.OutTerms.Max; },
     [](const Language& l) { return l.OutTerms.Last; },
     [](const Language& l, int32_t i) -> const char* { return l.OutTerms[i].Name; },
     [](const Language& l) { return l.OutTerms.Exists(); }, kUnknownOutTerm, kTooManyOutTerms,
     kOutTermDefined},
    {"actions", SemAGetCode, SemANew, SemALine,
     [](Language& l) -> int32_t& { return l.Actions.Max; },
     [](const Language& l) { return l.Actions.Last; },
     [](const Language& l, int32_t i) -> const char* { return l.Actions[i].Name; },
     [](const Language& l) { return l.Actions.Exists(); }, kUnknownAction, kTooManyActions,
     kActionDefined},
};

class NameTables : public ::testing::TestWithParam<NameTable> {
 protected:
  // A fatal failure here keeps the test body from running, so Lang() is not reached without a
  // slot.
  void SetUp() override { ASSERT_EQ(LangNew(TestContext(), handle_), kOk); }
  // The slot has to go back after the test: with three handles held a further load fails with
  // kTooManyLanguages, which would upset later tests in the same run.
  void TearDown() override { LangFree(TestContext(), handle_); }
  Language& Lang() { return *LangGet(TestContext(), handle_); }
  const NameTable& T() { return GetParam(); }
  // The code starts at -1, which is no valid code, so a returned -1 shows that New left the
  // reference alone. A repeat does write it: adding "y" again as the second name gives 2 along
  // with the Defined status.
  int32_t Add(const std::string& name, Status want) {
    int32_t code = -1;
    EXPECT_EQ(T().New(Lang(), name.c_str(), code), want) << T().Label << " add '" << name << "'";
    return code;
  }
  // As in Add, -1 means that the lookup wrote no code, whether the name is unknown or there is no
  // table.
  int32_t Find(const std::string& name, Status want) {
    int32_t code = -1;
    EXPECT_EQ(T().GetCode(Lang(), name.c_str(), code), want)
        << T().Label << " lookup '" << name << "'";
    return code;
  }
  LanguageHandle handle_ = 0;
};

TEST_P(NameTables, CodesInTheOrderOfDeclaration) {
  T().Max(Lang()) = 10;
  EXPECT_EQ(Find("a", kNotAllocated), -1);  // no table before the first name
  EXPECT_EQ(Add("first", kOk), 1);
  EXPECT_EQ(Add("second", kOk), 2);
  EXPECT_EQ(Add("third", kOk), 3);
  EXPECT_EQ(Find("second", kOk), 2);
  EXPECT_EQ(Find("first", kOk), 1);
  EXPECT_EQ(Find("third", kOk), 3);
  EXPECT_EQ(Find("fourth", T().Unknown), -1);  // the code is left alone
  // Three of the ten entries are in use; an empty text must not match one of the others.
  EXPECT_EQ(Find("", T().Unknown), -1);
  EXPECT_EQ(T().Last(Lang()), 3);
  EXPECT_STREQ(T().Name(Lang(), 2), "second");
}

TEST_P(NameTables, RepeatedNameGivesItsCodeAndTheDefinedStatus) {
  T().Max(Lang()) = 2;
  EXPECT_EQ(Add("x", kOk), 1);
  EXPECT_EQ(Add("y", kOk), 2);
  EXPECT_EQ(Add("y", T().Defined), 2);
  // Both entries are taken, so a new name is refused and gets no code, while the names already
  // there still give theirs below.
  EXPECT_EQ(Add("z", T().Full), -1);
  // Already defined is tested before full.
  EXPECT_EQ(Add("x", T().Defined), 1);
  EXPECT_EQ(Add("y", T().Defined), 2);
  EXPECT_EQ(T().Last(Lang()), 2);
}

TEST_P(NameTables, LetterCaseMatters) {
  T().Max(Lang()) = 5;
  EXPECT_EQ(Add("name", kOk), 1);
  EXPECT_EQ(Add("Name", kOk), 2);
  EXPECT_EQ(Add("NAME", kOk), 3);
  EXPECT_EQ(Find("nAmE", T().Unknown), -1);
  EXPECT_EQ(Find("Name", kOk), 2);
}

// Only the first 25 characters count, in storage and in comparison.
TEST_P(NameTables, TwentyFiveCharactersCount) {
  T().Max(Lang()) = 5;
  const std::string base = "abcdefghijklmnopqrstuvwxy";  // 25 characters
  ASSERT_EQ(base.size(), 25u);
  EXPECT_EQ(Add(base + "ZZZZZ", kOk), 1);
  EXPECT_EQ(std::string(T().Name(Lang(), 1)), base);
  // Cut to 25 characters this is the name just stored, so it counts as a repeat and gives code 1,
  // although the full texts differ.
  EXPECT_EQ(Add(base + "Other", T().Defined), 1);
  EXPECT_EQ(Add(base, T().Defined), 1);
  EXPECT_EQ(Find(base + "ZZZZZ", kOk), 1);
  EXPECT_EQ(Find(base + "anything at all", kOk), 1);
  // A name of 24 characters that begins a stored one is no match: the cut applies to long texts,
  // it does not make the comparison one of prefixes. So the add below enters it as a second name.
  EXPECT_EQ(Find(base.substr(0, 24), T().Unknown), -1);
  EXPECT_EQ(Add(base.substr(0, 24), kOk), 2);
  EXPECT_EQ(T().Last(Lang()), 2);
}

// A table of thousands of names answers as a small one: each name gives its code, a repeat
// (also one that differs only after the 25th character, or only in letter case) is told apart
// as in a small table, and a name not declared is unknown, at every size on the way.
TEST_P(NameTables, ThousandsOfNames) {
  // The loop makes 3201 different names: 3200 short ones and the long stem, which the 800
  // multiples of five share. The capacity lies above that, so the full status cannot get in the
  // way.
  T().Max(Lang()) = 5000;
  const std::string longStem = "abcdefghijklmnopqrstuvwxy";  // 25 characters
  std::map<std::string, int32_t> codes;                      // by the 25 characters that count
  // For example 2 gives "n1", 3 gives "N1" and 5 gives the stem followed by "5". Even and odd
  // neighbours thus differ only in letter case.
  auto nameOf = [&](int i) {
    if (i % 5 == 0) return longStem + std::to_string(i);  // all five-th names are one name
    return (i % 2 == 0 ? std::string("n") : std::string("N")) + std::to_string(i / 2);
  };
  for (int i = 1; i <= 4000; ++i) {
    const std::string name = nameOf(i);
    const std::string key = name.substr(0, 25);
    auto it = codes.find(key);
    if (it == codes.end()) {
      // Codes run from 1 without gaps, so a new name gets the count of the names before it plus
      // one.
      int32_t want = static_cast<int32_t>(codes.size()) + 1;
      ASSERT_EQ(Add(name, kOk), want);
      codes.emplace(key, want);
    } else {
      // The first repeat comes at i = 10: the stem followed by "10" is cut to the name entered at
      // i = 5, so code 5 is expected again.
      ASSERT_EQ(Add(name, T().Defined), it->second);
    }
    // Lookups run after each of the first 39 steps, where the table is small, and then after each
    // 250th, which keeps the number of searches down.
    if (i % 250 == 0 || i < 40) {
      // The bound i + 3 lets j go one step past the names declared so far. At i = 1 it takes 1 and
      // 4, and the name of 4, "n2", must still be unknown.
      for (int j = 1; j <= i + 3; j += 3) {
        auto known = codes.find(nameOf(j).substr(0, 25));
        if (known == codes.end()) {
          ASSERT_EQ(Find(nameOf(j), T().Unknown), -1);
        } else {
          ASSERT_EQ(Find(nameOf(j), kOk), known->second);
        }
      }
      // The names made by nameOf end in a digit, so one ending in "x" is not in the table at this
      // or a later size.
      ASSERT_EQ(Find("n" + std::to_string(i) + "x", T().Unknown), -1);
    }
  }
  EXPECT_EQ(T().Last(Lang()), static_cast<int32_t>(codes.size()));
  EXPECT_EQ(Find(longStem + "whatever", kOk), codes[longStem]);
  EXPECT_EQ(Find(longStem.substr(0, 24), T().Unknown), -1);
  EXPECT_EQ(Find("n8", kOk), codes["n8"]);
  // Indexing a map adds a missing key with the value 0, so the presence of "N8" is asserted before
  // its code is read. It comes from i = 17 and has code 15; "n8" comes from i = 16 and has code
  // 14.
  ASSERT_EQ(codes.count("N8"), 1u);
  EXPECT_NE(codes["n8"], codes["N8"]);
  EXPECT_EQ(Find("N8", kOk), codes["N8"]);
}

TEST_P(NameTables, NameIsTheWholeLineBlanksIncluded) {
  T().Max(Lang()) = 5;
  EXPECT_EQ(T().Line(Lang(), "two words"), kOk);
  // The "=" does not split the line here, as it does in [Keywords] or [Symbols]; the text on both
  // sides of it belongs to the name.
  EXPECT_EQ(T().Line(Lang(), "a=b (c)"), kOk);
  EXPECT_EQ(Find("two words", kOk), 1);
  EXPECT_EQ(Find("two", T().Unknown), -1);
  EXPECT_EQ(Find("a=b (c)", kOk), 2);
  EXPECT_EQ(T().Line(Lang(), "two words"), T().Defined);
}

TEST_P(NameTables, CapacityZeroMakesNoTable) {
  // Max is left as LangNew gives it. The add must refuse without allocating, so the lookup at the
  // end still reports a missing table and not an unknown name.
  EXPECT_EQ(Add("x", T().Full), -1);
  EXPECT_FALSE(T().Exists(Lang()));
  EXPECT_EQ(T().Line(Lang(), "x"), T().Full);
  EXPECT_EQ(Find("x", kNotAllocated), -1);
}

// The search stores the text it looks for in entry 0, cut to 25 characters.
TEST_P(NameTables, EntryZeroHoldsTheLastTextSearched) {
  T().Max(Lang()) = 3;
  // The first name gets code 1, which leaves entry 0 free for the search to write to. Its content
  // lasts only until the next search.
  EXPECT_EQ(Add("a", kOk), 1);
  EXPECT_EQ(Find("missing one", T().Unknown), -1);
  EXPECT_STREQ(T().Name(Lang(), 0), "missing one");
  EXPECT_EQ(Find(std::string(40, 'q'), T().Unknown), -1);
  EXPECT_EQ(std::string(T().Name(Lang(), 0)), std::string(25, 'q'));
  // A search that succeeds overwrites entry 0 too, not only one that fails.
  EXPECT_EQ(Find("a", kOk), 1);
  EXPECT_STREQ(T().Name(Lang(), 0), "a");
}

// Runs the tests above once for each row of kTables; a fifth table would need only a row there.
INSTANTIATE_TEST_SUITE_P(AllFour, NameTables, ::testing::ValuesIn(kTables),
                         [](const ::testing::TestParamInfo<NameTable>& info) {
                           std::string n = info.param.Label;
                           for (char& ch : n) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "output terminals" becomes "output_terminals".
                             if (ch == ' ') ch = '_';
                           }
                           return n;
                         });

// [Terminals] through the loader: the capacity codes and repeats by line.
TEST(TermLine, ThroughTheLoader) {
  struct Case {
    const char* Label;
    const char* Text;
    Status St;
    // The number of names in the table when the load ended, which shows that the failing line
    // added nothing.
    int32_t Last;
  };
  // The load stops at the first failing line. In "the same name twice" the second "a" ends it, so
  // "c" is not entered and Last is 2, far below the capacity of 9.
  const Case cases[] = {
      {"two terminals", "[Language]\nTerminals = 2\n[Terminals]\na\nb\n", kOk, 2},
      {"capacity 0: 10 on the first line", "[Language]\nTerminals = 0\n[Terminals]\na\n",
       kTooManyTerminals, 0},
      {"capacity never set", "[Language]\n[Terminals]\na\n", kTooManyTerminals, 0},
      {"third new name of two", "[Language]\nTerminals = 2\n[Terminals]\na\nb\nc\n",
       kTooManyTerminals, 2},
      {"a repeat when full", "[Language]\nTerminals = 2\n[Terminals]\na\nb\na\n", kTerminalDefined,
       2},
      {"the same name twice", "[Language]\nTerminals = 9\n[Terminals]\na\nb\na\nc\n",
       kTerminalDefined, 2},
      {"differing in case", "[Language]\nTerminals = 9\n[Terminals]\nif\nIF\nIf\n", kOk, 3},
      {"sharing the first 25",
       "[Language]\nTerminals = 9\n[Terminals]\nabcdefghijklmnopqrstuvwxyABCDE\n"
       "abcdefghijklmnopqrstuvwxyVWXYZ\n",
       kTerminalDefined, 1},
  };
  for (const Case& c : cases) {
    LoadedLanguage l(c.Text);
    EXPECT_EQ(l.St, c.St) << c.Label;
    ASSERT_NE(l.Lang, nullptr);
    EXPECT_EQ(l.Lang->Terminals.Last, c.Last) << c.Label;
  }
}

// The same name may be declared in each of the four tables.
TEST(NameTablesApart, OneNameInEveryTable) {
  // StartingSymbol has to be given, because the step from [Nonterminals] to [OutTerms] resolves it
  // and would fail otherwise. The empty [Productions] section at the end closes [Actions].
  LoadedLanguage l(
      "[Language]\nTerminals = 2\nNonterminals = 2\nOutTerms = 2\nActions = 2\nStartingSymbol = "
      "x\n[Terminals]\nx\n[Nonterminals]\nx\n[OutTerms]\nx\n[Actions]\nx\n[Productions]\n");
  EXPECT_EQ(l.St, kOk);
  ASSERT_NE(l.Lang, nullptr);
  int32_t code = 0;
  EXPECT_EQ(TermGetCode(*l.Lang, "x", code), kOk);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(NontGetCode(*l.Lang, "x", code), kOk);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(OutTGetCode(*l.Lang, "x", code), kOk);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(SemAGetCode(*l.Lang, "x", code), kOk);
  EXPECT_EQ(code, 1);
  // The code comes from the nonterminals, where "x" is the first name.
  EXPECT_EQ(l.Lang->StartCode, 1);
}

// Closing [Terminals] turns the special names into codes.
TEST(TermLeave, ResolvesTheSpecialTerminals) {
  struct Case {
    const char* Label;
    std::string Language;   // [Language] lines besides the capacity
    std::string Terminals;  // [Terminals] lines
    Status St;
    // The codes expected after the load. 0 stands for a special terminal that was not resolved,
    // which is unambiguous because real codes start at 1.
    int32_t Id, Num, Char, Str, Eoi;
  };
  // In "all five" the codes follow the order in [Terminals], eof first and id last, not the order
  // of the settings. A special name left unset is skipped, so without any of them even a missing
  // terminal table is no error. Once one is set, the lookup reports that missing table as
  // kNotAllocated. The name of 30 characters and the terminal of 26 agree after the cut to 25 and
  // so resolve to code 1.
  const Case cases[] = {
      {"all five", "IdName = id\nNumName = num\nCharName = ch\nStrName = str\nEofName = eof\n",
       "eof\nstr\nch\nnum\nid\n", kOk, 5, 4, 3, 2, 1},
      {"none named", "", "a\nb\n", kOk, 0, 0, 0, 0, 0},
      {"EofName not set", "NumName = n\n", "x\nn\n", kOk, 0, 2, 0, 0, 0},
      {"none named and no terminal", "", "", kOk, 0, 0, 0, 0, 0},
      {"IdName not declared", "IdName = ident\n", "id\n", kSpecialTermUnknown, 0, 0, 0, 0, 0},
      {"letter case counts", "EofName = EOF\n", "eof\n", kSpecialTermUnknown, 0, 0, 0, 0, 0},
      {"first failure ends, codes before it stay",
       "IdName = id\nNumName = nope\nCharName = ch\nEofName = eof\n", "id\nch\neof\n",
       kSpecialTermUnknown, 1, 0, 0, 0, 0},
      {"names set but no terminal at all", "IdName = id\n", "", kNotAllocated, 0, 0, 0, 0, 0},
      {"a special name of 30 characters", "StrName = abcdefghijklmnopqrstuvwxyz1234\n",
       "abcdefghijklmnopqrstuvwxyz\n", kOk, 0, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    // The [Nonterminals] header at the end is what runs TermLeave; reaching the end of the text
    // would leave the codes at 0.
    LoadedLanguage l("[Language]\nTerminals = 9\nStrDelim = \"\nCharDelim = '\n" + c.Language +
                     "[Terminals]\n" + c.Terminals + "[Nonterminals]\n");
    EXPECT_EQ(l.St, c.St) << c.Label;
    ASSERT_NE(l.Lang, nullptr);
    EXPECT_EQ(l.Lang->IdCode, c.Id) << c.Label;
    EXPECT_EQ(l.Lang->NumCode, c.Num) << c.Label;
    EXPECT_EQ(l.Lang->CharCode, c.Char) << c.Label;
    EXPECT_EQ(l.Lang->StrCode, c.Str) << c.Label;
    EXPECT_EQ(l.Lang->EoiCode, c.Eoi) << c.Label;
  }
}

TEST(NontLeave, ResolvesTheStartingSymbol) {
  struct Case {
    const char* Label;
    std::string Language;
    std::string Nonterminals;
    Status St;
    int32_t Start;
  };
  // Unlike the special terminals, the starting symbol may not be left out: an empty one is looked
  // up as well and found unknown. With no nonterminal declared the lookup meets a missing table
  // first, so the status is kNotAllocated whether the symbol is set or not.
  const Case cases[] = {
      {"declared", "StartingSymbol = B\n", "A\nB\nC\n", kOk, 2},
      {"not set, nonterminals declared", "", "A\n", kUnknownNonterminal, 0},
      {"set but not declared", "StartingSymbol = Z\n", "A\n", kUnknownNonterminal, 0},
      {"letter case counts", "StartingSymbol = a\n", "A\n", kUnknownNonterminal, 0},
      {"no nonterminal declared", "StartingSymbol = A\n", "", kNotAllocated, 0},
      {"not set and none declared", "", "", kNotAllocated, 0},
  };
  for (const Case& c : cases) {
    // The [OutTerms] header closes [Nonterminals] and so runs NontLeave.
    LoadedLanguage l("[Language]\nNonterminals = 5\n" + c.Language + "[Nonterminals]\n" +
                     c.Nonterminals + "[OutTerms]\n");
    EXPECT_EQ(l.St, c.St) << c.Label;
    ASSERT_NE(l.Lang, nullptr);
    EXPECT_EQ(l.Lang->StartCode, c.Start) << c.Label;
  }
}

TEST(SectionLeaves, InvalidHandle) {
  // Handles run from 1 to 3, so these lie just below, just above and on the negative side.
  for (LanguageHandle h : {0, 4, -1}) {
    EXPECT_EQ(TermLeave(TestContext(), h), kBadLanguage) << h;
    EXPECT_EQ(NontLeave(TestContext(), h), kBadLanguage) << h;
  }
}

TEST(SemACheck, CodesOfActionsInUse) {
  LanguageHandle h;
  ASSERT_EQ(LangNew(TestContext(), h), kOk);
  Language& l = *LangGet(TestContext(), h);
  EXPECT_EQ(SemACheck(l, 0), kBadActionCode);  // no table yet
  EXPECT_EQ(SemACheck(l, 1), kBadActionCode);
  l.Actions.Max = 5;
  int32_t code;
  ASSERT_EQ(SemANew(l, "a", code), kOk);
  ASSERT_EQ(SemANew(l, "b", code), kOk);
  struct Case {
    int32_t Code;
    Status St;
  };
  // The codes accepted run from 1 to Last, which is 2 here, and not to Max: 3 and 5 would fit the
  // capacity but name no action yet.
  const Case cases[] = {{-1, kBadActionCode},
                        {0, kBadActionCode},
                        {1, kOk},
                        {2, kOk},
                        {3, kBadActionCode},
                        {5, kBadActionCode},
                        {INT32_MIN, kBadActionCode},
                        {INT32_MAX, kBadActionCode}};
  for (const Case& c : cases) EXPECT_EQ(SemACheck(l, c.Code), c.St) << c.Code;
  LangFree(TestContext(), h);
}

}  // namespace
