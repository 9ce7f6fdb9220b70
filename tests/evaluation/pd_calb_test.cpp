// The two-peak energy calibration driven as a user drives it: the cursor on a peak, the peak
// buttons, typed energies, "Calibration", "Save", "Read", the silver buttons, the energy lookup, the
// box edits and the close, against the recording main window, the real view procedures and the
// library's spectrum slots.
#include "evaluation/pd_calb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app_setup/settings_file.h"
#include "evaluation/eval_services.h"
#include "platform/vbrt/format.h"
#include "platform/vbrt/numbers.h"
#include "platform/vbrt/rounding.h"
#include "platform/win32/errors.h"
#include "platform/win32/text.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/spectrum_utils.h"
#include "program/upper_services.h"
#include "spectrum_library/calibration.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/overlay.h"
#include "spectrum_view/view_rules.h"
#include "spectrum_view/view_services.h"
#include "spectrum_view/zoom.h"
#include "tests/support/box_recorder.h"
#include "tests/support/program_folder.h"
#include "tests/support/synthetic_spectrum.h"
#include "tests/support/view_test.h"

namespace q5::eval {
namespace {

using setup::kSettingsFileBytes;
using setup::Settings_Save;
using setup::Settings_SaveError;

using namespace q5::core;

// Flags carried by the calibration's error boxes.
constexpr std::uint32_t kCritical = win32::kMbIconError;

// The file dialog, the PDZ load and the settings writer as the main window offers them, scripted.
struct FakeUpperServices {
  FakeUpperServices() {
    // SetUpperServices returns the set it replaces, which is kept for the destructor.
    previous =
        SetUpperServices({.FileDialog_Show =
                              [this](std::int32_t mode, std::int32_t code) {
                                calls.push_back("FileDialog_Show " + std::to_string(mode) + " " + std::to_string(code));
                                // An empty choice answers 1 and leaves gFileName untouched, as a
                                // cancelled dialog would. Otherwise the choice is written to
                                // gFileName and the answer is 0.
                                if (chosen.empty()) return std::int16_t{1};
                                gFileName = chosen;
                                return std::int16_t{0};
                              },
                          .PdzFile_LoadFailed =
                              [this] {
                                calls.push_back("PdzFile_LoadFailed " + gFileName);
                                // With no script, the load reports that it failed.
                                return load ? load() : true;
                              },
                          .Settings_Save =
                              [this] {
                                calls.push_back("Settings_Save " + gFileName);
                                // With no script, the save reports that it wrote.
                                return save ? save() : true;
                              }});
  }
  ~FakeUpperServices() { SetUpperServices(previous); }

  std::vector<std::string> calls;
  std::string chosen;          // the file the dialog picks; "" cancels
  std::function<bool()> load;  // answers "failed"
  std::function<bool()> save;  // answers "written"
  UpperServices previous;
};

// The settings writer as the main window installs it.
bool RealSettingsSave() {
  if (Settings_Save()) return true;
  win32::SetLastError(Settings_SaveError());
  return false;
}

class PdCalbTest : public test::ViewTest {
 protected:
  // The view hooks pass on to the real view procedures, so the view state changes as it does in
  // the program while homes and refreshes are counted. The input box records "title: prompt" and
  // returns whatever answer holds.
  void SetUp() override {
    ViewTest::SetUp();
    // The shipped energy table first: reading it empties slot A's header.
    ASSERT_EQ(Q5_QUARNEX(ReadEnergyTable)(nullptr, nullptr), 0u);
    view::EvaluationViewHooks_Install();
    SetPdCalbViewHooks({.comboboxOverLay_Click = [] { view::comboboxOverLay_Click(); },
                        .View_Home =
                            [this] {
                              ++homes;
                              view::View_Home();
                            },
                        .Spectrum_AfterChange =
                            [this] {
                              ++refreshes;
                              view::Spectrum_AfterChange();
                            }});
    SetInputBoxHandler([this](std::string_view prompt, std::string_view title, std::string_view) {
      asked.push_back(std::string(title) + ": " + std::string(prompt));
      return answer;
    });
    // The dialog's close request ends in Form_Unload, the same as closing the window.
    dialog.SetCloseHandler([this] {
      ++closes;
      dialog.Form_Unload();
    });
    gPicWidth = 600;
  }
  void TearDown() override {
    // The handlers capture this, so they are cleared before the fixture goes away.
    SetInputBoxHandler(nullptr);
    SetPdCalbViewHooks({});
    SetEvaluationViewHooks({});
    ViewTest::TearDown();
  }

