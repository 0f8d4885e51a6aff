// The entrance: the command line, the two phases, their outcome lines and the exit status.
#include <cstring>

#include "driver/console.h"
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
  Settings s;
  if (!ScanArguments(o, s)) {
    ConFlush();
    return 0;
  }
  ConPrintf("\nQuillop v0.12: Language file = '%s'\n", s.LangName);
  ConPuts("\nLangLearn:\n");
  LanguageHandle handle = 0;
  Status st = LangLoad(handle, s.LangName, s.ListName);
  Language* lang = LangGet(handle);
  PrintOutcome(st);
  if (st != kOk) {
    ConFlush();
    ExplainLoad(st, lang, s.LangName);
  } else {
    ConPuts("\nTransduce:\n");
    st = CompRun(*lang, s.SourceName, s.TargetName);
    PrintOutcome(st);
    if (st != kOk) {
      ConFlush();
      ExplainTransduce(st, *lang, s.SourceName);
    }
  }
  if (s.Dump && lang != nullptr) {
    DumpLang(*lang);
    ConFlush();
  }
  LangFree(handle);
  ConFlush();
  return st;
}
