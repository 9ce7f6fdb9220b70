// The temperature calibration driven as a user drives it: files read through the (scripted) file
// dialog and the program's own PDZ load, the cursor on a peak, the peak buttons, element choices,
// typed channels, "OK", "Cancel" and the close, against the recording main window, the real view
// procedures and the library's spectrum slots.
#include "evaluation/temp_cor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "file_commands/pdz_load.h"
#include "platform/vbrt/numbers.h"
#include "platform/win32/message_box.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/upper_services.h"
#include "spectrum_library/calibration.h"
#include "spectrum_library/element_lines.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/overlay.h"
#include "spectrum_view/zoom.h"
#include "tests/support/box_recorder.h"
#include "tests/support/pdz_fixture.h"
#include "tests/support/synthetic_spectrum.h"
#include "tests/support/temp_dir.h"
#include "tests/support/view_test.h"

namespace q5::eval {
namespace {

using namespace q5::core;
namespace pdz = test::pdz;

// This error-icon flag is carried by every fault box that
// NoPairIsKeptFromAFaultAndTheUserIsToldWhy expects.
constexpr std::uint32_t kCritical = win32::kMbIconError;

// The file dialog answers with the next scripted path ("" cancels); the load is the program's own.
struct FakeUpperServices {
  FakeUpperServices() {
    // SetUpperServices returns the services it replaces. They are kept so the destructor can put
    // them back.
    previous =
        SetUpperServices({.FileDialog_Show =
                              [this](std::int32_t mode, std::int32_t code) {
                                calls.push_back("FileDialog_Show " + std::to_string(mode) + " " + std::to_string(code));
                                // An empty script or an empty path both count as a cancel,
                                // returning 1. Otherwise the path goes into gFileName and the call
                                // returns 0, which is the state the program's own load reads from.
                                const std::string next = chosen.empty() ? std::string() : chosen.front();
                                if (!chosen.empty()) chosen.pop_front();
                                if (next.empty()) return std::int16_t{1};
                                gFileName = next;
                                return std::int16_t{0};
                              },
                          .PdzFile_LoadFailed =
                              [this] {
                                // The file name is recorded as the load sees it, and the program's
                                // real PdzFile_LoadFailed then runs, so its result and its error
                                // boxes are genuine.
                                calls.push_back("PdzFile_LoadFailed " + gFileName);
                                return files::PdzFile_LoadFailed();
                              },
                          .Settings_Save = [] { return true; }});
  }
  ~FakeUpperServices() { SetUpperServices(previous); }

  std::vector<std::string> calls;
  std::deque<std::string> chosen;
  UpperServices previous;
};

// Returns the library's weighted-average line energy of element z, which is used as the peak
// energy of each synthetic spectrum.
double Energy(std::int16_t z) { return Q5_QUARNEX(CalcWeightedAverage)(z, 0); }

// Reads slot 0's header as the library holds it. Tests compare this against the gPDZHeader[0]
// record the dialog edits, to show whether a change was pushed.
PDZ_Header LibraryHeader() {
  PDZ_Header h{};
  Q5_QUARNEX(PDZ_Header_Read)(0, &h);
  return h;
}

class TempCorTest : public test::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    // The energy table must load, returning 0, before element energies can be asked for.
    ASSERT_EQ(Q5_QUARNEX(ReadEnergyTable)(nullptr, nullptr), 0u);
    // The hooks forward to the real view procedures, and the clears and homes are counted on the
    // way.
    SetTempCorViewHooks({.comboboxOverLay_Click = [] { view::comboboxOverLay_Click(); },
                         .CurrentSpectrum_Clear =
                             [this] {
                               ++clears;
                               view::CurrentSpectrum_Clear();
                             },
                         .View_Expand = [] { view::View_Expand(); },
                         .View_Home =
                             [this] {
                               ++homes;
                               view::View_Home();
                             }});
    // The close handler counts each close and unloads the form, which is where the tests expect
    // the record to be written and the view restored.
    dialog.SetCloseHandler([this] {
      ++closes;
      dialog.Form_Unload();
    });
    gSavedMousePointer = 0;
    gPicWidth = 600;
    // The record of the opening: another gain mode and a calibration of its own.
    gSpecIndex = 0;
    // This opening record is shown at load as 0.00050000 and 19.00000000, and Cancel tests expect
    // it back unchanged.
    PDZ_Header opening{};
    opening.NumChannels = 2048;
    opening.eVCh = 20.0;
    opening.GainMode = 1;
    opening.GainFactor = 0.0005;
    opening.ZeroIntercept = 19.0;
    SetHeader(0, opening);
  }
  void TearDown() override {
    SetTempCorViewHooks({});
    ViewTest::TearDown();
  }

