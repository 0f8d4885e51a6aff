/*
 * Turns the command line into settings in two passes. OptParse applies the arguments beginning
 * with "--" through the table kOptionRows and gathers the others, in order, at the front of argv's
 * tail. OptScanNames then reads those gathered arguments as single-hyphen flags, usage requests or
 * the three file names, so it needs a CliOptions that OptParse has filled. The help text is
 * written from the same table, so a new row is parsed and listed alike.
 */
#include "driver/options.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "quillop/version.h"

namespace {

// Like the other setters, it only records the option and returns nullptr for "accepted". main
// looks at Help after the whole line is parsed, so an unknown option behind --help still ends in a
// usage error.
const char* SetHelp(CliOptions& o, const char*) {
  o.Help = true;
  return nullptr;
}
const char* SetVersion(CliOptions& o, const char*) {
  o.Version = true;
  return nullptr;
}
const char* SetQuiet(CliOptions& o, const char*) {
  o.Quiet = true;
  return nullptr;
}
// Keeps the pointer, which leads into the argument's own characters behind the "=", without
// copying; a repeated option replaces the earlier value.
const char* SetTrace(CliOptions& o, const char* file) {
  o.Trace = file;
  return nullptr;
}
const char* SetDump(CliOptions& o, const char* file) {
  o.Dump = file;
  return nullptr;
}
const char* SetNoWarnings(CliOptions& o, const char*) {
  o.NoWarnings = true;
  return nullptr;
}

const char* SetReport(CliOptions& o, const char* value) {
  o.ReportName = value;
  return nullptr;
}
const char* SetGraph(CliOptions& o, const char* value) {
  o.GraphName = value;
  return nullptr;
}
const char* SetOutDir(CliOptions& o, const char* dir) {
  o.OutDir = dir;
  return nullptr;
}
const char* SetJobs(CliOptions& o, const char* n) {
  char* end = nullptr;
  long jobs = strtol(n, &end, 10);
  // OptParse has refused an empty value already, so a clean end means digits were read. "8x" stops
  // at the x and is refused; a number too large for long comes back as LONG_MAX and fails the
  // range check. 0 cannot be given, as it stands for "one per core". The message spells out
  // kJobsMax, so the two must change together.
  if (*end != '\0' || jobs < 1 || jobs > kJobsMax) return "N must be a number from 1 to 1024";
  o.Jobs = static_cast<int32_t>(jobs);
  return nullptr;
}

// The single-hyphen arguments the program has always taken, for the help text only.
struct ClassicLine {
  const char* Form;
  const char* Help;
};
constexpr ClassicLine kClassic[] = {
    {"--", "end the options: later arguments are names even if they begin with --"},
    {"-d", "print the dump of the learnt language after both phases"},
    {"-q", "accepted for older command lines; changes nothing"},
    {"-lLISTFILE", "write a listing of the language file to LISTFILE"},
    {"-", "as SOURCE or TARGET with --quiet or --trace: standard input or output"},
    {"/?, -?, ?", "print the short usage text and end"},
};

constexpr int kHelpColumn = 20;  // where the help of an option starts

// The count fprintf returns is the width printed so far: "  --trace=FILE" takes 14 columns, so 6
// blanks follow. A form that reaches the column still gets one blank.
void WriteHelpLine(FILE* out, const char* form, const char* value, const char* help) {
  int width = fprintf(out, "  %s%s%s", form, value ? "=" : "", value ? value : "");
  fprintf(out, "%*s%s\n", width < kHelpColumn ? kHelpColumn - width : 1, "", help);
}

// Compares by length because `name` may run on into "=value": for "--trace=x" the length is 5. The
// match must be whole, so abbreviations are not found.
const OptionRow* FindRow(const char* name, size_t len) {
  for (int i = 0; i < kOptionRowCount; ++i) {
    const OptionRow& row = kOptionRows[i];
    if (strlen(row.Name) == len && strncmp(row.Name, name, len) == 0) return &row;
  }
  return nullptr;
}

}  // namespace

// In the order of the help text.
const OptionRow kOptionRows[] = {
    {"help", nullptr, "print this help and end", SetHelp},
    {"version", nullptr, "print the version and how this build was made, and end", SetVersion},
    {"quiet", nullptr, "write nothing on standard output; errors still go to standard error",
     SetQuiet},
    {"trace", "FILE", "write what goes to standard output to FILE ('-' is a file so named)",
     SetTrace},
    {"dump", "FILE", "write the dump that -d prints to FILE ('-' is a file so named)", SetDump},
    {"no-warnings", nullptr, "print no warnings on standard error (errors and notes stay)",
     SetNoWarnings},
    {"report", "FILE", "write an HTML report of the language (and the run) to FILE", SetReport},
    {"graph", "FILE", "write the edge and decision trees as a Graphviz graph to FILE", SetGraph},
    {"out-dir", "DIR", "translate every SOURCE after LANGFILE into DIR/(its base name)", SetOutDir},
    {"jobs", "N", "with --out-dir: translate on N threads (default: one per core)", SetJobs},
};
// The header declares the table without a bound, so its size can only be taken here.
const int kOptionRowCount = sizeof kOptionRows / sizeof kOptionRows[0];

