/*
 * Pins the mapping from status number to message text. Codes 0 to 86 must each give one exact
 * message, and a number outside that range must give the same fallback text. A few probes at the
 * edges and in the middle come first, then a full comparison against a second copy of the
 * messages, then numbers far outside the range. The last test goes the other way and uses the
 * messages to fix the values of named constants. The tests share no state, so they can run in any
 * order.
 */
#include "driver/status.h"

#include <gtest/gtest.h>

#include <string>

// Probes the places where an indexing mistake shows first: both ends of the range, one step beyond
// each end, and two adjacent codes in the middle. EXPECT_STREQ compares characters rather than
// addresses, and it reports a null result as a failure instead of reading through it.
TEST(StatusText, BoundsAndNeighbours) {
  EXPECT_STREQ(StatusText(0), "No error");
  // Codes 42 and 43 have similar texts in adjacent positions, so a shift by one is visible here.
  // If one earlier message were dropped, 42 would give "Value too high" and this line would fail,
  // although code 0 might still be right.
  EXPECT_STREQ(StatusText(42), "Value too low");
  EXPECT_STREQ(StatusText(43), "Value too high");
  // 86 is the highest code with its own message and 87 the first without one. The pair catches an
  // upper bound that is off by one in either direction.
  EXPECT_STREQ(StatusText(86), "Internal: Application not finished");
  EXPECT_STREQ(StatusText(87), "Unknown error code");
  // The code is signed, so a check against the upper bound alone would let -1 through as an index
  // in front of the first message.
  EXPECT_STREQ(StatusText(-1), "Unknown error code");
}

// Every message, typed out one by one: the driver prints them byte for byte.
TEST(StatusText, EveryCode) {
  // The position in this array is the code, and the number at the end of each row is only a
  // reading aid that nothing checks. A new message therefore has to go in at the index equal to
  // its code. Unusual punctuation, such as the unlike quotes around Yes in code 26, is part of the
  // expected output and must not be tidied.
  static const char* const kWant[] = {
      "No error",                                                                     // 0
      "Memory allocation error",                                                      // 1
      "Status: Return from semantic program",                                         // 2
      "Cannot open file",                                                             // 3
      "File read error",                                                              // 4
      "File write error",                                                             // 5
      "Cannot create file",                                                           // 6
      "Error closing file",                                                           // 7
      "File not open while accessing it",                                             // 8
      "End of file reached",                                                          // 9
      "Too many terminals",                                                           // 10
      "Too many nonterminals",                                                        // 11
      "Too many keyword shapes",                                                      // 12
      "Too many nonterminal edges",                                                   // 13
      "Too many nonterminal nodes",                                                   // 14
      "Too many views",                                                               // 15
      "Too many productions",                                                         // 16
      "Too many semantic actions",                                                    // 17
      "Too many output terminals",                                                    // 18
      "Too many symbol nodes",                                                        // 19
      "Too many allocated languages",                                                 // 20
      "Too many allocated compilations",                                              // 21
      "Too many semantic instructions",                                               // 22
      "Semantic stack misaddressing",                                                 // 23
      "Semantic stack underflow",                                                     // 24
      "Semantic stack overflow",                                                      // 25
      "`Yes' or `no' expected",                                                       // 26
      "Bad section",                                                                  // 27
      "Unknown terminal name",                                                        // 28
      "Unknown nonterminal name",                                                     // 29
      "Unknown output terminal name",                                                 // 30
      "Unknown semantic action name",                                                 // 31
      "Unknown semantic instruction mnemo",                                           // 32
      "Unknown semantic instruction operand",                                         // 33
      "Missing semantic instruction parameter",                                       // 34
      "Missing the '=' sign",                                                         // 35
      "Missing the '::=' sign",                                                       // 36
      "Missing the '\"' delimiter at string end",                                     // 37
      "Decimal digit expected",                                                       // 38
      "Integer value expected",                                                       // 39
      "Edge left delimiter expected",                                                 // 40
      "Edge right delimiter missing",                                                 // 41
      "Value too low",                                                                // 42
      "Value too high",                                                               // 43
      "Unknown config variable name",                                                 // 44
      "Terminal name already defined",                                                // 45
      "Nonterminal name already defined",                                             // 46
      "Keyword shape already defined",                                                // 47
      "Output terminal name already defined",                                         // 48
      "Semantic action name already defined",                                         // 49
      "Production already defined",                                                   // 50
      "Grammar is not kind for any lookahead",                                        // 51
      "Grammar is not kind for given lookahead",                                      // 52
      "Symbol defined twice",                                                         // 53
      "Terminal name specified in [Language] section was not in [Terminal] section",  // 54
      "Syntax error: Invalid character found",                                        // 55
      "Syntax error: Identifier too long",                                            // 56
      "Syntax error: Number too long",                                                // 57
      "Syntax error: String too long",                                                // 58
      "Syntax error: Wrong lookahead",                                                // 59
      "Syntax error: Wrong terminal to match",                                        // 60
      "Syntax error: Missing delimiter at character end",                             // 61
      "Semantics: value buffer overfull",                                             // 62
      "Semantics: no value available",                                                // 63
      "Semantics: adding other values than integers",                                 // 64
      "Semantics: subtracting other values than integers",                            // 65
      "Semantics: multiplying other values than integers",                            // 66
      "Binary langfile: writing into immediate operand",                              // 67
      "Binary langfile: moving immediate operand",                                    // 68
      "Internal: Header message too long",                                            // 69
      "Internal: Target file name too long to be stored here",                        // 70
      "Internal: Invalid compilation handle",                                         // 71
      "Internal: Invalid language handle",                                            // 72
      "Internal: Invalid terminal code",                                              // 73
      "Internal: Invalid nonterminal code",                                           // 74
      "Internal: Invalid nonterminal edge code",                                      // 75
      "Internal: Invalid nonterminal node code",                                      // 76
      "Internal: Invalid lookahead item code",                                        // 77
      "Internal: Invalid nonterminal edge type",                                      // 78
      "Internal: Invalid output terminal code",                                       // 79
      "Internal: Invalid semantic action code",                                       // 80
      "Internal: Invalid semantic data type",                                         // 81
      "Internal: Pop on empty stack",                                                 // 82
      "Internal: Structure not allocated",                                            // 83
      "Internal: Character input buffer overfull",                                    // 84
      "Internal: Terminal input buffer overfull",                                     // 85
      "Internal: Application not finished",                                           // 86
  };
  // The array takes its size from its rows, so this count notices a lost or extra row at compile
  // time. It also notices a missing comma: C++ joins adjacent string literals, so two messages
  // would become one and the count would drop to 86. It can't notice two rows in the wrong order;
  // the loop below does that by comparing each row with the driver's text.
  static_assert(sizeof kWant / sizeof kWant[0] == 87, "one message per code 0 to 86");
  // The bound is inclusive because 86 is the last valid index of an array of 87. Adding a code 87
  // means changing this bound, the count above, the new row, and the tests that expect 87 to be
  // unknown.
  for (Status code = 0; code <= 86; ++code) {
    // The std::string makes this a comparison of contents; with two plain char pointers EXPECT_EQ
    // would compare addresses. Building it needs a non-null pointer, so each code in the range
    // must yield a real string. A mismatch doesn't stop the loop, so one run lists each code that
    // differs.
    EXPECT_EQ(std::string(StatusText(code)), kWant[code]) << "code " << code;
  }
}

