// Times phase "LangLearn" of a language file in its two parts: reading the file, and the
// grammar analysis that closing the [Productions] section runs (follow trees, lookahead views,
// decision trees and the kind test). The file must end with the header that closes
// [Productions]; the tool reads the file without that line, so that the section stays open,
// and then runs the analysis itself. Prints, as medians of the repeats:
//
//   <read s> <analysis s> <edges> <views> <nodes> <productions>
//
//   bench_learn <langfile> [repeats]
//
// What the loader prints is discarded; a failure ends the tool with its status.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "driver/console.h"
#include "driver/files.h"
#include "driver/language.h"
#include "langfile/langfile.h"

namespace {

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s <langfile> [repeats]\n", argv[0]);
    return 2;
  }
  int repeats = argc > 2 ? atoi(argv[2]) : 3;
  if (repeats < 1) repeats = 1;
  FILE* f = fopen(argv[1], "rb");
  if (f == nullptr) {
    perror(argv[1]);
    return 3;
  }
  std::string text;
  char chunk[1 << 16];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
  fclose(f);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  size_t last = text.rfind('\n');
  if (last == std::string::npos || text[last + 1] != '[') {
    fprintf(stderr, "%s: %s does not end with a section header\n", argv[0], argv[1]);
    return 2;
  }
  text.resize(last + 1);

  Context* ctx = ContextNew();
  if (ctx == nullptr) return 1;
  FILE* devnull = fopen("/dev/null", "w");
  if (devnull != nullptr) ConSetSink(ctx->Main.Con, devnull);
  std::vector<double> reads, analyses;
  int32_t edges = 0, views = 0, nodes = 0, prods = 0;
  for (int r = 0; r < repeats; ++r) {
    ByteReader in;
    ReaderOpenMem(in, text.data(), text.size());
    LanguageHandle h = 0;
    double t0 = Now();
    Status st = LangLoadFrom(*ctx, h, in, "");
    double t1 = Now();
    if (st == kOk) st = ProdLeave(*ctx, h);
    double t2 = Now();
    ConFlush(ctx->Main.Con);
    if (st != kOk) {
      fprintf(stderr, "%s: %s failed with status %d\n", argv[0], argv[1], st);
      return st;
    }
    const Language* lang = LangGet(*ctx, h);
    edges = lang->Edges.Last;
    views = lang->Views.Last;
    nodes = lang->Nodes.Last;
    prods = lang->Productions.Last;
    LangFree(*ctx, h);
    reads.push_back(t1 - t0);
    analyses.push_back(t2 - t1);
  }
  printf("%.6f %.6f %d %d %d %d\n", Median(reads), Median(analyses), edges, views, nodes, prods);
  ContextFree(ctx);
  return 0;
}
