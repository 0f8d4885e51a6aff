/*
 * Draws the edges of one nonterminal as an SVG syntax diagram in two passes. Builder first walks
 * the edge lists and measures each element from its parts, so the size of the picture is known
 * before any of it is written. Painter then descends from the top element and gives each part its
 * pixel position. Both passes rely on the Rails vector and the same spacing constants, so a change
 * to a sum in Builder needs the matching change in Painter. A bad edge link is found in the first
 * pass, before anything is appended to the output.
 */
#include "report/railroad.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "report/text.h"

namespace {

// Sizes in pixels; texts are set in a 12px monospace font of about 7.3px per character.
constexpr int kCharW = 73;  // tenths of a pixel
constexpr int kBoxHalf = 12;
// Must not be less than kR: the bypass of a loop bends away from the track within kR pixels. Over
// a body of end boxes alone its upright runs from y - 8 to y - 9, just 1 pixel.
constexpr int kEndHalf = 9;
constexpr int kGap = 10;  // between the items of a sequence
constexpr int kRow = 8;   // between the branches of a choice
constexpr int kR = 8;     // radius of the track's bends
constexpr int kMargin = 12;
// Deeper than any production line can nest its items; guards a damaged record.
constexpr int kDepthMax = 400;

enum RailKind { kRailBox, kRailSeq, kRailChoice, kRailLoop };

// One element of the diagram: a box for an edge, or a sequence, choice or loop of parts. An
// element is entered on the left and left on the right at its track line; Up and Down are its
// extent above and below that line.
struct Rail {
  RailKind Kind;
  int32_t Edge;  // kRailBox: the edge drawn
  // Indices into Builder::Rails rather than pointers, because that vector moves its elements as it
  // grows. In a choice the first part lies on the track line and the others below it.
  std::vector<int> Parts;
  int W, Up, Down;
};

struct Builder {
  const Language& L;
  const std::vector<char>& Marked;
  std::vector<Rail> Rails;
  int32_t Budget;  // edges that may still be visited: a tree visits each at most once
  Status St = kOk;

  int Add(Rail r) {
    Rails.push_back(std::move(r));
    return static_cast<int>(Rails.size()) - 1;
  }

  // Used by Box to measure and by Painter::DrawBox to write, so the box fits its text. Table codes
  // start at 1; a code outside its table shows as a question mark. An end edge with code 7 shows
  // as #7.
  std::string BoxText(int32_t e) const {
    const Edge& edge = L.Edges[e];
    auto name = [](const auto& table, int32_t code) -> std::string {
      return table.Exists() && code >= 1 && code <= table.Last ? table[code].Name : "?";
    };
    switch (edge.WhoAmI) {
      case kTermEdge:
        return name(L.Terminals, edge.Code);
      case kNontEdge:
        return name(L.Nonterminals, edge.Code);
      case kActionEdge:
        return name(L.Actions, edge.Code);
      case kOutTermEdge:
        return name(L.OutTerms, edge.Code);
      case kEndEdge:
        return "#" + std::to_string(edge.Code);
      default:
        return "?";
    }
  }

  int Box(int32_t e) {
    std::string text = BoxText(e);
    int half = L.Edges[e].WhoAmI == kEndEdge ? kEndHalf : kBoxHalf;
    // Rounded up to whole pixels: 5 columns give (365 + 9) / 10 = 37, plus 12 on either side makes
    // 61.
    int w = static_cast<int>((TextColumns(text.data(), text.size()) * kCharW + 9) / 10) + 2 * half;
    return Add(Rail{kRailBox, e, {}, w, half, half});
  }

  int Seq(std::vector<int> parts) {
    if (parts.size() == 1) return parts[0];
    Rail r{kRailSeq, 0, std::move(parts), 0, 0, 0};
    for (size_t i = 0; i < r.Parts.size(); ++i) {
      const Rail& p = Rails[static_cast<size_t>(r.Parts[i])];
      r.W += p.W + (i > 0 ? kGap : 0);
      r.Up = std::max(r.Up, p.Up);
      r.Down = std::max(r.Down, p.Down);
    }
    return Add(std::move(r));
  }

  // The first part stays on the track line, so it alone sets Up; each later one adds its full
  // height and kRow to Down. Two boxes of half height 12 give Up 12 and Down 12 + 8 + 24 = 44. The
  // bends take 2 * kR on each side, hence 4 * kR in the width.
  int Choice(std::vector<int> parts) {
    if (parts.size() == 1) return parts[0];
    Rail r{kRailChoice, 0, std::move(parts), 0, 0, 0};
    int inner = 0;
    for (size_t i = 0; i < r.Parts.size(); ++i) {
      const Rail& p = Rails[static_cast<size_t>(r.Parts[i])];
      inner = std::max(inner, p.W);
      if (i == 0) {
        r.Up = p.Up;
        r.Down = p.Down;
      } else {
        r.Down += kRow + p.Up + p.Down;
      }
    }
    r.W = inner + 4 * kR;
    return Add(std::move(r));
  }

