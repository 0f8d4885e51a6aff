// The memory of the view walks follows the views they make, not the Views capacity: views that
// grow combinatorially (S ::= (a)[Q1](z), Qi ::= [Oi][Q(i+1)], Oi ::= (Ti) / Oi ::=, 100 items,
// lookahead 5) fill any capacity, and learning ends with 15. The learning runs in a child
// process, whose peak resident memory getrusage reports.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/support.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUILLOP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLOP_SANITIZED 1
#endif
#endif

namespace {

std::string GrowingViews(int views) {
  std::string text =
      "[Language]\nStartingSymbol = S\nEofName = eoi\nLookahead = 5\nTerminals = 110\n"
      "Nonterminals = 210\nProductions = 310\nEdges = 5000\nNodes = 10\nViews = " +
      std::to_string(views) + "\n[Terminals]\na\nz\n";
  for (int i = 1; i <= 100; ++i) text += "T" + std::to_string(i) + "\n";
  text += "eoi\n[Nonterminals]\nS\n";
  for (int i = 1; i <= 100; ++i) text += "O" + std::to_string(i) + "\nQ" + std::to_string(i) + "\n";
  text += "[Productions]\nS ::= (a)[Q1](z)\n";
  for (int i = 1; i <= 100; ++i) {
    const std::string n = std::to_string(i);
    text += "Q" + n + " ::= [O" + n + "]" + (i < 100 ? "[Q" + std::to_string(i + 1) + "]" : "") +
            "\nO" + n + " ::= (T" + n + ")\nO" + n + " ::=\n";
  }
  return text + "[Keywords]\n";
}

// The status of learning `text` in a child process, and the child's peak memory in kB.
void LearnInChild(const std::string& text, int& status, long& peakKb) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    LoadedLanguage l(text);
    _exit(l.St);
  }
  int wstatus = 0;
  rusage usage{};
  ASSERT_EQ(wait4(pid, &wstatus, 0, &usage), pid);
  ASSERT_TRUE(WIFEXITED(wstatus));
  status = WEXITSTATUS(wstatus);
  peakKb = usage.ru_maxrss;
}

TEST(MemoMemory, FollowsTheViewsMadeNotTheCapacity) {
#ifdef QUILLOP_SANITIZED
  GTEST_SKIP() << "the sanitizer's own memory hides the measure";
#endif
  // A million views take 12 MB; the run may take a small multiple of that (it took 600 MB
  // while the memo kept a slot for every walk met twice, and those follow the capacity).
  int status = 0;
  long kb = 0;
  LearnInChild(GrowingViews(1000000), status, kb);
  EXPECT_EQ(status, kTooManyViews);
  EXPECT_LT(kb, 160000);
}

}  // namespace
