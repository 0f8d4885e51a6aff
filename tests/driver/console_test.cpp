// Number formatting and the console buffer.
#include "driver/console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "support/support.h"

namespace {

struct NumberCase {
  int32_t value;
  const char* text;
};

const NumberCase kNumbers[] = {
    {0, "0"},
    {7, "7"},
    {9, "9"},
    {10, "10"},
    {99, "99"},
    {100, "100"},
    {101, "101"},
    {999, "999"},
    {1000, "1000"},
    {65536, "65536"},
    {1000000000, "1000000000"},
    {INT_MAX, "2147483647"},
    {-1, "-1"},
    {-10, "-10"},
    {-99, "-99"},
    {-100, "-100"},
    {-2147483647, "-2147483647"},
    {INT_MIN, "-2147483648"},
};

// Both forms give the same digits; the padded one may write past them, within its 16 bytes.
TEST(Console, FormatsNumbers) {
  for (const NumberCase& t : kNumbers) {
    char out[12];
    size_t n = FormatInt(t.value, out);
    EXPECT_EQ(std::string(out, n), t.text) << t.value;
    char room[20];
    memset(room, '#', sizeof room);
    size_t m = FormatIntPadded(t.value, room);
    EXPECT_EQ(std::string(room, m), t.text) << t.value;
    EXPECT_EQ(std::string(room + 16, 4), "####") << t.value;  // nothing beyond the 16 bytes
  }
}

// A text padded for the fixed copy goes out exactly, whatever its length (short, around
// either copy size, longer than the padding), also across flushes of the buffer.
TEST(Console, PaddedWritesAcrossTheBufferEnd) {
  for (size_t len : {size_t{1}, size_t{20}, kConSlack / 2, kConSlack / 2 + 1, kConSlack - 1,
                     kConSlack, kConSlack + 1, 3 * kConSlack}) {
    ConsoleCapture capture;
    std::string line(len - 1, static_cast<char>('a' + len % 26));
    line += '\n';
    std::string padded = line + std::string(kConSlack, '?');
    std::string want;
    for (size_t i = 0; i < 2 * kConCap / len + 3; ++i) {
      ConWritePadded(TestCon(), padded.data(), line.size());
      want += line;
    }
    ConFlush(TestCon());
    EXPECT_EQ(capture.Take(), want) << len;
  }
}

// A sink that fails is noted by every way of writing, short or long, and the first reason is
// kept when the console moves on to another sink.
TEST(Console, FailedSinkIsNoted) {
  const std::string big(kConCap + 10, 'b');
  const std::function<void(ConsoleBuffer&)> writes[] = {
      [](ConsoleBuffer& con) { ConPuts(con, "short"); },
      [&](ConsoleBuffer& con) { ConWrite(con, big.data(), big.size()); },
      [&](ConsoleBuffer& con) { ConPrintf(con, "%s", big.c_str()); },
  };
  for (const auto& write : writes) {
    FILE* full = fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    TempFile later;
    FILE* fine = fopen(later.Path().c_str(), "w");
    ASSERT_NE(fine, nullptr);
    auto owned = std::make_unique<ConsoleBuffer>();  // too big for the stack
    ConsoleBuffer& con = *owned;
    ConSetSink(con, full);
    write(con);
    ConFlush(con);
    EXPECT_EQ(con.Error, ENOSPC);
    ConSetSink(con, fine);
    ConPuts(con, "after");
    ConFlush(con);
    EXPECT_EQ(con.Error, ENOSPC);
    EXPECT_EQ(later.Read(), "after");
    fclose(full);
    fclose(fine);
  }
}

// A flush, also on leaving the sink (for another stream or for none), flushes the stream only
// when the console wrote to it: the stream may be written by another thread too (standard
// output, while the translations of many sources run), and flushing that stream's own pieces
// from a translation's thread once gave their failed write the translation's reason.
TEST(Console, AFlushLeavesAStreamItDidNotWriteToAlone) {
  const std::function<void(ConsoleBuffer&)> leaves[] = {
      [](ConsoleBuffer& con) { ConFlush(con); },
      [](ConsoleBuffer& con) { ConDropAll(con); },
      [](ConsoleBuffer& con) { ConSetSink(con, nullptr); },
  };
  // Written whole into the console's buffer, or (longer than a formatting's local room)
  // formatted straight into the stream.
  const std::string printed(700, 'p');
  for (const std::string& held : {std::string(), std::string("mine"), printed}) {
    for (const auto& leave : leaves) {
      TempFile file;
      FILE* shared = fopen(file.Path().c_str(), "w");  // fully buffered
      ASSERT_NE(shared, nullptr);
      auto owned = std::make_unique<ConsoleBuffer>();
      ConsoleBuffer& con = *owned;
      ConSetSink(con, shared);
      ConPuts(con, "a");
      ConFlush(con);            // written and flushed: the stream holds nothing of the console's
      fputs("theirs", shared);  // in the stream's buffer, not the console's
      if (held == printed) {
        ConPrintf(con, "%s", held.c_str());
      } else {
        ConPuts(con, held.c_str());
      }
      leave(con);
      // The console's own text went out, and with it what the stream held before it.
      EXPECT_EQ(file.Read(), !held.empty() ? "atheirs" + held : "a") << held;
      EXPECT_EQ(con.Error, 0);
      fclose(shared);
      EXPECT_EQ(file.Read(), std::string("atheirs") + held);
    }
  }
}

}  // namespace
