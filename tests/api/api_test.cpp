// The public interface: every input and output kind against the command, failures as values,
// one learnt language on many threads, and the C interface over it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "quillop/quillop.h"
#include "quillop/quillop.hpp"
#include "support/support.h"

namespace {

// Ends with a slash, so a test appends a bare file name to it. QUILLOP_SOURCE_DIR is a macro that
// must expand to a string the constructor takes.
const std::string kExamples = std::string(QUILLOP_SOURCE_DIR) + "/examples/";
// Each name stands for a pair of files in that folder: name.lng holds the language and name.src a
// source written in it.
const char* const kExampleNames[] = {"sums", "calc", "facts", "dangling", "pascal"};

// What the command gives for a language and a source: status, target, and the two phases'
// console text without their outcome lines.
struct CommandResult {
  int Status;
  // Learning and Translating are slices of the command's standard output. Dump is the content of
  // the file given with --dump, so it never mixes with those two.
  std::string Target, Learning, Translating, Dump;
};

// The language must load: the slicing below needs both phase headings and the " ... OK" that ends
// the learning phase, and erase throws std::out_of_range when rfind finds nothing. The translation
// itself may fail, and the thread test uses that for its broken sources.
CommandResult RunCommand(const std::string& lang, const std::string& sourceText) {
  TempDir dir;
  std::string source = dir.Put("source", sourceText);
  ProgramRun run = RunProgram(
      QUILLOP_BINARY, {"--dump=" + dir.Path() + "/dump", lang, source, dir.Path() + "/target"});
  // The two console texts start empty and are cut out of run.Out below. The files are read here,
  // while dir is still alive.
  CommandResult r{run.Status, ReadFile(dir.Path() + "/target"), "", "",
                  ReadFile(dir.Path() + "/dump")};
  // The output is laid out as learnHead, learning text, " ... OK", runHead, translating text, "
  // ... " and the outcome. The leading newlines tie both headings to the start of a line.
  const std::string learnHead = "\nLangLearn:\n", runHead = "\nTransduce:\n";
  // learn is moved past its heading while trans stays at the start of the next one, so trans -
  // learn is exactly the length of the text between the two headings.
  size_t learn = run.Out.find(learnHead) + learnHead.size();
  size_t trans = run.Out.find(runHead);
  r.Learning = run.Out.substr(learn, trans - learn);
  // rfind takes the last match, so the same characters inside the trace itself would be kept.
  // Everything from the outcome to the end of the slice goes.
  r.Learning.erase(r.Learning.rfind(" ... OK\n"));
  r.Translating = run.Out.substr(trans + runHead.size());
  // Only the separator is searched for, because the words after it depend on whether the
  // translation succeeded.
  r.Translating.erase(r.Translating.rfind(" ... "));
  return r;
}

// One command run per example is the reference for nine translations through the library, three
// input kinds times three output kinds. Status, target and trace are compared for each, and the
// learning trace and dump once per language.
TEST(ApiTranslate, EveryInputAndOutputGivesWhatTheCommandGives) {
  // All five languages stay learnt together: each has a store of its own.
  std::vector<quillop::Language> langs(std::size(kExampleNames));
  for (size_t i = 0; i < langs.size(); ++i) {
    const std::string name = kExampleNames[i];
    const std::string langPath = kExamples + name + ".lng";
    const std::string source = ReadFile(kExamples + name + ".src");
    CommandResult want = RunCommand(langPath, source);
    ASSERT_EQ(want.Status, 0) << name;

    std::string learning;
    quillop::LearnOptions options;
    // The sink appends to the caller's string, so learning has to outlive the learnFile call that
    // writes to it.
    options.sinks.trace = quillop::appendTo(learning);
    quillop::Outcome learnt = langs[i].learnFile(langPath, options);
    ASSERT_TRUE(learnt.ok()) << name << ": " << learnt.message;
    EXPECT_TRUE(langs[i].learnt());
    EXPECT_EQ(learning, want.Learning) << name;
    std::string dump;
    EXPECT_EQ(langs[i].dump(quillop::appendTo(dump)), 0);
    EXPECT_EQ(dump, want.Dump) << name;

    TempDir dir;
    const std::string sourcePath = dir.Put("source", source);
    for (int inKind = 0; inKind < 3; ++inKind) {
      for (int outKind = 0; outKind < 3; ++outKind) {
        // Built anew on each pass, since reading a stream uses it up and the next output kind
        // would otherwise find it at its end.
        std::istringstream stream(source);
        quillop::Input in = inKind == 0   ? quillop::Input::file(sourcePath)
                            : inKind == 1 ? quillop::Input::text(source)
                                          : quillop::Input::stream(stream);
        std::string text;
        std::ostringstream sink;
        const std::string targetPath = dir.Path() + "/target";
        quillop::Output out = outKind == 0   ? quillop::Output::file(targetPath)
                              : outKind == 1 ? quillop::Output::text(text)
                                             : quillop::Output::stream(sink);
        std::string trace;
        quillop::Sinks sinks;
        sinks.trace = quillop::appendTo(trace);
        quillop::Outcome done = quillop::translate(langs[i], in, out, sinks);
        // Only the place that belongs to outKind is read; the other two stay unused on this pass.
        // With outKind 0 the same path is written once for each input kind.
        std::string got = outKind == 0 ? ReadFile(targetPath) : outKind == 1 ? text : sink.str();
        // The two digits name the failing pair: "sums 12" is the text input (1) written to the
        // stream output (2).
        EXPECT_EQ(done.status, 0) << name << " " << inKind << outKind;
        EXPECT_EQ(got, want.Target) << name << " " << inKind << outKind;
        EXPECT_EQ(trace, want.Translating) << name << " " << inKind << outKind;
      }
    }
  }
}

// Redirects the process's standard output and error into a file while it lives.
class StandardStreamsCaught {
 public:
  // Both streams are flushed first, so that text buffered before the redirection still reaches the
  // real streams and does not count as caught.
  StandardStreamsCaught() {
    fflush(stdout);
    fflush(stderr);
    // The duplicates keep the original streams reachable, because dup2 below closes what 1 and 2
    // referred to.
    out_ = dup(1);
    err_ = dup(2);
    // Opened once for both streams: descriptors 1 and 2 then share one file offset, so output on
    // one continues after the other and does not overwrite it. Closing fd afterwards leaves those
    // two open.
    int fd = open(file_.Path().c_str(), O_WRONLY);
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
  }
  // Restores the streams also when an ASSERT leaves the test early, before Release was called by
  // hand.
  ~StandardStreamsCaught() { Release(); }
  // May be called more than once: the first call puts the streams back, a later one, such as the
  // destructor's, only reads the file again. Tests call it directly to get the text that was
  // caught.
  std::string Release() {
    if (out_ >= 0) {
      // Must come before dup2, or text still in the buffers would go to the restored streams and
      // be missing from what is returned.
      fflush(stdout);
      fflush(stderr);
      dup2(out_, 1);
      dup2(err_, 2);
      close(out_);
      close(err_);
      // Marks the streams as restored, so that a second call does not close descriptor numbers
      // that may since belong to something else.
      out_ = err_ = -1;
    }
    return file_.Read();
  }

