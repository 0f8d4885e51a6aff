#include "support/support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "driver/console.h"
#include "dump/dump.h"
#include "langfile/langfile.h"
#include "transduce/transduce.h"

ConsoleCapture::ConsoleCapture() : file_(tmpfile()) {
  ConSetSink(file_);
}

ConsoleCapture::~ConsoleCapture() {
  ConSetSink(nullptr);
  fclose(file_);
}

std::string ConsoleCapture::Take() {
  ConFlush();
  std::string out;
  rewind(file_);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, n);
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
  path_ = name;
}

TempFile::~TempFile() {
  unlink(path_.c_str());
}

std::string TempFile::Read() const {
  return ReadFile(path_);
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
  St = LangLoad(Handle, file.Path().c_str(), listName.c_str());
  Printed = capture.Take();
  Lang = LangGet(Handle);
}

LoadedLanguage::~LoadedLanguage() {
  if (Handle != 0) LangFree(Handle);
}

Status Transduce(Language& lang, const std::string& source, std::string* target,
                 std::string* printed) {
  TempFile in(source);
  TempFile out;
  ConsoleCapture capture;
  Status st = CompRun(lang, in.Path().c_str(), out.Path().c_str());
  if (printed != nullptr) *printed = capture.Take();
  if (target != nullptr) *target = out.Read();
  return st;
}

std::string DumpText(const Language& lang) {
  ConsoleCapture capture;
  DumpLang(lang);
  return capture.Take();
}