TEST(StatusText, OutsideTheTable) {
  // The values lie just past both ends, further out, and at the limits of a 32-bit integer. -86
  // would find the message of code 86 if the sign were dropped. INT32_MIN has no positive
  // counterpart in 32 bits, so a range check that negates the code first would overflow on it.
  for (Status code : {87, 88, 100, 255, -1, -2, -86, INT32_MAX, INT32_MIN}) {
    EXPECT_STREQ(StatusText(code), "Unknown error code") << "code " << code;
  }
}

// The names of the codes used by the code are tied to their messages.
TEST(StatusText, NamedCodesMatchTheirMessages) {
  // The messages in kWant are all different, so a matching text also fixes the number behind the
  // name. This one must be 10, because "Too many terminals" stands at index 10. Renumbering a
  // constant without moving its message fails here.
  EXPECT_STREQ(StatusText(kTooManyTerminals), "Too many terminals");
  EXPECT_STREQ(StatusText(kTooManyLanguages), "Too many allocated languages");
  EXPECT_STREQ(StatusText(kBadSection), "Bad section");
  EXPECT_STREQ(StatusText(kSpecialTermUnknown),
               "Terminal name specified in [Language] section was not in [Terminal] section");
  // This text stands at index 72 and the next one at 83. The store tests expect the first for a
  // handle whose slot is free or out of range, and the second for a null record pointer, so the
  // two must stay distinct.
  EXPECT_STREQ(StatusText(kBadLanguage), "Internal: Invalid language handle");
  EXPECT_STREQ(StatusText(kNotAllocated), "Internal: Structure not allocated");
  // Compared as a number, because a message check would not show that no higher code exists. The
  // loop and the bounds above use their own literal 86, so when this constant grows, the failure
  // here is the reminder to extend them too.
  EXPECT_EQ(kLastStatus, 86);
}
