// The Language record and the entries of its eleven tables.
//
// Every table is an array numbered from 1; an entry's number is its code, and 0 means "none"
// in every code and link field. Storage for entries 0..Max is made, zeroed, when the first entry
// is added and never moves, so links and pointers into a table stay valid while it fills.
// In the tables searched by text, entry 0 is the sentinel of the search from Last down to 0 and
// holds the last text searched for; elsewhere it stays zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/diag.h"
#include "driver/files.h"
#include "driver/keyindex.h"
#include "driver/status.h"

struct Session;

using LanguageHandle = int32_t;

constexpr int kNameMax = 25;       // significant characters of a declared name
constexpr int kShapeMax = 50;      // characters of an output terminal's shape
constexpr int kProdTextMax = 150;  // characters of a production's text
constexpr int kMarkerMax = 5;      // characters of a comment marker (the character lookahead)
constexpr int kLineMarkers = 4;    // line comment markers of one language
constexpr int kIdCharsMax = 32;    // characters of IdChars and of IdStart

// Terminal: code = entry number.
struct TermEntry {
  char Name[kNameMax + 1];
};

// Nonterminal: its edge trees (analysis/edges), decision trees (analysis/nodes) and the five
// lookahead views (analysis/views), tries of the terminal strings of Lookahead terminals that
// may come at a place. Every field but Name is a link into another table.
struct NontEntry {
  char Name[kNameMax + 1];
  int32_t EdgeRoot;     // ordinary productions
  int32_t RecEdgeRoot;  // left-recursive productions without their leading [self]
  int32_t FolEdgeRoot;  // what follows every use of the nonterminal
  int32_t NodeRoot;     // decision tree of EdgeRoot's top list
  int32_t RecNodeRoot;  // decision tree of RecEdgeRoot's top list
  int32_t First;        // what the nonterminal's productions can begin with
  int32_t Follow;       // everything that may come after the nonterminal: DLRF and NLRF together
  int32_t NLRF;         // what may follow it where other productions use it
  int32_t DLRF;         // what a left-recursive rest can begin with, continued by what may follow:
                        // the string the end of a production is checked against
  int32_t PureDLRF;     // what a left-recursive rest can begin with, not continued
};

struct OutTermEntry {
  char Name[kNameMax + 1];
  char Shape[kShapeMax + 1];  // written to the target as it stands
};

struct ActionEntry {
  char Name[kNameMax + 1];
  int32_t FirstInstr;  // first semantic instruction; 0 = the action does nothing
};

// Keyword: Shape is the key (entry 0's Term stays 0, so a failed search yields 0).
struct KeywordEntry {
  int32_t Term;
  char Shape[kNameMax + 1];
};

// Edge kinds (Edge::WhoAmI); a sibling list is sorted by (WhoAmI, Code).
enum : int32_t { kTermEdge = 1, kNontEdge = 2, kActionEdge = 3, kOutTermEdge = 4, kEndEdge = 5 };

struct Edge {
  int32_t Next;    // first edge of what follows this item; 0 after an end edge
  int32_t Altr;    // next member of the same sibling list
  int32_t Node;    // decision tree of the Next list
  int32_t Code;    // terminal, nonterminal, action, output terminal or production number
  int32_t WhoAmI;  // kind, 1..5
};

struct Production {
  int32_t Nont;
  // The text as given, cut to kProdTextMax characters: one byte more for the terminator, and
  // one that keeps the record a multiple of four bytes, the size it would have anyway.
  char Text[kProdTextMax + 2];
};

// View: trie of lookahead strings; Term 0 is lambda (the string may end here) and sorts first.
struct View {
  int32_t Next;
  int32_t Altr;
  int32_t Term;
};

// Decision node: one level per lookahead position, each level sorted by Term.
struct Node {
  int32_t Next;
  int32_t Altr;
  int32_t Term;  // never 0
  int32_t Edge;  // member selected; 0 = undecided, look one position deeper
};

