/*
 * Prints a whole language description as readable text to a console buffer. DumpLang leads:
 * settings and table fill first, then names, production and lookahead trees, the view table, the
 * node forest, symbols, actions and instructions. Four small adapter types give the edge, view,
 * node and symbol tables the same interface, so that one recursive routine, PrintList, can lay out
 * each of them. Most steps return a status and the first failure ends the dump, with what was
 * printed before it left in the output. The order matters, since later steps rely on tables that
 * earlier ones have checked.
 */
#include "dump/dump.h"

#include <cstdio>
#include <cstring>

#include "driver/console.h"
#include "transduce/assembler.h"

namespace {

// Any nonzero flag counts as true.
const char* Bool(int32_t flag) {
  return flag ? "True" : "False";
}

const char* TermName(const Language& lang, int32_t term) {
  // An unknown code gives an empty name instead of an error, so a label can still show the number
  // beside it. The bound is Max, the room of the table, not the Last entry in use.
  if (!lang.Terminals.Exists() || term < 0 || term > lang.Terminals.Max) return "";
  return lang.Terminals[term].Name;
}

// One rule lays out every tree: the first sibling after `lead` spaces, later siblings in
// `column`; a child list follows its parent's label on the same line, in the column after it.
template <class Tree>
Status PrintList(ConsoleBuffer& con, const Language& lang, const Tree& tree, int32_t first,
                 int lead, int column) {
  // Siblings are taken by the loop and children by recursion, so the stack grows with the depth of
  // the tree and not with its width.
  for (int32_t s = first; s != 0; s = tree.Altr(s)) {
    // The check comes before Label and Next, and before Altr in the loop's step, because those
    // index the table with s. For edges and views a bad link thus ends the dump with a status.
    Status st = tree.Check(lang, s);
    if (st != kOk) return st;
    char label[kLabelMax + 64];
    st = tree.Label(lang, s, label);
    if (st != kOk) return st;
    ConSpaces(con, static_cast<size_t>(s == first ? lead : column));
    ConPuts(con, label);
    int32_t child = tree.Next(s);
    // Only a leaf ends the line; a parent leaves it open for its first child.
    if (child == 0) {
      ConPutc(con, '\n');
    } else {
      // With column 3 and the label "[x]", the first child follows at once with lead 0, and its
      // later siblings start in column 6, right below it.
      st = PrintList(con, lang, tree, child, 0, column + static_cast<int>(strlen(label)));
      if (st != kOk) return st;
    }
  }
  return kOk;
}

// Altr leads to the next alternative at the same place and Next to what follows the edge; 0 ends
// either chain. The other adapters keep the same convention.
struct EdgeTree {
  const Language& L;
  int32_t Altr(int32_t e) const { return L.Edges[e].Altr; }
  int32_t Next(int32_t e) const { return L.Edges[e].Next; }
  Status Check(const Language& lang, int32_t e) const {
    return e >= 0 && e <= lang.Edges.Last ? kOk : kBadEdgeCode;
  }
  Status Label(const Language& lang, int32_t e, char* out) const {
    return EdgeLabel(lang, lang.Edges[e].WhoAmI, lang.Edges[e].Code, out);
  }
};

// Walks lookahead sets stored as trees: a path along Next is one sequence of terminals, and Altr
// offers another terminal at the same position.
struct ViewTree {
  const Language& L;
  int32_t Altr(int32_t v) const { return L.Views[v].Altr; }
  int32_t Next(int32_t v) const { return L.Views[v].Next; }
  Status Check(const Language& lang, int32_t v) const {
    return v >= 0 && v <= lang.Views.Last ? kOk : kBadViewCode;
  }
  Status Label(const Language& lang, int32_t v, char* out) const {
    int32_t t = lang.Views[v].Term;
    // Term 0 stands for the empty sequence, so it is tested before the terminal table is asked for
    // a name.
    if (t == 0) {
      strcpy(out, "<lambda>");
    } else {
      snprintf(out, kLabelMax + 64, "(%d,%s)", static_cast<int>(t), TermName(lang, t));
    }
    return kOk;
  }
};

struct NodeTree {
  const Language& L;
  int32_t Altr(int32_t n) const { return L.Nodes[n].Altr; }
  int32_t Next(int32_t n) const { return L.Nodes[n].Next; }
  Status Check(const Language&, int32_t) const { return kOk; }
  Status Label(const Language& lang, int32_t n, char* out) const {
    NodeLabel(lang, n, out);
    return kOk;
  }
};

// Spells symbols one character per node. A node with a terminal code also shows that terminal: "="
// with terminal 7 named eq prints as `=`:eq(7), and longer symbols can go on below it.
struct SymbTree {
  const Language& L;
  int32_t Altr(int32_t n) const { return L.SymbNodes[n].Altr; }
  int32_t Next(int32_t n) const { return L.SymbNodes[n].Next; }
  Status Check(const Language&, int32_t) const { return kOk; }
  Status Label(const Language& lang, int32_t n, char* out) const {
    const SymbNode& s = lang.SymbNodes[n];
    // A code of 0 means that no terminal is attached to this character, so only the character is
    // shown.
    if (s.Term != 0) {
      snprintf(out, kLabelMax + 64, "`%c`:%s(%d)", s.Char, TermName(lang, s.Term),
               static_cast<int>(s.Term));
    } else {
      snprintf(out, kLabelMax + 64, "`%c`", s.Char);
    }
    return kOk;
  }
};

const char* OperandName(int32_t code) {
  static const char* const kNames[] = {"-",  "s0", "s1", "s2", "r0",       "r1",
                                       "r2", "g0", "g1", "g2", "immediate"};
  // The bound 10 is the last index of kNames and must change together with the list.
  return code >= 0 && code <= 10 ? kNames[code] : "*** unknown ***";
}

const char* TypeName(int32_t type) {
  static const char* const kNames[] = {"-", "string", "char", "integer", "identifier"};
  // As with the operands, the bound 4 has to match the last index of the names.
  return type >= 0 && type <= 4 ? kNames[type] : "*** error ***";
}

// Prints the name tables. Each heading comes before its table is checked, so after kNotAllocated
// the last heading shows which table was absent. An empty table without storage is no error.
Status Lists(ConsoleBuffer& con, const Language& lang) {
  ConPuts(con, "Terminal names:\n");
  if (lang.Terminals.Last > 0 && !lang.Terminals.Exists()) return kNotAllocated;
  for (int32_t i = 1; i <= lang.Terminals.Last; ++i)
    ConPrintf(con, " '%s'\n", lang.Terminals[i].Name);

  ConPuts(con, "Nonterminal names & numeric info:\n ### First Follow DLRF NLRF Name\n");
  if (lang.Nonterminals.Last > 0 && !lang.Nonterminals.Exists()) return kNotAllocated;
  for (int32_t i = 1; i <= lang.Nonterminals.Last; ++i) {
    const NontEntry& n = lang.Nonterminals[i];
    ConPrintf(con, " %3d %5d %6d %4d %4d '%s'\n", static_cast<int>(i), static_cast<int>(n.First),
              static_cast<int>(n.Follow), static_cast<int>(n.DLRF), static_cast<int>(n.NLRF),
              n.Name);
  }

  ConPuts(con, "Keywords:\n");
  if (lang.Keywords.Last > 0 && (!lang.Keywords.Exists() || !lang.Terminals.Exists())) {
    return kNotAllocated;
  }
  for (int32_t i = 1; i <= lang.Keywords.Last; ++i) {
    const KeywordEntry& k = lang.Keywords[i];
    // The code is used as an index on the next line, so a keyword with a terminal outside 1 to
    // Last ends the listing.
    if (k.Term < 1 || k.Term > lang.Terminals.Last) return kBadTerminalCode;
    ConPrintf(con, " '%s' = %s\n", k.Shape, lang.Terminals[k.Term].Name);
  }
  return kOk;
}

// Goes over the nonterminals twice, first for their edge trees and then for their view trees. It
// indexes Nonterminals without asking whether the table exists; in DumpLang, Lists has already
// made sure of that.
Status Trees(ConsoleBuffer& con, const Language& lang) {
  ConPuts(con, "Production trees:\n");
  for (int32_t i = 1; i <= lang.Nonterminals.Last; ++i) {
    const NontEntry& n = lang.Nonterminals[i];
    ConPrintf(con, " %s:\n", n.Name);
    Status st = DumpEdgeTree(con, lang, n.EdgeRoot, 3, 3);
    if (st != kOk) return st;
    // The recursive part gets a heading only when there is one, while the follow tree is printed
    // even when empty, as a blank line.
    if (n.RecEdgeRoot != 0) {
      ConPuts(con, "  recursive:\n");
      st = DumpEdgeTree(con, lang, n.RecEdgeRoot, 3, 3);
      if (st != kOk) return st;
    }
    ConPuts(con, "  follow:\n");
    st = DumpEdgeTree(con, lang, n.FolEdgeRoot, 3, 3);
    if (st != kOk) return st;
  }
  ConPuts(con, "Lookahead functions:\n");
  for (int32_t i = 1; i <= lang.Nonterminals.Last; ++i) {
    const NontEntry& n = lang.Nonterminals[i];
    ConPrintf(con, " %s:\n", n.Name);
    ConPuts(con, "  First\n");
    Status st = DumpViewTree(con, lang, n.First, 3, 3);
    // DLRF decides for both sets: when it is 0, PureDLRF is left out too. The tests of st chain
    // the steps, so that after a failure the rest is skipped and the status reaches the return
    // below.
    if (st == kOk && n.DLRF != 0) {
      ConPuts(con, "  PureDLRF\n");
      st = DumpViewTree(con, lang, n.PureDLRF, 3, 3);
      if (st == kOk) {
        ConPuts(con, "  DLRF\n");
        st = DumpViewTree(con, lang, n.DLRF, 3, 3);
      }
    }
    if (st == kOk) {
      ConPuts(con, "  NLRF\n");
      st = DumpViewTree(con, lang, n.NLRF, 3, 3);
    }
    if (st == kOk) {
      ConPuts(con, "  Follow\n");
      st = DumpViewTree(con, lang, n.Follow, 3, 3);
    }
    if (st != kOk) return st;
  }
  return kOk;
}

// Prints the views as table rows with their raw links, so that the numbers in the First, Follow,
// DLRF and NLRF columns of the nonterminal list can be looked up here. An empty or absent table
// prints nothing and is no failure.
void ViewList(ConsoleBuffer& con, const Language& lang) {
  if (lang.Views.Last <= 0 || !lang.Views.Exists()) return;
  ConPuts(con, "\nViews:\n### Altr Next Term\n");
  for (int32_t i = 1; i <= lang.Views.Last; ++i) {
    const View& v = lang.Views[i];
    ConPrintf(con, "%3d %4d %4d %s\n", static_cast<int>(i), static_cast<int>(v.Altr),
              static_cast<int>(v.Next), v.Term == 0 ? "<lambda>" : TermName(lang, v.Term));
  }
}

// Prints, for each nonterminal, the node trees found along its production edges. One path buffer
// serves all the recursion below and is emptied before each new root.
Status Forest(ConsoleBuffer& con, const Language& lang) {
  if (!lang.Nonterminals.Exists()) return kNotAllocated;
  ConPuts(con, "Full nonterminal forest:\n");
  char path[kPathMax];
  for (int32_t i = 1; i <= lang.Nonterminals.Last; ++i) {
    const NontEntry& n = lang.Nonterminals[i];
    ConPrintf(con, " %s:\n", n.Name);
    path[0] = '\0';
    Status st = DumpNodeForest(con, lang, n.EdgeRoot, n.NodeRoot, path, 0);
    if (st != kOk) return st;
    if (n.RecEdgeRoot != 0) {
      ConPuts(con, "  recursive:\n");
      path[0] = '\0';
      st = DumpNodeForest(con, lang, n.RecEdgeRoot, n.RecNodeRoot, path, 0);
      if (st != kOk) return st;
    }
  }
  return kOk;
}

// Lists the instructions under their numbers, which the FirstInstr values in the list of actions
// refer to. Codes without a name are printed as unknown and do not stop the dump.
void Instructions(ConsoleBuffer& con, const Language& lang) {
  ConPuts(con, "\nSemantic instructions:\n");
  if (lang.SemInsts.Last <= 0 || !lang.SemInsts.Exists()) return;
  for (int32_t i = 1; i <= lang.SemInsts.Last; ++i) {
    const SemInstr& in = lang.SemInsts[i];
    const char* mnemo = MnemoName(in.Opcode);
    ConPrintf(con, " %d:%s %s, %s, %s, %s\n", static_cast<int>(i),
              mnemo ? mnemo : "*** unknown ***", OperandName(in.Dst), OperandName(in.Src),
              OperandName(in.Spare), TypeName(in.Imm.Type));
  }
}

}  // namespace

