// The DPP setup dialog's load and Done without widgets: what the boxes show for a header, what Done
// writes into header record 0, the library and the packet length, the run it stops, the program
// named KORU32, and the PC trigger and back-scatter boxes connected to the simulated instrument.
#include "instrument_setup/ppd_info_setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "instrument_link/port_module.h"
#include "instrument_link/xray_zel.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/program_name.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "tests/instrument_link/link_fixture.h"
#include "tests/support/memory_controls.h"
#include "tests/support/view_test.h"

namespace q5::instr {
namespace {

using namespace q5::core;

constexpr std::int32_t kOn = -1;

// Builds a header for the tests. FormatVersion is always 23 and eVCh is always 20.0. The
// value-initialised fields that are not set here stay zero.
PDZ_Header Header(std::int16_t channels, std::int16_t bytesPerChannel, std::int16_t accumulation,
                  std::uint8_t advancedHeader) {
  PDZ_Header h{};
  h.FormatVersion = 23;
  h.NumChannels = channels;
  h.BytesPerChannel = bytesPerChannel;
  h.AccumulationMode = accumulation;
  h.AdvancedHeaderBytes = advancedHeader;
  h.eVCh = 20.0;
  return h;
}

// The dialog's rules run against in-memory controls, not widgets. The stop and baud effects are
// read back from form_, which comes from ViewTest.
class PPDInfoSetupTest : public test::ViewTest {
 protected:
  // Every test starts from the same globals. The program name is Q5KORU, byte order and parity are
  // off, slot 0 is current and the baud index is 3. Both header slots hold 2048 channels of 2
  // bytes with accumulation and a 4-byte advanced header, and the instrument mode is on.
  void SetUp() override {
    ViewTest::SetUp();
    SetProgramBaseName("Q5KORU");
    gMotorolaFormat = 0;
    gEvenParity = 0;
    gSpecIndex = 0;
    gBaudIndex = 3;
    SetHeader(0, Header(2048, 2, 1, 4));
    SetHeader(1, Header(2048, 2, 1, 4));
    Q5_QUARNEX(Q5Mode_Set)(kOn);
    // The access returns the address of the member boxes. Open assigns into that same object, so
    // the pointer stays valid across reopenings.
    SetPPDInfoSetupAccess([this] { return &boxes; });
  }
  void TearDown() override {
    // Drops the access, the dialog and both link objects, and marks the program disconnected. The
    // next test then starts with no port and no dialog.
    SetPPDInfoSetupAccess({});
    rules.reset();
    link::gXRay.reset();
    link::gComm.reset();
    gConnected = false;
    ViewTest::TearDown();
  }

  // Each opening is a fresh dialog.
  void Open() {
    // Reassigning every control drops any values or list selection left by an earlier Open inside
    // a loop.
    boxes = test::MemoryControls(PPDInfoSetupControls());
    // Replacing rules destroys the previous dialog without running its Done. The close callback
    // only counts calls, and the Done tests expect exactly one.
    rules = std::make_unique<PPDInfoSetup>(boxes, [this] { ++closes; });
    rules->Form_Load();
  }
  void Done() { boxes.Click("cmdPPDSetupDone"); }
  // Returns the text of the selected list entry, such as "2048" or "256".
  std::string Selected() const { return boxes.List("lstnoPPDChannels", boxes.ListIndex("lstnoPPDChannels")); }

