// "MEM ": the caller's buffer as a file that never grows.
#include <os2/mmio.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The name is null because the buffer itself is the file. It belongs to the caller and has to
// outlive the handle, as reads and writes go to it directly. Passing 0 for fcc leaves the choice
// of procedure to the manager.
HMMIO OpenMemory(char* buffer, LONG size, ULONG flags = MMIO_READWRITE, FOURCC fcc = FOURCC_MEM) {
  MMIOINFO info{};
  info.fccIOProc = fcc;
  info.pchBuffer = buffer;
  info.cchBuffer = size;
  return mmioOpen(nullptr, &info, flags);
}

enum Op { kSeek, kRead, kWrite };
// One call and what is expected of it. A read or write takes its count from a and ignores b.
struct Step {
  Op op;
  LONG a, b;       // seek: offset, origin; read and write: count
  LONG answer;     // what the call answers
  ULONG error;     // mmioGetLastError afterwards
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  const char* after;  // the 8-byte buffer at the end
};

class MemSteps : public ::testing::TestWithParam<Case> {};

// All steps of a case run on one handle, so the position left by one step is where the next
// begins.
TEST_P(MemSteps, StayWithinTheBuffer) {
  char buffer[8];
  std::memcpy(buffer, "abcdefgh", 8);
  HMMIO h = OpenMemory(buffer, 8);
  ASSERT_NE(h, 0u);
  for (const Step& s : GetParam().steps) {
    char data[16];
    // Writes send these bytes, so an X in the final buffer marks a byte that was written. The 16
    // bytes cover the largest count in the cases, which is 10.
    std::memset(data, 'X', sizeof data);
    LONG answer = s.op == kSeek   ? mmioSeek(h, s.a, s.b)
                  : s.op == kRead ? mmioRead(h, data, s.a)
                                  : mmioWrite(h, data, s.a);
    EXPECT_EQ(answer, s.answer) << GetParam().name;
    // Has to follow its step at once, because the next call sets the error anew.
    EXPECT_EQ(mmioGetLastError(h), s.error) << GetParam().name;
  }
  EXPECT_EQ(std::string(buffer, 8), GetParam().after);
  EXPECT_EQ(mmioClose(h, 0), 0);
}

// The file is 8 bytes long. In the second case, seeking to -2 from the end gives 6, which leaves
// room for 2 bytes: a write of 5 answers 2 with MMIOERR_CANNOTEXPAND, and the next write answers
// 0. A cut read, by contrast, is no error: from 5 a read of 10 answers 3.
INSTANTIATE_TEST_SUITE_P(
    Mem, MemSteps,
    ::testing::Values(
        Case{"read to the end is cut", {{kSeek, 5, SEEK_SET, 5, 0}, {kRead, 10, 0, 3, 0}, {kRead, 4, 0, 0, 0}}, "abcdefgh"},
        Case{"write past the end is cut",
             {{kSeek, -2, SEEK_END, 6, 0}, {kWrite, 5, 0, 2, MMIOERR_CANNOTEXPAND}, {kWrite, 1, 0, 0, MMIOERR_CANNOTEXPAND}},
             "abcdefXX"},
        Case{"seek before the start fails and stays",
             {{kSeek, 3, SEEK_SET, 3, 0}, {kSeek, -4, SEEK_CUR, -1, MMIOERR_SEEK_BEFORE_BEGINNING}, {kRead, 1, 0, 1, 0}},
             "abcdefgh"},
        Case{"seek past the end fails, the end itself is fine",
             {{kSeek, 9, SEEK_SET, -1, MMIOERR_CANNOTSEEK}, {kSeek, 0, SEEK_END, 8, 0}, {kSeek, 1, SEEK_END, -1, MMIOERR_CANNOTSEEK}},
             "abcdefgh"},
        Case{"a bad origin or count fails",
             {{kSeek, 0, 7, -1, MMIOERR_INVALID_PARAMETER}, {kRead, -1, 0, -1, MMIOERR_INVALID_PARAMETER}},
             "abcdefgh"},
        Case{"write in the middle", {{kSeek, 2, SEEK_SET, 2, 0}, {kWrite, 3, 0, 3, 0}, {kSeek, 0, SEEK_CUR, 5, 0}}, "abXXXfgh"}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so "write in the middle" becomes
      // "write_in_the_middle". Case names must still differ after this.
      std::string n = info.param.name;
      for (char& c : n) if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

TEST(Mem, OpenWithoutABufferFails) {
  MMIOINFO info{};
  info.fccIOProc = FOURCC_MEM;
  EXPECT_EQ(mmioOpen(nullptr, &info, MMIO_READ), 0u);
  EXPECT_EQ(info.ulErrorRet, static_cast<ULONG>(MMIOERR_NO_BUFFER_OR_HEADER));
}

TEST(Mem, ABufferWithoutAFourCCIsAMemoryFile) {
  char buffer[4] = {'w', 'x', 'y', 'z'};
  HMMIO h = OpenMemory(buffer, 4, MMIO_READ, 0);
  ASSERT_NE(h, 0u);
  char got[4] = {};
  EXPECT_EQ(mmioRead(h, got, 4), 4);
  EXPECT_EQ(std::memcmp(got, buffer, 4), 0);
  mmioClose(h, 0);

  // Identification follows the same rule without opening anything: a buffer means memory, a name
  // without a buffer means DOS, and with neither the call fails.
  MMIOINFO info{};
  info.pchBuffer = buffer;
  info.cchBuffer = 4;
  FOURCC ss = 0;
  EXPECT_EQ(mmioIdentifyStorageSystem(nullptr, &info, &ss), 0u);
  EXPECT_EQ(ss, FOURCC_MEM);
  EXPECT_EQ(mmioIdentifyStorageSystem(const_cast<PSZ>("C:\\X.GIF"), nullptr, &ss), 0u);
  EXPECT_EQ(ss, FOURCC_DOS);
  EXPECT_NE(mmioIdentifyStorageSystem(nullptr, nullptr, &ss), 0u);
}

TEST(Mem, FilesOfManyThreadsStayApart) {
  // Each thread opens, fills, reads back and closes files of its own while
  // the others do the same: handles never cross.
  std::vector<std::thread> threads;
  // One counter per thread, all allocated before the first thread starts, so the threads write to
  // separate elements and need no lock.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &mismatches] {
      for (int round = 0; round < 200; ++round) {
        char buffer[32];
        HMMIO h = OpenMemory(buffer, sizeof buffer);
        if (!h) { ++mismatches[t]; continue; }
        // Each thread writes its own letter, 'c' for thread 2 for example, so data from another
        // thread's file would show.
        std::string mine(32, static_cast<char>('a' + t));
        mmioWrite(h, mine.data(), 32);
        // The write left the position at 32, the end of the file; without this the read would
        // return 0 bytes.
        mmioSeek(h, 0, SEEK_SET);
        char back[32];
        if (mmioRead(h, back, 32) != 32 || std::string(back, 32) != mine) ++mismatches[t];
        if (mmioClose(h, 0) != 0) ++mismatches[t];
      }
    });
  }
  // The counters may be read only once all threads have finished.
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