 private:
  // As a member it exists before the constructor's body opens it and is destroyed only after the
  // destructor's body has run Release.
  TempFile file_;
  int out_ = -1, err_ = -1;
};

// Walks through the failures one by one while the process's streams are caught. No sinks are set,
// so the returned Outcome is the only report, and the last check demands that the caught text is
// empty.
TEST(ApiOutcome, FailuresAreValuesAndNothingIsPrinted) {
  const std::string sums = ReadFile(kExamples + "sums.lng");
  StandardStreamsCaught caught;
  quillop::Language missing;
  quillop::Outcome o = missing.learnFile("no/such.lng");
  EXPECT_EQ(o.status, 3);
  EXPECT_FALSE(missing.learnt());
  ASSERT_FALSE(o.diagnostics.empty());
  EXPECT_EQ(o.diagnostics[0].file, "no/such.lng");
  EXPECT_NE(o.diagnostics[0].text.find("cannot open"), std::string::npos) << o.diagnostics[0].text;
  // Not learnt: translating is refused.
  std::string target;
  EXPECT_EQ(
      quillop::translate(missing, quillop::Input::text("1"), quillop::Output::text(target)).status,
      72);

  quillop::Language broken;
  o = broken.learnText("[Language]\nLookahead = 9\n", "broken.lng");
  EXPECT_EQ(o.status, 43);
  EXPECT_EQ(o.message, quillop::statusMessage(43));
  ASSERT_FALSE(o.diagnostics.empty());
  EXPECT_EQ(o.diagnostics[0].file, "broken.lng");
  EXPECT_EQ(o.diagnostics[0].line, 2);

  quillop::Language lang;
  ASSERT_TRUE(lang.learnText(sums).ok());
  // A syntax error on the second line: its place, and the target so far.
  o = quillop::translate(lang, quillop::Input::text("1+\n(2", "in.txt"),
                         quillop::Output::text(target));
  EXPECT_EQ(o.status, 60);
  ASSERT_FALSE(o.diagnostics.empty());
  EXPECT_EQ(o.diagnostics[0].file, "in.txt");
  EXPECT_EQ(o.diagnostics[0].line, 2);
  // The second line is "(2", two characters, so the place after them, where the text ends too
  // early, is column 3.
  EXPECT_EQ(o.diagnostics[0].column, 3);
  // Operands are written as they are read and each operator after its second operand. Both numbers
  // are out when the error is met, but no plus is, because the bracket was never closed.
  EXPECT_EQ(target, "1 2 ");
  o = quillop::translate(lang, quillop::Input::file("no/such.src"), quillop::Output::text(target));
  EXPECT_EQ(o.status, 3);
  // A language learnt again replaces the one before.
  EXPECT_EQ(lang.learnText("[Language]\nLookahead = 9\n").status, 43);
  // The sums language learnt earlier is gone although the new learning failed: a failure does not
  // fall back to the previous content.
  EXPECT_FALSE(lang.learnt());
  EXPECT_EQ(caught.Release(), "");
}

// The messages sink gets exactly what the command prints on standard error, for failures of
// either phase and for a language that loads with warnings.
TEST(ApiOutcome, MessagesAreTheCommandsStandardError) {
  // For each case the command runs once, and the library twice, first with plain and then with
  // coloured messages. The plain text must equal the command's standard error, and the coloured
  // one must equal it once the escape sequences are removed.
  const std::string sums = ReadFile(kExamples + "sums.lng");
  const struct {
    std::string lang, source;
    // Rows that leave it out get false. The first and third rows have the same language and source
    // and differ only in this flag.
    bool listingIsLanguage = false;  // -l names the language file itself: a warning at once
  } cases[] = {
      {sums, "1+2+3", true},
      {sums, "1+(2\n"},
      {sums, "1+2+3"},
      {sums, "1+$"},
      {"[Language]\nLookahead = 9\n", "1"},
      {sums.substr(0, sums.find("[Productions]")) +
           "[Productions]\nExpr ::= [Expr](plus)\n[Keywords]\n",
       "1"},
  };
  // Gathered over the cases and checked once at the end, because a case without messages gives an
  // empty text with colour as well as without.
  bool anyColoured = false;
  for (const auto& t : cases) {
    TempDir dir;
    std::string lang = dir.Put("lang.lng", t.lang), source = dir.Put("src", t.source);
    std::vector<std::string> args = {lang, source, dir.Path() + "/out"};
    if (t.listingIsLanguage) args.push_back("-l" + lang);
    ProgramRun run = RunProgram(QUILLOP_BINARY, args);
    // One string takes the messages of both phases in order, as the command's standard error does.
    std::string messages;
    quillop::LearnOptions options;
    if (t.listingIsLanguage) options.listingFile = lang;
    options.sinks.messages = quillop::appendTo(messages);
    quillop::Language l;
    quillop::Outcome o = l.learnFile(lang, options);
    // Copied now because o is overwritten by the outcome of the translation, and the checks below
    // need the diagnostics of both phases.
    std::vector<quillop::Diagnostic> all = o.diagnostics;
    // When learning fails, its outcome stays in o, and its status is the one compared with the
    // command's.
    if (o.ok()) {
      quillop::Sinks sinks;
      sinks.messages = quillop::appendTo(messages);
      o = quillop::translate(l, quillop::Input::file(source),
                             quillop::Output::file(dir.Path() + "/out2"), sinks);
      all.insert(all.end(), o.diagnostics.begin(), o.diagnostics.end());
    }
    EXPECT_EQ(o.status, run.Status) << t.source;
    EXPECT_EQ(messages, run.Err) << t.source;
    EXPECT_EQ(ReadFile(dir.Path() + "/out2"), ReadFile(dir.Path() + "/out")) << t.source;
    // Each diagnostic is one message of the text, with its place.
    for (const quillop::Diagnostic& d : all) {
      std::string where = d.file;
      if (d.line > 0) where.append(":").append(std::to_string(d.line));
      if (d.column > 0) where.append(":").append(std::to_string(d.column));
      where.append(": ");
      EXPECT_NE(messages.find(where), std::string::npos) << where;
      EXPECT_NE(messages.find(d.text), std::string::npos) << d.text;
    }
    // Neither side may be silent alone: text on standard error without a diagnostic fails here, as
    // does a diagnostic without text.
    EXPECT_EQ(all.empty(), run.Err.empty()) << t.source;
    // With colour asked for, the same text with escape sequences around its parts; the
    // diagnostics stay plain.
    std::string coloured;
    // The same options are used again, so the listing setting stays as it was and only the sink
    // and the colour change.
    options.sinks.messages = quillop::appendTo(coloured);
    options.sinks.colour = true;
    quillop::Language again;
    quillop::Outcome c = again.learnFile(lang, options);
    std::vector<quillop::Diagnostic> plain = c.diagnostics;
    if (c.ok()) {
      c = quillop::translate(again, quillop::Input::file(source),
                             quillop::Output::file(dir.Path() + "/out3"), options.sinks);
      plain.insert(plain.end(), c.diagnostics.begin(), c.diagnostics.end());
    }
    anyColoured = anyColoured || coloured != messages;
    std::string stripped;
    for (size_t i = 0; i < coloured.size(); ++i) {
      // A sequence runs from escape and bracket to the next m. i is set on that m and the loop's
      // own ++i steps past it, so a sequence such as escape, "[1m" drops four characters.
      if (coloured.compare(i, 2, "\033[") == 0) {
        i = coloured.find('m', i);
        continue;
      }
      stripped += coloured[i];
    }
    EXPECT_EQ(stripped, messages) << t.source;
    // Colour belongs to the messages sink alone; the texts handed back as values must not carry an
    // escape character even in the coloured run.
    for (const quillop::Diagnostic& d : plain) EXPECT_EQ(d.text.find('\033'), std::string::npos);
  }
  EXPECT_TRUE(anyColoured);
}

// A target written to an open descriptor: at its offset, the descriptor left open, the checks
// of a named target on the file it reaches, and its name in the messages.
TEST(ApiTranslate, ADescriptorTakesTheTargetWhereItStands) {
  quillop::Language lang;
  ASSERT_TRUE(lang.learnFile(kExamples + "sums.lng").ok());
  TempDir dir;
  const std::string out = dir.Put("out", "kept\n");
  const std::string source = dir.Put("src", "1+2");
  // With O_APPEND the target lands after the five bytes already in the file, and the file is not
  // emptied as a plain rewrite would do.
  int fd = open(out.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  quillop::Outcome o = quillop::translate(lang, quillop::Input::file(source),
                                          quillop::Output::descriptor(fd, "named"));
  EXPECT_EQ(o.status, 0) << o.message;
  // write returns 1 only on an open descriptor, so this shows that translate did not close the one
  // it was lent. The mark also shows in the file that nothing was written after the target.
  EXPECT_EQ(write(fd, "!", 1), 1);  // still open
  close(fd);
  EXPECT_EQ(ReadFile(out), "kept\n1 2 + !");

  // Each row opens its own descriptor from the source's path: one gives an invalid number, the
  // other a second way into the source file. The latter goes by the name "named", so the clash can
  // only be found from the file behind the descriptor.
  const struct {
    int (*open)(const std::string& source);
    std::string said;
  } refused[] = {
      {[](const std::string&) { return -1; }, "cannot write 'named'"},
      {[](const std::string& src) { return ::open(src.c_str(), O_WRONLY | O_APPEND); },
       "the target file 'named' is the same file as the source file"},
  };
  for (const auto& t : refused) {
    int to = t.open(source);
    std::string messages;
    quillop::Sinks sinks;
    sinks.messages = quillop::appendTo(messages);
    o = quillop::translate(lang, quillop::Input::file(source),
                           quillop::Output::descriptor(to, "named"), sinks);
    // The caller still owns the descriptor after a refusal; the row that gives -1 has nothing to
    // close.
    if (to >= 0) close(to);
    EXPECT_EQ(o.status, 6) << t.said;
    EXPECT_NE(messages.find(t.said), std::string::npos) << messages;
    // The source is unchanged, so the refusal came before a first byte was appended to it.
    EXPECT_EQ(ReadFile(source), "1+2") << t.said;
  }
}

// The prepared run program goes with what was learnt: a language learnt again, moved or given
// up translates by what it holds now, never by what it held before.
TEST(ApiTranslate, ALanguageLearntAgainRunsWhatItLearntLast) {
  const std::string sumsSource = ReadFile(kExamples + "sums.src");
  const std::string calcSource = ReadFile(kExamples + "calc.src");
  CommandResult sums = RunCommand(kExamples + "sums.lng", sumsSource);
  CommandResult calc = RunCommand(kExamples + "calc.lng", calcSource);
  ASSERT_EQ(sums.Status, 0);
  ASSERT_EQ(calc.Status, 0);
  // Clears target first, so that text left from an earlier call cannot pass for the result of this
  // one.
  auto run = [](const quillop::Language& l, const std::string& source, std::string& target) {
    target.clear();
    return quillop::translate(l, quillop::Input::text(source), quillop::Output::text(target))
        .status;
  };
  std::string target;
  quillop::Language lang;
  ASSERT_TRUE(lang.learnFile(kExamples + "sums.lng").ok());
  EXPECT_EQ(run(lang, sumsSource, target), 0);
  EXPECT_EQ(target, sums.Target);
  // Learnt into the same object that has just translated sums, so a run program kept from before
  // would show up in the next target.
  ASSERT_TRUE(lang.learnFile(kExamples + "calc.lng").ok());
  EXPECT_EQ(run(lang, calcSource, target), calc.Status);
  EXPECT_EQ(target, calc.Target);
  // The new object must translate without learning again. From here on only moved is used.
  quillop::Language moved = std::move(lang);
  EXPECT_EQ(run(moved, calcSource, target), calc.Status);
  EXPECT_EQ(target, calc.Target);
  // A failed learning leaves nothing to run.
  EXPECT_EQ(moved.learnText("[Language]\nLookahead = 9\n").status, 43);
  // Calc worked in this object two steps earlier; after the failed learning it is refused with 72,
  // like a language that was never learnt.
  EXPECT_EQ(run(moved, calcSource, target), 72);
  ASSERT_TRUE(moved.learnFile(kExamples + "sums.lng").ok());
  EXPECT_EQ(run(moved, sumsSource, target), 0);
  EXPECT_EQ(target, sums.Target);
}

// One learnt language, 8 threads of 100 translations each over sources that succeed and fail:
// every target and status is the command's.
TEST(ApiThreads, OneLanguageServesEightThreads) {
  const std::string langPath = kExamples + "pascal.lng";
  const std::string source = ReadFile(kExamples + "pascal.src");
  // The whole program, its first half, the program followed by its own first 40 characters, and a
  // single letter.
  const std::vector<std::string> sources = {source, source.substr(0, source.size() / 2),
                                            source + source.substr(0, 40), "x"};
  std::vector<CommandResult> want;
  // The references are made by the command before any thread starts, so the threads only read
  // them.
  for (const std::string& s : sources) want.push_back(RunCommand(langPath, s));
  quillop::Language lang;
  ASSERT_TRUE(lang.learnFile(langPath).ok());
  constexpr int kThreads = 8, kRuns = 100;
  // One slot per thread, each written by its own thread only, so no lock is needed. The threads
  // just count, and the expectations are checked after the join.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < kRuns; ++k) {
        // Thread 0 starts with source 0 and thread 1 with source 1, so neighbouring threads work
        // on different sources. With four sources, 100 runs take each thread through each of them
        // 25 times.
        size_t pick = static_cast<size_t>(t + k) % sources.size();
        std::string target, trace;
        quillop::Sinks sinks;
        sinks.trace = quillop::appendTo(trace);
        quillop::Outcome o = quillop::translate(lang, quillop::Input::text(sources[pick]),
                                                quillop::Output::text(target), sinks);
        if (o.status != want[pick].Status || target != want[pick].Target ||
            trace != want[pick].Translating) {
          ++mismatches[t];
        }
      }
    });
  }
  // Joining comes before the counters are read, and also before lang, want and sources, which the
  // threads use by reference, go out of scope.
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

