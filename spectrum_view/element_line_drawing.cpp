#include "spectrum_view/element_line_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/vbrt/rounding.h"
#include "platform/win32/message_box.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_view/display_arrays.h"
#include "spectrum_view/element_line_list.h"
#include "spectrum_view/peak_id.h"
#include "spectrum_view/view_services.h"

namespace q5::view {

using namespace q5::core;

namespace {

constexpr int kElementNameSlot = 3;
constexpr int kPeakIdLineSlot = 6;

// Markers: lines of a relative intensity at or below this get none; the marker of a line of
// intensity I reaches 3 counts plus I / 110 of the count range.
constexpr double kMarkerMinIntensity = 0.1;
constexpr double kMarkerBase = 3.0;
constexpr double kMarkerIntensityScale = 110.0;
// The line indexes of the K, L and M series.
constexpr std::int16_t kFirstL = 5;
constexpr std::int16_t kFirstM = 15;

// Labels: a label stands at least this far above the bottom and is moved this far above an earlier
// one it would overlap (both in twips), and it starts this far above the counts at its energy.
constexpr double kLabelSeparationTwips = 175.0;
constexpr double kLabelLiftTwips = 250.0;
// The highest start of a label, as a share of the count range.
constexpr double kLabelTopShare = 0.99;
// Two labels overlap when they are closer than this many pixel columns and their heights differ by
// less than this share of the count range.
constexpr std::int32_t kLabelReach = 40;
constexpr double kLabelHeightShare = 0.05;
// Far more pixel columns than any picture has.
constexpr double kMaxColumns = 1 << 20;

bool PositiveFinite(double value) { return std::isfinite(value) && value > 0.0; }

bool DisplayScaleUsable() { return PositiveFinite(gAxisScale) && PositiveFinite(gChanPerPixel); }

// The picture column of an energy (eV).
double ColumnOf(double energy) { return (energy / gAxisScale - gFirstChan) / gChanPerPixel; }

// The label table, kept between redraws: LabelX(i) is the pixel column list entry i's label is
// centred on (0: not shown), LabelY(i) the height of its top edge in counts. Beside it, the next
// shown label of the same column group in list order (for the separation step), and the name last
// made for each entry with the line and energy table it was made from, so that a redraw asks the
// library for names only when the list or the table changed. Entry 0 is never used. The tables
// only grow, so a redraw of a list they have held before allocates nothing.
struct LabelName {
  ElementLine line{0, -1};
  const void* table = nullptr;
  std::string text;
};
std::vector<std::int32_t> LabelX;
std::vector<double> LabelY;
std::vector<std::int32_t> nextInGroup;
std::vector<LabelName> labelNames;
// The first and last shown label of each group of kLabelReach columns.
std::vector<std::int32_t> groupFirst;
std::vector<std::int32_t> groupLast;

void HideMarkers(MainForm& form) {
  for (int k = 0; k < kMarkerLineCount; ++k) form.SetMarkerLineVisible(k, false);
}

const std::string& Label_Name(std::int32_t index, const std::vector<ElementLine>& list) {
  const auto i = static_cast<std::size_t>(index);
  const ElementLine& line = list[i];
  const void* table = Q5_QUARNEX(EnergyTablePointer)();
  LabelName& name = labelNames[i];
  if (name.line.Z != line.Z || name.line.Line != line.Line || name.table != table) {
    name.text = EnergyLine_Name(index, list);
    name.line = line;
    name.table = table;
  }
  return name.text;
}

// Moves label j above (or, near the top, below) each earlier shown label less than kLabelReach
// columns away whose height lies within kLabelHeightShare of the range, in list order; a moved
// label is compared further at its new height. The shown labels are kept in groups of kLabelReach
// columns, each in list order, so only the three groups within reach are walked (merged by list
// order): a long list takes time in proportion to its crowding, not to its length squared.
void Label_Separate(std::int32_t j, double d1, double top, std::int32_t reach) {
  const std::int32_t x = LabelX[static_cast<std::size_t>(j)];
  double& y = LabelY[static_cast<std::size_t>(j)];
  const std::int32_t group = x / reach;
  std::array<std::int32_t, 3> next{};
  for (std::int32_t g = 0; g < 3; ++g) {
    const std::int32_t at = group - 1 + g;
    next[static_cast<std::size_t>(g)] = at >= 0 ? groupFirst[static_cast<std::size_t>(at)] : 0;
  }
  for (;;) {
    std::size_t pick = next.size();
    for (std::size_t g = 0; g < next.size(); ++g) {
      if (next[g] != 0 && (pick == next.size() || next[g] < next[pick])) pick = g;
    }
    if (pick == next.size()) break;
    const auto i = static_cast<std::size_t>(next[pick]);
    next[pick] = nextInGroup[i];
    if (std::abs(LabelX[i] - x) >= reach) continue;
    if (std::fabs(LabelY[i] - y) / gPlotYMax < kLabelHeightShare) {
      y = vbrt::RoundHalfEven(LabelY[i] <= top ? LabelY[i] + d1 : LabelY[i] - 2.0 * d1);
    }
  }
}

}  // namespace

void ElementMarkers_Draw() {
  MainForm* form = CurrentMainForm();
  if (form == nullptr) return;
  const ElementLine current = gCurrentLine[1];
  if (current.Line < 0 || current.Z <= 0) {
    // The text goes before the box: a redraw while the box is open (a timer tick) finds no text,
    // so it neither draws markers nor opens a second box.
    TxtPkId_SetText("");
    win32::ShowMessageBox("Bad Element name!", "", win32::kMbOk);
    return;
  }
  HideMarkers(*form);
  // An element the energy table does not have shows nothing, nor does a view without a scale.
  if (static_cast<std::uint32_t>(current.Z) > Q5_QUARNEX(EnergyTable_TotalEntries)()) return;
  if (!DisplayScaleUsable()) return;

  const std::int16_t first = current.Line < kFirstL ? 0 : current.Line < kFirstM ? kFirstL : kFirstM;
  const std::int16_t last = current.Line < kFirstL   ? kFirstL - 1
                            : current.Line < kFirstM ? kFirstM - 1
                                                     : kLastLineIndex;
  const auto z = static_cast<std::uint32_t>(current.Z);
  int k = 0;
  for (std::int16_t j = first; j <= last && k < kMarkerLineCount; ++j) {
    const double energy = Q5_QUARNEX(EnergyTable_dblEnergy)(z, static_cast<std::uint32_t>(j));
    const double intensity = Q5_QUARNEX(EnergyTable_dblIntensity)(z, static_cast<std::uint32_t>(j));
    if (!(energy > 0.0) || !(intensity > kMarkerMinIntensity)) continue;
    const double x = ColumnOf(energy);
    form->SetMarkerLine(k, x, 0.0, x, kMarkerBase + gPlotYMax * intensity / kMarkerIntensityScale);
    form->SetMarkerLineColor(k, gDisplayColors[kPeakIdLineSlot]);
    form->SetMarkerLineVisible(k, true);
    ++k;
  }
}

void ElementLabels_Draw() {
  MainForm* form = CurrentMainForm();
  SpectrumPicture* picture = form != nullptr ? form->SpecPicture() : nullptr;
  if (picture == nullptr || !DisplayScaleUsable() || !PositiveFinite(gPlotYMax) || !PositiveFinite(gPicWidth)) return;
  // A minimised window has a picture without height: no label has a place.
  const double height = picture->HeightTwips();
  if (!PositiveFinite(height)) return;
  const double d1 = kLabelSeparationTwips * gPlotYMax / height;
  const double d2 = kLabelLiftTwips * gPlotYMax / height;
  const double top = kLabelTopShare * gPlotYMax;

  // While the periodic table's temporary list stands in, the labels keep naming the user's own.
  const std::vector<ElementLine>& list = gUserElementList ? gElementLinesSaved : gElementLines;
  const std::int32_t count = gUserElementList ? gSavedNumLines : gNumElementLines;
  const std::int32_t m = std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(list.size()) - 1);
  if (m <= 0) return;
  const auto entries = static_cast<std::size_t>(m) + 1;
  if (LabelX.size() < entries) {
    LabelX.resize(entries);
    LabelY.resize(entries);
    nextInGroup.resize(entries);
    labelNames.resize(entries);
  }
  // Labels are within reach of each other when they are nearer than 40 columns, or than the widest
  // label in the font the names are printed in, so that two labels side by side never touch.
  const DisplayFont saved = picture->Font();
  picture->SetFont(gDisplayFonts[kElementNameSlot]);
  double widest = 0.0;
  for (std::int32_t i = 1; i <= m; ++i) widest = std::max(widest, picture->TextWidth(Label_Name(i, list)));
  const std::int32_t reach = std::max<std::int32_t>(
      kLabelReach, PositiveFinite(widest) ? static_cast<std::int32_t>(std::min(widest, 1000.0)) + 2 : 0);

