// Fuzz target: the bytes are a language file, loaded and analysed, then dumped.
#include <cstddef>
#include <cstdint>

#include "driver/files.h"
#include "driver/language.h"
#include "dump/dump.h"
#include "fuzz/fuzz_common.h"
#include "langfile/langfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Context& ctx = FuzzContext();
  ByteReader in;
  ReaderOpenMem(in, data, size);
  LanguageHandle handle = 0;
  Status st = LangLoadFrom(ctx, handle, in, "");
  FuzzCheckStatus(st);
  Language* lang = LangGet(ctx, handle);
  if (lang == nullptr) abort();  // a load from memory always keeps its slot
  DumpLang(ctx.Main.Con, *lang);
  ConFlush(ctx.Main.Con);
  LangFree(ctx, handle);
  return 0;
}
