// For this project's own tools, not installed: quillop::run with a look at the internal records
// while they exist. The command's --report and --graph draw the learnt language, the first
// failure and the parse from here; the public interface keeps those records to itself. The
// shared library does not export RunWatched: the command and the tests link the static one.
#pragma once

#include <cstdint>
#include <functional>

#include "driver/diag.h"
#include "driver/language.h"
#include "driver/parselog.h"
#include "quillop/quillop.hpp"

// What a run learnt and did, valid only during RunWatch::Finished.
struct RunRecords {
  const Language* Lang;    // nullptr when the load failed before a record existed
  const Diagnostic* Diag;  // the facts of the first failure
  Status LoadStatus;
  bool Ran;  // the source was translated
  Status RunStatus;
  const ParseLog* Parse;  // the parse of the source; nullptr unless ParseNodes asked for it
};

struct RunWatch {
  int32_t ParseNodes = 0;  // above 0: the translation records its parse, up to this many nodes
  // Called once at the end, after the dump and before the language is freed, with the console
  // flushed.
  std::function<void(const RunRecords&)> Finished;
};

quillop::Outcome RunWatched(const quillop::RunOptions& options, const RunWatch& watch);
