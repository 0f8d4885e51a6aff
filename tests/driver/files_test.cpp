// The program's files, end to end: one file named in two roles (also through a hard or a
// symbolic link) is never emptied, and an output that cannot be written is a failure.
#include "driver/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/support.h"

namespace {

const std::string kExamples = std::string(QUILLOP_SOURCE_DIR) + "/examples/";
const char kSumsTarget[] = "1 2 + 3 + ";

// A folder of its own per test, removed again.
class Folder {
 public:
  Folder() {
    char name[] = "/tmp/quillop-files-XXXXXX";
    path_ = mkdtemp(name) != nullptr ? name : "";
  }
  ~Folder() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void Copy(const std::string& from, const std::string& to) {
  std::ofstream(to, std::ios::binary) << ReadFile(from);
}

struct Outcomes {
  int Status;
  std::string Out, Err;
};

// Runs a shell command line in the folder, `$Q` being the program; what it prints is caught
// where the line does not redirect it.
Outcomes RunShell(const Folder& dir, const std::string& line) {
  std::string command = "cd '" + (dir / "") + "' && Q='" + QUILLOP_BINARY + "' && { " + line +
                        "; } >out.txt 2>>err.txt";
  int raw = std::system(command.c_str());
  Outcomes r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(dir / "out.txt"),
             ReadFile(dir / "err.txt")};
  unlink((dir / "out.txt").c_str());
  unlink((dir / "err.txt").c_str());
  return r;
}

// The four roles of a run, by their place on the command line.
enum Role { kLang, kSource, kTarget, kListing };

std::string CommandLine(const std::string (&names)[4]) {
  std::string line = "$Q " + names[kLang] + " " + names[kSource] + " " + names[kTarget];
  if (!names[kListing].empty()) line += " -l" + names[kListing];
  return line;
}

std::string Outcome(const std::string& lang, const char* transduce) {
  return "\nQuillop v0.12: Language file = '" + lang + "'\n\nLangLearn:\n ... OK\n\nTransduce:\n" +
         transduce;
}

enum Link { kSameName, kHardLink, kSymbolicLink };

struct SameFileCase {
  Role First, Second;  // the second role names the first one's file
  bool Refused;        // the run ends with 6 before anything is written
  const char* Err;     // part of what standard error says
};

// What happens when the second role reaches the first one's file. Whatever the role, the
// language file and the source keep every byte; a run that is not refused prints what it prints
// when the two roles name different files.
const SameFileCase kSameFiles[] = {
    {kLang, kSource, false, ""},  // both are only read
    {kLang, kTarget, true, "is the same file as the language file"},
    {kLang, kListing, false, "the listing is the same file as the language file; no listing"},
    {kSource, kTarget, true, "is the same file as the source file"},
    {kSource, kListing, false, "the listing is the same file as the source file; no listing"},
    // Two outputs: the target is written after the listing and replaces it, as it always did.
    {kTarget, kListing, false, "the target is the same file as the listing, which it replaces"},
};

TEST(Files, OneFileInTwoRolesIsNeverEmptied) {
  const std::string lang = ReadFile(kExamples + "sums.lng");
  const std::string source = ReadFile(kExamples + "sums.src");
  for (const SameFileCase& c : kSameFiles) {
    for (Link how : {kSameName, kHardLink, kSymbolicLink}) {
      Folder dir;
      std::string names[4] = {"sums.lng", "sums.src", "target.out", "listing.lst"};
      Copy(kExamples + "sums.lng", dir / names[kLang]);
      Copy(kExamples + "sums.src", dir / names[kSource]);
      if (c.First == kTarget) Copy(kExamples + "sums.src", dir / names[kTarget]);
      // The run with different files, for its standard output.
      std::string apart[4] = {names[0], names[1], names[2], names[3]};
      if (c.Second == kSource) {
        apart[kSource] = "copy.src";
        Copy(dir / names[c.First], dir / apart[kSource]);
      }
      Outcomes reference = RunShell(dir, CommandLine(apart));
      std::string label = "roles " + std::to_string(c.First) + " and " + std::to_string(c.Second) +
                          ", link kind " + std::to_string(how);
      if (how == kSameName) {
        names[c.Second] = names[c.First];
      } else {
        names[c.Second] = "link";
        int made = how == kHardLink ? link((dir / names[c.First]).c_str(), (dir / "link").c_str())
                                    : symlink(names[c.First].c_str(), (dir / "link").c_str());
        ASSERT_EQ(made, 0) << label;
      }
      Outcomes r = RunShell(dir, CommandLine(names));
      if (c.Refused) {
        EXPECT_EQ(r.Status, 6) << label;
        EXPECT_EQ(r.Out, Outcome(names[kLang], " ... Cannot create file.\n\n\n")) << label;
      } else {
        EXPECT_EQ(r.Status, reference.Status) << label;
        EXPECT_EQ(r.Out, reference.Out) << label;
      }
      EXPECT_NE(r.Err.find(c.Err), std::string::npos) << label << ": " << r.Err;
      EXPECT_EQ(ReadFile(dir / "sums.lng"), lang) << label;
      EXPECT_EQ(ReadFile(dir / "sums.src"), source) << label;
      if (c.First == kTarget) {
        EXPECT_EQ(ReadFile(dir / "target.out"), kSumsTarget) << label;
      }
    }
  }
}

// A target that would be the source or the language file is refused before it is emptied also
// when it is named by a path of its own, and a target that merely exists is still replaced.
TEST(Files, ExistingTargetIsEmptiedOnlyWhenItIsNoInput) {
  Folder dir;
  Copy(kExamples + "sums.lng", dir / "sums.lng");
  Copy(kExamples + "sums.src", dir / "sums.src");
  std::ofstream(dir / "target.out") << "an older and much longer target than the new one";
  Outcomes r = RunShell(dir, "$Q sums.lng sums.src target.out");
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(ReadFile(dir / "target.out"), kSumsTarget);
  r = RunShell(dir, "mkdir sub && $Q sums.lng sub/../sums.src ./sums.src");
  EXPECT_EQ(r.Status, 6);
  EXPECT_EQ(ReadFile(dir / "sums.src"), ReadFile(kExamples + "sums.src"));
}

// With standard output free of the console, "-" reads the source from standard input and writes
// the target to standard output; those streams are compared with the other files as well.
TEST(Files, StandardStreamsAreComparedToo) {
  Folder dir;
  Copy(kExamples + "sums.lng", dir / "sums.lng");
  Copy(kExamples + "sums.src", dir / "sums.src");
  const std::string source = ReadFile(kExamples + "sums.src");
  Outcomes r = RunShell(dir, "$Q --quiet sums.lng - target.out -lsums.src <sums.src");
  EXPECT_EQ(r.Status, 0);
  EXPECT_NE(r.Err.find("the listing is the same file as the source file"), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "target.out"), kSumsTarget);
  r = RunShell(dir, "$Q --quiet sums.lng sums.src - >>sums.src");
  EXPECT_EQ(r.Status, 6);
  EXPECT_NE(r.Err.find("the target file '-' is the same file as the source file"),
            std::string::npos);
  EXPECT_EQ(ReadFile(dir / "sums.src"), source);
  // Standard output that is an input, where the run's lines would be read back while it writes
  // them, or another output: 6 before anything is written, the inputs and the target as they
  // were.
  const std::string lang = ReadFile(kExamples + "sums.lng");
  const struct {
    const char* Line;
    const char* Input;
  } appended[] = {
      {"$Q sums.lng sums.src target.out >>sums.src", "source file"},
      {"ln -s sums.src link && $Q sums.lng link target.out >>sums.src", "source file"},
      {"$Q -d sums.lng sums.src target.out 1<>sums.lng", "language file"},
      {"$Q --out-dir=o sums.lng sums.src >>sums.lng", "language file"},
      {"cp sums.src a.src && $Q --out-dir=o sums.lng a.src sums.src >>sums.src",
       "source 'sums.src'"},
      // Standard output in the target or the listing: two writers in one file.
      {"$Q sums.lng sums.src /dev/stdout 1<>target.out", "target file"},
      {"$Q -l/dev/stdout sums.lng sums.src target.out 1<>list.txt", "listing"},
  };
  for (const auto& t : appended) {
    std::ofstream(dir / "target.out") << "old\n";
    unlink((dir / "link").c_str());
    r = RunShell(dir, t.Line);
    EXPECT_EQ(r.Status, 6) << t.Line;
    EXPECT_EQ(r.Err, std::string("quillop: standard output is the ") + t.Input +
                         " of the run; nothing is written\n");
    EXPECT_EQ(ReadFile(dir / "sums.src"), source) << t.Line;
    EXPECT_EQ(ReadFile(dir / "sums.lng"), lang) << t.Line;
    EXPECT_EQ(ReadFile(dir / "target.out"), "old\n") << t.Line;
  }
  r = RunShell(dir, "$Q --out-dir=o -l/dev/stdout sums.lng sums.src 1<>list.txt");
  EXPECT_EQ(r.Status, 6);
  EXPECT_EQ(r.Err,
            "quillop: /dev/stdout, the listing, is standard output; nothing is translated\n");
}

