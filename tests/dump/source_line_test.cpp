// The source line under a diagnostic on standard error: a long line is shown as a window around
// the place, and the caret stands under the token wherever it lies in the line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

// A list of strings that must end with the end of the input: a ')' anywhere fails with 59.
const char kStrings[] =
    "[Language]\nStartingSymbol = S\nStrName = str\nStrDelim = \"\nEofName = eoi\nLookahead = 1\n"
    "IgnoreValues = yes\n"
    "Terminals = 5\nNonterminals = 5\nProductions = 5\nEdges = 20\nViews = 20\nNodes = 20\n"
    "SymbNodes = 5\n[Terminals]\nstr\nrpar\neoi\n[Nonterminals]\nS\nL\n[Productions]\n"
    "S ::= [L](eoi)\nL ::= (str)[L]\nL ::=\n[Symbols]\nrpar = )\n";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
    lines.push_back(text.substr(from, end - from));
  }
  return lines;
}

// The characters of a UTF-8 text, each as its bytes.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> out;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && !out.empty()) {
      out.back() += c;
    } else {
      out.emplace_back(1, c);
    }
  }
  return out;
}

TEST(SourceLine, CaretStandsUnderTheTokenOfAnyLine) {
  TempFile lang(kStrings);
  for (size_t length : {size_t{100}, size_t{600}, size_t{5000}}) {
    for (const std::string unit : {"\"ab\" ", "\"\xC3\xA9\" "}) {  // ASCII, or a two-byte character
      for (double where : {0.0, 0.5, 1.0}) {
        std::string line;
        while (line.size() + unit.size() < length) line += unit;
        size_t at = static_cast<size_t>(where * static_cast<double>(line.size() / unit.size())) *
                    unit.size();
        line.insert(at, ")");
        TempFile source(line + "\n");
        TempFile target;
        std::string command = std::string(QUILLOP_BINARY) + " " + lang.Path() + " " +
                              source.Path() + " " + target.Path() + " 2>&1 >/dev/null";
        FILE* run = popen(command.c_str(), "r");
        ASSERT_NE(run, nullptr);
        std::string err;
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, run)) > 0;) err.append(buf, n);
        EXPECT_EQ(WEXITSTATUS(pclose(run)), 59);
        std::string label =
            std::to_string(length) + " bytes, ')' at byte " + std::to_string(at) + ", unit " + unit;
        // The error line, then the source line and the caret under it.
        std::vector<std::string> lines = Lines(err);
        size_t first = 0;
        while (first < lines.size() &&
               lines[first].compare(0, source.Path().size() + 3, source.Path() + ":1:") != 0) {
          ++first;
        }
        ASSERT_LE(first + 3, lines.size()) << label << ":\n" << err;
        lines.erase(lines.begin(), lines.begin() + static_cast<long>(first));
        size_t column = Characters(line.substr(0, at)).size() + 1;
        EXPECT_EQ(lines[0].compare(0, source.Path().size() + 4 + std::to_string(column).size(),
                                   source.Path() + ":1:" + std::to_string(column) + ":"),
                  0)
            << label << ": " << lines[0];
        ASSERT_EQ(lines[1].compare(0, 4, "    "), 0) << label;
        std::string shown = lines[1].substr(4);
        std::vector<std::string> chars = Characters(shown);
        size_t caret = lines[2].find('^');
        ASSERT_NE(caret, std::string::npos) << label;
        ASSERT_GE(caret, 4u) << label;
        ASSERT_LT(caret - 4, chars.size()) << label << ": " << lines[2];
        EXPECT_EQ(chars[caret - 4], ")") << label;
        // A long line is shown cut where it goes on, and never much longer than 512 bytes.
        bool cutBefore = shown.compare(0, 3, "...") == 0;
        bool cutAfter = shown.size() >= 3 && shown.compare(shown.size() - 3, 3, "...") == 0;
        EXPECT_EQ(cutBefore, line.size() > 512 && where > 0.0) << label;
        EXPECT_EQ(cutAfter, line.size() > 512 && where < 1.0) << label;
        EXPECT_LE(shown.size(), 512u + 6) << label;
        if (!cutBefore && !cutAfter) {
          EXPECT_EQ(shown, line) << label;
        }
      }
    }
  }
}

}  // namespace
