// The tty backend over a real pseudo-terminal, reached the way the port class reaches it: a COM
// number, the port resolver and the Win32 serial calls. Ptys have no modem lines; those paths are
// tested through the simulator.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/comm/comm_api.h"
#include "platform/comm/port_resolver.h"
#include "platform/win32/errors.h"

namespace q5::comm {
namespace {

// The number the fixture binds to its pty through the environment; kPortName names the same port
// as a Win32 device.
constexpr int kPort = 7;
constexpr const char* kPortName = "\\\\.\\COM7";

// The span's seconds are zero, so ms must stay below 1000 for the nanosecond field to be valid;
// callers pass 1.
void NapMs(long ms) {
  timespec span{0, ms * 1000000L};
  nanosleep(&span, nullptr);
}

// Each test gets a fresh pty whose slave path Q5KORU_COM7 names, so opening COM7 through the Win32
// calls opens that slave. The test plays the instrument through the master; handle_ is the port
// under test.
class PtyPort : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[256] = {};
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    slavePath_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::setenv(("Q5KORU_COM" + std::to_string(kPort)).c_str(), slavePath_.c_str(), 1);
  }
  // A test that closed the handle or the master itself resets the member, so nothing is closed
  // twice here.
  void TearDown() override {
    if (handle_ != kInvalidHandleValue) CloseHandle(handle_);
    ::close(slave_);
    ::close(master_);
  }

  // Opens the port without sharing, then applies timeouts and line settings. A failed step records
  // a fatal failure and returns from this helper only, so callers' later asserts also stop on a
  // bad port.
  void openPort(const char* settings = "baud=9600 parity=N data=8 stop=1") {
    handle_ = CreateFileA(kPortName, kGenericRead | kGenericWrite, 0, kOpenExisting, kFileAttributeNormal);
    ASSERT_NE(handle_, kInvalidHandleValue) << win32::GetLastError();
    // Every test here runs under these timeouts, including the immediate empty read and the
    // bounded stalled write below.
    CommTimeouts timeouts{kMaxDword, 0, 1000, 0, 1000};
    ASSERT_TRUE(SetCommTimeouts(handle_, timeouts));
    // Starts from the port's current state, as the Win32 sequence does, before the settings text
    // is applied.
    Dcb dcb;
    ASSERT_TRUE(GetCommState(handle_, dcb));
    ASSERT_TRUE(BuildCommDCBA(settings, dcb));
    ASSERT_TRUE(SetCommState(handle_, dcb));
  }

  // Bytes waiting to be read, taken from cbInQue as ClearCommError reports it.
  std::uint32_t queued() {
    std::uint32_t errors = 0;
    ComStat stat;
    EXPECT_TRUE(ClearCommError(handle_, errors, &stat));
    return stat.cbInQue;
  }

  // The kernel passes pty data on in steps; waits (bounded) until the queue holds `want` bytes.
  std::uint32_t waitForQueued(std::uint32_t want) {
    std::uint32_t now = 0;
    // At most 1000 rounds of about 1 ms, so a queue that never fills ends the wait after about a
    // second; the shortfall then shows in the caller's check.
    for (int round = 0; round < 1000 && (now = queued()) < want; ++round) NapMs(1);
    return now;
  }

  // The master is non-blocking, so a full pty buffer answers -1 and the loop naps and retries,
  // bounded by 1000 rounds.
  void masterWrite(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    for (int round = 0; done < bytes.size() && round < 1000; ++round) {
      ssize_t put = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (put > 0)
        done += static_cast<std::size_t>(put);
      else
        NapMs(1);
    }
    ASSERT_EQ(done, bytes.size());
  }

