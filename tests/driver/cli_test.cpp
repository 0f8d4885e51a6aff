// The command line's options, run on the built program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A folder with the worked example and a broken source and language beside it.
struct ExampleDir {
  TempDir dir;
  ExampleDir() {
    dir.Put("lang.lng", ReadFile(kExamples + "sums.lng"));
    dir.Put("src", ReadFile(kExamples + "sums.src"));
    dir.Put("bad.src", "1+(2\n");
    dir.Put("bad.lng", "[Language]\nLookahead = 9\n[Terminals]\n");
  }
  std::string Target() const { return ReadFile(dir.Path() + "/out"); }
};

// The command lines the output options are tried on: success, a failing source, a failing
// language file, a missing source, the usage text and surplus names, with and without -d.
const std::vector<std::vector<std::string>> kRuns = {
    {"lang.lng", "src", "out"},          {"lang.lng", "bad.src", "out"},
    {"bad.lng", "src", "out"},           {"lang.lng", "missing", "out"},
    {"-d", "lang.lng", "src", "out"},    {"lang.lng", "bad.src", "out", "-d"},
    {"lang.lng", "src", "out", "extra"}, {"/?"},
};

std::vector<std::string> With(std::vector<std::string> args, const std::string& option) {
  args.insert(args.begin(), option);
  return args;
}

// --quiet leaves standard output empty and changes nothing else; --trace=FILE puts in FILE
// exactly what standard output got.
TEST(CliQuietAndTrace, MoveStandardOutputAndKeepTheRest) {
  for (const auto& args : kRuns) {
    ExampleDir ex;
    ProgramRun plain = Quillop(args, "", ex.dir.Path());
    std::string target = ex.Target();
    ProgramRun quiet = Quillop(With(args, "--quiet"), "", ex.dir.Path());
    EXPECT_EQ(quiet.Out, "") << args[0];
    EXPECT_EQ(quiet.Err, plain.Err) << args[0];
    EXPECT_EQ(quiet.Status, plain.Status) << args[0];
    EXPECT_EQ(ex.Target(), target) << args[0];
    ProgramRun traced = Quillop(With(args, "--trace=trace.txt"), "", ex.dir.Path());
    EXPECT_EQ(traced.Out, "") << args[0];
    EXPECT_EQ(ReadFile(ex.dir.Path() + "/trace.txt"), plain.Out) << args[0];
    EXPECT_EQ(traced.Err, plain.Err) << args[0];
    EXPECT_EQ(traced.Status, plain.Status) << args[0];
    EXPECT_EQ(ex.Target(), target) << args[0];
  }
}

// --dump=FILE writes what -d adds to standard output to FILE, and only there.
TEST(CliDump, GoesToItsFile) {
  for (const auto& args : kRuns) {
    ExampleDir ex;
    std::vector<std::string> plainArgs = args;
    plainArgs.insert(plainArgs.begin(), "-d");
    ProgramRun withD = Quillop(plainArgs, "", ex.dir.Path());
    ProgramRun dumped = Quillop(With(args, "--dump=dump.txt"), "", ex.dir.Path());
    EXPECT_EQ(dumped.Out + ReadFile(ex.dir.Path() + "/dump.txt"), withD.Out) << args[0];
    EXPECT_EQ(dumped.Status, withD.Status) << args[0];
    // With -d too the dump is still written once, to the file.
    ProgramRun both = Quillop(With(plainArgs, "--dump=dump2.txt"), "", ex.dir.Path());
    EXPECT_EQ(both.Out, dumped.Out) << args[0];
    EXPECT_EQ(ReadFile(ex.dir.Path() + "/dump2.txt"), ReadFile(ex.dir.Path() + "/dump.txt"));
  }
}

