// Character input, the lexer and the terminal listing, driven through an opened compilation.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/diag.h"
#include "driver/memory.h"
#include "support/support.h"
#include "transduce/transduce.h"

namespace {

// A compilation over a source file, made as a run makes it, opened for the lexer; closed and
// released at the end.
struct Lexing {
  explicit Lexing(Language* lang, const std::string& source)
      : file(source), run(*lang), c(run.c), prog(*run.Prog), text(source) {
    c.InName = file.Path().c_str();
  }
  Status Open() { return LexOpen(c); }
  // Reads the source from memory instead of its file: the reader then has no file to read on
  // in, and the end of the source is the end of its buffer.
  void FromMemory() {
    ReaderOpenMem(c.Reader, text.data(), text.size());
    c.SourceGiven = true;
  }
  // Reads the source through a pull function that may be called ahead, as a text is read.
  void FromPull() {
    rest = text;
    auto pull = [](void* user, unsigned char* buf, size_t cap) -> long {
      std::string_view& left = *static_cast<std::string_view*>(user);
      const size_t n = std::min(cap, left.size());
      left.copy(reinterpret_cast<char*>(buf), n);
      left.remove_prefix(n);
      return static_cast<long>(n);
    };
    ASSERT_EQ(ReaderOpenPull(c.Reader, pull, &rest), kOk);
    c.Reader.PullAhead = true;
    c.SourceGiven = true;
  }
  // Leaves every character to the general tests in their order, as if no start were known.
  void WithoutStartTable() {
    for (int32_t& start : prog.StartOf) start = kStartAny;
  }

  TempFile file;
  PreparedRun run;
  Compilation& c;
  Program& prog;
  std::string text;
  std::string_view rest;  // what the pull function has still to give
};

std::string TermText(const Compilation& c, int32_t term) {
  return term == 0 ? std::string("#0") : std::string(c.Lang->Terminals[term].Name);
}

// Reads terminals until the end-of-input terminal, a failure or `limit` terminals. Each terminal
// is written as its name, followed in parentheses by the value it left (fetched at once, so that
// the value queue never fills); a failure ends the text with "!" and its status.
std::string LexAll(Compilation& c, int limit = 12) {
  std::string out;
  for (int i = 0; i < limit; ++i) {
    int32_t term = -1;
    Status st = LexReadTerm(c, term);
    if (!out.empty()) out += ' ';
    if (st != kOk) {
      out += "!";
      out += std::to_string(st);
      return out;
    }
    out += TermText(c, term);
    if (c.ValCount > 0) {
      SemValue v{};
      EXPECT_EQ(SemFetch(c, v), kOk);
      out += '(';
      out += DescribeValue(v);
      out += ')';
      SemClear(TestSession().Texts, v);
    }
    if (term == c.Lang->EoiCode) break;
  }
  return out;
}

// The language of the lexer tests; `config` is added to its [Language] section.
std::string LexLanguage(const std::string& config) {
  return "[Language]\n"
         "StartingSymbol = S\n"
         "IdName = id\n"
         "NumName = num\n"
         "EofName = eoi\n"
         "Terminals = 30\n"
         "Keywords = 10\n"
         "SymbNodes = 40\n" +
         config +
         "[Terminals]\n"
         "id\nnum\nchr\nstr\neoi\nif\nlt\nle\nshl\nshleq\nminus\nfive\nseven\ncolon\n"
         "assign\nbind\neol\nslash\nstar\nwhile\n"
         "[Keywords]\n"
         "if = if\n"
         "while = While\n"
         "[Symbols]\n"
         "slash = /\n"
         "star = *\n"
         "lt = <\n"
         "le = <=\n"
         "shleq = <<=\n"
         "minus = -\n"
         "five = #####\n"
         "seven = #######\n"
         // Every prefix of these is a symbol too.
         "colon = :\n"
         "assign = :=\n"
         "bind = :=:\n";
}

struct LexCase {
  const char* name;
  std::string config;  // extra [Language] lines
  std::string source;
  std::string expected;
};

void PrintTo(const LexCase& c, std::ostream* os) {
  *os << c.name;
}

class LexTable : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexTable, Terminals) {
  const LexCase& t = GetParam();
  LoadedLanguage lang(LexLanguage(t.config));
  ASSERT_EQ(lang.St, kOk) << lang.Printed;
  Lexing lex(lang.Lang, t.source);
  ASSERT_EQ(lex.Open(), kOk);
  ConsoleCapture capture;
  EXPECT_EQ(LexAll(lex.c), t.expected);
  EXPECT_EQ(capture.Take(), "");
}

// The terminals with their places, as LexReadTerm leaves them for LastRead.
std::string LexPlaces(Compilation& c) {
  std::string out;
  for (int i = 0; i < 12; ++i) {
    int32_t term = -1;
    Status st = LexReadTerm(c, term);
    if (st != kOk) return out + "!" + std::to_string(st);
    const SourcePlace& at = LastRead(c);
    out += TermText(c, term) + "@" + std::to_string(at.Offset) + ":" + std::to_string(at.Line) +
           ":" + std::to_string(at.LineStart) + "+" + std::to_string(at.Length) + " ";
    while (c.ValCount > 0) {
      SemValue v{};
      EXPECT_EQ(SemFetch(c, v), kOk);
      SemClear(TestSession().Texts, v);
    }
    if (term == c.Lang->EoiCode) break;
  }
  return out;
}

// The terminals and places of a source read without and with the start table of the program
// (which takes the usual words straight from the read buffer when it holds them whole).
void ExpectStartTableAgrees(Language* lang, const std::string& source, const std::string& what) {
  std::string text[2], places[2];
  for (int made = 0; made < 2; ++made) {
    for (int pass = 0; pass < 2; ++pass) {
      Lexing lex(lang, source);
      if (made == 0) lex.WithoutStartTable();
      ASSERT_EQ(lex.Open(), kOk);
      (pass == 0 ? text[made] : places[made]) = pass == 0 ? LexAll(lex.c) : LexPlaces(lex.c);
    }
  }
  EXPECT_EQ(text[1], text[0]) << what;
  EXPECT_EQ(places[1], places[0]) << what;
}

// The start table gives the same terminals, values and places as the general tests it stands
// in for, also where the source goes on well past each terminal.
TEST_P(LexTable, StartTableAgrees) {
  const LexCase& t = GetParam();
  LoadedLanguage lang(LexLanguage(t.config));
  ASSERT_EQ(lang.St, kOk) << lang.Printed;
  ExpectStartTableAgrees(lang.Lang, t.source + "\n" + t.source, "twice");
  ExpectStartTableAgrees(lang.Lang, t.source + "\n" + t.source + std::string(300, ' '),
                         "followed by blanks");
}

const std::string k200(200, 'x');
const std::string k201(201, 'x');
const std::string kDigits200 = "1" + std::string(199, '0');
const std::string kDigits201 = "1" + std::string(200, '0');

// Both literals in use, with their usual delimiters.
constexpr const char* kLiterals = "CharName = chr\nCharDelim = '\nStrName = str\nStrDelim = \"\n";
// Strings and characters share the double quote.
constexpr const char* kShared = "CharName = chr\nCharDelim = \"\nStrName = str\nStrDelim = \"\n";

