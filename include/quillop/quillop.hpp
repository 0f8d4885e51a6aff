// Quillop as a library: learn a language from its language file once, then translate any
// number of texts by its grammar.
//
//   quillop::Language lang;
//   quillop::Outcome learnt = lang.learnFile("sums.lng");
//   std::string target;
//   quillop::Outcome done = quillop::translate(lang, quillop::Input::text("1+2+3"),
//                                              quillop::Output::text(target));
//   // done.status == 0, target == "1 2 + 3 + "
//
// Thread rules:
// - A Language that has been learnt is only read by translations: any number of translate()
//   calls may use it at the same time, on any threads. Each call has its own state.
// - learnFile(), learnText(), moving and destroying a Language must not overlap any other use
//   of that same Language. Different Language objects are independent.
// - run() learns a language of its own: runs on different threads are independent.
// - A stream or string given as an input, an output or a sink belongs to its call while the
//   call runs: do not share one between calls that run at the same time.
//
// The library holds no global state, never ends the process and never touches the process's
// standard streams unless asked to (Input::standardInput, Output::standardOutput): what the command
// prints on standard output (its trace) goes only to a sink that is given, and what it prints on
// standard error comes back in the Outcome (and, as text, to a sink when one is given).
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quillop/version.h"

namespace quillop {

// Receives text in pieces, in order.
using Sink = std::function<void(std::string_view)>;

// A sink that appends to a string or writes to a stream, which must outlive its use.
Sink appendTo(std::string& text);
Sink writeTo(std::ostream& stream);

enum class Severity { Error, Warning, Note };

// One message about the language file or the source: where (file, and 1-based line and
// column, 0 when not known) and what.
struct Diagnostic {
  Severity severity = Severity::Error;
  std::string file;
  long line = 0;
  long column = 0;
  std::string text;
};

// How a learning or a translation ended.
struct Outcome {
  int status = 0;       // 0 on success, otherwise the status code of the failure (1 to 86)
  std::string message;  // the code's message, such as "Cannot open file"; empty on success
  std::vector<Diagnostic> diagnostics;  // the failure and its notes, warnings
  bool ok() const { return status == 0; }
};

// The message of a status code, as the outcome lines of the command print it.
std::string statusMessage(int status);

// Optional outputs of a learning or a translation; each may be left empty.
struct Sinks {
  Sink trace;           // what the command writes on standard output for the phase: warnings, trace
  Sink messages;        // the diagnostics as the command prints them on standard error
  bool colour = false;  // escape sequences around places, severities and carets in `messages`
};

// What to translate.
class Input {
 public:
  static Input file(std::string path);
  // The bytes are not copied: they must stay valid until the translation returns.
  static Input text(std::string_view bytes, std::string name = "<text>");
  // Read to its end while the translation runs.
  static Input stream(std::istream& in, std::string name = "-");
  // The process's standard input (descriptor 0), read through a descriptor of its own; the
  // messages call it "-". Its file counts as the source in the checks of what must not be
  // written over (see RunOptions).
  static Input standardInput();

  enum class Kind { File, Text, Stream, Standard };
  Kind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  std::string_view bytes() const { return bytes_; }
  std::istream* in() const { return in_; }

 private:
  Kind kind_ = Kind::Text;
  std::string name_;
  std::string_view bytes_;
  std::istream* in_ = nullptr;
};

// Where the target goes.
class Output {
 public:
  // Created or truncated.
  static Output file(std::string path);
  // Appended to the string, which must outlive the translation.
  static Output text(std::string& into);
  static Output stream(std::ostream& out);
  static Output sink(Sink to);
  // The process's standard output (descriptor 1), written through a descriptor of its own; the
  // messages call it "-". Only for a caller that writes nothing else there.
  static Output standardOutput();
  // Written at the current offset of an open descriptor, which stays open and is not emptied
  // first; `name` is what the diagnostics call it. The same-file checks of a named target
  // apply to the file it reaches.
  static Output descriptor(int fd, std::string name);

  enum class Kind { File, Sink, Standard, Descriptor };
  Kind kind() const { return kind_; }
  const std::string& path() const { return path_; }  // the name, for a descriptor
  const Sink& to() const { return to_; }
  int fd() const { return fd_; }

 private:
  Kind kind_ = Kind::Sink;
  std::string path_;
  Sink to_;
  int fd_ = -1;
};

struct LearnOptions {
  Sinks sinks;
  std::string listingFile;  // when not empty, the listing of the language file is written there
  bool warnings = true;     // false: no warnings, neither as text nor among the diagnostics
};

// A language: empty until learnt. Movable, not copyable.
class Language {
 public:
  Language();
  ~Language();
  Language(Language&& other) noexcept;
  Language& operator=(Language&& other) noexcept;
  Language(const Language&) = delete;
  Language& operator=(const Language&) = delete;

  // Reads and learns a language file; a language learnt before is given up first.
  Outcome learnFile(const std::string& path, const LearnOptions& options = {});
  // The same from the text of a language file; `name` is what the diagnostics call it.
  Outcome learnText(std::string_view text, const std::string& name = "<language>",
                    const LearnOptions& options = {});
  // True after a learning that succeeded.
  bool learnt() const;
  // Writes the dump of everything learnt (what the command's -d prints). After a failed
  // learning it shows what was read so far; status 83 when nothing was read.
  int dump(const Sink& to) const;

  struct Impl;
  const Impl* impl() const { return impl_.get(); }

 private:
  Outcome learn(const std::string& name, const std::string_view* text, const LearnOptions& options);
  std::unique_ptr<Impl> impl_;
};

// Translates `in` into `out` by a learnt language (status 72 for one that is not). The target
// keeps what was written before a failure, as the command's does.
Outcome translate(const Language& lang, const Input& in, const Output& out,
                  const Sinks& sinks = {});

// A whole run of the command in one call: learns the language file, translates the source
// into the target, and writes the command's standard output byte for byte to `console`:
//
//   \nQuillop v0.12: Language file = 'LANG'\n\nLangLearn:\n ... OK\n
//   \nTransduce:\n[the trace] ... OK\n[the dump]
//
// (a phase that fails ends its line with " ... MESSAGE.\n\n\n" instead, and a failed learning
// leaves out the second phase). The messages go to `messages` as the command prints them on
// standard error, each one as soon as it is known.
//
// The run writes over none of its inputs: a target that is the source or the language file
// ends it with 6 and leaves that file as it is; a listing that is the source is not written (a
// warning says so).
struct RunOptions {
  std::string language = "default.lng";  // the language file
  Input source = Input::file("src.def");
  Output target = Output::file("");  // an empty name: status 6, none was named
  std::string listingFile;           // when not empty, the listing is written there
  Sink console;          // empty: the standard output is not made at all (nor is the trace)
  Sink messages;         // the diagnostics as text; empty: only in the Outcome
  bool colour = false;   // escape sequences around places, severities and carets in `messages`
  bool warnings = true;  // false: the explained warnings are left out of `messages`
  bool dump = false;     // after the run, the dump of what was learnt (what -d prints) ...
  Sink dumpTo;           // ... here; when empty, into `console`
};

// The outcome of both phases: the status is that of the phase that failed (the listing's when
// it could not be written), the diagnostics are those of both.
Outcome run(const RunOptions& options);

}  // namespace quillop
