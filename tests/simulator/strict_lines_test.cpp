// The simulated instrument's strict line mode: each device acts only on frames sent at line settings
// it listens at, the trace marks the others ignored, and a reply still on its way when the PC changes
// its line settings arrives garbled. In virtual time.
#include <gtest/gtest.h>

#include "tests/simulator/sim_port.h"

namespace q5::sim {
namespace {

using test::SimPort;
using Bytes = std::vector<std::uint8_t>;

// One row of the table: the simulator options, the line settings the PC sets, the frame it writes,
// and whether a reply is expected; `answered` also sets whether the trace must mark the frame
// ignored.
struct LineCase {
  const char* options;
  const char* line;
  std::string frame;
  bool answered;
};

TEST(StrictLines, DevicesActOnlyAtTheSettingsTheyListenAt) {
  const std::string tubeRead("\x3A\x32\xB3", 3);
  const std::string boardRead("\x3A\x33\x32\x04", 4);
  const std::string dppRead("\x3A\x31\x34\xF4", 4);
  // Under strict lines the rows expect tubeRead to be answered at 9600 and 115200 without parity
  // but not at 57600 or with even parity. They expect boardRead answered only at 9600, and dppRead
  // at 57600 even and 19200 but not at 4800 or odd parity. Rate options narrow the tube and DPP
  // lists, and without lines=strict no setting or rate option stops a reply.
  for (const LineCase& c : {
           LineCase{"lines=strict", "9600,N,8,1", tubeRead, true},
           LineCase{"lines=strict", "115200,N,8,1", tubeRead, true},
           LineCase{"lines=strict", "57600,N,8,1", tubeRead, false},
           LineCase{"lines=strict", "9600,E,8,1", tubeRead, false},
           LineCase{"lines=strict", "57600,N,8,1", boardRead, false},
           LineCase{"lines=strict", "9600,N,8,1", boardRead, true},
           LineCase{"lines=strict", "57600,E,8,1", dppRead, true},
           LineCase{"lines=strict", "19200,N,8,1", dppRead, true},
           LineCase{"lines=strict", "4800,N,8,1", dppRead, false},
           LineCase{"lines=strict", "9600,O,8,1", dppRead, false},
           LineCase{"lines=strict,tuberates=9600", "115200,N,8,1", tubeRead, false},
           LineCase{"lines=strict,dpprates=115200", "9600,N,8,1", dppRead, false},
           LineCase{"lines=strict,dpprates=115200", "115200,E,8,1", dppRead, true},
           LineCase{"", "57600,E,8,1", tubeRead, true},
           LineCase{"tuberates=9600", "115200,N,8,1", tubeRead, true},
       }) {
    // The frame length tells the frames apart in a failure message: tubeRead has 3 bytes, the
    // other two have 4.
    SCOPED_TRACE(std::string(c.options) + " " + c.line + " " + std::to_string(c.frame.size()));
    SimPort port(c.options);
    port.setLine(c.line);
    port.write(c.frame);
    // 100 ms of virtual time pass before reading, so an empty read counts as no reply.
    port.advance(100);
    EXPECT_EQ(!port.readAll().empty(), c.answered);
    // The PC's frame is the first trace entry and is recorded even when ignored, so front() has an
    // entry to read here.
    const TraceEntry& sent = port.instrument().trace().front();
    EXPECT_EQ(sent.direction, Direction::kToInstrument);
    EXPECT_EQ(sent.ignored, !c.answered);
  }
}

// The same frame sent at 57600 must leave activeVolt at 3. Only when it is resent at 9600 does it
// get the single 0x06 and set 5.
TEST(StrictLines, AnIgnoredWriteChangesNothing) {
  SimPort port("lines=strict");
  port.setLine("57600,N,8,1");
  port.write(std::string("\x3A\x32\xD8\x55", 4));
  port.advance(50);
  EXPECT_TRUE(port.readAll().empty());
  EXPECT_EQ(port.instrument().tube().state().activeVolt, 3);
  port.setLine("9600,N,8,1");
  port.write(std::string("\x3A\x32\xD8\x55", 4));
  port.advance(50);
  EXPECT_EQ(port.readAll(), Bytes{0x06});
  EXPECT_EQ(port.instrument().tube().state().activeVolt, 5);
}

// Both modes run the same steps; only lenient mode must deliver the rest of the reply as sent
// after the switch to 115200.
TEST(StrictLines, AReplyOnItsWayWhenThePcChangesItsSettingsArrivesGarbled) {
  for (const char* mode : {"lines=strict", "lines=lenient"}) {
    SCOPED_TRACE(mode);
    SimPort port(mode);
    port.setLine("9600,N,8,1");
    port.write(std::string("\x3A\x32\xB3", 3));
    // The frame takes 4 ms, the reply starts 2 ms later at about 1 ms a byte: three bytes are in, six
    // on their way.
    port.advance(6);
    const Bytes before = port.readAll();
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before[0], 0x06);
    // This mid-reply change is the step under test; the following 20 ms let the six remaining
    // bytes arrive.
    port.setLine("115200,N,8,1");
    port.advance(20);
    const Bytes after = port.readAll();
    ASSERT_EQ(after.size(), 6u);
    const auto& table = port.instrument().tube().state().hvSetting;
    // after[0] is reply byte 3, which carries hvSetting[2], because the read reply puts the table
    // right after the ack. Two matching bytes mark a reply that arrived as sent.
    const bool asSent = after[0] == table[2] && after[1] == table[3];
    EXPECT_EQ(asSent, std::string(mode) == "lines=lenient");
  }
}

// Rates are joined with '+' because ',' separates options, so the last bad case, with a comma
// inside tuberates, must be rejected. Each failure must leave a message in error.
TEST(StrictLines, Options) {
  std::string error;
  std::optional<SimOptions> o = ParseSimOptions("lines=strict,tuberates=9600,dpprates=57600+115200", error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->lines, LineMode::kStrict);
  EXPECT_EQ(o->tubeRates, (std::vector<std::uint32_t>{9600}));
  EXPECT_EQ(o->dppRates, (std::vector<std::uint32_t>{57600, 115200}));
  // The defaults agree with the strict table above: tube rates 9600 and 115200, and DPP rates that
  // include 19200 and 57600 but not 4800.
  o = ParseSimOptions("", error);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->lines, LineMode::kLenient);
  EXPECT_EQ(o->tubeRates, (std::vector<std::uint32_t>{9600, 115200}));
  EXPECT_EQ(o->dppRates, (std::vector<std::uint32_t>{9600, 19200, 38400, 57600, 115200}));
  for (const char* bad :
       {"lines=tight", "tuberates=", "tuberates=9600+", "dpprates=0", "dpprates=fast", "tuberates=9600,115200"}) {
    EXPECT_FALSE(ParseSimOptions(bad, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace q5::sim
