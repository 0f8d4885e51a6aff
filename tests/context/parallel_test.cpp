// Contexts and sessions on many threads: two contexts loading, learning and translating every
// example language at the same time, and one learnt language shared by translations on several
// threads, each in its own session. Every run must print and write exactly what the command
// prints and writes when it runs alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "driver/context.h"
#include "langfile/langfile.h"
#include "support/support.h"
#include "transduce/transduce.h"

namespace {

struct Example {
  std::string Name;
  std::string Lng, Src;  // paths
  std::string Printed;   // the command's standard output, run alone
  std::string Target;    // the command's target, run alone
};

// Every example language with its source and expected target, run once by the command.
std::vector<Example> Examples() {
  std::vector<Example> all;
  const std::filesystem::path dir = std::filesystem::path(QUILLOP_SOURCE_DIR) / "examples";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::filesystem::path p = entry.path();
    if (p.extension() != ".lng") continue;
    std::filesystem::path src = p, expected = p;
    src.replace_extension(".src");
    expected.replace_extension(".expected");
    if (!std::filesystem::exists(src) || !std::filesystem::exists(expected)) continue;
    Example e{p.stem().string(), p.string(), src.string(), "", ""};
    TempFile target;
    ProgramRun run = RunProgram(QUILLOP_BINARY, {e.Lng, e.Src, target.Path()});
    if (run.Status != 0) continue;  // reported by the check below
    e.Printed = run.Out;
    e.Target = target.Read();
    all.push_back(e);
  }
  std::sort(all.begin(), all.end(),
            [](const Example& a, const Example& b) { return a.Name < b.Name; });
  return all;
}

// A console sink in memory: what was flushed into it so far.
class MemorySink {
 public:
  MemorySink() : file_(open_memstream(&data_, &size_)) {}
  ~MemorySink() {
    if (file_ != nullptr) fclose(file_);
    free(data_);
  }
  FILE* File() const { return file_; }
  // What was written since the last Take.
  std::string Take() {
    fflush(file_);
    std::string out(data_ + taken_, size_ - taken_);
    taken_ = size_;
    return out;
  }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t taken_ = 0;
  FILE* file_;
};

// The command's standard output around what its two phases print.
std::string AsTheCommandPrints(const Example& e, const std::string& load,
                               const std::string& translation) {
  return "\nQuillop v0.12: Language file = '" + e.Lng + "'\n\nLangLearn:\n" + load +
         " ... OK\n\nTransduce:\n" + translation + " ... OK\n";
}

// What one load and translation in a context gave.
struct Outcome {
  Status Load = -1, Run = -1;
  std::string Printed, Target;
};

// Loads, learns and translates an example in `ctx`, whose console goes to `sink`.
Outcome LoadAndTranslate(Context& ctx, MemorySink& sink, const Example& e) {
  Outcome o;
  TempFile target;
  LanguageHandle h = 0;
  o.Load = LangLoad(ctx, h, e.Lng.c_str(), "");
  ConFlush(ctx.Main.Con);
  std::string load = sink.Take();
  if (o.Load == kOk) {
    o.Run = CompRun(ctx.Main, *LangGet(ctx, h), e.Src.c_str(), target.Path().c_str());
    ConFlush(ctx.Main.Con);
  }
  LangFree(ctx, h);
  o.Printed = AsTheCommandPrints(e, load, sink.Take());
  o.Target = target.Read();
  return o;
}

constexpr int kRounds = 3;

