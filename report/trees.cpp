#include "report/trees.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "report/text.h"

#ifdef QUILLOP_GRAPHVIZ
#include <dlfcn.h>
#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>
#endif

struct TreeLayout {
  void* Gvc;  // the shared Graphviz context (SharedGraphviz*), nullptr for the simple layout
};

#ifdef QUILLOP_GRAPHVIZ
// Graphviz's libraries, opened when the first report asks for a layout rather than linked, so
// that a run without --report does not load them; the functions the layout calls, looked up
// by name with the types of Graphviz's headers.
struct GraphvizApi {
  void* GvcLib;
  void* CgraphLib;
  decltype(&gvContext) Context;
  decltype(&gvLayout) Layout;
  decltype(&gvRenderData) RenderData;
  decltype(&gvFreeRenderData) FreeRenderData;
  decltype(&gvFreeLayout) FreeLayout;
  decltype(&agopen) Open;
  decltype(&agclose) Close;
  decltype(&agattr) Attr;
  decltype(&agnode) Node;
  decltype(&agedge) Edge;
  decltype(&agsafeset) SafeSet;
  Agdesc_t* Directed;
};
#endif

namespace {

const char* const kFill[] = {"#ffffff", "#e3f2e1", "#ffd6d1"};

// ---- The simple layout ----

constexpr int kCharW = 66;  // tenths of a pixel per character at 11px
constexpr int kNodeH = 22;
constexpr int kLevelH = 44;
constexpr int kSpace = 10;

int LabelWidth(const std::string& label) {
  return static_cast<int>((TextColumns(label.data(), label.size()) * kCharW + 9) / 10) + 12;
}

Status SimpleSvg(const TreeDrawing& t, std::string& out) {
  size_t n = t.Parent.size();
  std::vector<int> width(n), own(n), depth(n, 0), x(n, 0), childSum(n, 0), next(n, 0);
  for (size_t i = 1; i < n; ++i) depth[i] = depth[static_cast<size_t>(t.Parent[i])] + 1;
  // Children come after their parent in preorder: from the back, every subtree is complete.
  for (size_t i = n; i-- > 0;) {
    own[i] = LabelWidth(t.Label[i]);
    width[i] = std::max(own[i], childSum[i] > 0 ? childSum[i] - kSpace : 0);
    if (i > 0) childSum[static_cast<size_t>(t.Parent[i])] += width[i] + kSpace;
  }
  // From the front: each subtree gets its width, its children centred as a row inside it.
  int maxDepth = 0;
  for (size_t i = 0; i < n; ++i) {
    maxDepth = std::max(maxDepth, depth[i]);
    if (i > 0) {
      size_t p = static_cast<size_t>(t.Parent[i]);
      x[i] = next[p];
      next[p] += width[i] + kSpace;
    }
    int row = childSum[i] > 0 ? childSum[i] - kSpace : 0;
    next[i] = x[i] + (width[i] - row) / 2;
  }
  int w = width.empty() ? 0 : width[0] + 8;
  int h = maxDepth * kLevelH + kNodeH + 8;
  char buf[256];
  snprintf(buf, sizeof buf,
           "<svg class=\"tree\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
           "viewBox=\"0 0 %d %d\">",
           w, h, w, h);
  out += buf;
  auto centre = [&](size_t i) { return 4 + x[i] + width[i] / 2; };
  for (size_t i = 1; i < n; ++i) {
    size_t p = static_cast<size_t>(t.Parent[i]);
    snprintf(buf, sizeof buf, "<path d=\"M%d %dL%d %d\"/>", centre(p),
             depth[p] * kLevelH + 4 + kNodeH, centre(i), depth[i] * kLevelH + 4);
    out += buf;
  }
  for (size_t i = 0; i < n; ++i) {
    int c = t.Class[i] >= 0 && t.Class[i] <= 2 ? t.Class[i] : 0;
    snprintf(buf, sizeof buf,
             "<g class=\"k%d\"><rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" rx=\"4\" "
             "fill=\"%s\"/><text x=\"%d\" y=\"%d\">",
             c, centre(i) - own[i] / 2, depth[i] * kLevelH + 4, own[i], kNodeH, kFill[c], centre(i),
             depth[i] * kLevelH + 19);
    out += buf;
    HtmlAppend(out, t.Label[i]);
    out += "</text></g>";
  }
  out += "</svg>";
  return kOk;
}

#ifdef QUILLOP_GRAPHVIZ

// Copies Graphviz's SVG without its comments and <title> elements, which name the graph's
// internal nodes and would only show as tooltips.
void AppendLean(std::string& out, const char* p, const char* end) {
  while (p < end) {
    const char* skip = nullptr;
    const char* until = nullptr;
    const char* lt = static_cast<const char*>(memchr(p, '<', static_cast<size_t>(end - p)));
    if (lt == nullptr) break;
    if (strncmp(lt, "<!--", 4) == 0) {
      skip = lt, until = strstr(lt, "-->");
      if (until != nullptr) until += 3;
    } else if (strncmp(lt, "<title>", 7) == 0) {
      skip = lt, until = strstr(lt, "</title>");
      if (until != nullptr) until += 8;
    }
    if (skip == nullptr || until == nullptr || until > end) {
      out.append(p, static_cast<size_t>(lt + 1 - p));
      p = lt + 1;
      continue;
    }
    out.append(p, static_cast<size_t>(skip - p));
    p = until;
    if (p < end && *p == '\n') ++p;
  }
  out.append(p, static_cast<size_t>(end - p));
}

char* Chars(const char* s) {
  return const_cast<char*>(s);
}

Status GraphvizSvg(const GraphvizApi& gv, GVC_t* gvc, const TreeDrawing& t, std::string& out) {
  Agraph_t* g = gv.Open(Chars("tree"), *gv.Directed, nullptr);
  if (g == nullptr) return kNoMemory;
  gv.Attr(g, AGRAPH, Chars("nodesep"), Chars("0.15"));
  gv.Attr(g, AGRAPH, Chars("ranksep"), Chars("0.3"));
  gv.Attr(g, AGNODE, Chars("shape"), Chars("box"));
  gv.Attr(g, AGNODE, Chars("style"), Chars("filled"));
  gv.Attr(g, AGNODE, Chars("fillcolor"), Chars(kFill[0]));
  gv.Attr(g, AGNODE, Chars("fontname"), Chars("monospace"));
  gv.Attr(g, AGNODE, Chars("fontsize"), Chars("10"));
  gv.Attr(g, AGNODE, Chars("height"), Chars("0.3"));
  gv.Attr(g, AGEDGE, Chars("arrowsize"), Chars("0.5"));
  std::vector<Agnode_t*> nodes(t.Parent.size());
  std::string label;
  char name[24];
  for (size_t i = 0; i < nodes.size(); ++i) {
    snprintf(name, sizeof name, "n%zu", i);
    nodes[i] = gv.Node(g, name, 1);
    label.clear();
    DotAppend(label, t.Label[i].data(), t.Label[i].size(), false);
    gv.SafeSet(nodes[i], Chars("label"), Chars(label.c_str()), Chars(""));
    int c = t.Class[i] >= 0 && t.Class[i] <= 2 ? t.Class[i] : 0;
    if (c != 0) gv.SafeSet(nodes[i], Chars("fillcolor"), Chars(kFill[c]), Chars(kFill[0]));
    if (i > 0) gv.Edge(g, nodes[static_cast<size_t>(t.Parent[i])], nodes[i], nullptr, 1);
  }
  Status st = kOk;
  if (gv.Layout(gvc, g, "dot") != 0) {
    st = kNoMemory;
  } else {
    char* data = nullptr;
    unsigned int len = 0;
    if (gv.RenderData(gvc, g, "svg", &data, &len) != 0 || data == nullptr) {
      st = kNoMemory;
    } else {
      // Only the <svg> element: the XML prolog and the doctype do not belong inside a page.
      const char* svg = strstr(data, "<svg");
      if (svg == nullptr) {
        st = kNoMemory;
      } else {
        AppendLean(out, svg, data + len);
      }
      gv.FreeRenderData(data);
    }
    gv.FreeLayout(gvc, g);
  }
  gv.Close(g);
  return st;
}

// Graphviz's libraries keep state of their own across contexts (the text-layout plugin
// remembers the last font by a pointer into the context that measured it, so a context freed
// and a new one made read freed memory) and are not safe on several threads. So the process
// has one context, made on first use and kept to the end, and one layout runs at a time.
// The libraries are opened by the first report that asks for them, under the same lock; when
// one does not open or lacks a function, every report uses the simple layout.
struct SharedGraphviz {
  GraphvizApi Api;
  GVC_t* Gvc;
  bool Tried;
  std::mutex Lock;
};

void GraphvizUnload(GraphvizApi& api) {
  if (api.CgraphLib != nullptr) dlclose(api.CgraphLib);
  if (api.GvcLib != nullptr) dlclose(api.GvcLib);
  api = GraphvizApi{};
}

template <typename F>
bool Find(void* lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(dlsym(lib, name));
  return fn != nullptr;
}

bool GraphvizLoad(GraphvizApi& api, const char* gvcName, const char* cgraphName) {
  api = GraphvizApi{};
  api.CgraphLib = dlopen(cgraphName, RTLD_NOW | RTLD_LOCAL);
  if (api.CgraphLib != nullptr) api.GvcLib = dlopen(gvcName, RTLD_NOW | RTLD_LOCAL);
  void* gvc = api.GvcLib;
  void* cg = api.CgraphLib;
  bool ok = gvc != nullptr && Find(gvc, "gvContext", api.Context) &&
            Find(gvc, "gvLayout", api.Layout) && Find(gvc, "gvRenderData", api.RenderData) &&
            Find(gvc, "gvFreeRenderData", api.FreeRenderData) &&
            Find(gvc, "gvFreeLayout", api.FreeLayout) && Find(cg, "agopen", api.Open) &&
            Find(cg, "agclose", api.Close) && Find(cg, "agattr", api.Attr) &&
            Find(cg, "agnode", api.Node) && Find(cg, "agedge", api.Edge) &&
            Find(cg, "agsafeset", api.SafeSet) && Find(cg, "Agdirected", api.Directed);
  if (!ok) GraphvizUnload(api);
  return ok;
}

// The shared context, with the libraries opened on the first call; nullptr when they do not
// load.
SharedGraphviz* Shared() {
  static SharedGraphviz shared{};
  std::lock_guard<std::mutex> hold(shared.Lock);
  if (!shared.Tried) {
    shared.Tried = true;
    if (GraphvizLoad(shared.Api, QUILLOP_GVC_LIBRARY, QUILLOP_CGRAPH_LIBRARY)) {
      shared.Gvc = shared.Api.Context();
    }
  }
  return shared.Gvc != nullptr ? &shared : nullptr;
}

#endif

}  // namespace

