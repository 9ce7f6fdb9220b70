// The two-peak energy calibration open while a simulated test runs: each packet-poll tick copies
// slot A to the display and redraws, and nothing refreshes the spectrum after a change, so the
// automatic gain never moves the calibration being made; a peak search reads the counts of that
// moment. With the dialog closed the same ticks run the refresh and the automatic gain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "acquisition/acquisition_state.h"
#include "acquisition/packet_poll.h"
#include "energy_adjust/drevik.h"
#include "evaluation/eval_services.h"
#include "evaluation/pd_calb.h"
#include "evaluation/temp_cor.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/overlay.h"
#include "spectrum_view/view_services.h"
#include "spectrum_view/zoom.h"
#include "tests/acquisition/poll_fixture.h"
#include "tests/support/byte_builder.h"
#include "tests/support/temp_dir.h"

namespace q5::test {
namespace {

using namespace q5::core;

constexpr PacketShape kInstrument2048{true, 2048, 2, 4};
// The simulated sample (iron, copper, zinc) at a gain the header does not know yet.
constexpr double kInstrumentGain = 19.9;
constexpr char kSimulator[] = "held=yes,period=2000,ev=19.9";

class CalibrationTickTest : public PollTest {
 protected:
  void SetUp() override {
    PollTest::SetUp();
    ASSERT_EQ(Q5_QUARNEX(ReadEnergyTable)(nullptr, nullptr), 0u);
    // The energy-scale library's settings, read as the start-up reads them: its automatic gain
    // then runs in every refresh after a change (the instrument's packets carry FPGA version 9).
    const std::string settings = dir_.file("ZELQ5LE.INI");
    ByteBuilder text;
    text.bytes(
        std::string("NominalGain: 20\nAutoGainThreshold: 100\nUseWeightedAve: no\n"
                    "GainControlLines: 26,29,30\nAutoGainIterations: 100\nAutoGainIncrement: 0.002\n"
                    "ZeroShift: 0\n"));
    text.writeTo(settings);
    Q5_DREVIK(ReadEnergyTable_Adj)();
    ASSERT_EQ(Q5_DREVIK(ReadINI)(settings.c_str()), 1);
    gEnergyAdjIniOK = true;
    // The view's procedures the program hands the evaluation and the dialog.
    previousView_ = view::EvaluationViewHooks_Install();
    view::CalibrationViewHooks_Install();

    UseShape(kInstrument2048, kSimulator);
    gPDZHeader[0].ChannelStart = 0.5;
    gPDZHeader[0].StarteV = 0.0;
    Q5_QUARNEX(PDZ_Header_Update)(0, &gPDZHeader[0]);
    gPdzLoaded = true;
    view::DisplayScale_Recalc();
  }
  void TearDown() override {
    eval::SetPdCalbViewHooks({});
    eval::SetTempCorViewHooks({});
    eval::SetEvaluationViewHooks(std::move(previousView_));
    gEnergyAdjIniOK = false;
    PollTest::TearDown();
  }

  static double LibraryGain() {
    PDZ_Header header{};
    Q5_QUARNEX(PDZ_Header_Read)(0, &header);
    return header.eVCh;
  }
  // The cursor on a channel of the channel axis.
  static void CursorAt(float channel) {
    gFirstChan = channel;
    gCursorX = 0.0f;
    gChanPerPixel = 1.0f;
  }
  // The channel (0-based) of an element's Ka1 line in the simulated spectrum.
  static double LineChannel(std::uint32_t z) { return Q5_QUARNEX(EnergyTable_dblEnergy)(z, 0) / kInstrumentGain; }

  TempDir dir_;

 private:
  eval::EvaluationViewHooks previousView_;
};

// The same run, once with the dialog closed and once with it open: only the closed one lets the
// refresh after a change (and with it the automatic gain) run on the ticks.
TEST_F(CalibrationTickTest, TicksRefreshAndAdjustTheGainOnlyWithTheDialogClosed) {
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "dialog open" : "dialog closed");
    gPDZHeader[0].eVCh = 20.0;
    Q5_QUARNEX(PDZ_Header_Update)(0, &gPDZHeader[0]);
    acq::Packets() = {};
    Start();
    eval::PdCalb dialog;
    if (open) {
      gEnergyCalOpen = true;
      dialog.Form_Load();
      EXPECT_FALSE(dialog.Enabled("CCalb(3)")) << "no file is read while a test runs";
    }
    RunUntilTaken(4);
    ASSERT_GE(acq::Packets().taken, 4);
    if (open) {
      EXPECT_EQ(LibraryGain(), 20.0);
      EXPECT_EQ(gPDZHeader[0].eVCh, 20.0);
    } else {
      EXPECT_NE(LibraryGain(), 20.0) << "the automatic gain followed the instrument";
      EXPECT_NEAR(LibraryGain(), kInstrumentGain, 0.1);
      EXPECT_EQ(gPDZHeader[0].eVCh, LibraryGain()) << "the refresh read the library's record back";
    }
    acq::cmdStop_Click();
    if (open) dialog.CCalb_Click(2);
  }
}

