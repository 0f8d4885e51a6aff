// Prints every decision tree of a language with the node numbers that the parser's trace lines
// show, and the DLRF view of every left-recursive nonterminal. The reference translators of the
// benchmark hard-code these numbers; this tool shows where they come from.
//
//   bench_nodemap <langfile>          readable listing
//   bench_nodemap -h <prefix> <langfile>   the same as C++ tables (bench/refs/*_tables.h)
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/console.h"
#include "driver/language.h"
#include "langfile/langfile.h"

namespace {

const Language* gLang;

const char* TermName(int32_t t) {
  return t == 0 ? "(lambda)" : gLang->Terminals[t].Name;
}

void EdgeText(int32_t e, char* out, size_t n) {
  if (e == 0) {
    snprintf(out, n, "undecided");
    return;
  }
  const Edge& x = gLang->Edges[e];
  switch (x.WhoAmI) {
    case kTermEdge:
      snprintf(out, n, "edge %d (%s)", e, TermName(x.Code));
      break;
    case kNontEdge:
      snprintf(out, n, "edge %d [%s]", e, gLang->Nonterminals[x.Code].Name);
      break;
    case kActionEdge:
      snprintf(out, n, "edge %d {%s}", e, gLang->Actions[x.Code].Name);
      break;
    case kOutTermEdge:
      snprintf(out, n, "edge %d <%s>", e, gLang->OutTerms[x.Code].Name);
      break;
    default:
      snprintf(out, n, "edge %d end of #%d", e, x.Code);
      break;
  }
}

void Nodes(int32_t node, int indent) {
  for (; node != 0; node = gLang->Nodes[node].Altr) {
    const Node& n = gLang->Nodes[node];
    char text[128];
    EdgeText(n.Edge, text, sizeof text);
    printf("%*s#%d %s -> %s\n", indent, "", node, TermName(n.Term), text);
    if (n.Edge == 0) Nodes(n.Next, indent + 2);
  }
}

void Views(int32_t view, int indent) {
  for (; view != 0; view = gLang->Views[view].Altr) {
    printf("%*s%s\n", indent, "", TermName(gLang->Views[view].Term));
    Views(gLang->Views[view].Next, indent + 2);
  }
}

// Walks an edge tree and prints the decision tree of every list that has one.
void Forest(int32_t edge, int32_t root, const char* path) {
  if (root != 0) {
    printf(" at %s:\n", path[0] ? path : "(top)");
    Nodes(root, 3);
  }
  for (int32_t e = edge; e != 0; e = gLang->Edges[e].Altr) {
    char text[128], sub[2048];
    EdgeText(e, text, sizeof text);
    snprintf(sub, sizeof sub, "%s%s%s", path, path[0] ? " " : "", text);
    Forest(gLang->Edges[e].Next, gLang->Edges[e].Node, sub);
  }
}

// ---- C++ tables: each list of a tree is a contiguous run of a flat array ----

// Lays out the list starting at `node` at the end of `rows` (children after it); returns the
// index of the list's first row.
int FlatNodes(std::vector<std::string>& rows, int32_t node) {
  std::vector<int32_t> list;
  for (; node != 0; node = gLang->Nodes[node].Altr) list.push_back(node);
  int first = static_cast<int>(rows.size());
  rows.resize(rows.size() + list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const Node& n = gLang->Nodes[list[i]];
    int child = -1, count = 0;
    if (n.Edge == 0 && n.Next != 0) {
      child = FlatNodes(rows, n.Next);
      for (int32_t c = n.Next; c != 0; c = gLang->Nodes[c].Altr) ++count;
    }
    char text[128], row[256];
    EdgeText(n.Edge, text, sizeof text);
    snprintf(row, sizeof row, "    {%d, %d, %d, %d, %d},  // %s -> %s", list[i], n.Term, n.Edge,
             child, count, TermName(n.Term), text);
    rows[first + i] = row;
  }
  return first;
}

int FlatViews(std::vector<std::string>& rows, int32_t view) {
  std::vector<int32_t> list;
  for (; view != 0; view = gLang->Views[view].Altr) list.push_back(view);
  int first = static_cast<int>(rows.size());
  rows.resize(rows.size() + list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const View& v = gLang->Views[list[i]];
    int child = -1, count = 0;
    if (v.Next != 0) {
      child = FlatViews(rows, v.Next);
      for (int32_t c = v.Next; c != 0; c = gLang->Views[c].Altr) ++count;
    }
    char row[256];
    snprintf(row, sizeof row, "    {%d, %d, %d},  // %s", v.Term, child, count, TermName(v.Term));
    rows[first + i] = row;
  }
  return first;
}

int ListLength(int32_t node) {
  int n = 0;
  for (; node != 0; node = gLang->Nodes[node].Altr) ++n;
  return n;
}

void EmitTree(const char* prefix, const std::string& name, const char* where, int32_t root) {
  std::vector<std::string> rows;
  FlatNodes(rows, root);
  printf("// %s\nstatic const DNode k%sTree%s[] = {\n", where, prefix, name.c_str());
  for (const std::string& r : rows) printf("%s\n", r.c_str());
  printf("};\n");
  printf("static const DTree k%s%s = {k%sTree%s, %d};\n\n", prefix, name.c_str(), prefix,
         name.c_str(), ListLength(root));
}

void EmitForest(const char* prefix, const char* nont, int32_t edge, int32_t root,
                const std::string& path, const std::string& tag) {
  if (root != 0) {
    std::string name = std::string(nont) + tag;
    std::string where = std::string(nont) + (tag.rfind("_Rec", 0) == 0 ? ", recursive tree" : "") +
                        (path.empty() ? ", top list" : ", after " + path);
    EmitTree(prefix, name, where.c_str(), root);
  }
  for (int32_t e = edge; e != 0; e = gLang->Edges[e].Altr) {
    char text[128];
    EdgeText(e, text, sizeof text);
    EmitForest(prefix, nont, gLang->Edges[e].Next, gLang->Edges[e].Node,
               path + (path.empty() ? "" : " ") + text,
               (tag.rfind("_Rec", 0) == 0 ? "_Rec" : "") + std::string("_E") + std::to_string(e));
  }
}

void EmitHeader(const char* prefix) {
  printf("// Decision trees and DLRF views as the analysis numbers them, for the reference\n");
  printf("// translators' trace lines. Written by bench_nodemap -h; do not edit.\n");
  printf("#pragma once\n#include \"refs/trace.h\"\n\n");
  // Kept as written, so that run.sh can compare it with a fresh one byte for byte.
  printf("// clang-format off\n");
  printf("static const char* const k%sTermNames[] = {\"\"", prefix);
  for (int32_t t = 1; t <= gLang->Terminals.Last; ++t) printf(", \"%s\"", TermName(t));
  printf("};\nconstexpr int k%sTermCount = %d;\n", prefix, gLang->Terminals.Last + 1);
  printf("enum : int32_t {\n");
  for (int32_t t = 1; t <= gLang->Terminals.Last; ++t) printf("  T_%s = %d,\n", TermName(t), t);
  printf("};\n\n");
  for (int32_t i = 1; i <= gLang->Nonterminals.Last; ++i) {
    const NontEntry& n = gLang->Nonterminals[i];
    EmitForest(prefix, n.Name, n.EdgeRoot, n.NodeRoot, "", "");
    if (n.RecEdgeRoot != 0) {
      EmitForest(prefix, n.Name, n.RecEdgeRoot, n.RecNodeRoot, "", "_Rec");
      std::vector<std::string> rows;
      FlatViews(rows, n.DLRF);
      printf("// DLRF of %s\nstatic const VNode k%sViewRows%s[] = {\n", n.Name, prefix, n.Name);
      for (const std::string& r : rows) printf("%s\n", r.c_str());
      int top = 0;
      for (int32_t v = n.DLRF; v != 0; v = gLang->Views[v].Altr) ++top;
      printf("};\nstatic const VTree k%sDlrf%s = {k%sViewRows%s, %d};\n\n", prefix, n.Name, prefix,
             n.Name, top);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* prefix = nullptr;
  if (argc == 4 && strcmp(argv[1], "-h") == 0) {
    prefix = argv[2];
  } else if (argc != 2) {
    fprintf(stderr, "usage: %s [-h <prefix>] <langfile>\n", argv[0]);
    return 2;
  }
  Context* ctx = ContextNew();
  if (ctx == nullptr) return 1;
  LanguageHandle h = 0;
  Status st = LangLoad(*ctx, h, argv[argc - 1], "");
  ConFlush(ctx->Main.Con);
  if (st != kOk) {
    fprintf(stderr, "loading failed with status %d\n", st);
    return 1;
  }
  gLang = LangGet(*ctx, h);
  if (prefix != nullptr) {
    EmitHeader(prefix);
    printf("// clang-format on\n");
    ContextFree(ctx);
    return 0;
  }
  printf("terminals:");
  for (int32_t t = 1; t <= gLang->Terminals.Last; ++t) printf(" %d=%s", t, TermName(t));
  printf("\n");
  for (int32_t i = 1; i <= gLang->Nonterminals.Last; ++i) {
    const NontEntry& n = gLang->Nonterminals[i];
    printf("%s:\n", n.Name);
    Forest(n.EdgeRoot, n.NodeRoot, "");
    if (n.RecEdgeRoot != 0) {
      printf(" recursive:\n");
      Forest(n.RecEdgeRoot, n.RecNodeRoot, "");
      printf(" DLRF:\n");
      Views(n.DLRF, 3);
    }
  }
  ContextFree(ctx);
  return 0;
}
