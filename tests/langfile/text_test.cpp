// The text operations shared by the sections: trimming, splitting, yes/no words, integers and
// the header test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "langfile/langfile.h"
#include "support/support.h"

namespace {

// Each input is trimmed twice, into a separate buffer and then onto itself, so CfgTrim has to work
// when source and destination are the same memory. White space between words is kept: " a \t b "
// becomes "a \t b".
TEST(CfgTrim, RemovesEveryKindOfWhiteSpaceAtBothEnds) {
  struct Case {
    const char* In;
    const char* Want;
  };
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {" \t\n\v\f\r", ""},
      {"abc", "abc"},
      {"  abc  ", "abc"},
      {"\t\v\fa b\r\n", "a b"},
      {" a \t b ", "a \t b"},
      {"x\r", "x"},
  };
  for (const Case& c : cases) {
    char dst[64];
    // This compares addresses, not text: the result must be the destination buffer itself, not a
    // pointer to its first non-blank character.
    EXPECT_EQ(CfgTrim(dst, c.In), dst);
    EXPECT_STREQ(dst, c.Want) << '"' << c.In << '"';
    char same[64];
    strcpy(same, c.In);
    EXPECT_STREQ(CfgTrim(same, same), c.Want) << "in place: \"" << c.In << '"';
  }
}

