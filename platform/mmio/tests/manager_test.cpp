// The manager's side of the procedure contract: which message each call
// sends with which parameters, what it makes of the answers, and handles.
#include <os2/mmio.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A procedure that records what it is sent and answers what it is told.
struct Sent {
  // The address as it was received, used only to tell whether two calls share one MMIOINFO; its
  // contents are checked through copy.
  PVOID info;
  USHORT msg;
  LONG_PTR p1, p2;
  MMIOINFO copy;  // the MMIOINFO as the procedure saw it
};
// Kept at namespace scope because a procedure is a plain function pointer and has no object to
// record into.
std::vector<Sent> sent;
// Returned for every message, the open included. With 0 an open succeeds, so tests open first and
// change the answer afterwards.
LONG answer = 0;
// Zero means that Recorder leaves ulErrorRet alone, so whatever the caller then sees there comes
// from the manager.
ULONG errorToSet = 0;

// The snapshot is taken before the error is written, so copy shows what the manager passed and not
// what this procedure put there. Without an MMIOINFO the message is still recorded, with a zeroed
// copy.
LONG Recorder(PVOID pmmioinfo, USHORT msg, LONG_PTR p1, LONG_PTR p2) {
  Sent s{pmmioinfo, msg, p1, p2, {}};
  if (pmmioinfo) {
    s.copy = *static_cast<MMIOINFO*>(pmmioinfo);
    if (errorToSet) static_cast<MMIOINFO*>(pmmioinfo)->ulErrorRet = errorToSet;
  }
  sent.push_back(s);
  return answer;
}

class Manager : public ::testing::Test {
 protected:
  // The recorder's state outlives each test, so it is reset here. A leftover answer of 5, for
  // example, would make the next test's open fail.
  void SetUp() override {
    sent.clear();
    answer = 0;
    errorToSet = 0;
  }
  // Setting pIOProc names the procedure directly, so these tests need no FourCC and no installed
  // procedure.
  HMMIO OpenRecorder(PSZ name = const_cast<PSZ>("C:\\ANY.REC"), ULONG flags = MMIO_READ) {
    MMIOINFO info{};
    info.pIOProc = Recorder;
    info.ulTranslate = MMIO_TRANSLATEDATA;
    return mmioOpen(name, &info, flags);
  }
};

TEST_F(Manager, OpenSendsTheNameToTheProcedureWithTheManagersOwnInfo) {
  char name[] = "C:\\PICS\\A.REC";
  MMIOINFO info{};
  info.pIOProc = Recorder;
  info.ulTranslate = MMIO_TRANSLATEHEADER;
  info.fccChildIOProc = FOURCC_MEM;
  HMMIO h = mmioOpen(name, &info, MMIO_READ | MMIO_DENYWRITE);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(sent.size(), 1u);
  // A copy and not a reference: the later calls push into sent, which may move its elements.
  const Sent open = sent[0];
  EXPECT_EQ(open.msg, MMIOM_OPEN);
  // Compares the addresses, not the text: the procedure gets the caller's own string.
  EXPECT_EQ(reinterpret_cast<PSZ>(open.p1), name);
  EXPECT_EQ(open.p2, 0);
  EXPECT_NE(open.info, &info) << "the manager keeps a copy per handle";
  // The handle is already filled in while the open message is being handled, before mmioOpen has
  // returned it.
  EXPECT_EQ(open.copy.hmmio, h);
  EXPECT_EQ(open.copy.ulFlags, static_cast<ULONG>(MMIO_READ | MMIO_DENYWRITE));
  EXPECT_EQ(open.copy.ulTranslate, static_cast<ULONG>(MMIO_TRANSLATEHEADER));
  EXPECT_EQ(open.copy.fccChildIOProc, FOURCC_MEM);
  EXPECT_EQ(open.copy.pIOProc, Recorder);

  // Every later call reaches the procedure with the same MMIOINFO.
  char buf[8];
  // Recorder answers 0 and fills nothing in; only the arrival of the message matters here.
  mmioRead(h, buf, 8);
  mmioClose(h, 0);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].info, open.info);
  EXPECT_EQ(sent[2].info, open.info);
}

