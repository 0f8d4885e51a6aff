// Decision trees drawn as SVG: laid out by Graphviz's libraries when the program is built with
// their headers and the libraries open at run time, otherwise by a simple layout of this program's
// own (leaves side by side, each parent centred over its children).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/status.h"

// A tree to draw, its nodes in preorder: node 0 is the root, Parent[i] < i for every other.
struct TreeDrawing {
  std::vector<int32_t> Parent;
  std::vector<std::string> Label;  // raw texts; escaped when drawn
  std::vector<char> Class;         // 0 plain, 1 a node that decides, 2 highlighted
};

// What lays out the trees of one report (a Graphviz context, or nothing).
struct TreeLayout;

// Opens a layout; 1 without memory. `graphviz` false asks for the simple layout.
Status TreeLayoutOpen(TreeLayout*& layout, bool graphviz);
void TreeLayoutClose(TreeLayout* layout);
// Whether trees are laid out by Graphviz's libraries.
bool TreeLayoutGraphviz(const TreeLayout* layout);
// Whether Graphviz lays out trees: the program was built with its headers and its libraries
// load (they are opened on the first call, once per process).
bool TreeGraphvizAvailable();
// Whether Graphviz's libraries open under these names and have every function the layout
// calls; they are closed again. False in a build without Graphviz.
bool TreeGraphvizLoads(const char* gvcLibrary, const char* cgraphLibrary);
// Appends the drawing of `tree` as an <svg> element.
Status TreeSvg(TreeLayout* layout, const TreeDrawing& tree, std::string& out);
