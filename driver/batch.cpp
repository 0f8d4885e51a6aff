#include "driver/batch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "driver/files.h"
#include "dump/report.h"
#include "quillop/quillop.hpp"

namespace {

struct BatchArgs {
  const char* Lang = "default.lng";
  const char* List = "";
  bool Dump = false;
  bool Usage = false;  // /?, -? or ?
  std::vector<const char*> Sources;
};

// The arguments that are not options, read as the single run reads them, except that every
// name after the language file is a source.
BatchArgs ScanBatch(const CliOptions& o) {
  BatchArgs b;
  bool haveLang = false;
  for (int i = 0; i < o.NameCount; ++i) {
    const char* a = o.Names[i];
    if (OptClassicUsage(a)) {
      b.Usage = true;
      return b;
    }
    if (OptClassicFlag(a, b.List, b.Dump)) continue;
    if (!haveLang) {
      b.Lang = a;
      haveLang = true;
    } else {
      b.Sources.push_back(a);
    }
  }
  return b;
}

const char* BaseName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// The file each source's trace goes to with --trace: FILE.(base name).
std::string TraceName(const CliOptions& o, const char* source) {
  return std::string(o.Trace) + "." + BaseName(source);
}

// Keeps in `lost` the reason of the first write to `f` that failed (checked right after each
// write, while errno still holds it).
void NoteLost(FILE* f, int& lost) {
  if (lost == 0 && ferror(f)) lost = errno != 0 ? errno : EIO;
}

quillop::Sink ToFile(FILE* f, int* lost = nullptr) {
  return [f, lost](std::string_view piece) {
    fwrite(piece.data(), 1, piece.size(), f);
    if (lost != nullptr) NoteLost(f, *lost);
  };
}

void PutOutcome(FILE* console, int st, int& lost) {
  if (st == 0) {
    fputs(" ... OK\n", console);
  } else {
    fprintf(console, " ... %s.\n\n\n", quillop::statusMessage(st).c_str());
  }
  NoteLost(console, lost);
}

struct SourceResult {
  int Status = 0;
  std::string Messages;  // the library's messages on the source, as the single run prints them
  std::string Problem;   // a line of this mode's own (target, trace), empty when none
  bool Traced = false;   // its trace file was opened
};

// What the workers share: the sources, the next one to take, and the count of those done.
struct Work {
  const CliOptions* Opt;
  const BatchArgs* Args;
  const quillop::Language* Lang;
  FileId LangFile;
  mode_t Mode;    // permissions of a new target under a temporary name (0666 less the umask)
  bool Progress;  // standard error is a terminal: the sources' bytes are counted for it
  bool Colour;    // the sources' messages are coloured
  std::atomic<bool> Unnamed{false};  // the directory takes unnamed files that can be linked
  bool LinkByFd = false;             // an unnamed file is linked by its descriptor (AT_EMPTY_PATH)
  // The directory, open once: targets are made and named relative to it, so that no call walks
  // the directory's path again (the walks of many threads contend on the path's entries).
  // AT_FDCWD when it could not be opened; then names are whole paths.
  int Dir = AT_FDCWD;
  // The names in the directory before the first source: a target not among them need not be
  // looked at before its translation (nothing there can be an input).
  std::unordered_set<std::string> Present;
  std::vector<SourceResult> Results;
  std::atomic<size_t> Next{0};
  std::atomic<size_t> Done{0};
  std::atomic<long long> BytesDone{0};
  std::mutex Lock;
  std::condition_variable AllDone;
};

// A target being written: its descriptor and, unless the file has no name yet, its temporary
// name beside the target (relative to the directory's descriptor).
struct Pending {
  int Fd = -1;
  std::string Temp;
};

// The name under which `base` is reached from w.Dir.
std::string InDir(const Work& w, const std::string& base) {
  return w.Dir == AT_FDCWD ? std::string(w.Opt->OutDir) + "/" + base : base;
}

// Gives the unnamed file `fd` the name `name` (relative to w.Dir): by its descriptor where the
// process may (it needs the capability to search any directory), else through /proc/self/fd.
int LinkUnnamed(const Work& w, int fd, const std::string& name) {
  if (w.LinkByFd) return linkat(fd, "", w.Dir, name.c_str(), AT_EMPTY_PATH);
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, self.c_str(), w.Dir, name.c_str(), AT_SYMLINK_FOLLOW);
}

