// Standard output and standard error on one pipe: every piece shows where it was written, the
// messages told at once before the buffered console, the explanations after the outcome line
// they explain.
#include <gtest/gtest.h>

#include <string>

#include "support/support.h"

namespace {

const std::string kExamples = std::string(QUILLOP_SOURCE_DIR) + "/examples/";

// Each command ends in 2>&1, so the expected strings fix the order of the writes as well as their
// text: a message flushed earlier or later would land in another place.
TEST(CliStreams, StandardOutputAndErrorInterleaveInTheOrderWritten) {
  TempDir dir;
  std::string sums = ReadFile(kExamples + "sums.lng");
  dir.Put("sums.lng", sums);
  // erase throws if find gives npos, so sums.lng must hold this exact line. Without it the
  // language still loads, with lookahead 1 and a warning.
  sums.erase(sums.find("Lookahead = 1\n"), std::string("Lookahead = 1\n").size());
  dir.Put("warned.lng", sums);
  dir.Put("bad.src", "1+(2\n");
  dir.Put("ok.src", "1+2");
  const std::string syntax =
      " ... Syntax error: Wrong terminal to match.\n\n\n"
      "bad.src:2:1: error: Syntax error: Wrong terminal to match: found eoi (end of input) while "
      "parsing Term; expected ')' (rpar)\n    \n    ^\n";
  const std::string trace =
      "--- checking term plus\n--- checking term plus\n... testing node #2 switching by lpar\n"
      "--- checking term eoi\n--- checking term eoi\n";
  const std::string lookahead =
      "warned.lng:1: warning: Lookahead is not set in [Language], so it is 1\n";
  const struct {
    const char* command;
    std::string both;
  } cases[] = {
      {"sums.lng bad.src t.out -lsums.lng",
       "sums.lng: warning: the listing is the same file as the language file; no listing is "
       "written\n\nQuillop v0.12: Language file = 'sums.lng'\n\nLangLearn:\n ... OK\n"
       "\nTransduce:\n" +
           trace + syntax},
      {"warned.lng bad.src t.out",
       "\nQuillop v0.12: Language file = 'warned.lng'\n\nLangLearn:\n"
       "Warning: lookahead set to default (1)\n ... OK\n" +
           lookahead + "\nTransduce:\n" + trace + syntax},
      {"--quiet warned.lng - - < ok.src", lookahead + "1 2 + "},
  };
  for (const auto& t : cases) {
    // The shell supplies 2>&1 and the < of the last case, where --quiet leaves only the warning
    // and the result.
    ProgramRun run = RunProgram(
        "/bin/sh", {"-c", std::string(QUILLOP_BINARY) + " " + t.command + " 2>&1"}, "", dir.Path());
    EXPECT_EQ(run.Out, t.both) << t.command;
  }
}

}  // namespace
