// The simulated tube controller and boards seen from the port in virtual time: reply forms and
// checksums, writes read back bit-exact, the reply timing the program's windows allow, the board
// registers and the reply faults.
#include <cmath>

#include <gtest/gtest.h>

#include "platform/win32/errors.h"
#include "tests/simulator/sim_port.h"

namespace q5::sim {
namespace {

using test::SimPort;
using Bytes = std::vector<std::uint8_t>;

// Takes ints so bytes above 0x7F can be listed without casts; each value is narrowed to char.
std::string Frame(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// The end-around-carry sum, one byte at a time (the way the program adds).
std::uint8_t Sum(const Bytes& bytes, std::size_t first, std::size_t end) {
  std::uint8_t sum = 0;
  for (std::size_t i = first; i < end; ++i) {
    int t = sum + bytes[i];
    // The carry is folded back into the byte: 0xF0 + 0x20 = 0x110 gives 0x10 + 1 = 0x11. The
    // largest case, 0xFF + 0xFF = 0x1FE, gives 0xFF, so the sum always fits a byte.
    sum = static_cast<std::uint8_t>((t & 0xFF) + (t >> 8));
  }
  return sum;
}

// Writes at 9600 and returns the reply after `ms`.
Bytes Ask(SimPort& port, const std::string& frame, int ms = 100) {
  // The line settings are whatever setLine set before; the reply is read only after `ms` of
  // virtual time, 100 by default.
  port.write(frame);
  port.advance(ms);
  return port.readAll();
}

// A read command byte and the full length of its reply, ack and checksum included.
struct ReadCase {
  int command;
  std::size_t length;
};

TEST(SimulatedTube, ReadsAnswerAckDataAndChecksumWithinTheReplyWindows) {
  SimPort port("");
  port.setLine("9600,N,8,1");
  for (const ReadCase& c :
       {ReadCase{0xA1, 8}, ReadCase{0xAA, 17}, ReadCase{0xAF, 30}, ReadCase{0xB1, 17}, ReadCase{0xB3, 9},
        ReadCase{0xB4, 9}, ReadCase{0xB5, 17}, ReadCase{0xB6, 17}, ReadCase{0xB8, 8}, ReadCase{0xBA, 9},
        ReadCase{0xBB, 9}, ReadCase{0xBC, 49}, ReadCase{0xBD, 18}}) {
    SCOPED_TRACE(c.command);
    port.write(Frame({0x3A, 0x32, c.command}));
    // 2 ms latency, then 10 bits a byte at 9600 baud.
    const int arrivalMs = static_cast<int>(std::ceil(2 + c.length * 10000.0 / 9600));
    // One millisecond early the reply must still be incomplete, and at arrivalMs complete, which
    // pins the timing to the millisecond.
    port.advance(arrivalMs - 1);
    EXPECT_LT(port.queued(), c.length);
    port.advance(1);
    Bytes reply = port.readAll();
    ASSERT_EQ(reply.size(), c.length);
    EXPECT_EQ(reply[0], 0x06);
    // The checksum covers the bytes between the ack and the checksum byte itself.
    EXPECT_EQ(reply.back(), Sum(reply, 1, reply.size() - 1));
    // The longest case, 0xBC with 49 bytes, takes 2 + 51.04 ms, rounded up to 54.
    EXPECT_LE(arrivalMs, 75) << "inside three 25 ms windows";
  }
}

TEST(SimulatedTube, WritesReadBackBitExact) {
  SimPort port("");
  port.setLine("9600,N,8,1");
  Bytes pairs = {0x03, 0xFF, 0x00, 0x01, 0x02, 0x9A, 0x01, 0x00, 0x00, 0x00, 0x03, 0x20, 0x00, 0x52};
  Bytes d6 = {0x3A, 0x32, 0xD6};
  d6.insert(d6.end(), pairs.begin(), pairs.end());
  d6.push_back(0x00);
  // The sum covers indices 3 to 16, the fourteen pair bytes only; the zero byte pushed at index 17
  // is outside it.
  d6.push_back(Sum(d6, 3, 17));
  // A write is answered with the ack followed by the echoed command byte.
  EXPECT_EQ(Ask(port, std::string(d6.begin(), d6.end())), (Bytes{0x06, 0xD6}));
  Bytes back = Ask(port, Frame({0x3A, 0x32, 0xB5}));
  EXPECT_EQ(Bytes(back.begin() + 1, back.begin() + 15), pairs);

  Bytes d7 = {0x3A, 0x32, 0xD7};
  Bytes flagged = pairs;
  // 0x03 becomes 0x83, so the read back must keep a set top bit as written.
  flagged[0] |= 0x80;
  d7.insert(d7.end(), flagged.begin(), flagged.end());
  d7.push_back(0x00);
  d7.push_back(Sum(d7, 3, 17));
  EXPECT_EQ(Ask(port, std::string(d7.begin(), d7.end())), (Bytes{0x06, 0xD7}));
  back = Ask(port, Frame({0x3A, 0x32, 0xB6}));
  EXPECT_EQ(Bytes(back.begin() + 1, back.begin() + 15), flagged);

  // The last byte is the checksum: 9 + 8 + ... + 3 = 42, with no carry. The read below returns the
  // seven values followed by that same checksum.
  EXPECT_EQ(Ask(port, Frame({0x3A, 0x32, 0xD3, 9, 8, 7, 6, 5, 4, 3, 42})), (Bytes{0x06, 0xD3}));
  EXPECT_EQ(Ask(port, Frame({0x3A, 0x32, 0xB3})), (Bytes{0x06, 9, 8, 7, 6, 5, 4, 3, 42}));

  // Pulse block: filter DAC low byte first, pulse length and period; read back in the EPROM block.
  EXPECT_EQ(Ask(port, Frame({0x3A, 0x32, 0xD2, 0, 0, 0x56, 0x04, 0, 30, 90, 0xD2})), (Bytes{0x06, 0xD2}));
  // The checksum 0xD2 of the write above is 0x56 + 4 + 30 + 90 = 210. The EPROM block returns the
  // DAC bytes at 11 and 12 and the pulse bytes at 14 and 15.
  back = Ask(port, Frame({0x3A, 0x32, 0xB1}));
  EXPECT_EQ(back[11], 0x56);
  EXPECT_EQ(back[12], 0x04);
  EXPECT_EQ(back[14], 30);
  EXPECT_EQ(back[15], 90);
}

TEST(SimulatedTube, ActualReadingsFollowTheSelectedSetting) {
  SimPort port("");
  port.setLine("9600,N,8,1");
  EXPECT_EQ(Ask(port, Frame({0x3A, 0x32, 0xD8, 0x25})), (Bytes{0x06}));  // current 2, voltage 5
  Bytes actual = Ask(port, Frame({0x3A, 0x32, 0xAA}));
  ASSERT_EQ(actual.size(), 17u);
  const TubeState& s = port.instrument().tube().state();
  // Byte 9 echoes the selection byte that was sent.
  EXPECT_EQ(actual[9], 0x25);
  // For voltage 5 the measured word is hvPairs[8] and [9], its top byte masked to two bits; for
  // current 2 it is curPairs[2] and [3], masked to four.
  EXPECT_EQ(actual[4], s.hvPairs[8] & 0x03);
  EXPECT_EQ(actual[5], s.hvPairs[9]);
  EXPECT_EQ(actual[7], s.curPairs[2] & 0x0F) << "no flag bit in a measured word";
  EXPECT_EQ(actual[8], s.curPairs[3]);
  EXPECT_EQ(actual[6] & 0x0F, s.filters[4]);
  // Settings 0 and 8 do not exist: refused, nothing changes.
  EXPECT_EQ(Ask(port, Frame({0x3A, 0x32, 0xD8, 0x80})), (Bytes{0x15, 0xD8}));
  // Byte 9 still reads 0x25, so the refused selection left the setting unchanged.
  EXPECT_EQ(Ask(port, Frame({0x3A, 0x32, 0xAA}))[9], 0x25);
}

TEST(SimulatedTube, RefusesAWrongChecksumAndIgnoresCutOrUnknownFrames) {
  SimPort port("");
  port.setLine("9600,N,8,1");
  const auto before = port.instrument().tube().state().hvSetting;
  // 0x1D is one more than 1 + ... + 7 = 28, so the frame is refused with 0x15 and the command
  // byte, and hvSetting stays as it was.
  EXPECT_EQ(Ask(port, Frame({0x3A, 0x32, 0xD3, 1, 2, 3, 4, 5, 6, 7, 0x1D})), (Bytes{0x15, 0xD3}));
  EXPECT_EQ(port.instrument().tube().state().hvSetting, before);

  // Clearing the trace limits the check below to the three malformed frames that follow.
  port.instrument().clearTrace();
  // A cut frame, an unknown command and a bare header all get no reply, and none is traced as
  // complete.
  EXPECT_TRUE(Ask(port, Frame({0x3A, 0x32, 0xD3, 1, 2, 3})).empty());
  EXPECT_TRUE(Ask(port, Frame({0x3A, 0x32, 0xC7})).empty());
  EXPECT_TRUE(Ask(port, Frame({0x3A, 0x32})).empty());
  for (const TraceEntry& e : port.instrument().trace()) EXPECT_FALSE(e.complete);
  EXPECT_EQ(port.instrument().tube().state().hvSetting, before);
}

TEST(SimulatedBoards, RegistersAnswerValueAndBWithin12Milliseconds) {
  // vacuum=4351 is 0x10FF; the two reads below return 0x10 and 0xFF, each followed by 'b'.
  SimPort port("vacuum=4351");
  port.setLine("9600,N,8,1");
  port.write(Frame({0x3A, 0x34, 0x32, 0x4B}));
  port.advance(12);
  EXPECT_EQ(port.readAll(), (Bytes{0x10, 'b'}));
  EXPECT_EQ(Ask(port, Frame({0x3A, 0x34, 0x32, 0x4A}), 12), (Bytes{0xFF, 'b'}));

  // The first frame stores 0x08 in register 0x04 and the second reads it back from the same board,
  // while board4's register 0x04 stays 0.
  EXPECT_EQ(Ask(port, Frame({0x3A, 0x33, 0x31, 0x04, 0x08})), (Bytes{0x08, 'b'}));
  EXPECT_EQ(Ask(port, Frame({0x3A, 0x33, 0x32, 0x04})), (Bytes{0x08, 'b'}));
  EXPECT_EQ(port.instrument().boards().board4(0x04), 0) << "each board has its own registers";
  EXPECT_EQ(Ask(port, Frame({0x3A, 0x34, 0x32, 0x0A, 0x00})), (Bytes{0x00, 'b'}));

  // Trigger state: bit 2 the DPP's output, bit 0 the trigger held.
  port.instrument().setTriggerHeld(true, port.now());
  // Only the held trigger is set: bit 0, 0x01.
  EXPECT_EQ(Ask(port, Frame({0x3A, 0x34, 0x32, 0x21})), (Bytes{0x01, 'b'}));
  port.write(Frame({0x3A, 0x31, 0x35, 0x80, 0x00}));
  // After 20 ms the DPP frame has taken effect, so the state reads 0x05: bits 2 and 0.
  port.advance(20);
  EXPECT_EQ(Ask(port, Frame({0x3A, 0x34, 0x32, 0x21})), (Bytes{0x05, 'b'}));

  EXPECT_EQ(Ask(port, Frame({0x3A, 0x34, 0x31, 0x8C, 0x00})), (Bytes{0x00, 'b'}));
  EXPECT_TRUE(port.instrument().boards().triggerDisabled());
  // Frames of unknown form to either board get no reply.
  EXPECT_TRUE(Ask(port, Frame({0x3A, 0x33, 0x48})).empty());
  EXPECT_TRUE(Ask(port, Frame({0x3A, 0x34, 0x35})).empty());
}

// The expected reply to the first select frame, and whether that frame still set activeVolt to 1.
struct FaultCase {
  const char* options;
  Bytes firstReply;  // to ":2" 0xD8 0x11
  bool acted;
};

TEST(SimulatedTube, FaultsDamageTheFirstRepliesOnly) {
  for (const FaultCase& c :
       {FaultCase{"fault=silent,faults=1", {}, false}, FaultCase{"fault=nak,faults=1", {0x15}, false},
        FaultCase{"fault=short,faults=1", {}, true}, FaultCase{"fault=corrupt,faults=1", {0x06 ^ 0x5A}, true}}) {
    SCOPED_TRACE(c.options);
    SimPort port(c.options);
    port.setLine("9600,N,8,1");
    EXPECT_EQ(Ask(port, Frame({0x3A, 0x32, 0xD8, 0x11})), c.firstReply);
    EXPECT_EQ(port.instrument().tube().state().activeVolt == 1, c.acted);
    EXPECT_EQ(Ask(port, Frame({0x3A, 0x32, 0xD8, 0x11})), (Bytes{0x06})) << "the fault is used up";
  }
  SimPort half("fault=short");
  half.setLine("9600,N,8,1");
  // Without faults=N the short fault hits every reply, and the 9-byte 0xB3 reply arrives as 4
  // bytes each time.
  EXPECT_EQ(Ask(half, Frame({0x3A, 0x32, 0xB3})).size(), 4u);
  EXPECT_EQ(Ask(half, Frame({0x3A, 0x32, 0xB3})).size(), 4u) << "without a count it lasts";
}

TEST(SimulatedTube, AFaultStartsAtTheChosenFrame) {
  // By option: the third frame is the first one hit, for one frame.
  SimPort port("fault=nak,faultfrom=3,faults=1");
  port.setLine("9600,N,8,1");
  const std::string select = Frame({0x3A, 0x32, 0xD8, 0x11});
  EXPECT_EQ(Ask(port, select), (Bytes{0x06}));
  EXPECT_EQ(Ask(port, Frame({0x3A, 0x33, 0x32, 0x04})), (Bytes{0x00, 'b'})) << "board frames count too";
  EXPECT_EQ(Ask(port, select), (Bytes{0x15}));
  EXPECT_EQ(Ask(port, select), (Bytes{0x06}));
  // By the test's hand, counted from now: the next frame answers, the two after it are silent.
  port.instrument().setReplyFault(ReplyFault::kSilent, 2, 2);
  EXPECT_EQ(Ask(port, select), (Bytes{0x06}));
  EXPECT_TRUE(Ask(port, select).empty());
  EXPECT_TRUE(Ask(port, select).empty());
  EXPECT_EQ(Ask(port, select), (Bytes{0x06}));
  std::string error;
  // faultfrom counts frames from 1, so 0 is rejected along with negatives and non-numbers.
  for (const char* bad : {"faultfrom=0", "faultfrom=-2", "faultfrom=x"})
    EXPECT_FALSE(ParseSimOptions(bad, error)) << bad;
}

TEST(SimulatedTube, AnUnpluggedInstrumentFailsEveryCallUntilItIsBack) {
  SimPort port("");
  port.setLine("9600,N,8,1");
  port.instrument().setUnplugged(true);
  std::uint32_t count = 0;
  const char frame[] = {0x3A, 0x32, static_cast<char>(0xB3)};
  // The write fails with the IO device error, and the empty trace below shows nothing reached the
  // instrument.
  EXPECT_FALSE(comm::WriteFile(port.handle(), frame, 3, count));
  EXPECT_EQ(win32::GetLastError(), win32::kErrorIoDevice);
  std::uint32_t errors = 0;
  comm::ComStat stat;
  EXPECT_FALSE(comm::ClearCommError(port.handle(), errors, &stat));
  std::uint32_t status = 0;
  EXPECT_FALSE(comm::GetCommModemStatus(port.handle(), status));
  EXPECT_FALSE(comm::EscapeCommFunction(port.handle(), comm::kSetRts));
  EXPECT_TRUE(port.instrument().trace().empty()) << "nothing reached the instrument";
  // The port closes; a new open finds no device until the cable is back.
  EXPECT_TRUE(comm::CloseHandle(port.handle()));
  const std::string name = "\\\\.\\COM3";
  EXPECT_EQ(comm::CreateFileA(name, comm::kGenericRead | comm::kGenericWrite, 0, comm::kOpenExisting,
                              comm::kFileAttributeNormal),
            comm::kInvalidHandleValue);
  EXPECT_EQ(win32::GetLastError(), win32::kErrorFileNotFound);
  port.instrument().setUnplugged(false);
  const comm::Handle back = comm::CreateFileA(name, comm::kGenericRead | comm::kGenericWrite, 0, comm::kOpenExisting,
                                              comm::kFileAttributeNormal);
  ASSERT_NE(back, comm::kInvalidHandleValue);
  comm::CloseHandle(back);
}

TEST(SimulatedTube, OptionsOfTheTubeSide) {
  std::string error;
  std::optional<SimOptions> o = ParseSimOptions("tubefw=37,vacuum=65535,fault=corrupt,faults=3", error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->tubeFirmware, 37);
  EXPECT_EQ(o->vacuum, 65535);
  EXPECT_EQ(o->fault, ReplyFault::kCorrupt);
  EXPECT_EQ(o->faultFrames, 3);
  // tubefw must fit a byte and vacuum 16 bits; faults must not be negative and a value must not be
  // empty.
  for (const char* bad : {"tubefw=256", "vacuum=65536", "fault=sometimes", "faults=-1", "tubefw="}) {
    EXPECT_FALSE(ParseSimOptions(bad, error)) << bad;
  }
  SimPort port("tubefw=37");
  port.setLine("9600,N,8,1");
  // tubefw=37 gives major() 5 and the raw 37 in byte 1 of the 0xB1 reply.
  EXPECT_EQ(port.instrument().tube().major(), 5);
  EXPECT_EQ(Ask(port, Frame({0x3A, 0x32, 0xB1}))[1], 37);
}

}  // namespace
}  // namespace q5::sim