const LexCase kLexCases[] = {
    {"WhiteSpaceBeforeIdentifier", "", " \t\r\n\v\f  abc", "id(identifier:abc) eoi"},
    {"EmptySource", "", "", "eoi"},
    {"OnlyWhiteSpace", "", "\n\n\t ", "eoi"},
    {"ByteTwentyTwoEndsTheInput", "", "a\x16 b", "id(identifier:a) eoi"},
    {"Identifier200", "", k200 + " ", "id(identifier:" + k200 + ") eoi"},
    {"Identifier201", "", k201, "!56"},
    {"IdentifierWithDigits", "", "abc123", "id(identifier:abc123) eoi"},
    {"NumberThenIdentifier", "", "123abc", "num(integer:123) id(identifier:abc) eoi"},
    {"UnderscoreStartsNothing", "", "a_b", "id(identifier:a) !55"},
    {"HighByteStartsNothing", "", "\x80", "!55"},
    {"Keyword", "", "if", "if eoi"},
    {"KeywordInOtherCase", "", "If IF", "id(identifier:If) id(identifier:IF) eoi"},
    {"KeywordPrefixIsIdentifier", "", "iff", "id(identifier:iff) eoi"},
    {"Number", "", "0 42 007", "num(integer:0) num(integer:42) num(integer:7) eoi"},
    {"Number200Digits", "", kDigits200, "num(integer:0) eoi"},
    {"Number201Digits", "", kDigits201, "!57"},
    {"NumberMaximum", "", "2147483647", "num(integer:2147483647) eoi"},
    {"NumberWrapsToNegative", "", "2147483648", "num(integer:-2147483648) eoi"},
    {"NumberWrapsModulo2To32", "", "4294967297 4294967296", "num(integer:1) num(integer:0) eoi"},
    {"MinusIsASymbol", "", "-5", "minus num(integer:5) eoi"},
    {"SymbolLess", "", "< x", "lt id(identifier:x) eoi"},
    {"SymbolLessEqual", "", "<=", "le eoi"},
    {"SymbolShiftEqual", "", "<<=", "shleq eoi"},
    {"SymbolLongestMatchFallsBack", "", "<<x", "lt lt id(identifier:x) eoi"},
    {"SymbolWithoutSpace", "", "a<=b", "id(identifier:a) le id(identifier:b) eoi"},
    {"SymbolAtTheEnd", "", "<<", "lt lt eoi"},
    {"SymbolOfFiveCharacters", "", "#####", "five eoi"},
    // Past a complete symbol the walk looks five characters ahead again.
    {"SymbolOfSevenCharacters", "", "#######", "seven eoi"},
    {"SymbolLongerOneMissing", "", "######x", "five !55"},
    {"SymbolPrefixOnly", "", "####", "!55"},
    {"SymbolsWithEveryPrefix", "",
     ": := :=: :=:: ::\n:", "colon assign bind bind colon colon colon colon eoi"},
    {"String", kLiterals, "\"ab c\"", "str(string:ab c) eoi"},
    {"StringKeepsLineEnds", kLiterals, "\"a\nb\"", "str(string:a\nb) eoi"},
    {"EmptyString", kLiterals, "\"\"", "str(string:) eoi"},
    {"StringOfOneCharacter", kLiterals, "\"a\"", "str(string:a) eoi"},
    {"String200", kLiterals, "\"" + k200 + "\"", "str(string:" + k200 + ") eoi"},
    {"String201", kLiterals, "\"" + k201 + "\"", "!58"},
    {"UnclosedString", kLiterals, "\"abc", "!58"},
    // After a literal nothing is read ahead: the next terminal starts from there.
    {"LiteralsBackToBack", kLiterals, "\"ab\"x\"c\nd\"12\"\"<",
     "str(string:ab) id(identifier:x) str(string:c\nd) num(integer:12) str(string:) lt eoi"},
    {"Character", kLiterals, "'a' 'b'", "chr(char:a) chr(char:b) eoi"},
    {"CharacterIsTheDelimiter", kLiterals, "'''", "chr(char:') eoi"},
    {"CharacterIsTheOtherDelimiter", kLiterals, "'\"'", "chr(char:\") eoi"},
    {"UnclosedCharacter", kLiterals, "'a", "!61"},
    {"CharacterTooLong", kLiterals, "'ab'", "!61"},
    {"SharedDelimiterOneCharacter", kShared, "\"a\"", "chr(char:a) eoi"},
    {"SharedDelimiterTwoCharacters", kShared, "\"ab\"", "str(string:ab) eoi"},
    {"SharedDelimiterEmpty", kShared, "\"\"", "str(string:) eoi"},
    // Literals not in use: their delimiters are ordinary characters.
    {"StringsNotInUse", "", "\"a\"", "!55"},
    {"CharactersNotInUse", "", "'a'", "!55"},
    // A delimiter starts its literal even when a symbol begins with the same character.
    {"DelimiterBeforeSymbol", "StrName = str\nStrDelim = <\n", "<ab<", "str(string:ab) eoi"},
    // A terminal that the language does not name is appended as code 0.
    {"UnnamedTerminalIsCodeZero", "CharName = chr\nUseStrings = yes\nStrDelim = \"\n", "\"xy\"",
     "#0(string:xy) eoi"},
};

// Two line comment markers and a block comment.
constexpr const char* kComments = "LineComment = // #\nBlockComment = /* */\n";
constexpr const char* kNested = "LineComment = // #\nBlockComment = /* */\nNestedComments = yes\n";
constexpr const char* kEscapes =
    "CharName = chr\nCharDelim = '\nStrName = str\nStrDelim = \"\n"
    "Escapes = yes\n";
constexpr const char* kLineEnds = "LineEnds = yes\nEolName = eol\n";
constexpr const char* kCNumbers = "Numbers = c\n";
constexpr const char* kOverflow = "NumberOverflow = error\n";

// The lexer's optional settings, each alone and together.
const LexCase kExtraCases[] = {
    // Comments count as white space, wherever a terminal may begin.
    {"LineComment", kComments, "a // b c\nd", "id(identifier:a) id(identifier:d) eoi"},
    {"SecondLineMarker", kComments, "a # b\n#\nd#", "id(identifier:a) id(identifier:d) eoi"},
    {"LineCommentAtTheEnd", kComments, "a //b", "id(identifier:a) eoi"},
    {"LineCommentEndsAWord", kComments, "ab//c\n12#3\n", "id(identifier:ab) num(integer:12) eoi"},
    {"BlockComment", kComments, "a /* b \n c */d", "id(identifier:a) id(identifier:d) eoi"},
    {"BlockCommentCloseAtOnce", kComments, "/**/a/***/", "id(identifier:a) eoi"},
    {"BlockCommentsDoNotNest", kComments, "/* a /* b */ c */", "id(identifier:c) star slash eoi"},
    {"NestedComments", kNested, "/* a /* b */ c */ d", "id(identifier:d) eoi"},
    {"UnclosedBlockComment", kComments, "a /* b", "id(identifier:a) !55"},
    {"UnclosedNestedComment", kNested, "/* /* */ x", "!55"},
    {"LineMarkerInsideBlock", kComments, "/* // */ a", "id(identifier:a) eoi"},
    // A marker's first character alone is still the symbol.
    {"SlashAloneIsASymbol", kComments, "a / b /",
     "id(identifier:a) slash id(identifier:b) slash eoi"},
    // Where a marker is a symbol too, the comment wins.
    {"MarkerThatIsASymbol", "LineComment = -\n", "a - b\n-5\n7",
     "id(identifier:a) num(integer:7) eoi"},
    // The longer marker wins: "/*" opens a block though "/" is a line marker.
    {"LongestMarkerWins", "LineComment = /\nBlockComment = /* */\n", "a /* b */ c / d\ne",
     "id(identifier:a) id(identifier:c) id(identifier:e) eoi"},
    {"MarkerOfLetters", "LineComment = rem\n", "x rem y\nxrem remz\nz",
     "id(identifier:x) id(identifier:xrem) id(identifier:z) eoi"},
    {"MarkerOfFiveCharacters", "BlockComment = <<<<< >>>>>\n", "<<<<< < >>>> >>>>><<", "lt lt eoi"},
    {"CommentInAStringIsText", std::string(kComments) + kLiterals, "\"a//b /*\" c",
     "str(string:a//b /*) id(identifier:c) eoi"},
    // Identifiers with more characters.
    {"IdChars", "IdChars = _-\n", "a_b-c a- a__",
     "id(identifier:a_b-c) id(identifier:a-) id(identifier:a__) eoi"},
    {"IdCharsDoNotStart", "IdChars = _-\n", "a -b", "id(identifier:a) minus id(identifier:b) eoi"},
    {"IdCharDoesNotStartAnIdentifier", "IdChars = _\n", "_a", "!55"},
    {"IdStart", "IdStart = _$\n", "_a $ a$_ _if",
     "id(identifier:_a) id(identifier:$) id(identifier:a$_) id(identifier:_if) eoi"},
    {"IdStartBeforeASymbol", "IdStart = <\n", "<<x a<", "id(identifier:<<x) id(identifier:a<) eoi"},
    {"IdCharsKeepAComment", std::string(kComments) + "IdChars = #\n", "a#b #c\nd",
     "id(identifier:a#b) id(identifier:d) eoi"},
    {"IdCharsMakeAKeywordLonger", "IdChars = -\n", "if- if", "id(identifier:if-) if eoi"},
    // Escapes in strings and characters.
    {"Escapes", kEscapes, "\"a\\nb\\t\\r\\\\\\\"\\'\"", "str(string:a\nb\t\r\\\"') eoi"},
    {"HexEscape", kEscapes, "\"\\x41\\x7a\" \"\\xC3\\xa9\"",
     "str(string:Az) str(string:\xC3\xA9) eoi"},
    {"CodePointEscapes", kEscapes, "\"\\u{41}\\u{e9}\\u{20AC}\\u{1F600}\\u{10FFFF}\"",
     "str(string:A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF) eoi"},
    {"UnknownEscape", kEscapes, "\"a\\q\"", "!55"},
    {"EscapeOfALineEnd", kEscapes, "\"a\\\nb\"", "!55"},
    {"HexEscapeOfOneDigit", kEscapes, "\"\\x4\"", "!55"},
    {"CodePointTooHigh", kEscapes, "\"\\u{110000}\"", "!55"},
    {"CodePointSurrogate", kEscapes, "\"\\u{D800}\"", "!55"},
    {"CodePointEmpty", kEscapes, "\"\\u{}\"", "!55"},
    {"CodePointWithoutBraces", kEscapes, "\"\\u41\"", "!55"},
    {"CodePointOfSevenDigits", kEscapes, "\"\\u{0000041}\"", "!55"},
    {"CodePointUnclosed", kEscapes, "\"\\u{41\"", "!55"},
    {"EscapeAtTheEnd", kEscapes, "\"ab\\", "!55"},
    {"EscapedBytesCount", kEscapes, "\"" + std::string(199, 'x') + "\\u{E9}\"", "!58"},
    {"EscapedBytesFill", kEscapes, "\"" + std::string(198, 'x') + "\\u{E9}\"",
     "str(string:" + std::string(198, 'x') + "\xC3\xA9) eoi"},
    {"CharacterEscapes", kEscapes, "'\\n' '\\'' '\\x41' '\\u{7e}' '\\\\'",
     "chr(char:\n) chr(char:') chr(char:A) chr(char:~) chr(char:\\) eoi"},
    {"CharacterOfTwoBytes", kEscapes, "'\\u{E9}'", "!55"},
    {"OwnDelimiterEscaped", "StrName = str\nStrDelim = |\nEscapes = yes\n", "|a\\|b|",
     "str(string:a|b) eoi"},
    {"SharedDelimiterEscape", std::string(kShared) + "Escapes = yes\n", "\"\\n\" \"\\u{E9}\"",
     "chr(char:\n) str(string:\xC3\xA9) eoi"},
    {"EscapesOff", kLiterals, "\"a\\nb\"", "str(string:a\\nb) eoi"},
    // Line ends as terminals; blank lines and lines of comments give none.
    {"LineEnds", kLineEnds, "a b\nc\n",
     "id(identifier:a) id(identifier:b) eol id(identifier:c) eol eoi"},
    {"BlankLinesFolded", kLineEnds, "\n\n a\n\n \t\n b\n\n",
     "id(identifier:a) eol id(identifier:b) eol eoi"},
    {"CarriageReturnLineFeed", kLineEnds, "a\r\n\r\nb\r\n",
     "id(identifier:a) eol id(identifier:b) eol eoi"},
    {"CarriageReturnAlone", kLineEnds, "a\rb\r", "id(identifier:a) id(identifier:b) eoi"},
    {"NoLineEndAtTheEnd", kLineEnds, "a", "id(identifier:a) eoi"},
    {"LineEndsWithComments", std::string(kLineEnds) + kComments, "a // x\n// y\n\nb /*\n*/ c\n",
     "id(identifier:a) eol id(identifier:b) id(identifier:c) eol eoi"},
    {"LineEndInAString", std::string(kLineEnds) + kLiterals, "\"a\nb\"\n",
     "str(string:a\nb) eol eoi"},
    {"LineEndsWithoutEolName", "LineEnds = yes\n", "a\nb",
     "id(identifier:a) #0 id(identifier:b) eoi"},
    // Keywords in any case; identifiers keep their own.
    {"KeywordCaseIgnore", "KeywordCase = ignore\n", "if IF If while WHILE Iff",
     "if if if while while id(identifier:Iff) eoi"},
    {"KeywordCaseExact", "KeywordCase = exact\n", "If While while",
     "id(identifier:If) while id(identifier:while) eoi"},
    // Numbers of C.
    {"HexAndBinary", kCNumbers, "0x1F 0XfF 0b101 0B1 0x7fffffff",
     "num(integer:31) num(integer:255) num(integer:5) num(integer:1) num(integer:2147483647) eoi"},
    {"DigitSeparators", kCNumbers, "1_000 0xFF_FF 0b1_0",
     "num(integer:1000) num(integer:65535) num(integer:2) eoi"},
    {"SeparatorNotBetweenDigits", std::string(kCNumbers) + "IdStart = _\n", "1_ 2__3 0x1_g",
     "num(integer:1) id(identifier:_) num(integer:2) id(identifier:__3) num(integer:1) "
     "id(identifier:_g) eoi"},
    {"ZeroAndLeadingZeros", kCNumbers, "0 007 0 x",
     "num(integer:0) num(integer:7) num(integer:0) id(identifier:x) eoi"},
    {"HexEndsAtAnotherLetter", kCNumbers, "0x1fg 0b12",
     "num(integer:31) id(identifier:g) num(integer:1) num(integer:2) eoi"},
    {"PrefixWithoutDigit", kCNumbers, "0x", "!55"},
    {"PrefixWithWrongDigit", kCNumbers, "0b2", "!55"},
    {"PrefixBeforeSeparator", kCNumbers, "0x_1", "!55"},
    {"HexWraps", kCNumbers, "0xFFFFFFFF 0x100000001", "num(integer:-1) num(integer:1) eoi"},
    {"DecimalHasNoPrefix", "", "0x1F", "num(integer:0) id(identifier:x1F) eoi"},
    {"CNumber201Characters", kCNumbers, "1" + std::string(200, '0'), "!57"},
    // Separators count towards the length.
    {"CNumberSeparatorsCount", kCNumbers,
     [] {
       std::string n = "1";
       for (int i = 0; i < 100; ++i) n += "_0";
       return n;
     }(),
     "!57"},
    // Overflow as an error.
    {"OverflowLargest", kOverflow, "2147483647 0", "num(integer:2147483647) num(integer:0) eoi"},
    {"OverflowByOne", kOverflow, "2147483648", "!57"},
    {"OverflowFarAbove", kOverflow, "99999999999999999999", "!57"},
    {"OverflowOfHex", std::string(kCNumbers) + kOverflow, "0x7FFFFFFF 0x80000000",
     "num(integer:2147483647) !57"},
    {"OverflowWrapIsTheDefault", "NumberOverflow = wrap\n", "2147483648",
     "num(integer:-2147483648) eoi"},
};