// The text after the first sign belongs to the value, further signs included: "a = b = c" gives
// "a" and "b = c", and "assign = :=" gives ":=". Either part may be empty, so "=" alone is still
// kOk; a line without a sign gives kMissingAssign.
TEST(CfgSplitAssign, SplitsAtTheFirstEqualsSign) {
  struct Case {
    const char* Line;
    Status St;
    const char* Name;
    const char* Value;
  };
  const Case cases[] = {
      {"Lookahead = 3", kOk, "Lookahead", "3"},
      {"Lookahead=3", kOk, "Lookahead", "3"},
      {"  a \t=\t b c  ", kOk, "a", "b c"},
      {"a = b = c", kOk, "a", "b = c"},
      {"eq = =", kOk, "eq", "="},
      {"assign = :=", kOk, "assign", ":="},
      {"a =", kOk, "a", ""},
      {"= b", kOk, "", "b"},
      {"=", kOk, "", ""},
      {"no sign here", kMissingAssign, nullptr, nullptr},
      {"", kMissingAssign, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Both buffers start with a text that no row expects, so a part that should become empty but
    // was never written fails the comparison.
    char name[kLineMax + 1] = "untouched";
    char value[kLineMax + 1] = "untouched";
    EXPECT_EQ(CfgSplitAssign(TestDiag(), name, value, c.Line), c.St) << c.Line;
    // Rows that fail hold null for the expected parts, and what the buffers contain after a
    // failure is left open here.
    if (c.St != kOk) continue;
    EXPECT_STREQ(name, c.Name) << c.Line;
    EXPECT_STREQ(value, c.Value) << c.Line;
  }
}

// A name part longer than 51 characters keeps its first 51 characters, cut before trimming.
TEST(CfgSplitAssign, NamePartIsCutTo51BeforeTrimming) {
  char name[kLineMax + 1];
  char value[kLineMax + 1];
  std::string longName(60, 'n');
  // The name loses 9 of its 60 characters, yet the value is still found after the sign and not at
  // the place of the cut.
  ASSERT_EQ(CfgSplitAssign(TestDiag(), name, value, (longName + "=v").c_str()), kOk);
  EXPECT_EQ(std::string(name), std::string(51, 'n'));
  EXPECT_STREQ(value, "v");

  // The cut keeps 10 blanks and 41 letters, 51 characters together, and trimming then leaves the
  // 41 letters. Trimming before the cut would leave all 50.
  std::string padded = std::string(10, ' ') + std::string(50, 'n') + " = v";
  ASSERT_EQ(CfgSplitAssign(TestDiag(), name, value, padded.c_str()), kOk);
  EXPECT_EQ(std::string(name), std::string(41, 'n'));
  EXPECT_STREQ(value, "v");

  // A name of exactly 51 characters is the longest that passes whole.
  std::string exact = std::string(51, 'x') + "=value";
  ASSERT_EQ(CfgSplitAssign(TestDiag(), name, value, exact.c_str()), kOk);
  EXPECT_EQ(std::string(name), std::string(51, 'x'));
}

// The three characters of the sign must stand together, so "A :: = (x)" and "A := (x)" give
// kMissingProdSign. Blanks around the sign are optional, and a second sign stays in the right
// part.
TEST(CfgSplitProd, SplitsAtTheFirstProductionSign) {
  struct Case {
    const char* Line;
    Status St;
    const char* Left;
    const char* Right;
  };
  const Case cases[] = {
      {"Expr ::= [Term]", kOk, "Expr", "[Term]"},
      {"Expr::=(a)", kOk, "Expr", "(a)"},
      {" A  ::=  (x) ::= (y) ", kOk, "A", "(x) ::= (y)"},
      {"A ::=", kOk, "A", ""},
      {"A :: = (x)", kMissingProdSign, nullptr, nullptr},
      {"A := (x)", kMissingProdSign, nullptr, nullptr},
      {"A = (x)", kMissingProdSign, nullptr, nullptr},
      {"", kMissingProdSign, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    char left[kLineMax + 1];
    char right[kLineMax + 1];
    EXPECT_EQ(CfgSplitProd(TestDiag(), left, right, c.Line), c.St) << c.Line;
    if (c.St != kOk) continue;
    EXPECT_STREQ(left, c.Left) << c.Line;
    EXPECT_STREQ(right, c.Right) << c.Line;
  }
  char left[kLineMax + 1];
  char right[kLineMax + 1];
  // The left part has the same limit of 51 characters as a name in CfgSplitAssign, and the right
  // part is not affected by the cut.
  std::string longLeft = std::string(70, 'L') + " ::= (x)";
  ASSERT_EQ(CfgSplitProd(TestDiag(), left, right, longLeft.c_str()), kOk);
  EXPECT_EQ(std::string(left), std::string(51, 'L'));
  EXPECT_STREQ(right, "(x)");
}

TEST(CfgYesNo, WordsInAnyLetterCase) {
  struct Case {
    const char* Word;
    int32_t Flag;
  };
  const Case cases[] = {
      {"yes", 1},   {"YES", 1},  {"Yes", 1}, {"y", 1}, {"Y", 1}, {"true", 1},
      {"TRUE", 1},  {"tRuE", 1}, {"t", 1},   {"T", 1}, {"+", 1}, {"1", 1},
      {"no", 0},    {"NO", 0},   {"No", 0},  {"n", 0}, {"N", 0}, {"false", 0},
      {"FaLsE", 0}, {"f", 0},    {"F", 0},   {"-", 0}, {"0", 0},
  };
  for (const Case& c : cases) {
    // The flag starts as neither 0 nor 1, so a call that returns kOk without storing its answer is
    // noticed for both kinds of word.
    int32_t flag = 7;
    EXPECT_EQ(CfgYesNo(c.Word, flag), kOk) << c.Word;
    EXPECT_EQ(flag, c.Flag) << c.Word;
  }
}

// The whole word must match and nothing is trimmed first: "y " and " n" fail although "y" and "n"
// pass. Digits are compared as words too, so "01" is not taken for 1.
TEST(CfgYesNo, AnythingElseIs26AndLeavesTheFlag) {
  for (const char* word :
       {"", "ye", "yess", "yes no", "on", "off", "2", "01", "++", "nope", "tru", "y ", " n"}) {
    int32_t flag = 7;
    EXPECT_EQ(CfgYesNo(word, flag), kYesNoExpected) << '"' << word << '"';
    EXPECT_EQ(flag, 7) << word;
  }
}

// The integer is read from the start of the text and whatever follows it is ignored, so "3 words"
// gives 3 and "12abc" gives 12. Both bounds are inclusive: 1 and 5 pass for the range 1 to 5.
TEST(CfgInt, ReadsBoundedIntegers) {
  struct Case {
    const char* Value;
    int32_t Min;
    // When this is false, Max is not applied: "12abc" passes with a Max of 0. The 32-bit range
    // still holds, so 2147483648 is too high even then.
    bool HasMax;
    int32_t Max;
    Status St;
    int32_t Number;  // when St is 0
  };
  const Case cases[] = {
      {"3", 1, true, 5, kOk, 3},
      {"3 words", 1, true, 5, kOk, 3},
      {"12abc", 0, false, 0, kOk, 12},
      {"+4", 1, true, 5, kOk, 4},
      {"1", 1, true, 5, kOk, 1},
      {"5", 1, true, 5, kOk, 5},
      {"007", 0, false, 0, kOk, 7},
      {"0", 0, false, 0, kOk, 0},
      {"-0", 0, false, 0, kOk, 0},
      {"2147483647", 0, false, 0, kOk, 2147483647},
      {"-5", -10, true, 10, kOk, -5},
      {"0", 1, true, 5, kValueTooLow, 0},
      {"6", 1, true, 5, kValueTooHigh, 0},
      {"-1", 0, false, 0, kValueTooLow, 0},
      {"-2147483648", 0, false, 0, kValueTooLow, 0},
      // Beyond the 32-bit range: too high or too low, never a wrapped number.
      {"2147483648", 0, false, 0, kValueTooHigh, 0},
      {"4294967297", 0, false, 0, kValueTooHigh, 0},
      {"99999999999999999999999999", 0, false, 0, kValueTooHigh, 0},
      {"99999999999", 1, true, 5, kValueTooHigh, 0},
      {"-2147483649", 0, false, 0, kValueTooLow, 0},
      {"-99999999999999999999999999", 0, false, 0, kValueTooLow, 0},
      {"-4294967295", 1, true, 5, kValueTooLow, 0},
      // No integer at the start.
      {"", 0, false, 0, kIntegerExpected, 0},
      {"abc", 0, false, 0, kIntegerExpected, 0},
      {"-", 0, false, 0, kIntegerExpected, 0},
      {"+", 0, false, 0, kIntegerExpected, 0},
      {"x3", 0, false, 0, kIntegerExpected, 0},
      {"--3", 0, false, 0, kIntegerExpected, 0},
  };
  for (const Case& c : cases) {
    // No row expects -77, so the check below shows that a failing call leaves the number as it
    // was.
    int32_t number = -77;
    EXPECT_EQ(CfgInt(c.Value, c.Min, c.HasMax, c.Max, number), c.St) << c.Value;
    EXPECT_EQ(number, c.St == kOk ? c.Number : -77) << c.Value;
  }
}

// Above the maximum is tested before below the minimum.
TEST(CfgInt, MaximumBeforeMinimum) {
  int32_t number = 9;
  // The range is empty on purpose: 7 is above 5 and also below 10, so the status tells which bound
  // was tested first. The 3 below breaks the minimum alone.
  EXPECT_EQ(CfgInt("7", 10, true, 5, number), kValueTooHigh);
  EXPECT_EQ(CfgInt("3", 10, true, 5, number), kValueTooLow);
  EXPECT_EQ(number, 9);
}

// The bracket must be the first character, and something other than blanks must follow it. No
// closing bracket is needed and the name is not checked, so "[[" and "[]" count as headers while
// "[ \t" does not.
TEST(CfgIsHeader, BracketAndSomethingAfterIt) {
  struct Case {
    const char* Line;
    bool Header;
  };
  const Case cases[] = {
      {"[Language]", true},
      {"[language]", true},
      {"[Terminals] more", true},
      {"[ Terminals]", true},
      {"[Terminals", true},
      {"[ \t x", true},
      {"[]", true},
      {"[[", true},
      {"[", false},
      {"[ \t", false},
      {"", false},
      {"x[Language]", false},
      {"Language]", false},
      {";[Language]", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CfgIsHeader(c.Line), c.Header) << '"' << c.Line << '"';
  }
}

TEST(CfgSections, TheTenHeadersInTheirOrder) {
  const char* headers[] = {"[Language]",  "[Terminals]",   "[Nonterminals]", "[OutTerms]",
                           "[Actions]",   "[Productions]", "[Keywords]",     "[Symbols]",
                           "[OutShapes]", "[Instructions]"};
  // Row 0 is an empty row, so the ten sections have the numbers 1 to 10 and the header of row r is
  // headers[r - 1].
  EXPECT_EQ(kSectionRows, 11);
  EXPECT_EQ(CfgSections[0].Header, nullptr);
  EXPECT_EQ(CfgSections[0].Enter, nullptr);
  EXPECT_EQ(CfgSections[0].Line, nullptr);
  EXPECT_EQ(CfgSections[0].Leave, nullptr);
  for (int r = 1; r <= 10; ++r) {
    // This one is an ASSERT because the next line compares the header as a string; a null here
    // ends the test.
    ASSERT_NE(CfgSections[r].Header, nullptr) << r;
    EXPECT_STREQ(CfgSections[r].Header, headers[r - 1]) << r;
    EXPECT_NE(CfgSections[r].Line, nullptr) << r;
    // Only [Language] has an Enter operation.
    EXPECT_EQ(CfgSections[r].Enter != nullptr, r == 1) << r;
  }
  // The functions are compared by address, so giving a section the operation of another one fails
  // even where both have the same signature.
  EXPECT_EQ(CfgSections[1].Enter, &LangEnter);
  EXPECT_EQ(CfgSections[1].Line, &LangLine);
  EXPECT_EQ(CfgSections[1].Leave, &LangLeave);
  EXPECT_EQ(CfgSections[2].Line, &TermLine);
  EXPECT_EQ(CfgSections[2].Leave, &TermLeave);
  EXPECT_EQ(CfgSections[3].Line, &NontLine);
  EXPECT_EQ(CfgSections[3].Leave, &NontLeave);
  EXPECT_EQ(CfgSections[4].Line, &OutTLine);
  EXPECT_EQ(CfgSections[5].Line, &SemALine);
  EXPECT_EQ(CfgSections[7].Line, &KwdLine);
  EXPECT_EQ(CfgSections[8].Line, &SymbLine);
  EXPECT_EQ(CfgSections[9].Line, &OutTShapeLine);
  // Leave operations: [Language], [Terminals], [Nonterminals] and [Productions] only.
  for (int r : {4, 5, 7, 8, 9, 10}) EXPECT_EQ(CfgSections[r].Leave, nullptr) << r;
  // For row 6, [Productions], the test asks for some Leave operation without naming it.
  EXPECT_NE(CfgSections[6].Leave, nullptr);
}

}  // namespace