// The sink for the C interface: user is the std::string to append to. The size is passed on, so
// data need not end with a zero and may contain one.
void Collect(void* user, const char* data, size_t size) {
  static_cast<std::string*>(user)->append(data, size);
}

TEST(ApiC, LearnsTranslatesAndReportsThroughHandles) {
  const std::string sums = ReadFile(kExamples + "sums.lng");
  EXPECT_STREQ(quillop_version(), QUILLOP_VERSION);
  EXPECT_STREQ(quillop_status_text(60), quillop::statusMessage(60).c_str());
  quillop_language* lang = quillop_language_new();
  ASSERT_NE(lang, nullptr);
  quillop_outcome* outcome = nullptr;
  ASSERT_EQ(quillop_learn_text(lang, sums.data(), sums.size(), "sums.lng", &outcome), 0);
  EXPECT_EQ(quillop_outcome_status(outcome), 0);
  EXPECT_EQ(quillop_outcome_count(outcome), 0u);
  // The same pointer receives the outcome of a later call, so this one is given back first.
  quillop_outcome_free(outcome);

  char* target = nullptr;
  size_t size = 0;
  // 5 is the length of "1+2+3". The last argument is null because the outcome is not wanted here;
  // the status still comes back as the return value.
  ASSERT_EQ(quillop_translate_text(lang, "1+2+3", 5, &target, &size, nullptr), 0);
  EXPECT_EQ(std::string(target, size), "1 2 + 3 + ");
  // A zero follows the text and is not counted in size, so the target can also be used as a C
  // string.
  EXPECT_EQ(target[size], '\0');
  quillop_free(target);

  std::string written, trace;
  EXPECT_EQ(
      quillop_translate(lang, "1+(2", 4, "in.txt", Collect, &written, Collect, &trace, &outcome),
      60);
  // The part of the target made before the error reaches the sink although the call returns 60.
  EXPECT_EQ(written, "1 2 ");
  EXPECT_NE(trace.find("--- checking term"), std::string::npos);
  EXPECT_EQ(quillop_outcome_status(outcome), 60);
  EXPECT_STREQ(quillop_outcome_message(outcome), quillop_status_text(60));
  ASSERT_GE(quillop_outcome_count(outcome), 1u);
  int severity = -1;
  const char* file = nullptr;
  const char* text = nullptr;
  long line = 0, column = 0;
  EXPECT_EQ(quillop_outcome_diagnostic(outcome, 0, &severity, &file, &line, &column, &text), 0);
  EXPECT_EQ(severity, QUILLOP_ERROR);
  EXPECT_STREQ(file, "in.txt");
  EXPECT_EQ(line, 1);
  // "1+(2" has four characters, so the missing bracket is noticed at column 5, just after them.
  EXPECT_EQ(column, 5);
  // Indexes start at 0, so the count itself is the first one out of range. It gives 83, and the
  // places for the results may then be null.
  EXPECT_EQ(quillop_outcome_diagnostic(outcome, quillop_outcome_count(outcome), nullptr, nullptr,
                                       nullptr, nullptr, nullptr),
            83);
  quillop_outcome_free(outcome);

  // Missing handles and pointers are statuses, not crashes.
  EXPECT_EQ(quillop_learn_file(nullptr, "x", nullptr), 72);
  EXPECT_EQ(quillop_learn_file(lang, nullptr, nullptr), 34);
  EXPECT_EQ(quillop_translate_text(lang, "1", 1, nullptr, &size, nullptr), 34);
  EXPECT_EQ(quillop_translate_file(nullptr, "a", "b", nullptr), 72);

  TempDir dir;
  std::string src = dir.Put("in", "4+5");
  EXPECT_EQ(quillop_translate_file(lang, src.c_str(), (dir.Path() + "/out").c_str(), nullptr), 0);
  EXPECT_EQ(ReadFile(dir.Path() + "/out"), "4 5 + ");
  quillop_language_free(lang);
}

}  // namespace