INSTANTIATE_TEST_SUITE_P(LexerExtras, LexTable, ::testing::ValuesIn(kExtraCases),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Lexer, LexTable, ::testing::ValuesIn(kLexCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Comments and line ends keep the places of the terminals around them right: the line
// comment's line gives no line end, the block comment's line end moves the line on, CR LF is
// one line end of two bytes.
TEST(LexerExtras, PlacesAroundCommentsAndLineEnds) {
  LoadedLanguage lang(LexLanguage(std::string(kComments) + kLineEnds));
  ASSERT_EQ(lang.St, kOk) << lang.Printed;
  for (int made = 0; made < 2; ++made) {
    Lexing lex(lang.Lang, "a /* x\n y */ b\r\n// c\n d");
    if (made == 0) lex.WithoutStartTable();
    ASSERT_EQ(lex.Open(), kOk);
    EXPECT_EQ(LexPlaces(lex.c), "id@0:1:0+1 id@13:2:7+1 eol@14:2:7+2 id@22:4:21+1 eoi@23:4:21+0 ")
        << "start table " << made;
  }
}

// A comment reads as the blanks it could be replaced by (its line feeds kept): the same
// terminals at the same places, also where a comment runs across a refill of the read buffer,
// where the lexer has to leave the buffer and take the character input.
TEST(LexerExtras, CommentsReadAsBlanksAcrossTheReadBuffer) {
  LoadedLanguage commented(LexLanguage(kNested));
  LoadedLanguage plain(LexLanguage(""));
  ASSERT_EQ(commented.St, kOk) << commented.Printed;
  ASSERT_EQ(plain.St, kOk) << plain.Printed;
  const size_t kBlock = 1 << 16;  // bytes the reader takes at a time
  const std::string comments[] = {"// a line comment\r\n",
                                  "# another one\n",
                                  "/* a block\n of two lines */",
                                  "/* nested /* twice */ and ** closed */",
                                  "/***/",
                                  "/* \r\n\n * */"};
  for (const std::string& comment : comments) {
    std::string blanks = comment;
    for (size_t i = 0; i < blanks.size(); ++i) {
      if (blanks[i] != '\n' && !(blanks[i] == '\r' && blanks[i + 1] == '\n')) blanks[i] = ' ';
    }
    for (size_t before : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, comment.size() / 2,
                          comment.size() - 1, comment.size(), comment.size() + 1}) {
      // The comment starts `before` bytes ahead of the first refill, after a word.
      std::string head = std::string(kBlock - before - 3, ' ') + "ab ";
      std::string tail = "x<" + comment + "12\n" + comment;
      std::string what = comment.substr(0, 6) + " " + std::to_string(before);
      for (int made = 0; made < 2; ++made) {
        Lexing a(commented.Lang, head + comment + tail + " if");
        Lexing b(plain.Lang, head + blanks + "x<" + blanks + "12\n" + blanks + " if");
        if (made == 0) {
          a.WithoutStartTable();
          b.WithoutStartTable();
        }
        ASSERT_EQ(a.Open(), kOk);
        ASSERT_EQ(b.Open(), kOk);
        EXPECT_EQ(LexPlaces(a.c), LexPlaces(b.c)) << what << " start table " << made;
      }
    }
  }
}

struct ErrorCase {
  const char* name;
  std::string config;
  std::string source;
  Status st;
  uint64_t offset, line, lineStart;  // where the diagnostic points
  const char* detail;                // the diagnostic's text, nullptr: not compared
};

// The failures of the optional settings point at their own place: a block comment at its
// start, an escape at its backslash, a number at its first digit.
TEST(LexerExtras, ErrorsAtTheirPlaces) {
  const std::string all = std::string(kComments) + kEscapes + kCNumbers + kOverflow;
  const ErrorCase cases[] = {
      {"UnclosedComment", all, "a\n  /* b\n c", kInvalidCharacter, 4, 2, 2,
       "the block comment that starts here is never closed (no */ after it)"},
      {"UnclosedNested", std::string(kNested), "/* /* */", kInvalidCharacter, 0, 1, 0, nullptr},
      {"UnknownEscape", all, "x \"ab\\qc\"", kInvalidCharacter, 5, 1, 0,
       "this escape is not one the lexer knows, or names no code point (the escapes are \\n "
       "\\t \\r \\0 \\\\ \\\" \\' \\xHH and \\u{H...} up to 10FFFF)"},
      {"EscapeOnTheSecondLine", all, "\"a\nb\\u{D800}\"", kInvalidCharacter, 4, 2, 3, nullptr},
      {"EscapeInACharacter", all, "  '\\u{E9}'", kInvalidCharacter, 3, 1, 0, nullptr},
      {"Overflow", all, "1 \n 99999999999", kNumberTooLong, 4, 2, 3,
       "the number that starts here is above 2147483647 (NumberOverflow = error)"},
      {"PrefixWithoutDigit", all, "  0xg", kInvalidCharacter, 2, 1, 0,
       "0x must be followed by a hexadecimal digit"},
      {"BadCharacterAfterAComment", all, "/* x */ $", kInvalidCharacter, 8, 1, 0, nullptr},
  };
  for (const ErrorCase& t : cases) {
    LoadedLanguage lang(LexLanguage(t.config));
    ASSERT_EQ(lang.St, kOk) << lang.Printed;
    for (int made = 0; made < 2; ++made) {
      Lexing lex(lang.Lang, t.source);
      if (made == 0) lex.WithoutStartTable();
      ASSERT_EQ(lex.Open(), kOk);
      Diagnostic& diag = TestSession().Diag;
      DiagClear(diag);
      Status st = kOk;
      int32_t term = 0;
      while (st == kOk && term != lang.Lang->EoiCode) {
        st = LexReadTerm(lex.c, term);
        while (lex.c.ValCount > 0) {
          SemValue v{};
          ASSERT_EQ(SemFetch(lex.c, v), kOk);
          SemClear(TestSession().Texts, v);
        }
      }
      std::string what = std::string(t.name) + (made == 1 ? " (start table)" : "");
      EXPECT_EQ(st, t.st) << what;
      EXPECT_EQ(diag.Kind, kDiagLexical) << what;
      EXPECT_EQ(diag.Place.Offset, t.offset) << what;
      EXPECT_EQ(diag.Place.Line, t.line) << what;
      EXPECT_EQ(diag.Place.LineStart, t.lineStart) << what;
      if (t.detail != nullptr) {
        EXPECT_STREQ(diag.Detail, t.detail) << what;
      }
    }
  }
}

// A string value keeps the NUL byte of a \0 escape, with its length.
TEST(LexerExtras, NulEscapeKeepsItsByte) {
  LoadedLanguage lang(LexLanguage(kEscapes));
  ASSERT_EQ(lang.St, kOk) << lang.Printed;
  Lexing lex(lang.Lang, "\"a\\0b\"");
  ASSERT_EQ(lex.Open(), kOk);
  int32_t term = 0;
  ASSERT_EQ(LexReadTerm(lex.c, term), kOk);
  ASSERT_EQ(lex.c.ValCount, 1);
  const SemValue& v = ValQueued(lex.c, 1);
  ASSERT_EQ(v.Type, kValString);
  EXPECT_EQ(std::string(v.Datum.Text, TextLen(v.Datum.Text)), std::string("a\0b", 3));
}

// The keyword hash made once per run finds what the search of the keyword table finds: also
// keywords that share length, first and last character, and texts that differ only past their
// first 25 characters.
TEST(Lexer, KeywordHashAgreesWithTheSearch) {
  const std::string long25(25, 'k');
  LoadedLanguage lang(
      "[Language]\nIdName = id\nEofName = eoi\nTerminals = 20\nKeywords = 20\n[Terminals]\n"
      "id\neoi\nabc\naxc\nazc\nlong\nx\n[Keywords]\nabc = abc\naxc = axc\nazc = azc\n"
      "long = " +
      long25 + "\nx = x\n");
  ASSERT_EQ(lang.St, kOk) << lang.Printed;
  // The blanks after them keep every word well inside the read buffer.
  std::string source =
      "abc axc ayc azc ab abcd x xx " + long25 + " " + long25 + "zz k" + std::string(300, ' ');
  std::string want =
      "abc axc id(identifier:ayc) azc id(identifier:ab) id(identifier:abcd) x "
      "id(identifier:xx) long long id(identifier:k) eoi";
  // By the hash, and by the hash with words taken from the read buffer.
  for (int way = 0; way < 2; ++way) {
    Lexing lex(lang.Lang, source);
    ASSERT_NE(lex.prog.KwdSlots, nullptr);
    if (way == 0) lex.WithoutStartTable();
    ASSERT_EQ(lex.Open(), kOk);
    EXPECT_EQ(LexAll(lex.c, 20), want) << "way " << way;
  }
}

// A word whose hash and length are those of a keyword but whose text is not stays an
// identifier: the comparison of the texts decides, for short keywords and long ones.
TEST(Lexer, WordWithAKeywordsHashIsAnIdentifier) {
  // Pairs of words of one length and first letter with the same hash (a common ending keeps it
  // the same).
  const std::pair<std::string, std::string> pairs[] = {
      {"aroczf", "ahfbpp"}, {"aroczfaa", "ahfbppaa"}, {"aroczfaaaaaa", "ahfbppaaaaaa"}};
  for (const auto& [keyword, other] : pairs) {
    const int32_t len = static_cast<int32_t>(keyword.size());
    ASSERT_EQ(KwdHash(keyword.c_str(), len), KwdHash(other.c_str(), len)) << other;
    LoadedLanguage lang(
        "[Language]\nIdName = id\nEofName = eoi\nTerminals = 5\nKeywords = 5\n"
        "[Terminals]\nid\neoi\nkw\n[Keywords]\nkw = " +
        keyword + "\n");
    ASSERT_EQ(lang.St, kOk) << lang.Printed;
    const std::string source = other + " " + keyword + std::string(300, ' ');
    for (int way = 0; way < 2; ++way) {  // by the general tests, and from the read buffer
      Lexing lex(lang.Lang, source);
      if (way == 0) lex.WithoutStartTable();
      ASSERT_EQ(lex.Open(), kOk);
      EXPECT_EQ(LexAll(lex.c), "id(identifier:" + other + ") kw eoi") << keyword << " " << other;
    }
  }
}

// Words of one length and first letter whose hashes differ but whose first slots in the keyword
// table are the same: the keyword that found its first slot taken is found in the next, and a
// word that is no keyword is an identifier, for short words and long ones.
TEST(Lexer, KeywordsSharingAFirstSlotAreFound) {
  const uint32_t mask = 15;  // the table of three keywords has 16 slots
  for (const int32_t len : {3, 8, 9}) {
    // Words "b" + letters, of `len` characters, each new one with the first one's first slot.
    std::vector<std::string> words;
    for (int i = 0; words.size() < 4; ++i) {
      std::string w = "b";
      for (int k = i; static_cast<int32_t>(w.size()) < len; k /= 26) {
        w += static_cast<char>('a' + k % 26);
      }
      const uint32_t hash = KwdHash(w.c_str(), len);
      if (!words.empty()) {
        const uint32_t first = KwdHash(words[0].c_str(), len);
        if ((hash & mask) != (first & mask) || hash == first) continue;
      }
      words.push_back(w);
    }
    LoadedLanguage lang(
        "[Language]\nIdName = id\nEofName = eoi\nTerminals = 6\nKeywords = 5\n"
        "[Terminals]\nid\neoi\nk1\nk2\nk3\n[Keywords]\nk1 = " +
        words[0] + "\nk2 = " + words[1] + "\nk3 = " + words[2] + "\n");
    ASSERT_EQ(lang.St, kOk) << lang.Printed;
    const std::string source = words[2] + " " + words[3] + " " + words[1] + " " + words[0] + " " +
                               words[3] + std::string(300, ' ');
    const std::string want =
        "k3 id(identifier:" + words[3] + ") k2 k1 id(identifier:" + words[3] + ") eoi";
    for (int way = 0; way < 2; ++way) {  // by the general tests, and from the read buffer
      Lexing lex(lang.Lang, source);
      ASSERT_EQ(lex.prog.KwdMask, mask);
      if (way == 0) lex.WithoutStartTable();
      ASSERT_EQ(lex.Open(), kOk);
      EXPECT_EQ(LexAll(lex.c), want) << "length " << len << " way " << way;
    }
  }
}

// Thousands of keywords of one length with the same first and last characters: each word of
// that shape is told from them in a few probes, not by a walk over all of them.
TEST(Lexer, KeywordsOfOneShapeStayFast) {
  const int kKeywords = 5000;
  auto word = [](int i) {  // "a", four letters from i, "z"
    std::string w = "a";
    for (int k = 0; k < 4; ++k, i /= 26) w += static_cast<char>('a' + i % 26);
    return w + "z";
  };
  std::string text =
      "[Language]\nIdName = id\nEofName = eoi\nIgnoreValues = yes\nTerminals = 4\n"
      "Keywords = " +
      std::to_string(kKeywords) + "\n[Terminals]\nid\neoi\nkw\n[Keywords]\n";
  for (int i = 0; i < kKeywords; ++i) text += "kw = " + word(2 * i) + "\n";
  LoadedLanguage lang(text);
  ASSERT_EQ(lang.St, kOk) << lang.Printed;
  // Keywords (even numbers) and identifiers of the same shape (odd ones), 200,000 words.
  std::string source;
  const int kWords = 200000;
  for (int i = 0; i < kWords; ++i) source += word(i % (2 * kKeywords)) + " ";
  Lexing lex(lang.Lang, source);
  ASSERT_EQ(lex.Open(), kOk);
  auto begin = std::chrono::steady_clock::now();
  int counts[2] = {0, 0};  // keywords, identifiers
  int32_t term = 0;
  while (LexReadTerm(lex.c, term) == kOk && term != lang.Lang->EoiCode) {
    ++counts[term == lang.Lang->IdCode ? 1 : 0];
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_EQ(term, lang.Lang->EoiCode);
  EXPECT_EQ(counts[0], kWords / 2);
  EXPECT_EQ(counts[1], kWords / 2);
  EXPECT_LT(seconds, 1.0);
}

// Words of 1, 200 and 201 characters (and keywords) that end well inside the read buffer, near
// its end or past it, and a word cut where the buffer is refilled.
TEST(Lexer, WordsAroundTheEndOfTheReadBuffer) {
  LoadedLanguage lang(LexLanguage(""));
  ASSERT_EQ(lang.St, kOk) << lang.Printed;
  const size_t kBlock = 1 << 16;  // bytes the reader takes at a time
  const std::string words[] = {"a", "if", std::string(200, 'w'), std::string(201, 'w'),
                               std::string(199, 'w') + "9"};
  for (const std::string& word : words) {
    for (size_t before : {size_t{0}, size_t{1}, size_t{250}, size_t{199}, size_t{200}, size_t{201},
                          word.size() - 1, word.size(), word.size() + 1}) {
      if (before > kBlock) continue;
      // The word starts `before` bytes ahead of the first refill.
      std::string source = std::string(kBlock - before, ' ') + word + "<" + word + " " + word;
      ExpectStartTableAgrees(lang.Lang, source, word.substr(0, 3) + " " + std::to_string(before));
    }
  }
  // The start table's reading of a long source gives every word in full.
  std::string source;
  for (int i = 0; i < 3000; ++i) source += "word" + std::to_string(i) + (i % 7 == 0 ? "\n" : " ");
  Lexing lex(lang.Lang, source);
  ASSERT_EQ(lex.Open(), kOk);
  std::string all = LexAll(lex.c, 3001);
  EXPECT_NE(all.find("id(identifier:word2999) eoi"), std::string::npos);
  EXPECT_NE(all.find("id(identifier:word1234) id(identifier:word1235)"), std::string::npos);
}

// Everything a reading of `source` leaves: each terminal with its value and place, and at a
// failure its status and diagnostic. `fetch`: the values are fetched as they come (else the
// queue of values fills).
// Where LexOutcome reads the source from: its file, memory (nothing read on), a pull function.
enum class From { kFile, kMemory, kPull };

std::string LexOutcome(Language* lang, const std::string& source, bool startTable, bool fetch,
                       From from = From::kFile) {
  Lexing lex(lang, source);
  if (!startTable) lex.WithoutStartTable();
  if (from == From::kMemory) lex.FromMemory();
  if (from == From::kPull) lex.FromPull();
  if (lex.Open() != kOk) return "not opened";
  Diagnostic& diag = TestSession().Diag;
  DiagClear(diag);
  std::string out;
  for (int i = 0; i < 12; ++i) {
    int32_t term = -1;
    Status st = LexReadTerm(lex.c, term);
    auto place = [&out](const SourcePlace& at) {
      char sep = '@';
      for (uint64_t n : {at.Offset, at.Line, at.LineStart, uint64_t{at.Length}}) {
        out += sep;
        out += std::to_string(n);
        sep = ':';
      }
    };
    if (st != kOk) {
      out += '!';
      for (int64_t n : {int64_t{st}, int64_t{diag.Kind}, int64_t{diag.Character}}) {
        out += std::to_string(n);
        out += ' ';
      }
      place(diag.Place);
      out += ' ';
      out += diag.Detail;
      return out;
    }
    out += TermText(lex.c, term);
    place(LastRead(lex.c));
    while (fetch && lex.c.ValCount > 0) {
      SemValue v{};
      EXPECT_EQ(SemFetch(lex.c, v), kOk);
      out += '(';
      out += DescribeValue(v);
      out += ')';
      SemClear(TestSession().Texts, v);
    }
    out += ' ';
    if (term == lang->EoiCode) break;
  }
  return out;
}

// Fifty escapes, a line feed before every fifth: 230 bytes, 70 once decoded.
std::string ManyEscapes() {
  std::string escapes;
  for (int i = 0; i < 50; ++i) escapes += i % 5 == 4 ? "\n\\u{E9}" : "\\x41";
  return escapes;
}

// The scanning straight over the read buffer stops short of its end by the room that the
// longest word needs: terminals of every kind that start just before, at and after that point,
// near the first refill, and across it give what the general tests give, failures included;
// with the lexer's optional settings too (their classes, comments and line ends).
TEST(Lexer, FastScanAgreesNearTheEndOfTheReadBuffer) {
  const std::string configs[] = {
      kLiterals,
      std::string(kEscapes) + kComments + "IdChars = _$\nIdStart = _\nKeywordCase = ignore\n",
      std::string(kLiterals) + kLineEnds + "LineComment = #\n",
      kShared,
      std::string(kNested) + kLineEnds,
      kCNumbers,
      std::string(kCNumbers) + kOverflow};
  const size_t kBlock = 1 << 16;  // bytes the reader takes at a time
  const std::string texts[] = {
      "a",
      "if",
      "While",
      "IF",
      "_a$b",
      k200,
      k201,
      "x9y",
      "abcdefgh",
      "abcdefghi",
      "abcdefghij",  // words and keywords
      kDigits200,
      kDigits201,
      "4294967297",
      "2147483648",
      "12345678",
      "123456789",
      "1234567890",
      "0x1F",
      "0b101",
      "0x",
      "0b2",
      "0x_1",
      "1_000",
      "1__0",
      "0xffffffff1",
      "0x" + std::string(198, 'f'),
      "0x" + std::string(199, 'f'),
      "1_" + std::string(198, '0'),  // numbers
      "<",
      "<<=",
      "<=x",
      ":=:",
      ":=",
      ":",
      "#####",
      "-",  // symbols
      "\"a b\"",
      "\"x\ny\"",                           // a string over two lines
      "\"" + std::string(200, 's') + "\"",  // the longest string
      "\"" + std::string(201, 's') + "\"",  // one character more
      "\"c\"",                              // a character where the delimiters are shared
      "\"a\\tb\"",
      "\"a\\n" + std::string(190, 's') + "\\u{1F600}\\u{e9}\\\\\"",  // longer in the source
      "\"" + ManyEscapes() + "\"",  // than the longest string, by its escapes
      "'c'",
      "/* x */",
      "// y",
      "\r\n",  // literals, comments, a CR LF
      "/* x\ny */",
      "/* /* x */ */",
      "/* x",
      "// x\r\n",
      "# x\ry\n",
      "// x\x16",
      "/* x\x16 */",
      "/*" + std::string(300, 'c') + "*/",
      "//" + std::string(300, 'c'),  // comments over lines, nested, unclosed, long
      std::string(1, '\0'),
      "\x80",
      "\xff",
      "\x16",
      "$",  // bytes that start nothing
  };
  for (const std::string& config : configs) {
    LoadedLanguage lang(LexLanguage(config));
    ASSERT_EQ(lang.St, kOk) << lang.Printed;
    for (const std::string& text : texts) {
      for (size_t before :
           {size_t{1}, size_t{2}, size_t{3}, size_t{150}, size_t{199}, size_t{200}, size_t{201},
            size_t{202}, size_t{203}, size_t{204}, size_t{205}, size_t{206}, size_t{300}}) {
        // The text starts `before` bytes ahead of the first refill, on a line of its own, after
        // a first terminal (the first is read before anything is read ahead); the source ends
        // soon after it or goes on well past it.
        for (size_t tail : {size_t{0}, size_t{300}}) {
          std::string source(kBlock - before, ' ');
          source[0] = 'a';
          source.back() = '\n';
          for (const char* after : {"<", " \n", "+"}) {
            source += text;
            source += after;
          }
          source.append(tail, ' ');
          source += 'a';
          std::string what = std::to_string(static_cast<unsigned char>(text[0])) + " of " +
                             std::to_string(text.size()) + ", " + std::to_string(before) +
                             " before, " + std::to_string(tail) + " after";
          // The text's own place: its line is the second; with LineEnds the first line ends
          // in a line end terminal.
          std::string at = "@";
          at += std::to_string(kBlock - before);
          at += ":2:";
          at += std::to_string(kBlock - before);
          at += ':';
          std::string eol = "eol@";
          eol += std::to_string(kBlock - before - 1);
          eol += ":1:0:1 ";
          const bool lineEnds = config.find("LineEnds") != std::string::npos;
          for (bool fetch : {true, false}) {
            std::string fast = LexOutcome(lang.Lang, source, true, fetch);
            EXPECT_EQ(fast, LexOutcome(lang.Lang, source, false, fetch))
                << what << (fetch ? "" : ", values left queued");
            if (strchr("/#\r", text[0]) == nullptr) {  // else no terminal starts there
              EXPECT_NE(fast.find(at), std::string::npos) << what << fast;
            }
            EXPECT_EQ(fast.find(eol) != std::string::npos, lineEnds) << what << fast;
          }
        }
      }
    }
  }
}

// A word followed by each byte ends where the general tests end it: letters, digits and (with
// IdChars) those characters go on it, every other byte ends it, also bytes next to the ranges
// of letters and digits and from 0x80 on. The fast way looks at a word's first characters all at
// once: words shorter than those, as long and longer.
TEST(Lexer, WordsEndAtTheFirstByteThatIsNoPartOfThem) {
  const std::string letters = "aZ0zA9mQ5bY1cX2dW3";
  for (const std::string& config : {std::string(kLiterals), std::string("IdChars = _$@\n")}) {
    LoadedLanguage lang(LexLanguage(config));
    ASSERT_EQ(lang.St, kOk) << lang.Printed;
    for (int b = 0; b < 256; ++b) {
      for (size_t len : {1, 2, 7, 8, 9, 17}) {
        // After a first terminal, which is read before anything is read ahead.
        const std::string source =
            "a " + letters.substr(0, len) + static_cast<char>(b) + "b<" + std::string(300, ' ');
        const std::string fast = LexOutcome(lang.Lang, source, true, true);
        EXPECT_EQ(fast, LexOutcome(lang.Lang, source, false, true))
            << "byte " << b << " after " << len << " characters, " << config;
      }
    }
  }
}

// A file's end (and a text's, read through a pull function) is marked behind its last byte in
// the read buffer, so that the fast way reads a source's last terminals too: terminals of every
// kind, whole at the end of the source or cut by it, in sources of 0 to 300 bytes, give what the
// general tests give reading the same bytes from memory (where nothing is marked and nothing read
// on), failures and their places included.
TEST(Lexer, FastScanAgreesAtTheEndOfTheSource) {
  const std::string configs[] = {
      kLiterals,
      std::string(kEscapes) + kComments + "IdChars = _$\nIdStart = _\nKeywordCase = ignore\n",
      std::string(kLiterals) + kLineEnds + "LineComment = #\n", std::string(kNested) + kLineEnds,
      std::string(kCNumbers) + kOverflow};
  const std::string texts[] = {
      "abcdefghij <" + k200,           // words, the longest one last
      "x " + k201,                     // a word too long
      "a if While IF",                 // keywords
      "7 12345678 " + kDigits200,      // numbers, the longest one last
      "0x1F 0b1 1_000 " + kDigits201,  // a number too long, in the C forms where they apply
      "\"a b\" \"" + k200 + "\"",      // strings, the longest one last
      "\"x\ny\" \"a\\tb",              // a string over two lines, an unclosed one
      "\"a\\n\\t\\r\\0\\\\\\\"\\'\\x41\\u{e9}\\u{1F600}\\u{10FFFF}\nb\" \"" +
          std::string(197, 'e') + "\\x4A\\u{7FF}\"",  // every escape, the longest string last
      "\"\\u{D800}\" \"\\x4\" \"\\q",                 // escapes that fail
      "'c' \"c\" '",                                  // characters, an unclosed one
      "<<= :=: ##### -",                              // symbols
      "/* x\ny */ // z",                              // comments to the end
      "# x\r\n/* /* a */ */ /* b",                    // nested, and one left open
      "\r\n \n\r",                                    // line ends
      "a\x16 b",                                      // the byte that ends the input
      std::string("a \0 \x80"),                       // bytes that start nothing
  };
  for (const std::string& config : configs) {
    LoadedLanguage lang(LexLanguage(config));
    ASSERT_EQ(lang.St, kOk) << lang.Printed;
    for (const std::string& text : texts) {
      for (size_t n = 0; n <= 300; ++n) {
        // The text comes last, after a first terminal and blanks; where the source is shorter
        // than the text and those, the end cuts it.
        const std::string whole =
            "a" + std::string(n > text.size() + 1 ? n - text.size() - 1 : 1, ' ') + text;
        const std::string source = whole.substr(0, std::min(n, whole.size()));
        for (bool fetch : {true, false}) {
          const std::string general = LexOutcome(lang.Lang, source, false, fetch, From::kMemory);
          for (From from : {From::kFile, From::kPull}) {
            EXPECT_EQ(LexOutcome(lang.Lang, source, true, fetch, from), general)
                << "\"" << source << "\" with " << config << (fetch ? "" : ", values left queued")
                << (from == From::kPull ? ", pulled" : "");
          }
        }
      }
    }
  }
}

// Escapes of strings, each well formed one and malformed ones: a backslash alone, an unknown
// escape, hexadecimal and code point escapes cut short, too long, out of range or unclosed, one
// cut by the delimiter, by a line feed or by the byte that ends the input.
const std::string kStringEscapes[] = {
    // well formed
    "\\n", "\\t", "\\r", "\\0", "\\\\", "\\\"", "\\'", "\\|", "\\x41", "\\xc3", "\\xFf", "\\x00",
    "\\u{41}", "\\u{e9}", "\\u{20AC}", "\\u{1F600}", "\\u{10FFFF}", "\\u{000041}",
    "\\n\\u{7FF}\\\\",
    // malformed
    "\\", "\\q", "\\x4", "\\xg1", "\\x4\"", "\\u{110000}", "\\u{D800}", "\\u{DFFF}", "\\u{}",
    "\\u41", "\\u{0000041}", "\\u{41", "\\u{4g}", "\\\n", "\\x\n1", "\\\x16"};

// String literals of every length around the 16 bytes that the fast way looks at together and
// around the longest, with line feeds or escapes at the edges of those 16 bytes or none, give what
// the general tests give: terminal, value, place, lines and failures (also where the delimiters
// of strings and characters are shared, for texts too long for a small block, with the lexer's
// optional settings but no escapes, and with escapes where a backslash before the string's own
// delimiter gives that delimiter).
TEST(Lexer, StringsAgreeWhereverTheirEndAndLineFeedsFall) {
  const std::string withEscapes[] = {std::string(kEscapes),
                                     std::string(kShared) + "Escapes = yes\n",
                                     "StrName = str\nStrDelim = |\nEscapes = yes\n"};
  for (const std::string& config :
       {std::string(kLiterals), std::string(kShared),
        std::string(kLiterals) + kLineEnds + kComments, std::string(kShared) + "LineComment = #\n",
        withEscapes[0], withEscapes[1], withEscapes[2]}) {
    LoadedLanguage lang(LexLanguage(config));
    ASSERT_EQ(lang.St, kOk) << lang.Printed;
    const char delim = config.find("StrDelim = |") != std::string::npos ? '|' : '"';
    // With escapes, each of them where the line feeds stand, too, and escapes before and after
    // a line feed.
    std::vector<std::string> marks = {"\n"};
    if (config.find("Escapes") != std::string::npos) {
      marks.insert(marks.end(), std::begin(kStringEscapes), std::end(kStringEscapes));
      marks.insert(marks.end(), {"\\u{e9}\n", "\n\\\\", "\\t\n\n\\x41"});
    }
    for (size_t len : {0, 1, 2, 14, 15, 16, 17, 30, 31, 32, 33, 184, 185, 186, 199, 200, 201}) {
      for (size_t lineFeed : {size_t{1000}, size_t{0}, size_t{14}, size_t{15}, size_t{16}, len}) {
        for (const std::string& mark : marks) {
          if (lineFeed == 1000 && mark != marks[0]) continue;  // the same literal
          std::string body(len, 's');
          if (lineFeed < len) body.replace(lineFeed, 1, mark);
          if (lineFeed == len) body += mark + mark;  // two at the end
          const std::string source =
              std::string("a ") + delim + body + delim + "<" + std::string(300, ' ');
          for (bool fetch : {true, false}) {
            EXPECT_EQ(LexOutcome(lang.Lang, source, true, fetch),
                      LexOutcome(lang.Lang, source, false, fetch))
                << len << " characters, " << mark << " at " << lineFeed << ", " << config;
          }
        }
      }
    }
  }
}

// The character input's own steps between two terminals (as a caller may take them) leave the
// input where the next terminal is read from, whether or not the fast way read the one before.
TEST(Lexer, NextTerminalStartsWhereTheCharacterStepsLeftOff) {
  struct Case {
    const char* Name;
    Status (*Steps)(Compilation&);
    const char* Next;
  };
  const Case cases[] = {
      {"two reads",
       [](Compilation& c) {
         unsigned char ch = 0;
         Status st = CharRead(c, ch);
         return st == kOk ? CharRead(c, ch) : st;
       },
       "id(identifier:eta) id(identifier:gamma)"},
      {"a skip of two", [](Compilation& c) { return CharSkip(c, 2); },
       "id(identifier:eta) id(identifier:gamma)"},
      {"a fetch", [](Compilation& c) { return CharFetch(c); },
       "id(identifier:beta) id(identifier:gamma)"},
      {"a look five ahead",
       [](Compilation& c) {
         unsigned char ch = 0;
         return CharAhead(c, ch, 5);
       },
       "id(identifier:beta) id(identifier:gamma)"},
      {"two steps",
       [](Compilation& c) {
         unsigned char ch = 0;
         Status st = CharStep(c, ch);
         return st == kOk ? CharStep(c, ch) : st;
       },
       "id(identifier:eta) id(identifier:gamma)"},
  };
  // The second terminal, which the fast way reads (the first is read before anything is read
  // ahead), of each kind whose queuing leaves the character input's state to be made from the
  // fast way's position.
  struct Lead {
    const char* Text;
    const char* Read;
  };
  const Lead leads[] = {
      {"alpha", "id(identifier:alpha)"},
      {"if", "if"},
      {"42", "num(integer:42)"},
      {"*", "star"},
      {"<=", "le"},
  };
  LoadedLanguage lang(LexLanguage(""));
  ASSERT_EQ(lang.St, kOk);
  for (const Lead& lead : leads) {
    // Room enough after each terminal for the fast way.
    const std::string source =
        std::string("one ") + lead.Text + " beta gamma" + std::string(400, ' ') + "delta";
    for (const Case& k : cases) {
      Lexing lex(lang.Lang, source);
      ASSERT_EQ(lex.Open(), kOk);
      EXPECT_EQ(LexAll(lex.c, 2), std::string("id(identifier:one) ") + lead.Read)
          << k.Name << " after " << lead.Text;
      ASSERT_EQ(k.Steps(lex.c), kOk) << k.Name << " after " << lead.Text;
      EXPECT_EQ(LexAll(lex.c, 2), k.Next) << k.Name << " after " << lead.Text;
      EXPECT_EQ(LexAll(lex.c, 2), "id(identifier:delta) eoi") << k.Name << " after " << lead.Text;
    }
  }
}

TEST(Lexer, SymbolWalkBeyondFiveCharactersGives84) {
  // Only a seven-character symbol exists: after five matching characters with no complete
  // symbol among them the walk must look at a sixth, more than the character input holds.
  LoadedLanguage lang(
      "[Language]\nEofName = eoi\nTerminals = 3\nSymbNodes = 10\n[Terminals]\neoi\nbang\n"
      "[Symbols]\nbang = !!!!!!!\n");
  ASSERT_EQ(lang.St, kOk);
  Lexing lex(lang.Lang, "!!!!!!!");
  ASSERT_EQ(lex.Open(), kOk);
  EXPECT_EQ(LexAll(lex.c), "!84");
}

TEST(Lexer, EndOfInputRepeats) {
  LoadedLanguage lang(LexLanguage("Lookahead = 3\n"));
  ASSERT_EQ(lang.St, kOk);
  Lexing lex(lang.Lang, "  ");
  ASSERT_EQ(lex.Open(), kOk);
  int32_t eoi = lang.Lang->EoiCode;
  for (int k = 1; k <= 3; ++k) {
    int32_t term = 0;
    ASSERT_EQ(LexTermAhead(lex.c, term, k), kOk);
    EXPECT_EQ(term, eoi) << k;
  }
  EXPECT_EQ(lex.c.TermCount, 3);
  // More than the lookahead cannot be queued.
  int32_t term = 0;
  EXPECT_EQ(LexTermAhead(lex.c, term, 4), kTermBufferFull);
  // Reading consumes them; the end of input is never consumed, so it comes again.
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(LexReadTerm(lex.c, term), kOk);
    EXPECT_EQ(term, eoi);
  }
}

TEST(Lexer, AheadConsumesNothing) {
  LoadedLanguage lang(LexLanguage("Lookahead = 2\n"));
  ASSERT_EQ(lang.St, kOk);
  Lexing lex(lang.Lang, "if <");
  ASSERT_EQ(lex.Open(), kOk);
  int32_t second = 0, first = 0, again = 0;
  ASSERT_EQ(LexTermAhead(lex.c, second, 2), kOk);
  ASSERT_EQ(LexTermAhead(lex.c, first, 1), kOk);
  ASSERT_EQ(LexTermAhead(lex.c, again, 2), kOk);
  EXPECT_EQ(TermText(lex.c, first), "if");
  EXPECT_EQ(TermText(lex.c, second), "lt");
  EXPECT_EQ(again, second);
  EXPECT_EQ(LexAll(lex.c), "if lt eoi");
}

TEST(Lexer, ValueQueueBoundedByLookahead) {
  LoadedLanguage lang(LexLanguage(""));
  ASSERT_EQ(lang.St, kOk);
  // A short source (the general way), and one whose words lie well inside the read buffer (the
  // fast way), "b" on the second line.
  for (const std::string& source : {std::string("a\n b"), "a\n b" + std::string(300, ' ')}) {
    Lexing lex(lang.Lang, source);
    ASSERT_EQ(lex.Open(), kOk);
    int32_t term = 0;
    ASSERT_EQ(LexReadTerm(lex.c, term), kOk);
    EXPECT_EQ(TermText(lex.c, term), "id");
    // The value of "a" was not fetched: "b" finds no room for its value. Its terminal is queued
    // all the same, and the failure names its place.
    EXPECT_EQ(LexReadTerm(lex.c, term), kValueBufferFull);
    EXPECT_EQ(lex.c.ValCount, 1);
    EXPECT_EQ(lex.c.TermCount, 1);
    EXPECT_EQ(DescribeValue(ValQueued(lex.c, 1)), "identifier:a");
    const SourcePlace& at = lex.c.Ses->Diag.Place;
    EXPECT_EQ(at.Offset, 3u) << source.size();
    EXPECT_EQ(at.Line, 2u) << source.size();
    EXPECT_EQ(at.LineStart, 2u) << source.size();
  }
}

TEST(Lexer, ValuesPairWithTerminalsByOrder) {
  LoadedLanguage lang(LexLanguage("Lookahead = 3\n" + std::string(kLiterals)));
  ASSERT_EQ(lang.St, kOk);
  Lexing lex(lang.Lang, "x if 12 'c'");
  ASSERT_EQ(lex.Open(), kOk);
  int32_t term = 0;
  ASSERT_EQ(LexTermAhead(lex.c, term, 3), kOk);
  ASSERT_EQ(lex.c.ValCount, 2);  // the keyword leaves no value
  SemValue v{};
  ASSERT_EQ(SemFetch(lex.c, v), kOk);
  EXPECT_EQ(DescribeValue(v), "identifier:x");
  SemClear(TestSession().Texts, v);
  ASSERT_EQ(SemFetch(lex.c, v), kOk);
  EXPECT_EQ(DescribeValue(v), "integer:12");
  EXPECT_EQ(SemFetch(lex.c, v), kNoValue);
}

TEST(Lexer, ReopeningFreesOnlyTheQueuedValues) {
  // A fetched value's slot keeps a stale copy of its text pointer; the values still queued when
  // the lexer is opened again are freed once each, the fetched one (owned by `first`) not again:
  // a text freed twice would hand one block to two of the values read after the reopening.
  LoadedLanguage lang(LexLanguage("Lookahead = 3\n"));
  ASSERT_EQ(lang.St, kOk);
  Lexing lex(lang.Lang, "alpha beta gamma");
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(lex.Open(), kOk);
    int32_t term = 0;
    ASSERT_EQ(LexTermAhead(lex.c, term, 3), kOk);
    ASSERT_EQ(lex.c.ValCount, 3);
    SemValue first{}, second{}, third{};
    ASSERT_EQ(SemFetch(lex.c, first), kOk);
    if (round == 1) {  // the other two stay queued across the reopening
      SemClear(TestSession().Texts, first);
      ASSERT_EQ(LexClose(lex.c), kOk);
      continue;
    }
    ASSERT_EQ(SemFetch(lex.c, second), kOk);
    ASSERT_EQ(SemFetch(lex.c, third), kOk);
    EXPECT_EQ(DescribeValue(first), "identifier:alpha");
    EXPECT_EQ(DescribeValue(second), "identifier:beta");
    EXPECT_EQ(DescribeValue(third), "identifier:gamma");
    for (SemValue* v : {&first, &second, &third}) SemClear(TestSession().Texts, *v);
  }
}

