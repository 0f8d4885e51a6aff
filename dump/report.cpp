/*
 * Formats messages and writes them to the stream in ReportOptions, or to standard error when none
 * is set. ReportSay puts out the headline and feeds the Collect callback, ReportShowLine the
 * source line with its caret; both take the same options, and nothing is kept between calls.
 */
#include "dump/report.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Severity indexes both arrays, so a new value needs an entry in each.
const char* const kSevWords[] = {"error", "warning", "note"};  // by Severity
const char* const kSevColours[] = {"\033[1;31m", "\033[1;35m", "\033[1;36m"};
constexpr const char* kBold = "\033[1m";
constexpr const char* kGreen = "\033[1;32m";
constexpr const char* kReset = "\033[0m";

}  // namespace

bool ReportColourWanted() {
  const char* no = getenv("NO_COLOR");
  const char* term = getenv("TERM");
  return isatty(STDERR_FILENO) == 1 && (no == nullptr || no[0] == '\0') &&
         (term == nullptr || strcmp(term, "dumb") != 0);
}

void ReportSay(const ReportOptions& opt, Severity sev, const char* file, long line, long column,
               const std::string& text) {
  // The callback comes before the filter, so it also receives warnings that are not printed.
  if (opt.Collect != nullptr) opt.Collect(opt.CollectUser, sev, file, line, column, text);
  if (sev == kSevWarning && !opt.Warnings) return;
  FILE* out = opt.Out != nullptr ? opt.Out : stderr;
  std::string where = file;
  if (line > 0) where.append(":").append(std::to_string(line));
  if (line > 0 && column > 0) where.append(":").append(std::to_string(column));
  if (opt.Colour) {
    fprintf(out, "%s%s:%s %s%s:%s %s\n", kBold, where.c_str(), kReset, kSevColours[sev],
            kSevWords[sev], kReset, text.c_str());
  } else {
    fprintf(out, "%s: %s: %s\n", where.c_str(), kSevWords[sev], text.c_str());
  }
}

void ReportShowLine(const ReportOptions& opt, const std::string& text, long caret) {
  // One write for the line and its caret: standard error is not buffered. A NUL byte, which
  // would end the line for the terminal, is shown as the two characters \0.
  std::string out = "    ";
  std::string under = "    ";
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    out += c == '\0' ? std::string("\\0") : std::string(1, static_cast<char>(c));
    // From the caret on, only the text grows. With 'é=x' and caret 2 the two bytes of é add one
    // blank, which puts the caret under '='.
    if (caret < 0 || i >= static_cast<size_t>(caret)) continue;
    if ((c & 0xC0) == 0x80) continue;  // one blank per character, not per byte
    // The NUL was printed as two characters, hence two blanks.
    under += c == '\t' ? "\t" : c == '\0' ? "  " : " ";
  }
  out += "\n";
  if (caret >= 0) {
    out += under;
    out += opt.Colour ? std::string(kGreen) + "^" + kReset + "\n" : std::string("^\n");
  }
  fwrite(out.data(), 1, out.size(), opt.Out != nullptr ? opt.Out : stderr);
}

long Utf8Chars(const char* text, size_t bytes) {
  long n = 0;
  for (size_t i = 0; i < bytes; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
  }
  return n;
}