struct OptionOutputCase {
  const char* Line;  // $Q is the program; sums.lng and sums.src are the run's inputs
  int Status;
  const char* Err;  // part of what standard error says
};

// The files of the long options never overwrite an input either: a trace or a dump that would
// ends the run with 6 before anything is written, a report or a graph is left out. A device
// may serve in several roles, as it always could.
const OptionOutputCase kOptionOutputs[] = {
    {"$Q --trace=sums.src sums.lng sums.src target.out", 6,
     "'sums.src' for --trace is the source file of the run"},
    {"$Q --dump=sums.lng sums.lng sums.src target.out", 6,
     "'sums.lng' for --dump is the language file of the run"},
    {"ln -s sums.lng link && $Q --trace=link sums.lng sums.src target.out", 6,
     "'link' for --trace is the language file of the run"},
    {"$Q --quiet --trace=sums.src sums.lng - target.out <sums.src", 6,
     "'sums.src' for --trace is the source file of the run"},
    {"$Q --report=sums.src sums.lng sums.src target.out", 0,
     "sums.src: not written: it is the source file of the run"},
    {"ln sums.lng link && $Q --graph=link sums.lng sums.src target.out", 0,
     "link: not written: it is the language file of the run"},
    {"$Q --trace=/dev/null sums.lng /dev/null /dev/null -l/dev/null", 59, "Syntax error"},
    // With --out-dir every name after the language file is a source.
    {"cp sums.src a.src && $Q --quiet --out-dir=o --dump=sums.src sums.lng a.src sums.src", 6,
     "'sums.src' for --dump is the source file of the run"},
    {"cp sums.src a.src && $Q --out-dir=o --trace=sums.src sums.lng a.src -d sums.src", 6,
     "'sums.src' for --trace is the source file of the run"},
};