TEST(Lexer, UnclosedCharacterKeepsItsValue) {
  // The character is stored before the closing delimiter is looked for; no terminal is queued.
  LoadedLanguage lang(LexLanguage(kLiterals));
  ASSERT_EQ(lang.St, kOk);
  Lexing lex(lang.Lang, "'ab'");
  ASSERT_EQ(lex.Open(), kOk);
  int32_t term = 0;
  EXPECT_EQ(LexReadTerm(lex.c, term), kMissingCharDelim);
  EXPECT_EQ(lex.c.TermCount, 0);
  ASSERT_EQ(lex.c.ValCount, 1);
  EXPECT_EQ(DescribeValue(ValQueued(lex.c, 1)), "char:a");
}

TEST(Lexer, IgnoreValuesStoresNothing) {
  LoadedLanguage lang(LexLanguage(std::string(kLiterals) + "IgnoreValues = yes\n"));
  ASSERT_EQ(lang.St, kOk);
  // Lookahead 1: without IgnoreValues the second value-bearing terminal would give 62.
  Lexing lex(lang.Lang, "a 1 'c' \"s\" b");
  ASSERT_EQ(lex.Open(), kOk);
  EXPECT_EQ(LexAll(lex.c), "id num chr str id eoi");
  EXPECT_EQ(lex.c.ValCount, 0);
  SemValue v{};
  EXPECT_EQ(SemFetch(lex.c, v), kNoValue);
}