// Joins the terminal and, where there is one, the label of the edge that the node points to:
// terminal 3 named id with an edge labelled [expr] gives "(3:id[expr])".
void NodeLabel(const Language& lang, int32_t n, char* out) {
  const Node& node = lang.Nodes[n];
  int len = snprintf(out, kNodeLabelMax, "(%d:%s", static_cast<int>(node.Term),
                     TermName(lang, node.Term));
  if (node.Edge != 0 && node.Edge <= lang.Edges.Last) {
    // The buffer starts empty because the status of EdgeLabel is ignored here: when the edge's
    // code is bad, nothing is written and the node's label simply lacks that part.
    char edge[kLabelMax + 1] = "";
    EdgeLabel(lang, lang.Edges[node.Edge].WhoAmI, lang.Edges[node.Edge].Code, edge);
    len += snprintf(out + len, static_cast<size_t>(kNodeLabelMax - len), "%s", edge);
  }
  snprintf(out + len, static_cast<size_t>(kNodeLabelMax - len), ")");
}

// Turns an edge's kind and code into a bracketed name. The code is an index into the table that
// the kind selects, so both that table and the range are checked first. out needs room for
// kLabelMax + 1 bytes, and on an error nothing is written to it.
Status EdgeLabel(const Language& lang, int32_t kind, int32_t code, char* out) {
  const char* text = nullptr;
  switch (kind) {
    case 0:
      strcpy(out, "!--!");
      return kOk;
    case kTermEdge:
      if (!lang.Terminals.Exists()) return kNotAllocated;
      if (code < 1 || code > lang.Terminals.Last) return kBadTerminalCode;
      text = lang.Terminals[code].Name;
      break;
    case kNontEdge:
      if (!lang.Nonterminals.Exists()) return kNotAllocated;
      if (code < 1 || code > lang.Nonterminals.Last) return kBadNonterminalCode;
      text = lang.Nonterminals[code].Name;
      break;
    case kActionEdge:
      if (!lang.Actions.Exists()) return kNotAllocated;
      if (code < 1 || code > lang.Actions.Last) return kBadActionCode;
      text = lang.Actions[code].Name;
      break;
    case kOutTermEdge:
      if (!lang.OutTerms.Exists()) return kNotAllocated;
      if (code < 1 || code > lang.OutTerms.Last) return kBadOutTermCode;
      text = lang.OutTerms[code].Name;
      break;
    case kEndEdge:
      if (!lang.Productions.Exists()) return kNotAllocated;
      // Here codes start at 0 and the bound is Max, unlike the other kinds, which take 1 to Last.
      if (code < 0 || code > lang.Productions.Max) return kNotAllocated;
      text = lang.Productions[code].Text;
      break;
    default:
      strcpy(out, "Not Finished");
      return kOk;
  }
  // The kind itself is the index into both strings, so the edge kinds must stay within 1 to 5 and
  // in step with the brackets: kind 2 with the text expr gives "[expr]".
  static const char kLeft[] = "!([{<#";
  static const char kRight[] = "!)]}> ";
  // A text too long for the label is cut, and then the closing bracket is lost as well.
  snprintf(out, kLabelMax + 1, "%c%s%c", kLeft[kind], text, kRight[kind]);
  return kOk;
}

