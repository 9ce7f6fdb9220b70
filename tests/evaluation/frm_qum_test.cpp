// The evaluation's option window without widgets: the boxes a stored option word shows, the word OK
// stores and passes to the library, the intensity display OK hides, the refresh it runs, "Rebuild"'s
// zero channel and "Reload".
#include "evaluation/frm_qum_model.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "evaluation/qum_tables.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/view_services.h"
#include "tests/support/box_recorder.h"
#include "tests/support/memory_controls.h"
#include "tests/support/program_folder.h"
#include "tests/support/view_test.h"

namespace q5::eval {
namespace {

using namespace q5::core;

// GainMode value written into the record in SetUp; 3 is the value these tests treat as Temperature
// mode.
constexpr std::int16_t kGainTemperature = 3;  // the refresh keeps the program's record as it is

// Names check box i of the window through ui::ControlName. Box 0 is the sign of the word, and
// boxes 1 to kQUMSwitches-1 are bits 1 upward.
std::string Box(int i) { return ui::ControlName("chkQUM", i); }

class QUMProceduresTest : public test::ViewTest {
 protected:
  // Each test starts with the evaluation offset and eV per channel at zero. It also starts with a
  // single loaded spectrum: 1024 channels, 20 eV a channel, zero channel 3 and five counts. The
  // Rebuild test compares its results against these values.
  void SetUp() override {
    ViewTest::SetUp();
    // The forms refresh the view through the hook the program installs.
    view::EvaluationViewHooks_Install();
    eval::gEvalOffset = 0.0;
    eval::gEvalEvPerChan = 0.0;
    PDZ_Header h{};
    h.FormatVersion = 23;
    h.NumChannels = 1024;
    h.BytesPerChannel = 4;
    h.eVCh = 20.0;
    h.ChannelStart = 3.0;
    h.GainMode = kGainTemperature;
    gSpecIndex = 0;
    // The library gets one spectrum slot before the record is set. Rebuild later reads slot 0 back
    // to show that its zero channel never reached the library.
    Q5_QUARNEX(PDZSpec_Resize)(0, 1);
    SetHeader(0, h);
    SpectrumBuffers_Resize();
    SetCounts(0, {10, 20, 400, 20, 10});
    gPdzLoaded = true;
  }
  // Zeroes the evaluation globals again, so the values the Rebuild cases set do not leak into
  // later tests.
  void TearDown() override {
    eval::gEvalOffset = 0.0;
    eval::gEvalEvPerChan = 0.0;
    ViewTest::TearDown();
  }

  // Each opening is a fresh window on the word record 0 holds.
  void Open(std::int32_t word) {
    // Form_Load takes the boxes from record 0's SystemFlags, so the word must be in place before
    // the load.
    gPDZHeader[0].SystemFlags = word;
    // New controls for each opening, so a box ticked in one case cannot show up in the next.
    boxes = test::MemoryControls(QUMControls());
    rules = std::make_unique<QUMProcedures>(boxes, [this] { ++closes; });
    rules->Form_Load();
  }
  // Reads the box values in index order, in the same layout as the expected arrays.
  std::array<int, kQUMSwitches> Shown() const {
    std::array<int, kQUMSwitches> values{};
    for (int i = 0; i < kQUMSwitches; ++i) values[static_cast<std::size_t>(i)] = boxes.Value(Box(i));
    return values;
  }
  // Reads slot 0 from the library rather than from gPDZHeader. This lets a test tell what was only
  // stored in the program from what was also passed on.
  static PDZ_Header LibraryRecord0() {
    PDZ_Header h{};
    Q5_QUARNEX(PDZ_Header_Read)(0, &h);
    return h;
  }

