/*
 * Builds the texts of the result table's heading row and of its number cells from the current
 * slot, the main form's Conc menu and the regional number format.
 */
#include "spectrum_view/result_table.h"

#include <cmath>
#include <cstdio>

#include "platform/vbrt/numbers.h"
#include "platform/win32/text.h"
#include "platform/win32/time.h"
#include "program/globals.h"
#include "program/main_form.h"

namespace q5::view {

using namespace q5::core;

namespace {

constexpr int kNumberDecimals = 10;
constexpr std::size_t kBlankHeadingWidth = 20;

std::string DateTimeText() {
  const win32::SYSTEMTIME now = win32::LocalNow();
  // Each field is at most 5 digits (16-bit), so the text always fits.
  char text[48];
  std::snprintf(text, sizeof text, "%02u-%02u-%04u %02u:%02u:%02u", now.wMonth % 100000u, now.wDay % 100000u,
                now.wYear % 100000u, now.wHour % 100000u, now.wMinute % 100000u, now.wSecond % 100000u);
  return text;
}

}  // namespace

std::array<std::string, 3> ResultTable_Headings() {
  const MainForm* form = CurrentMainForm();
  // Without a main form the third heading is the blank one.
  const bool conc = form != nullptr && form->MenuEnabled("M1Conc");
  // A gSpecIndex of 1 names slot 1, and every other value names slot 0.
  return {gSlotName[gSpecIndex == 1 ? 1 : 0], DateTimeText(),
          conc ? "Concentration (" + gBaseName + ")" : std::string(kBlankHeadingWidth, ' ')};
}

std::string ResultTable_NumberText(double value) {
  if (!std::isfinite(value)) return {};
  std::u16string text = vbrt::FixedText(value, kNumberDecimals, true);
  // Regional settings without a leading zero give ".5"; the table always shows "0.5".
  const char16_t separator = vbrt::RegionalNumberFormat().decimalSeparator;
  const std::size_t at = text.find(separator);
  // Example: "-.5" becomes "-0.5", and a text that already has a digit before the separator is
  // left as it is.
  if (at != std::u16string::npos && (at == 0 || text[at - 1] < u'0' || text[at - 1] > u'9')) text.insert(at, 1, u'0');
  return win32::Utf16ToUtf8(text);
}

}  // namespace q5::view
