// The prepared run program of a learnt language: the parser's steps, the decision nodes with
// their trace lines, the trace texts of the terminals, the decoded actions, the start table of
// the lexer and the keyword hash. ProgramMake makes it once from the language and ProgramFree
// frees it; in between it is only read, so any number of translations may run it at once, on
// any threads, each with its own Compilation. It points into the language, which must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/language.h"

// The parser's steps: step e runs edge e; a decision step chooses among the members of a list
// by its decision tree; step 0 closes the activation. Every link and code is checked once, when
// the program is made. Where a step is named (Next, a decision step's Aux, RunNode::Step,
// NontRun::Start and RecStart) it is by its place in bytes from the first step, the index times
// sizeof(ParseStep), so that going to it needs no scaling. The list gives the kinds and, in the
// same order, the labels of the parse loop's dispatch, so that the two cannot drift apart:
//   kStepPop           the activation ends
//   kStepDecide        Code: the list's decision tree; Aux: the list's first edge; Next: the
//                      table of the tree's first level, in bytes from this step (0: none)
//   kStepTerm          Code: the terminal to read
//   kStepNont          Code: the nonterminal to enter
//   kStepNontOnce      Code: a nonterminal that cannot be entered again before a source
//                      terminal is read, entered without the check for endless re-entry;
//                      Aux: where its activations start
//   kStepNontTail      kStepNontOnce of the last item of a production whose end only ends
//                      the activation (kStepEndNoViewOnce, Next), of a nonterminal whose every
//                      activation ends so too: without the trace the activation at hand
//                      becomes the new one, which returns where it would have
//   kStepNontEmpty     a nonterminal beyond the last one defined: it has no productions
//   kStepAction        Code: the action; Aux: its decoded list, by its place in bytes
//                      from the first decoded instruction
//   kStepActionSlow    an action run by SemRunDecoded
//   kStepOutTerm       an output terminal whose shape fits kWriterSlack: Code: where the
//                      shape lies, in bytes from the output terminals' first entry; Aux: its
//                      length
//   kStepOutTermShort  the same for a shape that fits half of kWriterSlack (one shorter copy)
//   kStepOutTermSlow   an output terminal written by OutTWrite
//   kStepEnd           a production's end, in the activations of more than one nonterminal
//                      (a damaged table) or of one whose view has no tables: the view and
//                      round of the one at hand, the view walked
//   kStepEndView       a production's end of one nonterminal whose view has tables: Aux: the
//                      table of its first level, in bytes from this step; Next: where its
//                      rounds start
//   kStepEndNoView     a production's end of a nonterminal without a view: the activation ends
//   kStepEndNoViewOnce kStepEndNoView of a nonterminal entered without the check for endless
//                      re-entry: the activation's end restores no start
//   kStepFail          fails with status Aux
#define QUILLOP_STEP_KINDS(X) \
  X(kStepPop)                 \
  X(kStepDecide)              \
  X(kStepTerm)                \
  X(kStepNont)                \
  X(kStepNontTail)            \
  X(kStepNontOnce)            \
  X(kStepNontEmpty)           \
  X(kStepAction)              \
  X(kStepActionSlow)          \
  X(kStepOutTerm)             \
  X(kStepOutTermShort)        \
  X(kStepOutTermSlow)         \
  X(kStepEnd)                 \
  X(kStepEndView)             \
  X(kStepEndNoView)           \
  X(kStepEndNoViewOnce)       \
  X(kStepFail)

#define QUILLOP_STEP_ENUM(kind) kind,
enum : int32_t { QUILLOP_STEP_KINDS(QUILLOP_STEP_ENUM) kStepKinds };
#undef QUILLOP_STEP_ENUM

struct QuickOp;

struct ParseStep {
  int32_t Kind;
  int32_t Code;
  int32_t Next;  // the step after this one (in bytes, as every step named)
  int32_t Aux;
  // Where the parse loop that runs this step goes for its kind: nullptr in Program::Steps,
  // filled in the copies of the steps for one instance of the loop (Program::Threaded, or a
  // translation's own, Compilation::Threaded), so that going to a step is one load and one
  // jump. In a copy, the steps that the loop goes to from a step are named in bytes from that
  // step (ThreadStepsInto in parser.cpp).
  const void* Run = nullptr;
  // In a copy, what an action or a short output terminal's step works on (nullptr
  // elsewhere).
  union StepRef {
    // An action step's decoded list, in the copy of the lists, whose first instruction's entry
    // is then the step's Run.
    const QuickOp* Ops;
    // A kStepOutTerm or kStepOutTermShort step's shape.
    const char* Shape;
  } Ref = {nullptr};
};

