// The explanation of a capacity that is too small: the language file is learnt again, from a
// copy in memory whose capacity lines are raised, to find how many entries it needs.
#pragma once

#include <cstdint>
#include <string>

#include "driver/language.h"
#include "driver/status.h"
#include "dump/langtext.h"

struct RelearnAdvice {
  int32_t Needed = 0;    // entries the language needs; 0 when it could not be found
  std::string Variable;  // the [Language] variable to set
  std::string What;      // what its entries are, in words
  bool AtLeast = false;  // the load failed later for another cause: more may be needed
  int32_t Beyond = 0;    // Needed is 0: this many did not suffice, and the search stopped there
};

// Learns `langName` again with the capacity that failed with `st` raised until it suffices.
// `made` is how many entries the failed load made of that table (0 when unknown): the search
// starts at twice it and stops there unless that is small, so that explaining a language that
// outgrows every capacity costs a small multiple of what the failed load took. Nothing is printed
// on standard output; the diagnostic facts of the failure are kept.
RelearnAdvice RelearnWithout(const char* langName, Status st, int32_t made);
// The entries of the table whose capacity fails with `st` that `lang` holds; 0 for another status.
int32_t RelearnMade(const Language* lang, Status st);
// The line that sets `variable` in [Language], 0 when none does.
long RelearnCapacityLine(const LangText& text, const std::string& variable);
