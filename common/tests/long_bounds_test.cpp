// The bound of what a LONG says: every value it lets through comes back
// whole from the cast to LONG, and none past 2^31 - 1 gets through, however
// far past (2^32 + 1 is 1 once cut to 32 bits).
#include "LongBounds.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(LongBounds, LetsThroughWhatTheCastKeepsAndNothingElse) {
  const struct {
    uint64_t value;
    bool fits;
  } cases[] = {
      {0, true},
      {1, true},
      {(uint64_t{1} << 31) - 1, true},
      {uint64_t{1} << 31, false},
      {(uint64_t{1} << 32) - 1, false},
      {uint64_t{1} << 32, false},
      {(uint64_t{1} << 32) + 1, false},
      {UINT64_MAX, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(FitsLong(c.value), c.fits);
    EXPECT_EQ(c.fits, LONG(c.value) >= 0 && uint64_t(LONG(c.value)) == c.value)
        << "the bound and the cast disagree";
  }
}

}  // namespace