// A decision node with the step its choice runs and where its trace line ends. The lines of a
// list's nodes lie one after another in the list's order, so that the lines a walk along the
// list writes (those of the nodes after the first, up to the one it stops at) are the span from
// the first node's SpanFrom to the stop's TraceEnd.
struct RunNode {
  int32_t Next;
  int32_t Altr;
  int32_t Term;
  int32_t Step;  // 0 = undecided, look one position deeper
  uint32_t TraceEnd;
  uint32_t SpanFrom;  // where the lines after this node's start; kNoSpan: not one span
};
// SpanFrom of a node whose list, from it on, does not lie as one span (lists that share their
// ends or go round, as a damaged table may have): its walks write line by line.
constexpr uint32_t kNoSpan = UINT32_MAX;

// A jump table gives the node where the walk along a list of decision nodes (on by Altr while
// the node's terminal is below the lookahead terminal) stops, for every lookahead terminal at
// once. At NodeJumps[NodeJumpAt[first]]: the entries E, the list's last node, and then E
// entries: the node where the walk stops for terminal t = 0..E-2, and for every terminal from
// E-1 on (0: past the last node). Lists shorter than kJumpMembers are walked.
constexpr int32_t kJumpMembers = 6;
constexpr int32_t kJumpHead = 2;

constexpr size_t kCheckSlot = 64;

// Where a terminal's trace texts are: "--- checking term NAME\n" at At, Len bytes, and
// " switching by NAME\n" right after it, SwitchLen bytes.
struct TraceRef {
  uint32_t At;
  uint16_t Len;
  uint16_t SwitchLen;
};

// Per nonterminal: where its activations start, its left-recursive rounds, its DLRF view and
// where the table of the view's first level is in ViewTabs (0: none, the view is walked).
struct NontRun {
  int32_t Start;
  int32_t RecStart;
  int32_t DLRF;
  int32_t ViewAt;
};

// A view's tables give, for every list of its levels, at once for every lookahead terminal,
// what the walk along the list (on by Altr while the view's terminal is below the lookahead
// terminal) finds: the entries E, then for terminal t = 0..E-1 how far from this table the table
// of the next level after t's member is, kViewHolds on the last level, or 0 when the walk finds
// no member of terminal t (and for every terminal from E on). The table at kViewEmpty has no
// entries: the level after a member without one.
constexpr int32_t kViewEmpty = 1;
constexpr int32_t kViewHolds = INT32_MIN;

// Registers of the semantic machine, as a decoded instruction names them: r0..r2, then g0..g2.
constexpr int32_t kRegisters = 6;
constexpr int32_t kRegG = 3;

// Kinds of decoded instructions. The two lists give the kinds and, in the same order, the
// labels of their dispatch (QUICK_OP_LABELS), so that the two cannot drift apart:
//   kQuickStep     the general step at Instr
//   kQuickReturn   return
// and the kinds that also come once more as the instruction before a return, which then ends
// the action itself (one jump fewer per action):
//   kQuickSpacesShort  spaces of an integer immediate, N of them (1 to half of kWriterSlack)
//   kQuickSpacesN  spaces of an integer immediate, N of them (up to kWriterSlack)
//   kQuickSpaces   spaces of a register
//   kQuickPut      put of a register or the immediate
//   kQuickFetch    fetch into a register
//   kQuickWriteln  writeln
//   kQuickAdd      add, sub, mul of a register with a register or the immediate
//   kQuickSub
//   kQuickMul
//   kQuickCopy     copy into a register of a register or the immediate
//   kQuickMove     move into a register from a register
//   kQuickPush     push of a register or the immediate
//   kQuickPop      pop into a register
// A kind that reads a register or the immediate reads the register Src; the kind after it
// (...Imm) reads the immediate, so that neither looks at which of the two it has.
#define QUILLOP_QUICK_PLAIN_KINDS(X) \
  X(kQuickStep)                      \
  X(kQuickReturn)
