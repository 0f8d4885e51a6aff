// The explanation of a capacity that is too small: the language file is learnt again, from a
// copy in memory whose capacity lines are raised, to find how many entries it needs.
#pragma once

#include <cstdint>
#include <string>

#include "driver/status.h"
#include "dump/langtext.h"

struct RelearnAdvice {
  int32_t Needed = 0;    // entries the language needs; 0 when it could not be found
  std::string Variable;  // the [Language] variable to set
  std::string What;      // what its entries are, in words
  bool AtLeast = false;  // the load failed later for another cause: more may be needed
};

// Learns `langName` again with the capacity that failed with `st` raised until it suffices.
// Nothing is printed on standard output; the diagnostic facts of the failure are kept.
RelearnAdvice RelearnWithout(const char* langName, Status st);
// The line that sets `variable` in [Language], 0 when none does.
long RelearnCapacityLine(const LangText& text, const std::string& variable);
