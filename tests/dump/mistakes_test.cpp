#include "dump/mistakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ClosestCase {
  const char* Name;
  std::vector<std::string> Candidates;
  std::vector<std::string> Expected;
};

TEST(Mistakes, ClosestNames) {
  const ClosestCase cases[] = {
      {"plsu", {"plus", "minus", "times"}, {"plus"}},
      {"EXPR", {"Term", "Expr"}, {"Expr"}},  // letter case is not a difference
      {"ab", {"xy", "abc"}, {"abc"}},        // short names: one edit at most
      {"ab", {"xyz"}, {}},
      {"Stmt", {"Stmts", "Stm", "Stmt"}, {"Stmts", "Stm"}},  // the name itself is no suggestion
      {"Lookahed", {"Lookahead", "AllAheads"}, {"Lookahead"}},
      {"nmu", {"num", "eoi"}, {"num"}},  // two neighbours swapped count as one edit
      {"q", {}, {}},
  };
  for (const ClosestCase& c : cases) {
    EXPECT_EQ(Closest(c.Name, c.Candidates), c.Expected) << c.Name;
  }
}

}  // namespace
