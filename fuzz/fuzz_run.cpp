// Fuzz target: a whole run, as the driver makes it. The bytes up to the first NUL are the
// language file, the bytes after it the source; both phases run, a failure is explained on
// standard error, and the dump follows.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "driver/language.h"
#include "dump/dump.h"
#include "dump/explain.h"
#include "dump/lint.h"
#include "fuzz/fuzz_common.h"
#include "langfile/langfile.h"
#include "transduce/transduce.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzMemFile language("quillop-language");
  static FuzzMemFile source("quillop-source");
  static FuzzMemFile target("quillop-target");
  Context& ctx = FuzzContext();
  const uint8_t* nul = static_cast<const uint8_t*>(memchr(data, 0, size));
  size_t langSize = nul != nullptr ? static_cast<size_t>(nul - data) : size;
  size_t srcStart = nul != nullptr ? langSize + 1 : size;
  language.Fill(data, langSize);
  source.Fill(data + srcStart, size - srcStart);

  LanguageHandle handle = 0;
  Status st = LangLoad(ctx, handle, language.Name(), "");
  FuzzCheckStatus(st);
  Language* lang = LangGet(ctx, handle);
  if (lang == nullptr) abort();  // the language file can always be opened
  ExplainContext cx;
  cx.LangName = language.Name();
  cx.Text = LangTextRead(language.Name());
  LintLoad(cx, lang, st, ctx.Main.Diag.LoadLine);
  if (st != kOk) {
    ExplainLoad(cx, ctx.Main.Diag, st, lang);
  } else {
    st = CompRun(ctx.Main, *lang, source.Name(), target.Name());
    FuzzCheckStatus(st);
    if (st != kOk) ExplainTransduce(cx, ctx.Main.Diag, st, *lang, source.Name());
  }
  DumpLang(ctx.Main.Con, *lang);
  ConFlush(ctx.Main.Con);
  LangFree(ctx, handle);
  return 0;
}