Status DumpEdgeTree(ConsoleBuffer& con, const Language& lang, int32_t root, int lead, int column) {
  // An empty tree still takes a line, so the heading printed by the caller is followed by
  // something. This comes before the table check, so an empty tree needs no edge table.
  if (root == 0) {
    ConSpaces(con, static_cast<size_t>(lead));
    ConPutc(con, '\n');
    return kOk;
  }
  if (!lang.Edges.Exists()) return kNotAllocated;
  return PrintList(con, lang, EdgeTree{lang}, root, lead, column);
}

Status DumpViewTree(ConsoleBuffer& con, const Language& lang, int32_t root, int lead, int column) {
  if (root == 0) {
    ConSpaces(con, static_cast<size_t>(lead));
    ConPutc(con, '\n');
    return kOk;
  }
  // Reached only for a root other than 0, so a language whose sets are all empty can be dumped
  // without views.
  if (!lang.Views.Exists()) return kNotAllocated;
  return PrintList(con, lang, ViewTree{lang}, root, lead, column);
}

Status DumpNodeTree(ConsoleBuffer& con, const Language& lang, int32_t root, int lead, int column) {
  // There is no case for root 0: the list is then empty and no line is printed, so in the forest
  // such a path shows its heading alone.
  if (!lang.Nodes.Exists()) return kNotAllocated;
  return PrintList(con, lang, NodeTree{lang}, root, lead, column);
}