bool OptParse(int argc, char** argv, CliOptions& o, char* why, size_t whySize) {
  o.Names = argv + 1;
  o.NameCount = 0;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    char* a = argv[i];
    if (optionsEnded || strncmp(a, "--", 2) != 0) {
      // Moving names within argv is safe while reading on, because NameCount is at most i - 1 and
      // the write never passes the argument being read. For "--quiet a b", a moves to argv[1] and
      // b to argv[2]; argv[3] still holds b, so only the first NameCount entries count.
      o.Names[o.NameCount++] = a;
      continue;
    }
    if (a[2] == '\0') {
      optionsEnded = true;
      continue;
    }
    const char* name = a + 2;
    const char* eq = strchr(name, '=');
    size_t len = eq ? static_cast<size_t>(eq - name) : strlen(name);
    const OptionRow* row = FindRow(name, len);
    if (row == nullptr) {
      snprintf(why, whySize, "unknown option '--%.*s'", static_cast<int>(len), name);
      return false;
    }
    const char* value = eq ? eq + 1 : nullptr;
    // "--quiet=" is refused too: the value is then empty, but not nullptr.
    if (row->Value == nullptr && value != nullptr) {
      snprintf(why, whySize, "option '--%s' takes no value", row->Name);
      return false;
    }
    if (row->Value != nullptr && (value == nullptr || value[0] == '\0')) {
      snprintf(why, whySize, "option '--%s' needs a value: --%s=%s", row->Name, row->Name,
               row->Value);
      return false;
    }
    if (const char* bad = row->Apply(o, value)) {
      snprintf(why, whySize, "option '--%s': %s", row->Name, bad);
      return false;
    }
  }
  return true;
}

// Tests prefixes, so "-dq" asks for the dump by its first letter and "-qd" by its third. The list
// name points into the argument, and a bare "-l" leaves it empty. A lone "-" matches nothing here
// and so counts as a name.
bool OptClassicFlag(const char* a, const char*& listName, bool& dump) {
  if (strncmp(a, "-l", 2) == 0) {
    listName = a + 2;
  } else if (strncmp(a, "-d", 2) == 0) {
    dump = true;
  } else if (strncmp(a, "-q", 2) == 0) {
    if (a[2] == 'd') dump = true;
  } else {
    return false;
  }
  return true;
}

bool OptClassicUsage(const char* a) {
  return strcmp(a, "/?") == 0 || strcmp(a, "-?") == 0 || strcmp(a, "?") == 0;
}

void OptWriteHelp(FILE* out) {
  fputs("Usage: quillop [OPTION]... [-d] [-q] LANGFILE SOURCE TARGET [-lLISTFILE]\n", out);
  fputs("Learns the language of LANGFILE, then translates SOURCE by its grammar into TARGET.\n",
        out);
  fputs("\nOptions:\n", out);
  for (int i = 0; i < kOptionRowCount; ++i) {
    const OptionRow& row = kOptionRows[i];
    char form[64];
    snprintf(form, sizeof form, "--%s", row.Name);
    WriteHelpLine(out, form, row.Value, row.Help);
  }
  for (const ClassicLine& line : kClassic) WriteHelpLine(out, line.Form, nullptr, line.Help);
  fputs("\nExit status: 0 when both phases succeed; 1 to 86 the status code of the phase that\n",
        out);
  fputs("failed; 100 a command line that cannot be used. See quillop(1).\n", out);
}

void OptWriteVersion(FILE* out) {
  fputs("quillop " QUILLOP_VERSION "\n", out);
  fputs(QUILLOP_BUILD_INFO "\n", out);
}

namespace {

// Appends to the string instead of printing, so the caller decides when and where the text
// appears.
void PrintUsage(std::string& con) {
  con += "Quillop: Transducer for kind grammars v0.20\n";
  con += "\tTranslates a source file by the grammar of a language file into a target file.\n";
  con += "USAGE:\n\tQuillop [-d][-q] <langfile> <sourcefile> <targetfile> [-l<lstfile>]\n";
  con += "-q supresses printing of banner.\n";
  con += "-d enables dumping of internal structures.\n";
  con += "-l specifies listing file.\n";
}

}  // namespace

// Stops at the first usage request, leaving what was scanned before it in `s`. Names fill the
// language, source and target in turn, and those not given keep their defaults. Each name past the
// third adds a message but does not fail the scan, and s.Names counts it as well.
bool OptScanNames(std::string* con, const CliOptions& o, RunNames& s) {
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

// Decides whether "-" can mean a standard stream: while the console text goes to standard output,
// "-" stays an ordinary file name.
bool OptStdoutFree(const CliOptions& o) {
  return o.Quiet || o.Trace != nullptr;
}
bool OptSourceIsStdin(const CliOptions& o, const RunNames& s) {
  return OptStdoutFree(o) && strcmp(s.SourceName, "-") == 0;
}
