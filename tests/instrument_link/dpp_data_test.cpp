// The DPP channel against the simulated DPP (exact frames on the line) and against a scripted device
// for replies the DPP would not send.
#include "instrument_link/dpp_data.h"

#include <cctype>

#include "instrument_link/data_convert.h"

#include "instrument_link/dpp_packet.h"
#include "instrument_link/port_module.h"
#include "tests/instrument_link/link_fixture.h"

namespace q5::link {
namespace {

using test::kSimPort;
using Bytes = std::vector<std::uint8_t>;

// SetUp routes the simulator with PIC 9.5 and a CTS delay, and opens a shared CorvanComm through
// the DPPData. It then clears the trace, so frame checks see only what each test sends.
class DppOnSimulator : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseSimulator("pic=9.5,ctsdelay=5");
    port->CommPort(kSimPort);
    dpp.Port(port);
    dpp.Settings("115200,N,8,1");
    dpp.OpenPort(true);
    ASSERT_TRUE(dpp.OpenPort());
    instrument().clearTrace();
  }
  sim::Instrument& instrument() { return *sim::InstrumentOnPort(kSimPort); }
  // The frames the DPP received, with the baud each came at.
  std::vector<std::pair<std::string, std::uint32_t>> framesToDpp() {
    std::vector<std::pair<std::string, std::uint32_t>> frames;
    // Keeps only the bytes written toward the instrument, each paired with the baud in force when
    // they were written.
    for (const sim::TraceEntry& e : instrument().trace()) {
      if (e.direction == sim::Direction::kToInstrument) {
        frames.emplace_back(std::string(e.bytes.begin(), e.bytes.end()), e.settings.baud);
      }
    }
    return frames;
  }

  test::VirtualTime time;
  // Shared with dpp, so tests can reach the same port object directly to check the line state.
  std::shared_ptr<CorvanComm> port = std::make_shared<CorvanComm>();
  DPPData dpp;
};

TEST_F(DppOnSimulator, ReadsRegistersWithExactFrames) {
  DppRegisterReply major = dpp.Read_DPPCommand(kDppPicMajorRegister);
  EXPECT_FALSE(major.failed());
  // A register reply is the value byte followed by 'b'. PIC 9.5 gives 9 from the major register
  // and 5 from the minor register.
  EXPECT_EQ(major.bytes, (Bytes{9, 'b'}));
  DppRegisterReply minor = dpp.Read_DPPCommand(kDppPicMinorRegister);
  EXPECT_EQ(minor.value(), 5);
  using Frames = std::vector<std::pair<std::string, std::uint32_t>>;
  // Each read is one frame of ":14" plus the register byte, sent at the open rate.
  EXPECT_EQ(framesToDpp(), (Frames{{std::string(":14\xF4", 4), 115200}, {std::string(":14\xF5", 4), 115200}}));
}

TEST_F(DppOnSimulator, WritesRegistersTriggerAndShareModeWithExactFrames) {
  // Writes send ":12" register value, share mode sends ":16" mode, and the trigger sends ":11"
  // register bit, as the frames checked below show.
  EXPECT_TRUE(dpp.Set_DPPCommand(0x10, 0x55));
  EXPECT_TRUE(dpp.Set_DPPShareMode(2));
  EXPECT_FALSE(port->CTSHolding());
  EXPECT_TRUE(dpp.Set_DPPTrigger(kDppTriggerRegister, kDppTriggerBit));
  EXPECT_TRUE(port->CTSHolding()) << "the 20 ms after the frame cover the CTS delay";
  EXPECT_EQ(instrument().registerValue(0x10), 0x55);
  EXPECT_EQ(instrument().shareMode(), 2);
  EXPECT_EQ(dpp.Read_DPPCommand(0x10).value(), 0x55);

  // Values that are not one byte are not sent at all.
  EXPECT_FALSE(dpp.Set_DPPCommand(0x10, 256));
  EXPECT_FALSE(dpp.Set_DPPTrigger(-1, 0));
  EXPECT_FALSE(dpp.Set_DPPShareMode(300));
  // Register 256 does not fit a byte either, so the read fails without sending a frame, leaving
  // four frames in all.
  EXPECT_TRUE(dpp.Read_DPPCommand(256).failed());

  const auto frames = framesToDpp();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].first, std::string(":12\x10\x55", 5));
  EXPECT_EQ(frames[1].first, std::string(":16\x02", 4));
  EXPECT_EQ(frames[2].first, std::string(":11\x23\x80", 5));
  EXPECT_EQ(frames[3].first, std::string(":14\x10", 4));
}

