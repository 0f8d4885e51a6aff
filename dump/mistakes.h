// The mistakes of a language file that the loader would have met after the one that stopped it:
// names used but not declared and things given twice, found on the text of the file alone, each
// with the closest declared names as suggestions.
#pragma once

#include <string>
#include <vector>

#include "driver/status.h"
#include "dump/langtext.h"

struct Mistake {
  const LangTextLine* Line;
  long Caret;   // byte of the name in the line's text, -1 none
  Status Code;  // the status the loader gives for it
  std::string Text;
  std::vector<std::string> Suggestions;  // "did you mean ...?"
};

// Every such mistake, in the order of the file.
std::vector<Mistake> MistakesOf(const LangText& text);

// The names among `candidates` closest to `name` (letter case ignored), at a small distance.
std::vector<std::string> Closest(const std::string& name,
                                 const std::vector<std::string>& candidates);
