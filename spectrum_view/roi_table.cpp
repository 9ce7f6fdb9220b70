/*
 * Produces the cell texts of the intensity table from the program's globals and from the library's
 * energy table, calibration and intensity normalisation. Each number is formatted first and then
 * fitted into its column's field by RoiTable_CellText. RoiTable_Ratio also rewrites gIntensities,
 * so the ratio column reflects gWindowCounts as it stood at that call.
 */
#include "spectrum_view/roi_table.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "platform/vbrt/format.h"
#include "platform/vbrt/numbers.h"
#include "platform/win32/text.h"
#include "platform/win32/time.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/calibration.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/window_counts.h"
#include "spectrum_view/view_services.h"

namespace q5::view {

using namespace q5::core;

namespace {

constexpr double kEvPerKev = 1000.0;
constexpr int kRatioDecimals = 14;

// A gSpecIndex of 1 picks slot 1, and any other value picks slot 0.
std::uint32_t CurrentSlot() { return gSpecIndex == 1 ? 1 : 0; }

std::string Utf8(const std::u16string& text) { return win32::Utf16ToUtf8(text); }

// Entry i of a program-wide array numbered from 1, when the array holds it.
const double* Entry(const std::vector<double>& values, int i) {
  // A negative index, or one at or past the array's end, has no entry, and its cell stays empty.
  if (i < 0 || static_cast<std::size_t>(i) >= values.size()) return nullptr;
  return &values[static_cast<std::size_t>(i)];
}

std::string Cell(const std::u16string& text, int column) {
  return RoiTable_CellText(Utf8(text), kRoiCellChars[static_cast<std::size_t>(column)]);
}

}  // namespace

int RoiTable_Lines() { return std::max<int>(gNumElementLines, 0); }

std::array<std::string, kRoiColumns> RoiTable_Headings() {
  return {gSlotName[CurrentSlot()], "Energy1", "Energy2", "Chan-Start", "Chan-End", "Chan-Counts", ""};
}

std::string RoiTable_CellText(const std::string& text, int chars) {
  if (chars <= 0) return {};
  std::u16string wide = win32::Utf8ToUtf16(text);
  const auto field = static_cast<std::size_t>(chars);
  // Example with a 9-character field: "1.5" gains six leading blanks, and "123456789012" keeps
  // "123456789".
  if (wide.size() >= field) {
    wide.resize(field);
  } else {
    wide.insert(0, field - wide.size(), u' ');
  }
  return Utf8(wide);
}

std::array<std::string, kRoiColumns - 1> RoiTable_RowTexts(int row) {
  std::string name;
  double start = 0.0;
  double end = 0.0;
  // Any row up to N is an element-line row, and every row past N is the Compton row.
  if (row <= RoiTable_Lines()) {
    name = EnergyLine_Name(row, gElementLines);
    // A line the list does not hold has no window: channels 0.
    if (row >= 1 && static_cast<std::size_t>(row) < gElementLines.size()) {
      const ElementLine& line = gElementLines[static_cast<std::size_t>(row)];
      const auto z = static_cast<std::uint32_t>(line.Z);
      const auto l = static_cast<std::uint32_t>(line.Line);
      start = Q5_QUARNEX(EnergyTable_dblStart)(z, l);
      end = Q5_QUARNEX(EnergyTable_dblEnd)(z, l);
    }
  } else {
    name = kComptonRowName;
    const PDZ_Header& record = gPDZHeader[CurrentSlot()];
    // The header's Compton bounds are in eV; they become channels here and go back through the
    // calibration for the energy columns.
    start = record.Compton_Start;
    end = record.Compton_End;
    Q5_QUARNEX(Calc_Chan_From_EV)(&start);
    Q5_QUARNEX(Calc_Chan_From_EV)(&end);
  }
  // Channels count from spectrum A's zero channel, whichever slot is current.
  const double zero = gPDZHeader[0].ChannelStart;
  const double* counts = Entry(gWindowCounts, row);
  return {name,
          Cell(vbrt::Format(Q5_QUARNEX(Calc_eV_From_Chan)(start) / kEvPerKev, u"##0.0000"), 1),
          Cell(vbrt::Format(Q5_QUARNEX(Calc_eV_From_Chan)(end) / kEvPerKev, u"##0.0000"), 2),
          Cell(vbrt::Format(start - zero, u"###0.0000"), 3),
          Cell(vbrt::Format(end - zero, u"###0.0000"), 4),
          counts != nullptr ? Cell(vbrt::Format(*counts, u"########0.00"), 5) : std::string()};
}

RoiRatioColumn RoiTable_Ratio() {
  RoiRatioColumn column;
  column.heading = NormModeName_Get();
  const int n = RoiTable_Lines();
  gIntensities = gWindowCounts;
  // The library writes n entries from entry 1; never more than the array holds.
  const std::size_t room = gIntensities.empty() ? 0 : gIntensities.size() - 1;
  const auto normalised = static_cast<std::int16_t>(std::min<std::size_t>(static_cast<std::size_t>(n), room));
  if (normalised > 0) Q5_QUARNEX(CalculateIntensity)(CurrentSlot(), normalised, &gIntensities[1]);
  // There is one cell per row 0..N, so cells[i] is row i; cell 0 is never written.
  column.cells.assign(static_cast<std::size_t>(n) + 1, std::string());
  for (int i = 1; i <= n; ++i) {
    if (const double* value = Entry(gIntensities, i))
      column.cells[static_cast<std::size_t>(i)] = Cell(vbrt::FixedText(*value, kRatioDecimals, true), kRoiRatioColumn);
  }
  return column;
}

RoiSelection RoiTable_Selection(int row, int col, int rowSel, int colSel) {
  RoiSelection selection;
  if (col != 0 || colSel != 0) return selection;
  const int n = RoiTable_Lines();
  if (row == 0) {
    selection.wholeTable = true;
  } else if (row == rowSel) {
    if (row <= std::numeric_limits<std::int16_t>::max()) selection.line = static_cast<std::int16_t>(row);
  } else if (row == 1 && rowSel >= n) {
    selection.line = -1;
  }
  return selection;
}

std::string RoiTable_PrintHeading() {
  const win32::SYSTEMTIME now = win32::LocalNow();
  const vbrt::DateTime when{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  return "\r\r\t" + Utf8(vbrt::Format(when, u"mm-dd-yyyy")) + "\t" + Utf8(vbrt::Format(when, u"hh:mm:ss")) + "\r\r";
}

}  // namespace q5::view