TEST_F(DppOnSimulator, FlopTriggerPulsesBit7AtTheTubeRateAndRestoresTheSettings) {
  gCommType = 0;
  gBaudIndex = 0;  // "19200": the DPP registers are reached at 9600
  instrument().setRegister(kDppTriggerRegister, 0x05);
  // Reads the trigger register and writes it with 0x80 added (0x05 to 0x85), then writes the read
  // value back, all at 9600. Afterwards the line and settings text are back at 115200 and CTS is
  // not held.
  dpp.FlopTrigger();
  using Frames = std::vector<std::pair<std::string, std::uint32_t>>;
  EXPECT_EQ(framesToDpp(), (Frames{{std::string(":14\x23", 4), 9600},
                                   {std::string(":11\x23\x85", 5), 9600},
                                   {std::string(":11\x23\x05", 5), 9600}}));
  EXPECT_EQ(instrument().lineSettings().baud, 115200u);
  EXPECT_EQ(port->Settings(), "115200,N,8,1");
  EXPECT_FALSE(port->CTSHolding());

  instrument().clearTrace();
  gBaudIndex = 3;  // "115200": no change of rate
  dpp.FlopTrigger();
  for (const auto& frame : framesToDpp()) EXPECT_EQ(frame.second, 115200u);
}

TEST_F(DppOnSimulator, UBFlopTriggerSendsTheBoardFrameAt9600) {
  dpp.UBFlopTrigger();
  using Frames = std::vector<std::pair<std::string, std::uint32_t>>;
  // One frame, ":45", goes out at 9600, then the line returns to 115200.
  EXPECT_EQ(framesToDpp(), (Frames{{":45", 9600}}));
  EXPECT_EQ(instrument().lineSettings().baud, 115200u);
}

TEST_F(DppOnSimulator, DataReadsTheRawStreamWhileThePortIsOpen) {
  port->RTSEnable(true);
  // Raising RTS starts the stream. Within 1400 ms one whole 4232-byte packet is queued, the size
  // of the instrument-mode packet in the packet tests, and its first word is 515 low first.
  time.advance(1000 + 400);
  std::string packet = dpp.Data();
  ASSERT_EQ(packet.size(), 4232u);
  EXPECT_EQ(packet.substr(0, 4), std::string("\x03\x02\x00\x00", 4));
  EXPECT_EQ(dpp.Previous_CommEvent(), 0);
  dpp.OpenPort(false);
  // Closing through dpp clears the global gDPPOpenState, and Data on the closed port gives empty
  // text.
  EXPECT_FALSE(gDPPOpenState);
  EXPECT_EQ(dpp.Data(), "");
}

TEST_F(DppOnSimulator, OnlyTheFirstPortIsTakenAndReleasingLeavesThePortToItsOwner) {
  auto other = std::make_shared<CorvanComm>();
  // A port is taken only while none is set, so Port still returns the first one.
  dpp.Port(other);
  EXPECT_EQ(dpp.Port(), port);
  {
    DPPData second;
    // A second DPPData on the open port reads it as open without opening it. Its destruction at
    // the brace must leave the port open.
    second.Port(port);
    EXPECT_TRUE(second.OpenPort());
  }
  EXPECT_TRUE(port->PortOpen()) << "a released DPPData must not close the port the others use";
  EXPECT_FALSE(port->COMAvailable(kSimPort));
  EXPECT_GE(port->InBufferCount(), 0);
  // The close of the port itself, once, releases the device.
  dpp.OpenPort(false);
  EXPECT_FALSE(port->PortOpen());
  EXPECT_TRUE(port->COMAvailable(kSimPort));
}

// A copy kept by a caller across a disconnect and the next connect: letting it go afterwards leaves
// the new connection alone (it used to close it, and the next port call found an invalid handle).
TEST_F(DppOnSimulator, ACopyReleasedAfterAReconnectLeavesTheNewConnectionOpen) {
  // Held by a shared_ptr so its release can be placed after the reconnect.
  auto kept = std::make_shared<DPPData>();
  kept->Port(port);
  kept->OpenPort(true);
  ASSERT_TRUE(port->PortOpen());
  kept->OpenPort(false);
  DPPData fresh;
  fresh.Port(port);
  fresh.OpenPort(true);
  ASSERT_TRUE(port->PortOpen());
  kept.reset();
  EXPECT_TRUE(port->PortOpen());
  EXPECT_GE(port->InBufferCount(), 0) << "the handle must still be valid";
  std::string error;
  EXPECT_EQ(port->CommGetError(error), 0) << error;
}

