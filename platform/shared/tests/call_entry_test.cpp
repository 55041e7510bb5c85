// The entry every call of the base services, MMIO, the desktop and the
// session manager shares: OS2_FAULT makes a call answer its fault from the
// N-th use on, and a thread held by DosSuspendThread stops at the call.
#include <os2/doscalls.h>
#include <os2/mmio.h>
#include <os2/pmwp.h>
#include <os2/sesmgr.h>

#include "call_entry_fixture.h"
#include "machine_fixture.h"

#include <functional>

namespace {

HMMIO OpenMemory(char* buffer, LONG size) {
  MMIOINFO info{};
  info.fccIOProc = FOURCC_MEM;
  info.pchBuffer = buffer;
  info.cchBuffer = size;
  return mmioOpen(nullptr, &info, MMIO_READWRITE);
}

class CallEntry : public MachineTest {
 protected:
  void TearDown() override {
    if (file_) mmioClose(file_, 0);
    MachineTest::TearDown();
  }
  char buffer_[16] = "sixteen bytes..";
  HMMIO file_ = 0;
};

// One call of each library, made twice under CALL:CODE:2: the first use
// does the call's work, the second answers the fault (what the call answers
// for a failure, where its answer cannot carry the code).
TEST_F(CallEntry, EachLibrarysCallsAnswerTheirFault) {
  struct Case {
    const char* call;
    ULONG code;
    std::function<ULONG_PTR(int use)> make;
    ULONG_PTR failure;
  };
  const Case cases[] = {
      {"DosCreateDir", 5,
       [](int use) { return (ULONG_PTR)DosCreateDir(use == 1 ? "C:\\FIRST" : "C:\\SECOND", nullptr); },
       5},
      {"mmioQueryFormatCount", 6503,
       [](int) {
         LONG count = 0;
         return (ULONG_PTR)mmioQueryFormatCount(nullptr, &count, 0, 0);
       },
       6503},
      {"mmioRead", 6530,
       [this](int) {
         char data[4];
         return (ULONG_PTR)mmioRead(file_, data, sizeof data);
       },
       (ULONG_PTR)MMIO_ERROR},
      {"mmioStringToFOURCC", 1,
       [](int) { return (ULONG_PTR)mmioStringToFOURCC("GIF", 0); },
       0},
      {"WinQueryObject", 8,
       [](int) { return (ULONG_PTR)WinQueryObject("<WP_DESKTOP>"); },
       NULLHANDLE},
      {"DosStartSession", 8,
       [](int) {
         STARTDATA sd{};  // too short a record: refused, but only once entered
         return (ULONG_PTR)DosStartSession(&sd, nullptr, nullptr);
       },
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Fault(std::string(c.call) + ":" + std::to_string(c.code) + ":2");
    if (!file_) {
      ASSERT_NE(file_ = OpenMemory(buffer_, sizeof buffer_), 0u);
    }
    EXPECT_NE(c.make(1), c.failure) << "the first use is not faulted";
    EXPECT_EQ(c.make(2), c.failure);
    EXPECT_EQ(c.make(3), c.failure) << "and every use after it";
  }
  EXPECT_FALSE(fs::exists(Host("C:\\SECOND"))) << "a faulted call does nothing";
}

// A faulted call on an open MMIO file leaves its code as the file's error,
// as a failed call does; a call OS2_FAULT does not name is not touched.
TEST_F(CallEntry, AFaultOnAnOpenFileIsItsLastError) {
  ASSERT_NE(file_ = OpenMemory(buffer_, sizeof buffer_), 0u);
  Fault("mmioSeek:6531:1,DosOpen:5:1");
  EXPECT_EQ(mmioSeek(file_, 4, SEEK_SET), (LONG)MMIO_ERROR);
  EXPECT_EQ(mmioGetLastError(file_), 6531u);
  char data[4];
  EXPECT_EQ(mmioRead(file_, data, sizeof data), 4);
  EXPECT_EQ(mmioGetLastError(file_), 0u);
}

// A thread that makes nothing but one MMIO call, over and over, is held
// there by DosSuspendThread and goes on when resumed.
TEST_F(CallEntry, AHeldThreadStopsAtAnMmioCall) {
  ASSERT_NE(file_ = OpenMemory(buffer_, sizeof buffer_), 0u);
  const HMMIO file = file_;
  struct Case {
    const char* call;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"mmioSeek", [file] { mmioSeek(file, 0, SEEK_SET); }},
      {"mmioStringToFOURCC", [] { mmioStringToFOURCC("GIF", 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    call_entry::ExpectHeldAtTheCall(c.make);
  }
}

}  // namespace