  // A PDZ file taken at a raw ambient reading, with eVCh eV a channel from 0 eV at channel 0 and one
  // peak at the line energy of each element given.
  std::string File(const std::string& name, std::uint16_t ambient, double eVCh,
                   std::vector<std::int16_t> elements = {26, 42}, std::int16_t channels = 2048) {
    pdz::Record header = pdz::Header(23, channels);
    header.i16(pdz::hdr::kGainMode, 0).f64(pdz::hdr::kEvCh, eVCh);
    pdz::Record extended = pdz::Extended();
    extended.u16(pdz::ext::kAmbientTemp, ambient);
    std::vector<test::GaussianPeak> peaks;
    // Channel 0 is 0 eV, so each element's peak sits at channel Energy(z) / eVCh.
    for (std::int16_t z : elements) peaks.push_back({.position = Energy(z) / eVCh, .amplitude = 100000, .sigma = 2.5});
    const std::string path = dir.file(name);
    pdz::InstrumentFile(header, extended, test::GaussianSpectrum(static_cast<std::size_t>(channels), peaks))
        .writeTo(path);
    return path;
  }
  void Read(int row, const std::string& path) {
    // The queued path is what the scripted file dialog answers for this read.
    upper.chosen.push_back(path);
    dialog.cmdReadPDZ_Click(row);
  }
  // The cursor on a display position, which is a channel while the dialog shows spectrum A.
  static void CursorAt(float position) {
    // With the cursor at x 0 and one channel per pixel, the cursor points at gFirstChan itself.
    gFirstChan = position;
    gCursorX = 0.0f;
    gChanPerPixel = 1.0f;
  }
  void Peak(int box, float position) {
    CursorAt(position);
    dialog.cmdReadPeak_Click(box);
  }
  // Both rows typed in: channels that give the low and high eV per channel with Fe and Mo.
  void TypeRows(double lowEvCh, double highEvCh) {
    // The channel gap between Fe and Mo is span / eVCh, so typing 100 and 100 + span / 19.95 gives
    // back exactly 19.95 eV a channel.
    const double span = Energy(42) - Energy(26);
    dialog.SetText("txtChan(0)", "100");
    dialog.SetText("txtChan(1)", vbrt::ShortestText(100 + span / lowEvCh));
    dialog.SetText("txtChan(2)", "200");
    dialog.SetText("txtChan(3)", vbrt::ShortestText(200 + span / highEvCh));
  }
  // An element choice recomputes; the boxes of the step to another element are not the point.
  void Recalculate() {
    // Index 4 is Fe and index 5 is Co. Stepping away and back forces a recalculation with Fe, and
    // the boxes raised by the Co step in between are dropped.
    dialog.SetListIndex(0, 5);
    boxes.boxes.clear();
    dialog.SetListIndex(0, 4);
  }
  // The worked example: readings 500 and 950 with 19.95 and 20.04 eV a channel.
  void WorkedExample() {
    // The raw readings 500 and 950 show as 50.0 and 95.0. The slope per raw unit is (20.04 -
    // 19.95) / 450 = 0.0002, and the intercept is 19.95 - 500 * 0.0002 = 19.85.
    Read(0, File("low.pdz", 500, 19.95));
    Read(1, File("high.pdz", 950, 20.04));
    TypeRows(19.95, 20.04);
    Recalculate();
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const test::RecordedBox& box : boxes.boxes) texts.push_back(box.text);
    return texts;
  }

  test::TempDir dir;
  // Members are destroyed in reverse order, so the dialog goes before the fake services are
  // restored.
  FakeUpperServices upper;
  FrmTempCor dialog;
  test::BoxRecorder boxes;
  int clears = 0, homes = 0, closes = 0;
};