  // The program connected to the simulated instrument: the shared port with the tube object on it.
  sim::Instrument& Connect(const std::string& portSettings) {
    // The steps run in order: configure the simulator, open the shared port with the given
    // settings, attach the tube object, then mark the program connected.
    test::UseSimulator("tubefw=7");
    link::gComm = std::make_shared<link::CorvanComm>();
    link::gComm->CommPort(test::kSimPort);
    link::gComm->Settings(portSettings);
    link::gComm->PortOpen(true);
    EXPECT_TRUE(link::gComm->PortOpen());
    link::gXRay = std::make_shared<link::XRayZEL>();
    link::gXRay->Port(link::gComm);
    gConnected = true;
    sim::Instrument& instrument = *sim::InstrumentOnPort(test::kSimPort);
    // Clearing the trace leaves only frames sent after Connect, that is, those from the dialog
    // itself.
    instrument.clearTrace();
    return instrument;
  }
  // Keeps only frames sent to the instrument and addressed to board 3. Replies and frames to other
  // boards are dropped.
  static std::vector<sim::TraceEntry> Board3Frames(const sim::Instrument& instrument) {
    std::vector<sim::TraceEntry> frames;
    for (const sim::TraceEntry& e : instrument.trace()) {
      if (e.direction == sim::Direction::kToInstrument && e.addressee == sim::Addressee::kBoard3) frames.push_back(e);
    }
    return frames;
  }

