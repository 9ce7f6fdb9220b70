// The evaluation-file commands against the spectrum library as the program binds it: picking a
// calibration, sort file or match library (the menu states asked for, the element-line list, the
// boxes of a failed read), sorting and matching the current spectrum, "Conc", and the averaged
// concentrations of a long list while the result table is open.
#include "file_commands/coef_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "file_commands/file_dialog.h"
#include "platform/ui/dialogs.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/window_counts.h"
#include "tests/support/cfz_fixture.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/pmz_fixture.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/srz_fixture.h"
#include "tests/support/temp_dir.h"

namespace q5::files {
namespace {

using namespace core;

constexpr std::int16_t kChannels = 1024;
constexpr char kFileNameBefore[] = "/data/runs/before.pdz";

// The element-line list as (Z, line) pairs.
using Lines = std::vector<std::pair<int, int>>;
Lines List() {
  Lines lines;
  for (std::int16_t i = 1; i <= gNumElementLines; ++i)
    lines.emplace_back(gElementLines[static_cast<std::size_t>(i)].Z, gElementLines[static_cast<std::size_t>(i)].Line);
  return lines;
}

class CoefCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Globals_InitDefaults();
    ASSERT_EQ(Q5_QUARNEX(ReadEnergyTable)(nullptr, nullptr), 0u);
    gFileName = kFileNameBefore;
    gSavedMousePointer = 0;
    gPdzLoaded = true;
    gMaxCounts = 1000;
    gResultTableOpen = false;
    gPeakIDOn = false;
    // A list of two lines, as a calibration picked earlier left it.
    gNumElementLines = 2;
    gElementLines = {ElementLine{}, ElementLine{29, 0}, ElementLine{30, 0}};
    gWindowCounts.assign(4, 0.0);
    gIntensities.assign(4, 0.0);
    FlatSpectrum(1000);
    previousDialog_ = SetFileDialogHandler([this](const FileDialogAsk& ask) {
      asked_.push_back(ask);
      return pick_;
    });
    previousTable_ = SetResultTableHandler([this] {
      ++tableShows_;
      tableOpenWhileShown_ = gResultTableOpen;
    });
  }
  void TearDown() override {
    SetFileDialogHandler(std::move(previousDialog_));
    SetResultTableHandler(std::move(previousTable_));
  }

  // Spectrum A: `level` counts in every channel, 20 eV a channel, 30 s measured.
  static void FlatSpectrum(std::uint32_t level) {
    PDZ_Header h{};
    h.FormatVersion = 23;
    h.NumChannels = kChannels;
    h.eVCh = 20.0;
    h.Compton_Start = 1130.0;
    h.Compton_End = 1860.0;
    h.IntensityRatioMode = 2;
    gPDZHeader[0] = h;
    Q5_QUARNEX(PDZ_Header_Update)(0, &h);
    for (std::uint32_t c = 1; c <= kChannels; ++c) Q5_QUARNEX(PDZSpec_Set)(0, c, level);
    PDZ_ExtendedHeader ext{};
    ext.DurationTime = 30.0f;
    ext.AccumLiveTime = 25.0f;
    Q5_QUARNEX(PDZ_ExtendedHeader_Update)(0, &ext);
  }

  // Picks `name` of the test's folder through the file dialog.
  void Pick(const std::string& name) {
    pick_ = dir_.file(name);
    MnSelectCoef_Click();
  }

  // A calibration of Ka1 of the elements given in which every line's concentration is `value`.
  static test::cfz::CalibrationFile Calibration(const std::vector<std::uint16_t>& elements, double value) {
    test::cfz::CalibrationFile file;
    file.comptonStart = 1130.0;
    file.comptonEnd = 1860.0;
    for (std::uint16_t z : elements) {
      test::cfz::Record record{z, 0, "TIME", {}};
      // The equations of more than 24 lines have no room for a constant (nor does the library
      // evaluate them).
      if (elements.size() <= 24) record.coefficients[2 * elements.size()] = value;
      file.records.push_back(record);
    }
    return file;
  }

  test::FakeMainForm form_;
  test::ScriptedUi ui_;
  test::TempDir dir_;
  std::string pick_;
  std::vector<FileDialogAsk> asked_;
  int tableShows_ = 0;
  bool tableOpenWhileShown_ = false;

 private:
  FileDialogHandler previousDialog_;
  ResultTableHandler previousTable_;
};

// --- picking a file ------------------------------------------------------------------------------

