// The records that hold everything a run changes, so that nothing changes at namespace scope
// and languages can be loaded, learnt and used on many threads at once.
//
// A Session is what one load or one translation writes while it works: its console (standard
// output, or a stream the caller names), the facts of its first failure, and the free blocks of
// its value texts. A Context is a language store: its slots and the session its loads and
// learning run in. A run of the library (quillop::run, the command's) keeps one context and
// translates in its session.
//
// Thread rules: a context, and a session, is used by one thread at a time. A language that is
// loaded and learnt is only read by a translation, which writes its own session and its own
// Compilation; so one learnt language may serve many translations at once, each in a session of
// its own, while its context stays untouched until the language is freed.
#pragma once

#include "driver/console.h"
#include "driver/diag.h"
#include "driver/language.h"
#include "driver/memory.h"
#include "driver/parselog.h"

struct Session {
  ConsoleBuffer Con;
  Diagnostic Diag;
  DiagTeller Teller;  // where the messages told at once go (DiagNowTo); none: standard error
  TextPool Texts;
  // Semantic instructions run by the general step, which decodes an instruction each time it
  // runs; the decoded actions need it only for the stack-slot operands and for instructions
  // that fail.
  uint64_t GeneralSteps;
  // The parse events of a translation, for the report; nullptr (the rule) records nothing.
  ParseLog* Log;
};

constexpr LanguageHandle kLangSlots = 3;

struct LangSlot {
  bool InUse;
  Language Lang;
};

struct Context {
  Session Main;                    // where the loads and the learning write
  LangSlot Slots[kLangSlots + 1];  // handles 1..kLangSlots; there is no slot 0
};

// A zeroed session or context on the heap (a session's console buffer is not cleared: only
// its first Used bytes count), nullptr without memory. The session's console writes to
// standard output until ConSetSink names another stream.
Session* SessionNew();
// Flushes the console and gives back the recycled texts; nullptr is fine.
void SessionFree(Session* s);
Context* ContextNew();
// Frees the languages still in the slots, then the context; nullptr is fine.
void ContextFree(Context* ctx);

// ---- The language store: kLangSlots slots ----

// Takes the lowest free slot with a cleared record bound to the context's session: 20 when all
// are in use.
Status LangNew(Context& ctx, LanguageHandle& handle);
// 0 for a handle of a slot in use; 72 otherwise.
Status LangCheck(const Context& ctx, LanguageHandle handle);
// The record of a valid handle, or nullptr.
Language* LangGet(Context& ctx, LanguageHandle handle);
// 83 for no record; 0 for the record of a slot in use (LangNew binds it to its context's
// session, LangFree unbinds it); 72 otherwise.
Status LangCheckRef(const Language* lang);
// Frees every table, the texts its entries own and the mark grids, and frees the slot.
Status LangFree(Context& ctx, LanguageHandle handle);