TEST_F(TempCorTest, OpensOnSlotAWithIronAndMolybdenumAndTheRecordsPairInEightDecimals) {
  struct Case {
    const char* name;
    vbrt::NumberFormat format;
    std::int16_t channels;
    const char *slope, *intercept;
    float zoomSpan;
  };
  const Case cases[] = {
      {"en-US", {}, 2048, "0.00050000", "19.00000000", 2.0f * static_cast<float>(40960.0 / (2048 * 3.0))},
      {"de-DE",
       {.decimalSeparator = u',', .groupSeparator = u'.'},
       2048,
       "0,00050000",
       "19,00000000",
       2.0f * static_cast<float>(40960.0 / (2048 * 3.0))},
      // The span of the whole channel range (the home the opening starts from), expanded.
      {"a record without channels keeps the home span", {}, 0, "0.00050000", "19.00000000", 2.0f * gZoomMin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vbrt::SetRegionalNumberFormat(c.format);
    PDZ_Header record = gPDZHeader[0];
    record.NumChannels = c.channels;
    SetHeader(0, record);
    gNumChannels = 40960;
    gZoomSpan = 3.0f;
    form_.overlayIndex = 1;
    gSpecIndex = 1;
    const int clearsBefore = clears;
    // Form_Load switches to slot A and clears it. It fills four lists with Ti..Mo (Z 22 to 42, 21
    // entries), with Fe chosen in lists 0 and 2 and Mo in lists 1 and 3.
    dialog.Form_Load();

    EXPECT_EQ(form_.overlayIndex, 0);
    EXPECT_EQ(gSpecIndex, 0);
    EXPECT_EQ(clears, clearsBefore + 1) << "the current slot is emptied";
    EXPECT_EQ(gZoomSpan, c.zoomSpan) << "the span, then expanded";
    for (int list = 0; list < 4; ++list) {
      ASSERT_EQ(dialog.ListCount(list), 21);
      EXPECT_EQ(dialog.List(list, 0), "Ti");
      EXPECT_EQ(dialog.List(list, 20), "Mo");
      EXPECT_EQ(dialog.ItemData(list, 0), 22);
      EXPECT_EQ(dialog.ItemData(list, 20), 42);
      EXPECT_EQ(dialog.List(list, dialog.ListIndex(list)), list % 2 == 0 ? "Fe" : "Mo");
    }
    for (const char* button : {"cmdReadPeak(0)", "cmdReadPeak(1)", "cmdReadPeak(2)", "cmdReadPeak(3)", "cmdOK"})
      EXPECT_FALSE(dialog.Enabled(button)) << button;
    EXPECT_TRUE(dialog.Enabled("cmdReadPDZ(0)"));
    EXPECT_EQ(dialog.Text("txtevpertemp"), c.slope);
    EXPECT_EQ(dialog.Text("txtZeroIntercept"), c.intercept);
    // The literal is split because a hex escape would otherwise take the following F as one of its
    // digits.
    EXPECT_EQ(dialog.Text("lblLabel(4)"),
              "Temperature \xC2\xB0"
              "F");
    EXPECT_TRUE(boxes.boxes.empty()) << "the load's own recalculation finds no row ready";

    // Cancel restores the overlay choice and spectrum index that were in place before the load.
    dialog.cmdCancel_Click();
    EXPECT_EQ(form_.overlayIndex, 1) << "the close puts the overlay choice back";
    EXPECT_EQ(gSpecIndex, 1);
  }
}

TEST_F(TempCorTest, ReadingARowShowsItsTemperatureAndEnablesItsPeakButtons) {
  dialog.Form_Load();
  upper.chosen.push_back("");
  dialog.cmdReadPDZ_Click(0);
  // A cancelled dialog makes exactly one call, with mode 1 and code 16, and no load.
  EXPECT_EQ(upper.calls, (std::vector<std::string>{"FileDialog_Show 1 16"})) << "cancelled: nothing";
  EXPECT_FALSE(dialog.Enabled("cmdReadPeak(0)"));

  const std::string missing = dir.file("gone.pdz");
  Read(0, missing);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, "PDZ Read Error") << "the load reports its own failure";
  EXPECT_EQ(dialog.Text("txtTemp(0)"), "");
  EXPECT_FALSE(dialog.Enabled("cmdReadPeak(0)"));

  struct Case {
    int row;
    std::uint16_t ambient;
    vbrt::NumberFormat format;
    const char* shown;
  };
  for (const Case& c : {Case{0, 725, {}, "72.5"}, Case{1, 65535, {}, "6553.5"},
                        Case{1, 32768, {.decimalSeparator = u','}, "3276,8"}, Case{0, 0, {}, "0"}}) {
    SCOPED_TRACE(c.shown);
    vbrt::SetRegionalNumberFormat(c.format);
    Read(c.row, File("row.pdz", c.ambient, 20.0));
    EXPECT_EQ(dialog.Text("txtTemp(" + std::to_string(c.row) + ")"), c.shown);
    EXPECT_EQ(dialog.RowTemp[static_cast<std::size_t>(c.row)], c.ambient);
    // Row r owns peak buttons 2r and 2r + 1.
    EXPECT_TRUE(dialog.Enabled("cmdReadPeak(" + std::to_string(2 * c.row) + ")"));
    EXPECT_TRUE(dialog.Enabled("cmdReadPeak(" + std::to_string(2 * c.row + 1) + ")"));
    EXPECT_TRUE(gPdzLoaded);
  }
  EXPECT_EQ(gLastPdzFile, dir.file("row.pdz"));
}