TEST(Files, OptionOutputsNeverOverwriteAnInput) {
  for (const OptionOutputCase& c : kOptionOutputs) {
    Folder dir;
    Copy(kExamples + "sums.lng", dir / "sums.lng");
    Copy(kExamples + "sums.src", dir / "sums.src");
    Outcomes r = RunShell(dir, c.Line);
    EXPECT_EQ(r.Status, c.Status) << c.Line;
    EXPECT_NE(r.Err.find(c.Err), std::string::npos) << c.Line << ": " << r.Err;
    EXPECT_EQ(r.Err.find("same file"), std::string::npos) << c.Line << ": " << r.Err;
    EXPECT_EQ(ReadFile(dir / "sums.lng"), ReadFile(kExamples + "sums.lng")) << c.Line;
    EXPECT_EQ(ReadFile(dir / "sums.src"), ReadFile(kExamples + "sums.src")) << c.Line;
  }
}

struct SharedOutputCase {
  const char* Line;  // $Q is the program; target.out holds "old" before the run
  int Status;
  const char* Err;    // part of what standard error says
  const char* File;   // the output that must come through whole
  const char* Holds;  // what that file begins with afterwards
};

// Nor does one output of the run overwrite another: a trace or a dump in the file of the
// target, the listing, standard output or the other option ends the run with 6 before anything
// is written; a report or a graph there is left out.
const SharedOutputCase kSharedOutputs[] = {
    {"$Q --trace=target.out sums.lng sums.src target.out", 6,
     "'target.out' for --trace is the target of the run", "target.out", "old\n"},
    // A link to no file: the file made through it is removed again, the link stays.
    {"ln -s new.out t.ln && $Q --trace=t.ln sums.lng sums.src new.out;"
     "s=$?; test -L t.ln && ! test -e new.out && echo kept >k; exit $s",
     6, "'t.ln' for --trace is the target of the run", "k", "kept"},
    {"ln -s target.out link && $Q --quiet --dump=link sums.lng sums.src target.out", 6,
     "'link' for --dump is the target of the run", "target.out", "old\n"},
    {"$Q --trace=target.out sums.lng - target.out <sums.src", 6,
     "'target.out' for --trace is the target of the run", "target.out", "old\n"},
    {"$Q --trace=list.lst sums.lng sums.src target.out -llist.lst", 6,
     "'list.lst' for --trace is the listing of the run", "target.out", "old\n"},
    {"$Q --trace=run.log --dump=run.log sums.lng sums.src target.out", 6,
     "'run.log' for --dump is the trace file of the run", "target.out", "old\n"},
    {"$Q --quiet --dump=run.log sums.lng sums.src - >run.log", 6,
     "'run.log' for --dump is the standard output of the run", "target.out", "old\n"},
    {"$Q --dump=run.log sums.lng sums.src target.out >run.log", 6,
     "'run.log' for --dump is the standard output of the run", "target.out", "old\n"},
    {"$Q --report=target.out sums.lng sums.src target.out", 0,
     "target.out: not written: it is the target of the run", "target.out", kSumsTarget},
    {"$Q --graph=run.log sums.lng sums.src target.out >run.log", 0,
     "run.log: not written: it is the standard output of the run", "run.log", "\nQuillop v0.12"},
    {"$Q --quiet --dump=run.log --graph=run.log sums.lng sums.src target.out", 0,
     "run.log: not written: it is the dump file of the run", "run.log", "Language name"},
    {"$Q --quiet --report=p.html --graph=p.html sums.lng sums.src target.out", 0,
     "p.html: not written: it is the report file of the run", "p.html", "<!DOCTYPE html>"},
};