// Symbol tree node; each level is sorted by Char compared as signed 8-bit values.
struct SymbNode {
  signed char Char;
  int32_t Term;  // terminal of the symbol ending here; 0 = none
  int32_t Next;
  int32_t Altr;
};

// Value types of the semantic machine.
enum : int32_t { kValEmpty = 0, kValString = 1, kValChar = 2, kValInteger = 3, kValIdent = 4 };

// A value of the semantic machine; string and identifier values own their text.
struct SemValue {
  int32_t Type;
  union {
    char* Text;
    signed char Char;
    int32_t Int;
  } Datum;
};

struct SemInstr {
  int32_t Opcode;
  int32_t Dst;
  int32_t Src;
  int32_t Spare;  // never set by the assembler
  SemValue Imm;
};

// A table: capacity, fill counter and the entries 0..Max once the first entry exists.
template <class Entry>
struct Table {
  int32_t Max;
  int32_t Last;
  Entry* Entries;  // nullptr until the first entry is added
  KeyIndex Index;  // used by the tables searched by text
  bool Exists() const { return Entries != nullptr; }
  Entry& operator[](int32_t i) { return Entries[i]; }
  const Entry& operator[](int32_t i) const { return Entries[i]; }
};

// Makes the storage of a table for entries 0..Max, zeroed: 1 when it cannot be had.
Status TableMakeRaw(void** entries, int32_t max, size_t entrySize);
template <class Entry>
Status TableMake(Table<Entry>& t) {
  return TableMakeRaw(reinterpret_cast<void**>(&t.Entries), t.Max, sizeof(Entry));
}
void TableFreeRaw(void* entries, int32_t max, size_t entrySize);

// How the diagnostics name a table that has no room: the [Language] variable of its capacity,
// one entry in words, and what needs more entries than that, cut around the number.
struct TableRoom {
  const char* Capacity;  // "Edges"
  const char* Entry;     // "an edge"
  const char* NeedHead;  // "the production and follow trees need more than"
  const char* NeedTail;  // "edges"
};
// Records why a table of capacity `max` has no room (nothing when room is nullptr); gives full.
Status TableNoRoom(Diagnostic& why, const TableRoom* room, int32_t max, Status full);
// Makes a table's storage at its first use: `full` for a capacity of 0, 1 without memory.
template <class Entry>
Status TableReady(Table<Entry>& t, Diagnostic& why, const TableRoom* room, Status full) {
  if (t.Exists()) return kOk;
  if (t.Max <= 0) return TableNoRoom(why, room, t.Max, full);
  return TableMake(t);
}
// TableReady, then takes the next entry (its number in `at`): `full` when all are taken.
template <class Entry>
Status TableTake(Table<Entry>& t, Diagnostic& why, const TableRoom* room, Status full,
                 int32_t& at) {
  Status st = TableReady(t, why, room, full);
  if (st != kOk) return st;
  if (t.Last >= t.Max) return TableNoRoom(why, room, t.Max, full);
  at = ++t.Last;
  return kOk;
}

// KeyFindRaw over a table's entries (keyindex.h).
template <class Entry>
int32_t KeyFind(Table<Entry>& t, size_t keyAt, const char* key, size_t len) {
  return KeyFindRaw(t.Index, t.Entries, t.Last, sizeof(Entry), keyAt, key, len);
}

// An index beside the sibling lists of the edge trees while they are built (analysis/edges.cpp):
// slots map (list head cell, kind, code) to the member's edge, and (list head cell, kind 0) to
// the list's last member, so that finding a member or appending one after the last needs no
// walk along the list. It holds only edge numbers; the lists and their numbering are as without
// it. Slots 0 (Head nullptr) are empty; made on first use, it grows by doubling.
struct EdgeSlot {
  const int32_t* Head;
  int32_t Kind;
  int32_t Code;
  int32_t Edge;
};
struct EdgeIndex {
  EdgeSlot* Slots;
  size_t Mask;
  size_t Used;
};

// Mark grids of the view walks: one row per nonterminal code 0..Max, six columns (depth 0..5).
constexpr int kMarkColumns = 6;