TEST_F(TempCorTest, WorkedExampleCommitsOnOkAndTheCloseWritesTheRecord) {
  dialog.Form_Load();
  WorkedExample();
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(dialog.Text("txtevch(0)"), "19.95");
  EXPECT_EQ(dialog.Text("txtevch(1)"), "20.04");
  EXPECT_EQ(dialog.Text("txtevpertemp"), "0.00020000");
  EXPECT_EQ(dialog.Text("txtZeroIntercept"), "19.85000000");
  EXPECT_TRUE(dialog.Enabled("cmdOK"));

  EXPECT_TRUE(ChannelAxisShown()) << "the view shows channels while the dialog is open";
  const int homesOpen = homes;
  // OK writes the pair into gPDZHeader[0] and closes the dialog, which also sends the view home.
  dialog.cmdOK_Click();
  EXPECT_FALSE(ChannelAxisShown()) << "and energies again after the close";
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(homes, homesOpen + 1) << "the close puts the view home";
  const PDZ_Header& record = gPDZHeader[0];
  EXPECT_NEAR(record.GainFactor, 0.0002, 1e-12);
  EXPECT_NEAR(record.ZeroIntercept, 19.85, 1e-9);
  EXPECT_EQ(record.GainMode, 1) << "the gain mode of the opening";
  EXPECT_NE(LibraryHeader().GainFactor, record.GainFactor) << "the record is not pushed";

  // Other Options' OK sets the temperature mode and pushes: the library follows each file's reading.
  gPDZHeader[0].GainMode = 3;
  Q5_QUARNEX(PDZ_Header_Update)(0, &gPDZHeader[0]);
  gIgnorePDZGain = true;
  // In temperature mode the library works out each file's eV per channel from its reading: 19.85 +
  // 950 * 0.0002 = 20.04 and 19.85 + 500 * 0.0002 = 19.95.
  for (const auto& [file, evch] : {std::pair{"high.pdz", 20.04}, std::pair{"low.pdz", 19.95}}) {
    gFileName = dir.file(file);
    files::LoadPdzFile();
    Q5_QUARNEX(Calc_Peak)();
    EXPECT_NEAR(LibraryHeader().eVCh, evch, 1e-9) << file;
  }
}

