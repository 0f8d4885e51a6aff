// The entrance: the command line, read into the library's run options; the files of the
// options; the exit status. The two phases and everything they print are the library's run.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "api/runwatch.h"
#include "driver/batch.h"
#include "driver/console.h"
#include "driver/files.h"
#include "driver/options.h"
#include "driver/status.h"
#include "dump/report.h"
#include "quillop/quillop.hpp"
#include "report/report.h"

namespace {

struct Settings {
  const char* LangName = "default.lng";
  const char* SourceName = "src.def";
  const char* TargetName = "";
  const char* ListName = "";
  bool Dump = false;
  int Names = 0;
};

void PrintUsage(std::string& con) {
  con += "Quillop: Transducer for kind grammars v0.20\n";
  con += "\tTranslates a source file by the grammar of a language file into a target file.\n";
  con += "USAGE:\n\tQuillop [-d][-q] <langfile> <sourcefile> <targetfile> [-l<lstfile>]\n";
  con += "-q supresses printing of banner.\n";
  con += "-d enables dumping of internal structures.\n";
  con += "-l specifies listing file.\n";
}

// Scans the arguments that are not options from left to right; returns false when the usage
// text was printed (or, without a console, would be: then nothing is printed). What is printed
// goes to `con`, the start of standard output.
bool ScanArguments(std::string* con, const CliOptions& o, Settings& s) {
  for (int i = 0; i < o.NameCount; ++i) {
    const char* a = o.Names[i];
    if (OptClassicUsage(a)) {
      if (con != nullptr) PrintUsage(*con);
      return false;
    }
    if (OptClassicFlag(a, s.ListName, s.Dump)) continue;
    ++s.Names;
    if (s.Names == 1) {
      s.LangName = a;
    } else if (s.Names == 2) {
      s.SourceName = a;
    } else if (s.Names == 3) {
      s.TargetName = a;
    } else {
      if (con != nullptr) *con += "\n*** Too many file names!\n";
    }
  }
  return true;
}

bool StdoutFree(const CliOptions& o) {
  return o.Quiet || o.Trace != nullptr;
}
bool SourceIsStdin(const CliOptions& o, const Settings& s) {
  return StdoutFree(o) && strcmp(s.SourceName, "-") == 0;
}

// The input that the file `id` is ("language file" or "source file"), or nullptr when it is
// none of them.
const char* InputIs(const FileId& id, const CliOptions& o) {
  Settings s;
  ScanArguments(nullptr, o, s);
  if (SameFile(id, FileIdOfName(s.LangName))) return "language file";
  if (o.OutDir != nullptr) {
    // Every name after the language file is a source.
    const char* list = "";
    bool dump = false;
    int names = 0;
    for (int i = 0; i < o.NameCount; ++i) {
      if (OptClassicUsage(o.Names[i]) || OptClassicFlag(o.Names[i], list, dump)) continue;
      if (++names > 1 && SameFile(id, FileIdOfName(o.Names[i]))) return "source file";
    }
    return nullptr;
  }
  FileId source = SourceIsStdin(o, s) ? FileIdOfFd(0) : FileIdOfName(s.SourceName);
  return SameFile(id, source) ? "source file" : nullptr;
}

// The input that a file named by an option would overwrite, also through a link, or nullptr.
const char* InputAt(const char* name, const CliOptions& o) {
  return InputIs(FileIdOfName(name), o);
}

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
  void Write(const char* data, size_t n) {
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

// The streams of a run beside the target: where the console goes and where the dump goes.
struct Outputs {
  FILE* Console = nullptr;  // nullptr: standard output; /dev/null with --quiet
  FILE* Dump = nullptr;     // nullptr: with the console, when -d asks for it
};

// The other output of the run that the file `id` is (the target, the listing, standard output
// or the file of another option), or nullptr when it is none: two outputs in one file would
// write over each other's bytes. With --out-dir only standard output and the files of the
// options are compared here; the batch checks its targets, traces and listing itself.
const char* OutputAt(const FileId& id, const CliOptions& o, const Outputs& out) {
  if (!id.Known) return nullptr;
  Settings s;
  const bool single = o.OutDir == nullptr;
  if (single) ScanArguments(nullptr, o, s);
  const bool targetIsStdout = single && StdoutFree(o) && strcmp(s.TargetName, "-") == 0;
  if ((!StdoutFree(o) || targetIsStdout) && SameFile(id, FileIdOfFd(1))) return "standard output";
  if (single && !targetIsStdout && SameFile(id, FileIdOfName(s.TargetName))) return "target";
  if (single && s.ListName[0] != '\0' && SameFile(id, FileIdOfName(s.ListName))) return "listing";
  if (o.Trace != nullptr && out.Console != nullptr &&
      SameFile(id, FileIdOfFd(fileno(out.Console)))) {
    return "trace file";
  }
  if (out.Dump != nullptr && SameFile(id, FileIdOfFd(fileno(out.Dump)))) return "dump file";
  return nullptr;
}

// Writes the report and the graph that the options ask for; a file that cannot be written, or
// that is an input or another output of the run, is told on standard error and changes neither
// the outcome nor the exit status.
void WritePictures(const CliOptions& o, const Outputs& out, const ReportInput& in) {
  FileId report{};
  for (const char* name : {o.ReportName, o.GraphName}) {
    if (name == nullptr) continue;
    FileId id = FileIdOfName(name);
    const char* other = InputAt(name, o);
    if (other == nullptr) other = OutputAt(id, o, out);
    if (other == nullptr && SameFile(id, report)) other = "report file";
    if (other != nullptr) {
      DiagNow(name, "not written: it is the %s of the run", other);
      continue;
    }
    std::string why;
    Status st =
        name == o.ReportName ? ReportWrite(in, name, &why) : GraphWrite(in.Lang, name, &why);
    if (st != kOk) {
      DiagNow(name, "the %s could not be written: %s%s%s",
              name == o.ReportName ? "report" : "graph", StatusText(st), why.empty() ? "" : ": ",
              why.c_str());
    }
    if (name == o.ReportName) report = FileIdOfName(name);
  }
}

// Opens a file named by an option: 6, with a line on standard error, when it cannot be created
// or is an input or another output of the run (which is left as it is: the file is emptied only
// after it was looked at).
Status CreateFor(const char* option, const char* name, FILE*& f, const CliOptions& o,
                 const Outputs& out) {
  f = nullptr;
  const char* other = InputAt(name, o);
  const bool existed = access(name, F_OK) == 0;
  int fd = other == nullptr ? open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666) : -1;
  if (other == nullptr && fd >= 0) {
    FileId id = FileIdOfFd(fd);
    other = OutputAt(id, o, out);
    if (other != nullptr) {
      close(fd);
      if (!existed) unlink(name);
    } else if (!id.Known || ftruncate(fd, 0) == 0) {
      f = fdopen(fd, "wb");
      if (f != nullptr) return kOk;
      close(fd);
    } else {
      close(fd);
    }
  }
  if (other != nullptr) {
    fprintf(stderr, "quillop: '%s' for --%s is the %s of the run; it is left as it is\n", name,
            option, other);
    return kCannotCreate;
  }
  fprintf(stderr, "quillop: cannot create '%s' for --%s: %s\n", name, option, strerror(errno));
  return kCannotCreate;
}

Status OpenOutputs(const CliOptions& o, Outputs& out) {
  Status st = kOk;
  if (o.Trace != nullptr) {
    st = CreateFor("trace", o.Trace, out.Console, o, out);
  } else if (o.Quiet) {
    st = CreateFor("quiet", "/dev/null", out.Console, o, out);
  }
  if (st == kOk && o.Dump != nullptr) st = CreateFor("dump", o.Dump, out.Dump, o, out);
  if (st != kOk && out.Console != nullptr) fclose(out.Console);
  return st;
}

// Closes a file named by an option; false, with a line on standard error, when what was
// written to it did not all arrive.
bool CloseFor(const char* option, const char* name, FILE* f) {
  if (f == nullptr) return true;
  bool ok = !ferror(f);
  if (fclose(f) != 0) ok = false;
  if (!ok) fprintf(stderr, "quillop: could not write '%s' for --%s completely\n", name, option);
  return ok;
}

// Closes the files of the options; returns the run's status, or 5 when the run succeeded but a
// file of an option could not be written.
Status CloseOutputs(const CliOptions& o, Outputs& out, Status st) {
  bool ok = CloseFor("dump", o.Dump, out.Dump);
  if (!CloseFor("trace", o.Trace, o.Trace != nullptr ? out.Console : nullptr)) ok = false;
  if (o.Trace == nullptr && out.Console != nullptr) fclose(out.Console);
  return st == kOk && !ok ? kWriteError : st;
}

quillop::Sink ToFile(FILE* f) {
  return [f](std::string_view piece) { fwrite(piece.data(), 1, piece.size(), f); };
}

// The input or the other output of the single run that standard output's file is, or nullptr.
const char* StdoutIsFileOfRun(const CliOptions& o, const Settings& s) {
  const FileId lines = FileIdOfFd(1);
  if (const char* input = InputIs(lines, o)) return input;
  if (SameFile(lines, FileIdOfName(s.TargetName))) return "target file";
  if (s.ListName[0] != '\0' && SameFile(lines, FileIdOfName(s.ListName))) return "listing";
  return nullptr;
}

// The single run: the library's run of the names on the command line. With standard output
// free of the console, "-" names standard input as the source and standard output as the
// target; otherwise it is a file name as ever.
Status SingleRun(const CliOptions& o, const Outputs& out, Console& con) {
  Settings s;
  if (!ScanArguments(&con.Pending, o, s)) return kOk;
  // Standard output in the language file or the source (quillop ... >>src) would be read back
  // while the run writes it there: the run would translate its own trace. In the target or the
  // listing (quillop ... /dev/stdout >file) two writers would write over each other's bytes.
  if (const char* other = StdoutFree(o) ? nullptr : StdoutIsFileOfRun(o, s)) {
    fprintf(stderr, "quillop: standard output is the %s of the run; nothing is written\n", other);
    con.Pending.clear();
    return kCannotCreate;
  }
  quillop::RunOptions run;
  run.language = s.LangName;
  run.source =
      SourceIsStdin(o, s) ? quillop::Input::standardInput() : quillop::Input::file(s.SourceName);
  run.target = StdoutFree(o) && strcmp(s.TargetName, "-") == 0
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
    st = CloseOutputs(o, out, BatchRun(o, console, out.Dump));
  } else if (st == kOk) {
    st = SingleRun(o, out, con);
    if (!con.Pending.empty() && con.To != nullptr) con.Put({});
    st = CloseOutputs(o, out, st);
  }
  return FinishOutput(st, con.Error);
}
