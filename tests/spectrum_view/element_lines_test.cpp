// The element-line list and its drawing: adding lines with their acceptance tests and the ordered
// insert, the marker lines of the current element, and the labels with their overlap rule, against
// the bound spectrum library and a recording main window.
#include "spectrum_view/element_line_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/message_box.h"
#include "platform/win32/system.h"
#include "spectrum_library/element_lines.h"
#include "spectrum_view/element_line_drawing.h"
#include "spectrum_view/peak_id.h"
#include "spectrum_view/view_services.h"
#include "tests/spectrum_library/energy_table_fixture.h"
#include "tests/spectrum_view/peak_id_fixture.h"
#include "tests/support/box_recorder.h"

namespace q5::view {
namespace {

using namespace q5::core;
using namespace q5::test;

class ElementLinesTest : public PeakIdTest {
 protected:
  // Adds (z, line) as the current line.
  static bool Add(std::int16_t z, std::int16_t line) {
    gCurrentLine[1] = ElementLine{z, line};
    return ElementLine_Add();
  }
};

// --- the list ----------------------------------------------------------------------------------

TEST_F(ElementLinesTest, AddsKeepTheListInEnergyOrder) {
  BoxRecorder boxes;
  ASSERT_TRUE(Add(kFe, kKa1));
  EXPECT_EQ(List(), (std::vector<Pair>{{kFe, kKa1}})) << "one add to an empty list";
  EXPECT_EQ(gPendingLine, 0);

  const struct {
    std::int16_t z;
    std::vector<Pair> list;
    int pending;
  } steps[] = {
      {kCu, {{kFe, kKa1}, {kCu, kKa1}}, 1},                            // above all: last
      {kMn, {{kMn, kKa1}, {kFe, kKa1}, {kCu, kKa1}}, 0},               // below all: first
      {kCo, {{kMn, kKa1}, {kFe, kKa1}, {kCo, kKa1}, {kCu, kKa1}}, 2},  // between
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(Add(step.z, kKa1));
    EXPECT_EQ(List(), step.list) << step.z;
    EXPECT_EQ(gPendingLine, step.pending) << step.z;
  }
  EXPECT_EQ(gWindowCounts.size(), 6u) << "the value arrays follow the list";
  EXPECT_EQ(gIntensities.size(), 6u);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ElementLinesTest, AnEqualEnergyDropsTheNewLineAndPointsAtTheListedOne) {
  SetList({{kF, kKa1}, {kFe, kKa1}});
  ASSERT_TRUE(Add(kF, kKa1)) << "it went into the list, then out again";
  EXPECT_EQ(List(), (std::vector<Pair>{{kF, kKa1}, {kFe, kKa1}}));
  EXPECT_EQ(gPendingLine, 0);
  EXPECT_EQ(gWindowCounts, (std::vector<double>(4, 0.0))) << "the values start again, at the list's size";
  EXPECT_EQ(gIntensities, (std::vector<double>(4, 0.0)));

  // The selector then selects the listed line.
  PeakID_AddLine();
  EXPECT_EQ(form_.emList, (std::vector<std::string>{"F Ka1", "FeKa1"}));
  gCurrentLine[1] = ElementLine{kFe, kKa1};
  form_.pkIdText = "FeKa1";
  PeakID_AddLine();
  EXPECT_EQ(form_.emListIndex, 1);
  EXPECT_EQ(form_.pkIdText, "FeKa1");
}

TEST_F(ElementLinesTest, AListFromAFileKeepsEveryEntryItHad) {
  // Out of energy order, with copper twice, as a coefficient file may bring it: the new line goes
  // before the first higher entry and nothing else moves or goes.
  SetList({{kCu, kKa1}, {kFe, kKa1}, {kCu, kKa1}});
  ASSERT_TRUE(Add(kMn, kKa1));
  EXPECT_EQ(List(), (std::vector<Pair>{{kMn, kKa1}, {kCu, kKa1}, {kFe, kKa1}, {kCu, kKa1}}));
  EXPECT_EQ(gPendingLine, 0);

  // A line already listed after a higher one is still found.
  SetList({{kCu, kKa1}, {kFe, kKa1}});
  ASSERT_TRUE(Add(kFe, kKa1));
  EXPECT_EQ(List(), (std::vector<Pair>{{kCu, kKa1}, {kFe, kKa1}}));
  EXPECT_EQ(gPendingLine, 1);
}

// Whatever the shown table does to the list and its values, the user's own come back.
TEST_F(ElementLinesTest, AnElementsLinesStandInForTheListWhileItsTableShowsAndEverythingComesBack) {
  SetList({{26, 0}, {82, 5}});
  gConcentrations = {0, 31, 32};
  gSelectedRoiLine = 2;
  gShowRoiWindows = true;
  gCurrentLine[1] = ElementLine{26, 3};
  const int refreshes = form_.refreshes;
  std::vector<Pair> during;
  ElementList_ShowElement(29, [&] {
    during = List();
    EXPECT_TRUE(gUserElementList);
    EXPECT_EQ(gCurrentLine[1].Z, 29);
    EXPECT_EQ(gSelectedRoiLine, 1);
    EXPECT_EQ(gSavedNumLines, 2);
    EXPECT_EQ(form_.refreshes, refreshes);
    // What the table and the ticks meanwhile do.
    gShowRoiWindows = false;
    gSelectedRoiLine = 7;
    gCurrentLine[1].Z = 30;
    gWindowCounts.assign(20, 1.0);
    gIntensities.assign(20, 2.0);
    gConcentrations.assign(20, 3.0);
    gNumElementLines = 3;
  });
  ASSERT_EQ(during.size(), 18u);
  for (int k = 0; k < 18; ++k) EXPECT_EQ(during[static_cast<std::size_t>(k)], (Pair{29, k}));
  EXPECT_EQ(List(), (std::vector<Pair>{{26, 0}, {82, 5}}));
  EXPECT_EQ(gElementLines.size(), 3u);
  EXPECT_EQ(gWindowCounts, std::vector<double>(4, 7.0));
  EXPECT_EQ(gIntensities, std::vector<double>(4, 8.0));
  EXPECT_EQ(gConcentrations, (std::vector<double>{0, 31, 32}));
  EXPECT_EQ(gSelectedRoiLine, 2);
  EXPECT_TRUE(gShowRoiWindows);
  EXPECT_EQ(Current(), (Pair{26, 3}));
  EXPECT_FALSE(gUserElementList);
  EXPECT_EQ(gElementLinesSaved.size(), 1u);
  EXPECT_EQ(form_.refreshes, refreshes + 1);
}

TEST_F(ElementLinesTest, LinesTheListCannotTakeAreRefusedWithoutAWord) {
  BoxRecorder boxes;
  const std::uint32_t entries = Q5_QUARNEX(EnergyTable_TotalEntries)();
  const struct {
    std::int16_t z, line;
    const char* why;
  } refused[] = {
      {kH, kKa1, "hydrogen"},
      {2, kKa1, "helium"},
      {3, kKa1, "lithium"},
      {static_cast<std::int16_t>(entries + 1), kKa1, "beyond the table"},
      {-5, kKa1, "no element"},
      {kFe, kMa1, "a line without energy"},
      {kFe, 18, "a line index past Mb1"},
      {kFe, -1, "no line index"},
  };
  for (const auto& r : refused) {
    SetList({{kCu, kKa1}});
    EXPECT_FALSE(Add(r.z, r.line)) << r.why;
    EXPECT_EQ(List(), (std::vector<Pair>{{kCu, kKa1}})) << r.why;
    EXPECT_EQ(gWindowCounts.size(), 3u) << r.why;
  }
  EXPECT_TRUE(boxes.boxes.empty());

  // A list as long as its 16-bit count allows takes no more.
  gElementLines.assign(32768, ElementLine{kCu, kKa1});
  gNumElementLines = 32767;
  EXPECT_FALSE(Add(kFe, kKa1));
  EXPECT_EQ(gNumElementLines, 32767);
  EXPECT_EQ(gElementLines.size(), 32768u);
}

TEST_F(ElementLinesTest, ALineBeyondTheChannelsIsRefusedWithTheCriticalBox) {
  BoxRecorder boxes;
  SetList({{kCu, kKa1}});
  form_.pkIdText = "PbKa1";
  // 75 keV lies far beyond 2048 channels of 20 eV.
  EXPECT_FALSE(Add(kPb, kKa1));
  EXPECT_EQ(List(), (std::vector<Pair>{{kCu, kKa1}}));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Unable to add PbKa1.\r\nExceeds maximum channels used.\r\nPossibly can use L Shell.");
  EXPECT_EQ(boxes.boxes[0].title, "") << "the program's title";
  EXPECT_EQ(boxes.boxes[0].flags, win32::kMbOk | win32::kMbIconError);
  // Its L line fits.
  EXPECT_TRUE(Add(kPb, kLa1));
}

TEST_F(ElementLinesTest, TheLBetaRuleRewritesTheLineBeforeItIsAdded) {
  static SAFEARRAY* lBetaList = nullptr;  // the library keeps reading the list through this
  const std::string params = win32::ProgramFolder() + "/ZELParam.ini";
  ASSERT_EQ(Q5_QUARNEX(ReadZELParams)(params.c_str(), &lBetaList, gGainLineTable.data()), 0xFFFF);
  const struct {
    bool rule;
    std::uint16_t mask;  // bit 0: lead, the list's first element
    std::int16_t added, stored;
  } cases[] = {
      {true, 0x0001, kLa1, kLb1},
      {true, 0x0000, kLb1, kLa1},
      {false, 0x0001, kLa1, kLa1},
      {true, 0x0001, kMa1, kMa1},
  };
  for (const auto& c : cases) {
    gLBetaRule = c.rule;
    gPDZHeader[0].LBetaMask = c.mask;
    SetList({});
    ASSERT_TRUE(Add(kPb, c.added));
    EXPECT_EQ(List(), (std::vector<Pair>{{kPb, c.stored}})) << c.rule << " " << c.mask << " " << c.added;
    EXPECT_EQ(Current(), (Pair{kPb, c.stored})) << "the current line itself is rewritten";
  }
}

TEST_F(ElementLinesTest, CeriumsMAlphaLineIsAddedAndMarked) {
  EXPECT_NEAR(Energy(kCe, kMa1), 883.0, 1.0);
  ASSERT_TRUE(Add(kCe, kMa1));
  EXPECT_EQ(List(), (std::vector<Pair>{{kCe, kMa1}}));
  ElementMarkers_Draw();
  EXPECT_TRUE(form_.markers[0].visible);
  EXPECT_NEAR(form_.markers[0].x1, 883.0 / 20.0, 0.1);
}

// --- markers -----------------------------------------------------------------------------------

TEST_F(ElementLinesTest, MarkersStandAtTheSeriesLinesWithoutGaps) {
  const struct {
    std::int16_t z, line;
    int first, last, markers;
  } cases[] = {
      {kFe, kKb1, 0, 4, 4},    // iron has no Kb2: its Kb3 takes the fourth marker
      {kPb, kLb1, 5, 14, 10},  // ten L lines
      {kPb, kMb1, 15, 17, 3},  // three M lines
      {kCe, kMa2, 15, 17, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.z * 100 + c.line);
    for (auto& m : form_.markers) m.visible = true;
    gCurrentLine[1] = ElementLine{c.z, c.line};
    ElementMarkers_Draw();
    int k = 0;
    for (int j = c.first; j <= c.last; ++j) {
      if (!(Energy(c.z, j) > 0.0 && Intensity(c.z, j) > 0.1)) continue;
      const auto& m = form_.markers[static_cast<std::size_t>(k++)];
      EXPECT_TRUE(m.visible) << j;
      EXPECT_DOUBLE_EQ(m.x1, Energy(c.z, j) / 20.0) << j;
      EXPECT_EQ(m.x2, m.x1);
      EXPECT_EQ(m.y1, 0.0);
      EXPECT_DOUBLE_EQ(m.y2, 3.0 + 1000.0 * Intensity(c.z, j) / 110.0) << j;
      EXPECT_EQ(m.color, Rgb(0, 0, 255)) << "display colour 6";
    }
    EXPECT_EQ(k, c.markers);
    for (std::size_t i = static_cast<std::size_t>(k); i < form_.markers.size(); ++i)
      EXPECT_FALSE(form_.markers[i].visible) << i;
  }
}

TEST_F(ElementLinesTest, MarkersSkipLinesAtTheIntensityThresholdAndLinesWithoutEnergy) {
  CurrentFolder folder;
  // Iron's K lines: Ka1 strong, Ka2 at the threshold, Kb1 just above it, Kb2 without energy, Kb3
  // at a negative energy; its La1 at an energy far beyond any picture.
  folder.write(kTableName,
               TableRows(30, {{26, "26,\"Fe\",\"Iron\",0,6.4,100,6.39,0.1,7.05,0.11,0,50,-1,20,1e300,100"}}));
  ASSERT_EQ(Q5_QUARNEX(ReadEnergyTable)(nullptr, nullptr), 0u);
  gCurrentLine[1] = ElementLine{kFe, kKa1};
  ElementMarkers_Draw();
  EXPECT_TRUE(form_.markers[0].visible);
  EXPECT_DOUBLE_EQ(form_.markers[0].x1, 320.0);
  EXPECT_TRUE(form_.markers[1].visible);
  EXPECT_DOUBLE_EQ(form_.markers[1].x1, 352.5) << "Kb1, right after Ka1";
  for (std::size_t i = 2; i < form_.markers.size(); ++i) EXPECT_FALSE(form_.markers[i].visible) << i;

  gCurrentLine[1] = ElementLine{kFe, kLa1};
  ElementMarkers_Draw();
  EXPECT_TRUE(form_.markers[0].visible) << "placed far right, where the picture cuts it off";
  EXPECT_GT(form_.markers[0].x1, 1e6);
}

TEST_F(ElementLinesTest, ACurrentLineWithoutElementEmptiesTheTextBeforeItsBox) {
  std::vector<std::string> textAtBox;
  auto previous = win32::SetMessageBoxHandler([&](std::string_view text, std::string_view title, std::uint32_t flags) {
    EXPECT_EQ(text, "Bad Element name!");
    EXPECT_EQ(title, "");
    EXPECT_EQ(flags, win32::kMbOk);
    textAtBox.push_back(form_.pkIdText);
    return win32::kIdOk;
  });
  gCurrentLine[1] = ElementLine{kFe, kKa1};
  ElementMarkers_Draw();
  for (const ElementLine bad : {ElementLine{0, kKa1}, ElementLine{kFe, -1}, ElementLine{-32768, -32768}}) {
    form_.pkIdText = "FeX";
    form_.delEnabled = true;
    form_.elemEnabled = false;
    gCurrentLine[1] = bad;
    ElementMarkers_Draw();
    EXPECT_EQ(form_.pkIdText, "");
    EXPECT_FALSE(form_.delEnabled) << "the text's change action ran";
    EXPECT_TRUE(form_.elemEnabled);
    EXPECT_TRUE(form_.markers[0].visible) << "the markers drawn before stay";
  }
  EXPECT_EQ(textAtBox, (std::vector<std::string>(3, ""))) << "the box finds the text already empty";
  win32::SetMessageBoxHandler(std::move(previous));
}

TEST_F(ElementLinesTest, NoMarkersAboveTheTableOrWithoutAScale) {
  BoxRecorder boxes;
  const std::uint32_t entries = Q5_QUARNEX(EnergyTable_TotalEntries)();
  const struct {
    std::int16_t z;
    float axisScale, chanPerPixel;
  } cases[] = {
      {static_cast<std::int16_t>(entries + 1), 10.0f, 2.0f},
      {32767, 10.0f, 2.0f},
      {kFe, 0.0f, 2.0f},
      {kFe, 10.0f, 0.0f},
      {kFe, -10.0f, 2.0f},
      {kFe, 10.0f, INFINITY},
      {kFe, NAN, 2.0f},
  };
  for (const auto& c : cases) {
    gAxisScale = 10.0f;
    gChanPerPixel = 2.0f;
    gCurrentLine[1] = ElementLine{kFe, kKa1};
    ElementMarkers_Draw();
    ASSERT_TRUE(form_.markers[0].visible);
    gAxisScale = c.axisScale;
    gChanPerPixel = c.chanPerPixel;
    gCurrentLine[1] = ElementLine{c.z, kKa1};
    ElementMarkers_Draw();
    for (const auto& m : form_.markers) EXPECT_FALSE(m.visible) << c.z << " " << c.axisScale << " " << c.chanPerPixel;
  }
  EXPECT_TRUE(boxes.boxes.empty());
}

// --- labels ------------------------------------------------------------------------------------

struct Printed {
  double x, y;
  std::string text;
  bool operator==(const Printed&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Printed& p) {
  return out << '"' << p.text << "\" at " << p.x << ',' << p.y;
}

class LabelsTest : public ElementLinesTest {
 protected:
  std::vector<Printed> Recorded() const {
    std::vector<Printed> printed;
    for (const std::string& entry : form_.picture.recorded) {
      Printed p{};
      char text[64] = {};
      if (std::sscanf(entry.c_str(), "Print %lf,%lf \"%63[^\"]\"", &p.x, &p.y, text) == 3) {
        p.text = text;
        printed.push_back(p);
      }
    }
    return printed;
  }
  std::vector<Printed> Draw() {
    form_.picture.recorded.clear();
    ElementLabels_Draw();
    return Recorded();
  }
  // The display count at a line's energy.
  static void CountAt(int z, int line, std::int32_t counts) {
    gDisplaySpectrum[static_cast<std::size_t>(Energy(z, line) / 10.0)] = counts;
  }
  // The column a line's label is centred on, and the left edge of a five-letter name there (the
  // recording picture's letters are 6 units wide).
  static double Column(int z, int line) { return std::nearbyint(Energy(z, line) / 20.0); }
  static double Left(int z, int line) { return Column(z, line) - 15.0; }
};

TEST_F(LabelsTest, LabelsStandAboveTheCountsCentredOnTheirLines) {
  gDisplayFonts[3] = DisplayFont{"Terminal", 9, -1};
  form_.picture.font = DisplayFont{"Arial", 8, 0};
  SetList({{kFe, kKa1}, {kCu, kKa1}, {kZn, kKa1}, {kPb, kLa1}});
  CountAt(kFe, kKa1, 100);    // 250 twips (83.33) above: 183
  CountAt(kCu, kKa1, -1000);  // below zero (a subtracted overlay): held at 175 twips (58.33)
  CountAt(kZn, kKa1, 5000);   // held at 99 % of the range: 990
  CountAt(kPb, kLa1, 300);
  EXPECT_EQ(Draw(), (std::vector<Printed>{{Left(kFe, kKa1), 183, "FeKa1"},
                                          {Left(kCu, kKa1), 58, "CuKa1"},
                                          {Left(kZn, kKa1), 990, "ZnKa1"},
                                          {Left(kPb, kLa1), 383, "PbLa1"}}));
  EXPECT_EQ(form_.picture.fontHistory, (std::vector<std::string>{"Terminal", "Arial"})) << "slot 3, then back";
  EXPECT_EQ(form_.picture.font.Name, "Arial");

  // Slot B's counts place them while B is shown.
  gSpecIndex = 1;
  gDisplaySpectrum2.clear();  // shorter than any energy: its counts read 0
  EXPECT_EQ(Draw()[0], (Printed{Left(kFe, kKa1), 83, "FeKa1"}));
}

TEST_F(LabelsTest, OverlappingLabelsGoAboveOrBelowTheEarlierOne) {
  // Iron's Ka1 and Kb1 lie 33 columns apart: the later label goes 175 twips above the earlier one.
  SetList({{kFe, kKa1}, {kFe, kKb1}});
  CountAt(kFe, kKa1, 100);
  CountAt(kFe, kKb1, 120);
  std::vector<Printed> printed = Draw();
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[0].y, 183);
  EXPECT_EQ(printed[1].y, 241) << "183 + 58.33";
  EXPECT_EQ(printed[1].x, Left(kFe, kKb1)) << "never sideways";