int OpenUnnamed(const Work& w, mode_t mode) {
  return openat(w.Dir, w.Dir == AT_FDCWD ? w.Opt->OutDir : ".", O_TMPFILE | O_WRONLY | O_CLOEXEC,
                mode);
}

// A temporary name .BASE.XXXXXX in the directory (relative to w.Dir), the X's from `seed` (taken on
// by a step of splitmix64, so that the next try gives another name). BASE is cut so that the name
// is no longer than the longest that a directory takes, for a target whose own name is that long.
std::string TempName(const Work& w, const std::string& base, uint64_t& seed) {
  constexpr size_t kNameMax = 255, kAround = 8;  // "." before BASE, "." and six X's after it
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  constexpr uint64_t kCount = sizeof kChars - 1;
  uint64_t z = (seed += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z ^= z >> 31;
  std::string name = InDir(w, "." + base.substr(0, kNameMax - kAround) + ".");
  for (int k = 0; k < 6; ++k, z /= kCount) name += kChars[z % kCount];
  return name;
}

// Whether an unnamed file made in the directory can be given a name there (through
// its descriptor, or through /proc/self/fd, which a system without /proc or a sandbox may lack):
// tried once, on a file that is removed again. Sets w.LinkByFd to the way that works.
bool UnnamedFilesLink(Work& w) {
  int fd = OpenUnnamed(w, 0600);
  if (fd < 0) return false;
  uint64_t seed = static_cast<uint64_t>(getpid());
  bool linked = false;
  for (int way = 0; way < 2 && !linked; ++way) {
    w.LinkByFd = way == 0;
    for (int tries = 0; tries < 100 && !linked; ++tries) {
      std::string name = TempName(w, "quillop", seed);
      if (LinkUnnamed(w, fd, name) == 0) {
        unlinkat(w.Dir, name.c_str(), 0);
        linked = true;
      } else if (errno != EEXIST) {
        break;
      }
    }
  }
  close(fd);
  return linked;
}

// Opens a new file for a target: an unnamed one in the directory where the system has them
// (nothing of it is left if the run fails or ends early, and making it does not lock the
// directory), else one under a temporary name. False with errno set.
bool OpenPending(Work& w, const std::string& base, Pending& p) {
  if (w.Unnamed.load(std::memory_order_relaxed)) {
    p.Fd = OpenUnnamed(w, 0666);
    if (p.Fd >= 0) return true;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    w.Unnamed.store(false, std::memory_order_relaxed);
  }
  std::string path = std::string(w.Opt->OutDir) + "/." + base + ".XXXXXX";
  p.Fd = mkstemp(path.data());
  if (p.Fd < 0) return false;
  p.Temp = InDir(w, BaseName(path.c_str()));
  if (fchmod(p.Fd, w.Mode) != 0) {
    int why = errno;
    close(p.Fd);
    unlinkat(w.Dir, p.Temp.c_str(), 0);
    p = Pending{};
    errno = why;
    return false;
  }
  return true;
}

// A source's failure of this mode's own: its status and the line that says why (errno's text).
void Refuse(SourceResult& r, const std::string& target, const char* what,
            Status st = kCannotCreate) {
  r.Status = st;
  r.Problem = "quillop: " + target + ": " + what + ": " + strerror(errno);
}

// Whether the target (which is there) is the source or the language file.
bool IsAnInput(const Work& w, const std::string& target, const char* source) {
  FileId id = FileIdOfName(target.c_str());
  return id.Known && (SameFile(id, FileIdOfName(source)) || SameFile(id, w.LangFile));
}

void LeaveAlone(SourceResult& r, const std::string& target) {
  r.Status = kCannotCreate;
  r.Problem =
      "quillop: " + target + ": the target is the source or the language file; it is left alone";
}

// Gives a complete target its name, replacing the file there at once (`present`: one was
// there before the run and has been looked at). On failure says why in `r`: the target is as
// it was and no temporary name is left.
bool Publish(const Work& w, Pending& p, const std::string& base, const std::string& target,
             bool present, const char* source, SourceResult& r) {
  const std::string name = InDir(w, base);
  if (p.Temp.empty()) {
    if (!present) {
      if (LinkUnnamed(w, p.Fd, name) == 0) return true;
      if (errno != EEXIST) {
        Refuse(r, target, "cannot replace");
        return false;
      }
      if (IsAnInput(w, target, source)) {  // it came since the run began
        LeaveAlone(r, target);
        return false;
      }
    }
    // A file is there: the new one gets a temporary name, which is renamed over it.
    // Names differ between runs, sources and tries; a name that is taken is tried again.
    uint64_t seed =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<uint64_t>(getpid()) << 32) ^ std::hash<std::string>{}(target);
    for (int tries = 0; p.Temp.empty(); ++tries) {
      std::string temp = TempName(w, base, seed);
      if (LinkUnnamed(w, p.Fd, temp) == 0) {
        p.Temp = temp;
      } else if (errno != EEXIST || tries == 100) {
        Refuse(r, target, "cannot replace");
        return false;
      }
    }
  }
  if (renameat(w.Dir, p.Temp.c_str(), w.Dir, name.c_str()) == 0) {
    p.Temp.clear();
    return true;
  }
  Refuse(r, target, "cannot replace");
  unlinkat(w.Dir, p.Temp.c_str(), 0);
  p.Temp.clear();
  return false;
}

