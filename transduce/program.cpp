/*
 * Builds a program in stages, each run only if the earlier ones succeeded, and hands it out only
 * when complete; a failed build is freed here.
 */
#include "transduce/program.h"

#include <cstdlib>

Status ProgramMake(const Language& lang, Program*& prog) {
  prog = nullptr;
  // Zeroed, so ProgramFree finds null in each table a failed build never reached.
  auto* p = static_cast<Program*>(calloc(1, sizeof(Program)));
  if (p == nullptr) return kNoMemory;
  p->Lang = &lang;
  // The parser's steps take the trace lines, the decoded actions and the shapes' lengths.
  Status st = ProgramTraceTexts(*p);
  if (st == kOk) st = ProgramActionOps(*p);
  if (st == kOk) st = ProgramParseSteps(*p);
  if (st == kOk) st = ProgramThreadSteps(*p);
  if (st != kOk) {
    ProgramFree(p);
    return st;
  }
  ProgramStartTable(*p);
  prog = p;
  return kOk;
}

void ProgramFree(Program* p) {
  if (p == nullptr) return;
  // ViewTabs lies in this block too, so it gets no free.
  free(p->Steps);
  free(p->Threaded[0]);
  free(p->Threaded[1]);
  free(p->RunNodes);
  free(p->NontRuns);
  free(p->TraceText);
  free(p->Traces);
  free(p->CheckLines);
  free(p->NodeTrace);
  // Also releases NodeTraceEnd and NodeSpanFrom, which share this block.
  free(p->NodeTraceAt);
  free(p->NodeJumps);
  free(p->NodeJumpAt);
  free(p->DecideDeepAt);
  free(p->ShapeLen);
  free(p->ActionOps);
  free(p->ActionOp);
  free(p->KwdSlots);
  free(p);
}