struct Language {
  // The session of the context that loads and learns the language: the load and the analysis
  // write their diagnostics, warnings and value texts there. A translation never uses it.
  Session* Ses;
  // The configuration of [Language]: the yes/no variables as 1 and 0, then the numbers.
  int32_t Extensible;     // stored and dumped, no other effect
  int32_t Extended;       // a member that has a lookahead string keeps it ("dangling else")
  int32_t Lookahead;      // terminals looked ahead, 1 to 5
  int32_t AllAheads;      // decision trees also for lists of one member
  int32_t UseChars;       // character literals are recognised
  int32_t UseStrings;     // string literals are recognised
  int32_t CaseSensitive;  // stored only
  int32_t IgnoreValues;   // the lexer queues no values
  int32_t StackSize;      // slots of the semantic machine's stack

  Table<TermEntry> Terminals;
  Table<NontEntry> Nonterminals;
  Table<ActionEntry> Actions;
  Table<OutTermEntry> OutTerms;
  Table<Production> Productions;
  Table<View> Views;
  Table<KeywordEntry> Keywords;
  Table<Edge> Edges;
  Table<Node> Nodes;
  Table<SymbNode> SymbNodes;
  Table<SemInstr> SemInsts;

  int32_t EoiCode;
  int32_t IdCode;
  int32_t StrCode;
  int32_t CharCode;
  int32_t NumCode;
  int32_t StartCode;
  int32_t SymbRoot;

  EdgeIndex EdgeLists;  // while the production and follow trees are built; freed after

  unsigned char* ExpandMarks;  // nullptr until the first view computation
  unsigned char* EndMarks;
  int64_t MarkRows;  // rows the mark grids were made with

  char CharDelim;
  char StrDelim;
  char OutStrDelim;
  char OutCharDelim;
  char Name[kNameMax + 1];
  char IdName[kNameMax + 1];
  char NumName[kNameMax + 1];
  char CharName[kNameMax + 1];
  char StrName[kNameMax + 1];
  char EofName[kNameMax + 1];
  char EolName[kNameMax + 1];
  char StartingSymbol[kNameMax + 1];

  // The files of the load: a target must not overwrite the language file (held open by LangPin
  // while the record lives, so that its id stays its own), and replacing the listing is worth a
  // warning. Unknown, and LangPin 0, when the language was read from memory.
  FileId LangFile;
  int32_t LangPin;
  FileId ListFile;
  Status ListStatus;  // 5 when the listing could not be written completely

  // The lexer's optional settings; all zero (empty) unless their variables are set.
  char LineComment[kLineMarkers][kMarkerMax + 1];  // markers, the used ones first
  char BlockComment[2][kMarkerMax + 1];            // opening and closing marker, or none
  int32_t NestedComments;
  char IdChars[kIdCharsMax + 1];  // allowed in identifiers after the first character
  char IdStart[kIdCharsMax + 1];  // allowed as the first character too
  int32_t Escapes;
  int32_t LineEnds;
  int32_t EolCode;      // from EolName when LineEnds is on; 0 = none
  int32_t KeywordCase;  // kKeywordCase*
  int32_t Numbers;      // kNumbers*
  int32_t NumberOverflow;
};

enum : int32_t { kKeywordCaseExact = 0, kKeywordCaseIgnore = 1 };
enum : int32_t { kNumbersDecimal = 0, kNumbersC = 1 };
enum : int32_t { kOverflowWrap = 0, kOverflowError = 1 };

// Whether any of the lexer's optional settings is on.
inline bool LangLexExtras(const Language& lang) {
  return lang.LineComment[0][0] != '\0' || lang.BlockComment[0][0] != '\0' ||
         lang.IdChars[0] != '\0' || lang.IdStart[0] != '\0' || lang.Escapes != 0 ||
         lang.LineEnds != 0 || lang.KeywordCase != 0 || lang.Numbers != 0 ||
         lang.NumberOverflow != 0;
}

// Copies at most `max` characters of `src` into `dst` (which holds max + 1) with a terminator.
void CopyCut(char* dst, const char* src, size_t max);
