// The C++ interface over the core: sinks become console streams and reader or writer
// functions, statuses and the recorded failure become an Outcome.
#include "quillop/quillop.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>

#include "api/runwatch.h"
#include "driver/console.h"
#include "driver/context.h"
#include "driver/diag.h"
#include "driver/files.h"
#include "driver/language.h"
#include "driver/status.h"
#include "dump/dump.h"
#include "dump/explain.h"
#include "dump/langtext.h"
#include "dump/lint.h"
#include "langfile/langfile.h"
#include "transduce/transduce.h"

// A language lives in a context of its own, which nothing else touches while it is learnt.
// Its run program is made once, when the learning succeeds; from then on translations only
// read both, on any threads.
struct quillop::Language::Impl {
  Context* Ctx = nullptr;
  LanguageHandle Handle = 0;
  bool Learnt = false;
  Program* Prog = nullptr;  // nullptr without memory for it: each translation makes its own
  std::string Name;
  LangText Text;  // the language file's lines, for messages that point into it
  bool Reset(const std::string& name);
  ~Impl() {
    ProgramFree(Prog);  // it points into the language
    if (Ctx != nullptr && Handle != 0) LangFree(*Ctx, Handle);
    ContextFree(Ctx);
  }
};

namespace quillop {
namespace {

// A stream whose writes go to a sink (none: they are dropped), for the console.
ssize_t SinkWrite(void* cookie, const char* data, size_t n) {
  const Sink* to = static_cast<const Sink*>(cookie);
  if (*to) (*to)(std::string_view(data, n));
  return static_cast<ssize_t>(n);
}

// Unbuffered: what is written reaches the sink at once, in the pieces it was written in (the
// console buffers on its own; a message is seen when it is told).
FILE* OpenSinkStream(const Sink& to) {
  cookie_io_functions_t io = {nullptr, SinkWrite, nullptr, nullptr};
  FILE* f = fopencookie(const_cast<Sink*>(&to), "w", io);
  if (f != nullptr) setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

// A console writes to `to` while this lives, then to where it wrote before. Without a sink it
// writes nowhere and needs no stream (each stream is made and closed under a lock that every
// thread of the process shares).
class ConsoleTo {
 public:
  ConsoleTo(ConsoleBuffer& con, const Sink& to)
      : con_(con),
        before_(con.Sink),
        unread_(con.Unread),
        dropped_(con.Dropped),
        wanted_(static_cast<bool>(to)),
        stream_(wanted_ ? OpenSinkStream(to) : nullptr) {
    if (wanted_) {
      ConSetSink(con_, stream_);
    } else {
      ConDropAll(con_);
    }
  }
  ~ConsoleTo() {
    ConFlush(con_);
    ConSetSink(con_, before_);
    con_.Unread = unread_;
    con_.Dropped = dropped_;
    if (stream_ != nullptr) fclose(stream_);
  }
  ConsoleTo(const ConsoleTo&) = delete;
  ConsoleTo& operator=(const ConsoleTo&) = delete;
  bool Open() const { return stream_ != nullptr || !wanted_; }

 private:
  ConsoleBuffer& con_;
  FILE* before_;
  bool unread_;
  bool dropped_;
  bool wanted_;
  FILE* stream_;
};

// A session for one translation, freed at the end.
struct SessionHold {
  Session* Ses = SessionNew();
  ~SessionHold() { SessionFree(Ses); }
};

// A context for one run, freed at the end.
struct ContextHold {
  Context* Ctx = ContextNew();
  ~ContextHold() { ContextFree(Ctx); }
};

// Gathers the messages of a phase: as fields into an outcome, as text into the messages sink.
class Messages {
 public:
  Messages(const Sink& text, Outcome& into) : text_(text), into_(into) {}
  ~Messages() {
    if (stream_ != nullptr) fclose(stream_);
  }
  Messages(const Messages&) = delete;
  Messages& operator=(const Messages&) = delete;
  // The stream of the text, made when first needed (streams are made under a lock that every
  // thread of the process shares, and most translations say nothing): nullptr without memory.
  FILE* Stream() {
    if (stream_ == nullptr) stream_ = OpenSinkStream(text_);
    return stream_;
  }
  bool Open() { return Stream() != nullptr; }
  // Where the core tells its messages at once: here too, as text and as a diagnostic.
  DiagTeller Teller() { return DiagTeller{Tell, this}; }
  // An explain context that reports here, for the language file `lang`.
  // Open() must have been true.
  ExplainContext For(const std::string& langName, const LangText& text) {
    ExplainContext cx;
    cx.Opt.Out = stream_;
    cx.Opt.Collect = Collect;
    cx.Opt.CollectUser = &into_;
    cx.LangName = langName.c_str();
    cx.Text = text;
    return cx;
  }
  // The outcome of status `st`; a failure that said nothing gets one diagnostic of its own.
  Outcome& Finish(Status st, const std::string& file) {
    if (stream_ != nullptr) fflush(stream_);
    into_.status = st;
    if (st == kOk) return into_;
    into_.message = StatusText(st);
    bool said = false;
    for (const Diagnostic& d : into_.diagnostics) said = said || d.severity == Severity::Error;
    if (!said) into_.diagnostics.push_back({Severity::Error, file, 0, 0, into_.message});
    return into_;
  }

 private:
  static void Tell(void* user, const char* name, const char* text) {
    Messages& m = *static_cast<Messages*>(user);
    if (FILE* f = m.Stream()) fprintf(f, "%s: %s\n", name, text);
    const char* warning = "warning: ";
    bool warns = strncmp(text, warning, strlen(warning)) == 0;
    m.into_.diagnostics.push_back({warns ? Severity::Warning : Severity::Error, name, 0, 0,
                                   warns ? text + strlen(warning) : text});
  }
  static void Collect(void* user, ::Severity sev, const char* file, long line, long column,
                      const std::string& text) {
    Severity kind = sev == kSevError     ? Severity::Error
                    : sev == kSevWarning ? Severity::Warning
                                         : Severity::Note;
    static_cast<Outcome*>(user)->diagnostics.push_back({kind, file, line, column, text});
  }
  const Sink& text_;
  FILE* stream_ = nullptr;
  Outcome& into_;
};

// Whether a translation's target is a file that holds nothing, which may want an explanation.
bool TargetEmpty(const Output& out) {
  struct stat st;
  int looked = out.kind() == Output::Kind::File         ? stat(out.path().c_str(), &st)
               : out.kind() == Output::Kind::Descriptor ? fstat(out.fd(), &st)
                                                        : -1;
  return looked == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

Outcome Failed(Status st, const std::string& file) {
  Outcome out;
  out.status = st;
  out.message = StatusText(st);
  out.diagnostics.push_back({Severity::Error, file, 0, 0, out.message});
  return out;
}

long PullText(void* user, unsigned char* buf, size_t cap) {
  std::string_view& rest = *static_cast<std::string_view*>(user);
  size_t n = rest.size() < cap ? rest.size() : cap;
  rest.copy(reinterpret_cast<char*>(buf), n);
  rest.remove_prefix(n);
  return static_cast<long>(n);
}

long PullStream(void* user, unsigned char* buf, size_t cap) {
  std::istream& in = *static_cast<std::istream*>(user);
  in.read(reinterpret_cast<char*>(buf), static_cast<std::streamsize>(cap));
  if (in.bad()) return -1;
  return static_cast<long>(in.gcount());
}

bool PushSink(void* user, const char* data, size_t n) {
  const Sink& to = *static_cast<const Sink*>(user);
  if (to) to(std::string_view(data, n));
  return true;
}

// The source and the target of a translation, where they are not files that the run opens by
// their names (then they stay nullptr).
struct Ends {
  std::string_view Rest;  // what is still to be read of a text
  ByteReader Source = kClosedReader;
  ByteWriter Target = kClosedWriter;
  ByteReader* Given = nullptr;
  ByteWriter* Taken = nullptr;
};

// Opens the ends that are no named files: 0, or the status of the first that fails, and then
// nothing is left open.
Status OpenEnds(Session& ses, const Input& in, const Output& out, Ends& e) {
  Status st = kOk;
  e.Rest = in.bytes();
  if (in.kind() == Input::Kind::Text) {
    st = ReaderOpenPull(e.Source, PullText, &e.Rest);
    e.Source.PullAhead = true;  // it takes the bytes of a text: calling it sooner changes nothing
    e.Given = &e.Source;
  } else if (in.kind() == Input::Kind::Stream) {
    st = ReaderOpenPull(e.Source, PullStream, in.in());
    e.Given = &e.Source;
  } else if (in.kind() == Input::Kind::Standard) {
    DiagClear(ses.Diag);
    st = ReaderOpenFd(e.Source, 0, ses.Diag);
    e.Given = &e.Source;
  }
  if (st == kOk && out.kind() == Output::Kind::Sink) {
    st = WriterOpenPush(e.Target, PushSink, const_cast<Sink*>(&out.to()));
    e.Taken = &e.Target;
  } else if (st == kOk && out.kind() == Output::Kind::Standard) {
    DiagClear(ses.Diag);
    st = WriterOpenFd(e.Target, 1, ses.Diag);
    e.Taken = &e.Target;
  } else if (st == kOk && out.kind() == Output::Kind::Descriptor) {
    DiagClear(ses.Diag);
    st = WriterOpenFd(e.Target, out.fd(), ses.Diag, out.path().c_str());
    e.Taken = &e.Target;
  }
  if (st != kOk && e.Given != nullptr) ReaderClose(e.Source);
  return st;
}

// The file an input reads, for the checks of what a run must not write over.
FileId FileOfInput(const Input& in) {
  if (in.kind() == Input::Kind::File) return FileIdOfName(in.name().c_str());
  if (in.kind() == Input::Kind::Standard) return FileIdOfFd(0);
  return FileId{};
}

// The end of a phase's line on the console.
void PutPhaseOutcome(ConsoleBuffer& con, Status st) {
  if (st == kOk) {
    ConPuts(con, " ... OK\n");
  } else {
    ConPrintf(con, " ... %s.\n\n\n", StatusText(st));
  }
}

}  // namespace

Sink appendTo(std::string& text) {
  return [&text](std::string_view piece) { text.append(piece); };
}

Sink writeTo(std::ostream& stream) {
  return [&stream](std::string_view piece) {
    stream.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  };
}

std::string statusMessage(int status) {
  return StatusText(status);
}

Input Input::file(std::string path) {
  Input in;
  in.kind_ = Kind::File;
  in.name_ = std::move(path);
  return in;
}

Input Input::text(std::string_view bytes, std::string name) {
  Input in;
  in.kind_ = Kind::Text;
  in.bytes_ = bytes;
  in.name_ = std::move(name);
  return in;
}

Input Input::stream(std::istream& from, std::string name) {
  Input in;
  in.kind_ = Kind::Stream;
  in.in_ = &from;
  in.name_ = std::move(name);
  return in;
}

Input Input::standardInput() {
  Input in;
  in.kind_ = Kind::Standard;
  in.name_ = std::string(1, '-');
  return in;
}

Output Output::file(std::string path) {
  Output out;
  out.kind_ = Kind::File;
  out.path_ = std::move(path);
  return out;
}

Output Output::text(std::string& into) {
  return sink(appendTo(into));
}

Output Output::stream(std::ostream& to) {
  return sink(writeTo(to));
}

Output Output::sink(Sink to) {
  Output out;
  out.kind_ = Kind::Sink;
  out.to_ = std::move(to);
  return out;
}

Output Output::standardOutput() {
  Output out;
  out.kind_ = Kind::Standard;
  out.path_ = std::string(1, '-');
  return out;
}

Output Output::descriptor(int fd, std::string name) {
  Output out;
  out.kind_ = Kind::Descriptor;
  out.fd_ = fd;
  out.path_ = std::move(name);
  return out;
}

Language::Language() : impl_(std::make_unique<Impl>()) {}

Language::~Language() = default;

Language::Language(Language&& other) noexcept = default;
Language& Language::operator=(Language&& other) noexcept = default;

// Gives up what was learnt before and makes sure of a context; false without memory.
bool Language::Impl::Reset(const std::string& name) {
  ProgramFree(Prog);
  Prog = nullptr;
  if (Ctx != nullptr && Handle != 0) LangFree(*Ctx, Handle);
  Handle = 0;
  Learnt = false;
  Name = name;
  if (Ctx == nullptr) Ctx = ContextNew();
  return Ctx != nullptr;
}

Outcome Language::learnFile(const std::string& path, const LearnOptions& options) {
  return learn(path, nullptr, options);
}

Outcome Language::learnText(std::string_view text, const std::string& name,
                            const LearnOptions& options) {
  return learn(name, &text, options);
}

Outcome Language::learn(const std::string& name, const std::string_view* text,
                        const LearnOptions& options) {
  if (!impl_) impl_ = std::make_unique<Impl>();
  if (!impl_->Reset(name)) return Failed(kNoMemory, name);
  Context& ctx = *impl_->Ctx;
  Outcome outcome;
  Messages messages(options.sinks.messages, outcome);
  ConsoleTo console(ctx.Main.Con, options.sinks.trace);
  if (!console.Open() || !messages.Open()) return Failed(kNoMemory, name);
  ctx.Main.Teller = messages.Teller();
  Status st;
  if (text == nullptr) {
    st = LangLoad(ctx, impl_->Handle, name.c_str(), options.listingFile.c_str());
    impl_->Text = LangTextRead(name.c_str());
  } else {
    std::string_view rest = *text;
    ByteReader in;
    st = ReaderOpenPull(in, PullText, &rest);
    if (st == kOk) {
      st = LangLoadFrom(ctx, impl_->Handle, in, options.listingFile.c_str());
      ReaderClose(in);
    }
    rest = *text;
    if (ReaderOpenPull(in, PullText, &rest) == kOk) impl_->Text = LangTextReadFrom(in);
  }
  ConFlush(ctx.Main.Con);
  const ::Language* lang = LangGet(ctx, impl_->Handle);
  ExplainContext cx = messages.For(impl_->Name, impl_->Text);
  cx.Opt.Colour = options.sinks.colour;
  cx.Opt.Warnings = options.warnings;
  LintLoad(cx, lang, st, ctx.Main.Diag.LoadLine);
  if (st != kOk) ExplainLoad(cx, ctx.Main.Diag, st, lang);
  if (st == kOk && lang != nullptr) st = lang->ListStatus;
  impl_->Learnt = st == kOk;
  // A failure here is no failure of the learning: a translation then makes the program
  // itself and fails as it would have without memory.
  if (impl_->Learnt && lang != nullptr && ProgramMake(*lang, impl_->Prog) != kOk)
    impl_->Prog = nullptr;
  ctx.Main.Teller = DiagTeller{nullptr, nullptr};  // it goes with `messages`
  return messages.Finish(st, name);
}

bool Language::learnt() const {
  return impl_ && impl_->Learnt;
}

int Language::dump(const Sink& to) const {
  ::Language* lang = impl_ && impl_->Ctx ? LangGet(*impl_->Ctx, impl_->Handle) : nullptr;
  if (lang == nullptr) return kNotAllocated;
  SessionHold hold;
  if (hold.Ses == nullptr) return kNoMemory;
  ConsoleTo console(hold.Ses->Con, to);
  if (!console.Open()) return kNoMemory;
  return DumpLang(hold.Ses->Con, *lang);
}

Outcome translate(const Language& lang, const Input& in, const Output& out, const Sinks& sinks) {
  const Language::Impl* impl = lang.impl();
  if (impl == nullptr || !impl->Learnt) return Failed(kBadLanguage, in.name());
  const ::Language* learnt = LangGet(*impl->Ctx, impl->Handle);
  SessionHold hold;
  if (hold.Ses == nullptr) return Failed(kNoMemory, in.name());
  Session& ses = *hold.Ses;
  Outcome outcome;
  Messages messages(sinks.messages, outcome);
  ConsoleTo console(ses.Con, sinks.trace);
  if (!console.Open()) return Failed(kNoMemory, in.name());
  ses.Teller = messages.Teller();
  Ends ends;
  Status st = OpenEnds(ses, in, out, ends);
  if (st == kOk) {
    const char* source = in.name().c_str();
    const char* target = out.path().c_str();
    st = impl->Prog != nullptr
             ? CompRunProgram(ses, *impl->Prog, ends.Given, source, ends.Taken, target)
             : CompRunOpen(ses, *learnt, ends.Given, source, ends.Taken, target);
  }
  ConFlush(ses.Con);
  if (st != kOk || TargetEmpty(out)) {
    if (!messages.Open()) return Failed(kNoMemory, in.name());
    ExplainContext cx = messages.For(impl->Name, impl->Text);
    cx.Opt.Colour = sinks.colour;
    if (st != kOk) {
      ExplainTransduce(cx, ses.Diag, st, *learnt, in.name().c_str());
    } else {
      ExplainEmptyTarget(cx, out.path().c_str(),
                         out.kind() == Output::Kind::Descriptor ? out.fd() : -1);
    }
  }
  return messages.Finish(st, in.name());
}

}  // namespace quillop

namespace quillop {

Outcome run(const RunOptions& options) {
  return RunWatched(options, RunWatch{});
}

}  // namespace quillop

// The two phases in a context of their own, the second in the session of the first, as the
// command has always run them: the console's bytes, and where they are flushed between the
// messages, are the command's.
quillop::Outcome RunWatched(const quillop::RunOptions& o, const RunWatch& watch) {
  using namespace quillop;
  ContextHold hold;
  if (hold.Ctx == nullptr) return Failed(kNoMemory, o.language);
  Context& ctx = *hold.Ctx;
  Session& ses = ctx.Main;
  ConsoleBuffer& con = ses.Con;
  Outcome outcome;
  Messages messages(o.messages, outcome);
  ConsoleTo console(con, o.console);
  if (!console.Open() || !messages.Open()) return Failed(kNoMemory, o.language);
  con.Unread = !o.console;
  ses.Teller = messages.Teller();
  const char* langName = o.language.c_str();
  // The listing is written before the source is read, so it must not be the source.
  const char* listName = o.listingFile.c_str();
  if (listName[0] != '\0' && SameFile(FileIdOfName(listName), FileOfInput(o.source))) {
    DiagNowTo(ses.Teller, listName,
              "warning: the listing is the same file as the source file; no listing is written");
    listName = "";
  }
  ConPrintf(con, "\nQuillop v0.12: Language file = '%s'\n", langName);
  ConPuts(con, "\nLangLearn:\n");
  LanguageHandle handle = 0;
  Status st = LangLoad(ctx, handle, langName, listName);
  ::Language* lang = LangGet(ctx, handle);
  RunRecords records{lang, &ses.Diag, st, false, kOk, nullptr};
  ParseLog parse{};
  PutPhaseOutcome(con, st);
  LangText text = LangTextRead(langName);
  ExplainContext cx = messages.For(o.language, text);
  cx.Opt.Colour = o.colour;
  cx.Opt.Warnings = o.warnings;
  ConFlush(con);
  LintLoad(cx, lang, st, ses.Diag.LoadLine);
  if (st != kOk) {
    ExplainLoad(cx, ses.Diag, st, lang);
  } else {
    ConPuts(con, "\nTransduce:\n");
    if (watch.ParseNodes > 0) {
      parse.MaxNodes = watch.ParseNodes;
      ses.Log = &parse;
      records.Parse = &parse;
    }
    Ends ends;
    st = OpenEnds(ses, o.source, o.target, ends);
    const char* sourceName = o.source.name().c_str();
    if (st == kOk)
      st = CompRunOpen(ses, *lang, ends.Given, sourceName, ends.Taken, o.target.path().c_str());
    ses.Log = nullptr;
    records.Ran = true;
    records.RunStatus = st;
    PutPhaseOutcome(con, st);
    ConFlush(con);
    if (st != kOk) {
      ExplainTransduce(cx, ses.Diag, st, *lang, sourceName);
    } else if (o.target.kind() == Output::Kind::File && o.target.path() != "-") {
      // A target named "-" has never been looked at here.
      ExplainEmptyTarget(cx, o.target.path().c_str());
    }
  }
  if (o.dump && lang != nullptr && o.dumpTo) {
    ConsoleTo dump(con, o.dumpTo);
    if (dump.Open()) {
      DumpLang(con, *lang);
    } else if (st == kOk) {
      st = kNoMemory;
    }
  } else if (o.dump && lang != nullptr) {
    DumpLang(con, *lang);
  }
  if (watch.Finished) {
    ConFlush(con);
    watch.Finished(records);
  }
  ParseLogFree(parse);
  if (st == kOk && lang != nullptr) st = lang->ListStatus;
  LangFree(ctx, handle);
  ConFlush(con);
  const bool learnt = records.LoadStatus == kOk;
  return messages.Finish(st, learnt ? o.source.name() : o.language);
}