TEST(Lexer, NoEndOfInputTerminalGives9) {
  LoadedLanguage lang("[Language]\nIdName = id\nTerminals = 2\n[Terminals]\nid\n[Keywords]\n");
  ASSERT_EQ(lang.St, kOk);
  Lexing lex(lang.Lang, "a ");
  ASSERT_EQ(lex.Open(), kOk);
  EXPECT_EQ(LexAll(lex.c), "id(identifier:a) !9");
  // Again at the next request: the end is not consumed.
  int32_t term = 0;
  EXPECT_EQ(LexReadTerm(lex.c, term), kEndOfFile);
}

TEST(Lexer, StoreRejectsOtherTypes) {
  LoadedLanguage lang(LexLanguage(""));
  ASSERT_EQ(lang.St, kOk);
  Lexing lex(lang.Lang, "");
  ASSERT_EQ(lex.Open(), kOk);
  ConsoleCapture capture;
  EXPECT_EQ(LexStore(lex.c, kValChar, "x"), kBadValueType);
  EXPECT_EQ(capture.Take(), "\n *** LexStore ***\n");
  EXPECT_EQ(lex.c.ValCount, 0);
}

// ---- Character input ----

TEST(CharInput, EmptySourceGivesTheEndCharacterForEver) {
  LoadedLanguage lang(LexLanguage(""));
  Lexing lex(lang.Lang, "");
  ASSERT_EQ(lex.Open(), kOk);
  unsigned char ch = 0;
  ASSERT_EQ(CharAhead(lex.c, ch, 1), kOk);
  EXPECT_EQ(ch, 22);
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(CharRead(lex.c, ch), kOk);
    EXPECT_EQ(ch, 22);
  }
  // Reading past the end: every fetch stores 22 again.
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(CharFetch(lex.c), kOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(lex.c.CharBuf + 1), 5), std::string(5, '\x16'));
  EXPECT_EQ(CharFetch(lex.c), kCharBufferFull);
}

