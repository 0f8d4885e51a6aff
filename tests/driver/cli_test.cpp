// The command line's options, run on the built program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/options.h"
#include "quillop/version.h"
#include "support/support.h"

namespace {

const std::string kExamples = std::string(QUILLOP_SOURCE_DIR) + "/examples/";

ProgramRun Quillop(const std::vector<std::string>& args, const std::string& input = "",
                   const std::string& dir = "") {
  return RunProgram(QUILLOP_BINARY, args, input, dir);
}

TEST(CliHelp, ListsEveryOptionOnALineOfItsOwn) {
  ProgramRun run = Quillop({"--help"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "");
  for (int i = 0; i < kOptionRowCount; ++i) {
    const OptionRow& row = kOptionRows[i];
    std::string form =
        std::string("\n  --") + row.Name + (row.Value ? std::string("=") + row.Value : "");
    size_t at = run.Out.find(form + " ");
    ASSERT_NE(at, std::string::npos) << form;
    size_t end = run.Out.find('\n', at + 1);
    EXPECT_NE(run.Out.substr(at, end - at).find(row.Help), std::string::npos) << form;
  }
  // --help wins over everything else on the line, names included.
  EXPECT_EQ(Quillop({"lang.lng", "--help", "src"}).Out, run.Out);
}

TEST(CliVersion, IsTheProjectVersionAndOneLineMore) {
  ProgramRun run = Quillop({"--version"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "");
  std::string first = std::string("quillop ") + QUILLOP_VERSION + "\n";
  ASSERT_EQ(run.Out.substr(0, first.size()), first);
  std::string rest = run.Out.substr(first.size());
  EXPECT_FALSE(rest.empty());
  EXPECT_EQ(rest.find('\n'), rest.size() - 1) << rest;
}

// Every unusable command line: one line on standard error, nothing on standard output, and
// the status no phase uses, before anything is read or written.
TEST(CliUnusable, OneLineOnStandardErrorAndStatus100) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--bogus"}, "quillop: unknown option '--bogus'; see 'quillop --help'\n"},
      {{"lang.lng", "--bogus=x", "src"},
       "quillop: unknown option '--bogus'; see 'quillop --help'\n"},
      {{"--help=yes"}, "quillop: option '--help' takes no value; see 'quillop --help'\n"},
      {{"--Help"}, "quillop: unknown option '--Help'; see 'quillop --help'\n"},
      {{"--hel"}, "quillop: unknown option '--hel'; see 'quillop --help'\n"},
      {{"--=x"}, "quillop: unknown option '--'; see 'quillop --help'\n"},
      // The first unusable option speaks, even after --help.
      {{"--help", "--bogus"}, "quillop: unknown option '--bogus'; see 'quillop --help'\n"},
  };
  for (const auto& t : cases) {
    TempDir dir;
    ProgramRun run = Quillop(t.args, "", dir.Path());
    EXPECT_EQ(run.Status, kExitUsage) << t.args[0];
    EXPECT_EQ(run.Out, "") << t.args[0];
    EXPECT_EQ(run.Err, t.message);
  }
}

// After "--" an argument that looks like an option is a name; the classic arguments keep their
// meaning there too.
TEST(CliDoubleDash, EndsTheOptions) {
  TempDir dir;
  dir.Put("--help", ReadFile(kExamples + "sums.lng"));
  dir.Put("--version", "1+2+3");
  ProgramRun run = Quillop({"--", "--help", "--version", "--quiet"}, "", dir.Path());
  EXPECT_EQ(run.Status, 0) << run.Out << run.Err;
  std::string banner = "\nQuillop v0.12: Language file = '--help'\n";
  EXPECT_EQ(run.Out.substr(0, banner.size()), banner);
  EXPECT_EQ(ReadFile(dir.Path() + "/--quiet"), ReadFile(kExamples + "sums.expected"));

  // The same run with ordinary names prints the same, but for the name in the banner.
  dir.Put("lang.lng", ReadFile(kExamples + "sums.lng"));
  dir.Put("src", "1+2+3");
  ProgramRun plain = Quillop({"lang.lng", "src", "out"}, "", dir.Path());
  EXPECT_EQ(plain.Out.substr(plain.Out.find("\n\nLangLearn")),
            run.Out.substr(run.Out.find("\n\nLangLearn")));

  // "--" itself is dropped and -d still dumps after it.
  ProgramRun dumped = Quillop({"lang.lng", "--", "src", "out", "-d"}, "", dir.Path());
  EXPECT_EQ(dumped.Out, Quillop({"-d", "lang.lng", "src", "out"}, "", dir.Path()).Out);
  EXPECT_GT(dumped.Out.size(), plain.Out.size());
}

}  // namespace