  std::vector<std::uint8_t> masterRead(std::size_t want) {
    std::vector<std::uint8_t> got;
    // At most 1000 reads, each empty one followed by a nap. A short result is returned as is, so
    // it shows as a mismatch at the caller.
    for (int round = 0; got.size() < want && round < 1000; ++round) {
      std::uint8_t chunk[4096];
      ssize_t n = ::read(master_, chunk, sizeof chunk);
      if (n > 0)
        got.insert(got.end(), chunk, chunk + n);
      else
        NapMs(1);
    }
    return got;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
  Handle handle_ = kInvalidHandleValue;
};

// Bytes 0 to 255 once each, so any byte the line handling altered or dropped shows in the
// comparison.
std::vector<std::uint8_t> EveryByte() {
  std::vector<std::uint8_t> bytes(256);
  std::iota(bytes.begin(), bytes.end(), 0);
  return bytes;
}

// A pty drops parity, so the parity bit itself is not seen here; speed and framing are.
struct LineCase {
  const char* text;
  speed_t speed;
};

TEST_F(PtyPort, MovesEveryByteBothWaysAtEachLineSettingOfTheSystem) {
  // clang-format off
  const LineCase kCases[] = {
      {"9600,N,8,1", B9600},     {"19200,N,8,1", B19200},   {"19200,E,8,1", B19200},
      {"38400,N,8,1", B38400},   {"38400,E,8,1", B38400},   {"57600,N,8,1", B57600},
      {"57600,E,8,1", B57600},   {"115200,N,8,1", B115200}, {"115200,E,8,1", B115200},
      {"baud=115200 parity=E data=8 stop=1", B115200},
  };
  // clang-format on
  openPort();
  for (const LineCase& c : kCases) {
    SCOPED_TRACE(c.text);
    Dcb dcb;
    ASSERT_TRUE(GetCommState(handle_, dcb));
    ASSERT_TRUE(BuildCommDCBA(c.text, dcb));
    ASSERT_TRUE(SetCommState(handle_, dcb)) << win32::GetLastError();
    termios tio{};
    // Reads the settings back from the slave itself, so the check sees what the kernel holds, not
    // what the port layer remembers.
    ASSERT_EQ(tcgetattr(slave_, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), c.speed);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // There is no hardware or software flow control and no input parity check, so XON and XOFF
    // among the sent bytes pass through as data.
    EXPECT_EQ(tio.c_cflag & (CRTSCTS | CSTOPB), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | INPCK), 0u);

    const std::vector<std::uint8_t> bytes = EveryByte();
    masterWrite(bytes);
    ASSERT_EQ(waitForQueued(256), 256u);
    // The buffer is larger than what was sent, so the count shows the read took exactly the 256
    // queued bytes and no more.
    std::vector<std::uint8_t> in(300);
    std::uint32_t got = 0;
    ASSERT_TRUE(ReadFile(handle_, in.data(), static_cast<std::uint32_t>(in.size()), got));
    in.resize(got);
    EXPECT_EQ(in, bytes);

    std::uint32_t written = 0;
    ASSERT_TRUE(WriteFile(handle_, bytes.data(), 256, written));
    EXPECT_EQ(written, 256u);
    EXPECT_EQ(masterRead(256), bytes);
  }
}

