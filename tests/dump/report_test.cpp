#include "dump/report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "dump/langtext.h"
#include "support/support.h"

namespace {

struct SayCase {
  Severity Sev;
  long Line, Column;
  bool Colour, Warnings;
  const char* Expected;
};

TEST(Report, MessageLines) {
  const SayCase cases[] = {
      {kSevError, 0, 0, false, true, "f.lng: error: why\n"},
      {kSevWarning, 3, 0, false, true, "f.lng:3: warning: why\n"},
      {kSevNote, 3, 7, false, true, "f.lng:3:7: note: why\n"},
      {kSevWarning, 3, 7, false, false, ""},  // --no-warnings drops warnings only
      {kSevError, 3, 7, false, false, "f.lng:3:7: error: why\n"},
      {kSevError, 2, 1, true, true, "\033[1mf.lng:2:1:\033[0m \033[1;31merror:\033[0m why\n"},
  };
  for (const SayCase& c : cases) {
    ReportOptions opt;
    opt.Colour = c.Colour;
    opt.Warnings = c.Warnings;
    testing::internal::CaptureStderr();
    ReportSay(opt, c.Sev, "f.lng", c.Line, c.Column, "why");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.Expected) << c.Expected;
  }
}

// Colour only when standard error is a terminal that is not "dumb" and NO_COLOR is unset or
// empty.
TEST(Report, ColourOnlyOnATerminal) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminal here";
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  TempFile file;
  int plain = open(file.Path().c_str(), O_WRONLY);
  ASSERT_GE(plain, 0);
  const char* const kNames[] = {"NO_COLOR", "TERM"};
  std::string keptValue[2];
  bool kept[2];
  for (int i = 0; i < 2; ++i) {
    const char* value = getenv(kNames[i]);
    kept[i] = value != nullptr;
    keptValue[i] = kept[i] ? value : "";
  }
  auto put = [](const char* name, const char* value) {
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  };
  int saved = dup(STDERR_FILENO);
  struct Case {
    int Fd;
    const char* NoColor;  // nullptr: unset
    const char* Term;     // nullptr: unset
    bool Expected;
  };
  const Case cases[] = {{terminal, nullptr, "xterm", true}, {terminal, "", "xterm", true},
                        {terminal, "1", "xterm", false},    {plain, nullptr, "xterm", false},
                        {terminal, nullptr, nullptr, true}, {terminal, nullptr, "dumb", false}};
  for (const Case& c : cases) {
    put("NO_COLOR", c.NoColor);
    put("TERM", c.Term);
    dup2(c.Fd, STDERR_FILENO);
    bool wanted = ReportColourWanted();
    dup2(saved, STDERR_FILENO);
    EXPECT_EQ(wanted, c.Expected) << (c.Fd == terminal ? "terminal" : "file")
                                  << " NO_COLOR=" << (c.NoColor ? c.NoColor : "(unset)")
                                  << " TERM=" << (c.Term ? c.Term : "(unset)");
  }
  for (int i = 0; i < 2; ++i) put(kNames[i], kept[i] ? keptValue[i].c_str() : nullptr);
  close(saved);
  close(plain);
  close(terminal);
  close(master);
}

// The caret stands under the character that begins at the byte given, however many bytes the
// characters before it take; tabs stay tabs so that it lines up in a terminal.
TEST(Report, CaretCountsCharactersNotBytes) {
  ReportOptions opt;
  testing::internal::CaptureStderr();
  ReportShowLine(opt, "caf\xC3\xA9 ?", 6);
  ReportShowLine(opt, "\tx y", 3);
  ReportShowLine(opt, "no caret", -1);
  ReportShowLine(opt, std::string("a\0b c", 5), 4);  // a NUL is shown as \0, two wide
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "    caf\xC3\xA9 ?\n         ^\n    \tx y\n    \t  ^\n    no caret\n"
            "    a\\0b c\n         ^\n");
  EXPECT_EQ(Utf8Chars("caf\xC3\xA9 ?", 6), 5);
}

struct ReadCase {
  const char* Name;
  const char* Text;
  LangStop Stop;
  long StopLine, NotRead;
};

TEST(LangText, WhereReadingStops) {
  const ReadCase cases[] = {
      {"to the end", "[Language]\n\nName = a\n", kStopNone, 0, 0},
      {"empty first line", "\n[Language]\nName = a\n\n[Terminals]\n", kStopEmptyFirst, 1, 3},
      {"first line of blanks", "   \n[Language]\n", kStopBlank, 1, 1},
      {"semicolon line", "[Language]\nName = a\n; note\n[Terminals]\nx\n", kStopSemicolon, 3, 2},
      {"semicolon at the end", "[Language]\n;\n\n", kStopNone, 0, 0},
  };
  for (const ReadCase& c : cases) {
    TempFile f(c.Text);
    LangText t = LangTextRead(f.Path().c_str());
    ASSERT_TRUE(t.Read) << c.Name;
    EXPECT_EQ(t.Stop, c.Stop) << c.Name;
    EXPECT_EQ(t.StopPhysical, c.StopLine) << c.Name;
    EXPECT_EQ(t.NotRead, c.NotRead) << c.Name;
  }
}

// Lines are numbered as in the file (the listing leaves out the empty ones), with the blanks
// before their text, their section, and whether trimming took blanks from their end.
TEST(LangText, LinesOfTheFile) {
  TempFile f("\xEF\xBB\xBF[Language]\n[Language]\n\n\n  Name = a \n[Terminals]\n\tx\n");
  LangText t = LangTextRead(f.Path().c_str());
  EXPECT_TRUE(t.Bom);
  ASSERT_EQ(t.Lines.size(), 5u);
  const LangTextLine& name = t.Lines[2];
  EXPECT_EQ(name.Count, 3);
  EXPECT_EQ(name.Physical, 5);
  EXPECT_EQ(name.Lead, 2);
  EXPECT_EQ(name.Text, "Name = a");
  EXPECT_EQ(name.Row, 1);
  EXPECT_TRUE(name.TrailingBlank);
  EXPECT_EQ(t.Lines[0].Row, 0);  // the byte-order mark hides the first header
  EXPECT_EQ(t.Lines[4].Physical, 7);
  EXPECT_EQ(t.Lines[4].Row, 2);
  EXPECT_EQ(t.Lines[4].Lead, 1);
  EXPECT_FALSE(t.Lines[4].TrailingBlank);
  EXPECT_EQ(LangTextAt(t, 5), &t.Lines[4]);
  EXPECT_EQ(LangTextShown(name), "Name = a");
  // A NUL ends a line's text for the loader; what follows it is kept to be shown.
  TempFile nul(std::string("[Language]\nName = a \0 b  \n", 26));
  LangText withNul = LangTextRead(nul.Path().c_str());
  ASSERT_EQ(withNul.Lines.size(), 2u);
  EXPECT_EQ(withNul.Lines[1].Text, "Name = a");
  EXPECT_EQ(LangTextShown(withNul.Lines[1]), std::string("Name = a \0 b", 12));
  EXPECT_FALSE(LangTextRead("/nonexistent/x.lng").Read);
}

}  // namespace
