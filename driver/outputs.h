// The files of the options beside the target (--trace, --dump, --quiet's /dev/null, --report,
// --graph): opened, compared with the inputs and the other outputs of the run (two writers in
// one file would write over each other's bytes; an output in an input would destroy it), and
// closed.
#pragma once

#include <cstdio>

#include "driver/options.h"
#include "driver/status.h"

struct ReportInput;

// The streams of a run beside the target: where the console goes and where the dump goes.
struct Outputs {
  FILE* Console = nullptr;  // nullptr: standard output; /dev/null with --quiet
  FILE* Dump = nullptr;     // nullptr: with the console, when -d asks for it
};

// Opens the files of --trace (or /dev/null for --quiet) and --dump: 6, with a line on standard
// error, when one cannot be created or is an input or another output of the run.
Status OpenOutputs(const CliOptions& o, Outputs& out);
// Closes the files of the options; returns the run's status, or 5 when the run succeeded but a
// file of an option could not be written.
Status CloseOutputs(const CliOptions& o, Outputs& out, Status st);
// Writes the report and the graph that the options ask for; a file that cannot be written, or
// that is an input or another output of the run, is told on standard error and changes neither
// the outcome nor the exit status.
void WritePictures(const CliOptions& o, const Outputs& out, const ReportInput& in);
// The input or the other output of the single run that standard output's file is, or nullptr.
const char* StdoutIsFileOfRun(const CliOptions& o, const RunNames& s);
