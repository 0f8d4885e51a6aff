// Fuzz target: the transduction alone. A few fixed valid languages are loaded once; the first
// byte chooses one of them and the rest is the source.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "driver/files.h"
#include "fuzz/fuzz_common.h"
#include "langfile/langfile.h"
#include "transduce/transduce.h"

namespace {

// The languages, relative to the source tree; the store holds three slots, so three at most.
const char* const kLanguages[] = {
    "examples/sums.lng",
    "fuzz/languages/statements.lng",
    "fuzz/languages/lookahead.lng",
};
constexpr size_t kCount = sizeof kLanguages / sizeof kLanguages[0];

Language* gLangs[kCount];

void LoadAll() {
  for (size_t i = 0; i < kCount; ++i) {
    std::string path = std::string(QUILLOP_SOURCE_DIR) + "/" + kLanguages[i];
    LanguageHandle h = 0;
    Status st = LangLoad(FuzzContext(), h, path.c_str(), "");
    if (st != kOk) {
      fprintf(stderr, "cannot learn %s: status %d\n", path.c_str(), static_cast<int>(st));
      abort();
    }
    gLangs[i] = LangGet(FuzzContext(), h);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzMemFile source("quillop-source");
  static FuzzMemFile target("quillop-target");
  Context& ctx = FuzzContext();
  static bool loaded = (LoadAll(), true);
  (void)loaded;
  if (size == 0) return 0;
  source.Fill(data + 1, size - 1);
  FuzzCheckStatus(CompRun(ctx.Main, *gLangs[data[0] % kCount], source.Name(), target.Name()));
  ConFlush(ctx.Main.Con);
  return 0;
}