TEST_F(PtyPort, ReportsAWholeInstrumentPacketQueued) {
  openPort("115200,N,8,1");
  std::vector<std::uint8_t> packet(4232);
  // Byte i holds (i*7+3) mod 256, giving 3, 10, 17 and so on, so bytes out of order cannot compare
  // equal.
  for (std::size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<std::uint8_t>(i * 7 + 3);
  masterWrite(packet);
  // The kernel alone never reports more than 4095 bytes waiting in a tty.
  EXPECT_EQ(waitForQueued(4232), 4232u);
  // Asking again gives the same count: querying does not consume what is queued.
  EXPECT_EQ(queued(), 4232u);

  std::vector<std::uint8_t> in(8192);
  std::uint32_t got = 0;
  ASSERT_TRUE(ReadFile(handle_, in.data(), 8192, got));
  ASSERT_EQ(got, 4232u);
  in.resize(got);
  EXPECT_EQ(in, packet);
  EXPECT_EQ(queued(), 0u);
}

TEST_F(PtyPort, ReadTakesAtMostWhatIsAskedAndLeavesTheRest) {
  openPort();
  std::vector<std::uint8_t> bytes(10000, 0x5A);
  masterWrite(bytes);
  ASSERT_EQ(waitForQueued(10000), 10000u);
  std::vector<std::uint8_t> in(8192);
  std::uint32_t got = 0;
  ASSERT_TRUE(ReadFile(handle_, in.data(), 8192, got));
  EXPECT_EQ(got, 8192u);
  // 10000 queued and 8192 taken leaves 10000 - 8192 = 1808 still waiting.
  EXPECT_EQ(queued(), 1808u);
}

TEST_F(PtyPort, PurgeDropsQueuedInput) {
  openPort();
  masterWrite(EveryByte());
  ASSERT_EQ(waitForQueued(256), 256u);
  ASSERT_TRUE(PurgeComm(handle_, kPurgeTxAbort | kPurgeRxAbort | kPurgeTxClear | kPurgeRxClear));
  EXPECT_EQ(queued(), 0u);
  // A byte sent after the purge must still arrive, so the purge empties the queue without leaving
  // the port unusable.
  masterWrite({0x42});
  ASSERT_EQ(waitForQueued(1), 1u);
  std::uint8_t byte = 0;
  std::uint32_t got = 0;
  ASSERT_TRUE(ReadFile(handle_, &byte, 1, got));
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(byte, 0x42);
}

TEST_F(PtyPort, ReadOfAnEmptyQueueAnswersAtOnceWithNothing) {
  openPort();
  std::uint8_t buffer[16];
  // Primed with 99 so a read that never set the count would be caught.
  std::uint32_t got = 99;
  ASSERT_TRUE(ReadFile(handle_, buffer, sizeof buffer, got));
  EXPECT_EQ(got, 0u);
}

// Nobody reads the other end: the write gives up after its timeout and answers how much went out,
// and exactly that much arrives.
TEST_F(PtyPort, StalledWriteEndsAtItsTimeoutAndCountsWhatWentOut) {
  openPort("115200,N,8,1");
  // 4 MiB is far more than a pty holds with no reader, so the write has to stall and end at its
  // timeout.
  std::vector<std::uint8_t> bytes(4 * 1024 * 1024, 0xA5);
  std::uint32_t written = 0;
  ASSERT_TRUE(WriteFile(handle_, bytes.data(), static_cast<std::uint32_t>(bytes.size()), written));
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, bytes.size());
  std::size_t arrived = 0;
  // Drains the master until 50 empty reads in a row, about 50 ms of quiet, so every byte the write
  // counted has time to arrive.
  for (int quiet = 0; quiet < 50;) {
    std::uint8_t chunk[65536];
    ssize_t n = ::read(master_, chunk, sizeof chunk);
    if (n > 0) {
      arrived += static_cast<std::size_t>(n);
      quiet = 0;
    } else {
      NapMs(1);
      ++quiet;
    }
  }
  EXPECT_EQ(arrived, written);
}

// Closing the master hangs the slave up, as unplugging a USB adapter does: from then on a read of
// the tty answers end of file. The port must fail, not look like a quiet line.
TEST_F(PtyPort, HungUpDeviceFailsReadsInsteadOfGoingQuiet) {
  openPort();
  masterWrite({0x11, 0x22});
  ASSERT_EQ(waitForQueued(2), 2u);
  std::uint8_t buffer[16];
  std::uint32_t got = 0;
  ASSERT_TRUE(ReadFile(handle_, buffer, sizeof buffer, got));
  ASSERT_EQ(got, 2u);

  ::close(master_);
  // Reset so TearDown does not close the master again.
  master_ = -1;
  pollfd watch{slave_, POLLIN, 0};
  // Waits up to a second for the hang-up to reach the slave before the port is tried.
  ASSERT_EQ(::poll(&watch, 1, 1000), 1);
  ASSERT_NE(watch.revents & POLLHUP, 0) << "the slave of a closed pty shows the hang-up";

  got = 99;
  // Primed with 99: the failed read must still set the count to 0.
  EXPECT_FALSE(ReadFile(handle_, buffer, sizeof buffer, got));
  EXPECT_EQ(win32::GetLastError(), win32::kErrorIoDevice);
  EXPECT_EQ(got, 0u);
  std::uint32_t errors = 0;
  ComStat stat;
  EXPECT_FALSE(ClearCommError(handle_, errors, &stat));
  EXPECT_EQ(win32::GetLastError(), win32::kErrorIoDevice);
  EXPECT_TRUE(CloseHandle(handle_)) << "a lost device can still be let go";
  handle_ = kInvalidHandleValue;
}