  test::MemoryControls boxes{PPDInfoSetupControls()};
  std::unique_ptr<PPDInfoSetup> rules;
  // Incremented by the dialog's close callback. A load alone leaves it at 0 and Done raises it by
  // 1.
  int closes = 0;
};

// What opens for a header of the current slot and the program-wide byte order and parity.
struct LoadCase {
  const char* what;
  // Header for slot 0, spectrum A.
  PDZ_Header a;
  // Header for slot 1, spectrum B. It is shown only when specIndex is 1.
  PDZ_Header b;
  std::int16_t specIndex;
  std::int16_t motorola;
  std::int16_t evenParity;
  // Text of the list entry expected to be selected after the load.
  const char* entry;
  int byteSize, accMode, advHeader, motorolaBox, parityBox;
  bool orderEnabled;  // Motorola format and Even Parity
  // Value of gEvenParity after the load. For example, 2048 channels with stored parity 1 end at 0,
  // while 256 channels with parity 1 keep it.
  std::int16_t evenParityAfter;
};

// clang-format off
const LoadCase kLoads[] = {
    {"2048 channels: parity cleared at once", Header(2048, 2, 1, 4), Header(2048, 2, 1, 4), 0, 0, 0, "2048", 1, 1, 1,
     0, 0, false, 0},
    // The stored parity ticks the Motorola box on its way, whose rule takes the advanced header.
    {"2048 channels after even parity", Header(2048, 2, 1, 4), Header(2048, 2, 1, 4), 0, 0, 1, "2048", 1, 1, 0, 0, 0,
     false, 0},
    {"spectrum B shows its own header", Header(2048, 2, 1, 4), Header(4096, 4, 0, 0), 1, 0, 0, "4096", 0, 0, 0, 0, 0,
     false, 0},
    {"256 channels keep the byte order", Header(256, 4, 0, 0), Header(2048, 2, 1, 4), 0, 1, 1, "256", 0, 0, 0, 1, 1,
     true, 1},
    {"Motorola format picks the first entry", Header(2048, 2, 1, 4), Header(2048, 2, 1, 4), 0, 1, 1, "256", 0, 0, 0, 1,
     1, true, 1},
    {"a count the list lacks picks the first entry", Header(1000, 2, 1, 4), Header(2048, 2, 1, 4), 0, 0, 0, "256", 0, 0,
     0, 0, 0, true, 0},
};
// clang-format on

TEST_F(PPDInfoSetupTest, LoadShowsTheCurrentSlotsHeader) {
  // Both slots, the order globals and the mode are set again before each Open, because an earlier
  // load may have cleared gEvenParity.
  for (const LoadCase& c : kLoads) {
    SetHeader(0, c.a);
    SetHeader(1, c.b);
    gSpecIndex = c.specIndex;
    gMotorolaFormat = c.motorola;
    gEvenParity = c.evenParity;
    Q5_QUARNEX(Q5Mode_Set)(kOn);
    Open();
    EXPECT_EQ(Selected(), c.entry) << c.what;
    EXPECT_EQ(boxes.Value("ckByteSize"), c.byteSize) << c.what;
    EXPECT_EQ(boxes.Value("chkAccMode"), c.accMode) << c.what;
    EXPECT_EQ(boxes.Value("chkAdvHeader"), c.advHeader) << c.what;
    EXPECT_EQ(boxes.Value("checkPPDMotorola"), c.motorolaBox) << c.what;
    EXPECT_EQ(boxes.Value("chkParity"), c.parityBox) << c.what;
    EXPECT_EQ(boxes.Enabled("checkPPDMotorola"), c.orderEnabled) << c.what;
    EXPECT_EQ(boxes.Enabled("chkParity"), c.orderEnabled) << c.what;
    EXPECT_EQ(gEvenParity, c.evenParityAfter) << c.what;
    // 256 channels clear the instrument mode's box; the other counts leave it as the library has it.
    EXPECT_EQ(boxes.Value("chkQ5Mode"), std::string(c.entry) == "256" ? 0 : 1) << c.what;
    // No Connect happens in these loads, so the instrument boxes stay hidden whatever the header.
    EXPECT_FALSE(boxes.Visible("chkPCTrigger")) << c.what;
    EXPECT_FALSE(boxes.Visible("chkBackScatter")) << c.what;
    EXPECT_EQ(closes, 0) << c.what;
  }
  // gAcquiring is never set here, so no load clicks the form's stop button.
  EXPECT_EQ(form_.stopClicks, 0) << "nothing runs: nothing is stopped";
}

// The user's changes before Done, and what Done writes.
struct DoneCase {
  const char* what;
  std::vector<std::string> clicks;  // controls clicked, in order
  // List index set before the clicks. In these tables index 0 is 256, 3 is 2048 and 4 is 4096.
  int entry;                        // list entry chosen first
  std::int16_t channels, accumulation, bytesPerChannel;
  std::uint8_t advanced;
  std::int16_t motorola, evenParity;
  bool instrumentMode;
  // Expected gBaudIndex and the last value sent to the form. The table gives 3 for entry 3 (2048)
  // and 2 for entries 0 and 4 (256 and 4096).
  std::int16_t baudIndex;
  // Packet length written by Done. For the Even Parity case the table gives 20 + 256 * 2 * 2,
  // which is 1044.
  std::int32_t packetBytes;
};

// clang-format off
const DoneCase kDones[] = {
    {"256 channels in the Motorola format", {"checkPPDMotorola"}, 0, 256, 0, 4, 0, 1, 1, false, 2, 2068},
    {"2048 channels of 2 bytes with the advanced header", {}, 3, 2048, 1, 2, 4, 0, 0, true, 3, 4120},
    {"4096 channels, 4 bytes, no accumulation or header", {"ckByteSize", "chkAccMode", "chkAdvHeader", "chkQ5Mode"}, 4,
     4096, 0, 4, 0, 0, 0, false, 2, 20 + 4096 * 4},
    {"Even Parity ticks Motorola and takes the header away", {"ckByteSize", "chkAdvHeader", "chkParity"}, 0, 256, 0, 2,
     0, 1, 1, false, 2, 20 + 256 * 2 * 2},
};
// clang-format on

TEST_F(PPDInfoSetupTest, DoneWritesRecordZeroTheModeTheBaudItemAndThePacketLength) {
  // Record 0, the order globals, the mode and the close count are reset each time, because the
  // previous Done changed them.
  for (const DoneCase& c : kDones) {
    SetHeader(0, Header(2048, 2, 1, 4));
    gMotorolaFormat = 0;
    gEvenParity = 0;
    Q5_QUARNEX(Q5Mode_Set)(kOn);
    closes = 0;
    Open();
    // The count is chosen before the clicks, so each click's rule sees the new entry. In the
    // parity case, the clicks run with 256 channels selected.
    boxes.SetListIndex("lstnoPPDChannels", c.entry);
    for (const std::string& control : c.clicks) boxes.Click(control);
    Done();

    const PDZ_Header& r = gPDZHeader[0];
    EXPECT_EQ(r.NumChannels, c.channels) << c.what;
    EXPECT_EQ(r.AccumulationMode, c.accumulation) << c.what;
    EXPECT_EQ(r.BytesPerChannel, c.bytesPerChannel) << c.what;
    EXPECT_EQ(r.AdvancedHeaderBytes, c.advanced) << c.what;
    EXPECT_EQ(gMotorolaFormat, c.motorola) << c.what;
    EXPECT_EQ(gEvenParity, c.evenParity) << c.what;
    EXPECT_EQ(Q5_QUARNEX(Q5Mode_Get)() != 0, c.instrumentMode) << c.what;
    EXPECT_EQ(gBaudIndex, c.baudIndex) << c.what;
    // Done also hands the baud index to the form. The most recent value must match the global.
    EXPECT_EQ(form_.baudClicks.back(), c.baudIndex) << c.what;
    EXPECT_EQ(gPacketBytes, c.packetBytes) << c.what;
    PDZ_Header library{};
    Q5_QUARNEX(PDZ_Header_Read)(0, &library);
    // Done copies record 0 into the library's slot 0, so the two must agree byte for byte.
    EXPECT_EQ(std::memcmp(&library, &r, sizeof r), 0) << c.what << ": the library's slot 0 holds record 0";
    // The expected spectrum size is 2 times the channel count whatever the bytes per channel. For
    // example, 4096 channels of 4 bytes give 8192.
    EXPECT_EQ(Q5_QUARNEX(PDZSpec_Size)(0), 2u * static_cast<std::uint32_t>(c.channels)) << c.what;
    EXPECT_EQ(closes, 1) << c.what;
  }
}

// With spectrum B current, the dialog loads B's header, but Done writes only slot 0.
TEST_F(PPDInfoSetupTest, DoneWithSpectrumBCurrentChangesOnlySpectrumA) {
  const PDZ_Header b = Header(1024, 2, 0, 0);
  SetHeader(1, b);
  SetCounts(1, {5, 6, 7, 8});
  gSpecIndex = 1;
  // A bound and a marker value on B's display. Both must survive Done unchanged.
  gNumChannels = 1024 * 20;
  ResizeMem(gDisplaySpectrum2);
  gDisplaySpectrum2[3] = 99;
  const std::int32_t bound = gNumChannels;

  Open();
  EXPECT_EQ(Selected(), "1024") << "the dialog shows B's values";
  boxes.SetListIndex("lstnoPPDChannels", 5);  // 8192
  Done();

  EXPECT_EQ(gPDZHeader[0].NumChannels, 8192);
  EXPECT_EQ(gPDZHeader[0].BytesPerChannel, 2);
  EXPECT_EQ(gPacketBytes, 20 + 8192 * 2);
  EXPECT_EQ(std::memcmp(&gPDZHeader[1], &b, sizeof b), 0);
  PDZ_Header library{};
  Q5_QUARNEX(PDZ_Header_Read)(1, &library);
  EXPECT_EQ(library.NumChannels, 1024);
  EXPECT_EQ(library.BytesPerChannel, 2);
  // Channels are numbered from 1, so channels 1 to 4 read back the counts 5 to 8 set above.
  for (std::uint32_t channel = 1; channel <= 4; ++channel) EXPECT_EQ(Q5_QUARNEX(PDZSpec)(1, channel), 4 + channel);
  EXPECT_EQ(gNumChannels, bound) << "B's display keeps its bound";
  EXPECT_EQ(gDisplaySpectrum2[3], 99) << "B's display keeps its values";
  EXPECT_EQ(gSpecIndex, 1);
}

// Closing without Done keeps only what the boxes' own rules did at once. Those are the parity
// cleared on load and the trigger flags. The Motorola click, record 0, the mode and the baud stay
// as they were.
TEST_F(PPDInfoSetupTest, WithoutDoneOnlyTheImmediateEffectsStay) {
  gEvenParity = 1;
  gAutoTrigger = true;
  const PDZ_Header before = gPDZHeader[0];
  Open();
  EXPECT_EQ(gEvenParity, 0) << "opening on 2048 channels clears the parity at once";
  boxes.SetListIndex("lstnoPPDChannels", 0);
  boxes.Click("checkPPDMotorola");
  // Setting the value alone sets gPCTrigger and clears gAutoTrigger, even though nothing is
  // connected.
  boxes.SetValue("chkPCTrigger", 1);
  rules.reset();  // closed by the close box: nothing of Done runs

  EXPECT_TRUE(gPCTrigger);
  EXPECT_FALSE(gAutoTrigger);
  EXPECT_EQ(gEvenParity, 0);
  EXPECT_EQ(gMotorolaFormat, 0);
  EXPECT_EQ(std::memcmp(&gPDZHeader[0], &before, sizeof before), 0);
  EXPECT_NE(Q5_QUARNEX(Q5Mode_Get)(), 0);
  EXPECT_TRUE(form_.baudClicks.empty());
}

// As KORU32 the mode box is hidden but still loaded from the library. Done keeps the mode on for
// entry 3 (2048) and turns it off for entry 0 (256), setting the baud index to 3 or 2.
TEST_F(PPDInfoSetupTest, AsKoru32TheInstrumentModeIsNotOfferedButKept) {
  SetProgramBaseName("KORU32");
  struct Case {
    int entry;
    bool modeAfter;
    std::int16_t baud;
  } cases[] = {{3, true, 3}, {0, false, 2}};
  for (const Case& c : cases) {
    Q5_QUARNEX(Q5Mode_Set)(kOn);
    Open();
    EXPECT_FALSE(boxes.Visible("chkQ5Mode"));
    EXPECT_EQ(boxes.Value("chkQ5Mode"), 1) << "loaded from the library all the same";
    boxes.SetListIndex("lstnoPPDChannels", c.entry);
    Done();
    EXPECT_EQ(Q5_QUARNEX(Q5Mode_Get)() != 0, c.modeAfter) << "entry " << c.entry;
    EXPECT_EQ(gBaudIndex, c.baud) << "entry " << c.entry;
  }
}

TEST_F(PPDInfoSetupTest, OpenedDuringARunStopsItOnceBeforeAnyFrame) {
  sim::Instrument& instrument = Connect("115200,N,8,1");
  gAcquiring = true;
  form_.cmdStopVisible = true;
  form_.cmdStopEnabled = true;
  // Starts at 99, so if no stop ever came, the check on zero frames would fail.
  std::size_t framesAtStop = 99;
  // Records how many frames the simulator had seen at the moment stop was clicked. Zero means the
  // stop came before any exchange.
  form_.stopHook = [&] { framesAtStop = instrument.trace().size(); };
  Open();
  EXPECT_EQ(form_.stopClicks, 1);
  EXPECT_EQ(framesAtStop, 0u);
  EXPECT_FALSE(gAcquiring);
  EXPECT_FALSE(Board3Frames(instrument).empty()) << "the dialog's own exchanges came after the stop";
}

TEST_F(PPDInfoSetupTest, ConnectedThePcTriggerAndBackScatterShowTheInstrument) {
  sim::Instrument& instrument = Connect("115200,N,8,1");
  // Board 3's register 0x04 starts at 0x09. The clicks below toggle only the 0x08 bit, giving 0x01
  // and then 0x09 again.
  instrument.boards().setBoard3(0x04, 0x08 | 0x01);
  gPCTrigger = true;
  gAutoTrigger = true;
  Open();
  EXPECT_TRUE(boxes.Visible("chkPCTrigger"));
  EXPECT_TRUE(boxes.Visible("chkBackScatter"));
  EXPECT_EQ(boxes.Value("chkPCTrigger"), 1);
  // Loading the PC trigger box as ticked runs its rule, which clears gAutoTrigger.
  EXPECT_FALSE(gAutoTrigger) << "showing the wish runs its rule";
  EXPECT_EQ(boxes.Value("chkBackScatter"), 1);

  boxes.Click("chkBackScatter");
  EXPECT_EQ(instrument.boards().board3(0x04), 0x01) << "the bit goes, the register's other bits stay";
  EXPECT_EQ(boxes.Value("chkBackScatter"), 0);
  boxes.Click("chkBackScatter");
  EXPECT_EQ(instrument.boards().board3(0x04), 0x09);
  EXPECT_EQ(boxes.Value("chkBackScatter"), 1);

  boxes.Click("chkPCTrigger");
  EXPECT_FALSE(gPCTrigger);

  // Outside the instrument mode the back-scatter box is not offered.
  Q5_QUARNEX(Q5Mode_Set)(0);
  SetHeader(0, Header(2048, 2, 1, 4));
  Open();
  EXPECT_TRUE(boxes.Visible("chkPCTrigger"));
  EXPECT_FALSE(boxes.Visible("chkBackScatter"));
}

// Whatever rate or parity the port was left at, every board-3 frame goes out with no parity. The
// rate is 9600 for baud indexes 2 and 0 and 115200 for index 3.
TEST_F(PPDInfoSetupTest, BoardThreeIsAddressedOnlyAtTheTubeRate) {
  struct Case {
    std::int16_t baudIndex;
    const char* portBefore;  // as a run leaves it, or as the connect left it
    std::uint32_t tubeBaud;
  } cases[] = {{2, "57600,N,8,1", 9600},
               {2, "57600,E,8,1", 9600},
               {3, "115200,N,8,1", 115200},
               {3, "115200,E,8,1", 115200},
               {0, "9600,N,8,1", 9600}};
  for (const Case& c : cases) {
    gBaudIndex = c.baudIndex;
    sim::Instrument& instrument = Connect(c.portBefore);
    Open();
    boxes.Click("chkBackScatter");
    const std::vector<sim::TraceEntry> frames = Board3Frames(instrument);
    // At least three board-3 frames are expected over the load and one click.
    EXPECT_GE(frames.size(), 3u) << c.portBefore;
    for (const sim::TraceEntry& frame : frames) {
      EXPECT_EQ(frame.settings.baud, c.tubeBaud) << c.portBefore;
      EXPECT_EQ(frame.settings.parity, comm::Parity::kNone) << c.portBefore;
    }
    // Drops both link objects, so the next case's Connect builds fresh ones on the simulator.
    link::gXRay.reset();
    link::gComm.reset();
  }
}

// A silent reply leaves the back-scatter box at 2. The next click only reads the register back and
// ticks the box, and writes nothing.
TEST_F(PPDInfoSetupTest, AnUnansweredReadBackShowsTheBitAsNotKnownAndAClickTriesAgain) {
  sim::Instrument& instrument = Connect("115200,N,8,1");
  instrument.boards().setBoard3(0x04, 0x08);
  instrument.setReplyFault(sim::ReplyFault::kSilent, 0);
  Open();
  EXPECT_EQ(boxes.Value("chkBackScatter"), 2);
  EXPECT_EQ(instrument.boards().board3(0x04), 0x08) << "nothing was written for the grayed box";

  instrument.setReplyFault(sim::ReplyFault::kNone, 0);
  boxes.Click("chkBackScatter");
  EXPECT_EQ(boxes.Value("chkBackScatter"), 1);
  EXPECT_EQ(instrument.boards().board3(0x04), 0x08);

  // The tube object gone (a disconnect inside an exchange): the rule ends quietly.
  link::gXRay.reset();
  boxes.Click("chkBackScatter");
  EXPECT_EQ(boxes.Value("chkBackScatter"), 0);
}

}  // namespace
}  // namespace q5::instr