// quillop::run against the command for the same files: the console is its standard output and
// the messages its standard error, byte for byte, with the same status, target, listing and
// dump, and the inputs left as they were.
TEST(ApiRun, GivesWhatTheCommandGives) {
  const std::string sums = ReadFile(kExamples + "sums.lng");
  const std::string pascal = ReadFile(kExamples + "pascal.lng");
  const std::string pascalSource = ReadFile(kExamples + "pascal.src");
  // Lookahead not set: a warning.
  std::string warned = sums;
  // Cuts the whole line, its newline included. The example must contain exactly this text, or
  // erase throws.
  warned.erase(warned.find("Lookahead = 1\n"), strlen("Lookahead = 1\n"));
  enum Target { kTarget, kIsSource, kIsLanguage, kNone };
  // The rows are filled by position, so the order of the fields matters. In "target is the source"
  // the four false values are dump to quiet, true is warnings, the next false is dumpFile, and
  // kIsSource is the target.
  const struct Case {
    const char* what;
    std::string lang, source;
    bool dump = false, listing = false, listingIsSource = false, quiet = false;
    bool warnings = true, dumpFile = false;
    Target target = kTarget;
  } cases[] = {
      {"plain", sums, "1+2+3"},
      {"dump and listing", sums, "1+2+3", true, true},
      {"dump into a file of its own", pascal, pascalSource, true, false, false, false, true, true},
      {"no console: no trace, the same target", pascal, pascalSource, true, true, false, true},
      {"listing is the source", sums, "1+2", false, true, true},
      {"target is the source", sums, "1+2", false, false, false, false, true, false, kIsSource},
      {"target is the language", sums, "1+2", false, false, false, false, true, false, kIsLanguage},
      {"no target named", sums, "1+2", false, false, false, false, true, false, kNone},
      {"syntax error", sums, "1+(2\n"},
      {"lexical error, dump", sums, "1+$", true},
      {"load fails, dump and listing", "[Language]\nLookahead = 9\n", "1", true, true},
      {"warnings shown", warned, "1+2"},
      {"warnings left out", warned, "1+2", false, false, false, false, false},
  };
  // What a run left: status, standard output, standard error, target, listing, dump, source.
  enum By { kCommand, kCpp, kC };
  // Runs one case in a folder of its own by one of the three ways and returns what it left as
  // seven strings. Their order is that of parts below, and the checks after the loop rely on it: 0
  // is the status, 2 standard error, 6 the source.
  auto observe = [](const Case& t, By by) {
    TempDir dir;
    const std::string lang = dir.Put("lang.lng", t.lang), source = dir.Put("src", t.source);
    const std::string listing = t.listingIsSource ? source : dir.Path() + "/list";
    const std::string dump = dir.Path() + "/dump";
    // kNone gives an empty name. The command then gets no argument at all, while the two
    // interfaces get the empty name, and the results must still agree.
    const std::string target = t.target == kIsSource     ? source
                               : t.target == kIsLanguage ? lang
                               : t.target == kNone       ? ""
                                                         : dir.Path() + "/target";
    std::string out, err, dumpText;
    int status;
    if (by == kCommand) {
      std::vector<std::string> args;
      if (t.quiet) args.push_back("--quiet");
      if (!t.warnings) args.push_back("--no-warnings");
      if (t.dumpFile) args.push_back("--dump=" + dump);
      // Only one of the two dump options is passed: --dump= with a file name asks for the dump by
      // itself.
      if (t.dump && !t.dumpFile) args.push_back("-d");
      args.insert(args.end(), {lang, source});
      if (t.target != kNone) args.push_back(target);
      if (t.listing) args.push_back("-l" + listing);
      ProgramRun run = RunProgram(QUILLOP_BINARY, args);
      status = run.Status, out = run.Out, err = run.Err;
      dumpText = ReadFile(dump);
    } else if (by == kC) {
      quillop_run_options o;
      // Has to come before any field is set: it fills in the defaults and the record's size,
      // without which quillop_run refuses the record.
      quillop_run_options_init(&o);
      o.language = lang.c_str();
      o.source = source.c_str();
      o.target = target.c_str();
      if (t.listing) o.listing = listing.c_str();
      // For a quiet case no sink is set, so the console text has nowhere to go and out stays
      // empty, to be compared with the command's output under --quiet.
      if (!t.quiet) o.console = Collect, o.console_user = &out;
      o.messages = Collect, o.messages_user = &err;
      o.no_warnings = !t.warnings;
      o.dump = t.dump;
      if (t.dumpFile) o.dump_to = Collect, o.dump_user = &dumpText;
      // Starts after the options are set and ends with Release right after the run, so the caught
      // text can only come from the run itself.
      StandardStreamsCaught caught;
      quillop_outcome* done = nullptr;
      status = quillop_run(&o, &done);
      EXPECT_EQ(caught.Release(), "") << t.what << ": nothing on the process's streams";
      EXPECT_EQ(quillop_outcome_status(done), status) << t.what;
      quillop_outcome_free(done);
    } else {
      quillop::RunOptions o;
      o.language = lang;
      o.source = quillop::Input::file(source);
      o.target = quillop::Output::file(target);
      if (t.listing) o.listingFile = listing;
      if (!t.quiet) o.console = quillop::appendTo(out);
      o.messages = quillop::appendTo(err);
      o.warnings = t.warnings;
      o.dump = t.dump;
      if (t.dumpFile) o.dumpTo = quillop::appendTo(dumpText);
      StandardStreamsCaught caught;
      quillop::Outcome done = quillop::run(o);
      EXPECT_EQ(caught.Release(), "") << t.what << ": nothing on the process's streams";
      status = done.status;
      EXPECT_EQ(done.message, status == 0 ? "" : quillop::statusMessage(status)) << t.what;
    }
    // The two runs are in folders of different names.
    for (std::string* text : {&out, &err})
      for (size_t at = text->find(dir.Path()); at != std::string::npos; at = text->find(dir.Path()))
        text->replace(at, dir.Path().size(), "DIR");
    // The folder's path has been replaced by DIR in both console texts by now, so equal runs in
    // different folders give equal strings.
    return std::vector<std::string>{std::to_string(status),
                                    out,
                                    err,
                                    target.empty() ? "" : ReadFile(target),
                                    ReadFile(listing),
                                    dumpText,
                                    ReadFile(source)};
  };
  const char* const parts[] = {"status", "stdout", "stderr", "target", "listing", "dump", "source"};
  for (const Case& t : cases) {
    // The command's result is the reference for both interfaces. Each call makes its own files, so
    // no run sees what another has written.
    std::vector<std::string> want = observe(t, kCommand), got = observe(t, kCpp);
    std::vector<std::string> fromC = observe(t, kC);
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i], want[i]) << t.what << ": " << parts[i];
      EXPECT_EQ(fromC[i], want[i]) << t.what << ": " << parts[i] << " through the C interface";
    }
    // The command runs on the library too; what neither may do:
    EXPECT_EQ(got[6], t.source) << t.what << ": the source is written over";
    // Three kinds of target are refused with 6: the source, the language file and none at all. The
    // loop above has already shown that the command and the C interface agree.
    if (t.target != kTarget) {
      EXPECT_EQ(got[0], "6") << t.what;
    }
    if (t.listingIsSource) {
      EXPECT_NE(got[2].find("no listing is written"), std::string::npos) << t.what;
    }
  }
}