#define QUILLOP_QUICK_RETURNING_KINDS(X) \
  X(kQuickSpacesShort)                   \
  X(kQuickSpacesN)                       \
  X(kQuickSpaces)                        \
  X(kQuickSpacesImm)                     \
  X(kQuickPut)                           \
  X(kQuickPutImm)                        \
  X(kQuickFetch)                         \
  X(kQuickWriteln)                       \
  X(kQuickAdd)                           \
  X(kQuickAddImm)                        \
  X(kQuickSub)                           \
  X(kQuickSubImm)                        \
  X(kQuickMul)                           \
  X(kQuickMulImm)                        \
  X(kQuickCopy)                          \
  X(kQuickCopyImm)                       \
  X(kQuickMove)                          \
  X(kQuickPush)                          \
  X(kQuickPushImm)                       \
  X(kQuickPop)

#define QUILLOP_QUICK_ENUM(kind) kind,
#define QUILLOP_QUICK_COUNT(kind) +1
enum : int32_t {
  QUILLOP_QUICK_PLAIN_KINDS(QUILLOP_QUICK_ENUM) QUILLOP_QUICK_RETURNING_KINDS(QUILLOP_QUICK_ENUM)
  // kind + kQuickThenReturn: the same instruction, before the return.
  kQuickThenReturn = 0 QUILLOP_QUICK_RETURNING_KINDS(QUILLOP_QUICK_COUNT),
  kQuickKinds = kQuickPop + 1 + kQuickThenReturn,
};
#undef QUILLOP_QUICK_ENUM
#undef QUILLOP_QUICK_COUNT
// The kinds with a twin are the last ones, kQuickSpacesShort to kQuickPop.
static_assert(kQuickPop - kQuickSpacesShort + 1 == kQuickThenReturn);
static_assert(kQuickSpacesImm == kQuickSpaces + 1 && kQuickPutImm == kQuickPut + 1 &&
              kQuickAddImm == kQuickAdd + 1 && kQuickSubImm == kQuickSub + 1 &&
              kQuickMulImm == kQuickMul + 1 && kQuickCopyImm == kQuickCopy + 1 &&
              kQuickPushImm == kQuickPush + 1);

// An instruction of an action decoded once: its operands resolved to the registers or the
// immediate they name, so that running it needs no decoding. Registers are named by their
// place in bytes in Compilation::Regs (the index times sizeof(SemValue)), so that one decoded
// list serves every translation and reaching a register needs no scaling. Instructions
// with operands that move (the stack slots) or that fail whenever they run go to the general
// step (kQuickStep).
struct QuickOp {
  int32_t Kind;
  int32_t Instr;        // the instruction's number
  uint32_t N;           // kQuickSpacesShort, kQuickSpacesN: the count
  int32_t Dst;          // the register written, when the kind writes one (in bytes)
  int32_t Src;          // the register read, by the kinds that read a register (in bytes)
  const SemValue* Imm;  // the immediate read, in the language's instruction table
  // Where the parse loop that runs this instruction goes for its kind: nullptr in
  // Program::ActionOps, filled in the copies of the decoded lists (beside each copy of the
  // steps), so that going to the next instruction is one load and one jump.
  const void* Run = nullptr;
};

// A slot of the keyword hash: the keyword's entry (0 = empty), with the hash and length of
// the part of its text that counts (the first 25 characters).
struct KwdSlot {
  int32_t Kwd;
  uint32_t Hash;
  int32_t Len;
};

// How a terminal starting with a character is recognised: a terminal code > 0 for a
// one-character symbol, or one of these (kStartAny: by the general tests in their order).
enum : int32_t {
  kStartAny = 0,
  kStartLetter = -1,
  kStartDigit = -2,
  kStartSymbol = -3,
  kStartString = -4,
  kStartSymbolSteps = -5,  // a symbol tree in which every prefix is a symbol too
  kStartComment = -6,      // the first character of a comment marker (tried before the rest)
  kStartLineEnd = -7,      // a line end, with LineEnds
  kStartWideDigit = -8,    // a digit where numbers are not all plain decimal ones that wrap
};

// The fixed parts of the trace lines, each written once; their lengths come from sizeof.
inline constexpr char kTraceCheck[] = "--- checking term ";  // then the terminal's name
inline constexpr char kTraceSwitch[] = " switching by ";     // then the terminal's name
inline constexpr char kTraceNode[] = "... testing node #";   // then the number, then a switch