// Translates one source into a new file, which takes the target's name only when the
// translation succeeded: a failing source leaves no partial target.
void TranslateOne(Work& w, size_t i) {
  SourceResult& r = w.Results[i];
  const char* source = w.Args->Sources[i];
  const std::string base = BaseName(source);
  const std::string target = std::string(w.Opt->OutDir) + "/" + base;
  const bool present = w.Present.count(base) != 0;
  if (present && IsAnInput(w, target, source)) {
    LeaveAlone(r, target);
    return;
  }
  Pending p;
  if (!OpenPending(w, base, p)) {
    Refuse(r, target, "cannot create");
    return;
  }
  FILE* trace = nullptr;
  std::string traceName;
  quillop::Sinks sinks;
  sinks.messages = quillop::appendTo(r.Messages);
  sinks.colour = w.Colour;
  if (w.Opt->Trace != nullptr) {
    traceName = TraceName(*w.Opt, source);
    trace = fopen(traceName.c_str(), "wb");
    if (trace == nullptr) {
      r.Status = kCannotCreate;
      r.Problem = "quillop: " + traceName + ": cannot create for --trace: " + strerror(errno);
      close(p.Fd);
      if (!p.Temp.empty()) unlinkat(w.Dir, p.Temp.c_str(), 0);
      return;
    }
    sinks.trace = ToFile(trace);
    r.Traced = true;
  }
  // The messages call the new file by the target's name, the name it is to have.
  quillop::Outcome done = quillop::translate(*w.Lang, quillop::Input::file(source),
                                             quillop::Output::descriptor(p.Fd, target), sinks);
  r.Status = done.status;
  // An unnamed file is linked while it is open; a named one is renamed once closed, so that a
  // write failure that shows only at the close keeps it from the target's name.
  const bool unnamed = p.Temp.empty();
  bool published = false;
  if (r.Status == 0 && unnamed) {
    published = Publish(w, p, base, target, present, source, r);
  }
  if (close(p.Fd) != 0 && r.Status == 0) {
    Refuse(r, target, "could not be written completely", kWriteError);
    if (published) unlink(target.c_str());
  }
  if (r.Status == 0 && !unnamed) Publish(w, p, base, target, true, source, r);
  if (r.Status != 0 && !p.Temp.empty()) unlinkat(w.Dir, p.Temp.c_str(), 0);
  if (trace != nullptr && (ferror(trace) || fclose(trace) != 0)) {
    if (r.Status == 0) r.Status = kWriteError;
    if (r.Problem.empty())
      r.Problem = "quillop: " + traceName + ": could not be written completely";
  }
}