TEST(CharInput, AheadFetchesUpToFive) {
  LoadedLanguage lang(LexLanguage(""));
  Lexing lex(lang.Lang, "abc");
  ASSERT_EQ(lex.Open(), kOk);
  unsigned char ch = 0;
  ASSERT_EQ(CharAhead(lex.c, ch, 5), kOk);
  EXPECT_EQ(ch, 22);
  EXPECT_EQ(lex.c.CharCount, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(lex.c.CharBuf + 1), 5), "abc\x16\x16");
  ASSERT_EQ(CharAhead(lex.c, ch, 2), kOk);
  EXPECT_EQ(ch, 'b');
  EXPECT_EQ(CharAhead(lex.c, ch, 6), kCharBufferFull);
  EXPECT_EQ(lex.c.CharCount, 5);
}

TEST(CharInput, SixAheadOnAnEmptyBufferGives84) {
  LoadedLanguage lang(LexLanguage(""));
  Lexing lex(lang.Lang, "abcdefgh");
  ASSERT_EQ(lex.Open(), kOk);
  unsigned char ch = 0;
  EXPECT_EQ(CharAhead(lex.c, ch, 6), kCharBufferFull);
}

TEST(CharInput, SkipFetchesWhatItDrops) {
  LoadedLanguage lang(LexLanguage(""));
  Lexing lex(lang.Lang, "abcde");
  ASSERT_EQ(lex.Open(), kOk);
  unsigned char ch = 0;
  ASSERT_EQ(CharAhead(lex.c, ch, 1), kOk);
  ASSERT_EQ(lex.c.CharCount, 1);
  ASSERT_EQ(CharSkip(lex.c, 3), kOk);
  EXPECT_EQ(lex.c.CharCount, 0);
  ASSERT_EQ(CharRead(lex.c, ch), kOk);
  EXPECT_EQ(ch, 'd');
  // Skipping moves the rest down to position 1.
  ASSERT_EQ(CharAhead(lex.c, ch, 3), kOk);
  ASSERT_EQ(CharSkip(lex.c, 1), kOk);
  EXPECT_EQ(lex.c.CharCount, 2);
  EXPECT_EQ(lex.c.CharBuf[1], 22);
  EXPECT_EQ(lex.c.CharBuf[2], 22);
}