  // Near the top: the second goes above the first (beyond 99 %), the third, close to both, first
  // above the first and then 350 twips below the second.
  SetList({{kFe, kKa1}, {kFe, kKb1}, {kFe, kKa2}});
  CountAt(kFe, kKa1, 5000);
  CountAt(kFe, kKb1, 5000);
  CountAt(kFe, kKa2, 5000);
  printed = Draw();
  ASSERT_EQ(printed.size(), 3u);
  EXPECT_EQ(printed[0].y, 990);
  EXPECT_EQ(printed[1].y, 1048);
  EXPECT_EQ(printed[2].y, 931) << "1048 - 116.67";

  // Far apart in height, or 40 columns apart, nothing moves.
  SetList({{kFe, kKa1}, {kFe, kKb1}});
  CountAt(kFe, kKa1, 100);
  CountAt(kFe, kKb1, 200);
  EXPECT_EQ(Draw()[1].y, 283);
  SetList({{kMn, kKa1}, {kFe, kKb1}});
  CountAt(kMn, kKa1, 200);
  ASSERT_GE(Column(kFe, kKb1) - Column(kMn, kKa1), 40.0);
  EXPECT_EQ(Draw()[1].y, 283);
}

// Labels wider than 40 columns in the font of the names reach further: two at the same height
// whose texts would touch side by side print one above the other.
TEST_F(LabelsTest, LabelsInAWideFontThatWouldTouchGoOneAboveTheOther) {
  SetList({{kMn, kKa1}, {kFe, kKb1}});
  CountAt(kMn, kKa1, 200);
  CountAt(kFe, kKb1, 200);
  const double apart = Column(kFe, kKb1) - Column(kMn, kKa1);
  ASSERT_GE(apart, 40.0);
  const struct {
    double charWidth;
    double secondY;
  } kCases[] = {
      {6.0, 283},   // 30 units wide: 58 columns apart leave room, nothing moves
      {11.0, 283},  // 55 wide: still clear of each other
      {12.0, 341},  // 60 wide: they would touch, the later goes 175 twips higher
      {20.0, 341},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.charWidth);
    form_.picture.charWidth = c.charWidth;
    const std::vector<Printed> printed = Draw();
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0].y, 283);
    EXPECT_EQ(printed[1].y, c.secondY);
    const double halfWidths = c.charWidth * 5.0;
    if (printed[1].y == printed[0].y) { EXPECT_GE(apart, halfWidths) << "side by side, the texts do not touch"; }
  }
}

