// What the connect reads besides the tube presets, against the simulated instrument: the DPP firmware
// version and the filter table.
#include <cmath>

#include "instrument_link/pic_version_filters.h"
#include "tests/instrument_link/tube_fixture.h"

namespace q5::link {
namespace {

using test::B;
using test::Bytes;
using test::kSimPort;

// Every test starts connected with "tubefw=7,pic=9.5", the three globals newly made and the trace
// cleared. TearDown releases the globals and the library hook so that later tests start without
// them.
class ConnectSequence : public ::testing::Test {
 protected:
  void SetUp() override { connect("tubefw=7,pic=9.5"); }
  void connect(const std::string& options) {
    test::UseSimulator(options);
    gComm = std::make_shared<CorvanComm>();
    gComm->CommPort(kSimPort);
    gDPP = std::make_shared<DPPData>();
    gDPP->Port(gComm);
    gComm->Settings("115200,N,8,1");
    gDPP->OpenPort(true);
    ASSERT_TRUE(gDPP->OpenPort());
    gXRay = std::make_shared<XRayZEL>();
    instrument().clearTrace();
  }
  void TearDown() override {
    gXRay.reset();
    gDPP.reset();
    gComm.reset();
    SetLibraryPicVersion({});
  }
  sim::Instrument& instrument() { return *sim::InstrumentOnPort(kSimPort); }
  // Frames the instrument received, with the rate each came at.
  std::vector<std::pair<Bytes, std::uint32_t>> frames() {
    std::vector<std::pair<Bytes, std::uint32_t>> out;
    for (const sim::TraceEntry& e : instrument().trace()) {
      if (e.direction == sim::Direction::kToInstrument) out.emplace_back(e.bytes, e.settings.baud);
    }
    return out;
  }

  // Members are built before SetUp runs, so this clock is already the process clock while
  // connect() talks to the port.
  test::RecordingClock clock;
};

// The order runs through three cases. In Motorola format, the library text is used and nothing is
// sent. With the port closed, the library text is still used. With no library hook and no DPP, the
// text is empty. DPP_GetPICVersion returns true even with gDPP null.
TEST_F(ConnectSequence, PicVersionComesFromTheLibraryInMotorolaFormatOrWhenNotConnected) {
  SetLibraryPicVersion([] { return std::string("9.5"); });
  gMotorolaFormat = 1;
  DPP_ReadPICVersion();
  EXPECT_EQ(gPICVersion, "9.5");
  EXPECT_TRUE(frames().empty());

  gMotorolaFormat = 0;
  gDPP->OpenPort(false);
  DPP_ReadPICVersion();
  EXPECT_EQ(gPICVersion, "9.5");

  SetLibraryPicVersion({});
  DPP_ReadPICVersion();
  EXPECT_EQ(gPICVersion, "") << "no library text and no DPP to ask";
  gDPP.reset();
  EXPECT_TRUE(DPP_GetPICVersion(0));
  EXPECT_EQ(gPICVersion, "");
}

TEST(PicVersionRegisters, APartThatDoesNotAnswerIsLeftOut) {
  test::RecordingClock clock;
  auto script = std::make_shared<test::Script>();
  test::ScriptedBackend backend(script);
  gComm = std::make_shared<CorvanComm>();
  gComm->CommPort(kSimPort);
  gComm->Settings("115200,N,8,1");
  gDPP = std::make_shared<DPPData>();
  gDPP->Port(gComm);
  gDPP->OpenPort(true);
  ASSERT_TRUE(gDPP->OpenPort());
  gMotorolaFormat = 0;
  SetLibraryPicVersion([] { return std::string("7.1"); });

  // Only the fourth write gets bytes back. The three empty replies make the parts asked for first
  // stay silent, so only the answering part appears in the text.
  script->replies = {"", "", "",
                     std::string("\x05"
                                 "b",
                                 2)};
  DPP_ReadPICVersion();
  EXPECT_EQ(gPICVersion, ".05");

  // With no replies at all, every part stays silent and the text the library gave is kept.
  script->replies.clear();
  DPP_ReadPICVersion();
  EXPECT_EQ(gPICVersion, "7.1") << "a silent DPP leaves the library's text";
  gDPP.reset();
  gComm.reset();
  SetLibraryPicVersion({});
}

TEST(FilterTable, TriplesBecomeLayers) {
  struct Case {
    Bytes triple;
    std::int16_t z;
    std::int16_t thickness;
  };
  // Each triple is placed at offset 21 of a 47-byte block; the comment's 1-based filter 3, layer 2
  // is read back at table[2][1]. The expected values are what the conversion yields, including the
  // triples it turns into 0 and 0.
  for (const Case& c : {Case{B({0x1D, 0x64, 0x00}), 29, 100}, Case{B({0x61, 0x10, 0x00}), 0, 0},
                        Case{B({0x0D, 0x10, 0x80}), 13, 16}, Case{B({0x00, 0x10, 0x01}), 0, 0},
                        Case{B({0x60, 0xFF, 0x7F}), 96, 32767}, Case{B({0x01, 0x00, 0x01}), 1, 256}}) {
    Bytes block(47, 0);
    std::copy(c.triple.begin(), c.triple.end(), block.begin() + 3 * 7);  // filter 3, layer 2
    FilterTable table = FilterTableFromBlock(block);
    EXPECT_EQ(table[2][1].Z, c.z);
    EXPECT_EQ(table[2][1].Thickness, c.thickness);
  }
  // A block that ends early: the missing bytes count as 0.
  FilterTable cut = FilterTableFromBlock(B({0x1D, 0x64}));
  EXPECT_EQ(cut[0][0].Z, 29);
  EXPECT_EQ(cut[0][0].Thickness, 100);
  // An empty block still produces a full table, down to index [4][2], all zero.
  EXPECT_EQ(FilterTableFromBlock({})[4][2].Z, 0);
}

// First a good load. Then the tube's block is changed and replies are silenced. The failed load
// must return false and still leave gFilterSpecs built from the block the object already held, not
// from the new one. With gXRay released, loading fails at once.
TEST_F(ConnectSequence, AnUnansweredFilterLoadIsNotReportedAsLoaded) {
  gXRay->Port(gComm);
  gXRay->PortSettings("9600,N,8,1");
  ASSERT_TRUE(XRay_LoadFilterSpecs());
  const FilterTable loaded = gFilterSpecs;
  instrument().tube().state().filterSpecs[0] = 42;
  instrument().setReplyFault(sim::ReplyFault::kSilent, 0);
  EXPECT_FALSE(XRay_LoadFilterSpecs());
  EXPECT_EQ(gFilterSpecs[0][0].Z, loaded[0][0].Z) << "rebuilt from the block the object holds";
  gXRay.reset();
  EXPECT_FALSE(XRay_LoadFilterSpecs());
}

TEST(TubeRecord, AdcPairIsValidOnlyWithBothFloatsAbove0) {
  struct Case {
    float hv;
    float current;
    bool valid;
  };
  // The NaN case fails because every comparison with NaN is false, so "above 0" never holds for
  // it.
  for (const Case& c : {Case{40.0f, 10.0f, true}, Case{0.0f, 10.0f, false}, Case{40.0f, 0.0f, false},
                        Case{-1.0f, 10.0f, false}, Case{std::nanf(""), 10.0f, false}, Case{0.01f, 0.01f, true}}) {
    XRayTubeSettings tube{};
    tube.HVADC = c.hv;
    tube.CurADC = c.current;
    EXPECT_EQ(XRay_ADCPairValid(tube), c.valid) << c.hv << " " << c.current;
  }
}

}  // namespace
}  // namespace q5::link
