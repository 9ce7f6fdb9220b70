// The highlighted line windows on the spectrum picture, recorded through the main window's picture:
// spectrum A's display counts rise by one a position (count p at position p), so the top of each
// shaded column tells which position it was read at.
#include "spectrum_view/roi_windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/calibration.h"
#include "spectrum_library/energy_table.h"
#include "tests/support/view_test.h"

namespace q5::view {
namespace {

using namespace q5::core;

constexpr std::int32_t kGrey = Rgb(128, 128, 128);
constexpr std::int32_t kSpectrumColor = Rgb(10, 20, 30);
constexpr float kPlotTop = 1500.0f;
constexpr double kEdgeTop = 1350.0;  // kPlotTop x the peak height 0.9

struct Drawn {
  double x1, y1, x2, y2;
  std::int32_t rgb;
  bool operator==(const Drawn&) const = default;
};

void PrintTo(const Drawn& d, std::ostream* os) {
  *os << "(" << d.x1 << "," << d.y1 << ")-(" << d.x2 << "," << d.y2 << ") c=" << d.rgb;
}

class RoiWindowsTest : public test::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    ASSERT_EQ(Q5_QUARNEX(ReadEnergyTable)(nullptr, nullptr), 0u);
    // Spectrum A: 20 eV a channel from 0 eV; the Compton window of each slot its own.
    SetHeader(0, Header(2000.0, 3000.0));
    SetHeader(1, Header(1130.0, 1860.0));
    gElementLines = {{0, 0}, {26, 0}, {29, 0}};
    gNumElementLines = 2;
    // One position an eV, ten positions a pixel column, the picture 1000 columns wide.
    gAxisScale = 1.0f;
    gFirstChan = 0.0f;
    gChanPerPixel = 10.0f;
    gPicWidth = 1000.0f;
    gPlotYMax = kPlotTop;
    gMaxPeakHeight = 0.9f;
    gDisplayColors[0] = kSpectrumColor;
    gDisplaySpectrum.resize(10001);
    for (std::size_t p = 0; p < gDisplaySpectrum.size(); ++p) gDisplaySpectrum[p] = static_cast<std::int32_t>(p);
    // Slot B's counts never show in the shading.
    gDisplaySpectrum2.assign(10001, 7);
    gSpecIndex = 1;
  }

  static PDZ_Header Header(double comptonStart, double comptonEnd) {
    PDZ_Header h{};
    h.FormatVersion = 23;
    h.NumChannels = 2048;
    h.eVCh = 20.0;
    h.Compton_Start = comptonStart;
    h.Compton_End = comptonEnd;
    return h;
  }

  std::vector<Drawn> Draw() {
    form_.picture.recorded.clear();
    form_.picture.foreColor = 0;
    RoiWindows_Draw();
    std::vector<Drawn> lines;
    for (const std::string& entry : form_.picture.recorded) {
      Drawn d{};
      EXPECT_EQ(std::sscanf(entry.c_str(), "Line %lf,%lf-%lf,%lf c=%d", &d.x1, &d.y1, &d.x2, &d.y2, &d.rgb), 5)
          << entry;
      lines.push_back(d);
    }
    return lines;
  }

  // The shaded columns first to last, each up to the count at its position x (cut at the top).
  static std::vector<Drawn> Shading(int first, int last, double x, double top = kPlotTop) {
    std::vector<Drawn> lines;
    for (int p = first; p <= last; ++p, x += 10.0)
      lines.push_back({double(p), 0.0, double(p), std::min(x, top), kGrey});
    return lines;
  }
  static Drawn Edge(double column, double top = kEdgeTop) { return {column, 0.0, column, top, kGrey}; }

  // The columns of an element line's window, from the library's window channels.
  static std::pair<double, double> LineWindow(const ElementLine& line) {
    return {Q5_QUARNEX(Calc_eV_From_Chan)(Q5_QUARNEX(EnergyTable_dblStart)(line.Z, line.Line)),
            Q5_QUARNEX(Calc_eV_From_Chan)(Q5_QUARNEX(EnergyTable_dblEnd)(line.Z, line.Line))};
  }
};

TEST_F(RoiWindowsTest, OneWindowIsShadedUnderSpectrumAWithItsTwoEdges) {
  // The Compton window of the current slot B: columns 113 to 186, read from spectrum A's counts.
  gSelectedRoiLine = 3;
  std::vector<Drawn> expected = Shading(113, 186, 1130.0);
  expected.push_back(Edge(113));
  expected.push_back(Edge(186));
  EXPECT_EQ(Draw(), expected);
  EXPECT_EQ(form_.picture.foreColor, kSpectrumColor);

  // An element line: its library window, with the edges at the truncated columns.
  gSelectedRoiLine = 1;
  const auto [start, end] = LineWindow(gElementLines[1]);
  ASSERT_LT(start, 6404.0);
  ASSERT_GT(end, 6404.0);
  const int first = static_cast<int>(std::nearbyint(float(start) / 10.0));
  const int last = static_cast<int>(std::nearbyint(end / 10.0));
  expected = Shading(first, last, float(start));
  expected.push_back(Edge(std::trunc(start / 10.0)));
  expected.push_back(Edge(std::trunc(end / 10.0)));
  EXPECT_EQ(Draw(), expected);
  EXPECT_EQ(form_.picture.foreColor, kSpectrumColor);
}