  test::MemoryControls boxes{QUMControls()};
  std::unique_ptr<QUMProcedures> rules;
  int closes = 0;
};

// Box 0 is ticked for a negative word, and boxes 1 to 7 follow bits 1 to 7 of its magnitude. For
// example, -6 has magnitude 6, which is bits 1 and 2, so boxes 0, 1 and 2 are ticked. -254 has
// magnitude 0xFE, which is bits 1 to 7. Bit 0 and bits 8 and up never show.
TEST_F(QUMProceduresTest, LoadShowsTheSignAndBitsOneToSevenOfTheWord) {
  const struct {
    const char* what;
    std::int32_t word;
    std::array<int, kQUMSwitches> shown;
  } cases[] = {
      {"Auto Gain alone", -1, {1, 0, 0, 0, 0, 0, 0, 0}},
      {"bit 0 is no box", 1, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"no switch", 0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Auto Shift and ReShape", 6, {0, 1, 1, 0, 0, 0, 0, 0}},
      {"the same with Auto Gain", -6, {1, 1, 1, 0, 0, 0, 0, 0}},
      {"all eight", -254, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"bits above 7 show nothing", 0x100 | 0x80, {0, 0, 0, 0, 0, 0, 0, 1}},
      {"the lowest word: its magnitude has no bit 1 to 7",
       std::numeric_limits<std::int32_t>::min(),
       {1, 0, 0, 0, 0, 0, 0, 0}},
      {"the highest word", std::numeric_limits<std::int32_t>::max(), {0, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    Open(c.word);
    EXPECT_EQ(Shown(), c.shown) << c.what;
  }
}

// OK builds the word from the boxes. Ticked boxes 1 to 7 add 2^i, and box 0 makes the sum
// negative; box 0 with no other box gives -1. For example, boxes 0, 1 and 2 give -(2+4) = -6. A
// loaded -(0x341) shows boxes 0 and 6 only, so -0x40 is stored.
TEST_F(QUMProceduresTest, OkStoresTheBoxesAsTheWholeWordPushesItRefreshesAndCloses) {
  const struct {
    const char* what;
    std::int32_t loaded;
    std::vector<int> ticked;  // boxes ticked after the load
    std::vector<int> cleared;
    std::int32_t stored;
  } cases[] = {
      {"bit 0 alone shows no box and goes", 1, {}, {}, 0},
      {"Auto Gain alone", 0, {0}, {}, -1},
      {"Auto Shift and ReShape", 0, {1, 2}, {}, 6},
      {"the same with Auto Gain", 0, {0, 1, 2}, {}, -6},
      {"all eight", 0, {0, 1, 2, 3, 4, 5, 6, 7}, {}, -254},
      {"bit 0 and the bits above 7 go", -(0x300 | 0x40 | 0x1), {}, {}, -0x40},
      {"everything cleared stops the evaluation", -254, {}, {0, 1, 2, 3, 4, 5, 6, 7}, 0},
      {"the lowest word keeps Auto Gain", std::numeric_limits<std::int32_t>::min(), {}, {}, -1},
  };
  for (const auto& c : cases) {
    Open(c.loaded);
    for (int i : c.ticked) boxes.SetValue(Box(i), 1);
    for (int i : c.cleared) boxes.SetValue(Box(i), 0);
    // Refreshes count up across the cases, so each case compares against its own starting count.
    const int refreshesBefore = form_.refreshes;
    closes = 0;
    boxes.Click("cmdOK");
    EXPECT_EQ(gPDZHeader[0].SystemFlags, c.stored) << c.what;
    EXPECT_EQ(LibraryRecord0().SystemFlags, c.stored) << c.what << ": the record is passed to the library";
    EXPECT_EQ(form_.refreshes, refreshesBefore + 1) << c.what << ": the spectrum is refreshed";
    EXPECT_EQ(closes, 1) << c.what;
  }
}

// Each loaded word is reopened with box 2 cleared before OK. Of the three, 6 and 4 had box 2
// ticked and 2 did not. Either way, the intensity menu and list end up hidden.
TEST_F(QUMProceduresTest, OkWithoutReShapeHidesTheIntensityMenuAndList) {
  for (const std::int32_t loaded : {-6, 4, 2}) {
    form_.SetMenuVisible("M1Intensities", true);
    form_.SetListBoxVisible("IntList", true);
    Open(loaded);
    boxes.SetValue(Box(2), 0);
    boxes.Click("cmdOK");
    EXPECT_FALSE(form_.MenuVisible("M1Intensities")) << loaded;
    EXPECT_FALSE(form_.ListBoxVisible("IntList")) << loaded;
  }
  // With ReShape they stay as they are.
  form_.SetMenuVisible("M1Intensities", true);
  form_.SetListBoxVisible("IntList", true);
  // The word 4 is bit 2, so box 2 stays ticked and OK leaves both controls alone.
  Open(4);
  boxes.Click("cmdOK");
  EXPECT_TRUE(form_.MenuVisible("M1Intensities"));
  EXPECT_TRUE(form_.ListBoxVisible("IntList"));
}

// Rebuild sets ChannelStart to offset / eV per channel + 0.5, and a zero eV per channel counts as
// a zero quotient. For example, 500 / 20 + 0.5 = 25.5 and -30 / 20 + 0.5 = -1.0. With 0 eV a
// channel, the result is 0.5. The library keeps 3.0.
TEST_F(QUMProceduresTest, RebuildSetsTheZeroChannelInTheProgramsRecordOnlyAndLaysTheWindowOut) {
  const struct {
    double offset, evPerChan, channelStart;
  } cases[] = {
      {500.0, 20.0, 25.5},
      {500.0, 0.0, 0.5},
      {-30.0, 20.0, -1.0},
  };
  for (const auto& c : cases) {
    Open(-6);
    // Box 7 is ticked before Rebuild so the test can show that Rebuild does not reload the boxes
    // from the word.
    boxes.SetValue(Box(7), 1);
    eval::gEvalOffset = c.offset;
    eval::gEvalEvPerChan = c.evPerChan;
    const int refreshesBefore = form_.refreshes;
    const int resizesBefore = form_.formResizes;
    boxes.Click("ReBuildData");
    EXPECT_DOUBLE_EQ(gPDZHeader[0].ChannelStart, c.channelStart) << c.offset << " / " << c.evPerChan;
    EXPECT_DOUBLE_EQ(LibraryRecord0().ChannelStart, 3.0) << "not passed to the library";
    EXPECT_EQ(form_.refreshes, refreshesBefore + 1);
    EXPECT_EQ(form_.formResizes, resizesBefore + 1);
    EXPECT_EQ(closes, 0) << "the window stays open";
    EXPECT_EQ(Shown(), (std::array<int, kQUMSwitches>{1, 1, 1, 0, 0, 0, 0, 1})) << "the boxes keep what the user set";
    EXPECT_EQ(gPDZHeader[0].SystemFlags, -6) << "nothing stored";
  }
}

TEST_F(QUMProceduresTest, ReloadLoadsTheLibrariesAgainAndTheWindowStaysOpen) {
  // The program folder holds only these two files. The libraries' load therefore meets a missing
  // file and shows a box, which proves that the load ran.
  test::ProgramFolderCopy folder({"ZELQrt7.INI", "SAMPLES.INI"});
  test::BoxRecorder recorder;
  Open(6);
  // Word 6 shows boxes 1 and 2. Ticking box 0 as well must survive Reload.
  boxes.SetValue(Box(0), 1);
  const int refreshesBefore = form_.refreshes;
  boxes.Click("LoadELUT");
  ASSERT_FALSE(recorder.boxes.empty()) << "the libraries' load ran";
  EXPECT_EQ(recorder.boxes.front().title, "Missing File");
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(form_.refreshes, refreshesBefore) << "no refresh";
  EXPECT_EQ(Shown(), (std::array<int, kQUMSwitches>{1, 1, 1, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace q5::eval