  // Spectrum A of n channels at 20 eV a channel, loaded and shown as a load leaves it.
  static PDZ_Header Header(std::int16_t n) {
    PDZ_Header h{};
    h.FormatVersion = 23;
    h.NumChannels = n;
    h.BytesPerChannel = 4;
    h.eVCh = 20.0;
    h.StarteV = 0.0;
    h.ChannelStart = 0.0;
    h.CentroidRange[0] = 200;
    h.CentroidRange[1] = 230;
    h.ComptonCheckRange[0] = 200;
    h.ComptonCheckRange[1] = 202;
    h.RayCheckRange[0] = 214;
    h.RayCheckRange[1] = 216;
    h.AgCentroid[0] = 215;
    h.AgCentroid[1] = 240;
    h.MinCount = 500;
    h.GainFactor = 0.75;
    return h;
  }
  static void LoadSpectrumA(const PDZ_Header& header, const std::vector<std::uint32_t>& counts = {}) {
    gSpecIndex = 0;
    Q5_QUARNEX(PDZSpec_Resize)(0, 1);
    SetHeader(0, header);
    SpectrumBuffers_Resize();
    SetCounts(0, counts);
    gPdzLoaded = true;
  }
  // The menu's way in.
  void Open() {
    gEnergyCalOpen = true;
    dialog.Form_Load();
  }
  // The cursor on a channel of the channel axis.
  static void CursorAt(float channel) {
    gFirstChan = channel;
    gCursorX = 0.0f;
    gChanPerPixel = 1.0f;
  }
  void Type(const std::string& box, const std::string& text) { dialog.SetText(box, text); }
  // Peaks at 6.4 and 22.16 keV on channels 300 and 1100 give (22.16 - 6.4) × 1000 / (1100 - 300) =
  // 15760 / 800 = 19.7 eV a channel. 500 eV is typed as the start at channel 25.5.
  void TypeExample() {
    Type("Text1(2)", "6.4");
    Type("Text1(3)", "22.16");
    Type("Text1(4)", "300");
    Type("Text1(5)", "1100");
    Type("Text1(6)", "500");
    Type("Text1(7)", "25.5");
  }