// Descriptors 0 and 1 of the process on files while this lives.
class StandardFilesOn {
 public:
  StandardFilesOn(const std::string& in, const std::string& out) {
    // Output still buffered belongs to the old standard output and would otherwise end up in the
    // file.
    fflush(stdout);
    in_ = dup(0);
    out_ = dup(1);
    // O_TRUNC empties the output file each time, so a test may use one path for several runs and
    // find only the last run's output there.
    int i = open(in.c_str(), O_RDONLY), o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(i, 0);
    dup2(o, 1);
    close(i);
    close(o);
  }
  ~StandardFilesOn() {
    // What was buffered during the object's life goes into the file before descriptor 1 is put
    // back.
    fflush(stdout);
    dup2(in_, 0);
    dup2(out_, 1);
    close(in_);
    close(out_);
  }

 private:
  int in_, out_;
};

// Standard input and output as the ends of a translation: read and written through descriptors
// of their own, standard input's file counted as the source, the messages calling both "-".
TEST(ApiStandardFiles, ReadAndWrittenAsTheirFiles) {
  const std::string sums = ReadFile(kExamples + "sums.lng");
  quillop::Language lang;
  ASSERT_TRUE(lang.learnText(sums).ok());
  TempDir dir;
  const std::string source = dir.Put("source", "1+\n(2");
  const std::string target = dir.Path() + "/target";
  std::string want;
  // The reference reads the same bytes as text and is named "-", the name that standard input must
  // carry in its diagnostics.
  quillop::Outcome expected = quillop::translate(lang, quillop::Input::text(ReadFile(source), "-"),
                                                 quillop::Output::text(want));
  ASSERT_EQ(expected.status, 60);
  {
    // Lives only in this block: its destructor puts the descriptors back before the target file is
    // read below.
    StandardFilesOn files(source, target);
    quillop::Outcome o = quillop::translate(lang, quillop::Input::standardInput(),
                                            quillop::Output::standardOutput());
    EXPECT_EQ(o.status, expected.status);
    ASSERT_FALSE(o.diagnostics.empty());
    EXPECT_EQ(o.diagnostics[0].file, "-");
    EXPECT_EQ(o.diagnostics[0].line, expected.diagnostics[0].line);
  }
  EXPECT_EQ(ReadFile(target), want);

  const std::string lng = dir.Put("sums.lng", sums), ok = dir.Put("ok", "1+2\n");
  const struct {
    const char* what;
    // An empty listing means that none is asked for; an empty target means standard output.
    std::string listing, target;
    int status;
    const char* says;  // on the messages, nullptr: nothing
  } cases[] = {
      {"into standard output", "", "", 0, nullptr},
      {"the listing is standard input's file", ok, "", 0, "no listing is written"},
      {"the target is standard input's file", "", ok, 6, "the source"},
  };
  for (const auto& t : cases) {
    quillop::RunOptions o;
    o.language = lng;
    o.source = quillop::Input::standardInput();
    o.target =
        t.target.empty() ? quillop::Output::standardOutput() : quillop::Output::file(t.target);
    o.listingFile = t.listing;
    std::string messages;
    o.messages = quillop::appendTo(messages);
    quillop::Outcome done;
    {
      // Opening target here empties it for each case, so the third case, whose named target is
      // refused, must leave it empty.
      StandardFilesOn files(ok, target);
      done = quillop::run(o);
    }
    EXPECT_EQ(done.status, t.status) << t.what;
    // This file is the source in all three cases and is named as listing or target in two of them;
    // it must never be written.
    EXPECT_EQ(ReadFile(ok), "1+2\n") << t.what;
    EXPECT_EQ(ReadFile(target), t.target.empty() ? "1 2 + " : "") << t.what;
    if (t.says == nullptr) {
      EXPECT_EQ(messages, "") << t.what;
    } else {
      EXPECT_NE(messages.find(t.says), std::string::npos) << t.what << ": " << messages;
    }
  }
}