// Holds the simulator options, the layout the decoder is given for them, and the header offset the
// decoder must find.
struct StreamCase {
  const char* options;
  DppPacketLayout layout;
  std::int32_t headerOffset;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.options; }

class DppStream : public ::testing::TestWithParam<StreamCase> {};

// The simulated DPP's packets, read raw through Data and taken apart by the program's decoder: two
// sides written apart agree on every layout.
TEST_P(DppStream, PacketsOfEachLayoutArriveWholeAndDecode) {
  const StreamCase& c = GetParam();
  test::VirtualTime time;
  // Each parameter builds its own clock, simulator and port, since no fixture is used.
  test::UseSimulator(c.options);
  auto port = std::make_shared<CorvanComm>();
  port->CommPort(kSimPort);
  DPPData dpp;
  dpp.Port(port);
  dpp.Settings("115200,N,8,1");
  dpp.OpenPort(true);
  port->RTSEnable(true);
  time.advance(1000 + 400);
  std::vector<std::uint8_t> bytes = String_To_Bytes(dpp.Data());
  port->RTSEnable(false);
  // With RTS low, another 2000 ms queues nothing more.
  time.advance(2000);
  EXPECT_EQ(dpp.Data(), "") << "nothing follows once RTS is low";

  // Without an offset the stream has the layout's own length; with one, the options set it to 2100
  // for 32 or 2110 for 42. 1024 two-byte counts ending there start at 2100 - 2048 = 52 and 2110 -
  // 2048 = 62, the countsOffsets the packet tests expect for those lengths.
  ASSERT_EQ(static_cast<std::int32_t>(bytes.size()),
            c.headerOffset == 0 ? c.layout.expectedBytes() : (c.headerOffset == 32 ? 2100 : 2110));
  DppPacketError error;
  std::optional<DppPacket> packet = DecodeDppPacket(bytes, c.layout, error);
  ASSERT_TRUE(packet) << static_cast<int>(error);
  EXPECT_EQ(packet->headerOffset, c.headerOffset);
  std::uint64_t sum = 0;
  for (std::uint32_t count : packet->counts) sum += count;
  EXPECT_GT(sum, 1000u);
  // Each field is checked only when the decoder reports it present for the layout.
  if (packet->hasStandardFields) {
    EXPECT_EQ(packet->realTime10Ms, 100u);
    EXPECT_EQ(packet->validCounts, sum);
  }
  if (packet->hasStatus) {
    EXPECT_EQ(packet->status[126], 9) << "PIC major";
    EXPECT_EQ(packet->status[127], 5) << "PIC minor";
    // Status bytes 12 to 14, read low first, hold the total of the counts.
    EXPECT_EQ(packet->status[12] | (packet->status[13] << 8) | (packet->status[14] << 16), sum);
  }
  if (packet->hasDuration) { EXPECT_EQ(packet->duration, 1.0); }
}

// Sets only the five layout fields the cases vary.
DppPacketLayout MakeLayout(std::int32_t channels, std::int32_t bpc, std::int32_t adv, bool instrument, bool motorola) {
  DppPacketLayout layout;
  layout.channels = channels;
  layout.bytesPerChannel = bpc;
  layout.advancedHeaderBytes = adv;
  layout.instrumentMode = instrument;
  layout.motorola = motorola;
  return layout;
}