  PdCalb dialog;
  test::BoxRecorder boxes;
  std::string answer;
  std::vector<std::string> asked;
  int homes = 0, refreshes = 0, closes = 0;
};

// Formats a keV value the way the labels show it, through vbrt::CStr, so the regional number
// format applies.
std::string Caption(double kev) { return win32::Utf16ToUtf8(vbrt::CStr(kev)); }

TEST_F(PdCalbTest, OpensOnSlotAWithMarkersOffAndItsFieldsInTheBoxesAndCloseBringsTheViewBack) {
  LoadSpectrumA(Header(2048));
  gCalEnergy1 = 6.404;
  gCalEnergy2 = 68.8;
  gElementRange = {25, 30};
  form_.overlayIndex = 1;
  gSpecIndex = 1;
  gPeakIDOn = true;
  gShowElementLabels = true;
  gZoomSpan = 7.5f;
  Open();

  EXPECT_EQ(form_.overlayIndex, 0);
  EXPECT_EQ(gSpecIndex, 0);
  EXPECT_FALSE(gPeakIDOn);
  EXPECT_FALSE(gShowElementLabels);
  EXPECT_EQ(gAxisScale, 1.0f) << "the view runs on channels";
  EXPECT_EQ(view::SpecCursor_Readout().kev, "Kev:");
  EXPECT_EQ(dialog.PeakHalfWidth, 32);
  const std::vector<std::pair<std::string, std::string>> shown = {{"Text1(2)", "6.404"},
                                                                  {"Text1(3)", "68.8"},
                                                                  {"Text1(6)", "0"},
                                                                  {"Text1(7)", "0"},
                                                                  {"Text1(8)", "20"},
                                                                  {"txtComptonRange(0)", "200"},
                                                                  {"txtComptonRange(1)", "202"},
                                                                  {"txtRayRange(0)", "214"},
                                                                  {"txtRayRange(1)", "216"},
                                                                  {"txtCentroid(0)", "200"},
                                                                  {"txtCentroid(1)", "230"},
                                                                  {"txtAgK(0)", "215"},
                                                                  {"txtAgK(1)", "240"},
                                                                  {"txtMinCount", "500"},
                                                                  {"txtElementRange(0)", "25"},
                                                                  {"txtElementRange(1)", "30"},
                                                                  {"Text1(0)", ""},
                                                                  {"Text1(9)", ""}};
  for (const auto& [box, text] : shown) EXPECT_EQ(dialog.Text(box), text) << box;
  EXPECT_EQ(dialog.Text("lblInfo(0)"), "Fe - " + Caption(Q5_QUARNEX(EnergyTable_dblEnergy)(26, 0) / 1000.0));
  EXPECT_EQ(dialog.Text("lblInfo(1)"), "Ag - " + Caption(Q5_QUARNEX(EnergyTable_dblEnergy)(47, 0) / 1000.0));
  EXPECT_TRUE(dialog.Enabled("CCalb(3)"));

  dialog.Form_Unload();
  EXPECT_FALSE(gEnergyCalOpen);
  EXPECT_EQ(form_.overlayIndex, 1);
  EXPECT_EQ(gSpecIndex, 1);
  EXPECT_TRUE(gPeakIDOn);
  EXPECT_TRUE(gShowElementLabels);
  // After the close, the axis scale is the record's 20 eV per channel divided by 13.3333333333333.
  EXPECT_FLOAT_EQ(gAxisScale, static_cast<float>(20.0 / 13.3333333333333));
  EXPECT_EQ(refreshes, 1);
}

// The energies are typed with '.' under both regional formats and still give 19.7. Only the eV per
// channel box follows the region, with three decimals.
TEST_F(PdCalbTest, TheWorkedExampleGivesNineteenPointSevenInTheRegionalForm) {
  for (const char16_t separator : {u'.', u','}) {
    vbrt::NumberFormat format;
    format.decimalSeparator = separator;
    format.groupSeparator = separator == u',' ? u'.' : u',';
    vbrt::SetRegionalNumberFormat(format);
    LoadSpectrumA(Header(2048));
    Open();
    TypeExample();
    dialog.CCalb_Click(0);
    EXPECT_NEAR(gPDZHeader[0].eVCh, 19.7, 1e-9);
    EXPECT_EQ(dialog.Text("Text1(8)"), separator == u'.' ? "19.700" : "19,700");
    EXPECT_EQ(gPDZHeader[0].StarteV, 500.0);
    EXPECT_EQ(gPDZHeader[0].ChannelStart, 25.5);
    EXPECT_EQ(gCalEnergy1, 6.4);
    EXPECT_EQ(gCalEnergy2, 22.16);
    EXPECT_TRUE(boxes.boxes.empty());
    dialog.Form_Unload();
  }
}

// Equal or empty channels give a zero divisor. Swapped peaks give 15760 / (300 - 1100) = -19.7,
// and equal energies give 0. A channel of -1 is what a peak button writes when it finds nothing.
// Every refusal shows one critical box and leaves the record at 20, 0 and 0.
TEST_F(PdCalbTest, CalibrationRefusesWhatGivesNoUsableEnergyPerChannel) {
  struct Case {
    const char *ch1, *ch2, *e1, *e2;
    std::string text, title;
  };
  const std::string swapped = "Peak 2 must have the higher channel and the higher energy.";
  const Case cases[] = {
      {"300", "300", "6.4", "22.16", "Peak Ch Loc 1 and 2 are zero", "Invalid devisor"},
      {"", "", "6.4", "22.16", "Peak Ch Loc 1 and 2 are zero", "Invalid devisor"},
      {"1100", "300", "6.4", "22.16", "The energy per channel would be -19.700. " + swapped, "Q5KORU"},
      {"300", "1100", "22.16", "6.4", "The energy per channel would be -19.700. " + swapped, "Q5KORU"},
      {"300", "1100", "6.4", "6.4", "The energy per channel would be 0.000. " + swapped, "Q5KORU"},
      {"-1", "1100", "6.4", "22.16", "Peak 1 was not found. Place the cursor on the peak and press \"Peak 1\" again.",
       "Q5KORU"},
      {"300", "-1", "6.4", "22.16", "Peak 2 was not found. Place the cursor on the peak and press \"Peak 2\" again.",
       "Q5KORU"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LoadSpectrumA(Header(2048));
    Open();
    Type("Text1(2)", c.e1);
    Type("Text1(3)", c.e2);
    Type("Text1(4)", c.ch1);
    Type("Text1(5)", c.ch2);
    Type("Text1(6)", "500");
    Type("Text1(7)", "25.5");
    boxes.boxes.clear();
    dialog.CCalb_Click(0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, c.text);
    EXPECT_EQ(boxes.boxes[0].title, c.title);
    EXPECT_EQ(boxes.boxes[0].flags, kCritical);
    EXPECT_EQ(gPDZHeader[0].eVCh, 20.0);
    EXPECT_EQ(gPDZHeader[0].StarteV, 0.0);
    EXPECT_EQ(gPDZHeader[0].ChannelStart, 0.0);
    EXPECT_EQ(dialog.Text("Text1(8)"), "20");
    // The typed energies are kept even though the calibration is refused.
    EXPECT_EQ(gCalEnergy1, vbrt::Val(c.e1)) << "the energies are stored first";
    EXPECT_EQ(gCalEnergy2, vbrt::Val(c.e2));
    dialog.Form_Unload();
  }

  // Without a spectrum nothing is taken at all.
  LoadSpectrumA(Header(2048));
  gCalEnergy1 = 1.0;
  Open();
  // Cleared after Open, because the last Read test shows that an opening can set gPdzLoaded.
  gPdzLoaded = false;
  TypeExample();
  boxes.boxes.clear();
  dialog.CCalb_Click(0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Load Corvan Telso Handheld Inc. Calibration Data first");
  EXPECT_EQ(boxes.boxes[0].title, "Q5KORU");
  EXPECT_EQ(boxes.boxes[0].flags, win32::kMbOk);
  EXPECT_EQ(gCalEnergy1, 1.0);
}

// Without Save, the close always brings back 20 eV a channel. The typed start values survive only
// in gain modes 1 and 3. In mode 0 they return to 0 from the library's record. No upper service is
// called.
TEST_F(PdCalbTest, TheCloseWithoutSaveRestoresTheEnergyPerChannelButKeepsTheStart) {
  FakeUpperServices upper;
  // The refresh at the close reads the record back from the library, except in the Shift and
  // Temperature gain modes: only there do the typed start values outlast the close.
  for (const std::int16_t mode : {1, 3, 0}) {
    SCOPED_TRACE(testing::Message() << "gain mode " << mode);
    PDZ_Header header = Header(2048);
    header.GainMode = mode;
    LoadSpectrumA(header);
    Open();
    TypeExample();
    dialog.CCalb_Click(0);
    dialog.Form_Unload();
    EXPECT_EQ(gPDZHeader[0].eVCh, 20.0);
    EXPECT_EQ(gPDZHeader[0].StarteV, mode == 0 ? 0.0 : 500.0);
    EXPECT_EQ(gPDZHeader[0].ChannelStart, mode == 0 ? 0.0 : 25.5);
  }
  EXPECT_TRUE(upper.calls.empty());
}

TEST_F(PdCalbTest, SaveKeepsTheCalibrationPushesItAndWritesTheSettingsFile) {
  test::ProgramFolderCopy home;
  // An existing settings file is found whatever the case of its name.
  const std::string settings = home.file("q5koru.MCA");
  // The file is filled with kSettingsFileBytes zero bytes.
  std::ofstream(settings, std::ios::binary) << std::string(kSettingsFileBytes, '\0');
  FakeUpperServices upper;
  upper.save = RealSettingsSave;
  gFileName = "/data/sample.pdz";
  LoadSpectrumA(Header(2048));
  Open();
  TypeExample();
  // A zero start at channel 0 leaves the iron check below depending only on 6400 / 19.7.
  Type("Text1(6)", "0");
  Type("Text1(7)", "0");
  Type("txtElementRange(0)", "12");
  Type("txtElementRange(1)", "45");
  dialog.CCalb_Click(0);
  dialog.CCalb_Click(1);

  EXPECT_TRUE(boxes.boxes.empty());
  ASSERT_EQ(upper.calls.size(), 1u);
  // gFileName names the settings file during the write, and it is back to the spectrum's name
  // afterwards.
  EXPECT_EQ(upper.calls[0], "Settings_Save " + settings);
  EXPECT_EQ(gFileName, "/data/sample.pdz");
  EXPECT_FALSE(std::filesystem::exists(home.file("Q5KORU.Mca")));
  std::ifstream in(settings, std::ios::binary);
  const std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(image.size(), kSettingsFileBytes);
  float e1 = 0, e2 = 0;
  std::int16_t r1 = 0, r2 = 0;
  // The positions are 1-based, hence the minus 1. The two energies are stored as floats and the
  // element range as 16-bit integers.
  std::memcpy(&e1, &image[1665 - 1], 4);
  std::memcpy(&e2, &image[1669 - 1], 4);
  std::memcpy(&r1, &image[1619 - 1], 2);
  std::memcpy(&r2, &image[1621 - 1], 2);
  EXPECT_EQ(e1, 6.4f);
  EXPECT_EQ(e2, 22.16f);
  EXPECT_EQ(r1, 12);
  EXPECT_EQ(r2, 45);

  PDZ_Header library{};
  Q5_QUARNEX(PDZ_Header_Read)(0, &library);
  EXPECT_NEAR(library.eVCh, 19.7, 1e-9);
  // Iron's Ka1 window follows the new calibration: 6.4 keV now lies at channel 325.
  EXPECT_LE(Q5_QUARNEX(EnergyTable_iStart)(26, 0), 325);
  EXPECT_GE(Q5_QUARNEX(EnergyTable_iEnd)(26, 0), 325);

  dialog.Form_Unload();
  EXPECT_NEAR(gPDZHeader[0].eVCh, 19.7, 1e-9) << "the saved value stays";
}

TEST_F(PdCalbTest, AFailedSettingsWriteIsToldAndTheRestOfSaveStillRuns) {
  test::ProgramFolderCopy home;
  // A folder where the file should be: the write cannot replace it.
  std::filesystem::create_directory(home.file("Q5KORU.Mca"));
  FakeUpperServices upper;
  upper.save = RealSettingsSave;
  gFileName = "/data/sample.pdz";
  PDZ_Header header = Header(2048);
  header.GainMode = 1;  // Shift, with a centroid range far from the silver window
  LoadSpectrumA(header);
  Open();
  TypeExample();
  dialog.CCalb_Click(0);
  dialog.CCalb_Click(1);

  // Save continues after the failed write. The exclamation box comes first, then the critical
  // silver warning, because gain mode 1 is on and the range 200 to 230 misses the silver window.
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].text,
            "The settings file " + home.file("Q5KORU.Mca") + " could not be written:\nAccess is denied.");
  EXPECT_EQ(boxes.boxes[0].flags, win32::kMbIconExclamation);
  EXPECT_EQ(boxes.boxes[1].text,
            "The gain shift is being used and the centroid range\ndoes not include the silver window!");
  EXPECT_EQ(boxes.boxes[1].flags, kCritical);
  EXPECT_EQ(gFileName, "/data/sample.pdz");
  PDZ_Header library{};
  Q5_QUARNEX(PDZ_Header_Read)(0, &library);
  EXPECT_NEAR(library.eVCh, 19.7, 1e-9) << "the library has the record all the same";
  EXPECT_TRUE(std::filesystem::is_directory(home.file("Q5KORU.Mca")));
}

TEST_F(PdCalbTest, TheSilverWindowCheckInShiftModeOnlyComplainsWhenTheRangeMissesIt) {
  FakeUpperServices upper;
  PDZ_Header header = Header(2048);
  header.GainMode = 1;
  LoadSpectrumA(header);
  Open();
  // The record is pushed first, so the silver window's channels are the ones computed from this
  // record, which Save pushes again.
  Q5_QUARNEX(PDZ_Header_Update)(0, &gPDZHeader[0]);
  const std::int32_t s = Q5_QUARNEX(EnergyTable_iStart)(47, 0), e = Q5_QUARNEX(EnergyTable_iEnd)(47, 0);
  struct Case {
    std::int32_t lo, hi;
    bool told;
  };
  // Only a range holding all of s to e passes. Starting one channel late or ending one early is
  // reported, and so is the header's 200 to 230.
  for (const Case& c : {Case{s, e, false}, Case{s - 5, e + 5, false}, Case{s + 1, e + 5, true},
                        Case{s - 5, e - 1, true}, Case{200, 230, true}}) {
    SCOPED_TRACE(testing::Message() << c.lo << " to " << c.hi);
    Type("txtCentroid(0)", std::to_string(c.lo));
    Type("txtCentroid(1)", std::to_string(c.hi));
    boxes.boxes.clear();
    dialog.CCalb_Click(1);
    EXPECT_EQ(boxes.boxes.size(), c.told ? 1u : 0u);
  }
}

// The cursor at 998 reaches 998 + 32 = 1030 and finds 1-based channel 1030, shown 0-based as 1029.
// From 997 the window ends at 1029, so nothing is found. The two-channel peak weights each channel
// by its count to the fourth power: (100 × 2^4 + 101 × 1^4) / 17 - 1 = 99.0588.
TEST_F(PdCalbTest, PeakButtonsFindTheCentroidAroundTheCursor) {
  std::vector<std::uint32_t> counts(2048, 0);
  counts[1029] = 100;  // channel 1030, 0-based 1029
  counts[99] = 2;      // a two-channel peak at 100 and 101
  counts[100] = 1;
  LoadSpectrumA(Header(2048), counts);
  Open();
  struct Case {
    float cursor;
    int button;
    std::string shown;
  };
  const Case cases[] = {
      {998.0f, 1, "1029"},     // 1030 lies within the cursor channel + 32
      {997.0f, 2, "-1"},       // ... and not within + 32 of 997
      {1061.4f, 1, "1029"},    // 1061.4 - 32 rounds to 1029: the window is (1029, 1093]
      {100.0f, 1, "99.0588"},  // (100 x 16 + 101) / 17 - 1, to four decimals
      {5.0f, 2, "-1"},         // a window reaching below channel 1 reads nothing there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cursor " << c.cursor);
    CursorAt(c.cursor);
    dialog.GetPkCh_Click(c.button);
    EXPECT_EQ(dialog.Text(c.button == 1 ? "Text1(4)" : "Text1(5)"), c.shown);
  }
  EXPECT_TRUE(boxes.boxes.empty());

  // Beyond the spectrum's last channel, and below 0.
  Type("Text1(4)", "7");
  // A cursor past the last channel gets the "Bad data" box, while -0.5 and NaN are passed over
  // without a box.
  CursorAt(2047.5f);
  dialog.GetPkCh_Click(1);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Bad data, re-load PPD first");
  EXPECT_EQ(boxes.boxes[0].title, "Q5KORU");
  EXPECT_EQ(boxes.boxes[0].flags, win32::kMbOk);
  CursorAt(-0.5f);
  dialog.GetPkCh_Click(1);
  CursorAt(NAN);
  dialog.GetPkCh_Click(1);
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(dialog.Text("Text1(4)"), "7");
}

// The half width is the channel count / 64, rounded. 2080 gives 32.5, which becomes 32, and 2112
// gives exactly 33.
TEST_F(PdCalbTest, PeakWindowHalfWidthIsTheChannelCountOver64) {
  for (const auto& [n, half] :
       {std::pair<std::int16_t, std::int16_t>{1024, 16}, {2048, 32}, {4096, 64}, {2080, 32}, {2112, 33}}) {
    LoadSpectrumA(Header(n));
    Open();
    EXPECT_EQ(dialog.PeakHalfWidth, half) << n;
    dialog.Form_Unload();
  }
}

// The counts sit at 0-based 214 to 216, inside the header's centroid range 200 to 230. Ka is their
// count^4-weighted centroid in 1-based channels, minus 1. The Ka button also sets GainFactor to
// 1.0.
TEST_F(PdCalbTest, SilverButtonsStoreTheCentroidOrSayNothingWasFound) {
  std::vector<std::uint32_t> counts(2048, 0);
  counts[214] = 50;  // silver Ka at 0-based 214.x
  counts[215] = 100;
  counts[216] = 60;
  counts[360] = 40;  // Kb at 0-based 360
  LoadSpectrumA(Header(2048), counts);
  Open();

  dialog.cmdCentroidAgk_Click(0);
  const double w1 = 50.0 * 50 * 50 * 50, w2 = 100.0 * 100 * 100 * 100, w3 = 60.0 * 60 * 60 * 60;
  const float ka = static_cast<float>((215.0 * w1 + 216.0 * w2 + 217.0 * w3) / (w1 + w2 + w3) - 1.0);
  EXPECT_EQ(gPDZHeader[0].AgCentroid[0], static_cast<double>(ka));
  EXPECT_EQ(gPDZHeader[0].GainFactor, 1.0);
  EXPECT_EQ(dialog.Text("txtAgK(0)"), vbrt::ShortestText(ka));

  // Kb: the centroid of the peak at the cursor, then the search around it.
  CursorAt(362.7f);
  dialog.cmdCentroidAgk_Click(1);
  EXPECT_EQ(gPDZHeader[0].AgCentroid[1], 360.0);
  EXPECT_EQ(dialog.Text("txtAgK(1)"), "360");
  EXPECT_TRUE(boxes.boxes.empty());

  // Nothing in the range: nothing changes, and the user is told.
  gPDZHeader[0].GainFactor = 0.75;
  Type("txtCentroid(0)", "600");
  Type("txtCentroid(1)", "640");
  dialog.cmdCentroidAgk_Click(0);
  // The empty channel at 1500 gives a centroid of -1, and -1 ± 32 is the -33 to 31 named in the
  // second message.
  CursorAt(1500.0f);
  dialog.cmdCentroidAgk_Click(1);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].text, "No silver peak found between channels 600 and 640.");
  EXPECT_EQ(boxes.boxes[1].text, "No silver peak found between channels -33 and 31.");
  EXPECT_EQ(gPDZHeader[0].GainFactor, 0.75);
  EXPECT_EQ(gPDZHeader[0].AgCentroid[1], 360.0);
  EXPECT_EQ(dialog.Text("txtAgK(0)"), vbrt::ShortestText(ka));
}