struct Program {
  const Language* Lang;
  ParseStep* Steps;
  int64_t StepCount;
  int64_t StepBytes;  // of the block of Steps: the steps and the tables behind them
  // Where the parse loop jumps by label addresses: the block of Steps threaded for the loop
  // without the trace ([0]) and for the one with it ([1]), made with the program and run by
  // every translation (ThreadedFor: that loop's table of labels; nullptr where none was made).
  // The loops that record events thread a translation's own copy.
  ParseStep* Threaded[2];
  void* const* ThreadedFor[2];
  RunNode* RunNodes;
  NontRun* NontRuns;  // entries 0..Nonterminals.Last
  int32_t Done;       // the step that the parse's own activation returns to: it ends the parse
  // The trace texts of every terminal code: "--- checking term NAME\n" and
  // " switching by NAME\n", where Traces[t] says.
  char* TraceText;
  TraceRef* Traces;
  uint32_t TraceCount;  // terminal codes with trace texts (0..TraceCount-1)
  // The check line of terminal t again, at CheckLines + t * kCheckSlot, with its length in the
  // slot's last byte, so that writing it needs no look-up of where it is.
  char* CheckLines;
  // "... testing node #N switching by NAME\n" of every decision node n, from NodeTraceAt[n] to
  // NodeTraceEnd[n] (node 0: none), the lines of each list one after another in its order;
  // NodeSpanFrom[n] is RunNode::SpanFrom. The three lie in one block, at NodeTraceAt.
  char* NodeTrace;
  uint32_t* NodeTraceAt;
  uint32_t* NodeTraceEnd;
  uint32_t* NodeSpanFrom;
  uint32_t NodeTraceCount;  // nodes with a trace line (0..NodeTraceCount-1)
  // The jump tables of the long lists of decision nodes (see kJumpMembers), and where each
  // list's is by its first node (0: none); both nullptr without any. A fast path beside the
  // walk along the list: Parser.JumpTablesAgreeWithTheWalk decides every lookahead both ways.
  int32_t* NodeJumps;
  int32_t* NodeJumpAt;
  // The tables of the DLRF views (see kViewEmpty), where NontRun::ViewAt says; they lie in
  // the block of Steps, after the last step. A fast path
  // beside the walk along the view: Parser.ViewTablesAgreeWithTheWalk judges every lookahead
  // string both ways.
  int32_t* ViewTabs;
  int64_t ViewTabCount;  // their entries
  // Lengths of the output terminals' shapes, by code; nullptr without output terminals.
  uint8_t* ShapeLen;
  // Every action's instructions, decoded, each action's list ending with its return (or with
  // an instruction the general step runs and that stops it): ActionOps[ActionOp[a]] is the
  // first of action a's; ActionOp[a] == 0 runs it by the general step. A fast path beside
  // Step, the general runner: MachineTable.DecodedRunsAsTheGeneralStep runs every program of
  // its table both ways.
  QuickOp* ActionOps;
  int64_t ActionOpCount;  // entries of ActionOps in use (entry 0 among them)
  int32_t* ActionOp;
  // The start table: how a terminal starting with each character is recognised, and for
  // kStartSymbolSteps the symbol tree's node of the first character. A fast path beside the
  // lexer's tests in their order (kStartAny): ExpectStartTableAgrees in the lexer tests reads
  // every source both ways.
  int32_t StartOf[256];
  int32_t StartNode[256];
  // Keyword lookup by hash, KwdMask + 1 slots; nullptr without keywords. It gives KwdGetCode's
  // answer (Lexer.KeywordHashAgreesWithTheSearch).
  KwdSlot* KwdSlots;
  uint32_t KwdMask;
  // Per first character: bit n set when a keyword of n significant characters starts with it,
  // so that most identifiers are told from keywords without a lookup.
  uint32_t KwdLens[256];
  // Where the tables of the deeper levels of decisions lie, in bytes from Steps, by each level's
  // first node 1..DecideNodes (0: none; nullptr without any); made with the decision steps'.
  int32_t* DecideDeepAt;
  int32_t DecideNodes;
};

// Makes the program of a learnt language: 1 without memory (prog stays nullptr).
Status ProgramMake(const Language& lang, Program*& prog);
// Frees a program of ProgramMake; nullptr is fine.
void ProgramFree(Program* prog);

// The parts of ProgramMake, each beside the code that runs it.
Status ProgramTraceTexts(Program& p);   // compile.cpp
Status ProgramActionOps(Program& p);    // machine.cpp
void ProgramStartTable(Program& p);     // lexer.cpp
Status ProgramParseSteps(Program& p);   // parser.cpp, with the nodes' jump tables
Status ProgramThreadSteps(Program& p);  // parser.cpp, after the others