void Worker(Work& w) {
  const size_t total = w.Results.size();
  for (size_t i = w.Next++; i < total; i = w.Next++) {
    TranslateOne(w, i);
    struct stat s;
    if (w.Progress && stat(w.Args->Sources[i], &s) == 0) w.BytesDone += s.st_size;
    if (++w.Done == total) {
      std::lock_guard<std::mutex> hold(w.Lock);
      w.AllDone.notify_all();
    }
  }
}

// Waits for the workers; on a terminal, after the first second, shows how far they are.
void WaitShowingProgress(Work& w) {
  const size_t total = w.Results.size();
  const bool terminal = w.Progress;
  const auto start = std::chrono::steady_clock::now();
  bool shown = false;
  std::unique_lock<std::mutex> hold(w.Lock);
  while (!w.AllDone.wait_for(hold, std::chrono::milliseconds(200),
                             [&] { return w.Done.load() == total; })) {
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!terminal || seconds < 1.0) continue;
    fprintf(stderr, "\rquillop: %zu of %zu sources, %.1f MB/s ", w.Done.load(), total,
            static_cast<double>(w.BytesDone.load()) / 1e6 / seconds);
    fflush(stderr);
    shown = true;
  }
  if (shown) fputs("\r\033[K", stderr);
}

// Removes the trace files that CheckTraces created and no source wrote (`results` empty: all).
void RemoveUnwritten(const CliOptions& o, const BatchArgs& b, const std::vector<bool>& created,
                     const std::vector<SourceResult>& results) {
  for (size_t i = 0; i < created.size(); ++i)
    if (created[i] && (results.empty() || !results[i].Traced))
      unlink(TraceName(o, b.Sources[i]).c_str());
}

// The files of the run that a trace file must not be, each looked at once: the fixed ones,
// and per file the sources, targets and traces that reach it, in command-line order (source,
// target, trace of the first source first).
struct RunFiles {
  FileId Lang{}, List{}, Dump{}, Console{};
  enum Role { kSource, kTarget, kTrace };
  struct Use {
    size_t Source;
    Role Is;
  };
  struct IdHash {
    size_t operator()(const std::pair<uint64_t, uint64_t>& id) const {
      return std::hash<uint64_t>{}(id.first * 0x9e3779b97f4a7c15ull ^ id.second);
    }
  };
  std::unordered_map<std::pair<uint64_t, uint64_t>, std::vector<Use>, IdHash> Uses;
  void Add(const FileId& id, size_t source, Role is) {
    if (id.Known) Uses[{id.Dev, id.Ino}].push_back({source, is});
  }
};

// What a source's trace file would overwrite: an input of the run, another output, or nothing
// (nullptr). `what` keeps the text of a role that names a file.
const char* TraceClash(const FileId& id, size_t self, const BatchArgs& b, const RunFiles& files,
                       std::string& what) {
  if (SameFile(id, files.Lang)) return "the language file";
  if (SameFile(id, files.List)) return "the listing";
  if (SameFile(id, files.Dump)) return "the file of --dump";
  if (SameFile(id, files.Console)) return "the file of --trace";
  if (!id.Known) return nullptr;
  auto uses = files.Uses.find({id.Dev, id.Ino});
  if (uses == files.Uses.end()) return nullptr;
  for (const RunFiles::Use& use : uses->second) {
    if (use.Is == RunFiles::kTrace && use.Source == self) continue;
    const char* role = use.Is == RunFiles::kSource   ? "the source '"
                       : use.Is == RunFiles::kTarget ? "the target of '"
                                                     : "the trace of '";
    what = std::string(role) + b.Sources[use.Source] + "'";
    return what.c_str();
  }
  return nullptr;
}