  // A shown label's column is at most the picture's width + 1 (rounded up); the groups run one
  // beyond its group, so that the three within reach of any shown label exist.
  const auto groups = static_cast<std::size_t>(std::min<double>(std::floor(gPicWidth), kMaxColumns)) / reach + 3;
  if (groupFirst.size() < groups) {
    groupFirst.resize(groups);
    groupLast.resize(groups);
  }
  std::fill(groupFirst.begin(), groupFirst.begin() + static_cast<std::ptrdiff_t>(groups), 0);

  // Place: above the displayed counts at the line's energy, within the plot.
  const std::vector<std::int32_t>& display = DisplayArray(gSpecIndex);
  for (std::size_t i = 1; i < entries; ++i) {
    LabelX[i] = 0;
    nextInGroup[i] = 0;
    const double energy = ElementLine_Energy(list[i]);
    const double p = ColumnOf(energy);
    if (!(p > 0.0 && p < gPicWidth && p < kMaxColumns)) continue;
    double y = d2 + DisplayAt(display, std::trunc(energy / gAxisScale));
    if (y < d1) {
      y = d1;
    } else if (y > top) {
      y = top;
    }
    LabelY[i] = vbrt::RoundHalfEven(y);
    LabelX[i] = static_cast<std::int32_t>(vbrt::RoundHalfEven(p));
  }

  // Separate, in list order.
  for (std::int32_t j = 1; j <= m; ++j) {
    const std::int32_t x = LabelX[static_cast<std::size_t>(j)];
    if (x <= 0) continue;
    if (j >= 2) Label_Separate(j, d1, top, reach);
    const auto group = static_cast<std::size_t>(x / reach);
    if (groupFirst[group] == 0) {
      groupFirst[group] = j;
    } else {
      nextInGroup[static_cast<std::size_t>(groupLast[group])] = j;
    }
    groupLast[group] = j;
  }

  // Print, centred, in the font of the element names.
  for (std::int32_t i = 1; i <= m; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (LabelX[at] <= 0) continue;
    const std::string& name = Label_Name(i, list);
    picture->PrintAt(LabelX[at] - picture->TextWidth(name) / 2.0, LabelY[at], name);
  }
  picture->SetFont(saved);
}

}  // namespace q5::view