Status DumpSymb(ConsoleBuffer& con, const Language& lang, int32_t root, int lead, int column) {
  // Both tables are needed, one for the characters and one for the terminal names. The absent ones
  // are named in the output because the status alone does not tell them apart.
  if (!lang.SymbNodes.Exists() || !lang.Terminals.Exists()) {
    ConPuts(con, "*** DumpSymb ***\n");
    if (!lang.SymbNodes.Exists()) ConPuts(con, " Symbol space\n");
    if (!lang.Terminals.Exists()) ConPuts(con, " Terminal space\n");
    return kNotAllocated;
  }
  if (root == 0) {
    ConPutc(con, '\n');
    return kOk;
  }
  return PrintList(con, lang, SymbTree{lang}, root, lead, column);
}

// Prints the nodes at one place in a production under the labels that lead there, then goes on
// along each edge from that place. After [expr] and (plus) the heading reads "[expr](plus)". path
// holds pathLen characters and a terminator, and is shared by all levels.
Status DumpNodeForest(ConsoleBuffer& con, const Language& lang, int32_t edge, int32_t nodeRoot,
                      char* path, size_t pathLen) {
  ConPrintf(con, "   %s:\n", path);
  Status st = DumpNodeTree(con, lang, nodeRoot, 4, 4);
  if (st != kOk) return st;
  for (int32_t e = edge; e != 0; e = lang.Edges[e].Altr) {
    // The check guards the loop's own step too, which reads Altr of the same edge.
    if (e < 0 || e > lang.Edges.Last) return kBadEdgeCode;
    char label[kLabelMax + 1];
    st = EdgeLabel(lang, lang.Edges[e].WhoAmI, lang.Edges[e].Code, label);
    if (st != kOk) return st;
    size_t n = strlen(label);
    if (pathLen + n >= kPathMax) return kOk;  // deeper than any production can reach
    // The copy takes the terminator along, which is why the test above demands that the new length
    // stay below kPathMax.
    memcpy(path + pathLen, label, n + 1);
    st = DumpNodeForest(con, lang, lang.Edges[e].Next, lang.Edges[e].Node, path, pathLen + n);
    // Cuts the path back to this level before the status is looked at, so the next alternative
    // starts from the same prefix and the caller gets its path back even after a failure.
    path[pathLen] = '\0';
    if (st != kOk) return st;
  }
  return kOk;
}

