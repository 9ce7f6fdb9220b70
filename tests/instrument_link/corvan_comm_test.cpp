// The serial-port class against the simulated instrument (and a pseudo-terminal where the tty matters).
#include "instrument_link/corvan_comm.h"

#include <pty.h>
#include <unistd.h>

#include <functional>
#include <numeric>

#include "instrument_link/data_convert.h"
#include "tests/instrument_link/link_fixture.h"

namespace q5::link {
namespace {

using test::kSimPort;

// Each test gets its own virtual clock and a never-opened CorvanComm. open() serves tests that
// need a working simulator port, while tests about failed opens configure comm by hand.
class CommOnSimulator : public ::testing::Test {
 protected:
  void open(const std::string& options = "") {
    test::UseSimulator(options);
    comm.CommPort(kSimPort);
    comm.Settings("115200,N,8,1");
    comm.PortOpen(true);
    ASSERT_TRUE(comm.PortOpen());
  }
  sim::Instrument& instrument() { return *sim::InstrumentOnPort(kSimPort); }
  std::string lastError() {
    std::string text;
    comm.CommGetError(text);
    return text;
  }

  test::VirtualTime time;
  CorvanComm comm;
};

TEST_F(CommOnSimulator, OpenAppliesSettingsAndPutsTheModemLinesToTheirStoredValues) {
  // DTR and RTS written on a closed port are kept and applied by the open. Each of these writes
  // also records a handle error, which is checked at the end of the test.
  comm.DTREnable(true);
  comm.RTSEnable(false);
  open();
  EXPECT_EQ(instrument().lineSettings(), (comm::LineSettings{115200, comm::Parity::kNone, 8, comm::StopBits::kOne}));
  EXPECT_TRUE(instrument().dtr());
  EXPECT_FALSE(instrument().rts()) << "RTS high would start the packet stream";

  // On an open port Settings reconfigures the line at once. The parity letter may be lower case,
  // and a fifth field is ignored for the line but kept in the text Settings returns.
  comm.Settings("9600,e,8,1,ignored");
  EXPECT_EQ(instrument().lineSettings(), (comm::LineSettings{9600, comm::Parity::kEven, 8, comm::StopBits::kOne}));
  EXPECT_EQ(comm.Settings(), "9600,e,8,1,ignored");
  comm.RTSEnable(true);
  EXPECT_TRUE(instrument().rts());
  // The successful open and the calls after it left the record from the pre-open writes in place.
  std::string text;
  comm.CommGetError(text);
  EXPECT_EQ(text, "Error (6): CommSetLine (EscapeCommFunction) - The handle is invalid.\r\n")
      << "the lines written before the open";
}

TEST_F(CommOnSimulator, SettingsTextBecomesTheDeviceControlText) {
  // Fields map in order to baud, parity, data and stop, with the parity letter upper-cased. A
  // fifth field is dropped, and fewer fields give fewer keys, so "19200" yields only the baud.
  EXPECT_EQ(Settings_To_DCB("115200,e,8,1"), "baud=115200 parity=E data=8 stop=1");
  EXPECT_EQ(Settings_To_DCB("9600,N,8,1,x"), "baud=9600 parity=N data=8 stop=1");
  EXPECT_EQ(Settings_To_DCB(""), "");
  EXPECT_EQ(Settings_To_DCB("19200"), "baud=19200");
}

TEST_F(CommOnSimulator, ReadTakesAtMost8192BytesAndLeavesTheRestQueued) {
  open("layout=standard,length=10000,period=1000");
  comm.RTSEnable(true);
  time.advance(1000 + 900);  // one packet, 868 ms on the wire at 115200
  // Lowering RTS after one packet stops the stream, so the queue holds exactly one packet.
  comm.RTSEnable(false);
  ASSERT_EQ(comm.InBufferCount(), 10000);
  // 10000 bytes are queued. A read takes 8192 and leaves 10000 - 8192 = 1808, the next read takes
  // those, and a third finds the queue empty.
  EXPECT_EQ(comm.CommRead().size(), 8192u);
  EXPECT_EQ(comm.InBufferCount(), 1808);
  EXPECT_EQ(comm.CommRead().size(), 1808u);
  EXPECT_EQ(comm.CommRead(), "");
}

TEST_F(CommOnSimulator, TextCarriesEveryByteValueBothWays) {
  open();
  std::vector<std::uint8_t> bytes(256);
  std::iota(bytes.begin(), bytes.end(), 0);
  std::string text = Bytes_To_String(bytes);
  EXPECT_EQ(String_To_Bytes(text), bytes);
  EXPECT_EQ(comm.CommWrite(text), 256);
  const auto& trace = instrument().trace();
  std::vector<std::uint8_t> seen;
  // Trace entries are joined, so the check holds however the write is split across entries.
  for (const auto& entry : trace) seen.insert(seen.end(), entry.bytes.begin(), entry.bytes.end());
  EXPECT_EQ(seen, bytes);
  // An empty write returns 0 on an open port, not the -1 of a failed write.
  EXPECT_EQ(comm.CommWrite(""), 0);
  EXPECT_TRUE(String_To_Bytes("").empty());
}

TEST_F(CommOnSimulator, CtsFollowsTheTriggerOnlyWhileThePortIsOpen) {
  open();
  instrument().setTriggerHeld(true, time.now());
  EXPECT_TRUE(comm.CTSHolding());
  bool state = false;
  // With the trigger held, CommGetLine gives true for mask 0x10 and false for mask 0x80, and both
  // calls return 0.
  EXPECT_EQ(comm.CommGetLine(kSimPort, 0x10, state), 0);
  EXPECT_TRUE(state);
  EXPECT_EQ(comm.CommGetLine(kSimPort, 0x80, state), 0);
  EXPECT_FALSE(state);
  // After the close, CTSHolding is false even though the trigger is still held.
  comm.PortOpen(false);
  EXPECT_FALSE(comm.CTSHolding());
}

TEST_F(CommOnSimulator, OpeningTwiceIsRefusedAsPortInUse) {
  open();
  // A second open on the same object returns -1 with a record that has no trailing line break. The
  // line keeps 115200 rather than the 9600 asked for.
  EXPECT_EQ(comm.CommOpen(kSimPort, "\\\\.\\COM3", "baud=9600 parity=N data=8 stop=1"), -1);
  EXPECT_EQ(lastError(), "Error (-1): CommOpen - Port in use.");
  EXPECT_TRUE(comm.PortOpen()) << "the open port is untouched";
  EXPECT_EQ(instrument().lineSettings().baud, 115200u);
}

TEST_F(CommOnSimulator, PortHeldByAnotherObjectDoesNotOpen) {
  open();
  CorvanComm other;
  other.CommPort(kSimPort);
  other.Settings("9600,N,8,1");
  other.PortOpen(true);
  EXPECT_FALSE(other.PortOpen());
  std::string text;
  // A second object on a held port fails at CreateFile with code 5. COMAvailable is false while
  // comm holds the port and true once comm closes it.
  EXPECT_EQ(other.CommGetError(text), 5);
  EXPECT_EQ(text, "Error (5): CommOpen (CreateFile) - Access is denied.\r\n");
  EXPECT_FALSE(other.COMAvailable(kSimPort));
  comm.PortOpen(false);
  EXPECT_TRUE(other.COMAvailable(kSimPort));
}

TEST_F(CommOnSimulator, MissingPortLeavesPortOpenFalseAndRecordsWhy) {
  ::setenv("Q5KORU_COM5", "/nonexistent/ttyQ5", 1);
  // The environment variable set above maps port 5 to a device path that does not exist.
  comm.CommPort(5);
  comm.Settings("115200,N,8,1");
  comm.PortOpen(true);
  EXPECT_FALSE(comm.PortOpen());
  EXPECT_FALSE(comm.PortOpenEx());
  std::string text;
  // CreateFile fails with code 2. A port that never opened reports -1 from InBufferCount and gives
  // an empty read.
  EXPECT_EQ(comm.CommGetError(text), 2);
  EXPECT_EQ(text, "Error (2): CommOpen (CreateFile) - The system cannot find the file specified.\r\n");
  EXPECT_EQ(comm.InBufferCount(), -1);
  EXPECT_EQ(comm.CommRead(), "");
}

TEST_F(CommOnSimulator, FailureAfterTheOpenClosesTheDeviceAgain) {
  test::UseSimulator("");
  comm.CommPort(kSimPort);
  // "fast" is no baud, so BuildCommDCB fails with 87. COMAvailable being true shows the device was
  // closed again, and the next open on the same object succeeds.
  comm.Settings("fast,N,8,1");
  comm.PortOpen(true);
  EXPECT_FALSE(comm.PortOpen());
  std::string text;
  EXPECT_EQ(comm.CommGetError(text), 87);
  EXPECT_EQ(text, "Error (87): CommOpen (BuildCommDCB) - The parameter is incorrect.\r\n");
  EXPECT_TRUE(comm.COMAvailable(kSimPort)) << "nothing holds the port";
  comm.Settings("57600,N,8,1");
  comm.PortOpen(true);
  EXPECT_TRUE(comm.PortOpen());
}

TEST_F(CommOnSimulator, PortOpenExOpensOnceAndReportsTheResult) {
  test::UseSimulator("");
  comm.CommPort(kSimPort);
  comm.Settings("9600,N,8,1");
  // PortOpenEx opens a closed port and reports true. On the now-open port a second call still
  // reports true instead of failing as port in use.
  EXPECT_TRUE(comm.PortOpenEx());
  EXPECT_TRUE(comm.PortOpenEx());
  EXPECT_TRUE(comm.PortOpen());
}

// Every member's failure on a port that is not open records its step and the code.
TEST_F(CommOnSimulator, EachFailingCallRecordsItsStepAndCode) {
  struct Case {
    const char* step;
    std::function<void(CorvanComm&)> call;
  };
  // The step names the inner operation, not the member called: CommGetLine records CommReadCD and
  // RTSEnable records CommSetLine.
  const Case kCases[] = {
      {"CommRead (ClearCommError)", [](CorvanComm& c) { EXPECT_EQ(c.CommRead(), ""); }},
      {"CommWrite (WriteFile)", [](CorvanComm& c) { EXPECT_EQ(c.CommWrite("x"), -1); }},
      {"CommFlush (PurgeComm)", [](CorvanComm& c) { EXPECT_EQ(c.CommFlush(1), 6); }},
      {"CommReadCD (GetCommModemStatus)",
       [](CorvanComm& c) {
         bool state = true;
         EXPECT_EQ(c.CommGetLine(1, 0x10, state), 6);
       }},
      {"CommSetLine (EscapeCommFunction)", [](CorvanComm& c) { c.RTSEnable(true); }},
      {"CommSet (GetCommState)", [](CorvanComm& c) { EXPECT_EQ(c.CommSet(1, "baud=9600"), 6); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.step);
    // A fresh object per case, so each record comes only from that case's call.
    CorvanComm closed;
    c.call(closed);
    std::string text;
    EXPECT_EQ(closed.CommGetError(text), 6);
    // rfind at position 0 is a prefix test, because a record can carry lines after the step, as
    // the CommWrite record below shows.
    EXPECT_EQ(text.rfind(std::string("Error (6): ") + c.step + " - The handle is invalid.", 0), 0u) << text;
  }
  CorvanComm closed;
  closed.CommWrite("x");
  std::string text;
  closed.CommGetError(text);
  // The failed write adds a second line with the communication error flags, here 0.
  EXPECT_EQ(text, "Error (6): CommWrite (WriteFile) - The handle is invalid.\r\n  COMM Error Flags = 0");
  EXPECT_EQ(closed.CommClose(1), 0) << "closing a closed port is no failure";
}

TEST_F(CommOnSimulator, SuccessNeverClearsTheRecord) {
  open();
  // This open is refused as port in use on the already-open port. The successful flush and write
  // that follow keep that record.
  comm.CommOpen(kSimPort, "\\\\.\\COM3", "");
  EXPECT_EQ(comm.CommFlush(kSimPort), 0);
  EXPECT_EQ(comm.CommWrite("abc"), 3);
  EXPECT_EQ(lastError(), "Error (-1): CommOpen - Port in use.");
}

TEST_F(CommOnSimulator, PortAnswersOnlyWhileTheOpenDeviceDoes) {
  EXPECT_FALSE(comm.PortAnswers()) << "never opened";
  open();
  EXPECT_TRUE(comm.PortAnswers());
  instrument().setUnplugged(true);
  EXPECT_FALSE(comm.PortAnswers());
  // While unplugged, InBufferCount gives -1. Neither it nor PortAnswers records an error, as the
  // final check shows.
  EXPECT_EQ(comm.InBufferCount(), -1);
  instrument().setUnplugged(false);
  EXPECT_TRUE(comm.PortAnswers());
  comm.PortOpen(false);
  EXPECT_FALSE(comm.PortAnswers());
  std::string text;
  EXPECT_EQ(comm.CommGetError(text), 0) << "asking records nothing";
}

// An hour of unread stream overflows the queue; asking for the queue takes the overflow flag with it.
TEST_F(CommOnSimulator, AskingForTheInputQueueClearsTheErrorFlags) {
  struct Case {
    const char* what;
    std::function<void()> ask;
    std::int32_t flagsLeft;
  };
  // An hour of stream fills the queue to kInputQueueBytes and sets kCeRxOver. CommEvent still
  // shows the flag when nothing was asked, and 0 after InBufferCount or PortAnswers.
  const Case kCases[] = {
      {"nothing asked", [] {}, static_cast<std::int32_t>(comm::kCeRxOver)},
      {"InBufferCount", [&] { EXPECT_EQ(comm.InBufferCount(), comm::kInputQueueBytes); }, 0},
      {"PortAnswers", [&] { EXPECT_TRUE(comm.PortAnswers()); }, 0},
  };
  // Each case opens its own port and closes it at the end, so the next open is not refused as port
  // in use.
  for (const Case& c : kCases) {
    open("period=1000");
    comm.RTSEnable(true);
    time.advance(3600 * 1000);
    c.ask();
    EXPECT_EQ(comm.CommEvent(), c.flagsLeft) << c.what;
    comm.PortOpen(false);
  }
}

// Window events run inside reads, writes and the input count, so timers can run during an exchange.
TEST_F(CommOnSimulator, ReadsWritesAndTheInputCountLetEventsRun) {
  struct CountingPump final : win32::EventPump {
    void Pump() override { ++count; }
    int count = 0;
  } pump;
  open();
  // Installed after the open, so only each case's pumps are counted. It is cleared at the end,
  // before pump leaves scope.
  win32::SetEventPump(&pump);
  struct Case {
    const char* what;
    std::function<void()> call;
    int pumps;
  };
  // A read and an input count pump once, a write on the open port pumps 11 times, a failing write
  // once, and Settings and PortAnswers never.
  const Case kCases[] = {
      {"CommRead", [&] { comm.CommRead(); }, 1},
      {"InBufferCount", [&] { comm.InBufferCount(); }, 1},
      {"CommWrite", [&] { comm.CommWrite("x"); }, 11},
      {"CommWrite failing", [&] { CorvanComm().CommWrite("x"); }, 1},
      {"Settings", [&] { comm.Settings("9600,N,8,1"); }, 0},
      {"PortAnswers", [&] { comm.PortAnswers(); }, 0},
  };
  for (const Case& c : kCases) {
    pump.count = 0;
    c.call();
    EXPECT_EQ(pump.count, c.pumps) << c.what;
  }
  win32::SetEventPump(nullptr);
}

TEST(CommOnPty, SettingsTheDeviceRefusesCloseItAgain) {
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  ::setenv("Q5KORU_COM8", name, 1);
  CorvanComm comm;
  // The environment variable set above maps port 8 to the pty's device name.
  comm.CommPort(8);
  // 12345 passes the text parse that rejected "fast" and is refused only at SetCommState, with
  // code 87.
  comm.Settings("12345,N,8,1");
  comm.PortOpen(true);
  EXPECT_FALSE(comm.PortOpen());
  std::string text;
  EXPECT_EQ(comm.CommGetError(text), 87);
  EXPECT_EQ(text.rfind("Error (87): CommOpen (SetCommState) - ", 0), 0u) << text;
  // The failed open released the device, so the same object now opens at 9600 and writes both
  // bytes.
  comm.Settings("9600,N,8,1");
  comm.PortOpen(true);
  EXPECT_TRUE(comm.PortOpen()) << "the failed open left nothing locked";
  EXPECT_EQ(comm.CommWrite("hi"), 2);
  comm.PortOpen(false);
  ::close(slave);
  ::close(master);
}

}  // namespace
}  // namespace q5::link