INSTANTIATE_TEST_SUITE_P(
    EveryLayout, DppStream,
    ::testing::Values(StreamCase{"layout=instrument", MakeLayout(2048, 2, 4, true, false), 0},
                      StreamCase{"layout=standard", MakeLayout(1024, 2, 4, false, false), 0},
                      StreamCase{"layout=motorola", MakeLayout(256, 4, 0, false, true), 0},
                      StreamCase{"layout=standard,adv=0,length=2100", MakeLayout(1024, 2, 0, false, false), 32},
                      StreamCase{"layout=standard,adv=0,length=2110", MakeLayout(1024, 2, 0, false, false), 42}),
    [](const auto& info) {
      // gtest test names allow only letters, digits and underscores, so every other character of
      // the options becomes '_'.
      std::string name;
      for (const char* p = info.param.options; *p != 0; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      return name;
    });

TEST(DppOpenPort, MissingPortReadsClosedButKeepsTheStateAsked) {
  test::VirtualTime time;
  ::setenv("Q5KORU_COM5", "/nonexistent/ttyQ5", 1);
  auto port = std::make_shared<CorvanComm>();
  // The DPPData reports undefined until it is given a port. After the failed open, OpenPort()
  // reads false, while gDPPOpenState keeps the true asked for and gCommError stays false.
  port->CommPort(5);
  DPPData dpp;
  EXPECT_FALSE(dpp.IsDefined());
  EXPECT_FALSE(dpp.OpenPort());
  dpp.Port(port);
  EXPECT_TRUE(dpp.IsDefined());
  dpp.OpenPort(true);
  EXPECT_FALSE(dpp.OpenPort()) << "the port did not open";
  EXPECT_TRUE(gDPPOpenState);
  EXPECT_FALSE(gCommError);
}

// Without a port, reads fail, writes give false, Data is empty and CommPort is 0. The trigger and
// output calls are checked only for returning.
TEST(DppWithoutPort, MembersDoNothingAndReadsFail) {
  DPPData dpp;
  EXPECT_TRUE(dpp.Read_DPPCommand(0xF4).failed());
  EXPECT_FALSE(dpp.Set_DPPCommand(1, 2));
  EXPECT_EQ(dpp.Data(), "");
  EXPECT_EQ(dpp.CommPort(), 0);
  dpp.FlopTrigger();
  dpp.UBFlopTrigger();
  dpp.Output("x");
}

// Holds the scripted replies given in turn, whether the read accepts one, the bytes it returns and
// how many frames it writes.
struct ReplyCase {
  const char* name;
  std::vector<std::string> replies;
  bool accepted;
  Bytes bytes;
  int writes;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class DppReplies : public ::testing::TestWithParam<ReplyCase> {};

// Register replies the DPP would not send: each is taken or refused without reading outside it, and
// a read that finds none gives up after three tries.
TEST_P(DppReplies, RegisterReadTakesOnlyWellFormedReplies) {
  const ReplyCase& c = GetParam();
  test::VirtualTime time;
  // The script supplies the replies and records every frame the port writes.
  auto script = std::make_shared<test::Script>();
  script->replies.assign(c.replies.begin(), c.replies.end());
  test::ScriptedBackend backend(script);
  auto port = std::make_shared<CorvanComm>();
  port->CommPort(kSimPort);
  port->Settings("9600,N,8,1");
  DPPData dpp;
  dpp.Port(port);
  dpp.OpenPort(true);
  ASSERT_TRUE(dpp.OpenPort());

  std::int64_t start = time.now();
  DppRegisterReply reply = dpp.Read_DPPCommand(0x23);
  EXPECT_EQ(!reply.failed(), c.accepted);
  EXPECT_EQ(reply.bytes, c.bytes);
  EXPECT_EQ(static_cast<int>(script->writes.size()), c.writes);
  // Every retry resends the same read frame.
  for (const std::string& frame : script->writes) EXPECT_EQ(frame, std::string(":14\x23", 4));
  if (!c.accepted) {
    // A refused read reports lowerBound -1 together with the two zero bytes listed in its case.
    EXPECT_EQ(reply.lowerBound, -1);
    // Three drains of 25 ms on a quiet line and waits of 20, 40 and 60 ms.
    EXPECT_EQ(time.now() - start, 3 * 25 + 120);
  }
}

// A reply is taken only with value bytes before a closing 'b', and one of 20000 bytes is refused.
// Adjacent literals split "\x07" from "b" because a hex escape swallows every hex digit that
// follows. The explicit length 2 keeps the leading NUL that the C-string constructor would stop
// at.
INSTANTIATE_TEST_SUITE_P(
    BadAndGood, DppReplies,
    ::testing::Values(
        ReplyCase{"value",
                  {std::string("\x07"
                               "b")},
                  true,
                  {7, 'b'},
                  1},
        ReplyCase{"valueAfterRetry",
                  {"xx", std::string("\x00"
                                     "b",
                                     2)},
                  true,
                  {0, 'b'},
                  2},
        ReplyCase{"longerReply",
                  {std::string("\x09\x01"
                               "b")},
                  true,
                  {9, 1, 'b'},
                  1},
        ReplyCase{"loneB", {"b", "b", "b"}, false, {0, 0}, 3},
        ReplyCase{"noB", {"\x09", "\x09\x09", "\x09\x09\x09"}, false, {0, 0}, 3},
        ReplyCase{"silence", {}, false, {0, 0}, 3},
        ReplyCase{"oversized", {std::string(20000, 'x') + "b", std::string(70000, 'y'), "b"}, false, {0, 0}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace q5::link