namespace {

// The lexer's optional settings, a line for each one that is set.
void DumpLexSettings(ConsoleBuffer& con, const Language& lang) {
  // The first marker decides whether the setting is shown at all; further empty ones are just
  // skipped.
  if (lang.LineComment[0][0] != '\0') {
    ConPuts(con, " LineComment =");
    for (const char* marker : lang.LineComment) {
      if (marker[0] != '\0') ConPrintf(con, " %s", marker);
    }
    ConPuts(con, "\n");
  }
  if (lang.BlockComment[0][0] != '\0') {
    ConPrintf(con, " BlockComment = %s %s\n", lang.BlockComment[0], lang.BlockComment[1]);
  }
  if (lang.NestedComments) ConPuts(con, " NestedComments = True\n");
  if (lang.IdChars[0] != '\0') ConPrintf(con, " IdChars = %s\n", lang.IdChars);
  if (lang.IdStart[0] != '\0') ConPrintf(con, " IdStart = %s\n", lang.IdStart);
  if (lang.Escapes) ConPuts(con, " Escapes = True\n");
  // EolCode is printed only along with LineEnds, so a dump without that line says nothing about
  // the code.
  if (lang.LineEnds)
    ConPrintf(con, " LineEnds = True\n EolCode = %d\n", static_cast<int>(lang.EolCode));
  if (lang.KeywordCase == kKeywordCaseIgnore) ConPuts(con, " KeywordCase = ignore\n");
  if (lang.Numbers == kNumbersC) ConPuts(con, " Numbers = c\n");
  if (lang.NumberOverflow == kOverflowError) ConPuts(con, " NumberOverflow = error\n");
}

}  // namespace