// Colour is the caller's choice: escape sequences in the messages only when asked for, the
// text between them the same.
// The C run's record is read up to its size: none or one never initialised is refused, one of
// a newer caller (longer) is read as far as this library knows it.
TEST(ApiC, RunReadsItsRecordByItsSize) {
  TempDir dir;
  const std::string lang = dir.Put("sums.lng", ReadFile(kExamples + "sums.lng"));
  const std::string source = dir.Put("in", "1+2+3"), target = dir.Path() + "/out";
  EXPECT_EQ(quillop_run(nullptr, nullptr), 34);
  quillop_run_options unset;
  memset(&unset, 0, sizeof unset);
  unset.language = lang.c_str(), unset.source = source.c_str(), unset.target = target.c_str();
  // Starts as a pointer that is not null and is never followed, so that the null found afterwards
  // proves that quillop_run sets it even when it refuses the record.
  quillop_outcome* outcome = reinterpret_cast<quillop_outcome*>(&unset);
  EXPECT_EQ(quillop_run(&unset, &outcome), 34);
  EXPECT_EQ(outcome, nullptr);
  EXPECT_FALSE(std::filesystem::exists(target));
  // Stands for a caller whose record has grown: the known fields come first, so a pointer to them
  // is also the start of the longer record.
  struct Newer {
    quillop_run_options known;
    int later[4] = {1, 2, 3, 4};
  } newer;
  quillop_run_options_init(&newer.known);
  // Set after the init call, which would overwrite it with the size of the known record.
  newer.known.size = sizeof newer;
  newer.known.language = lang.c_str(), newer.known.source = source.c_str();
  newer.known.target = target.c_str();
  EXPECT_EQ(quillop_run(&newer.known, nullptr), 0);
  EXPECT_EQ(ReadFile(target), "1 2 + 3 + ");
  // Defaults: no target named gives 6, as the command without one.
  quillop_run_options defaults;
  // The target is left as the init call sets it, to show that the default means no target and not
  // some file.
  quillop_run_options_init(&defaults);
  defaults.language = lang.c_str(), defaults.source = source.c_str();
  EXPECT_EQ(quillop_run(&defaults, nullptr), 6);
}

