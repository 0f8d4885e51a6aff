// Loading a language file: the line model, the listing, the section switch and the outcome of
// a load.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "driver/console.h"
#include "langfile/langfile.h"
#include "support/support.h"

namespace {

bool Exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

// Loads `text` with a listing; gives the status, the listing and what was printed.
struct Listed {
  explicit Listed(const std::string& text) : ListFile(), Load(text, ListFile.Path()) {
    Listing = ListFile.Read();
  }
  TempFile ListFile;
  LoadedLanguage Load;
  std::string Listing;
};

// What the listing holds for each line model case.
TEST(LangLoad, LineModelAndListing) {
  const std::string long310 = std::string(300, 'x') + "0123456789";
  struct Case {
    const char* Label;
    std::string Text;
    Status St;
    std::string Listing;
  };
  const Case cases[] = {
      {"empty file", "", kOk, ""},
      {"empty first line", "\n[Language]\nLookahead = 9\n", kOk, ""},
      {"empty first lines", "\n\n\n[Bad]\n", kOk, ""},
      {"first line of blanks", "  \t \n[Language]\nLookahead = 9\n", kOk, "CFG: 1 '  \t '\n"},
      {"first line a carriage return", "\r\n[Bad]\n", kOk, "CFG: 1 '\r'\n"},
      {"leading blanks of the first line are echoed", "  [Language]  \nLookahead = 1\n", kOk,
       "CFG: 1 '  [Language]  '\nCFG: 2 'Lookahead = 1'\n"},
      {"empty and blank lines are not counted",
       "[Language]\n\n \n\t\n\r\n  Lookahead = 1 \n\n\n\v\fName = x\n", kOk,
       "CFG: 1 '[Language]'\nCFG: 2 'Lookahead = 1 '\nCFG: 3 'Name = x'\n"},
      {"carriage returns stay in the echo", "[Language]\r\nName = a\r\n", kOk,
       "CFG: 1 '[Language]\r'\nCFG: 2 'Name = a\r'\n"},
      {"last line without a line end", "[Language]\nName = a", kOk,
       "CFG: 1 '[Language]'\nCFG: 2 'Name = a'\n"},
      {"a ';' line ends the reading", "[Language]\n; stop\n[Bad]\n", kOk,
       "CFG: 1 '[Language]'\nCFG: 2 '; stop'\n"},
      {"a ';' after blanks", "[Language]\n   ;stop\nName\n", kOk,
       "CFG: 1 '[Language]'\nCFG: 2 ';stop'\n"},
      {"a first line ';'", " ; x\n[Bad]\n", kOk, "CFG: 1 ' ; x'\n"},
      {"a ';' inside a line is text", "[Language]\nName = a;b\n[Bad]\n", kBadSection,
       "CFG: 1 '[Language]'\nCFG: 2 'Name = a;b'\nCFG: 3 '[Bad]'\n"},
      {"lines before the first header", "a line\n  another  \n[Language]\n", kOk,
       "CFG: 1 'a line'\n*** Skipping config line: 'a line'\nCFG: 2 'another  '\n"
       "*** Skipping config line: 'another'\nCFG: 3 '[Language]'\n"},
      {"a lone bracket before the first header is skipped", "[\n[Language]\n", kOk,
       "CFG: 1 '['\n*** Skipping config line: '['\nCFG: 2 '[Language]'\n"},
      {"failing line is the last one listed", "[Language]\nLookahead = 1\nbroken\nName = a\n",
       kMissingAssign, "CFG: 1 '[Language]'\nCFG: 2 'Lookahead = 1'\nCFG: 3 'broken'\n"},
      // A line keeps its first 303 characters; the rest of it is dropped, not read as a line.
      {"a long line is cut to 303", "[Language]\nName = " + long310 + "\nName = b\n", kOk,
       "CFG: 1 '[Language]'\nCFG: 2 'Name = " + long310.substr(0, 296) + "'\nCFG: 3 'Name = b'\n"},
  };
  for (const Case& c : cases) {
    Listed l(c.Text);
    EXPECT_EQ(l.Load.St, c.St) << c.Label;
    EXPECT_EQ(l.Listing, c.Listing) << c.Label;
    EXPECT_EQ(l.Load.Printed, "") << c.Label;  // the loader itself prints nothing
  }
}

TEST(LangLoad, EmptyFileLeavesTheRecordZeroed) {
  for (const char* text :
       {"", "\n[Language]\nLookahead = 2\n", "   \n[Language]\n", "; nothing\n[Language]\n"}) {
    LoadedLanguage l(text);
    EXPECT_EQ(l.St, kOk) << text;
    ASSERT_NE(l.Lang, nullptr);
    EXPECT_TRUE(ClearedRecord(*l.Lang)) << text;
  }
}

// The first and third lines of a 310-character line are kept apart: the tail is not a line.
TEST(LangLoad, LongLineKeepsItsFirst303Characters) {
  std::string value(320, 'v');
  LoadedLanguage l("[Language]\nName = a\nStartingSymbol = " + value + "\nIdName = id\n[Bad]\n");
  EXPECT_EQ(l.St, kBadSection);
  ASSERT_NE(l.Lang, nullptr);
  EXPECT_EQ(std::string(l.Lang->StartingSymbol), std::string(25, 'v'));
  EXPECT_STREQ(l.Lang->IdName, "id");
}

TEST(LangLoad, WithoutALanguageHeaderNoDefaultsAreMade) {
  LoadedLanguage l("[Terminals]\nx\n");
  EXPECT_EQ(l.St, kTooManyTerminals);  // no capacity was set
  ASSERT_NE(l.Lang, nullptr);
  EXPECT_EQ(l.Lang->Lookahead, 0);
  EXPECT_EQ(l.Lang->Nonterminals.Max, 0);
  EXPECT_EQ(l.Lang->OutStrDelim, '\0');
  EXPECT_EQ(l.Lang->OutCharDelim, '\0');
  EXPECT_EQ(l.Printed, "");
}

// No Leave operation runs at the end of the file.
TEST(LangLoad, EndOfFileRunsNoLeave) {
  {
    LoadedLanguage l("[Language]\nCharName = c\n");
    EXPECT_EQ(l.St, kOk);
    EXPECT_EQ(l.Printed, "");
    EXPECT_EQ(l.Lang->Lookahead, 0);
    EXPECT_EQ(l.Lang->UseChars, 0);
    EXPECT_EQ(l.Lang->CharDelim, '\0');
  }
  {
    // IdName names no terminal: closing [Terminals] would give 54.
    LoadedLanguage l("[Language]\nIdName = nothing\nTerminals = 2\nNumName = n\n[Terminals]\nn\n");
    EXPECT_EQ(l.St, kOk);
    EXPECT_EQ(l.Lang->NumCode, 0);
  }
  {
    LoadedLanguage l("[Language]\nNonterminals = 2\n[Nonterminals]\nS\n");
    EXPECT_EQ(l.St, kOk);  // StartingSymbol not set: closing would give 29
    EXPECT_EQ(l.Lang->StartCode, 0);
  }
}

// A failure ends the load; the slot stays allocated with everything entered so far.
TEST(LangLoad, FailureKeepsTheSlotAndWhatWasEntered) {
  Listed l("[Language]\nTerminals = 3\n[Terminals]\na\nb\nb\nc\n");
  EXPECT_EQ(l.Load.St, kTerminalDefined);
  ASSERT_NE(l.Load.Handle, 0);
  EXPECT_EQ(LangCheck(TestContext(), l.Load.Handle), kOk);
  ASSERT_NE(l.Load.Lang, nullptr);
  EXPECT_EQ(l.Load.Lang->Terminals.Last, 2);
  EXPECT_EQ(l.Load.Lang->Lookahead, 1);  // [Language] was closed
  EXPECT_EQ(l.Listing,
            "CFG: 1 '[Language]'\nCFG: 2 'Terminals = 3'\nCFG: 3 '[Terminals]'\nCFG: 4 'a'\n"
            "CFG: 5 'b'\nCFG: 6 'b'\n");
}

TEST(LangLoad, MissingFileReleasesTheSlotAndWritesNoListing) {
  char dir[] = "/tmp/quillop-load-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string list = std::string(dir) + "/list.out";
  LanguageHandle h = 5;
  ConsoleCapture capture;
  EXPECT_EQ(LangLoad(TestContext(), h, (std::string(dir) + "/missing.lng").c_str(), list.c_str()),
            kCannotOpen);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(capture.Take(), "");
  EXPECT_FALSE(Exists(list));
  for (LanguageHandle x = 1; x <= 3; ++x) EXPECT_EQ(LangCheck(TestContext(), x), kBadLanguage) << x;
  // A directory cannot be read as a language file either.
  EXPECT_EQ(LangLoad(TestContext(), h, dir, ""), kCannotOpen);
  EXPECT_EQ(h, 0);
  rmdir(dir);
}

TEST(LangLoad, ListingThatCannotBeCreatedIsNoError) {
  LoadedLanguage l("[Language]\nLookahead = 2\n", "/nonexistent-dir-for-quillop/list.out");
  EXPECT_EQ(l.St, kOk);
  ASSERT_NE(l.Lang, nullptr);
  EXPECT_EQ(l.Lang->Lookahead, 2);
}

TEST(LangLoad, NoFreeSlotGives20) {
  LanguageHandle held[3];
  for (LanguageHandle& h : held) ASSERT_EQ(LangNew(TestContext(), h), kOk);
  TempFile file("[Language]\n");
  LanguageHandle h = 9;
  EXPECT_EQ(LangLoad(TestContext(), h, file.Path().c_str(), ""), kTooManyLanguages);
  EXPECT_EQ(h, 9);
  for (LanguageHandle x : held) EXPECT_EQ(LangFree(TestContext(), x), kOk);
}

// The section switch, row by row.
class Switch : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(LangNew(TestContext(), handle_), kOk); }
  void TearDown() override { LangFree(TestContext(), handle_); }
  Language& Lang() { return *LangGet(TestContext(), handle_); }
  LanguageHandle handle_ = 0;
  ConsoleCapture capture_;
};