TEST_F(CoefCommandsTest, TheKindFollowsTheLastThreeLettersInAnyCase) {
  test::srz::Build(test::srz::Stainless51()).writeTo(dir_.file("Brass.srz"));
  test::cfz::Write(test::cfz::TwoElements(152), dir_.file("Alloys.cfz"));
  test::cfz::Write(test::cfz::TwoElements(152), dir_.file("CAL.CFZ"));
  test::srz::Build(test::srz::Stainless51()).writeTo(dir_.file("BRASS.Srz"));
  test::pmz::Build(test::pmz::ThreeReferences(std::vector<float>(100, 1.0f), std::vector<float>(100, 2.0f),
                                              std::vector<float>(100, 3.0f)))
      .writeTo(dir_.file("steels.pmz"));
  const Lines before = List();
  const Lines stainless = {{26, 0}, {24, 0}, {28, 0}};
  const Lines ironChromium = {{26, 0}, {24, 0}};
  const struct {
    const char* name;
    std::int32_t state;
    Lines list;
  } cases[] = {
      {"Brass.srz", 1, stainless},
      {"Alloys.cfz", 0, ironChromium},
      {"BRASS.Srz", 1, stainless},
      {"CAL.CFZ", 0, ironChromium},
      // A match library leaves the list of the calibration before it.
      {"steels.pmz", 2, ironChromium},
  };
  // The list before the first pick is not that of any file.
  ASSERT_NE(before, ironChromium);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form_.sortConcStates.clear();
    form_.pointerHistory.clear();
    asked_.clear();
    Pick(c.name);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].title, "Read File");
    EXPECT_EQ(asked_[0].filter, "Coeff data (*.CFZ;*.SRZ;*.PMZ)|*.CFZ;*.SRZ;*.PMZ");
    EXPECT_EQ(form_.sortConcStates, (std::vector<std::int32_t>{-1, c.state}));
    EXPECT_EQ(List(), c.list);
    EXPECT_GE(gWindowCounts.size(), c.list.size() + 2);
    EXPECT_GE(gIntensities.size(), c.list.size() + 2);
    EXPECT_EQ(gFileName, kFileNameBefore);
    EXPECT_EQ(form_.pointerHistory, (std::vector<std::int16_t>{11, 0}));
  }
}

TEST_F(CoefCommandsTest, WithTheBarShownTheSelectorShowsTheNewListFromItsFirstLine) {
  test::cfz::Write(test::cfz::TwoElements(152), dir_.file("Alloys.cfz"));
  gPeakIDOn = true;
  const int redrawsBefore = form_.edsSpects;
  Pick("Alloys.cfz");
  EXPECT_EQ(form_.emList, (std::vector<std::string>{"FeKa1", "CrKa1"}));
  EXPECT_EQ(form_.emListIndex, 0);
  EXPECT_EQ(form_.pkIdText, "FeKa1");
  EXPECT_EQ(form_.edsSpects, redrawsBefore + 1);
}

TEST_F(CoefCommandsTest, CancelChangesNothing) {
  const Lines before = List();
  gSortMenuOn = true;
  pick_.clear();
  MnSelectCoef_Click();
  EXPECT_EQ(asked_.size(), 1u);
  EXPECT_TRUE(form_.sortConcStates.empty()) << "the menus keep the file loaded before";
  EXPECT_TRUE(gSortMenuOn);
  EXPECT_EQ(List(), before);
  EXPECT_EQ(gFileName, kFileNameBefore);
  EXPECT_EQ(form_.mousePointer, 0);
}

TEST_F(CoefCommandsTest, AFileThatCannotBeReadSaysSoAndKeepsTheList) {
  test::pmz::MatchFile badRange = test::pmz::ThreeReferences({}, {}, {});
  badRange.start = 300;
  badRange.end = 200;
  test::pmz::Build(badRange).writeTo(dir_.file("range.PMZ"));
  test::pmz::Build(test::pmz::ThreeReferences(std::vector<float>(100, 1.0f), {}, {})).writeTo(dir_.file("cut.pmz"));
  test::ByteBuilder junk;
  junk.u32(0xDEADBEEF).u32(0x12345678);
  junk.writeTo(dir_.file("junk.cfz"));
  junk.writeTo(dir_.file("junk.srz"));
  junk.writeTo(dir_.file("junk"));
  const struct {
    const char* name;
    const char* title;
    std::string text;   // before the path
    std::string after;  // after the path
  } cases[] = {
      {"missing.pmz", "PDM Read Error", "The system cannot find the path specified. reading ", ""},
      {"range.PMZ", "PDM Read Error", "The data is invalid. reading ", ""},
      {"cut.pmz", "PDM Read Error", "Reached the end of the file. reading ", ""},
      {"junk.cfz", "Unknown File Format", "Error reading the file ", ""},
      {"junk.srz", "Unknown File Format", "Error reading the file ", ""},
      {"missing.srz", "Unknown File Format", "Error reading the file ", ""},
      // No extension: read as a calibration.
      {"junk", "Unknown File Format", "Error reading the file ", ""},
  };
  const Lines before = List();
  const bool lBetaBefore = gLBetaRule;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form_.sortConcStates.clear();
    ui_.dialogs()
        .ExpectMsgBox(c.text + dir_.file(c.name) + c.after, ui::kVbOk)
        .WithTitle(c.title)
        .WithFlags(ui::kVbCritical);
    Pick(c.name);
    EXPECT_EQ(form_.sortConcStates, (std::vector<std::int32_t>{-1}));
    EXPECT_EQ(List(), before);
    EXPECT_EQ(gLBetaRule, lBetaBefore);
    EXPECT_EQ(gFileName, kFileNameBefore);
    EXPECT_EQ(form_.mousePointer, 0);
  }
}