TEST(ApiRun, ColourOnlyWhenAsked) {
  TempDir dir;
  quillop::RunOptions o;
  o.language = kExamples + "sums.lng";
  o.source = quillop::Input::text("1+(2\n");
  o.target = quillop::Output::file(dir.Path() + "/target");
  std::string plain, coloured;
  // The same options serve both runs; only the colour and the sink change, so any other difference
  // between the two texts would be an error.
  o.messages = quillop::appendTo(plain);
  EXPECT_EQ(quillop::run(o).status, 60);
  o.colour = true;
  o.messages = quillop::appendTo(coloured);
  EXPECT_EQ(quillop::run(o).status, 60);
  EXPECT_EQ(plain.find('\033'), std::string::npos) << plain;
  // Checked before stripping, since two plain texts would be equal without showing anything about
  // colour.
  ASSERT_NE(coloured.find('\033'), std::string::npos) << coloured;
  std::string stripped;
  for (size_t i = 0; i < coloured.size(); ++i) {
    // Ordinary characters are copied. At an escape the inner loop moves to the m that ends the
    // sequence, and the ++i of the outer loop steps past it.
    if (coloured[i] != '\033') {
      stripped += coloured[i];
      continue;
    }
    while (i < coloured.size() && coloured[i] != 'm') ++i;
  }
  EXPECT_EQ(stripped, plain);
}