// Expects a language whose table counts are set; tables without storage are tolerated while their
// count is 0. It stops at the first bad status and returns it.
Status DumpLang(ConsoleBuffer& con, const Language& lang) {
  ConPrintf(con, "Language name = '%s'\n", lang.Name);
  ConPrintf(con, " Lookahead = %d\n", static_cast<int>(lang.Lookahead));
  ConPrintf(con, " Extensible = %s\n", Bool(lang.Extensible));
  ConPrintf(con, " UseChars = %s\n", Bool(lang.UseChars));
  ConPrintf(con, " UseStrings = %s\n", Bool(lang.UseStrings));
  ConPrintf(con, " EoiCode = %d\n", static_cast<int>(lang.EoiCode));
  DumpLexSettings(con, lang);
  // The tables have different entry types, so their counts are copied into plain rows that one
  // loop can print.
  struct Fill {
    const char* Label;
    int32_t Last, Max;
  };
  const Fill fills[] = {
      {"Terminals", lang.Terminals.Last, lang.Terminals.Max},
      {"Nonterminals", lang.Nonterminals.Last, lang.Nonterminals.Max},
      {"Output terminals", lang.OutTerms.Last, lang.OutTerms.Max},
      {"Semantic actions", lang.Actions.Last, lang.Actions.Max},
      {"Productions", lang.Productions.Last, lang.Productions.Max},
      {"Keywords", lang.Keywords.Last, lang.Keywords.Max},
      {"Edges", lang.Edges.Last, lang.Edges.Max},
      {"Views", lang.Views.Last, lang.Views.Max},
      {"Nodes", lang.Nodes.Last, lang.Nodes.Max},
      {"Instructions", lang.SemInsts.Last, lang.SemInsts.Max},
  };
  for (const Fill& f : fills) {
    ConPrintf(con, "%s: Last = %d, Max = %d\n", f.Label, static_cast<int>(f.Last),
              static_cast<int>(f.Max));
  }
  // Lists has to succeed before Trees runs, because it is what confirms that the nonterminal table
  // exists.
  Status st = Lists(con, lang);
  if (st == kOk) st = Trees(con, lang);
  if (st != kOk) return st;
  ViewList(con, lang);
  st = Forest(con, lang);
  if (st != kOk) return st;
  // Without this test a language without symbols would get a heading and a blank line.
  if (lang.SymbRoot != 0) {
    ConPuts(con, "\nSymbol definition tree:\n");
    st = DumpSymb(con, lang, lang.SymbRoot, 1, 1);
    if (st != kOk) return st;
  }
  if (lang.Actions.Last > 0) {
    ConPuts(con, "\nSemantic actions:\n");
    if (!lang.Actions.Exists()) return kNotAllocated;
    for (int32_t i = 1; i <= lang.Actions.Last; ++i) {
      ConPrintf(con, " %s:%d\n", lang.Actions[i].Name,
                static_cast<int>(lang.Actions[i].FirstInstr));
    }
  }
  ConFlush(con);
  // This step has no status, so an absent instruction table leaves just its heading and the dump
  // still succeeds.
  Instructions(con, lang);
  return kOk;
}
