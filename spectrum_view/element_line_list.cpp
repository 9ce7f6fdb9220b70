#include "spectrum_view/element_line_list.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "platform/win32/message_box.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/element_lines.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_view/element_line_drawing.h"
#include "spectrum_view/peak_id.h"
#include "spectrum_view/view_services.h"

namespace q5::view {

using namespace q5::core;

namespace {

// Elements up to lithium have no line the instrument sees.
constexpr std::int16_t kLightestElement = 4;
constexpr int kElementNameSlot = 3;
// The message box's icon bit; an empty title shows the program's title.
constexpr std::uint32_t kCriticalBox = win32::kMbOk | win32::kMbIconError;

std::size_t CurrentSlot() { return gSpecIndex == 1 ? 1 : 0; }

// The L-beta rule over the current line alone (a one-pair array, as the library takes lists).
void CurrentLine_MarkLBeta() {
  SAFEARRAY* pairs = SafeArrayCreateVector(VT_I4, 1, 1);
  if (pairs == nullptr) return;
  std::memcpy(pairs->pvData, &gCurrentLine[1], sizeof(ElementLine));
  const auto mask = static_cast<std::int16_t>(gPDZHeader[CurrentSlot()].LBetaMask);
  // Without an L-beta list the library leaves the pair as it is; so does this.
  if (Q5_QUARNEX(LBeta_Line_Check)(&pairs, mask) == S_OK)
    std::memcpy(&gCurrentLine[1], pairs->pvData, sizeof(ElementLine));
  SafeArrayDestroy(pairs);
}

}  // namespace

double ElementLine_Energy(const ElementLine& line) {
  if (line.Z < 1 || line.Line < 0 || line.Line > kLastLineIndex) return 0.0;
  if (static_cast<std::uint32_t>(line.Z) > Q5_QUARNEX(EnergyTable_TotalEntries)()) return 0.0;
  return Q5_QUARNEX(EnergyTable_dblEnergy)(static_cast<std::uint32_t>(line.Z), static_cast<std::uint32_t>(line.Line));
}

std::string FirstEnergyLine_Name() {
  const std::vector<ElementLine> current(gCurrentLine.begin(), gCurrentLine.end());
  return EnergyLine_Name(1, current);
}

bool ElementLine_Add() {
  if (gLBetaRule) CurrentLine_MarkLBeta();
  const ElementLine line = gCurrentLine[1];
  // A damaged settings or coefficient file can leave any line index in the current line; the
  // energy table is asked only about lines it has.
  if (line.Line < 0 || line.Line > kLastLineIndex) return false;
  if (line.Z < kLightestElement || static_cast<std::uint32_t>(line.Z) > Q5_QUARNEX(EnergyTable_TotalEntries)()) {
    return false;
  }
  if (!(ElementLine_Energy(line) > 0.0)) return false;

  const auto z = static_cast<std::uint32_t>(line.Z);
  const auto index = static_cast<std::uint32_t>(line.Line);
  if (Q5_QUARNEX(EnergyTable_dblCenter)(z, index) > gPDZHeader[CurrentSlot()].NumChannels) {
    const MainForm* form = CurrentMainForm();
    const std::string text = form != nullptr ? form->PkIdText() : std::string();
    win32::ShowMessageBox("Unable to add " + text + ".\r\nExceeds maximum channels used.\r\nPossibly can use L Shell.",
                          "", kCriticalBox);
    return false;
  }
  // The count is 16 bits wide: a list at its limit takes no more.
  if (gNumElementLines >= std::numeric_limits<std::int16_t>::max()) return false;

  // The arrays follow the count; one that arrived shorter than its count grows to it first.
  const std::int16_t n = static_cast<std::int16_t>(std::max<std::int16_t>(gNumElementLines, 0) + 1);
  gNumElementLines = n;
  ElementLineArrays_Resize();
  gElementLines[static_cast<std::size_t>(n)] = line;
  ElementLines_InsertSorted();
  return true;
}

void ElementLines_InsertSorted() {
  const std::int32_t upper =
      std::min<std::int32_t>(gNumElementLines, static_cast<std::int32_t>(gElementLines.size()) - 1);
  gPendingLine = static_cast<std::int16_t>(std::max(upper - 1, 0));
  if (upper < 2) return;
  const auto last = static_cast<std::size_t>(upper);
  const double energy = ElementLine_Energy(gElementLines[last]);

  // An exact-energy duplicate anywhere in the list drops the new line; the list keeps its order.
  for (std::size_t i = 1; i < last; ++i) {
    if (ElementLine_Energy(gElementLines[i]) == energy) {
      gNumElementLines = static_cast<std::int16_t>(upper - 1);
      gElementLines.resize(last);
      gWindowCounts.assign(last + 1, 0.0);
      gIntensities.assign(last + 1, 0.0);
      gPendingLine = static_cast<std::int16_t>(i - 1);
      return;
    }
  }
  // Otherwise it goes before the first entry of greater energy, and no other entry moves (a list
  // that came whole from a file need not be ordered).
  for (std::size_t i = 1; i < last; ++i) {
    if (energy < ElementLine_Energy(gElementLines[i])) {
      std::rotate(gElementLines.begin() + static_cast<std::ptrdiff_t>(i),
                  gElementLines.begin() + static_cast<std::ptrdiff_t>(last),
                  gElementLines.begin() + static_cast<std::ptrdiff_t>(last) + 1);
      gPendingLine = static_cast<std::int16_t>(i - 1);
      return;
    }
  }
}

void ElementLines_Refresh() {
  ElementLineCombo_Fill();
  MainForm* form = CurrentMainForm();
  if (form == nullptr) return;
  if (SpectrumPicture* picture = form->SpecPicture()) picture->SetForeColor(gDisplayColors[kElementNameSlot]);
  if (gNumElementLines > 0 && form->EmListCount() > 0) {
    std::int32_t item = gPendingLine;
    if (item < 0 || item >= gNumElementLines || item >= form->EmListCount()) item = 0;
    // Selecting an item from code runs its click, as the user's choice does.
    form->EmListSelect(item);
    CmbEmList_Click();
  }
  ElementLabels_Draw();
}

void ElementList_ShowElement(std::int16_t z, const std::function<void()>& show) {
  gUserElementList = true;
  const std::int16_t selectedRoiLine = gSelectedRoiLine;
  gElementLinesSaved = gElementLines;
  gSavedNumLines = gNumElementLines;
  std::vector<double> windowCounts = gWindowCounts;
  std::vector<double> intensities = gIntensities;
  std::vector<double> concentrations = gConcentrations;

  gNumElementLines = kLastLineIndex + 1;
  ElementLineArrays_Resize();
  for (std::int16_t k = 0; k <= kLastLineIndex; ++k) gElementLines[static_cast<std::size_t>(k) + 1] = ElementLine{z, k};
  const std::int16_t currentZ = gCurrentLine[1].Z;
  gCurrentLine[1].Z = z;
  gSelectedRoiLine = 1;
  const bool showRoiWindows = gShowRoiWindows;

  if (show) show();

  gNumElementLines = gSavedNumLines;
  gElementLines = std::move(gElementLinesSaved);
  gElementLinesSaved.assign(1, ElementLine{});
  gWindowCounts = std::move(windowCounts);
  gIntensities = std::move(intensities);
  gConcentrations = std::move(concentrations);
  gUserElementList = false;
  gShowRoiWindows = showRoiWindows;
  gSelectedRoiLine = selectedRoiLine;
  gCurrentLine[1].Z = currentZ;

  if (MainForm* form = CurrentMainForm()) form->Refresh();
}

}  // namespace q5::view