TEST_F(Switch, HeadersMoveForwardOnly) {
  struct Step {
    const char* Header;
    Status St;
    int Row;  // row after the step
  };
  const Step steps[] = {
      {"[terminals]", kOk, 2},         // row 0 has no Leave; [Language] is passed over
      {"[Language]", kBadSection, 2},  // earlier section
      {"[TERMINALS]", kOk, 2},         // the own header again
      {"[Terminals] x", kBadSection, 2}, {"[ Terminals]", kBadSection, 2},
      {"[Terminals", kBadSection, 2},    {"[Grammar]", kBadSection, 2},
      {"[OutShapes]", kOk, 9},  // skips to a later row
      {"[Symbols]", kBadSection, 9},     {"[Instructions]", kOk, 10},
      {"[Instructions]", kOk, 10},       {"[OutShapes]", kBadSection, 10},
  };
  int row = 0;
  for (const Step& s : steps) {
    EXPECT_EQ(CfgSection(TestContext(), handle_, s.Header, row), s.St) << s.Header;
    EXPECT_EQ(row, s.Row) << s.Header;
  }
  EXPECT_EQ(capture_.Take(), "");
}

TEST_F(Switch, FailingLeaveKeepsTheRow) {
  strcpy(Lang().IdName, "id");
  int row = 0;
  ASSERT_EQ(CfgSection(TestContext(), handle_, "[Terminals]", row), kOk);
  // No terminal was declared: TermLeave gives 83 and the row stays [Terminals].
  EXPECT_EQ(CfgSection(TestContext(), handle_, "[Nonterminals]", row), kNotAllocated);
  EXPECT_EQ(row, 2);
}

