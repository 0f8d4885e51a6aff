#include <gtest/gtest.h>

#include "driver/status.h"

TEST(StatusText, BoundsAndNeighbours) {
  EXPECT_STREQ(StatusText(0), "No error");
  EXPECT_STREQ(StatusText(42), "Value too low");
  EXPECT_STREQ(StatusText(43), "Value too high");
  EXPECT_STREQ(StatusText(86), "Internal: Application not finished");
  EXPECT_STREQ(StatusText(87), "Unknown error code");
  EXPECT_STREQ(StatusText(-1), "Unknown error code");
}
