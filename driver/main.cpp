// The entrance: the command line, the two phases, their outcome lines and the exit status.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/batch.h"
#include "driver/console.h"
#include "driver/context.h"
#include "driver/diag.h"
#include "driver/files.h"
#include "driver/language.h"
#include "driver/options.h"
#include "driver/status.h"
#include "dump/dump.h"
#include "dump/explain.h"
#include "dump/lint.h"
#include "langfile/langfile.h"
#include "report/report.h"
#include "transduce/transduce.h"

namespace {

struct Settings {
  const char* LangName = "default.lng";
  const char* SourceName = "src.def";
  const char* TargetName = "";
  const char* ListName = "";
  bool Dump = false;
  int Names = 0;
};

void PrintUsage(ConsoleBuffer& con) {
  ConPuts(con, "Quillop: Transducer for kind grammars v0.20\n");
  ConPuts(con,
          "\tTranslates a source file by the grammar of a language file into a target file.\n");
  ConPuts(con, "USAGE:\n\tQuillop [-d][-q] <langfile> <sourcefile> <targetfile> [-l<lstfile>]\n");
  ConPuts(con, "-q supresses printing of banner.\n");
  ConPuts(con, "-d enables dumping of internal structures.\n");
  ConPuts(con, "-l specifies listing file.\n");
}

void PrintOutcome(ConsoleBuffer& con, Status st) {
  if (st == kOk) {
    ConPuts(con, " ... OK\n");
  } else {
    ConPrintf(con, " ... %s.\n\n\n", StatusText(st));
  }
}

// Scans the arguments that are not options from left to right; returns false when the usage
// text was printed (or, without a console, would be: then nothing is printed).
bool ScanArguments(ConsoleBuffer* con, const CliOptions& o, Settings& s) {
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
      if (con != nullptr) ConPuts(*con, "\n*** Too many file names!\n");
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

// The input that a file named by an option would overwrite ("language file" or "source file",
// also through a link), or nullptr when it is none of them.
const char* InputAt(const char* name, const CliOptions& o) {
  Settings s;
  ScanArguments(nullptr, o, s);
  FileId id = FileIdOfName(name);
  if (SameFile(id, FileIdOfName(s.LangName))) return "language file";
  FileId source = SourceIsStdin(o, s) ? FileIdOfFd(0) : FileIdOfName(s.SourceName);
  return SameFile(id, source) ? "source file" : nullptr;
}

// Writes the report and the graph that the options ask for; a file that cannot be written, or
// that is an input of the run, is told on standard error and changes neither the outcome nor
// the exit status.
void WritePictures(const CliOptions& o, const ReportInput& in) {
  for (const char* name : {o.ReportName, o.GraphName}) {
    const char* input = name != nullptr ? InputAt(name, o) : nullptr;
    if (input != nullptr) DiagNow(name, "not written: it is the %s of the run", input);
  }
  if (o.ReportName != nullptr && InputAt(o.ReportName, o) == nullptr) {
    Status st = ReportWrite(in, o.ReportName);
    if (st != kOk) DiagNow(o.ReportName, "the report could not be written: %s", StatusText(st));
  }
  if (o.GraphName != nullptr && InputAt(o.GraphName, o) == nullptr) {
    Status st = GraphWrite(in.Lang, o.GraphName);
    if (st != kOk) DiagNow(o.GraphName, "the graph could not be written: %s", StatusText(st));
  }
}

// Flushes standard output at the end: a run whose output was lost ends with 5, told once on
// standard error, unless it failed before. `noted` is the console's reason when it saw the
// failure (0 when it did not).
Status FinishOutput(Status st, int noted) {
  bool failed = fflush(stdout) != 0;
  int reason = noted != 0 ? noted : failed ? errno : EIO;
  if (!failed && !ferror(stdout)) return st;
  DiagNow("quillop", "standard output could not be written: %s", strerror(reason));
  return st != kOk ? st : kWriteError;
}

// The streams of a run beside the target: where the console goes and where the dump goes.
struct Outputs {
  FILE* Console = nullptr;  // nullptr: standard output
  FILE* Dump = nullptr;     // nullptr: with the console, when -d asks for it
};

// Opens a file named by an option: 6, with a line on standard error, when it cannot be created
// or is an input of the run (which is left as it is).
Status CreateFor(const char* option, const char* name, FILE*& f, const CliOptions& o) {
  f = nullptr;
  if (const char* input = InputAt(name, o)) {
    fprintf(stderr, "quillop: '%s' for --%s is the %s of the run; it is left as it is\n", name,
            option, input);
    return kCannotCreate;
  }
  f = fopen(name, "wb");
  if (f != nullptr) return kOk;
  fprintf(stderr, "quillop: cannot create '%s' for --%s: %s\n", name, option, strerror(errno));
  return kCannotCreate;
}

Status OpenOutputs(ConsoleBuffer& con, const CliOptions& o, Outputs& out) {
  Status st = kOk;
  if (o.Trace != nullptr) {
    st = CreateFor("trace", o.Trace, out.Console, o);
  } else if (o.Quiet) {
    st = CreateFor("quiet", "/dev/null", out.Console, o);
  }
  if (st == kOk && o.Dump != nullptr) st = CreateFor("dump", o.Dump, out.Dump, o);
  if (st != kOk) {
    if (out.Console != nullptr) fclose(out.Console);
    return st;
  }
  ConSetSink(con, out.Console);
  con.Unread = o.Quiet && o.Trace == nullptr;
  return kOk;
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

// Flushes the console and closes the files of the options; returns the run's status, or 5 when
// the run succeeded but a file of an option could not be written.
Status CloseOutputs(ConsoleBuffer& con, const CliOptions& o, Outputs& out, Status st) {
  ConFlush(con);
  ConSetSink(con, nullptr);
  bool ok = CloseFor("dump", o.Dump, out.Dump);
  if (!CloseFor("trace", o.Trace, o.Trace != nullptr ? out.Console : nullptr)) ok = false;
  if (o.Trace == nullptr && out.Console != nullptr) fclose(out.Console);
  return st == kOk && !ok ? kWriteError : st;
}

// The second phase. With standard output free of the console, "-" names standard input as the
// source and standard output as the target; otherwise it is a file name as ever.
Status Transduce(Session& ses, const CliOptions& o, const Settings& s, const Language& lang) {
  const bool stdoutFree = StdoutFree(o);
  ByteReader in;
  ByteWriter out;
  ByteReader* given = nullptr;
  ByteWriter* taken = nullptr;
  Status st = kOk;
  if (SourceIsStdin(o, s)) {
    DiagClear(ses.Diag);
    st = ReaderOpenFd(in, 0, ses.Diag);
    given = &in;
  }
  if (st == kOk && stdoutFree && strcmp(s.TargetName, "-") == 0) {
    DiagClear(ses.Diag);
    st = WriterOpenFd(out, 1, ses.Diag);
    taken = &out;
  }
  if (st == kOk) return CompRunOpen(ses, lang, given, s.SourceName, taken, s.TargetName);
  if (given != nullptr) ReaderClose(in);
  return st;
}

// The two phases in the command's context, with the outputs of the options open.
Status Run(Context& ctx, const CliOptions& o, Outputs& out) {
  ConsoleBuffer& con = ctx.Main.Con;
  Settings s;
  if (!ScanArguments(&con, o, s)) return CloseOutputs(con, o, out, kOk);
  // The listing is written before the source is read, so it must not be the source.
  FileId source = SourceIsStdin(o, s) ? FileIdOfFd(0) : FileIdOfName(s.SourceName);
  if (s.ListName[0] != '\0' && SameFile(FileIdOfName(s.ListName), source)) {
    DiagNow(s.ListName,
            "warning: the listing is the same file as the source file; no listing is written");
    s.ListName = "";
  }
  ConPrintf(con, "\nQuillop v0.12: Language file = '%s'\n", s.LangName);
  ConPuts(con, "\nLangLearn:\n");
  LanguageHandle handle = 0;
  Status st = LangLoad(ctx, handle, s.LangName, s.ListName);
  Language* lang = LangGet(ctx, handle);
  // Standard input and output ("-") cannot be read again for the report.
  auto named = [](const char* name) { return strcmp(name, "-") == 0 ? "" : name; };
  ReportInput pictures{lang,   &ctx.Main.Diag,      s.LangName,          st,
                       false,  named(s.SourceName), named(s.TargetName), kOk,
                       nullptr};
  ParseLog parse{};  // the parse events, recorded only for the report
  PrintOutcome(con, st);
  ExplainContext cx;
  cx.Opt.Colour = ReportColourWanted();
  cx.Opt.Warnings = !o.NoWarnings;
  cx.LangName = s.LangName;
  cx.Text = LangTextRead(s.LangName);
  ConFlush(con);
  LintLoad(cx, lang, st, ctx.Main.Diag.LoadLine);
  if (st != kOk) {
    ExplainLoad(cx, ctx.Main.Diag, st, lang);
  } else {
    ConPuts(con, "\nTransduce:\n");
    if (o.ReportName != nullptr) {
      parse.MaxNodes = ReportLimits{}.ParseNodes;
      ctx.Main.Log = &parse;
      pictures.Parse = &parse;
    }
    st = Transduce(ctx.Main, o, s, *lang);
    ctx.Main.Log = nullptr;
    pictures.Ran = true;
    pictures.RunStatus = st;
    PrintOutcome(con, st);
    ConFlush(con);
    if (st != kOk) {
      ExplainTransduce(cx, ctx.Main.Diag, st, *lang, s.SourceName);
    } else if (strcmp(s.TargetName, "-") != 0) {
      ExplainEmptyTarget(cx, s.TargetName);
    }
  }
  if ((s.Dump || out.Dump != nullptr) && lang != nullptr) {
    if (out.Dump != nullptr) ConSetSink(con, out.Dump);
    DumpLang(con, *lang);
    ConSetSink(con, out.Console);
  }
  if (o.ReportName != nullptr || o.GraphName != nullptr) {
    ConFlush(con);
    WritePictures(o, pictures);
  }
  ParseLogFree(parse);
  if (st == kOk && lang != nullptr) st = lang->ListStatus;
  LangFree(ctx, handle);
  return CloseOutputs(con, o, out, st);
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
  Context* ctx = ContextNew();
  if (ctx == nullptr) return kNoMemory;
  ConsoleBuffer& con = ctx->Main.Con;
  Outputs out;
  Status st = OpenOutputs(con, o, out);
  if (st == kOk && o.OutDir != nullptr) {
    st = CloseOutputs(con, o, out, BatchRun(o, out.Console ? out.Console : stdout, out.Dump));
  } else if (st == kOk) {
    st = Run(*ctx, o, out);
  }
  int noted = con.Error;
  ContextFree(ctx);
  return FinishOutput(st, noted);
}