// A calibration made but not saved stays in the program's record while packets arrive (each one reads
// the library's record back and pushes the program's), and the library keeps its own until "Save".
class UnsavedCalibration : public CalibrationTickTest {
 protected:
  void Check() {
    gPDZHeader[0].eVCh = 20.0;
    gPDZHeader[0].StarteV = 0.0;
    gPDZHeader[0].ChannelStart = 0.5;
    Q5_QUARNEX(PDZ_Header_Update)(0, &gPDZHeader[0]);
    Start();
    gEnergyCalOpen = true;
    eval::PdCalb dialog;
    dialog.Form_Load();
    // What "Calibration" leaves in the program's record.
    gPDZHeader[0].eVCh = 19.7;
    gPDZHeader[0].StarteV = 6403.9;
    gPDZHeader[0].ChannelStart = 325.0;
    RunUntilTaken(3);
    ASSERT_GE(acq::Packets().taken, 3);
    EXPECT_EQ(gPDZHeader[0].eVCh, 19.7);
    EXPECT_EQ(gPDZHeader[0].StarteV, 6403.9);
    EXPECT_EQ(gPDZHeader[0].ChannelStart, 325.0);
    PDZ_Header library{};
    Q5_QUARNEX(PDZ_Header_Read)(0, &library);
    EXPECT_EQ(library.eVCh, 20.0);
    EXPECT_EQ(library.StarteV, 0.0);
    EXPECT_EQ(library.ChannelStart, 0.5);
    acq::cmdStop_Click();
    dialog.CCalb_Click(2);
  }
};

TEST_F(UnsavedCalibration, SurvivesInstrumentPacketsAndStaysOutOfTheLibrary) { Check(); }

TEST_F(CalibrationTickTest, EachTickShowsSlotAAndPeakOneReadsTheCountsOfThatMoment) {
  Start();
  gEnergyCalOpen = true;
  eval::PdCalb dialog;
  dialog.Form_Load();
  const double iron = LineChannel(26);
  CursorAt(static_cast<float>(std::round(iron)) + 3.0f);
  // Before the first packet slot A is empty: there is no peak to find.
  dialog.GetPkCh_Click(1);
  EXPECT_GT(std::abs(std::stod(dialog.Text("Text1(4)")) - iron), 5.0) << dialog.Text("Text1(4)");
  for (int packets = 1; packets <= 3; ++packets) {
    SCOPED_TRACE(packets);
    const int redraws = form_.redraws;
    RunUntilTaken(packets);
    ASSERT_EQ(acq::Packets().taken, packets);
    EXPECT_GT(form_.redraws, redraws);
    // The display is slot A, channel for channel.
    std::int32_t highest = 0;
    for (std::uint32_t channel = 1; channel <= 2048; ++channel) {
      const std::int32_t count = Q5_QUARNEX(PDZSpec)(0, channel);
      ASSERT_EQ(gDisplaySpectrum[channel - 1], count) << channel;
      highest = std::max(highest, count);
    }
    EXPECT_EQ(gDisplayMax, highest);
    EXPECT_GT(highest, 0);
    EXPECT_EQ(LibraryGain(), 20.0);

    // "Peak 1" finds the iron peak in the counts slot A holds now.
    dialog.GetPkCh_Click(1);
    std::int16_t lo = static_cast<std::int16_t>(std::round(iron) + 3 - 32);
    std::int16_t hi = static_cast<std::int16_t>(std::round(iron) + 3 + 32);
    const double now = Peak_FindCentroid(lo, hi);
    EXPECT_NEAR(now, iron, 1.0);
    EXPECT_NEAR(std::stod(dialog.Text("Text1(4)")), now, 1e-4);
  }
  acq::cmdStop_Click();
  dialog.CCalb_Click(2);
  EXPECT_FALSE(gEnergyCalOpen);
}

}  // namespace
}  // namespace q5::test