TEST_F(PtyPort, PortIsExclusiveUntilClosed) {
  openPort();
  // A share mode of 3 asks for shared reading and writing, yet the port stays refused while the
  // first handle is open.
  Handle second = CreateFileA(kPortName, kGenericRead | kGenericWrite, 3, kOpenExisting, kFileAttributeNormal);
  EXPECT_EQ(second, kInvalidHandleValue);
  EXPECT_EQ(win32::GetLastError(), win32::kErrorAccessDenied);
  EXPECT_EQ(PortOpenFailure(kPort), slavePath_ + ": in use by another program");
  ASSERT_TRUE(CloseHandle(handle_));
  // Once the first handle is closed, the same port opens again.
  handle_ = CreateFileA(kPortName, kGenericRead | kGenericWrite, 0, kOpenExisting, kFileAttributeNormal);
  EXPECT_NE(handle_, kInvalidHandleValue);
  EXPECT_EQ(PortOpenFailure(kPort), "") << "an open port has no failure to tell";
}

TEST_F(PtyPort, ModemLinesOfAPtyFailWithACode) {
  openPort();
  EXPECT_FALSE(EscapeCommFunction(handle_, kSetRts));
  EXPECT_NE(win32::GetLastError(), 0u);
  // A function code of 0 is no known request, so it fails with the invalid-parameter code rather
  // than a device code.
  EXPECT_FALSE(EscapeCommFunction(handle_, 0));
  EXPECT_EQ(win32::GetLastError(), win32::kErrorInvalidParameter);
}

TEST_F(PtyPort, UnsupportedRateIsRefusedAndKeepsTheOldState) {
  openPort("57600,N,8,1");
  Dcb dcb;
  // The text itself is accepted; the rate 12345 is refused only when SetCommState tries to apply
  // it.
  ASSERT_TRUE(BuildCommDCBA("12345,N,8,1", dcb));
  EXPECT_FALSE(SetCommState(handle_, dcb));
  EXPECT_EQ(win32::GetLastError(), win32::kErrorInvalidParameter);
  // Both the port's own state and the slave's termios must still hold 57600.
  ASSERT_TRUE(GetCommState(handle_, dcb));
  EXPECT_EQ(dcb.baudRate, 57600u);
  termios tio{};
  ASSERT_EQ(tcgetattr(slave_, &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B57600));
}

TEST(CommHandles, CallsOnAnUnknownHandleFailWithInvalidHandle) {
  std::uint32_t errors = 0;
  std::uint8_t byte = 0;
  std::uint32_t n = 0;
  // Each call is given a handle the comm layer never handed out.
  EXPECT_FALSE(ClearCommError(12345, errors, nullptr));
  EXPECT_EQ(win32::GetLastError(), win32::kErrorInvalidHandle);
  EXPECT_FALSE(ReadFile(kInvalidHandleValue, &byte, 1, n));
  EXPECT_EQ(win32::GetLastError(), win32::kErrorInvalidHandle);
  EXPECT_FALSE(CloseHandle(kInvalidHandleValue));
  EXPECT_EQ(win32::GetLastError(), win32::kErrorInvalidHandle);
}

TEST(CommHandles, MissingDeviceFailsWithFileNotFound) {
  ::setenv("Q5KORU_COM9", "/nonexistent/ttyQ5", 1);
  // A variable naming a path that does not exist makes the open fail with file-not-found.
  EXPECT_EQ(CreateFileA("\\\\.\\COM9", kGenericRead | kGenericWrite, 0, kOpenExisting, 0), kInvalidHandleValue);
  EXPECT_EQ(win32::GetLastError(), win32::kErrorFileNotFound);
  // A plain device path is no COM name and fails with the same code.
  EXPECT_EQ(CreateFileA("/dev/null", kGenericRead | kGenericWrite, 0, kOpenExisting, 0), kInvalidHandleValue);
  EXPECT_EQ(win32::GetLastError(), win32::kErrorFileNotFound);
}

}  // namespace
}  // namespace q5::comm