TEST_F(LabelsTest, LinesOutsideTheViewNeitherPrintNorPush) {
  // The view starts at 6.2 keV: manganese lies left of it, iron's Ka1 right at its start.
  gFirstChan = 620.0f;
  SetList({{kMn, kKa1}, {kFe, kKa1}, {kPb, kKa1}});
  CountAt(kMn, kKa1, 100);
  CountAt(kFe, kKa1, 100);
  const std::vector<Printed> printed = Draw();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].text, "FeKa1");
  EXPECT_EQ(printed[0].y, 183) << "not pushed by the label that does not show";
}

TEST_F(LabelsTest, TheTemporaryListShowsTheUsersOwnLabels) {
  SetList({{kCu, kKa1}, {kCu, kKb1}});
  gElementLinesSaved = {{0, 0}, {kFe, kKa1}};
  gSavedNumLines = 1;
  gUserElementList = true;
  const std::vector<Printed> printed = Draw();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].text, "FeKa1");
}

TEST_F(LabelsTest, NothingToPlaceDrawsNothing) {
  SetList({{kFe, kKa1}});
  const auto nothing = [&](const char* why) { EXPECT_TRUE(Draw().empty()) << why; };
  form_.picture.heightTwips = 0.0;
  nothing("a minimised window");
  form_.picture.heightTwips = 3000.0;
  for (const float scale : {0.0f, -1.0f, NAN, INFINITY}) {
    gAxisScale = scale;
    nothing("no display scale");
  }
  gAxisScale = 10.0f;
  gChanPerPixel = 0.0f;
  nothing("no positions a column");
  gChanPerPixel = 2.0f;
  gPlotYMax = 0.0f;
  nothing("no count range");
  gPlotYMax = 1000.0f;

  // A damaged list: a count beyond its entries, entries without element or line.
  gElementLines = {{0, 0}, {0, kKa1}, {kFe, 18}, {kFe, -1}, {-7, kKa1}, {kCu, kKa1}};
  gNumElementLines = 30000;
  const std::vector<Printed> printed = Draw();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].text, "CuKa1");
  gNumElementLines = -3;
  nothing("a negative count");
}