// Where the walk along the list of decision nodes at `first` stops for lookahead terminal t,
// by the list's jump table: -1 when it has none or t is negative.
inline int32_t NodeJumpStop(const Program& p, int32_t first, int32_t t) {
  int32_t at = p.NodeJumpAt != nullptr ? p.NodeJumpAt[first] : 0;
  if (at == 0 || t < 0) return -1;
  const int32_t* jump = p.NodeJumps + at;
  return jump[kJumpHead + (t < jump[0] - 1 ? t : jump[0] - 1)];
}
// The same by the walk itself.
inline int32_t NodeWalkStop(const Program& p, int32_t first, int32_t t) {
  int32_t node = first;
  while (node != 0 && p.RunNodes[node].Term < t) node = p.RunNodes[node].Altr;
  return node;
}
// Whether the lookahead terminals terms[0..Lookahead-1] spell a string of the DLRF view of
// nonterminal `nont`, by the view's table: -1 when it has none.
inline int32_t ViewTableHolds(const Program& p, int32_t nont, const int32_t* terms) {
  if (p.NontRuns[nont].ViewAt == 0) return -1;
  const int32_t* list = p.ViewTabs + p.NontRuns[nont].ViewAt;
  for (int32_t i = 0; i < p.Lang->Lookahead; ++i) {
    if (static_cast<uint32_t>(terms[i]) >= static_cast<uint32_t>(list[0])) return 0;
    const int32_t to = list[1 + terms[i]];
    if (to == 0) return 0;
    if (to == kViewHolds) return i == p.Lang->Lookahead - 1 ? 1 : 0;
    list += to;
  }
  return 0;
}
// The same by the walk along the view.
inline int32_t ViewWalkHolds(const Language& lang, int32_t view, const int32_t* terms) {
  for (int32_t i = 0; i < lang.Lookahead; ++i) {
    while (view != 0 && lang.Views[view].Term < terms[i]) view = lang.Views[view].Altr;
    if (view == 0 || lang.Views[view].Term > terms[i]) return 0;
    view = lang.Views[view].Next;
  }
  return 1;
}

// Behind a decision table's E entries, for the parse with the trace: where the lines of the
// nodes after its list's first node begin (0 when they do not lie as one span), that first
// node, and for every terminal t = 0..E-1 the length of the lines that the walk along the list
// passes up to the node that the entry names (kNoSpan when they are not one span).
constexpr int32_t kDecideTraceHead = 2;
// The entries of a decision table in all, E and the trace's included.
inline int64_t DecideTableSize(const int32_t* table) {
  return 1 + kDecideTraceHead + 2 * static_cast<int64_t>(table[0]);
}

// What the table of decision step `s` (Next, not 0) gives for lookahead terminal t: the step
// that the node where the walk along the first level stops chooses, when its terminal is t;
// that node negated, when its next level decides; 0 when the walk finds no node of terminal t.
inline int32_t DecideTableSays(const ParseStep& s, int32_t t) {
  const auto* table = reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(&s) + s.Next);
  return static_cast<uint32_t>(t) < static_cast<uint32_t>(table[0]) ? table[1 + t] : 0;
}
// The place of the table of the level at node `first` (DecideDeepAt), 0 when it has none.
inline int32_t DecideLevelAt(const Program& p, int32_t first) {
  return first >= 1 && first <= p.DecideNodes ? p.DecideDeepAt[first] : 0;
}
// What the table at place `at` (from DecideLevelAt, not 0) gives for lookahead terminal t, as
// DecideTableSays does for a first level.
inline int32_t DecideLevelSays(const Program& p, int32_t at, int32_t t) {
  const auto* table = reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(p.Steps) + at);
  return static_cast<uint32_t>(t) < static_cast<uint32_t>(table[0]) ? table[1 + t] : 0;
}

// The decoded list of an action, nullptr when it runs by the general step.
inline const QuickOp* DecodedAction(const Program& p, int32_t action) {
  if (p.ActionOp == nullptr || action < 1 || action > p.Lang->Actions.Last) return nullptr;
  int32_t at = p.ActionOp[action];
  return at != 0 ? p.ActionOps + at : nullptr;
}
// Hash of the first `n` characters of a text (a keyword's significant ones), over every one of
// them: keywords that share their length and outer characters still spread.
inline uint32_t KwdHash(const char* text, int32_t n) {
  uint32_t h = 2166136261u;
  for (int32_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(text[i])) * 16777619u;
  return h ^ (h >> 15);
}
// The length of a text's significant part: up to its end, at most kNameMax characters.
inline int32_t KwdSignificant(const char* text) {
  int32_t n = 0;
  while (n < kNameMax && text[n] != '\0') ++n;
  return n;
}