Status TreeLayoutOpen(TreeLayout*& layout, bool graphviz) {
  layout = new (std::nothrow) TreeLayout{nullptr};
  if (layout == nullptr) return kNoMemory;
#ifdef QUILLOP_GRAPHVIZ
  if (graphviz) layout->Gvc = Shared();
#else
  (void)graphviz;
#endif
  return kOk;
}

void TreeLayoutClose(TreeLayout* layout) {
  delete layout;
}

bool TreeLayoutGraphviz(const TreeLayout* layout) {
  return layout != nullptr && layout->Gvc != nullptr;
}

bool TreeGraphvizAvailable() {
#ifdef QUILLOP_GRAPHVIZ
  return Shared() != nullptr;
#else
  return false;
#endif
}

bool TreeGraphvizLoads(const char* gvcLibrary, const char* cgraphLibrary) {
#ifdef QUILLOP_GRAPHVIZ
  GraphvizApi api;
  bool ok = GraphvizLoad(api, gvcLibrary, cgraphLibrary);
  GraphvizUnload(api);
  return ok;
#else
  (void)gvcLibrary;
  (void)cgraphLibrary;
  return false;
#endif
}

Status TreeSvg(TreeLayout* layout, const TreeDrawing& tree, std::string& out) {
  if (tree.Parent.empty()) return kOk;
#ifdef QUILLOP_GRAPHVIZ
  if (layout != nullptr && layout->Gvc != nullptr) {
    SharedGraphviz& shared = *static_cast<SharedGraphviz*>(layout->Gvc);
    std::lock_guard<std::mutex> hold(shared.Lock);
    return GraphvizSvg(shared.Api, shared.Gvc, tree, out);
  }
#else
  (void)layout;
#endif
  return SimpleSvg(tree, out);
}