// The overlap rule as written for the whole list: every label against every earlier shown one.
std::vector<std::pair<long, long>> PlaceByTheRule(const std::vector<ElementLine>& list, double height) {
  const double d1 = 175.0 * gPlotYMax / height;
  const double d2 = 250.0 * gPlotYMax / height;
  const double top = 0.99 * gPlotYMax;
  std::vector<std::pair<long, long>> labels(list.size(), {0, 0});
  for (std::size_t i = 1; i < list.size(); ++i) {
    const double e = ElementLine_Energy(list[i]);
    const double p = (e / gAxisScale - gFirstChan) / gChanPerPixel;
    if (!(p > 0 && p < gPicWidth)) continue;
    const double y = std::clamp(d2 + gDisplaySpectrum[static_cast<std::size_t>(e / gAxisScale)], d1, top);
    labels[i] = {std::lrint(p), std::lrint(y)};
  }
  for (std::size_t j = 2; j < list.size(); ++j) {
    if (labels[j].first <= 0) continue;
    for (std::size_t i = 1; i < j; ++i) {
      if (labels[i].first <= 0) continue;
      if (std::labs(labels[i].first - labels[j].first) < 40 &&
          std::fabs(static_cast<double>(labels[i].second - labels[j].second)) / gPlotYMax < 0.05) {
        labels[j].second = std::lrint(labels[i].second <= top ? labels[i].second + d1 : labels[i].second - 2 * d1);
      }
    }
  }
  return labels;
}

