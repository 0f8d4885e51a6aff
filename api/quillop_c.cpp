// The C interface: handles around the C++ objects, outcomes copied into plain records.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "driver/status.h"
#include "quillop/quillop.h"
#include "quillop/quillop.hpp"

// Each entry point turns C arguments into the C++ objects' inputs, outputs and sinks, runs the
// call, and returns the status as an int while the full record goes into an optional
// quillop_outcome. Calls on a language pass through Guarded, which checks the arguments and stops
// exceptions, and end in Hand, which makes the record. A language must have learnt successfully
// before it can translate. The caller owns the handles, outcomes and texts it gets, and gives each
// back to its own free function.
struct quillop_language {
  quillop::Language Lang;
};

struct quillop_outcome {
  quillop::Outcome Out;
};

namespace {

// A null function becomes an empty sink, which the C++ side tests for and then drops the bytes.
// Otherwise `user` is kept as a bare pointer, so it must stay valid for the whole call. The pieces
// carry no ending NUL; only the size bounds them.
quillop::Sink ToWriter(quillop_write_fn write, void* user) {
  if (write == nullptr) return nullptr;
  return [write, user](std::string_view p) { write(user, p.data(), p.size()); };
}

const char* NameOr(const char* name, const char* fallback) {
  return name != nullptr ? name : fallback;
}

// The status is read before the result is moved from. If the record cannot be allocated, *outcome
// becomes null and the caller still gets the status.
int Hand(quillop::Outcome&& result, quillop_outcome** outcome) {
  int st = result.status;
  if (outcome != nullptr) *outcome = new (std::nothrow) quillop_outcome{std::move(result)};
  return st;
}

// Guards every entry point: no language gives 72, a missing text or name 34, and an exception
// (only std::bad_alloc can come) must not cross into C.
template <class F>
int Guarded(quillop_outcome** outcome, const void* lang, bool given, F run) {
  // Cleared before the checks, so every early return and every exception leaves a null that may be
  // passed to quillop_outcome_free.
  if (outcome != nullptr) *outcome = nullptr;
  if (lang == nullptr) return kBadLanguage;
  if (!given) return kMissingParameter;
  try {
    return run();
  } catch (...) {
    return kNoMemory;
  }
}

}  // namespace

