/*
 * Gives the tests one process-wide context and wraps its use in objects that undo their work when
 * they go. Text travels by file: a helper writes it to a temporary path, runs the loader, the
 * translation or a built program on that path, and reads the results back into strings. Console
 * output is collected by pointing the shared session's console at a scratch file. Since the
 * console has one sink, a capture must not be open while another helper makes its own.
 */
#include "support/support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/console.h"
#include "dump/dump.h"
#include "langfile/langfile.h"
#include "transduce/transduce.h"

Context& TestContext() {
  static Context* ctx = ContextNew();
  return *ctx;
}

bool ClearedRecord(const Language& lang) {
  if (lang.Ses != &TestSession()) return false;
  unsigned char bytes[sizeof(Language)];
  // The check works on a copy, so the fields that may differ can be zeroed without touching the
  // record. What remains is compared byte by byte, so a new field in Language is covered without a
  // change here.
  memcpy(bytes, &lang, sizeof bytes);
  memset(bytes + offsetof(Language, Ses), 0, sizeof lang.Ses);
  memset(bytes + offsetof(Language, LangFile), 0, sizeof lang.LangFile);
  memset(bytes + offsetof(Language, LangPin), 0, sizeof lang.LangPin);
  memset(bytes + offsetof(Language, ListFile), 0, sizeof lang.ListFile);
  for (unsigned char b : bytes) {
    if (b != 0) return false;
  }
  return true;
}

ConsoleCapture::ConsoleCapture() : file_(tmpfile()) {
  ConSetSink(TestCon(), file_);
}

ConsoleCapture::~ConsoleCapture() {
  // The sink becomes nullptr, not the one set before, so an outer capture gets nothing more once
  // an inner one has ended.
  ConSetSink(TestCon(), nullptr);
  fclose(file_);
}

std::string ConsoleCapture::Take() {
  ConFlush(TestCon());
  std::string out;
  rewind(file_);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, n);
  // Rewinding before the truncation makes the next output start at offset 0; otherwise it would
  // land at the old position, behind a gap of NUL bytes.
  rewind(file_);
  if (ftruncate(fileno(file_), 0) != 0) out += "<truncate failed>";
  return out;
}

TempFile::TempFile(const std::string& content) {
  char name[] = "/tmp/quillop-test-XXXXXX";
  int fd = mkstemp(name);
  if (fd >= 0) {
    if (!content.empty() && write(fd, content.data(), content.size()) < 0) path_ = "";
    close(fd);
  }
  // mkstemp has replaced the X's in the array by now, so this is the real name.
  path_ = name;
}

TempFile::~TempFile() {
  unlink(path_.c_str());
}

std::string TempFile::Read() const {
  return ReadFile(path_);
}

TempDir::TempDir() {
  char name[] = "/tmp/quillop-dir-XXXXXX";
  if (mkdtemp(name) != nullptr) path_ = name;
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Put(const std::string& name, const std::string& content) const {
  std::string path = path_ + "/" + name;
  // The temporary stream closes at the end of this statement, so the content is written before the
  // path is returned.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

std::string DescribeValue(const SemValue& v, const char* empty) {
  switch (v.Type) {
    case kValString:
      return std::string("string:") + v.Datum.Text;
    case kValChar:
      return std::string("char:") + static_cast<char>(v.Datum.Char);
    case kValInteger:
      return "integer:" + std::to_string(v.Datum.Int);
    case kValIdent:
      return std::string("identifier:") + v.Datum.Text;
    default:
      return empty;
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

LoadedLanguage::LoadedLanguage(const std::string& text, const std::string& listName)
    : St(0), Handle(0), Lang(nullptr) {
  TempFile file(text);
  ConsoleCapture capture;
  St = LangLoad(TestContext(), Handle, file.Path().c_str(), listName.c_str());
  Printed = capture.Take();
  Lang = LangGet(TestContext(), Handle);
}

LoadedLanguage::~LoadedLanguage() {
  if (Handle != 0) LangFree(TestContext(), Handle);
}

PreparedRun::PreparedRun(const Language& lang) {
  St = ProgramMake(lang, Prog);
  // A failed ProgramMake leaves its status in St and the compilation not begun; the destructor
  // releases in either case.
  if (St == kOk) St = CompBegin(c, TestSession(), *Prog);
}

PreparedRun::~PreparedRun() {
  LexClose(c);
  CompRelease(c);
  ProgramFree(Prog);
}

Status Transduce(const Language& lang, const std::string& source, std::string* target,
                 std::string* printed) {
  TempFile in(source);
  TempFile out;
  ConsoleCapture capture;
  Status st = CompRun(TestSession(), lang, in.Path().c_str(), out.Path().c_str());
  if (printed != nullptr) *printed = capture.Take();
  if (target != nullptr) *target = out.Read();
  return st;
}

std::string DumpText(const Language& lang) {
  ConsoleCapture capture;
  DumpLang(TestCon(), lang);
  return capture.Take();
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input, const std::string& dir) {
  TempFile in(input), out, err;
  ProgramRun run{-1, "", ""};
  pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    int fdIn = open(in.Path().c_str(), O_RDONLY);
    int fdOut = open(out.Path().c_str(), O_WRONLY | O_TRUNC);
    int fdErr = open(err.Path().c_str(), O_WRONLY | O_TRUNC);
    // The child leaves by _exit, so it runs no TempFile destructor, which would unlink the files
    // that the parent still has to read.
    if (fdIn < 0 || fdOut < 0 || fdErr < 0) _exit(126);
    if (dup2(fdIn, 0) < 0 || dup2(fdOut, 1) < 0 || dup2(fdErr, 2) < 0) _exit(126);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // A pending alarm survives execv, so a run that hangs ends by SIGALRM and reports 128 + 14 =
    // 142.
    alarm(60);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return run;
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.Out = out.Read();
  run.Err = err.Read();
  return run;
}