TEST_F(Switch, RepeatedLanguageHeaderLeavesAndEntersAgain) {
  int row = 0;
  ASSERT_EQ(CfgSection(TestContext(), handle_, "[Language]", row), kOk);
  EXPECT_EQ(Lang().OutStrDelim, '"');
  EXPECT_EQ(Lang().OutCharDelim, '\'');
  for (const char* line : {"Extended = yes", "IgnoreValues = yes", "OutStrDelim = <",
                           "OutCharDelim = >", "AllAheads = yes", "Name = kept", "StrName = s"}) {
    ASSERT_EQ(LangLine(Lang(), line), kOk) << line;
  }
  EXPECT_EQ(capture_.Take(), "");
  ASSERT_EQ(CfgSection(TestContext(), handle_, "[language]", row), kOk);
  EXPECT_EQ(row, 1);
  // LangLeave ran: its warnings and defaults ...
  EXPECT_EQ(capture_.Take(),
            "Warning: lookahead set to default (1)\n"
            "Warning: maximal # of nonterminals set to default (1)\n"
            "Warning: strings used but no string delimiter specified - therefore set to `\"`\n");
  EXPECT_EQ(Lang().Lookahead, 1);
  EXPECT_EQ(Lang().StrDelim, '"');
  // ... then LangEnter: Extended, IgnoreValues and the output delimiters are reset.
  EXPECT_EQ(Lang().Extended, 0);
  EXPECT_EQ(Lang().IgnoreValues, 0);
  EXPECT_EQ(Lang().OutStrDelim, '"');
  EXPECT_EQ(Lang().OutCharDelim, '\'');
  EXPECT_EQ(Lang().AllAheads, 1);
  EXPECT_STREQ(Lang().Name, "kept");
  // Closing once more prints nothing: the defaults are in place.
  ASSERT_EQ(CfgSection(TestContext(), handle_, "[Terminals]", row), kOk);
  EXPECT_EQ(capture_.Take(), "");
}

TEST_F(Switch, InvalidHandleReachesTheSectionOperations) {
  int row = 0;
  EXPECT_EQ(CfgSection(TestContext(), 0, "[Language]", row), kBadLanguage);  // LangEnter
  EXPECT_EQ(row, 1);
  EXPECT_EQ(CfgSection(TestContext(), 4, "[Terminals]", row), kBadLanguage);  // LangLeave
  EXPECT_EQ(row, 1);
}

}  // namespace
