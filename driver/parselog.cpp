/*
 * Appends parse events to one growing array and, once the node limit or memory is exhausted, only
 * counts the nodes that follow.
 */
#include "driver/parselog.h"

#include <cstdlib>

void ParseLogAdd(ParseLog& log, int32_t kind, int32_t code, uint64_t offset, uint32_t length) {
  bool node = kind == kLogEnter || kind == kLogTerm;
  if (node) ++log.Seen;
  if (log.Full) return;
  // Only nodes are limited: a leave after the last kept node is still recorded, until another node
  // sets Full.
  if (node && log.Nodes >= log.MaxNodes) {
    log.Full = true;
    return;
  }
  if (log.Count == log.Cap) {
    int64_t cap = log.Cap == 0 ? 1024 : log.Cap * 2;
    void* grown = realloc(log.Events, static_cast<size_t>(cap) * sizeof(ParseEvent));
    if (grown == nullptr) {
      log.Full = true;
      return;
    }
    log.Events = static_cast<ParseEvent*>(grown);
    log.Cap = cap;
  }
  log.Events[log.Count++] = ParseEvent{kind, code, offset, length};
  if (node) ++log.Nodes;
}

void ParseLogFree(ParseLog& log) {
  free(log.Events);
  log = ParseLog{};
}