extern "C" {

const char* quillop_version(void) {
  return QUILLOP_VERSION;
}

const char* quillop_status_text(int status) {
  return StatusText(status);
}

quillop_language* quillop_language_new(void) {
  try {
    return new quillop_language();
  } catch (...) {
    return nullptr;
  }
}

void quillop_language_free(quillop_language* lang) {
  delete lang;
}

// Learning first frees what the handle held before, so no translation may be using it meanwhile.
int quillop_learn_file(quillop_language* lang, const char* path, quillop_outcome** outcome) {
  return Guarded(outcome, lang, path != nullptr,
                 [&] { return Hand(lang->Lang.learnFile(path), outcome); });
}

int quillop_learn_text(quillop_language* lang, const char* text, size_t size, const char* name,
                       quillop_outcome** outcome) {
  // A null text with size 0 counts as an empty text, not as a missing one.
  return Guarded(outcome, lang, text != nullptr || size == 0, [&] {
    return Hand(lang->Lang.learnText(std::string_view(text, size), name ? name : "<language>"),
                outcome);
  });
}

int quillop_translate_file(const quillop_language* lang, const char* source, const char* target,
                           quillop_outcome** outcome) {
  return Guarded(outcome, lang, source != nullptr && target != nullptr, [&] {
    return Hand(
        quillop::translate(lang->Lang, quillop::Input::file(source), quillop::Output::file(target)),
        outcome);
  });
}

int quillop_translate(const quillop_language* lang, const char* source, size_t size,
                      const char* name, quillop_write_fn write, void* write_user,
                      quillop_write_fn trace, void* trace_user, quillop_outcome** outcome) {
  return Guarded(outcome, lang, source != nullptr || size == 0, [&] {
    quillop::Sink to = ToWriter(write, write_user);
    quillop::Sinks sinks;
    sinks.trace = ToWriter(trace, trace_user);
    return Hand(quillop::translate(
                    lang->Lang,
                    quillop::Input::text(std::string_view(source, size), name ? name : "<text>"),
                    quillop::Output::sink(to), sinks),
                outcome);
  });
}

int quillop_translate_text(const quillop_language* lang, const char* source, size_t size,
                           char** target, size_t* target_size, quillop_outcome** outcome) {
  // Guarded is still used here, so that the outcome is cleared and a null language takes
  // precedence over the missing target.
  if (target == nullptr || target_size == nullptr)
    return Guarded(outcome, lang, false, [] { return 0; });
  *target = nullptr;
  *target_size = 0;
  return Guarded(outcome, lang, source != nullptr || size == 0, [&] {
    std::string text;
    int st =
        Hand(quillop::translate(lang->Lang, quillop::Input::text(std::string_view(source, size)),
                                quillop::Output::text(text)),
             outcome);
    // Allocated with malloc because quillop_free calls free. The extra byte holds the NUL and is
    // not counted: 5 bytes of text take 6, and target_size says 5.
    char* copy = static_cast<char*>(malloc(text.size() + 1));
    if (copy == nullptr) return static_cast<int>(kNoMemory);
    memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    *target = copy;
    *target_size = text.size();
    // A failed translation also hands over what it had written, so the caller frees the target
    // whatever the status.
    return st;
  });
}

void quillop_run_options_init(quillop_run_options* options) {
  if (options == nullptr) return;
  memset(options, 0, sizeof *options);
  options->size = sizeof *options;
}

int quillop_run(const quillop_run_options* options, quillop_outcome** outcome) {
  // The first version of the record ends with dump_user; a caller built with a shorter record
  // (or one never initialised) cannot be read.
  const size_t first = offsetof(quillop_run_options, dump_user) + sizeof(void*);
  if (outcome != nullptr) *outcome = nullptr;
  if (options == nullptr || options->size < first) return kMissingParameter;
  // Copied up to what both sides know; the rest stays as quillop_run_options_init leaves it.
  quillop_run_options o;
  quillop_run_options_init(&o);
  // If the record here had 120 bytes, a caller's 104 would leave the last 16 zero, and a caller's
  // 136 would be cut to 120.
  memcpy(&o, options, options->size < sizeof o ? options->size : sizeof o);
  try {
    quillop::RunOptions run;
    run.language = NameOr(o.language, "default.lng");
    run.source = quillop::Input::file(NameOr(o.source, "src.def"));
    run.target = quillop::Output::file(NameOr(o.target, ""));
    run.listingFile = NameOr(o.listing, "");
    run.console = ToWriter(o.console, o.console_user);
    run.messages = ToWriter(o.messages, o.messages_user);
    run.colour = o.colour != 0;
    // Stored inverted, so that a zeroed record keeps warnings on.
    run.warnings = o.no_warnings == 0;
    run.dump = o.dump != 0;
    // With dump set but no dump_to, the dump goes to the console sink.
    run.dumpTo = ToWriter(o.dump_to, o.dump_user);
    return Hand(quillop::run(run), outcome);
  } catch (...) {
    return kNoMemory;
  }
}

void quillop_free(void* text) {
  free(text);
}

int quillop_outcome_status(const quillop_outcome* outcome) {
  return outcome->Out.status;
}

const char* quillop_outcome_message(const quillop_outcome* outcome) {
  return outcome->Out.message.c_str();
}

size_t quillop_outcome_count(const quillop_outcome* outcome) {
  return outcome->Out.diagnostics.size();
}

// The strings handed out belong to the outcome and last until it is freed. With 3 diagnostics `i`
// runs from 0 to 2; beyond that nothing is written. Null result pointers are skipped.
int quillop_outcome_diagnostic(const quillop_outcome* outcome, size_t i, int* severity,
                               const char** file, long* line, long* column, const char** text) {
  if (i >= outcome->Out.diagnostics.size()) return kNotAllocated;
  const quillop::Diagnostic& d = outcome->Out.diagnostics[i];
  if (severity != nullptr) *severity = static_cast<int>(d.severity);
  if (file != nullptr) *file = d.file.c_str();
  if (line != nullptr) *line = d.line;
  if (column != nullptr) *column = d.column;
  if (text != nullptr) *text = d.text.c_str();
  return 0;
}

void quillop_outcome_free(quillop_outcome* outcome) {
  delete outcome;
}

}  // extern "C"
