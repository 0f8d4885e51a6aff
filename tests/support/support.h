// Helpers shared by the unit tests: languages loaded from text, captured console output,
// temporary files.
#pragma once

#include <string>
#include <vector>

#include "driver/context.h"
#include "driver/language.h"
#include "transduce/transduce.h"

// The context the tests load their languages in, made at the first use, and its session: the
// one the tests' translations run in, whose console ConsoleCapture captures.
Context& TestContext();
inline Session& TestSession() {
  return TestContext().Main;
}
inline Diagnostic& TestDiag() {
  return TestContext().Main.Diag;
}
inline ConsoleBuffer& TestCon() {
  return TestContext().Main.Con;
}

// Whether a record is as LangNew leaves it: every byte zero but its binding to the test
// context's session and the files a load notes (the language file and the listing).
bool ClearedRecord(const Language& lang);

// Captures everything the program prints on its console while it lives.
class ConsoleCapture {
 public:
  ConsoleCapture();
  ~ConsoleCapture();
  // What was printed since construction (or since the last Take).
  std::string Take();

 private:
  FILE* file_;
};

// A temporary file that is removed again; its path is valid while the object lives.
class TempFile {
 public:
  explicit TempFile(const std::string& content = "");
  ~TempFile();
  const std::string& Path() const { return path_; }
  std::string Read() const;

 private:
  std::string path_;
};

// A temporary directory, removed with all it holds when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return path_; }
  // Writes a file in the directory; returns its path.
  std::string Put(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

// A language loaded from its text; the slot is released when the object goes.
struct LoadedLanguage {
  explicit LoadedLanguage(const std::string& text, const std::string& listName = "");
  ~LoadedLanguage();
  LoadedLanguage(const LoadedLanguage&) = delete;
  LoadedLanguage& operator=(const LoadedLanguage&) = delete;

  Status St;              // status of the load
  LanguageHandle Handle;  // 0 when no slot is held
  Language* Lang;         // nullptr when no slot is held
  std::string Printed;    // what the load printed on the console
};

// A compilation made as a run makes it: the language's program (ProgramMake) and a compilation
// begun on it in the test session (CompBegin); both released at the end. A test may change the
// program before it runs, to take a plain path where the fast one would go.
struct PreparedRun {
  explicit PreparedRun(const Language& lang);
  ~PreparedRun();
  PreparedRun(const PreparedRun&) = delete;
  PreparedRun& operator=(const PreparedRun&) = delete;

  Status St = kOk;  // of ProgramMake, then of CompBegin
  Program* Prog = nullptr;
  Compilation c{};
};

// Transduces `source` with a loaded language; returns the status and fills target and printed.
Status Transduce(const Language& lang, const std::string& source, std::string* target,
                 std::string* printed);

// The dump of a language, as text.
std::string DumpText(const Language& lang);

// A value as "type:datum" (for instance "integer:5"); `empty` for the empty value.
std::string DescribeValue(const SemValue& v, const char* empty = "empty");

// Reads a whole file (empty when it cannot be read).
std::string ReadFile(const std::string& path);

// What a run of the built program gave.
struct ProgramRun {
  int Status;  // exit status; 128 + signal when killed, -1 when it could not be started
  std::string Out, Err;
};
// Runs the program at `program` with `args` in directory `dir` (empty: the current one), with
// `input` on its standard input. A run that takes more than a minute is killed.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input = "", const std::string& dir = "");
