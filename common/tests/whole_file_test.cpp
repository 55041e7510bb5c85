// WriteFileWhole on a machine: a new file, one replaced, one whose name
// ends in the scratch file's mark, a write that fails, and a target the
// process holds open.
#include "WholeFile.h"
#include "machine_fixture.h"

namespace {

using WholeFile = MachineTest;

TEST_F(WholeFile, TheTargetHoldsTheNewBytesOrIsAsItWas) {
  const struct {
    const char* target;
    const char* existing;  // the target's bytes before, or nullptr for none
    const char* fault;
    bool heldOpen;
    APIRET rc;
    const char* scratch;  // the scratch file, gone afterwards
  } cases[] = {
      {"C:\\NEW.TXT", nullptr, "", false, NO_ERROR, "NEW.TX~"},
      {"C:\\OLD.TXT", "old bytes", "", false, NO_ERROR, "OLD.TX~"},
      {"C:\\OLD.TXT", "old bytes", "DosWrite:112:1", false, ERROR_DISK_FULL, "OLD.TX~"},
      // Its scratch file is not the target itself, which a failed write would lose.
      {"C:\\OLD.TX~", "old bytes", "DosWrite:112:1", false, ERROR_DISK_FULL, "OLD.TX$"},
      {"C:\\OLD.TX~", "old bytes", "", false, NO_ERROR, "OLD.TX$"},
      {"C:\\HELD.TXT", "old bytes", "", true, ERROR_SHARING_VIOLATION, "HELD.TX~"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + c.fault);
    Fault(c.fault);
    const fs::path host = Host(c.target);
    if (c.existing) Write(host, c.existing);
    HFILE held = 0;
    ULONG action = 0;
    if (c.heldOpen) {
      ASSERT_EQ(DosOpen(c.target, &held, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                        OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr), 0u);
    }
    EXPECT_EQ(WriteFileWhole(c.target, "new", 3), c.rc);
    EXPECT_EQ(Read(host), c.rc == NO_ERROR ? "new" : c.existing);
    EXPECT_FALSE(fs::exists(host.parent_path() / c.scratch));
    if (c.heldOpen) {
      EXPECT_EQ(DosClose(held), 0u);
    }
  }
}

}  // namespace