TEST_F(LabelsTest, CrowdedAndLongListsGiveTheRulesPlacesInBoundedTime) {
  // Every K and L line of calcium to uranium, over a spectrum with a few peaks: crowded enough that
  // most labels are moved, some several times.
  std::vector<ElementLine> list = {{0, 0}};
  for (std::int16_t z = 20; z <= 92; ++z)
    for (std::int16_t line = 0; line <= 14; ++line) list.push_back({z, line});
  for (std::size_t i = 0; i < gDisplaySpectrum.size(); ++i)
    gDisplaySpectrum[i] =
        static_cast<std::int32_t>(400.0 * std::exp(-std::pow((static_cast<double>(i) - 700.0) / 60.0, 2)));
  gElementLines = list;
  gNumElementLines = static_cast<std::int16_t>(list.size() - 1);
  const auto expected = PlaceByTheRule(list, 3000.0);
  std::vector<Printed> want;
  for (std::size_t i = 1; i < list.size(); ++i) {
    if (expected[i].first <= 0) continue;
    const std::string name = EnergyLine_Name(static_cast<std::int32_t>(i), list);
    want.push_back({static_cast<double>(expected[i].first) - 3.0 * static_cast<double>(name.size()),
                    static_cast<double>(expected[i].second), name});
  }
  ASSERT_GT(want.size(), 300u);
  EXPECT_EQ(Draw(), want);

  // As long as the 16-bit count allows, the rest of it lines that do not show (no line index, no
  // energy, beyond the view): they cost no comparisons and move nothing.
  const ElementLine hidden[] = {{kFe, 18}, {kFe, kMa1}, {kPb, kKa1}, {0, kKa1}};
  std::vector<ElementLine> longList = list;
  while (longList.size() <= 32767) longList.push_back(hidden[longList.size() % 4]);
  gElementLines = longList;
  gNumElementLines = 32767;
  EXPECT_EQ(Draw(), want);
}

}  // namespace
}  // namespace q5::view