// Atomic numbers are taken only from 1 to the table's entry count, and lines only from 0 to 17,
// after rounding half to even: 26.5 gives 26 and 27.5 gives 28. Unreadable text reads as 0. That 0
// is a valid line but not a valid atomic number, so the number stays 26.
TEST_F(PdCalbTest, EnergyLookupTakesOnlyElementsOfTheTableAndLinesZeroTo17) {
  LoadSpectrumA(Header(2048));
  Open();
  const auto entries = static_cast<std::int16_t>(Q5_QUARNEX(EnergyTable_TotalEntries)());
  struct Case {
    int label;
    std::string typed;
    std::int16_t z, line;
  };
  const Case cases[] = {
      {0, "29", 29, 5},
      {0, "0", 26, 5},
      {0, std::to_string(entries + 1), 26, 5},
      {0, std::to_string(entries), entries, 5},
      {0, "abc", 26, 5},
      {0, "", 26, 5},
      {0, "26.5", 26, 5},
      {0, "27.5", 28, 5},
      {0, "-3", 26, 5},
      {1, "3", 26, 3},
      {1, "18", 26, 5},
      {1, "", 26, 0},
      {1, "abc", 26, 0},
      {1, "2.5", 26, 2},
      {1, "17", 26, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "label " << c.label << " answer \"" << c.typed << "\"");
    dialog.LookupZ = 26;
    dialog.LookupLine = 5;
    answer = c.typed;
    asked.clear();
    dialog.lblInfo_DblClick(c.label);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], c.label == 0 ? "Energy lookup: Atomic Number" : "Energy lookup: Energy line");
    EXPECT_EQ(dialog.LookupZ, c.z);
    EXPECT_EQ(dialog.LookupLine, c.line);
  }
  dialog.LookupLine = 0;
  answer = "29";
  dialog.lblInfo_DblClick(0);
  EXPECT_EQ(dialog.Text("lblInfo(0)"), "Cu - " + Caption(Q5_QUARNEX(EnergyTable_dblEnergy)(29, 0) / 1000.0));
  EXPECT_EQ(dialog.Text("lblInfo(1)").substr(0, 5), "Ag - ");
}