// "-" is standard input and output only when standard output is free.
TEST(CliHyphen, IsAPipeWithStandardOutputFree) {
  ExampleDir ex;
  ASSERT_EQ(Quillop({"lang.lng", "src", "out"}, "", ex.dir.Path()).Status, 0);
  const std::string target = ex.Target();
  const std::string source = ReadFile(ex.dir.Path() + "/src");
  for (const char* option : {"--quiet", "--trace=t.txt"}) {
    ProgramRun piped = Quillop({option, "lang.lng", "-", "-"}, source, ex.dir.Path());
    EXPECT_EQ(piped.Status, 0) << option << piped.Err;
    EXPECT_EQ(piped.Out, target) << option;
    ProgramRun fromStdin = Quillop({option, "lang.lng", "-", "out2"}, source, ex.dir.Path());
    EXPECT_EQ(fromStdin.Status, 0) << option;
    EXPECT_EQ(ReadFile(ex.dir.Path() + "/out2"), target) << option;
  }
  // Standard output that already holds text, and is not a pipe, keeps it: the target is added.
  ProgramRun appended =
      RunProgram("/bin/sh",
                 {"-c", std::string("{ printf 'head '; '") + QUILLOP_BINARY +
                            "' --quiet lang.lng - - < src; printf ' tail'; } > all; cat all"},
                 "", ex.dir.Path());
  EXPECT_EQ(appended.Out, "head " + target + " tail");
  // A failing source through the pipe: its status, the message names "-", the target so far.
  ProgramRun bad = Quillop({"--quiet", "lang.lng", "-", "-"}, "1+(2\n", ex.dir.Path());
  EXPECT_EQ(bad.Status, 60);
  EXPECT_EQ(bad.Err.substr(0, 6), "-:2:1:");
  // The files of --trace=- and --dump=- are files named "-", never standard output.
  for (const char* option : {"--trace=-", "--dump=-"}) {
    ex.dir.Put("-", "old");
    ProgramRun named = Quillop({option, "lang.lng", "src", "out4"}, "", ex.dir.Path());
    EXPECT_EQ(named.Status, 0) << option;
    const std::string file = ReadFile(ex.dir.Path() + "/-");
    if (option[2] == 't') {
      EXPECT_EQ(named.Out, "") << option;
      EXPECT_EQ(file.substr(0, 16), "\nQuillop v0.12: ");
    } else {
      EXPECT_GT(file.size(), 100u);
      EXPECT_EQ(named.Out + file,
                Quillop({"-d", "lang.lng", "src", "out4"}, "", ex.dir.Path()).Out);
    }
  }
  // Without --quiet or --trace, and with --dump alone, "-" is a file as ever.
  for (const char* option : {"--dump=d.txt", "--"}) {
    ex.dir.Put("-", source);
    ProgramRun fromFile = Quillop({option, "lang.lng", "-", "out3"}, "ignored", ex.dir.Path());
    EXPECT_EQ(fromFile.Status, 0) << option;
    EXPECT_EQ(ReadFile(ex.dir.Path() + "/out3"), target) << option;
    ProgramRun toFile = Quillop({option, "lang.lng", "src", "-"}, "", ex.dir.Path());
    EXPECT_EQ(toFile.Status, 0) << option;
    EXPECT_EQ(ReadFile(ex.dir.Path() + "/-"), target) << option;
    EXPECT_NE(toFile.Out.find(" ... OK"), std::string::npos) << option;
  }
}

// A source that is a FIFO, given by name and as standard input.
TEST(CliFifo, IsReadToItsEnd) {
  ExampleDir ex;
  ASSERT_EQ(Quillop({"lang.lng", "src", "out"}, "", ex.dir.Path()).Status, 0);
  const std::string target = ex.Target();
  const std::string q = std::string("'") + QUILLOP_BINARY + "'";
  ProgramRun named = RunProgram(
      "/bin/sh", {"-c", "mkfifo f && { cat src > f & } && " + q + " lang.lng f fifo.out"}, "",
      ex.dir.Path());
  EXPECT_EQ(named.Status, 0) << named.Err;
  EXPECT_EQ(ReadFile(ex.dir.Path() + "/fifo.out"), target);
  ProgramRun piped = RunProgram(
      "/bin/sh", {"-c", "mkfifo g && { cat src > g & } && " + q + " --quiet lang.lng - - < g"}, "",
      ex.dir.Path());
  EXPECT_EQ(piped.Status, 0) << piped.Err;
  EXPECT_EQ(piped.Out, target);
}

