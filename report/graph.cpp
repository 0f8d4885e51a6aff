// The Graphviz graph: per nonterminal a cluster with its edge trees (the lists of items that
// can come next) and its decision trees hanging from the list they decide.
#include <cstdio>
#include <vector>

#include "dump/dump.h"
#include "report/report.h"
#include "report/text.h"

namespace {

// Build has to run first: it sizes the two marker arrays, and an index outside them is never
// drawn. The graph ids are a letter and a table index, so edge 5 is e5 and decision node 5 is d5,
// without a clash between the tables.
struct Graph {
  const Language& L;
  std::string& Out;
  std::vector<char> SeenEdge, SeenNode;

  // True the first time an index is asked for, false afterwards and for an index out of range.
  // This ends the walks even when links form a loop, and it holds across nonterminals because the
  // arrays are shared.
  static bool Take(std::vector<char>& seen, int32_t i) {
    if (i < 0 || static_cast<size_t>(i) >= seen.size() || seen[static_cast<size_t>(i)]) {
      return false;
    }
    seen[static_cast<size_t>(i)] = 1;
    return true;
  }

  void Label(const char* text) {
    Out += "label=\"";
    DotAppendZ(Out, text);
    Out += "\"";
  }

  // The decision tree at `root`, hung from the graph node `from`.
  void Nodes(const std::string& from, int32_t root) {
    if (root == 0 || !L.Nodes.Exists()) return;
    struct At {
      int32_t Node;
      std::string From;
    };
    // An explicit stack replaces recursion. Alternatives hang from the same parent, so they are
    // pushed with the same From, while the node's own id becomes the parent of what Next leads to.
    std::vector<At> stack{{root, from}};
    char label[kNodeLabelMax];
    while (!stack.empty()) {
      At at = std::move(stack.back());
      stack.pop_back();
      if (at.Node < 1 || at.Node > L.Nodes.Last || !Take(SeenNode, at.Node)) continue;
      const Node& n = L.Nodes[at.Node];
      NodeLabel(L, at.Node, label);
      std::string id = "d" + std::to_string(at.Node);
      Out += "  " + id + " [shape=box, style=\"rounded,filled\", fillcolor=\"";
      // Green marks a node that decides for an edge.
      Out += n.Edge != 0 ? "#e3f2e1" : "#ffffff";
      Out += "\", ";
      Label(label);
      Out += "];\n  " + at.From + " -> " + id + " [style=dotted];\n";
      if (n.Altr != 0) stack.push_back({n.Altr, at.From});
      if (n.Next != 0) stack.push_back({n.Next, id});
    }
  }

  // The edge tree at `root` below the graph node `from`, with the decision trees of its lists.
  // `style` marks the arrows into the root list; `label` is written on the first of them.
  void Edges(const std::string& from, int32_t root, int32_t nodeRoot, const char* style,
             const char* label0) {
    if (root == 0 || !L.Edges.Exists()) return;
    // The decision trees of the root list hang from the same graph node as the list itself.
    Nodes(from, nodeRoot);
    struct At {
      int32_t Edge;
      std::string From;
    };
    std::vector<At> stack{{root, from}};
    char label[kLabelMax + 1];
    bool first = true;
    while (!stack.empty()) {
      At at = std::move(stack.back());
      stack.pop_back();
      if (at.Edge < 1 || at.Edge > L.Edges.Last || !Take(SeenEdge, at.Edge)) continue;
      const Edge& e = L.Edges[at.Edge];
      label[0] = '\0';
      EdgeLabel(L, e.WhoAmI, e.Code, label);
      std::string id = "e" + std::to_string(at.Edge);
      static const char* const kShape[] = {"box", "ellipse", "box", "note", "component", "plain"};
      Out += "  " + id + " [shape=";
      // A kind outside 1 to 5 takes row 0, so the array is not read out of bounds.
      Out += kShape[e.WhoAmI >= 1 && e.WhoAmI <= 5 ? e.WhoAmI : 0];
      Out += ", ";
      Label(label);
      Out += "];\n  " + at.From + " -> " + id;
      // Every member of the root list has `from` as its parent; edges further down have an edge id
      // there and get a plain arrow.
      if (at.From == from && style[0] != '\0') {
        Out += " [style=";
        Out += style;
        if (first && label0[0] != '\0') {
          Out += ", label=\"";
          Out += label0;
          Out += "\"";
        }
        Out += "]";
      }
      Out += ";\n";
      if (e.Altr != 0) stack.push_back({e.Altr, at.From});
      // The Next of an end edge is not followed as an edge.
      if (e.Next != 0 && e.WhoAmI != kEndEdge) {
        Nodes(id, e.Node);
        stack.push_back({e.Next, id});
      }
      first = false;
    }
  }

  void Build() {
    // One more than Last, because the tables count from 1 and the index is used directly.
    SeenEdge.assign(L.Edges.Exists() ? static_cast<size_t>(L.Edges.Last) + 1 : 0, 0);
    SeenNode.assign(L.Nodes.Exists() ? static_cast<size_t>(L.Nodes.Last) + 1 : 0, 0);
    Out += "digraph language {\n  graph [rankdir=LR, fontname=\"monospace\", ";
    Label(L.Name);
    Out += "];\n  node [fontname=\"monospace\", fontsize=10];\n  edge [arrowsize=0.6];\n";
    int32_t n = L.Nonterminals.Exists() ? L.Nonterminals.Last : 0;
    for (int32_t i = 1; i <= n; ++i) {
      const NontEntry& nt = L.Nonterminals[i];
      std::string id = "n" + std::to_string(i);
      Out += " subgraph cluster_" + id + " {\n  ";
      Label(nt.Name);
      Out += ";\n  " + id + " [shape=doubleoctagon, ";
      Label(nt.Name);
      Out += "];\n";
      // The follow tree passes 0 as its decision root, so no decision trees hang from its top
      // list.
      Edges(id, nt.EdgeRoot, nt.NodeRoot, "", "");
      Edges(id, nt.RecEdgeRoot, nt.RecNodeRoot, "bold", "left-recursive");
      Edges(id, nt.FolEdgeRoot, 0, "dashed", "follow");
      Out += " }\n";
    }
    Out += "}\n";
  }
};

}  // namespace

// Appends to `out`; after kNoMemory it holds whatever part was built.
Status GraphDot(const Language& lang, std::string& out) {
  try {
    Graph{lang, out, {}, {}}.Build();
    return kOk;
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

Status GraphWrite(const Language* lang, const char* fileName, std::string* why) {
  std::string out = "digraph language {\n}\n";  // no language was loaded
  if (lang != nullptr) {
    out.clear();
    Status st = GraphDot(*lang, out);
    if (st != kOk) return st;
  }
  return ReportSave(out, fileName, why);
}