// One row per call, all on the same handle. Close has to stay last, since the rows after it would
// find the handle dead.
TEST_F(Manager, EachCallSendsItsMessage) {
  HMMIO h = OpenRecorder();
  ASSERT_NE(h, 0u);
  char buf[16];
  LONG length = 0, bytes = 0;
  struct Call {
    const char* name;
    // The lambdas capture h, buf and the counters by reference, so the expected p1 can be the
    // address of the very buffer the call is given.
    std::function<void()> call;
    USHORT msg;
    LONG_PTR p1, p2;
  } calls[] = {
      {"read", [&] { mmioRead(h, buf, 16); }, MMIOM_READ, reinterpret_cast<LONG_PTR>(buf), 16},
      {"write", [&] { mmioWrite(h, buf, 5); }, MMIOM_WRITE, reinterpret_cast<LONG_PTR>(buf), 5},
      {"seek", [&] { mmioSeek(h, -3, SEEK_END); }, MMIOM_SEEK, -3, SEEK_END},
      {"header length", [&] { mmioQueryHeaderLength(h, &length, 0, 0); }, MMIOM_QUERYHEADERLENGTH, 0, 0},
      {"get header", [&] { mmioGetHeader(h, buf, 16, &bytes, 0, 0); }, MMIOM_GETHEADER, reinterpret_cast<LONG_PTR>(buf), 16},
      {"set header", [&] { mmioSetHeader(h, buf, 12, &bytes, 0, 0); }, MMIOM_SETHEADER, reinterpret_cast<LONG_PTR>(buf), 12},
      {"user message", [&] { mmioSendMessage(h, MMIOM_USER + 7, 11, 22); }, MMIOM_USER + 7, 11, 22},
      {"close", [&] { mmioClose(h, 0); }, MMIOM_CLOSE, 0, 0},
  };
  for (const Call& c : calls) {
    // Drops the open message and the previous row's message, so that a size of 1 also proves that
    // the call sends nothing besides its own message.
    sent.clear();
    c.call();
    ASSERT_EQ(sent.size(), 1u) << c.name;
    EXPECT_EQ(sent[0].msg, c.msg) << c.name;
    EXPECT_EQ(sent[0].p1, c.p1) << c.name;
    EXPECT_EQ(sent[0].p2, c.p2) << c.name;
  }
}

// The same handle is used throughout while answer and errorToSet are changed between calls, so
// each expectation depends on the values set just before it.
TEST_F(Manager, AnswersOfTheProcedureBecomeTheCallsAnswers) {
  HMMIO h = OpenRecorder();
  ASSERT_NE(h, 0u);
  char buf[16];
  answer = 11;
  EXPECT_EQ(mmioRead(h, buf, 16), 11);
  EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 11);

  // Starts at -1 so that a length which is never stored would be noticed. The procedure's 1116
  // goes to n, while the call itself returns 0 for success.
  LONG n = -1;
  answer = 1116;
  EXPECT_EQ(mmioQueryHeaderLength(h, &n, 0, 0), 0u);
  EXPECT_EQ(n, 1116);
  EXPECT_EQ(mmioGetHeader(h, buf, 16, &n, 0, 0), 0u);
  EXPECT_EQ(n, 1116);

  // A header the procedure cannot give: 0 bytes, and its reason.
  answer = 0;
  // Recorder writes this into the manager's MMIOINFO; the call returns it, and mmioGetLastError
  // reports it afterwards.
  errorToSet = MMIOERR_INVALID_BUFFER_LENGTH;
  EXPECT_EQ(mmioGetHeader(h, buf, 16, &n, 0, 0), static_cast<ULONG>(MMIOERR_INVALID_BUFFER_LENGTH));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(mmioGetLastError(h), static_cast<ULONG>(MMIOERR_INVALID_BUFFER_LENGTH));

  // The error of one call does not linger into the next.
  errorToSet = 0;
  // With errorToSet at 0 Recorder does not touch ulErrorRet, so the 0 expected below shows that
  // the old error was cleared by the manager.
  answer = 4;
  EXPECT_EQ(mmioRead(h, buf, 4), 4);
  EXPECT_EQ(mmioGetLastError(h), 0u);

  // The close warning (not all data written) reaches the caller.
  answer = MMIO_WARNING;
  EXPECT_EQ(mmioClose(h, 0), MMIO_WARNING);
}

// An answer other than success fails the open, not just MMIO_ERROR: the last row answers 5. The
// procedure's own reason is kept when it gives one; otherwise the manager supplies
// MMIOERR_OPEN_FAILED.
TEST_F(Manager, AFailedOpenLeavesItsReasonInTheCallersInfo) {
  struct Case {
    LONG answer;
    ULONG error;
    ULONG expected;
  } cases[] = {
      {MMIO_ERROR, MMIOERR_OUTOFMEMORY, MMIOERR_OUTOFMEMORY},
      {MMIO_ERROR, 0, MMIOERR_OPEN_FAILED},  // a procedure that gives no reason
      {5, 0, MMIOERR_OPEN_FAILED},
  };
  for (const Case& c : cases) {
    answer = c.answer;
    errorToSet = c.error;
    // Fresh for each row, so that the error of the row before cannot satisfy the check.
    MMIOINFO info{};
    info.pIOProc = Recorder;
    EXPECT_EQ(mmioOpen(const_cast<PSZ>("C:\\A"), &info, MMIO_READ), 0u);
    EXPECT_EQ(info.ulErrorRet, c.expected);
  }
}