// Each edit reaches the record at once. Text is read like Val: spaces are skipped and reading
// stops at the first non-digit. The value is rounded half to even (12.5 gives 12, 13.5 gives 14)
// and clipped to the field's 16- or 32-bit range.
TEST_F(PdCalbTest, BoxEditsAreStoredAtOnceRoundedAndClipped) {
  LoadSpectrumA(Header(2048));
  Open();
  const PDZ_Header& r = gPDZHeader[0];
  struct Case {
    std::string box, typed;
    std::function<std::int64_t()> field;
    std::int64_t stored;
  };
  const Case cases[] = {
      {"txtCentroid(0)", "40000", [&] { return r.CentroidRange[0]; }, 32767},
      {"txtCentroid(1)", "-40000", [&] { return r.CentroidRange[1]; }, -32768},
      {"txtRayRange(0)", "abc", [&] { return r.RayCheckRange[0]; }, 0},
      {"txtRayRange(1)", " 2 1 7", [&] { return r.RayCheckRange[1]; }, 217},
      {"txtComptonRange(0)", "12.5", [&] { return r.ComptonCheckRange[0]; }, 12},
      {"txtComptonRange(1)", "13.5", [&] { return r.ComptonCheckRange[1]; }, 14},
      {"txtElementRange(0)", "1e9", [&] { return gElementRange[0]; }, 32767},
      {"txtElementRange(1)", "45x", [&] { return gElementRange[1]; }, 45},
      {"txtMinCount", "1e12", [&] { return r.MinCount; }, 2147483647},
      {"txtMinCount", "-3000000000", [&] { return r.MinCount; }, -2147483647 - 1},
      {"txtMinCount", "750.5", [&] { return r.MinCount; }, 750},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box + " \"" + c.typed + "\"");
    Type(c.box, c.typed);
    EXPECT_EQ(c.field(), c.stored);
    EXPECT_EQ(dialog.Text(c.box), c.typed) << "the box keeps what was typed";
  }
  // The silver boxes are for show: typing changes nothing.
  Type("txtAgK(0)", "999");
  EXPECT_EQ(r.AgCentroid[0], 215.0);
}

