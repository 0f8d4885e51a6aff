// The entrance: the command line, read into the library's run options; the files of the
// options (driver/outputs.cpp); the exit status. The two phases and everything they print are
// the library's run.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "api/runwatch.h"
#include "driver/batch.h"
#include "driver/console.h"
#include "driver/options.h"
#include "driver/outputs.h"
#include "driver/status.h"
#include "dump/report.h"
#include "quillop/quillop.hpp"
#include "report/report.h"

namespace {

// Flushes standard output at the end: a run whose output was lost ends with 5, told once on
// standard error, unless it failed before. `noted` is the reason seen when a write to it
// failed (0 when none did).
Status FinishOutput(Status st, int noted) {
  bool failed = fflush(stdout) != 0;
  int reason = noted != 0 ? noted : failed ? errno : EIO;
  if (!failed && !ferror(stdout)) return st;
  DiagNow("quillop", "standard output could not be written: %s", strerror(reason));
  return st != kOk ? st : kWriteError;
}

// Where the run's standard output goes (standard output, the file of --trace, or nowhere with
// --quiet) and what it writes first. Every piece is flushed when it arrives, so that it shows
// where it belongs among the messages on standard error.
struct Console {
  FILE* To = nullptr;   // nullptr: nowhere
  std::string Pending;  // printed before the run's first piece (the scan's lines)
  int Error = 0;        // errno of the first write that failed, 0 while none did
  // A piece goes out at once, after what the stream holds: by the stream's descriptor in as few
  // writes as it takes (the stream would copy most of a large piece into its buffer first and
  // write it in three parts); what a descriptor does not take goes through the stream, which
  // then fails as it did and keeps its error indicator.
  void Write(const char* data, size_t n) {
    const int fd = fileno(To);
    if (fd >= 0 && fflush(To) == 0) {
      while (n > 0) {
        const ssize_t done = write(fd, data, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) break;
        data += done;
        n -= static_cast<size_t>(done);
      }
      if (n == 0) return;
    }
    if (fwrite(data, 1, n, To) != n && Error == 0) Error = errno != 0 ? errno : EIO;
    if (fflush(To) != 0 && Error == 0) Error = errno != 0 ? errno : EIO;
  }
  void Put(std::string_view piece) {
    if (!Pending.empty()) {
      Write(Pending.data(), Pending.size());
      Pending.clear();
    }
    if (!piece.empty()) Write(piece.data(), piece.size());
  }
  quillop::Sink Sink() {
    if (To == nullptr) return nullptr;
    return [this](std::string_view piece) { Put(piece); };
  }
};

quillop::Sink ToFile(FILE* f) {
  return [f](std::string_view piece) { fwrite(piece.data(), 1, piece.size(), f); };
}

// The single run: the library's run of the names on the command line. With standard output
// free of the console, "-" names standard input as the source and standard output as the
// target; otherwise it is a file name as ever.
Status SingleRun(const CliOptions& o, const Outputs& out, Console& con) {
  RunNames s;
  if (!OptScanNames(&con.Pending, o, s)) return kOk;
  // Standard output in the language file or the source (quillop ... >>src) would be read back
  // while the run writes it there: the run would translate its own trace. In the target or the
  // listing (quillop ... /dev/stdout >file) two writers would write over each other's bytes.
  if (const char* other = OptStdoutFree(o) ? nullptr : StdoutIsFileOfRun(o, s)) {
    fprintf(stderr, "quillop: standard output is the %s of the run; nothing is written\n", other);
    con.Pending.clear();
    return kCannotCreate;
  }
  quillop::RunOptions run;
  run.language = s.LangName;
  run.source =
      OptSourceIsStdin(o, s) ? quillop::Input::standardInput() : quillop::Input::file(s.SourceName);
  run.target = OptStdoutFree(o) && strcmp(s.TargetName, "-") == 0
                   ? quillop::Output::standardOutput()
                   : quillop::Output::file(s.TargetName);
  run.listingFile = s.ListName;
  run.console = con.Sink();
  run.messages = ToFile(stderr);
  run.colour = ReportColourWanted();
  run.warnings = !o.NoWarnings;
  run.dump = s.Dump || out.Dump != nullptr;
  if (out.Dump != nullptr) run.dumpTo = ToFile(out.Dump);
  RunWatch watch;
  if (o.ReportName != nullptr) watch.ParseNodes = ReportLimits{}.ParseNodes;
  if (o.ReportName != nullptr || o.GraphName != nullptr) {
    // Standard input and output ("-") cannot be read again for the report.
    auto named = [](const char* name) { return strcmp(name, "-") == 0 ? "" : name; };
    watch.Finished = [&](const RunRecords& r) {
      WritePictures(o, out,
                    ReportInput{r.Lang, r.Diag, s.LangName, r.LoadStatus, r.Ran,
                                named(s.SourceName), named(s.TargetName), r.RunStatus, r.Parse});
    };
  }
  return RunWatched(run, watch).status;
}

}  // namespace

int main(int argc, char** argv) {
  ConGuardStandardFiles();
  CliOptions o;
  char why[256];
  if (!OptParse(argc, argv, o, why, sizeof why)) {
    fprintf(stderr, "quillop: %s; see 'quillop --help'\n", why);
    return kExitUsage;
  }
  if (o.Help) {
    OptWriteHelp(stdout);
    return FinishOutput(kOk, 0);
  }
  if (o.Version) {
    OptWriteVersion(stdout);
    return FinishOutput(kOk, 0);
  }
  if (o.Jobs > 0 && o.OutDir == nullptr) {
    fprintf(stderr,
            "quillop: option '--jobs' is taken only with --out-dir; see 'quillop --help'\n");
    return kExitUsage;
  }
  if (o.OutDir != nullptr && (o.ReportName != nullptr || o.GraphName != nullptr)) {
    fprintf(stderr,
            "quillop: options '--report' and '--graph' are not taken with --out-dir; "
            "see 'quillop --help'\n");
    return kExitUsage;
  }
  Outputs out;
  Status st = OpenOutputs(o, out);
  Console con;  // the single run leaves out what --quiet would throw away
  con.To = o.Trace != nullptr ? out.Console : o.Quiet ? nullptr : stdout;
  if (st == kOk && o.OutDir != nullptr) {
    FILE* console = out.Console != nullptr ? out.Console : stdout;
    int lost = 0;
    st = CloseOutputs(o, out, BatchRun(o, console, out.Dump, lost));
    if (console == stdout) con.Error = lost;
  } else if (st == kOk) {
    st = SingleRun(o, out, con);
    if (!con.Pending.empty() && con.To != nullptr) con.Put({});
    st = CloseOutputs(o, out, st);
  }
  return FinishOutput(st, con.Error);
}