TEST(Contexts, TwoThreadsLoadLearnAndTranslateEveryExampleAtOnce) {
  const std::vector<Example> examples = Examples();
  ASSERT_GE(examples.size(), 5u) << "every example must run alone first";
  // Each thread takes the examples in its own order, several rounds, in a context of its own.
  std::vector<Outcome> got[2];
  auto work = [&](int t) {
    Context* ctx = ContextNew();
    if (ctx == nullptr) return;
    MemorySink sink;
    ConSetSink(ctx->Main.Con, sink.File());
    for (int r = 0; r < kRounds; ++r) {
      for (size_t i = 0; i < examples.size(); ++i) {
        size_t k = t == 0 ? i : examples.size() - 1 - i;
        got[t].push_back(LoadAndTranslate(*ctx, sink, examples[k]));
      }
    }
    ConSetSink(ctx->Main.Con, nullptr);
    ContextFree(ctx);
  };
  std::thread first(work, 0), second(work, 1);
  first.join();
  second.join();
  for (int t = 0; t < 2; ++t) {
    ASSERT_EQ(got[t].size(), kRounds * examples.size()) << "thread " << t;
    for (size_t n = 0; n < got[t].size(); ++n) {
      size_t i = n % examples.size();
      const Example& e = examples[t == 0 ? i : examples.size() - 1 - i];
      const Outcome& o = got[t][n];
      EXPECT_EQ(o.Load, kOk) << e.Name << " thread " << t;
      EXPECT_EQ(o.Run, kOk) << e.Name << " thread " << t;
      EXPECT_EQ(o.Printed, e.Printed) << e.Name << " thread " << t;
      EXPECT_EQ(o.Target, e.Target) << e.Name << " thread " << t;
    }
  }
}

TEST(Contexts, OneLearntLanguageServesTranslationsOnFourThreads) {
  const std::vector<Example> examples = Examples();
  ASSERT_GE(examples.size(), 5u);
  // Every example learnt once, in one context; only read from here on.
  Context* ctx = ContextNew();
  ASSERT_NE(ctx, nullptr);
  MemorySink loadSink;
  ConSetSink(ctx->Main.Con, loadSink.File());
  std::vector<const Language*> langs;
  std::vector<std::string> loadPrinted;
  std::vector<LanguageHandle> handles;
  for (const Example& e : examples) {
    if (handles.size() == static_cast<size_t>(kLangSlots)) break;
    LanguageHandle h = 0;
    ASSERT_EQ(LangLoad(*ctx, h, e.Lng.c_str(), ""), kOk) << e.Name;
    ConFlush(ctx->Main.Con);
    loadPrinted.push_back(loadSink.Take());
    handles.push_back(h);
    langs.push_back(LangGet(*ctx, h));
  }
  constexpr int kThreads = 4;
  std::vector<Outcome> got[kThreads];
  auto work = [&](int t) {
    Session* ses = SessionNew();
    if (ses == nullptr) return;
    MemorySink sink;
    ConSetSink(ses->Con, sink.File());
    for (int r = 0; r < kRounds; ++r) {
      for (size_t i = 0; i < langs.size(); ++i) {
        size_t k = (i + static_cast<size_t>(t)) % langs.size();
        TempFile target;
        Outcome o;
        o.Run = CompRun(*ses, *langs[k], examples[k].Src.c_str(), target.Path().c_str());
        ConFlush(ses->Con);
        o.Printed = AsTheCommandPrints(examples[k], loadPrinted[k], sink.Take());
        o.Target = target.Read();
        got[t].push_back(o);
      }
    }
    ConSetSink(ses->Con, nullptr);
    SessionFree(ses);
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(got[t].size(), kRounds * langs.size()) << "thread " << t;
    for (size_t n = 0; n < got[t].size(); ++n) {
      size_t k = (n % langs.size() + static_cast<size_t>(t)) % langs.size();
      EXPECT_EQ(got[t][n].Run, kOk) << examples[k].Name << " thread " << t;
      EXPECT_EQ(got[t][n].Printed, examples[k].Printed) << examples[k].Name << " thread " << t;
      EXPECT_EQ(got[t][n].Target, examples[k].Target) << examples[k].Name << " thread " << t;
    }
  }
  for (LanguageHandle h : handles) EXPECT_EQ(LangFree(*ctx, h), kOk);
  ConSetSink(ctx->Main.Con, nullptr);
  ContextFree(ctx);
}

}  // namespace