// Read loads a file whose record has gain mode 3, 1024 channels and 10 eV a channel. The boxes and
// the half width (1024 / 64 = 16) follow it. OK still puts back mode 1 from the opening, and the
// close returns 20 eV a channel even though the library now holds 10.
TEST_F(PdCalbTest, OkPutsBackTheGainModeOfTheOpeningAlsoAfterARead) {
  FakeUpperServices upper;
  PDZ_Header header = Header(2048);
  header.GainMode = 1;
  LoadSpectrumA(header);
  Open();
  upper.chosen = "/data/other.pdz";
  upper.load = [] {
    PDZ_Header other = Header(1024);
    other.GainMode = 3;
    other.eVCh = 10.0;
    gPDZHeader[0] = other;
    Q5_QUARNEX(PDZ_Header_Update)(0, &other);
    return false;
  };
  dialog.CCalb_Click(3);
  EXPECT_EQ(gPDZHeader[0].GainMode, 3);
  EXPECT_EQ(dialog.Text("Text1(8)"), "10") << "the boxes show the file read";
  EXPECT_EQ(dialog.PeakHalfWidth, 16);
  dialog.CCalb_Click(2);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(gPDZHeader[0].GainMode, 1);
  EXPECT_FALSE(gEnergyCalOpen);
  EXPECT_EQ(gPDZHeader[0].eVCh, 20.0) << "the value of the opening, as the close always does";
}