TEST_F(RoiWindowsTest, AllElementLinesAreShadedWithoutEdgesOrTheComptonWindow) {
  gSelectedRoiLine = -1;
  const std::vector<Drawn> drawn = Draw();
  std::vector<Drawn> expected;
  for (int k = 1; k <= 2; ++k) {
    const auto [start, end] = LineWindow(gElementLines[static_cast<std::size_t>(k)]);
    const std::vector<Drawn> window = Shading(static_cast<int>(std::nearbyint(float(start) / 10.0)),
                                              static_cast<int>(std::nearbyint(end / 10.0)), float(start));
    expected.insert(expected.end(), window.begin(), window.end());
  }
  EXPECT_EQ(drawn, expected);
  for (const Drawn& d : drawn) EXPECT_GT(d.x1, 186.0) << "the Compton window is not shaded";
  EXPECT_EQ(form_.picture.foreColor, kSpectrumColor);
}

TEST_F(RoiWindowsTest, NothingIsDrawnForNoSelectionOrNoScale) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* what;
    std::int16_t selected;
    std::int16_t lines;
    float axisScale;
    float chanPerPixel;
  } cases[] = {
      {"none selected", 0, 2, 1.0f, 10.0f},        {"below -1", -2, 2, 1.0f, 10.0f},
      {"beyond N + 1", 4, 2, 1.0f, 10.0f},         {"16-bit limit", 32767, 2, 1.0f, 10.0f},
      {"empty list, one line", 1, 0, 1.0f, 10.0f}, {"empty list, all lines", -1, 0, 1.0f, 10.0f},
      {"negative count", 1, -3, 1.0f, 10.0f},      {"scale 0", 3, 2, 0.0f, 10.0f},
      {"scale negative", 3, 2, -1.0f, 10.0f},      {"scale NaN", -1, 2, nan, 10.0f},
      {"scale infinite", 3, 2, inf, 10.0f},        {"per pixel 0", 3, 2, 1.0f, 0.0f},
      {"per pixel NaN", -1, 2, 1.0f, nan},         {"per pixel infinite", 3, 2, 1.0f, inf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gSelectedRoiLine = c.selected;
    gNumElementLines = c.lines;
    gAxisScale = c.axisScale;
    gChanPerPixel = c.chanPerPixel;
    EXPECT_TRUE(Draw().empty());
    EXPECT_EQ(form_.picture.foreColor, 0) << "the colour is left alone";
  }
}

TEST_F(RoiWindowsTest, OnlyColumnsInsideThePictureAreWalked) {
  gSelectedRoiLine = 3;  // 1130 to 1860 eV
  // A top above every count read here: each column shows the position it was read at.
  constexpr double kTop = 5000.0;
  constexpr double kEdge = kTop * 0.9;
  gPlotYMax = static_cast<float>(kTop);
  const struct {
    const char* what;
    float firstChan;
    float picWidth;
    std::vector<Drawn> expected;
  } cases[] = {
      // The window starts 37 columns left of the picture: the walk starts at column 0 with the
      // position that column stands for; the left edge is outside.
      {"left part outside", 1500.0f, 1000.0f,
       [] {
         std::vector<Drawn> e = Shading(0, 36, 1500.0, kTop);
         e.push_back(Edge(36, kEdge));
         return e;
       }()},
      {"right part outside", 0.0f, 150.0f,
       [] {
         std::vector<Drawn> e = Shading(113, 149, 1130.0, kTop);
         e.push_back(Edge(113, kEdge));
         return e;
       }()},
      {"both edges outside", 1500.0f, 20.0f, Shading(0, 19, 1500.0, kTop)},
      {"all left of the picture", 5000.0f, 1000.0f, {}},
      {"all right of the picture", 0.0f, 100.0f, {}},
      {"picture without width", 0.0f, 0.0f, {}},
      {"picture width not finite", 0.0f, std::numeric_limits<float>::infinity(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gFirstChan = c.firstChan;
    gPicWidth = c.picWidth;
    EXPECT_EQ(Draw(), c.expected);
  }
}

TEST_F(RoiWindowsTest, CountsOutsideTheDisplayArrayReadZero) {
  // Spectrum A holds positions 0 to 1499 only: the Compton window's columns from 150 on read 0.
  gDisplaySpectrum.resize(1500);
  gSelectedRoiLine = 3;
  gPlotYMax = 5000.0f;
  const std::vector<Drawn> drawn = Draw();
  ASSERT_EQ(drawn.size(), 74u + 2u);
  for (const Drawn& d : drawn) {
    if (d.y2 == 4500.0) continue;  // an edge
    const double expected = d.x1 < 150 ? d.x1 * 10.0 : 0.0;
    EXPECT_EQ(d.y2, expected) << "column " << d.x1;
  }
  // An empty display array: every column reads 0.
  gDisplaySpectrum.clear();
  for (const Drawn& d : Draw()) EXPECT_TRUE(d.y2 == 0.0 || d.y2 == 4500.0) << d.x1;
}

TEST_F(RoiWindowsTest, TheLongestListDrawsItsLastLine) {
  gElementLines.assign(32768, ElementLine{26, 0});
  gElementLines.back() = ElementLine{29, 0};
  gNumElementLines = 32767;
  gSelectedRoiLine = 32767;
  const auto [start, end] = LineWindow(gElementLines.back());
  const std::vector<Drawn> copper = Draw();
  ASSERT_EQ(copper.size(),
            static_cast<std::size_t>(std::nearbyint(end / 10.0) - std::nearbyint(float(start) / 10.0) + 1 + 2));
  EXPECT_EQ(copper.front().x1, std::nearbyint(float(start) / 10.0));

  // The last line plus one, wrapped in 16 bits, is no selection.
  gSelectedRoiLine = -32768;
  EXPECT_TRUE(Draw().empty());
}

}  // namespace
}  // namespace q5::view
