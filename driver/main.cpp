// The entrance: the command line, the two phases, their outcome lines and the exit status.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/console.h"
#include "driver/diag.h"
#include "driver/files.h"
#include "driver/language.h"
#include "driver/options.h"
#include "driver/status.h"
#include "dump/dump.h"
#include "dump/explain.h"
#include "langfile/langfile.h"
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

void PrintUsage() {
  ConPuts("Quillop: Transducer for kind grammars v0.20\n");
  ConPuts("\tTranslates a source file by the grammar of a language file into a target file.\n");
  ConPuts("USAGE:\n\tQuillop [-d][-q] <langfile> <sourcefile> <targetfile> [-l<lstfile>]\n");
  ConPuts("-q supresses printing of banner.\n");
  ConPuts("-d enables dumping of internal structures.\n");
  ConPuts("-l specifies listing file.\n");
}

void PrintOutcome(Status st) {
  if (st == kOk) {
    ConPuts(" ... OK\n");
  } else {
    ConPrintf(" ... %s.\n\n\n", StatusText(st));
  }
}

// Scans the arguments that are not options from left to right; returns false when the usage
// text was printed.
bool ScanArguments(const CliOptions& o, Settings& s) {
  for (int i = 0; i < o.NameCount; ++i) {
    const char* a = o.Names[i];
    if (strcmp(a, "/?") == 0 || strcmp(a, "-?") == 0 || strcmp(a, "?") == 0) {
      PrintUsage();
      return false;
    }
    if (strncmp(a, "-l", 2) == 0) {
      s.ListName = a + 2;
    } else if (strncmp(a, "-d", 2) == 0) {
      s.Dump = true;
    } else if (strncmp(a, "-q", 2) == 0) {
      if (a[2] == 'd') s.Dump = true;
    } else {
      ++s.Names;
      if (s.Names == 1) {
        s.LangName = a;
      } else if (s.Names == 2) {
        s.SourceName = a;
      } else if (s.Names == 3) {
        s.TargetName = a;
      } else {
        ConPuts("\n*** Too many file names!\n");
      }
    }
  }
  return true;
}

// Ends a run that printed only to standard output: 5 when that output could not be written.
int EndPrinted() {
  return fflush(stdout) == 0 && !ferror(stdout) ? 0 : kWriteError;
}

// The streams of a run beside the target: where the console goes and where the dump goes.
struct Outputs {
  FILE* Console = nullptr;  // nullptr: standard output
  FILE* Dump = nullptr;     // nullptr: with the console, when -d asks for it
};

// Opens a file named by an option: 6, with a line on standard error, when it cannot be created.
Status CreateFor(const char* option, const char* name, FILE*& f) {
  f = fopen(name, "wb");
  if (f != nullptr) return kOk;
  fprintf(stderr, "quillop: cannot create '%s' for --%s: %s\n", name, option, strerror(errno));
  return kCannotCreate;
}

Status OpenOutputs(const CliOptions& o, Outputs& out) {
  Status st = kOk;
  if (o.Trace != nullptr) {
    st = CreateFor("trace", o.Trace, out.Console);
  } else if (o.Quiet) {
    st = CreateFor("quiet", "/dev/null", out.Console);
  }
  if (st == kOk && o.Dump != nullptr) st = CreateFor("dump", o.Dump, out.Dump);
  if (st != kOk) {
    if (out.Console != nullptr) fclose(out.Console);
    return st;
  }
  ConSetSink(out.Console);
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
Status CloseOutputs(const CliOptions& o, Outputs& out, Status st) {
  ConFlush();
  ConSetSink(nullptr);
  bool ok = CloseFor("dump", o.Dump, out.Dump);
  if (!CloseFor("trace", o.Trace, o.Trace != nullptr ? out.Console : nullptr)) ok = false;
  if (o.Trace == nullptr && out.Console != nullptr) fclose(out.Console);
  return st == kOk && !ok ? kWriteError : st;
}

// The second phase. With standard output free of the console, "-" names standard input as the
// source and standard output as the target; otherwise it is a file name as ever.
Status Transduce(const CliOptions& o, const Settings& s, Language& lang) {
  const bool stdoutFree = o.Quiet || o.Trace != nullptr;
  ByteReader in;
  ByteWriter out;
  ByteReader* given = nullptr;
  ByteWriter* taken = nullptr;
  Status st = kOk;
  if (stdoutFree && strcmp(s.SourceName, "-") == 0) {
    DiagClear();
    st = ReaderOpenFd(in, 0);
    given = &in;
  }
  if (st == kOk && stdoutFree && strcmp(s.TargetName, "-") == 0) {
    DiagClear();
    st = WriterOpenFd(out, 1);
    taken = &out;
  }
  if (st == kOk) return CompRunOpen(lang, given, s.SourceName, taken, s.TargetName);
  if (given != nullptr) ReaderClose(in);
  return st;
}

}  // namespace

int main(int argc, char** argv) {
  CliOptions o;
  char why[256];
  if (!OptParse(argc, argv, o, why, sizeof why)) {
    fprintf(stderr, "quillop: %s; see 'quillop --help'\n", why);
    return kExitUsage;
  }
  if (o.Help) {
    OptWriteHelp(stdout);
    return EndPrinted();
  }
  if (o.Version) {
    OptWriteVersion(stdout);
    return EndPrinted();
  }
  Outputs out;
  Status st = OpenOutputs(o, out);
  if (st != kOk) return st;
  Settings s;
  if (!ScanArguments(o, s)) return CloseOutputs(o, out, kOk);
  ConPrintf("\nQuillop v0.12: Language file = '%s'\n", s.LangName);
  ConPuts("\nLangLearn:\n");
  LanguageHandle handle = 0;
  st = LangLoad(handle, s.LangName, s.ListName);
  Language* lang = LangGet(handle);
  PrintOutcome(st);
  if (st != kOk) {
    ConFlush();
    ExplainLoad(st, lang, s.LangName);
  } else {
    ConPuts("\nTransduce:\n");
    st = Transduce(o, s, *lang);
    PrintOutcome(st);
    if (st != kOk) {
      ConFlush();
      ExplainTransduce(st, *lang, s.SourceName);
    }
  }
  if ((s.Dump || out.Dump != nullptr) && lang != nullptr) {
    if (out.Dump != nullptr) ConSetSink(out.Dump);
    DumpLang(*lang);
    ConSetSink(out.Console);
  }
  LangFree(handle);
  return CloseOutputs(o, out, st);
}