// A file of an option that cannot be created stops the run before it starts.
TEST(CliOutputFiles, ThatCannotBeCreatedGiveStatus6) {
  for (const char* option : {"--trace=no/such/dir", "--dump=no/such/dir"}) {
    ExampleDir ex;
    ProgramRun run = Quillop({option, "lang.lng", "src", "out"}, "", ex.dir.Path());
    EXPECT_EQ(run.Status, 6) << option;
    EXPECT_EQ(run.Out, "") << option;
    EXPECT_NE(run.Err.find("cannot create 'no/such/dir'"), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << run.Err;
    EXPECT_EQ(ex.Target(), "") << option;
  }
}

// ---- Many sources, one learnt language ----

// A calc source: a few expression lines that depend on k; every 37th one does not parse.
std::string CalcSource(int k) {
  std::string text;
  for (int line = 0; line <= k % 5; ++line) {
    text += std::to_string(k) + " * (" + std::to_string(line) + " + 2) - " + std::to_string(k % 7) +
            ";\n";
  }
  if (k % 37 == 5) text += "(" + std::to_string(k) + " +;\n";
  return text;
}

// 1,000 sources on all cores: each target is the one a run of its own writes, a failing source
// leaves no target and no temporary file, every failure is named on standard error and the
// status is that of the first failing source in command-line order.
TEST(CliOutDir, ThousandSourcesGiveTheTargetsOfSingleRuns) {
  TempDir dir;
  const std::string lang = kExamples + "calc.lng";
  std::vector<std::string> args = {"--quiet", "--out-dir=" + dir.Path() + "/out", lang};
  std::vector<std::string> names;
  for (int k = 0; k < 1000; ++k) {
    names.push_back(std::string("s").append(std::to_string(k)).append(".calc"));
    dir.Put(names.back(), CalcSource(k));
    args.push_back(dir.Path() + "/" + names.back());
  }
  ProgramRun batch = Quillop(args);
  EXPECT_EQ(batch.Out, "");
  int firstFailure = 0;
  for (int k = 0; k < 1000; ++k) {
    ProgramRun one = Quillop({lang, dir.Path() + "/" + names[k], dir.Path() + "/single"});
    std::string target = dir.Path() + "/out/" + names[k];
    if (one.Status == 0) {
      EXPECT_EQ(ReadFile(target), ReadFile(dir.Path() + "/single")) << names[k];
    } else {
      if (firstFailure == 0) firstFailure = one.Status;
      EXPECT_NE(access(target.c_str(), F_OK), 0) << names[k];
      EXPECT_NE(batch.Err.find("/" + names[k] + ":"), std::string::npos) << names[k];
    }
    EXPECT_EQ(one.Status != 0, k % 37 == 5) << names[k];
  }
  EXPECT_EQ(batch.Status, firstFailure);
  EXPECT_EQ(batch.Err.find('\r'), std::string::npos);  // no progress line off a terminal
  ProgramRun listing = RunProgram("/bin/sh", {"-c", "ls -A out | wc -l"}, "", dir.Path());
  EXPECT_EQ(listing.Out, "973\n");  // no temporary file is left
}

// The rules around the sources: per-source traces, the learning phase on standard output, a
// target replaced only by a success, an input never overwritten, names that cannot be used.
TEST(CliOutDir, TracesTargetsAndRefusals) {
  ExampleDir ex;
  const std::string& d = ex.dir.Path();
  ex.dir.Put("b.src", "7+8");
  ProgramRun single = Quillop({"lang.lng", "src", "single"}, "", d);
  ASSERT_EQ(single.Status, 0);
  const std::string head = single.Out.substr(0, single.Out.find("\nTransduce:\n"));
  std::string singleTrace = single.Out.substr(head.size() + 12);
  singleTrace.erase(singleTrace.rfind(" ... OK\n"));

  // With --trace: the learning goes to FILE, each source's trace to FILE.(base name).
  ProgramRun traced =
      Quillop({"--out-dir=out", "--trace=t", "--jobs=2", "lang.lng", "src", "b.src"}, "", d);
  EXPECT_EQ(traced.Status, 0) << traced.Err;
  EXPECT_EQ(traced.Out, "");
  EXPECT_EQ(ReadFile(d + "/t").substr(0, head.size()), head);
  EXPECT_EQ(ReadFile(d + "/t.src"), singleTrace);
  EXPECT_EQ(ReadFile(d + "/out/src"), ReadFile(d + "/single"));
  EXPECT_EQ(ReadFile(d + "/out/b.src"), "7 8 + ");
  // Without --quiet the learning phase is on standard output as in a single run.
  ProgramRun shown = Quillop({"--out-dir=out", "lang.lng", "src"}, "", d);
  EXPECT_EQ(shown.Out.substr(0, head.size()), head);
  EXPECT_NE(shown.Out.find("\nTransduce: src -> out/src\n ... OK\n"), std::string::npos);

  // A failing source keeps the target that was there.
  ex.dir.Put("out/b.src", "old");
  ex.dir.Put("b.src", "7+(");
  ProgramRun failing = Quillop({"--quiet", "--out-dir=out", "lang.lng", "src", "b.src"}, "", d);
  EXPECT_EQ(failing.Status, Quillop({"lang.lng", "b.src", "one"}, "", d).Status);
  EXPECT_NE(failing.Status, 0);
  EXPECT_EQ(ReadFile(d + "/out/b.src"), "old");
  EXPECT_NE(failing.Err.find("b.src:1:4: error:"), std::string::npos) << failing.Err;
  // A source in the directory itself is never its own target.
  ProgramRun itself = Quillop({"--quiet", "--out-dir=.", "lang.lng", "src"}, "", d);
  EXPECT_EQ(itself.Status, 6);
  EXPECT_EQ(ReadFile(d + "/src"), ReadFile(kExamples + "sums.src"));
  // Nor is a target the file of the dump, of the trace or of standard output, which its
  // renaming into place would take away.
  for (std::string option : {"--dump=out/src", "--trace=out/src"}) {
    ex.dir.Put("out/src", "old");
    ex.dir.Put("b.src", "7+8");
    ProgramRun over = Quillop({"--out-dir=out", option, "lang.lng", "b.src", "src"}, "", d);
    EXPECT_EQ(over.Status, 6) << option;
    EXPECT_NE(over.Err.find("out/src, the target of 'src', is the file of " +
                            option.substr(0, option.find('='))),
              std::string::npos)
        << over.Err;
    EXPECT_EQ(ReadFile(d + "/out/b.src"), "old") << option << ": nothing is translated";
  }
  // Each source's trace file FILE.(base name) overwrites no input and no other output: the run
  // ends with 6 before anything is written, and a trace file it made to look at is removed.
  const struct {
    std::vector<std::string> args;
    std::string kept;  // the file that the trace would have overwritten
    std::string message;
  } traceClashes[] = {
      {{"--trace=src", "lang.lng", "c", "src.c"},
       "src.c",
       "src.c, the trace of 'c', is the source 'src.c'"},
      {{"--trace=lang", "lang.lng", "lng"},
       "lang.lng",
       "lang.lng, the trace of 'lng', is the language file"},
      {{"--trace=t", "-lt.lst", "lang.lng", "lst"},
       "t.lst",
       "t.lst, the trace of 'lst', is the listing"},
      {{"--trace=t", "--dump=t.src", "lang.lng", "src"},
       "",
       "t.src, the trace of 'src', is the file of --dump"},
      {{"--trace=t", "lang.lng", "c", "ln"}, "", "t.ln, the trace of 'ln', is the file of --trace"},
      {{"--trace=out/b", "lang.lng", "c", "b.c"},
       "out/b.c",
       "out/b.c, the trace of 'c', is the target of 'b.c'"},
      // Neither file is there before the run: the target would be renamed over the trace.
      {{"--trace=out/n", "lang.lng", "c", "n.c"},
       "",
       "out/n.c, the trace of 'c', is the target of 'n.c'"},
      {{"--trace=t", "lang.lng", "c", "lc"}, "", "t.c, the trace of 'c', is the trace of 'lc'"},
      // A link to no file: what it would make (the listing, a target) is not there to compare.
      {{"--trace=t", "-lnew.lst", "lang.lng", "dl"},
       "",
       "t.dl, the trace of 'dl', is a symbolic link to no file"},
      {{"--trace=t", "lang.lng", "c", "dt"},
       "",
       "t.dt, the trace of 'dt', is a symbolic link to no file"},
      // The listing is written while learning, before the dump or the trace is done with.
      {{"--dump=d", "-ld", "lang.lng", "c"}, "", "d, the listing, is the file of --dump"},
      {{"--trace=t", "-lt.ln", "lang.lng", "c"}, "", "t.ln, the listing, is the file of --trace"},
  };
  for (const auto& t : traceClashes) {
    TempDir dir;
    const std::string& e = dir.Path();
    dir.Put("lang.lng", ReadFile(kExamples + "sums.lng"));
    for (const char* name : {"src", "c", "lng", "lst", "b.c", "n.c", "src.c", "dl", "dt"})
      dir.Put(name, "1+2");
    ASSERT_EQ(mkdir((e + "/out").c_str(), 0777), 0);
    dir.Put("out/b.c", "old target");
    dir.Put("t.lst", "old listing");
    for (const char* name : {"t", "lang", "out/b", "out/n", "t.src", "d"}) dir.Put(name, "");
    RunProgram("/bin/ln", {"-s", "t", "t.ln"}, "", e);  // the trace of "ln" is FILE itself
    RunProgram("/bin/ln", {"-s", "t.c", "t.lc"}, "", e);
    RunProgram("/bin/ln", {"-s", "new.lst", "t.dl"}, "", e);
    RunProgram("/bin/ln", {"-s", "out/dt", "t.dt"}, "", e);
    const std::string kept = t.kept.empty() ? "" : ReadFile(e + "/" + t.kept);
    const std::string files = RunProgram("/bin/sh", {"-c", "find . | sort"}, "", e).Out;
    std::vector<std::string> args = {"--out-dir=out"};
    args.insert(args.end(), t.args.begin(), t.args.end());
    ProgramRun run = Quillop(args, "", e);
    EXPECT_EQ(run.Status, 6) << t.message << run.Err;
    EXPECT_EQ(run.Err, "quillop: " + t.message + "; nothing is translated\n");
    if (!t.kept.empty()) {
      EXPECT_EQ(ReadFile(e + "/" + t.kept), kept) << t.message;
    }
    EXPECT_EQ(RunProgram("/bin/sh", {"-c", "find . | sort"}, "", e).Out, files) << t.message;
  }

  // A listing that is a source is not written; a target that is the listing replaces it. Each
  // is said with a warning, and the targets are those of a run without -l.
  const struct {
    std::string listing, warning;
  } listings[] = {
      {"src",
       "src: warning: the listing is the same file as the source 'src'; no listing is "
       "written\n"},
      {"out/src",
       "out/src: warning: the target of 'src' is the same file as the listing, which "
       "it replaces\n"},
  };
  for (const auto& t : listings) {
    ex.dir.Put("src", ReadFile(kExamples + "sums.src"));
    ProgramRun run =
        Quillop({"--quiet", "--out-dir=out", "-l" + t.listing, "lang.lng", "src"}, "", d);
    EXPECT_EQ(run.Status, 0) << t.listing;
    EXPECT_EQ(run.Err, t.warning);
    EXPECT_EQ(ReadFile(d + "/src"), ReadFile(kExamples + "sums.src")) << t.listing;
    EXPECT_EQ(ReadFile(d + "/out/src"), ReadFile(d + "/single")) << t.listing;
  }

  // A target with a name as long as a directory takes is made and then replaced.
  const std::string longName(255, 'n');
  ex.dir.Put(longName, "4+5");
  for (int round = 1; round <= 2; ++round) {
    ProgramRun run = Quillop({"--quiet", "--out-dir=long", "lang.lng", longName}, "", d);
    EXPECT_EQ(run.Status, 0) << round << ": " << run.Err;
    EXPECT_EQ(ReadFile(d + "/long/" + longName), "4 5 + ") << round;
  }

  // A file named "-" is a source as "./-".
  ex.dir.Put("-", "4+5");
  ProgramRun hyphen = Quillop({"--quiet", "--out-dir=out", "lang.lng", "./-"}, "", d);
  EXPECT_EQ(hyphen.Status, 0) << hyphen.Err;
  EXPECT_EQ(ReadFile(d + "/out/-"), "4 5 + ");

  // A language that cannot be learnt: its status, nothing translated.
  ProgramRun unlearnt = Quillop({"--quiet", "--out-dir=none", "bad.lng", "src"}, "", d);
  EXPECT_EQ(unlearnt.Status, 43);
  EXPECT_NE(access((d + "/none/src").c_str(), F_OK), 0);

  const struct {
    std::vector<std::string> args;
    std::string message;
  } unusable[] = {
      {{"--out-dir=o", "lang.lng"}, "--out-dir needs at least one source"},
      {{"--out-dir=o", "lang.lng", "src", "sub/src"}, "would both be translated into o/src"},
      {{"--out-dir=o", "lang.lng", "a/x", "y", "b/x", "c/x"},
       "'a/x' and 'b/x' would both be translated into o/x"},
      {{"--jobs=2", "lang.lng", "src", "x"}, "'--jobs' is taken only with --out-dir"},
      {{"--out-dir=o", "--jobs=0", "lang.lng", "src"}, "N must be a number from 1 to 1024"},
      {{"--out-dir=o", "--jobs=2x", "lang.lng", "src"}, "N must be a number from 1 to 1024"},
      {{"--out-dir=o", "--report=r.html", "lang.lng", "src"}, "not taken with --out-dir"},
      {{"--quiet", "--out-dir=o", "lang.lng", "src", "-"}, "'-' cannot be a source"},
      {{"--out-dir=o", "lang.lng", "-"}, "write ./- for a file named -"},
  };
  for (const auto& t : unusable) {
    ProgramRun run = Quillop(t.args, "", d);
    EXPECT_EQ(run.Status, kExitUsage) << t.message;
    EXPECT_EQ(run.Out, "") << t.message;
    EXPECT_NE(run.Err.find(t.message), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << run.Err;
  }
}

// On a terminal a run of more than a second shows its progress on standard error and clears
// it at the end.
TEST(CliOutDir, ShowsProgressOnATerminal) {
  if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) to make a terminal";
  TempDir dir;
  std::string small;
  for (int k = 0; k < 1000; ++k)
    small += std::to_string(k) + " * (" + std::to_string(k % 7) + " + 2);\n";
  dir.Put("small.calc", small);
  // The last source is a FIFO that gets its text after two seconds: the run lasts that long
  // however fast the translation is (and however slow a sanitizer makes it).
  std::string command = "mkfifo slow.calc && { { sleep 2; cat small.calc >slow.calc; } & } && '" +
                        std::string(QUILLOP_BINARY) + "' --quiet --jobs=1 --out-dir=out '" +
                        kExamples + "calc.lng'";
  for (int k = 0; k < 4; ++k) {
    std::string name = "s" + std::to_string(k) + ".calc";
    ASSERT_EQ(symlink("small.calc", (dir.Path() + "/" + name).c_str()), 0);
    command += " " + name;
  }
  command += " slow.calc";
  ProgramRun run = RunProgram("/usr/bin/script", {"-qec", command, "/dev/null"}, "", dir.Path());
  EXPECT_EQ(run.Status, 0) << run.Out;
  size_t line = run.Out.find("\rquillop: ");
  ASSERT_NE(line, std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find(" of 5 sources, ", line), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find(" MB/s", line), std::string::npos) << run.Out;
  EXPECT_EQ(run.Out.substr(run.Out.size() - 4), "\r\033[K") << run.Out;
  EXPECT_EQ(ReadFile(dir.Path() + "/out/slow.calc"), ReadFile(dir.Path() + "/out/s0.calc"));
}

// A run into a directory that holds targets already: each target that translates is replaced
// by its new text, one that cannot be replaced (a directory is in its place) fails alone, and
// nothing else is left in the directory, whether its targets were there or not.
TEST(CliOutDir, TargetsThereAreReplacedOnlyBySuccesses) {
  ExampleDir ex;
  const std::string& d = ex.dir.Path();
  const struct {
    std::string name, text, want;  // want empty: no target is made
  } sources[] = {
      {"a.src", "1+2", "1 2 + "},
      {"b.src", "3+4+5", "3 4 + 5 + "},
      {"c.src", "6+(", ""},
      {"d.src", "7", "7 "},
  };
  std::vector<std::string> args = {"--quiet", "--out-dir=out", "--jobs=3", "lang.lng"};
  for (const auto& s : sources) {
    ex.dir.Put(s.name, "9");
    args.push_back(s.name);
  }
  ASSERT_EQ(Quillop(args, "", d).Status, 0);  // every target is there now
  for (const auto& s : sources) EXPECT_EQ(ReadFile(d + "/out/" + s.name), "9 ") << s.name;
  for (const auto& s : sources) ex.dir.Put(s.name, s.text);
  ProgramRun again = Quillop(args, "", d);
  EXPECT_EQ(again.Status, Quillop({"lang.lng", "c.src", "one"}, "", d).Status);
  for (const auto& s : sources) {
    EXPECT_EQ(ReadFile(d + "/out/" + s.name), s.want.empty() ? "9 " : s.want) << s.name;
  }
  EXPECT_EQ(RunProgram("/bin/sh", {"-c", "ls -A out"}, "", d).Out, "a.src\nb.src\nc.src\nd.src\n");

  // A directory in a target's place: that source fails with 6, the others are translated.
  ASSERT_EQ(unlink((d + "/out/b.src").c_str()), 0);
  ASSERT_EQ(mkdir((d + "/out/b.src").c_str(), 0777), 0);
  ex.dir.Put("c.src", "8");
  ProgramRun blocked = Quillop(args, "", d);
  EXPECT_EQ(blocked.Status, 6);
  EXPECT_NE(blocked.Err.find("out/b.src: cannot replace"), std::string::npos) << blocked.Err;
  EXPECT_EQ(ReadFile(d + "/out/c.src"), "8 ");
  EXPECT_EQ(RunProgram("/bin/sh", {"-c", "ls -A out"}, "", d).Out, "a.src\nb.src\nc.src\nd.src\n");
}

// The messages of --out-dir are coloured as a single run's are: on a terminal, unless NO_COLOR
// is set and not empty or TERM is dumb; never off a terminal.
TEST(CliOutDir, ColoursMessagesAsTheSingleRun) {
  if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) to make a terminal";
  ExampleDir ex;
  const std::string run = std::string("'") + QUILLOP_BINARY + "' --quiet ";
  const std::string red = "\033[1;31merror";
  const struct {
    std::string env;
    bool coloured;
  } cases[] = {
      {"TERM=xterm NO_COLOR=", true},
      {"TERM=xterm NO_COLOR=1", false},
      {"TERM=dumb NO_COLOR=", false},
  };
  for (const auto& t : cases) {
    for (const std::string& args :
         {std::string("lang.lng bad.src one"), std::string("--out-dir=out lang.lng bad.src")}) {
      ProgramRun shown =
          RunProgram("/usr/bin/script", {"-qec", "env " + t.env + " " + run + args, "/dev/null"},
                     "", ex.dir.Path());
      EXPECT_EQ(shown.Out.find(red) != std::string::npos, t.coloured)
          << t.env << " " << args << ": " << shown.Out;
      EXPECT_NE(shown.Out.find("bad.src:"), std::string::npos) << shown.Out;
    }
  }
  ProgramRun plain =
      Quillop({"--quiet", "--out-dir=out", "lang.lng", "bad.src"}, "", ex.dir.Path());
  EXPECT_EQ(plain.Err.find('\033'), std::string::npos) << plain.Err;
}

}  // namespace