// With --trace, before anything is written: each source's trace file must be no input of the
// run and no other output, or its writing would overwrite that file. A trace file that does not
// exist is created empty first, so that a target or another trace reaching it by some other
// name is seen by its device and inode; `created` marks those, which are removed again on a
// refusal (and by the caller when they are not written after all). A trace name that is a
// symbolic link to no file is refused too: what writing it would create cannot be compared
// before it is there (the listing, or a target that a source makes later). A trace file that
// cannot be looked at or created is left to its source, which fails with it.
Status CheckTraces(const CliOptions& o, const BatchArgs& b, FILE* console, FILE* dump,
                   std::vector<bool>& created) {
  created.assign(b.Sources.size(), false);
  if (o.Trace == nullptr) return kOk;
  std::vector<FileId> ids(b.Sources.size());
  std::vector<bool> dangling(b.Sources.size(), false);
  for (size_t i = 0; i < b.Sources.size(); ++i) {
    std::string name = TraceName(o, b.Sources[i]);
    struct stat st;
    if (stat(name.c_str(), &st) == 0) {
      ids[i] = FileIdOfName(name.c_str());
      continue;
    }
    if (errno == ENOENT && lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      dangling[i] = true;
      continue;
    }
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) continue;
    ids[i] = FileIdOfFd(fd);
    close(fd);
    created[i] = true;
  }
  RunFiles files;
  files.Lang = FileIdOfName(b.Lang);
  if (b.List[0] != '\0') files.List = FileIdOfName(b.List);
  if (dump != nullptr) files.Dump = FileIdOfFd(fileno(dump));
  files.Console = FileIdOfFd(fileno(console));
  for (size_t j = 0; j < b.Sources.size(); ++j) {
    files.Add(FileIdOfName(b.Sources[j]), j, RunFiles::kSource);
    std::string target = std::string(o.OutDir) + "/" + BaseName(b.Sources[j]);
    files.Add(FileIdOfName(target.c_str()), j, RunFiles::kTarget);
    files.Add(ids[j], j, RunFiles::kTrace);
  }
  Status st = kOk;
  for (size_t i = 0; i < b.Sources.size() && st == kOk; ++i) {
    std::string what;
    if (dangling[i]) {
      fprintf(stderr,
              "quillop: %s, the trace of '%s', is a symbolic link to no file; nothing is "
              "translated\n",
              TraceName(o, b.Sources[i]).c_str(), b.Sources[i]);
      st = kCannotCreate;
    } else if (const char* other = TraceClash(ids[i], i, b, files, what)) {
      fprintf(stderr, "quillop: %s, the trace of '%s', is %s; nothing is translated\n",
              TraceName(o, b.Sources[i]).c_str(), b.Sources[i], other);
      st = kCannotCreate;
    }
  }
  if (st != kOk) RemoveUnwritten(o, b, created, {});
  return st;
}

// The listing is written while the language is learnt, before any source is read: one that is
// a source is not written (as in the single run, with a warning), and one that is the file of
// --dump or --trace would be written over by it: that ends the run with 6 before anything is
// written.
Status CheckListing(const CliOptions& o, BatchArgs& b, FILE* console, FILE* dump) {
  if (b.List[0] == '\0') return kOk;
  FileId list = FileIdOfName(b.List);
  for (const char* source : b.Sources) {
    if (SameFile(list, FileIdOfName(source))) {
      fprintf(stderr,
              "%s: warning: the listing is the same file as the source '%s'; no listing is "
              "written\n",
              b.List, source);
      b.List = "";
      return kOk;
    }
  }
  const char* other = dump != nullptr && SameFile(list, FileIdOfFd(fileno(dump)))
                          ? "the file of --dump"
                      : !SameFile(list, FileIdOfFd(fileno(console))) ? nullptr
                      : o.Trace != nullptr                           ? "the file of --trace"
                                                                     : "standard output";
  if (other == nullptr) return kOk;
  fprintf(stderr, "quillop: %s, the listing, is %s; nothing is translated\n", b.List, other);
  return kCannotCreate;
}

// After the learning: a target that is the listing replaces it when it is renamed into place,
// as the single run's target does; said with a warning.
void WarnTargetsOverListing(const CliOptions& o, const BatchArgs& b) {
  if (b.List[0] == '\0') return;
  FileId list = FileIdOfName(b.List);
  for (const char* source : b.Sources) {
    std::string target = std::string(o.OutDir) + "/" + BaseName(source);
    if (SameFile(list, FileIdOfName(target.c_str()))) {
      fprintf(stderr,
              "%s: warning: the target of '%s' is the same file as the listing, which it "
              "replaces\n",
              target.c_str(), source);
    }
  }
}