TEST(Files, OutputsNeverShareAFile) {
  for (const SharedOutputCase& c : kSharedOutputs) {
    Folder dir;
    Copy(kExamples + "sums.lng", dir / "sums.lng");
    Copy(kExamples + "sums.src", dir / "sums.src");
    std::ofstream(dir / "target.out") << "old\n";
    Outcomes r = RunShell(dir, c.Line);
    EXPECT_EQ(r.Status, c.Status) << c.Line;
    EXPECT_NE(r.Err.find(c.Err), std::string::npos) << c.Line << ": " << r.Err;
    std::string held = ReadFile(dir / c.File);
    EXPECT_EQ(held.substr(0, strlen(c.Holds)), c.Holds) << c.Line;
    EXPECT_EQ(held.find('\0'), std::string::npos) << c.Line << ": bytes of two outputs mixed";
  }
}

struct LostOutputCase {
  const char* Label;
  const char* Line;  // a shell line; $Q is the program, target.out its target
  int Status;
  const char* Err;     // part of what standard error says
  const char* Target;  // what the target holds afterwards
};

// Standard output or the listing cannot be written: the run says so once and ends with 5 unless
// it failed before, and the target is written all the same. A report or a graph that cannot be
// written is told with the reason and changes no status.
const LostOutputCase kLostOutputs[] = {
    {"a full disk", "$Q sums.lng sums.src target.out >/dev/full", 5,
     "standard output could not be written: No space left on device", kSumsTarget},
    {"a closed descriptor", "$Q sums.lng sums.src target.out >&-", 5,
     "standard output could not be written: Bad file descriptor", kSumsTarget},
    {"closed standard input and output", "$Q sums.lng sums.src target.out <&- >&-", 5,
     "standard output could not be written: Bad file descriptor", kSumsTarget},
    // More than a pipe holds, for a reader that reads nothing.
    {"a broken pipe",
     "{ $Q -d pascal.lng pascal.src target.out; echo $? >status; } 2>>err.txt | true", 5,
     "standard output could not be written: Broken pipe", nullptr},
    // The dump alone is less than a pipe holds with --out-dir: the lines of 600 sources add the
    // rest, so that the reader is surely gone before the last write.
    {"a broken pipe with --out-dir",
     "for i in $(seq 600); do cp pascal.src x$i.src; done; "
     "{ $Q -d --out-dir=o pascal.lng x*.src; echo $? >status; } 2>>err.txt | true",
     5, "standard output could not be written: Broken pipe", nullptr},
    {"a full disk with --out-dir", "$Q --out-dir=o sums.lng sums.src >/dev/full", 5,
     "standard output could not be written: No space left on device", nullptr},
    {"a full listing", "$Q sums.lng sums.src target.out -l/dev/full", 5,
     "the listing could not be written: No space left on device", kSumsTarget},
    {"an earlier failure keeps its status", "$Q sums.lng bad.src target.out >/dev/full", 59,
     "standard output could not be written", "1 "},
    {"a target that cannot be created keeps 6", "$Q sums.lng sums.src no/target.out >/dev/full", 6,
     "standard output could not be written", nullptr},
    {"the usage text", "$Q -? >/dev/full", 5, "standard output could not be written", nullptr},
    {"the help text", "$Q --help >&-", 5, "standard output could not be written", nullptr},
    {"a full graph", "$Q --quiet --graph=/dev/full sums.lng sums.src target.out", 0,
     "/dev/full: the graph could not be written: File write error: No space left on device",
     kSumsTarget},
};