TEST_F(PdCalbTest, ReadTellsABadNameKeepsTheBoxesOnAFailedLoadAndIsOffWhileATestRuns) {
  FakeUpperServices upper;
  LoadSpectrumA(Header(2048));
  Open();
  Type("Text1(2)", "1.5");

  // The first Read is cancelled while a name is still set, and the second runs with no name. Both
  // get the "Bad filename !" box.
  gFileName = "/data/last.pdz";
  dialog.CCalb_Click(3);  // cancelled
  gFileName.clear();
  upper.chosen.clear();
  dialog.CCalb_Click(3);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  for (const test::RecordedBox& box : boxes.boxes) {
    EXPECT_EQ(box.text, "Bad filename !");
    EXPECT_EQ(box.title, "Q5KORU");
  }
  EXPECT_EQ(upper.calls, (std::vector<std::string>{"FileDialog_Show 1 16", "FileDialog_Show 1 16"}));

  upper.chosen = "/data/broken.pdz";
  const int homesBefore = homes;
  // A failed load shows no box, keeps the typed energy and does not call View_Home.
  dialog.CCalb_Click(3);  // the fake load fails
  EXPECT_EQ(upper.calls.back(), "PdzFile_LoadFailed /data/broken.pdz");
  EXPECT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(dialog.Text("Text1(2)"), "1.5");
  EXPECT_EQ(homes, homesBefore);
  dialog.Form_Unload();

  // While a test runs, the opening disables Read and sets gPdzLoaded.
  gAcquiring = true;
  gPdzLoaded = false;
  Open();
  EXPECT_FALSE(dialog.Enabled("CCalb(3)"));
  EXPECT_TRUE(gPdzLoaded);
}