TEST_F(TempCorTest, CancelAfterACompleteCalculationLeavesTheRecordAsAtOpening) {
  dialog.Form_Load();
  WorkedExample();
  ASSERT_TRUE(dialog.Enabled("cmdOK"));
  dialog.cmdCancel_Click();
  // Cancel reloads the last file read, high.pdz, and that reload brings back the record's own pair
  // rather than the computed one.
  EXPECT_EQ(upper.calls.back(), "PdzFile_LoadFailed " + dir.file("high.pdz")) << "the reload brought the file's pair";
  EXPECT_EQ(gPDZHeader[0].GainFactor, 0.0005);
  EXPECT_EQ(gPDZHeader[0].ZeroIntercept, 19.0);
  EXPECT_EQ(gPDZHeader[0].GainMode, 1);
}

TEST_F(TempCorTest, ThePeakSearchLooksEightChannelsAroundTheCursorAt2048Channels) {
  dialog.Form_Load();
  pdz::Record header = pdz::Header(23, 2048);
  header.i16(pdz::hdr::kGainMode, 0);
  const std::string path = dir.file("spike.pdz");
  pdz::InstrumentFile(header, pdz::Extended(), test::SpikeSpectrum(2048, {{1000, 5000}})).writeTo(path);
  Read(0, path);

  struct Case {
    float cursor;
    const char* found;
  };
  // The window is (cursor - 8, cursor + 8]; the centroid then weighs the found maximum +-8.
  for (const Case& c : {Case{1008, "1000"}, Case{993, "1000"}, Case{992, "-1"}, Case{1017, "-1"}}) {
    // With the spike at 1000, cursors 993 and 1008 find it, while 992 and 1017 give -1.
    Peak(0, c.cursor);
    EXPECT_EQ(dialog.Text("txtChan(0)"), c.found) << c.cursor;
  }
  EXPECT_FALSE(dialog.LowRowReady) << "one channel box does not make a row";
  EXPECT_TRUE(boxes.boxes.empty());

  // A cursor at 2048 is past the last channel of a 2048-channel file and raises a plain OK box. A
  // cursor below 0 is ignored silently.
  Peak(1, 2048.0f);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Bad data, re-load PDZ first");
  EXPECT_EQ(boxes.boxes[0].title, "Q5KORU");
  EXPECT_EQ(boxes.boxes[0].flags, win32::kMbOk);
  Peak(1, -0.5f);
  EXPECT_EQ(boxes.boxes.size(), 1u) << "below 0 nothing happens";
  EXPECT_EQ(dialog.Text("txtChan(1)"), "");
}

TEST_F(TempCorTest, NoPairIsKeptFromAFaultAndTheUserIsToldWhy) {
  const double span = Energy(42) - Energy(26);
  struct Case {
    const char* name;
    std::function<void()> change;
    std::string box;
  };
  const Case cases[] = {
      {"a failed search", [this] { dialog.SetText("txtChan(0)", "-1"); }, "Low temperature: a peak was not found."},
      {"equal channels", [this] { dialog.SetText("txtChan(3)", "200"); },
       "High temperature: the two peaks are at the same channel."},
      {"peaks the wrong way round",
       [this, span] {
         dialog.SetText("txtChan(0)", vbrt::ShortestText(100 + span / 19.95));
         dialog.SetText("txtChan(1)", "100");
       },
       "Low temperature: the eV per channel comes out at -19.95; check the elements of the two peaks."},
      {"equal temperatures", [this] { Read(1, File("again.pdz", 500, 20.04)); },
       "The two spectra have the same temperature (50 \xC2\xB0"
       "F). Read a spectrum taken at another temperature."},
      {"a line through 0 gives the library no eV per channel",
       [this] {
         // A reading of 1000 at 20 eV, against 500 at 10, gives a slope of 10 / 500 = 0.02 and an
         // intercept of 10 - 500 * 0.02 = 0.
         Read(1, File("hot.pdz", 1000, 20.0));
         TypeRows(10.0, 20.0);
       },
       "The temperature calibration gives no usable eV per channel."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialog.Form_Load();
    WorkedExample();
    ASSERT_TRUE(dialog.Enabled("cmdOK"));
    c.change();
    Recalculate();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.box});
    EXPECT_EQ(boxes.boxes[0].flags, kCritical);
    EXPECT_EQ(dialog.Text("txtevpertemp"), "");
    EXPECT_EQ(dialog.Text("txtZeroIntercept"), "");
    EXPECT_FALSE(dialog.Enabled("cmdOK"));
    // Clicking OK while it is disabled must commit nothing.
    dialog.cmdOK_Click();
    EXPECT_EQ(gPDZHeader[0].GainFactor, 0.0005) << "nothing committed";
    EXPECT_EQ(gPDZHeader[0].ZeroIntercept, 19.0);
    boxes.boxes.clear();
  }
}