TEST(Files, LostOutputIsAFailure) {
  for (const LostOutputCase& c : kLostOutputs) {
    Folder dir;
    for (const char* name : {"sums.lng", "sums.src", "pascal.lng", "pascal.src"}) {
      Copy(kExamples + name, dir / name);
    }
    std::ofstream(dir / "bad.src") << "1 + + 2";
    Outcomes r = RunShell(dir, c.Line);
    if (access((dir / "status").c_str(), F_OK) == 0) r.Status = std::stoi(ReadFile(dir / "status"));
    EXPECT_EQ(r.Status, c.Status) << c.Label;
    size_t at = r.Err.find(c.Err);
    EXPECT_NE(at, std::string::npos) << c.Label << ": " << r.Err;
    EXPECT_EQ(r.Err.find(c.Err, at + 1), std::string::npos) << c.Label << ": said twice";
    if (c.Target != nullptr) {
      EXPECT_EQ(ReadFile(dir / "target.out"), c.Target) << c.Label;
    }
  }
}

// Outputs that can be written, a pipe among them, say nothing on standard error.
TEST(Files, WrittenOutputsSayNothing) {
  Folder dir;
  Copy(kExamples + "sums.lng", dir / "sums.lng");
  Copy(kExamples + "sums.src", dir / "sums.src");
  Outcomes direct = RunShell(dir, "$Q sums.lng sums.src target.out -llisting.lst");
  Outcomes piped = RunShell(dir, "$Q sums.lng sums.src target.out -llisting.lst | cat");
  EXPECT_EQ(direct.Status, 0);
  EXPECT_EQ(piped.Status, 0);
  EXPECT_EQ(direct.Err + piped.Err, "");
  EXPECT_EQ(piped.Out, direct.Out);
  EXPECT_NE(ReadFile(dir / "listing.lst"), "");
}

// A trace many times the console's buffer reaches standard output whole, in a file and through a
// pipe, as the file of --trace has it.
TEST(Files, LargeTracesGoOutWhole) {
  Folder dir;
  Copy(kExamples + "sums.lng", dir / "sums.lng");
  std::string source = "1";
  for (int i = 0; i < 100000; ++i) source += "+1";
  std::ofstream(dir / "long.src") << source << "\n";
  Outcomes direct = RunShell(dir, "$Q sums.lng long.src target.out");
  Outcomes piped = RunShell(dir, "$Q sums.lng long.src target.out | cat");
  Outcomes traced = RunShell(dir, "$Q --trace=trace.txt sums.lng long.src target.out");
  EXPECT_EQ(direct.Status, 0);
  EXPECT_EQ(piped.Status, 0);
  EXPECT_EQ(traced.Status, 0);
  EXPECT_EQ(direct.Err + piped.Err + traced.Err, "");
  EXPECT_GT(direct.Out.size(), size_t{4} << 20);
  EXPECT_TRUE(piped.Out == direct.Out);
  EXPECT_TRUE(ReadFile(dir / "trace.txt") == direct.Out);
  EXPECT_EQ(direct.Out.substr(direct.Out.size() - 8), " ... OK\n");
}

}  // namespace