TEST_F(CoefCommandsTest, MatchLibraryErrorsAreTheSystemTextOrTheirNumber) {
  EXPECT_EQ(MatchLibraryErrorText(3), "The system cannot find the path specified.");
  EXPECT_EQ(MatchLibraryErrorText(0xFFFE), "Error 65534");
  EXPECT_EQ(MatchLibraryErrorText(0xFFFFFFFF), "Error 4294967295");
}

// --- sort and match ------------------------------------------------------------------------------

TEST_F(CoefCommandsTest, SortNamesTheGradeOrTheNearestWithItsSigma) {
  // Iron (the base) and chromium; the grade's chromium range is set against the ratio the flat
  // spectrum gives, so that the distance outside it is known.
  test::srz::SortFile file;
  file.base = 1;
  file.elements = {{26, 0}, {24, 0}};
  file.grades = {test::srz::Named("SS316  ", {{0, 0}, {0, 1e9}})};
  test::srz::Build(file).writeTo(dir_.file("steel.srz"));
  Pick("steel.srz");
  view::WindowCounts_Calc();
  const double ratio = 1000.0 * gWindowCounts[2] / gWindowCounts[1];
  ASSERT_TRUE(std::isfinite(ratio) && ratio > 0.0);

  const struct {
    double below;  // the range starts this far above the ratio (negative: it holds the ratio)
    std::string text;
  } cases[] = {
      {-5.0, "Match with Std: SS316"},
      {std::sqrt(0.004), "There is no match ! \rBut is close to: SS316\rIts sigma value is: 0.00"},
      {3.0, "There is no match ! \rBut is close to: SS316\rIts sigma value is: 9.00"},
      {400.0, "There is no match ! \rBut is close to: SS316\rIts sigma value is: 160000.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    file.grades = {test::srz::Named("SS316  ", {{0, 0}, {ratio + c.below, ratio + 1000.0}})};
    test::srz::Build(file).writeTo(dir_.file("steel.srz"));
    Pick("steel.srz");
    ui_.dialogs().ExpectMsgBox(c.text, ui::kVbOk).WithTitle("Sort Result").WithFlags(ui::kVbInformation);
    MSort_Click();
  }

  // Without a spectrum there is nothing to sort.
  gPdzLoaded = false;
  ui_.dialogs()
      .ExpectMsgBox("RUNNING IN WRONG MODE. Read a PDZ file", ui::kVbOk)
      .WithTitle(ui::kProgramTitle)
      .WithFlags(ui::kVbCritical);
  MSort_Click();

  // Without element lines nothing happens.
  gPdzLoaded = true;
  gNumElementLines = 0;
  MSort_Click();
}

// r^2 of two series, as the match library ranks its references.
double RSquared(const std::vector<float>& x, const std::vector<float>& y) {
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  const double m = static_cast<double>(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    sx += x[i];
    sy += y[i];
    sxx += double{x[i]} * x[i];
    syy += double{y[i]} * y[i];
    sxy += double{x[i]} * y[i];
  }
  const double num = sxy - sx * sy / m;
  return num * num / ((syy - sy * sy / m) * (sxx - sx * sx / m));
}

TEST_F(CoefCommandsTest, MatchShowsTheThreeBestReferencesOneALine) {
  // Spectrum A rises over the library's channels 101 to 200; the references follow it more or less.
  std::vector<float> spectrum, same, bent, noisy;
  for (std::uint32_t c = 101; c <= 200; ++c) {
    const auto i = static_cast<float>(c - 101);
    Q5_QUARNEX(PDZSpec_Set)(0, c, c * 10);
    spectrum.push_back(static_cast<float>(c * 10));
    same.push_back(static_cast<float>(c * 10));
    bent.push_back(i * i);
    noisy.push_back(i + ((c % 3) == 0 ? 40.0f : 0.0f));
  }
  test::pmz::MatchFile library = test::pmz::ThreeReferences(noisy, same, bent);
  library.references[0].name = "Noisy";
  library.references[1].name = "Same";
  library.references[2].name = "Bent";
  test::pmz::Build(library).writeTo(dir_.file("refs.pmz"));
  Pick("refs.pmz");
  ASSERT_EQ(form_.sortConcStates.back(), 2);
  gSortMenuOn = true;  // as the window sets it for a match library
  // Matching needs no spectrum loaded: it ranks whatever spectrum A holds.
  gPdzLoaded = false;

  const double rBent = RSquared(spectrum, bent), rNoisy = RSquared(spectrum, noisy);
  ASSERT_GT(rBent, rNoisy);
  char expected[64];
  std::snprintf(expected, sizeof expected, "Same, 1.0000\r\nBent, %.4f\r\nNoisy, %.4f", rBent, rNoisy);
  ui_.dialogs().ExpectMsgBox(expected, ui::kVbOk).WithTitle("Match Results").WithFlags(ui::kVbInformation);
  MSort_Click();
}

// --- Conc and the averaged concentrations --------------------------------------------------------

TEST_F(CoefCommandsTest, ConcHidesTheBarAndOpensTheTableForALoadedSpectrum) {
  const struct {
    const char* name;
    std::int32_t maxCounts;
    bool loaded, barShown;
    int shows;
    bool barAfter;
  } cases[] = {
      {"loaded, bar shown", 1000, true, true, 1, false},
      {"loaded", 1000, true, false, 1, false},
      {"no counts shown", 0, true, true, 0, true},
      {"counts of no spectrum", 1000, false, true, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gMaxCounts = c.maxCounts;
    gPdzLoaded = c.loaded;
    gPeakIDOn = form_.pkIdBarVisible = c.barShown;
    for (auto& marker : form_.markers) marker.color = Rgb(255, 0, 0);
    const int gridsBefore = form_.gridDraws;
    tableShows_ = 0;
    M1Conc_Click();
    EXPECT_EQ(tableShows_, c.shows);
    EXPECT_EQ(form_.pkIdBarVisible, c.barAfter);
    EXPECT_EQ(gPeakIDOn, c.barAfter);
    const bool hidden = c.barShown && !c.barAfter;
    EXPECT_EQ(form_.gridDraws, gridsBefore + (hidden ? 1 : 0));
    for (std::size_t i = 0; i < form_.markers.size(); ++i)
      EXPECT_EQ(form_.markers[i].color, hidden && i < 7 ? 0 : Rgb(255, 0, 0)) << i;
  }
}

TEST_F(CoefCommandsTest, WhileTheTableIsOpenTheSeriesHoldsEveryLineOfTheList) {
  form_.menus["M1Conc"].enabled = true;
  gResultTableOpen = true;
  gChemRingCount = 0;
  gChemRingSlot = 0;
  // Each pick replaces the calibration by one of the same lines giving another result.
  const struct {
    double result, shown;
    std::int16_t count;
  } calls[] = {{10, 10, 1}, {20, 15, 2}, {60, 30, 3}};
  for (const auto& call : calls) {
    SCOPED_TRACE(call.result);
    test::cfz::Write(Calibration({26, 24}, call.result), dir_.file("two.cfz"));
    Pick("two.cfz");
    view::Chemistry_CalcAveraged();
    ASSERT_EQ(gConcentrations.size(), 3u);
    EXPECT_EQ(gChemRingCount, call.count);
    EXPECT_DOUBLE_EQ(gConcentrations[1], call.shown);
    EXPECT_DOUBLE_EQ(gConcentrations[2], call.shown);
  }

  // Thirty lines, more than the series once had room for: the series starts afresh and every line
  // has its place in it, however often the table refreshes.
  std::vector<std::uint16_t> thirty;
  for (std::uint16_t z = 20; z < 50; ++z) thirty.push_back(z);
  test::cfz::Write(Calibration(thirty, 0.0), dir_.file("thirty.cfz"));
  Pick("thirty.cfz");
  ASSERT_EQ(gNumElementLines, 30);
  for (std::int16_t call = 1; call <= 7; ++call) {
    view::Chemistry_CalcAveraged();
    EXPECT_EQ(gChemRingCount, std::min<std::int16_t>(call, 5));
    ASSERT_EQ(gConcentrations.size(), 31u);
    for (std::size_t line = 1; line <= 30; ++line) EXPECT_EQ(gConcentrations[line], 0.0) << line;
    EXPECT_EQ(gChemRing[static_cast<std::size_t>(gChemRingSlot)].size(), 31u);
  }

  // Back to two lines: the series starts again with the new result alone.
  test::cfz::Write(Calibration({26, 24}, 7.0), dir_.file("two.cfz"));
  Pick("two.cfz");
  view::Chemistry_CalcAveraged();
  EXPECT_EQ(gChemRingCount, 1);
  EXPECT_DOUBLE_EQ(gConcentrations[1], 7.0);
}

}  // namespace
}  // namespace q5::files