TEST(CharInput, ReadingWithoutAnOpenSourceGives8) {
  LoadedLanguage lang(LexLanguage(""));
  PreparedRun run(*lang.Lang);
  Compilation& c = run.c;
  unsigned char ch = 0;
  EXPECT_EQ(CharFetch(c), kFileNotOpen);
  EXPECT_EQ(CharAhead(c, ch, 1), kFileNotOpen);
  EXPECT_EQ(CharRead(c, ch), kFileNotOpen);
  EXPECT_EQ(CharSkip(c, 1), kFileNotOpen);
  int32_t term = 0;
  EXPECT_EQ(LexReadTerm(c, term), kFileNotOpen);
}

TEST(CharInput, OpenResetsTheQueuesAndMissingFileGives3) {
  LoadedLanguage lang(LexLanguage(""));
  Lexing lex(lang.Lang, "a");
  ASSERT_EQ(lex.Open(), kOk);
  int32_t term = 0;
  ASSERT_EQ(LexTermAhead(lex.c, term, 1), kOk);
  ASSERT_EQ(LexClose(lex.c), kOk);
  EXPECT_EQ(lex.c.TermCount, 0);
  EXPECT_EQ(lex.c.InFile, nullptr);
  ASSERT_EQ(LexOpen(lex.c), kOk);
  EXPECT_EQ(lex.c.TermCount, 0);
  EXPECT_EQ(lex.c.CharCount, 0);
  EXPECT_EQ(lex.c.ValCount, 0);
  EXPECT_EQ(LexAll(lex.c), "id(identifier:a) eoi");
  ASSERT_EQ(LexClose(lex.c), kOk);

  std::string missing = lex.file.Path() + ".missing";
  lex.c.InName = missing.c_str();
  EXPECT_EQ(LexOpen(lex.c), kCannotOpen);
  EXPECT_EQ(lex.c.InFile, nullptr);
}

