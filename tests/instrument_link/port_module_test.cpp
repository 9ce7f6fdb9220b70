/*
 * Tests the port module's globals and helpers against the simulated instrument. Comm_Create must
 * leave a closed port with its default line options and flags. Comm_DrainInput's running time is
 * measured in virtual time on a quiet port, on a closed port, and on a port that never stops
 * sending; the check also confirms the backlog is gone. Comm_ShowError is run under a
 * MessageBoxRecorder, so its text, flag and mouse-pointer effects can be checked without showing a
 * dialog.
 */
#include "instrument_link/port_module.h"

#include "tests/instrument_link/link_fixture.h"

namespace q5::link {
namespace {

using test::kSimPort;

TEST(PortModule, CommCreateMakesAClosedPortWithTheLineOptions) {
  Comm_Create();
  ASSERT_TRUE(gComm);
  EXPECT_FALSE(gComm->PortOpen());
  EXPECT_TRUE(gComm->DTREnable());
  EXPECT_FALSE(gComm->RTSEnable());
  EXPECT_EQ(gComm->CommPort(), 1);
  EXPECT_TRUE(gDPPOpenState);
  EXPECT_FALSE(gCommError);
  EXPECT_FALSE(gSilentCommErrors);
}

// open() must be called before a test reads from the port. The closed-port test leaves it
// uncalled, so port stays closed.
class Drain : public ::testing::Test {
 protected:
  void open(const std::string& options) {
    test::UseSimulator(options);
    port.CommPort(kSimPort);
    port.Settings("115200,N,8,1");
    port.PortOpen(true);
    ASSERT_TRUE(port.PortOpen());
  }
  // Returns the virtual milliseconds one drain used up, so timing checks are exact rather than
  // flaky.
  std::int64_t drainMs() {
    std::int64_t start = time.now();
    Comm_DrainInput(port);
    return time.now() - start;
  }
  test::VirtualTime time;
  CorvanComm port;
};

TEST_F(Drain, QuietPortEndsAfterTwentyMilliseconds) {
  open("");
  EXPECT_EQ(drainMs(), 20 + 5);
}

TEST_F(Drain, ClosedPortEndsAfterTwentyMillisecondsWithoutReading) { EXPECT_EQ(drainMs(), 20 + 5); }

TEST_F(Drain, PortThatKeepsSendingEndsAfter250MillisecondsWithTheBacklogGone) {
  // Packets of 4232 bytes back to back: the line never goes quiet.
  open("period=1");
  // Raising RTS is what lets the simulated packets arrive while time advances. The queue test
  // lowers it again so that no more arrive afterwards.
  port.RTSEnable(true);
  time.advance(1000);
  ASSERT_GT(port.InBufferCount(), 8192) << "more than one read's worth waits";
  std::int64_t took = drainMs();
  EXPECT_GE(took, 250);
  EXPECT_LE(took, 260);
  // Only what arrived during the last 5 ms sleep is left: 5 ms at 115200 baud is 57 bytes.
  EXPECT_LE(port.InBufferCount(), 58);
}

TEST_F(Drain, QueueLargerThanOneReadIsEmptiedWhole) {
  open("period=1000");
  port.RTSEnable(true);
  // With period=1000, 2400 ms gives two whole packets: 2 × 4232 = 8464 bytes.
  time.advance(2000 + 400);  // two packets, 8464 bytes, have arrived
  port.RTSEnable(false);
  ASSERT_EQ(port.InBufferCount(), 2 * 4232);
  EXPECT_EQ(drainMs(), 25);
  EXPECT_EQ(port.InBufferCount(), 0);
  time.advance(1000);
  EXPECT_EQ(port.InBufferCount(), 0);
}

TEST(CommShowError, ShowsTheTextForEachKnownNumber) {
  struct Case {
    std::int32_t number;
    const char* text;
  };
  // Order matters: the unknown number 4711 must follow kErrPortAlreadyOpen, because it keeps
  // whatever text was set last.
  const Case kCases[] = {
      {kErrNoTube, "No tube found, Closing the Port"},
      {kErrBadTubeResponse, "Invalid response from the tube, Closing the Port"},
      {kErrInvalidPort, "Comm port number 12 is invalid"},
      {kErrPortAlreadyOpen, "Comm port number 12 is already open"},
      {4711, "Comm port number 12 is already open"},  // an unknown number shows the previous text
  };
  test::MessageBoxRecorder boxes;
  // Each call sets the pointer to 0 and then back to the saved value 11, so five calls record ten
  // entries.
  gSavedMousePointer = 11;
  std::int16_t port = 12;
  for (const Case& c : kCases) {
    gCommError = false;
    Comm_ShowError(port, c.number);
    EXPECT_EQ(gCommErrorText, c.text);
    EXPECT_TRUE(gCommError);
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().text, c.text);
    EXPECT_EQ(boxes.boxes.back().title, "Port error");
    EXPECT_EQ(boxes.boxes.back().buttons, kVbOkOnly);
  }
  EXPECT_EQ(boxes.boxes.size(), 5u);
  EXPECT_EQ(boxes.pointers, (std::vector<std::int16_t>{0, 11, 0, 11, 0, 11, 0, 11, 0, 11}));
}

// Number 0 still sets gCommError but shows no box. With gSilentCommErrors set, the flag is cleared
// and the text stays empty.
TEST(CommShowError, ZeroShowsNothingAndSilenceClearsTheFlag) {
  test::MessageBoxRecorder boxes;
  gCommErrorText = "";
  gSilentCommErrors = false;
  std::int16_t port = 2;
  Comm_ShowError(port, 0);
  EXPECT_TRUE(gCommError);
  EXPECT_TRUE(boxes.boxes.empty());
  gSilentCommErrors = true;
  Comm_ShowError(port, kErrInvalidPort);
  EXPECT_FALSE(gCommError);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(gCommErrorText, "");
}

}  // namespace
}  // namespace q5::link
