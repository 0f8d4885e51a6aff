#include "driver/outputs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/console.h"
#include "driver/files.h"
#include "dump/report.h"
#include "report/report.h"

namespace {

// The input that the file `id` is ("language file" or "source file"), or nullptr when it is
// none of them.
const char* InputIs(const FileId& id, const CliOptions& o) {
  if (!id.Known) return nullptr;  // equals no file: the inputs need not be looked at
  RunNames s;
  OptScanNames(nullptr, o, s);
  if (SameFile(id, FileIdOfName(s.LangName))) return "language file";
  if (o.OutDir != nullptr) {
    // Every name after the language file is a source.
    const char* list = "";
    bool dump = false;
    int names = 0;
    for (int i = 0; i < o.NameCount; ++i) {
      if (OptClassicUsage(o.Names[i]) || OptClassicFlag(o.Names[i], list, dump)) continue;
      if (++names > 1 && SameFile(id, FileIdOfName(o.Names[i]))) return "source file";
    }
    return nullptr;
  }
  FileId source = OptSourceIsStdin(o, s) ? FileIdOfFd(0) : FileIdOfName(s.SourceName);
  return SameFile(id, source) ? "source file" : nullptr;
}

// The input that a file named by an option would overwrite, also through a link, or nullptr.
const char* InputAt(const char* name, const CliOptions& o) {
  return InputIs(FileIdOfName(name), o);
}

// The other output of the run that the file `id` is (the target, the listing, standard output
// or the file of another option), or nullptr when it is none: two outputs in one file would
// write over each other's bytes. With --out-dir only standard output and the files of the
// options are compared here; the batch checks its targets, traces and listing itself.
const char* OutputAt(const FileId& id, const CliOptions& o, const Outputs& out) {
  if (!id.Known) return nullptr;
  RunNames s;
  const bool single = o.OutDir == nullptr;
  if (single) OptScanNames(nullptr, o, s);
  const bool targetIsStdout = single && OptStdoutFree(o) && strcmp(s.TargetName, "-") == 0;
  if ((!OptStdoutFree(o) || targetIsStdout) && SameFile(id, FileIdOfFd(1)))
    return "standard output";
  if (single && !targetIsStdout && SameFile(id, FileIdOfName(s.TargetName))) return "target";
  if (single && s.ListName[0] != '\0' && SameFile(id, FileIdOfName(s.ListName))) return "listing";
  if (o.Trace != nullptr && out.Console != nullptr &&
      SameFile(id, FileIdOfFd(fileno(out.Console)))) {
    return "trace file";
  }
  if (out.Dump != nullptr && SameFile(id, FileIdOfFd(fileno(out.Dump)))) return "dump file";
  return nullptr;
}

// Opens a file named by an option: 6, with a line on standard error, when it cannot be created
// or is an input or another output of the run (which is left as it is: the file is emptied only
// after it was looked at).
Status CreateFor(const char* option, const char* name, FILE*& f, const CliOptions& o,
                 const Outputs& out) {
  f = nullptr;
  const char* other = InputAt(name, o);
  const bool existed = access(name, F_OK) == 0;
  int fd = other == nullptr ? open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666) : -1;
  if (other == nullptr && fd >= 0) {
    FileId id = FileIdOfFd(fd);
    other = OutputAt(id, o, out);
    if (other != nullptr) {
      close(fd);
      // Made here, so removed again; through a symbolic link to no file that is the file the
      // link leads to, and the link stays.
      if (!existed) {
        char* made = realpath(name, nullptr);
        if (made != nullptr) unlink(made);
        free(made);
      }
    } else if (!id.Known || ftruncate(fd, 0) == 0) {
      f = fdopen(fd, "wb");
      if (f != nullptr) return kOk;
      close(fd);
    } else {
      close(fd);
    }
  }
  if (other != nullptr) {
    fprintf(stderr, "quillop: '%s' for --%s is the %s of the run; it is left as it is\n", name,
            option, other);
    return kCannotCreate;
  }
  fprintf(stderr, "quillop: cannot create '%s' for --%s: %s\n", name, option, strerror(errno));
  return kCannotCreate;
}

// Closes a file named by an option; false, with a line on standard error, when what was
// written to it did not all arrive.
bool CloseFor(const char* option, const char* name, FILE* f) {
  if (f == nullptr) return true;
  bool ok = !ferror(f);
  if (fclose(f) != 0) ok = false;
  if (!ok) fprintf(stderr, "quillop: could not write '%s' for --%s completely\n", name, option);
  return ok;
}

}  // namespace

void WritePictures(const CliOptions& o, const Outputs& out, const ReportInput& in) {
  FileId report{};
  for (const char* name : {o.ReportName, o.GraphName}) {
    if (name == nullptr) continue;
    FileId id = FileIdOfName(name);
    const char* other = InputAt(name, o);
    if (other == nullptr) other = OutputAt(id, o, out);
    if (other == nullptr && SameFile(id, report)) other = "report file";
    if (other != nullptr) {
      DiagNow(name, "not written: it is the %s of the run", other);
      continue;
    }
    std::string why;
    Status st =
        name == o.ReportName ? ReportWrite(in, name, &why) : GraphWrite(in.Lang, name, &why);
    if (st != kOk) {
      DiagNow(name, "the %s could not be written: %s%s%s",
              name == o.ReportName ? "report" : "graph", StatusText(st), why.empty() ? "" : ": ",
              why.c_str());
    }
    if (name == o.ReportName) report = FileIdOfName(name);
  }
}

Status OpenOutputs(const CliOptions& o, Outputs& out) {
  Status st = kOk;
  if (o.Trace != nullptr) {
    st = CreateFor("trace", o.Trace, out.Console, o, out);
  } else if (o.Quiet) {
    st = CreateFor("quiet", "/dev/null", out.Console, o, out);
  }
  if (st == kOk && o.Dump != nullptr) st = CreateFor("dump", o.Dump, out.Dump, o, out);
  if (st != kOk && out.Console != nullptr) fclose(out.Console);
  return st;
}

Status CloseOutputs(const CliOptions& o, Outputs& out, Status st) {
  bool ok = CloseFor("dump", o.Dump, out.Dump);
  if (!CloseFor("trace", o.Trace, o.Trace != nullptr ? out.Console : nullptr)) ok = false;
  if (o.Trace == nullptr && out.Console != nullptr) fclose(out.Console);
  return st == kOk && !ok ? kWriteError : st;
}

const char* StdoutIsFileOfRun(const CliOptions& o, const RunNames& s) {
  const FileId lines = FileIdOfFd(1);
  if (const char* input = InputIs(lines, o)) return input;
  if (SameFile(lines, FileIdOfName(s.TargetName))) return "target file";
  if (s.ListName[0] != '\0' && SameFile(lines, FileIdOfName(s.ListName))) return "listing";
  return nullptr;
}
