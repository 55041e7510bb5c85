// Ctrl+F4 inserts the next medium into drive A:, whichever window has the
// focus (a disk change of the base services, as in a DOS emulator).
#include "pmwin_fixture.h"

#include <cstdlib>

namespace {

// Drive A: holds two media (set before the machine is first used).
const bool kDrives = [] {
  setenv("OS2_DRIVES", "A=" MEDIA "/disk1|" MEDIA "/disk2", 1);
  return true;
}();

using PmKeys = PmTest;

TEST_F(PmKeys, CtrlF4InsertsTheNextMediumIntoDriveA) {
  LoadMain();
  ASSERT_EQ(Os2QueryMedium('A'), 0u);
  Keys("C-F4");
  EXPECT_EQ(Os2QueryMedium('A'), 1u);
  Keys("Tab\nC-F4");
  EXPECT_EQ(Os2QueryMedium('A'), 0u) << "after the last medium comes the first";
  EXPECT_EQ(Count(WM_CHAR), 1) << "only the Tab reached a window";
}

}  // namespace