  int Loop(int body) {
    const Rail& b = Rails[static_cast<size_t>(body)];
    // The sizes are read through b before Add, which may move the elements and leave b dangling.
    // Painter runs the two outer tracks kRow beyond the body; the 2 pixels more keep them inside
    // the element's extent.
    Rail r{kRailLoop, 0, {body}, b.W + 4 * kR, b.Up + kRow + 2, b.Down + kRow + 2};
    return Add(std::move(r));
  }

  // The sibling list at `first`: each member followed by the list after it.
  int List(int32_t first, int depth) {
    std::vector<int> members;
    // Altr leads to the next alternative at the same place, Next to what follows this edge.
    // Testing St here makes a failure deep in the recursion end the enclosing loops as well.
    for (int32_t e = first; e != 0 && St == kOk; e = L.Edges[e].Altr) {
      // The range is tested before the edge is read. The budget is shared by all lists of the
      // diagram, so links that form a cycle use it up and end as an error; the depth test
      // separately bounds the recursion.
      if (e < 0 || e > L.Edges.Last || --Budget < 0 || depth > kDepthMax) {
        St = kBadEdgeCode;
        break;
      }
      int box = Box(e);
      int32_t next = L.Edges[e].Next;
      members.push_back(
          next == 0 || L.Edges[e].WhoAmI == kEndEdge ? box : Seq({box, List(next, depth + 1)}));
    }
    // An empty list, or one that failed at its first edge, still yields a valid index: a sequence
    // without size.
    if (members.empty()) members.push_back(Add(Rail{kRailSeq, 0, {}, 0, 0, 0}));
    return Choice(std::move(members));
  }
};

void Printf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Printf(std::string& out, const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // vsnprintf returns the length it wanted, so the count is cut to the 255 characters the buffer
  // holds. Texts of unknown length go through HtmlAppend instead.
  if (n > 0) out.append(buf, static_cast<size_t>(std::min(n, static_cast<int>(sizeof buf) - 1)));
}

void Line(std::string& out, int x1, int y, int x2) {
  if (x2 > x1) Printf(out, "<path d=\"M%d %dH%d\"/>", x1, y, x2);
}

struct Painter {
  const Builder& B;
  std::string& Out;

  void DrawBox(const Rail& r, int x, int y) {
    const Language& L = B.L;
    const Edge& edge = L.Edges[r.Edge];
    // Indexed by the edge kind, as is kRole below, so the entries must keep the order of the
    // kinds. An unknown kind is drawn as an end.
    static const char* const kClass[] = {"", "t", "n", "a", "o", "e"};
    int kind = edge.WhoAmI >= kTermEdge && edge.WhoAmI <= kEndEdge ? edge.WhoAmI : kEndEdge;
    bool marked = static_cast<size_t>(r.Edge) < B.Marked.size() && B.Marked[r.Edge];
    bool link = kind == kNontEdge && edge.Code >= 1 && edge.Code <= L.Nonterminals.Last;
    if (link) Printf(Out, "<a href=\"#n%d\">", static_cast<int>(edge.Code));
    Printf(Out, "<g class=\"%s%s\" data-edge=\"%d\"><title>", kClass[kind], marked ? " hl" : "",
           static_cast<int>(r.Edge));
    if (kind == kEndEdge && L.Productions.Exists() && edge.Code >= 1 &&
        edge.Code <= L.Productions.Last) {
      HtmlAppendZ(Out, L.Productions[edge.Code].Text);
    } else {
      static const char* const kRole[] = {"",       "terminal",        "nonterminal",
                                          "action", "output terminal", "end"};
      Out += kRole[kind];
    }
    Out += "</title>";
    int h = r.Up;
    int rx = kind == kTermEdge || kind == kEndEdge ? h : kind == kActionEdge ? 6 : 0;
    Printf(Out, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" rx=\"%d\"/>", x, y - h, r.W,
           2 * h, rx);
    Printf(Out, "<text x=\"%d\" y=\"%d\">", x + r.W / 2, y + 4);
    std::string text = B.BoxText(r.Edge);
    HtmlAppend(Out, text);
    Out += "</text></g>";
    if (link) Out += "</a>";
  }