// ---- The terminal listing ----

struct CompTermCase {
  const char* name;
  std::string language;
  std::string source;
  const char* listing;  // what follows the name line and the code line
};

void PrintTo(const CompTermCase& c, std::ostream* os) {
  *os << c.name;
}

class CompTermTable : public ::testing::TestWithParam<CompTermCase> {};

TEST_P(CompTermTable, Lists) {
  const CompTermCase& t = GetParam();
  LoadedLanguage lang(t.language);
  ASSERT_EQ(lang.St, kOk) << lang.Printed;
  TempFile source(t.source);
  PreparedRun run(*lang.Lang);
  Compilation& c = run.c;
  ConsoleCapture capture;
  EXPECT_EQ(CompTerm(c, source.Path().c_str()), kOk);
  EXPECT_EQ(capture.Take(), "\nC->InName: `" + source.Path() + "'\n\n... EOF code is " +
                                std::to_string(lang.Lang->EoiCode) + "\n" + t.listing);
  EXPECT_EQ(c.InFile, nullptr);
  CompRelease(c);
}

const CompTermCase kCompTermCases[] = {
    {"KeepingNothing", LexLanguage("IgnoreValues = yes\n"), "if a < 3",
     "read term `if'\nread term `id'\nread term `lt'\nread term `num'\nread term `eoi'\n"},
    // Values are kept but never fetched: the second identifier finds the queue full.
    {"StopsAtAFullValueQueue", LexLanguage(""), "if a b c", "read term `if'\nread term `id'\n"},
    {"StopsAtABadCharacter", LexLanguage("IgnoreValues = yes\n"), "< _ <", "read term `lt'\n"},
    {"EmptySource", LexLanguage(""), "", "read term `eoi'\n"},
    {"StopsAtTheEndWithoutEndTerminal",
     "[Language]\nIdName = id\nIgnoreValues = yes\nTerminals = 2\n[Terminals]\nid\n[Keywords]\n",
     "a b", "read term `id'\nread term `id'\n"},
};

INSTANTIATE_TEST_SUITE_P(CompTerm, CompTermTable, ::testing::ValuesIn(kCompTermCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CompTermFile, MissingSourceGives3) {
  LoadedLanguage lang(LexLanguage(""));
  PreparedRun run(*lang.Lang);
  Compilation& c = run.c;
  ConsoleCapture capture;
  EXPECT_EQ(CompTerm(c, "/nonexistent/quillop-source"), kCannotOpen);
  EXPECT_EQ(capture.Take(), "\nC->InName: `/nonexistent/quillop-source'\n");
}

}  // namespace
