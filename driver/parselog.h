// The parse of a source as a list of events, recorded for the report when it asks for it: a
// nonterminal entered, a terminal matched (with where its text lies in the source), a
// left-recursive round begun, a nonterminal left. The parser records only when its session
// holds a log; memory grows with the events kept, up to a limit, after which the log only
// counts what it leaves out.
#pragma once

#include <cstdint>

#include "driver/status.h"

enum : int32_t {
  kLogEnter = 1,  // Code: the nonterminal
  kLogTerm,       // Code: the terminal; Offset and Length: its text in the source
  kLogRound,      // Code: the nonterminal whose activation starts a left-recursive round
  kLogLeave,      // the innermost entered nonterminal ends
};

struct ParseEvent {
  int32_t Kind;
  int32_t Code;
  uint64_t Offset;
  uint32_t Length;
};

struct ParseLog {
  ParseEvent* Events;  // Count of them, room for Cap
  int64_t Count;
  int64_t Cap;
  int64_t MaxNodes;  // nodes (entered nonterminals and terminals) to keep; 0 = none
  int64_t Nodes;     // nodes kept
  int64_t Seen;      // nodes of the whole parse, kept or not
  bool Full;         // the limit was reached (or memory ran out): nothing more is kept
};

// Appends an event; once the log is full it only counts the nodes.
void ParseLogAdd(ParseLog& log, int32_t kind, int32_t code, uint64_t offset = 0,
                 uint32_t length = 0);
void ParseLogFree(ParseLog& log);