  void Draw(int index, int x, int y) {
    const Rail& r = B.Rails[static_cast<size_t>(index)];
    switch (r.Kind) {
      case kRailBox:
        DrawBox(r, x, y);
        break;
      case kRailSeq: {
        int at = x;
        for (size_t i = 0; i < r.Parts.size(); ++i) {
          if (i > 0) {
            Line(Out, at, y, at + kGap);
            at += kGap;
          }
          Draw(r.Parts[i], at, y);
          at += B.Rails[static_cast<size_t>(r.Parts[i])].W;
        }
        Line(Out, at, y, x + r.W);
        break;
      }
      case kRailChoice: {
        int inner = r.W - 4 * kR;
        int right = x + 2 * kR + inner;
        int yi = y;
        for (size_t i = 0; i < r.Parts.size(); ++i) {
          const Rail& p = B.Rails[static_cast<size_t>(r.Parts[i])];
          if (i == 0) {
            Line(Out, x, y, x + 2 * kR);
          } else {
            // The same sum as in Builder::Choice: after a box of half height 12, another such box
            // lies 12 + 8 + 12 = 32 lower. Each branch starts with a box, so the distance is at
            // least 9 + 8 + 9 = 26 and leaves room for two bends of kR.
            yi += B.Rails[static_cast<size_t>(r.Parts[i - 1])].Down + kRow + p.Up;
            Printf(Out, "<path d=\"M%d %da%d %d 0 0 1 %d %dV%da%d %d 0 0 0 %d %d\"/>", x, y, kR, kR,
                   kR, kR, yi - kR, kR, kR, kR, kR);
            Printf(Out, "<path d=\"M%d %da%d %d 0 0 0 %d %dV%da%d %d 0 0 1 %d %d\"/>", right, yi,
                   kR, kR, kR, -kR, y + kR, kR, kR, kR, -kR);
          }
          Draw(r.Parts[i], x + 2 * kR, yi);
          // A branch narrower than the widest one is extended to the common right edge.
          Line(Out, x + 2 * kR + p.W, yi, right);
          if (i == 0) Line(Out, right, y, x + r.W);
        }
        break;
      }
      case kRailLoop: {
        const Rail& b = B.Rails[static_cast<size_t>(r.Parts[0])];
        int end = x + 2 * kR + b.W;
        int over = y - b.Up - kRow;
        int under = y + b.Down + kRow;
        // The bypass above the body, from the entry to the exit, so the loop may be passed without
        // taking it.
        Printf(Out,
               "<path d=\"M%d %da%d %d 0 0 0 %d %dV%da%d %d 0 0 1 %d %dH%da%d %d 0 0 1 %d %dV%d", x,
               y, kR, kR, kR, -kR, over + kR, kR, kR, kR, -kR, end, kR, kR, kR, kR, y - kR);
        Printf(Out, "a%d %d 0 0 0 %d %d\"/>", kR, kR, kR, kR);
        Line(Out, x, y, x + 2 * kR);
        Draw(r.Parts[0], x + 2 * kR, y);
        Line(Out, end, y, x + r.W);
        // The way back below the body, from its right end to its left, for another round.
        Printf(Out,
               "<path class=\"back\" d=\"M%d %da%d %d 0 0 1 %d %dV%da%d %d 0 0 1 %d %dH%d"
               "a%d %d 0 0 1 %d %dV%da%d %d 0 0 1 %d %d\"/>",
               end, y, kR, kR, kR, kR, under - kR, kR, kR, -kR, kR, x + 2 * kR, kR, kR, -kR, -kR,
               y + kR, kR, kR, kR, -kR);
        break;
      }
    }
  }
};

}  // namespace

Status RailDiagram(const Language& lang, int32_t nont, const std::vector<char>& marked,
                   std::string& out) {
  if (!lang.Nonterminals.Exists() || nont < 1 || nont > lang.Nonterminals.Last) {
    return kBadNonterminalCode;
  }
  const NontEntry& n = lang.Nonterminals[nont];
  if (n.EdgeRoot == 0 && n.RecEdgeRoot == 0) {
    out += "<p class=\"none\">No productions.</p>";
    return kOk;
  }
  if (!lang.Edges.Exists()) return kNotAllocated;
  // Last + 1 visits are enough for both lists together, as a tree reaches each edge once at most.
  Builder b{lang, marked, {}, lang.Edges.Last + 1};
  int top = b.List(n.EdgeRoot, 0);
  if (n.RecEdgeRoot != 0) top = b.Seq({top, b.Loop(b.List(n.RecEdgeRoot, 0))});
  // Must come before any drawing: after a failure the elements are incomplete.
  if (b.St != kOk) return b.St;
  const Rail& r = b.Rails[static_cast<size_t>(top)];
  int width = r.W + 2 * kMargin;
  int height = r.Up + r.Down + 2 * kMargin;
  // The track line lies below the top margin and all that rises above it. For a single box of half
  // height 12, y is 24 and the height 48.
  int y = kMargin + r.Up;
  Printf(out,
         "<svg class=\"rail\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
         "viewBox=\"0 0 %d %d\" role=\"img\">",
         width, height, width, height);
  Printf(out, "<path class=\"stop\" d=\"M%d %dv%dM%d %dv%d\"/>", 4, y - 8, 16, width - 4, y - 8,
         16);
  Line(out, 4, y, kMargin);
  Painter{b, out}.Draw(top, kMargin, y);
  Line(out, kMargin + r.W, y, width - 4);
  out += "</svg>";
  return kOk;
}