TEST_F(Manager, HandlesThatAreNotOpenAreRefused) {
  HMMIO h = OpenRecorder();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(mmioClose(h, 0), 0);
  sent.clear();
  char buf[4];
  LONG n;
  // A handle that was open and is now closed, the null handle, and a number that no open in this
  // test returned.
  for (HMMIO bad : {h, HMMIO(0), HMMIO(12345)}) {
    EXPECT_EQ(mmioRead(bad, buf, 4), MMIO_ERROR);
    EXPECT_EQ(mmioWrite(bad, buf, 4), MMIO_ERROR);
    EXPECT_EQ(mmioSeek(bad, 0, SEEK_SET), MMIO_ERROR);
    EXPECT_EQ(mmioSendMessage(bad, MMIOM_USER, 0, 0), MMIO_ERROR);
    // Calls that answer a count or a position can only say MMIO_ERROR, while those that return an
    // error code name the invalid handle.
    EXPECT_EQ(mmioGetHeader(bad, buf, 4, &n, 0, 0), static_cast<ULONG>(MMIOERR_INVALID_HANDLE));
    EXPECT_EQ(mmioGetLastError(bad), static_cast<ULONG>(MMIOERR_INVALID_HANDLE));
    EXPECT_EQ(mmioClose(bad, 0), MMIOERR_INVALID_HANDLE);
  }
  EXPECT_TRUE(sent.empty()) << "nothing reaches a procedure through a dead handle";
}

TEST_F(Manager, OpenAndCloseCannotBeSentAsMessages) {
  HMMIO h = OpenRecorder();
  ASSERT_NE(h, 0u);
  sent.clear();
  EXPECT_EQ(mmioSendMessage(h, MMIOM_CLOSE, 0, 0), MMIO_ERROR);
  EXPECT_EQ(mmioSendMessage(h, MMIOM_OPEN, 0, 0), MMIO_ERROR);
  EXPECT_TRUE(sent.empty());
  // Closing still succeeds, so the refused MMIOM_CLOSE did not end the handle.
  EXPECT_EQ(mmioClose(h, 0), 0);
}

// Installed procedures form a stack per FourCC: the last one installed is found first and hides
// the older ones. The list outlives the test, so both procedures are removed again before it ends.
TEST_F(Manager, InstalledProceduresAreFoundByFourCCNewestFirst) {
  const FOURCC rec = mmioFOURCC('R', 'E', 'C', ' ');
  // It captures nothing, so it converts to the function pointer that the install call takes. Its
  // MMIO_ERROR makes an open through it fail, which tells it apart from Recorder.
  auto other = [](PVOID, USHORT, LONG_PTR, LONG_PTR) -> LONG { return MMIO_ERROR; };
  EXPECT_EQ(mmioInstallIOProc(rec, nullptr, MMIO_FINDPROC), nullptr);
  EXPECT_EQ(mmioInstallIOProc(rec, Recorder, MMIO_INSTALLPROC), Recorder);
  EXPECT_EQ(mmioInstallIOProc(rec, other, MMIO_INSTALLPROC), other);
  EXPECT_EQ(mmioInstallIOProc(rec, nullptr, MMIO_FINDPROC), other);

  MMIOINFO info{};
  // No pIOProc is given, so the manager has to look the procedure up by its FourCC.
  info.fccIOProc = rec;
  EXPECT_EQ(mmioOpen(const_cast<PSZ>("C:\\A"), &info, MMIO_READ), 0u) << "the newest answers -1";

  // Removing the newest brings the older one back.
  EXPECT_EQ(mmioInstallIOProc(rec, nullptr, MMIO_REMOVEPROC), other);
  EXPECT_EQ(mmioInstallIOProc(rec, nullptr, MMIO_FINDPROC), Recorder);
  sent.clear();
  // The request that failed above now reaches Recorder, whose answer of 0 lets it open.
  HMMIO h = mmioOpen(const_cast<PSZ>("C:\\A"), &info, MMIO_READ);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(sent.at(0).copy.fccIOProc, rec);
  mmioClose(h, 0);
  // Here the procedure to remove is named, whereas the removal above passed null and took the
  // newest.
  EXPECT_EQ(mmioInstallIOProc(rec, Recorder, MMIO_REMOVEPROC), Recorder);
  EXPECT_EQ(mmioInstallIOProc(rec, nullptr, MMIO_FINDPROC), nullptr);

  // The built-in storage systems are always there and cannot be removed.
  EXPECT_NE(mmioInstallIOProc(FOURCC_DOS, nullptr, MMIO_FINDPROC), nullptr);
  EXPECT_EQ(mmioInstallIOProc(FOURCC_MEM, nullptr, MMIO_REMOVEPROC), nullptr);
  EXPECT_NE(mmioInstallIOProc(FOURCC_MEM, nullptr, MMIO_FINDPROC), nullptr);
}

// A short string is padded with spaces, so "GIF" gives 'G', 'I', 'F', ' '. A long one is cut after
// four characters, so "abcdef" gives "abcd". A null string gives 0.
TEST(FourCC, FromAString) {
  EXPECT_EQ(mmioStringToFOURCC("GIF", 0), mmioFOURCC('G', 'I', 'F', ' '));
  EXPECT_EQ(mmioStringToFOURCC("gif", MMIO_TOUPPER), mmioFOURCC('G', 'I', 'F', ' '));
  EXPECT_EQ(mmioStringToFOURCC("abcdef", 0), mmioFOURCC('a', 'b', 'c', 'd'));
  EXPECT_EQ(mmioStringToFOURCC(nullptr, 0), 0u);
}

}  // namespace