// The names in a directory (none when it cannot be read, or is not there yet).
std::unordered_set<std::string> NamesIn(const char* dir) {
  std::unordered_set<std::string> names;
  if (DIR* d = opendir(dir)) {
    while (const dirent* e = readdir(d)) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// A line on standard error and the status for names that cannot be used.
Status Unusable(const std::string& why) {
  fprintf(stderr, "quillop: %s; see 'quillop --help'\n", why.c_str());
  return kExitUsage;
}

}  // namespace

Status BatchRun(const CliOptions& o, FILE* console, FILE* dump, int& lost) {
  BatchArgs b = ScanBatch(o);
  if (b.Usage) {
    OptWriteHelp(console);
    NoteLost(console, lost);
    return kOk;
  }
  if (o.ReportName != nullptr || o.GraphName != nullptr)
    return Unusable("--report and --graph are not taken with --out-dir");
  if (b.Sources.empty())
    return Unusable("--out-dir needs at least one source after the language file");
  // Each base name with the first source that has it.
  std::unordered_map<std::string_view, size_t> firstWith;
  firstWith.reserve(b.Sources.size());
  for (size_t i = 0; i < b.Sources.size(); ++i) {
    // Standard input cannot be one of many sources; a file named "-" is given as "./-", so
    // that "-" never means a file here and standard input elsewhere.
    if (strcmp(b.Sources[i], "-") == 0)
      return Unusable(
          "'-' cannot be a source with --out-dir (standard input is not taken; write "
          "./- for a file named -)");
    const char* base = BaseName(b.Sources[i]);
    if (base[0] == '\0')
      return Unusable(std::string("'") + b.Sources[i] + "' has no base name to name its target");
    auto [at, isNew] = firstWith.emplace(base, i);
    if (!isNew) {
      return Unusable(std::string("'") + b.Sources[at->second] + "' and '" + b.Sources[i] +
                      "' would both be translated into " + o.OutDir + "/" + base);
    }
  }
  // A target is renamed into place: in the place of the dump, the trace or the file that
  // standard output writes it would take that file's name, and the bytes written there would be
  // lost.
  // Only targets that are there can be such a file.
  const std::unordered_set<std::string> present = NamesIn(o.OutDir);
  const FileId dumpId = dump != nullptr ? FileIdOfFd(fileno(dump)) : FileId{};
  const FileId consoleId = FileIdOfFd(fileno(console));
  for (const char* source : b.Sources) {
    if (!dumpId.Known && !consoleId.Known) break;
    if (present.count(BaseName(source)) == 0) continue;
    std::string target = std::string(o.OutDir) + "/" + BaseName(source);
    FileId id = FileIdOfName(target.c_str());
    const char* other = nullptr;
    if (SameFile(id, dumpId)) {
      other = "the file of --dump";
    } else if (SameFile(id, consoleId)) {
      other = o.Trace != nullptr ? "the file of --trace" : "standard output";
    }
    if (other != nullptr) {
      fprintf(stderr, "quillop: %s, the target of '%s', is %s; nothing is translated\n",
              target.c_str(), source, other);
      return kCannotCreate;
    }
  }
  // The run's lines are written while the language file and the sources are read: none of them
  // may be where the lines go (quillop --out-dir=... lang.lng ... >>lang.lng).
  const FileId lines = FileIdOfFd(fileno(console));
  if (lines.Known && SameFile(lines, FileIdOfName(b.Lang))) {
    fprintf(stderr,
            "quillop: standard output is the language file of the run; nothing is "
            "written\n");
    return kCannotCreate;
  }
  for (const char* source : b.Sources) {
    if (!lines.Known) break;  // a device or a pipe is no source's file
    if (SameFile(lines, FileIdOfName(source))) {
      fprintf(stderr,
              "quillop: standard output is the source '%s' of the run; nothing is "
              "written\n",
              source);
      return kCannotCreate;
    }
  }
  if (Status st = CheckListing(o, b, console, dump); st != kOk) return st;
  std::vector<bool> created;
  if (Status st = CheckTraces(o, b, console, dump, created); st != kOk) return st;
  struct stat dirStat;
  const bool there = stat(o.OutDir, &dirStat) == 0;
  if ((!there && mkdir(o.OutDir, 0777) != 0) || (there && !S_ISDIR(dirStat.st_mode))) {
    fprintf(stderr, "quillop: %s: cannot create the directory for --out-dir: %s\n", o.OutDir,
            strerror(there ? ENOTDIR : errno));
    RemoveUnwritten(o, b, created, {});
    return kCannotCreate;
  }

  fprintf(console, "\nQuillop v0.12: Language file = '%s'\n", b.Lang);
  NoteLost(console, lost);
  fputs("\nLangLearn:\n", console);
  NoteLost(console, lost);
  quillop::Language lang;
  quillop::LearnOptions learn;
  learn.listingFile = b.List;
  learn.warnings = !o.NoWarnings;
  learn.sinks.trace = ToFile(console, &lost);
  learn.sinks.messages = ToFile(stderr);
  // Coloured as the single run's messages are: on a terminal, without NO_COLOR, not TERM=dumb.
  learn.sinks.colour = ReportColourWanted();
  fflush(console);
  NoteLost(console, lost);
  quillop::Outcome learnt = lang.learnFile(b.Lang, learn);
  PutOutcome(console, learnt.status, lost);
  // The learning's outcome shows before the translations start.
  fflush(console);
  NoteLost(console, lost);
  Status st = learnt.status;
  if (st == kOk) WarnTargetsOverListing(o, b);

  if (st == kOk) {
    Work w;
    w.Opt = &o;
    w.Args = &b;
    w.Lang = &lang;
    w.LangFile = FileIdOfName(b.Lang);
    w.Colour = learn.sinks.colour;
    mode_t mask = umask(0);
    umask(mask);
    w.Mode = 0666 & ~mask;
    w.Results.resize(b.Sources.size());
    w.Progress = isatty(STDERR_FILENO) == 1;
    w.Dir = open(o.OutDir, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (w.Dir < 0) w.Dir = AT_FDCWD;
    w.Unnamed = UnnamedFilesLink(w);
    w.Present = NamesIn(o.OutDir);
    size_t jobs = o.Jobs > 0 ? static_cast<size_t>(o.Jobs) : std::thread::hardware_concurrency();
    if (jobs == 0) jobs = 1;
    if (jobs > b.Sources.size()) jobs = b.Sources.size();
    std::vector<std::thread> threads;
    try {
      for (size_t t = 0; t < jobs; ++t) threads.emplace_back(Worker, std::ref(w));
    } catch (const std::system_error&) {
      // Fewer threads than asked for: those that started (or this one) do the work.
    }
    if (threads.empty()) Worker(w);
    WaitShowingProgress(w);
    for (std::thread& t : threads) t.join();
    if (w.Dir != AT_FDCWD) close(w.Dir);
    RemoveUnwritten(o, b, created, w.Results);

    size_t failed = 0;
    for (size_t i = 0; i < b.Sources.size(); ++i) {
      const SourceResult& r = w.Results[i];
      fprintf(console, "\nTransduce: %s -> %s/%s\n", b.Sources[i], o.OutDir,
              BaseName(b.Sources[i]));
      NoteLost(console, lost);
      PutOutcome(console, r.Status, lost);
      fputs(r.Messages.c_str(), stderr);
      if (!r.Problem.empty()) fprintf(stderr, "%s\n", r.Problem.c_str());
      if (r.Status != 0 && failed++ == 0) st = r.Status;
    }
    if (failed > 0) {
      fprintf(stderr, "quillop: %zu of %zu sources failed; the status is that of '%s'\n", failed,
              b.Sources.size(), [&] {
                for (size_t i = 0; i < b.Sources.size(); ++i)
                  if (w.Results[i].Status != 0) return b.Sources[i];
                return "";
              }());
    }
  } else {
    RemoveUnwritten(o, b, created, {});
  }
  // As in the single run: after the translations, whatever their outcome, unless the language
  // file could not be read at all.
  if (b.Dump || dump != nullptr) {
    fflush(console);
    NoteLost(console, lost);
    lang.dump(dump != nullptr ? ToFile(dump) : ToFile(console, &lost));
  }
  return st;
}
