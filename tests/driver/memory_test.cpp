// Value texts: copies with their lengths, recycled blocks, and long texts.
#include "driver/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

TEST(Texts, CopyKeepsBytesAndLength) {
  const std::string cases[] = {"",
                               "a",
                               "abc",
                               std::string(200, 'x'),
                               std::string(239, 'y'),
                               std::string(240, 'z'),
                               std::string(5000, 'w')};
  for (const std::string& want : cases) {
    char* t = TextNew(TestSession().Texts, want.data(), want.size());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(t), want);
    EXPECT_EQ(TextLen(t), want.size());
    EXPECT_EQ(t[want.size()], '\0');
    // A text is only said to have room past its bytes when its block is that large.
    if (TextRoomy(t, 32)) {
      EXPECT_LT(want.size(), kTextBlock - sizeof(TextHeader));
    }
    TextFree(TestSession().Texts, t);
  }
  TextFree(TestSession().Texts, nullptr);
  TextPoolRelease(TestSession().Texts);
}

// Freed blocks are used again and never hand out a text that is still alive.
TEST(Texts, RecycledBlocksStayApart) {
  for (int round = 0; round < 3; ++round) {
    std::vector<std::pair<char*, std::string>> live;
    for (int i = 0; i < 300; ++i) {
      std::string s = std::to_string(round) + ":" + std::to_string(i);
      live.emplace_back(TextNew(TestSession().Texts, s.data(), s.size()), s);
      ASSERT_NE(live.back().first, nullptr);
    }
    for (size_t i = 0; i < live.size(); i += 2) {
      TextFree(TestSession().Texts, live[i].first);
      live[i].first = nullptr;
    }
    std::vector<char*> fresh;
    for (int i = 0; i < 200; ++i) fresh.push_back(TextNew(TestSession().Texts, "new", 3));
    for (const auto& [text, want] : live) {
      if (text != nullptr) {
        EXPECT_EQ(std::string(text), want);
      }
    }
    for (char* t : fresh) {
      EXPECT_STREQ(t, "new");
      TextFree(TestSession().Texts, t);
    }
    for (const auto& [text, want] : live) TextFree(TestSession().Texts, text);
  }
  TextPoolRelease(TestSession().Texts);
}

}  // namespace
