// Keywords, the symbol tree and the shapes of output terminals.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "driver/console.h"
#include "langfile/langfile.h"
#include "support/support.h"

namespace {

// A fresh slot with the terminals t1 ... t9 and the output terminals o1 ... o3 declared.
class Sections : public ::testing::Test {
 protected:
  void SetUp() override {
    // In a fresh slot codes follow the order of the adds, so t1 to t9 get 1 to 9 and o1 to o3 get
    // 1 to 3. The tests below rely on that number.
    ASSERT_EQ(LangNew(TestContext(), handle_), kOk);
    // The capacities come first, since a table with capacity 0 refuses its first name.
    Lang().Terminals.Max = 9;
    Lang().OutTerms.Max = 3;
    int32_t code;
    for (int i = 1; i <= 9; ++i)
      ASSERT_EQ(TermNew(Lang(), ("t" + std::to_string(i)).c_str(), code), kOk);
    for (int i = 1; i <= 3; ++i)
      ASSERT_EQ(OutTNew(Lang(), ("o" + std::to_string(i)).c_str(), code), kOk);
  }
  void TearDown() override { LangFree(TestContext(), handle_); }
  Language& Lang() { return *LangGet(TestContext(), handle_); }
  // A text that is no keyword is not an error: KwdGetCode gives kOk and code 0. The helper
  // therefore expects kOk throughout, and the code alone tells the two outcomes apart.
  int32_t Kwd(const char* text) {
    int32_t code = -1;
    EXPECT_EQ(KwdGetCode(Lang(), text, code), kOk) << text;
    return code;
  }
  LanguageHandle handle_ = 0;
};

// ---- Keywords ----

TEST_F(Sections, KeywordBeforeAnyKeywordGivesZero) {
  EXPECT_FALSE(Lang().Keywords.Exists());
  // Starting from 99 shows that 0 is really written, even though there is no keyword table yet.
  int32_t code = 99;
  EXPECT_EQ(KwdGetCode(Lang(), "begin", code), kOk);
  EXPECT_EQ(code, 0);
  code = 99;
  EXPECT_EQ(KwdGetCode(Lang(), "", code), kOk);
  EXPECT_EQ(code, 0);
}

TEST_F(Sections, KeywordLines) {
  Lang().Keywords.Max = 10;
  struct Case {
    const char* Line;
    Status St;
  };
  // The lines run in order against one table, so a repeat depends on the lines above it. In "t3 =
  // a = b" the part before the first "=" names the terminal and "a = b" is the keyword.
  const Case cases[] = {
      {"t1 = begin", kOk},
      {"t1 = Begin", kOk},  // differs in case: a second keyword
      {"t2 = end", kOk},    // another terminal
      {"t3 = a = b", kOk},  // only the first "=" splits
      {"t1 = begin", kKeywordDefined},
      {"t2 = begin", kKeywordDefined},  // the text is the key, whatever the terminal
      {"t4 =", kOk},                    // empty text: accepted, adds nothing
      {"t9 = two words", kOk},
      {"unknown = while", kUnknownTerminal},
      {"T1 = while", kUnknownTerminal},
      {"t1 while", kMissingAssign},
  };
  for (const Case& c : cases) EXPECT_EQ(KwdLine(Lang(), c.Line), c.St) << c.Line;
  // The five are begin, Begin, end, "a = b" and "two words"; the empty text and the refused lines
  // took no entry.
  EXPECT_EQ(Lang().Keywords.Last, 5);
  EXPECT_EQ(Kwd("begin"), 1);
  // Both spellings were given for t1, so two entries lead to one terminal code.
  EXPECT_EQ(Kwd("Begin"), 1);
  EXPECT_EQ(Kwd("BEGIN"), 0);  // a third spelling is no keyword
  EXPECT_EQ(Kwd("end"), 2);
  EXPECT_EQ(Kwd("a = b"), 3);
  EXPECT_EQ(Kwd("two words"), 9);
  EXPECT_EQ(Kwd("while"), 0);
  EXPECT_EQ(Kwd(""), 0);
  EXPECT_EQ(Lang().Keywords[0].Term, 0);
  // Entries are kept in the order of the lines, so the fourth accepted text is at 4.
  EXPECT_STREQ(Lang().Keywords[4].Shape, "a = b");
}

TEST_F(Sections, KeywordsCompareOnTheirFirst25Characters) {
  Lang().Keywords.Max = 4;
  const std::string base = "abcdefghijklmnopqrstuvwxy";  // 25 characters
  // KwdNew takes the terminal's code itself, here 7, so no terminal name is looked up.
  ASSERT_EQ(KwdNew(Lang(), (base + "12345").c_str(), 7), kOk);
  EXPECT_EQ(std::string(Lang().Keywords[1].Shape), base);
  EXPECT_EQ(Kwd((base + "12345").c_str()), 7);
  EXPECT_EQ(Kwd((base + "whatever follows").c_str()), 7);
  EXPECT_EQ(Kwd(base.c_str()), 7);
  // One character short of the stored 25 is a different text, and so no keyword.
  EXPECT_EQ(Kwd(base.substr(0, 24).c_str()), 0);
  EXPECT_EQ(KwdNew(Lang(), (base + "Z").c_str(), 8), kKeywordDefined);
}

TEST_F(Sections, KeywordCapacity) {
  EXPECT_EQ(KwdLine(Lang(), "t1 = if"), kTooManyKeywords);  // capacity 0
  EXPECT_FALSE(Lang().Keywords.Exists());
  Lang().Keywords.Max = 2;
  EXPECT_EQ(KwdLine(Lang(), "t1 = if"), kOk);
  EXPECT_EQ(KwdLine(Lang(), "t2 = then"), kOk);
  // The refused line leaves nothing behind, so "else" is still unknown at the end.
  EXPECT_EQ(KwdLine(Lang(), "t3 = else"), kTooManyKeywords);
  EXPECT_EQ(KwdLine(Lang(), "t3 = then"), kKeywordDefined);  // tested before full
  EXPECT_EQ(Lang().Keywords.Last, 2);
  EXPECT_EQ(Kwd("else"), 0);
}

TEST(KwdLine, WithoutTerminals) {
  LanguageHandle h;
  ASSERT_EQ(LangNew(TestContext(), h), kOk);
  LangGet(TestContext(), h)->Keywords.Max = 2;
  EXPECT_EQ(KwdLine(*LangGet(TestContext(), h), "t = if"), kNotAllocated);
  // The node capacity is 0 here as well, yet the status is that of the missing terminals: the name
  // before the "=" is looked up before a node is needed.
  EXPECT_EQ(SymbLine(*LangGet(TestContext(), h), "t = +"), kNotAllocated);
  EXPECT_EQ(OutTShapeLine(*LangGet(TestContext(), h), "o = +"), kNotAllocated);
  LangFree(TestContext(), h);
}

// ---- Symbol tree ----

// The tree as text: each list in order, an item as 'c', ":term" when a symbol ends there and its
// following list in braces; characters outside the printable range as \xNN.
std::string Tree(const Language& l, int32_t first) {
  std::string out;
  // Altr leads to the next alternative at the same position and Next to the characters that may
  // follow. Index 0 ends a list, so it is not the number of a node.
  for (int32_t n = first; n != 0; n = l.SymbNodes[n].Altr) {
    const SymbNode& s = l.SymbNodes[n];
    if (!out.empty()) out += ",";
    // Where plain char is signed, a byte such as 0xA7 is negative and would print with more than
    // two hex digits; the cast keeps it at 167.
    unsigned char c = static_cast<unsigned char>(s.Char);
    if (c >= 32 && c < 127) {
      out += std::string("'") + static_cast<char>(c) + "'";
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
    if (s.Term != 0) out += ":" + std::to_string(s.Term);
    // The recursion goes one level deeper per character of a symbol. With "+" for terminal 1 and
    // "++" for 2 the text is '+':1{'+':2}.
    if (s.Next != 0) out += "{" + Tree(l, s.Next) + "}";
  }
  return out;
}

TEST_F(Sections, SymbolTrees) {
  struct Case {
    const char* Label;
    std::vector<std::pair<std::string, int32_t>> Symbols;  // inserted in this order
    Status St;                                             // of the last one
    std::string Tree;
    int32_t Nodes;
  };
  // Alternatives stand in ascending order of signed characters, so \xA7 (-89) and \xFF (-1) come
  // before '!' (33). Shared beginnings share nodes: "<=" takes two, "<>" one more, "<" none, as it
  // only sets Term on the first, and ">=" two, five in all. A symbol counts as given twice only
  // when Term is already set at its last node.
  const Case cases[] = {
      {"+ then ++", {{"+", 1}, {"++", 2}}, kOk, "'+':1{'+':2}", 2},
      {"++ then +", {{"++", 2}, {"+", 1}}, kOk, "'+':1{'+':2}", 2},
      {"< then (", {{"<", 1}, {"(", 2}}, kOk, "'(':2,'<':1", 2},
      {"inserted in the middle and at the end",
       {{"c", 3}, {"a", 1}, {"b", 2}, {"d", 4}},
       kOk,
       "'a':1,'b':2,'c':3,'d':4",
       4},
      {"characters above 127 come first",
       {{"~", 1}, {"\xA7", 2}, {"!", 3}, {"\xFF", 4}},
       kOk,
       "\\xa7:2,\\xff:4,'!':3,'~':1",
       4},
      {"shared beginnings",
       {{"<=", 1}, {"<>", 2}, {"<", 3}, {">=", 4}},
       kOk,
       "'<':3{'=':1,'>':2},'>'{'=':4}",
       5},
      {"colon and assign", {{":=", 6}, {":", 5}}, kOk, "':':5{'=':6}", 2},
      {"three levels", {{"...", 1}, {".", 2}, {"..", 3}}, kOk, "'.':2{'.':3{'.':1}}", 3},
      {"the same symbol twice", {{"+", 1}, {"+", 1}}, kSymbolTwice, "'+':1", 1},
      {"the same symbol for another terminal", {{"+", 1}, {"+", 2}}, kSymbolTwice, "'+':1", 1},
      {"a two-character symbol twice", {{"++", 1}, {"++", 2}}, kSymbolTwice, "'+'{'+':1}", 2},
      {"a set prefix again", {{"<=", 1}, {"<", 2}, {"<", 3}}, kSymbolTwice, "'<':2{'=':1}", 2},
  };
  for (const Case& c : cases) {
    // Each case needs an empty tree, so it takes a slot of its own beside the one held by the
    // fixture.
    LanguageHandle h;
    ASSERT_EQ(LangNew(TestContext(), h), kOk);
    Language& l = *LangGet(TestContext(), h);
    l.SymbNodes.Max = 10;
    Status st = kOk;
    for (const auto& [text, term] : c.Symbols) {
      st = SymbNewShape(l, text.c_str(), term);
      // The last entry is told by its address, because its text may equal an earlier one, as in
      // "+" and "+". This needs the binding by reference; a copy would have another address. The
      // entries before it must succeed, and only the last may fail.
      if (&text != &c.Symbols.back().first) {
        ASSERT_EQ(st, kOk) << c.Label << " " << text;
      }
    }
    EXPECT_EQ(st, c.St) << c.Label;
    // The tree is compared after failures too: a refused repeat leaves the first terminal in
    // place.
    EXPECT_EQ(Tree(l, l.SymbRoot), c.Tree) << c.Label;
    EXPECT_EQ(l.SymbNodes.Last, c.Nodes) << c.Label;
    // Without this the third case would find no slot, since the fixture holds one of the three.
    LangFree(TestContext(), h);
  }
}

// Both orders of + and ++ give the very same nodes, numbers included.
TEST_F(Sections, PlusAndIncrementInBothOrdersGiveTheSameNodes) {
  for (bool longFirst : {false, true}) {
    LanguageHandle h;
    ASSERT_EQ(LangNew(TestContext(), h), kOk);
    Language& l = *LangGet(TestContext(), h);
    l.SymbNodes.Max = 5;
    if (longFirst) {
      // This makes both nodes, with Term set only at the second. Adding "+" later sets Term at the
      // first and takes no node, which is why both orders end alike.
      ASSERT_EQ(SymbNewShape(l, "++", 2), kOk);
      EXPECT_EQ(l.SymbNodes[1].Term, 0);  // no symbol ends at the first '+' yet
      ASSERT_EQ(SymbNewShape(l, "+", 1), kOk);
    } else {
      ASSERT_EQ(SymbNewShape(l, "+", 1), kOk);
      ASSERT_EQ(SymbNewShape(l, "++", 2), kOk);
    }
    EXPECT_EQ(l.SymbRoot, 1);
    EXPECT_EQ(l.SymbNodes[1].Char, '+');
    EXPECT_EQ(l.SymbNodes[1].Term, 1);
    EXPECT_EQ(l.SymbNodes[1].Next, 2);
    EXPECT_EQ(l.SymbNodes[1].Altr, 0);
    EXPECT_EQ(l.SymbNodes[2].Char, '+');
    EXPECT_EQ(l.SymbNodes[2].Term, 2);
    EXPECT_EQ(l.SymbNodes[2].Next, 0);
    EXPECT_EQ(l.SymbNodes[2].Altr, 0);
    EXPECT_EQ(l.SymbNodes.Last, 2);
    LangFree(TestContext(), h);
  }
}

TEST_F(Sections, SymbolLines) {
  Lang().SymbNodes.Max = 10;
  struct Case {
    const char* Line;
    Status St;
  };
  // Only the first "=" splits, so "t1 = =" defines the symbol "=". That takes node 1, ":=" takes 2
  // and 3, ":" sets Term on node 2, and "==" adds node 4 below node 1. The refused lines add none.
  const Case cases[] = {
      {"t1 = =", kOk},   // the symbol '='
      {"t2 = :=", kOk},  // ':' '='
      {"t3 = :", kOk},
      {"t4 = ==", kOk},
      {"t5 =", kOk},  // empty text: accepted, adds nothing
      {"t6 = :=", kSymbolTwice},
      {"nope = ;", kUnknownTerminal},
      {"t7 ;", kMissingAssign},
  };
  for (const Case& c : cases) EXPECT_EQ(SymbLine(Lang(), c.Line), c.St) << c.Line;
  EXPECT_EQ(Tree(Lang(), Lang().SymbRoot), "':':3{'=':2},'=':1{'=':4}");
  EXPECT_EQ(Lang().SymbNodes.Last, 4);
}

// With room for two nodes, <= takes both; > then fails with 19 and the two nodes stay.
TEST_F(Sections, SymbolNodeCapacity) {
  Lang().SymbNodes.Max = 2;
  EXPECT_EQ(SymbLine(Lang(), "t1 = <="), kOk);
  EXPECT_EQ(SymbLine(Lang(), "t2 = >"), kTooManySymbNodes);
  EXPECT_EQ(Tree(Lang(), Lang().SymbRoot), "'<'{'=':1}");
  EXPECT_EQ(Lang().SymbNodes.Last, 2);
  // Shared characters need no node: < itself still fits.
  EXPECT_EQ(SymbLine(Lang(), "t3 = <"), kOk);
  EXPECT_EQ(Tree(Lang(), Lang().SymbRoot), "'<':3{'=':1}");
  // The '<' is shared but '>' needs a third node. Walking through '<' on the way must not change
  // its Term, which stays 3.
  EXPECT_EQ(SymbLine(Lang(), "t4 = <>"), kTooManySymbNodes);
  EXPECT_EQ(Tree(Lang(), Lang().SymbRoot), "'<':3{'=':1}");
}

TEST_F(Sections, SymbolNodesEnteredBeforeAFailureStay) {
  Lang().SymbNodes.Max = 3;
  EXPECT_EQ(SymbNewShape(Lang(), "ab", 1), kOk);
  // 'a' is shared and 'c' takes the last node, so the failure comes at 'd'. The node for 'c' stays
  // in the tree without a Term, so no symbol ends there.
  EXPECT_EQ(SymbNewShape(Lang(), "acd", 2), kTooManySymbNodes);
  EXPECT_EQ(Tree(Lang(), Lang().SymbRoot), "'a'{'b':1,'c'}");
  EXPECT_EQ(Lang().SymbNodes.Last, 3);
}

TEST_F(Sections, SymbolCapacityZero) {
  EXPECT_EQ(SymbLine(Lang(), "t1 = +"), kTooManySymbNodes);
  EXPECT_FALSE(Lang().SymbNodes.Exists());
  EXPECT_EQ(Lang().SymbRoot, 0);
}

// SymbIns on a list of its own: the link cell it is given is updated in place.
TEST_F(Sections, SymbInsKeepsAListAscending) {
  Lang().SymbNodes.Max = 5;
  // 0 is the empty list; SymbIns writes the number of the new first node into this cell.
  int32_t head = 0;
  int32_t* next = nullptr;
  ASSERT_EQ(SymbIns(Lang(), &head, 'm', 0, next), kOk);
  EXPECT_EQ(head, 1);
  // The cell handed back is the Next field of the node for 'm', the head of the list of characters
  // that may follow it.
  EXPECT_EQ(next, &Lang().SymbNodes[1].Next);
  ASSERT_EQ(SymbIns(Lang(), &head, 'a', 4, next), kOk);
  EXPECT_EQ(head, 2);                                    // the new node goes before the greater one
  ASSERT_EQ(SymbIns(Lang(), &head, 'm', 3, next), kOk);  // found: its Term is set
  EXPECT_EQ(next, &Lang().SymbNodes[1].Next);
  EXPECT_EQ(Lang().SymbNodes.Last, 2);
  EXPECT_EQ(Tree(Lang(), head), "'a':4,'m':3");
  // The node for 'm' already ends a symbol for terminal 3, so another Term is refused.
  EXPECT_EQ(SymbIns(Lang(), &head, 'm', 5, next), kSymbolTwice);
  EXPECT_EQ(SymbIns(Lang(), &head, 'm', 0, next), kOk);  // passing through is no definition
  EXPECT_EQ(Lang().SymbRoot, 0);                         // a list of its own
}

// ---- Output shapes ----

TEST_F(Sections, ShapeLines) {
  const std::string sixty(60, 's');
  struct Case {
    const char* Line;
    Status St;
  };
  // The table below keeps only a pointer into this string, so it has to outlive the table.
  const std::string longLine = "o3 = " + sixty;
  // The name is looked up among the output terminals only, with letter case counting, so "t1" is
  // unknown although it is a terminal. Unlike a keyword, a shape given again is no error; the
  // later one stays.
  const Case cases[] = {
      {"o1 = first", kOk},         {"o1 = second", kOk},  // replaces
      {"o2 = a = b  c", kOk},      {longLine.c_str(), kOk},     {"O1 = x", kUnknownOutTerm},
      {"t1 = x", kUnknownOutTerm}, {"o9 = x", kUnknownOutTerm}, {"o1 x", kMissingAssign},
  };
  for (const Case& c : cases) EXPECT_EQ(OutTShapeLine(Lang(), c.Line), c.St) << c.Line;
  EXPECT_STREQ(Lang().OutTerms[1].Shape, "second");
  EXPECT_STREQ(Lang().OutTerms[2].Shape, "a = b  c");
  // Of the 60 characters the first 50 are kept; the next lines show that a shape of exactly 50
  // fits whole.
  EXPECT_EQ(std::string(Lang().OutTerms[3].Shape), std::string(50, 's'));
  EXPECT_EQ(OutTShapeLine(Lang(), ("o3 = " + std::string(50, 'e')).c_str()), kOk);
  EXPECT_EQ(std::string(Lang().OutTerms[3].Shape), std::string(50, 'e'));
  EXPECT_EQ(OutTShapeLine(Lang(), "o1 ="), kOk);  // an empty shape replaces too
  EXPECT_STREQ(Lang().OutTerms[1].Shape, "");
}

TEST_F(Sections, ShapeNeverGivenIsEmpty) {
  EXPECT_EQ(OutTShapeLine(Lang(), "o2 = x"), kOk);
  // Giving o2 a shape must not touch its neighbours, whose shapes start out empty.
  EXPECT_STREQ(Lang().OutTerms[1].Shape, "");
  EXPECT_STREQ(Lang().OutTerms[3].Shape, "");
}

TEST_F(Sections, ShapeCodes) {
  ConsoleCapture capture;
  EXPECT_EQ(OutTNewShape(Lang(), 0, "x"), kBadOutTermCode);
  EXPECT_EQ(OutTNewShape(Lang(), 4, "x"), kBadOutTermCode);  // above Last, within Max
  EXPECT_EQ(OutTNewShape(Lang(), -1, "x"), kBadOutTermCode);
  EXPECT_EQ(OutTNewShape(Lang(), 3, "x"), kOk);
  EXPECT_STREQ(Lang().OutTerms[3].Shape, "x");
  // A code out of range is reported by status alone, without the trace block that a missing table
  // or text brings.
  EXPECT_EQ(capture.Take(), "");
}

TEST(OutTNewShape, WithoutTheTable) {
  LanguageHandle h;
  ASSERT_EQ(LangNew(TestContext(), h), kOk);
  ConsoleCapture capture;
  EXPECT_EQ(OutTNewShape(*LangGet(TestContext(), h), 1, "x"), kNotAllocated);
  EXPECT_EQ(capture.Take(), "*** OutTNewShape ***\n Output terminal space allocation\n");
  // Both faults appear in one block, the text first and then the table, so the first check does
  // not end the checking.
  EXPECT_EQ(OutTNewShape(*LangGet(TestContext(), h), 1, nullptr), kNotAllocated);
  EXPECT_EQ(capture.Take(),
            "*** OutTNewShape ***\n Invalid input string pointer\n Output terminal space "
            "allocation\n");
  LangFree(TestContext(), h);
}

// A missing text or link cell is internal misuse: a trace block and 83, nothing changed.
TEST_F(Sections, MissingArguments) {
  Lang().SymbNodes.Max = 4;
  Lang().Keywords.Max = 2;
  // With a keyword in the table, the missing text below is not confused with the case of no
  // keywords, which gives kOk and 0.
  ASSERT_EQ(KwdNew(Lang(), "if", 1), kOk);
  ConsoleCapture capture;
  int32_t code = 5;
  EXPECT_EQ(KwdGetCode(Lang(), nullptr, code), kNotAllocated);
  // On misuse the code keeps its old value, unlike an unknown keyword, which sets it to 0.
  EXPECT_EQ(code, 5);
  EXPECT_EQ(capture.Take(), "*** KwdGetCode ***\n Value string\n");
  EXPECT_EQ(SymbNewShape(Lang(), nullptr, 1), kNotAllocated);
  EXPECT_EQ(capture.Take(), "*** SymbNewShape ***\n Shape store\n");
  int32_t* next = nullptr;
  EXPECT_EQ(SymbIns(Lang(), nullptr, '+', 1, next), kNotAllocated);
  EXPECT_EQ(capture.Take(), "*** SymbIns ***\n Destination space\n");
  EXPECT_EQ(OutTNewShape(Lang(), 1, nullptr), kNotAllocated);
  EXPECT_EQ(capture.Take(), "*** OutTNewShape ***\n Invalid input string pointer\n");
  EXPECT_EQ(Lang().SymbNodes.Last, 0);
  EXPECT_EQ(Lang().SymbRoot, 0);
  EXPECT_STREQ(Lang().OutTerms[1].Shape, "");
}

// The three sections through the loader, with what each leaves in the record.
TEST(ShapeSections, ThroughTheLoader) {
  // The capacities stand in [Language], ahead of the sections that fill the tables. By order of
  // declaration BEGIN is 1, COLON 2, ASSIGN 3 and LESS 4, while nl is 1 and comma 2. The
  // [Instructions] header at the end closes [OutShapes].
  LoadedLanguage l(
      "[Language]\nTerminals = 5\nOutTerms = 2\nKeywords = 3\nSymbNodes = 4\n"
      "[Terminals]\nBEGIN\nCOLON\nASSIGN\nLESS\n[OutTerms]\nnl\ncomma\n"
      "[Keywords]\nBEGIN = begin\nBEGIN = BEGIN\n[Symbols]\nCOLON = :\nASSIGN = :=\nLESS = <\n"
      "[OutShapes]\ncomma = ,\nnl = ;\ncomma = , \n[Instructions]\n");
  EXPECT_EQ(l.St, kOk);
  ASSERT_NE(l.Lang, nullptr);
  EXPECT_EQ(l.Lang->Keywords.Last, 2);
  int32_t code = -1;
  EXPECT_EQ(KwdGetCode(*l.Lang, "BEGIN", code), kOk);
  EXPECT_EQ(code, 1);
  // ":=" shares the node of ":", so three of the four nodes are used; ':' (58) stands before '<'
  // (60).
  EXPECT_EQ(Tree(*l.Lang, l.Lang->SymbRoot), "':':2{'=':3},'<':4");
  EXPECT_STREQ(l.Lang->OutTerms[1].Shape, ";");
  // The second line for comma replaces the first, and the blank at its end is not kept.
  EXPECT_STREQ(l.Lang->OutTerms[2].Shape, ",");
}

}  // namespace