// Two Gaussian peaks at known energies on a known scale, located at the cursor, typed, calibrated
// and saved: the calibration recovers the scale.
TEST_F(PdCalbTest, RecoversTheScaleOfSyntheticTwoPeakSpectra) {
  FakeUpperServices upper;
  struct Case {
    std::int16_t channels;
    double gain, offset, background;
    float cursorOff1, cursorOff2;
  };
  // The cases cover three channel counts, gains of 10 to 40 eV, negative and positive offsets, and
  // a flat background. The cursor starts up to 3 channels off each peak, well inside the half
  // width of 16 or more.
  const Case cases[] = {
      {1024, 10.0, -150.0, 0.0, 3.0f, -2.0f}, {1024, 40.0, 230.0, 50.0, -3.0f, 2.0f},
      {2048, 19.7, 0.0, 0.0, 2.0f, 3.0f},     {2048, 20.3, -150.0, 50.0, -2.0f, -3.0f},
      {2048, 40.0, 0.0, 50.0, 1.0f, -1.0f},   {4096, 10.0, 230.0, 0.0, -3.0f, 3.0f},
      {4096, 19.7, 230.0, 50.0, 3.0f, 3.0f},  {4096, 20.3, 0.0, 0.0, -3.0f, 2.0f},
      {4096, 40.0, -150.0, 0.0, 2.0f, -2.0f}, {1024, 19.7, 230.0, 50.0, -1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.gain << " eV/ch, offset " << c.offset
                                    << ", background " << c.background);
    // Two lines at about 30 % and 72 % of the range, between channels.
    const double p1 = 0.3 * c.channels + 0.37, p2 = 0.72 * c.channels + 0.81;
    const double e1 = c.offset + c.gain * p1, e2 = c.offset + c.gain * p2;  // eV
    // The sigma in channels is 64 eV over the gain, at least 1.2 channels.
    const double sigma = std::max(64.0 / c.gain, 1.2);                      // about 150 eV wide
    LoadSpectrumA(Header(c.channels), test::GaussianSpectrum(static_cast<std::size_t>(c.channels),
                                                             {{p1, 3000.0, sigma}, {p2, 2000.0, sigma}}, c.background));
    Open();
    CursorAt(static_cast<float>(vbrt::RoundHalfEven(p1)) + c.cursorOff1);
    dialog.GetPkCh_Click(1);
    CursorAt(static_cast<float>(vbrt::RoundHalfEven(p2)) + c.cursorOff2);
    dialog.GetPkCh_Click(2);
    Type("Text1(2)", vbrt::ShortestText(e1 / 1000.0));
    Type("Text1(3)", vbrt::ShortestText(e2 / 1000.0));
    Type("Text1(6)", vbrt::ShortestText(e1));
    // The found channel of peak 1 becomes the start channel and e1 the start energy. The offset
    // should then come back as StarteV - ChannelStart × eVCh.
    Type("Text1(7)", dialog.Text("Text1(4)"));
    dialog.CCalb_Click(0);
    dialog.CCalb_Click(1);
    EXPECT_TRUE(boxes.boxes.empty());
    const PDZ_Header& r = gPDZHeader[0];
    EXPECT_NEAR(r.eVCh, c.gain, 0.05);
    EXPECT_NEAR(r.StarteV - r.ChannelStart * r.eVCh, c.offset, 5.0);
    dialog.Form_Unload();
    EXPECT_NEAR(gPDZHeader[0].eVCh, c.gain, 0.05) << "saved, so kept";
  }
}

}  // namespace
}  // namespace q5::eval