TEST_F(TempCorTest, AnElementChoiceRecomputesAndATypedZeroOnlyEndsTheRow) {
  dialog.Form_Load();
  WorkedExample();
  // With Co chosen in list 0, the low row's eV per channel becomes the Co-to-Mo energy gap over
  // the same channel gap.
  const double low = (Energy(42) - Energy(27)) / (vbrt::Val(dialog.Text("txtChan(1)")) - 100);
  dialog.SetListIndex(0, 5);  // Co
  EXPECT_EQ(dialog.Text("txtevch(0)"), vbrt::ShortestText(low));
  EXPECT_EQ(dialog.Text("txtevch(1)"), "20.04");
  // The slope is taken from the shown, rounded low value over the 450 raw units between readings.
  const double slope = (20.04 - vbrt::Val(vbrt::ShortestText(low))) / 450;
  EXPECT_NEAR(dialog.NewSlope, slope, 1e-12);
  EXPECT_NE(dialog.Text("txtevpertemp"), "0.00020000");

  const std::string slopeText = dialog.Text("txtevpertemp");
  // A typed 0 ends the high row without recalculating, so the pair already computed is kept.
  dialog.SetText("txtChan(2)", "0");
  EXPECT_TRUE(dialog.LowRowReady);
  EXPECT_FALSE(dialog.HighRowReady);
  EXPECT_EQ(dialog.Text("txtevch(1)"), "20.04") << "nothing recomputed";
  dialog.SetListIndex(0, 4);  // back to Fe: the low row alone
  EXPECT_EQ(dialog.Text("txtevch(0)"), "19.95");
  EXPECT_EQ(dialog.Text("txtevpertemp"), slopeText);
  EXPECT_TRUE(dialog.Enabled("cmdOK")) << "OK stays enabled while a pair is kept";
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(TempCorTest, TheCloseReloadsTheLastPdzFileRead) {
  // Read by the main window before the dialog; then another file operation took gFileName.
  gFileName = File("main.pdz", 321, 20.0);
  // The file is read by the main window before the dialog opens. Form_Load then empties the slot's
  // extended header, so the ambient reading drops to 0.
  files::LoadPdzFile();
  ASSERT_TRUE(gPdzLoaded);
  dialog.Form_Load();
  EXPECT_EQ(Q5_QUARNEX(PDZAmbient_Temp)(0), 0.0) << "the load emptied the slot's extended header";
  gFileName = dir.file("Q5KORU.Mca");
  // Even though gFileName now names another file, the close reloads main.pdz, and its raw reading
  // of 321 shows as 32.1.
  dialog.cmdCancel_Click();
  EXPECT_EQ(upper.calls, (std::vector<std::string>{"PdzFile_LoadFailed " + dir.file("main.pdz")}));
  EXPECT_NEAR(Q5_QUARNEX(PDZAmbient_Temp)(0), 32.1, 1e-9);

  // Read by the dialog and gone by the close: the load's message, and the fields all the same.
  upper.calls.clear();
  PDZ_Header record = gPDZHeader[0];
  record.GainMode = 1;
  record.GainFactor = 0.0005;
  record.ZeroIntercept = 19.0;
  SetHeader(0, record);
  dialog.Form_Load();
  Read(0, File("gone.pdz", 500, 20.0));
  // The file is deleted before the close, so the reload fails with the load's own message and the
  // record keeps the opening pair.
  std::filesystem::remove(dir.file("gone.pdz"));
  dialog.cmdCancel_Click();
  EXPECT_EQ(upper.calls.back(), "PdzFile_LoadFailed " + dir.file("gone.pdz"));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Error reading " + dir.file("gone.pdz"));
  EXPECT_EQ(gPDZHeader[0].GainMode, 1);
  EXPECT_EQ(gPDZHeader[0].GainFactor, 0.0005);
  EXPECT_EQ(gPDZHeader[0].ZeroIntercept, 19.0);
}

TEST_F(TempCorTest, NoPdzFileReadMeansNoReload) {
  dialog.Form_Load();
  const int homesOpen = homes;
  // With no PDZ read there is no reload and no service call, but the view is still sent home.
  dialog.cmdCancel_Click();
  EXPECT_TRUE(upper.calls.empty());
  EXPECT_EQ(homes, homesOpen + 1);
}

// Known calibrations come back from spectra made with them: each file's eV per channel is
// intercept + reading x slope, one peak per element at its line's channel, found at the cursor.
TEST_F(TempCorTest, RecoversAKnownTemperatureCalibrationFromSyntheticSpectra) {
  struct Case {
    const char* name;
    std::int16_t channels;
    double slope, intercept;
    std::uint16_t lowRow, highRow, third;
  };
  const Case cases[] = {
      {"the worked line", 2048, 0.0002, 19.85, 500, 950, 725},
      {"rows swapped", 2048, 0.0002, 19.85, 950, 500, 700},
      {"negative slope", 2048, -0.0003, 20.3, 400, 900, 650},
      {"zero slope", 2048, 0.0, 19.9, 300, 800, 550},
      {"readings beyond 32767", 2048, 0.00001, 19.5, 40000, 60000, 50000},
      {"4096 channels", 4096, 0.0001, 9.9, 200, 1000, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDZ_Header opening = gPDZHeader[0];
    opening.GainMode = 1;
    opening.GainFactor = 0.0005;
    opening.ZeroIntercept = 19.0;
    SetHeader(0, opening);
    gIgnorePDZGain = false;
    dialog.Form_Load();
    const std::uint16_t readings[2] = {c.lowRow, c.highRow};
    for (int row = 0; row < 2; ++row) {
      // Each file is built with eV per channel = intercept + reading * slope. The readings of
      // 40000 and 60000 exercise unsigned values above 32767.
      const double evch = c.intercept + readings[row] * c.slope;
      Read(row, File("row" + std::to_string(row) + ".pdz", readings[row], evch, {26, 42}, c.channels));
      // The cursor a few channels off each peak.
      Peak(2 * row, static_cast<float>(std::round(Energy(26) / evch) + 3));
      Peak(2 * row + 1, static_cast<float>(std::round(Energy(42) / evch) - 2));
    }
    EXPECT_TRUE(boxes.boxes.empty());
    ASSERT_TRUE(dialog.Enabled("cmdOK"));
    dialog.cmdOK_Click();
    // The slope may differ by 2% plus 1e-6, so the zero-slope case still has a tolerance.
    EXPECT_NEAR(gPDZHeader[0].GainFactor, c.slope, std::fabs(c.slope) * 0.02 + 1e-6);
    EXPECT_NEAR(gPDZHeader[0].ZeroIntercept, c.intercept, 0.02);

    gPDZHeader[0].GainMode = 3;
    Q5_QUARNEX(PDZ_Header_Update)(0, &gPDZHeader[0]);
    gIgnorePDZGain = true;
    gFileName = File("third.pdz", c.third, c.intercept + c.third * c.slope, {26, 42}, c.channels);
    files::LoadPdzFile();
    Q5_QUARNEX(Calc_Peak)();
    // A third reading checks the pushed calibration: for the worked line, 19.85 + 725 * 0.0002 =
    // 19.995.
    EXPECT_NEAR(LibraryHeader().eVCh, c.intercept + c.third * c.slope, 0.05);
  }
}

}  // namespace
}  // namespace q5::eval
