// The options of the command line: the arguments that begin with "--", in the usual long form
// `--name` or `--name=value`, up to a lone "--". Every other argument keeps the meaning it has
// always had (the language, source and target names, -d, -q, -l<file>, /?) and is passed on to
// the scanner of those in its order.
//
// To add an option: a field in CliOptions, a row in kOptionRows (options.cpp), a paragraph in
// the manual page (docs/quillop.1). The help text and the bash completion come from the table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Exit status of a command line that cannot be used (an unknown option, a value missing or
// not usable). The codes 0 to 86 are the status codes of the phases, so this one stands apart.
constexpr int kExitUsage = 100;
constexpr int kJobsMax = 1024;

struct CliOptions {
  bool Help = false;
  bool Version = false;
  bool Quiet = false;                // nothing on standard output
  const char* Trace = nullptr;       // standard output's text goes to this file instead
  const char* Dump = nullptr;        // the dump goes to this file
  bool NoWarnings = false;           // standard error leaves out the warnings
  const char* ReportName = nullptr;  // --report=FILE: the HTML report of the language and run
  const char* GraphName = nullptr;   // --graph=FILE: the trees as a Graphviz graph
  const char* OutDir = nullptr;      // --out-dir=DIR: many sources, each target into DIR
  int32_t Jobs = 0;                  // --jobs=N: threads for --out-dir; 0 = one per core
  // The arguments that are not options, in their order; they point into argv.
  char** Names = nullptr;
  int NameCount = 0;
};

struct OptionRow {
  const char* Name;   // without the leading "--"
  const char* Value;  // what the value is called in the help ("FILE"); nullptr: takes none
  const char* Help;   // one line for --help
  // Stores the option (value is nullptr for one that takes none); returns nullptr, or why the
  // value cannot be used.
  const char* (*Apply)(CliOptions& o, const char* value);
};

extern const OptionRow kOptionRows[];
extern const int kOptionRowCount;

// Sorts the arguments argv[1..argc-1] into options and names. The names are moved to the front
// of argv's tail (argv itself is reordered, no memory is taken). Returns false with a one-line
// message in `why` (no line end) for an unknown option or an unusable value.
bool OptParse(int argc, char** argv, CliOptions& o, char* why, size_t whySize);

// The flags the program has always taken: -l<file> names the listing, -d (and -qd, -dq) asks
// for the dump, -q alone changes nothing. True when `a` is one of them.
bool OptClassicFlag(const char* a, const char*& listName, bool& dump);
// Whether `a` asks for the short usage text (/?, -? or ?).
bool OptClassicUsage(const char* a);

// The usage with every option, one line each.
void OptWriteHelp(FILE* out);
// The program's name and version, and a line on how it was built.
void OptWriteVersion(FILE* out);

// The names of a single run, as the arguments that are not options give them.
struct RunNames {
  const char* LangName = "default.lng";
  const char* SourceName = "src.def";
  const char* TargetName = "";
  const char* ListName = "";
  bool Dump = false;
  int Names = 0;
};

// Scans the arguments that are not options from left to right; returns false when the usage
// text was printed (or, without a console, would be: then nothing is printed). What is printed
// goes to `con`, the start of standard output.
bool OptScanNames(std::string* con, const CliOptions& o, RunNames& s);
// Whether standard output is free of the console (--quiet or --trace).
bool OptStdoutFree(const CliOptions& o);
// Whether the source is standard input ("-" with standard output free of the console).
bool OptSourceIsStdin(const CliOptions& o, const RunNames& s);
