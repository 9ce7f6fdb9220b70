#include "file_commands/coef_commands.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "evaluation/sample_list.h"
#include "file_commands/file_dialog.h"
#include "instrument_link/port_module.h"
#include "platform/oleaut/oleaut.h"
#include "platform/ui/dialogs.h"
#include "platform/vbrt/format.h"
#include "platform/win32/errors.h"
#include "platform/win32/text.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "program/spectrum_utils.h"
#include "program/variant_text.h"
#include "spectrum_library/calibration_file.h"
#include "spectrum_library/match_library.h"
#include "spectrum_library/sort_file.h"
#include "spectrum_view/peak_id.h"
#include "spectrum_view/view_services.h"
#include "spectrum_view/window_counts.h"

namespace q5::files {

namespace {

using namespace q5::core;

constexpr std::int16_t kHourglass = 11;
// Menu states of UpdateMenuBar_SortConc.
constexpr std::int32_t kNoFile = -1;
constexpr std::int32_t kCalibration = 0;
constexpr std::int32_t kSortFile = 1;
constexpr std::int32_t kMatchLibrary = 2;
// The library reads at most this many elements from a sort file.
constexpr std::size_t kMostSortElements = 32767;
constexpr int kBlackMarkers = 7;

ResultTableHandler& ResultTableSeam() {
  static ResultTableHandler handler;
  return handler;
}

void SetPointer(std::int16_t pointer) {
  if (MainForm* form = CurrentMainForm()) form->SetMousePointer(pointer);
}

void MenusFor(std::int32_t state) {
  if (MainForm* form = CurrentMainForm()) form->UpdateMenuBar_SortConc(state);
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Blanks off both ends, as the grade names come padded from the file.
std::string TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Reads the calibration or sort file at `path` and, only when it was read, makes its element lines
// the list. The library hands back a new array of codes (Z in the low 16 bits, the line index in the
// high 16), which is the caller's to destroy.
bool ElementLines_Read(const std::string& path, bool sortFile) {
  std::int16_t count = 0;
  std::uint16_t lBetaFlag = 0;
  SAFEARRAY* codes = nullptr;
  const std::int16_t result =
      Q5_QUARNEX(ReadCoef)(path.c_str(), &count, &lBetaFlag, &codes, static_cast<std::int16_t>(sortFile ? 1 : 0));
  if (result != 0 || count < 0) {
    if (codes != nullptr) SafeArrayDestroy(codes);
    return false;
  }
  std::vector<ElementLine> lines(1, ElementLine{0, 0});
  if (codes != nullptr) {
    const std::size_t held = std::min<std::size_t>(codes->rgsabound[0].cElements, static_cast<std::size_t>(count));
    const auto* values = static_cast<const std::uint32_t*>(codes->pvData);
    for (std::size_t k = 0; k < held; ++k) {
      lines.push_back(
          ElementLine{static_cast<std::int16_t>(values[k] & 0xFFFFu), static_cast<std::int16_t>(values[k] >> 16)});
    }
    SafeArrayDestroy(codes);
  }
  // A count the array does not back up is cut to what it holds.
  gNumElementLines = static_cast<std::int16_t>(lines.size() - 1);
  gElementLines = std::move(lines);
  gLBetaRule = lBetaFlag != 0;
  ElementLineArrays_Resize();
  return true;
}

void ElementLineSelector_Refresh() {
  MainForm* form = CurrentMainForm();
  if (form == nullptr) return;
  form->EdsSpect();
  if (!gPeakIDOn) return;
  view::ElementLineCombo_Fill();
  if (gNumElementLines >= 1) {
    form->EmListSelect(0);
    view::CmbEmList_Click();
  }
}

void CoefficientFile_Load(const std::string& path) {
  MenusFor(kNoFile);
  const std::string kind = Upper(path.size() >= 3 ? path.substr(path.size() - 3) : path);
  if (kind == "PMZ") {
    const std::uint32_t error = Q5_QUARNEX(ReadPMZ)(path.c_str());
    if (error == 0) {
      MenusFor(kMatchLibrary);
    } else {
      ui::CurrentDialogs().MsgBox(MatchLibraryErrorText(error) + " reading " + path, ui::kVbCritical, "PDM Read Error");
    }
    return;
  }
  const bool sortFile = kind == "SRZ";
  if (ElementLines_Read(path, sortFile)) {
    MenusFor(sortFile ? kSortFile : kCalibration);
  } else {
    ui::CurrentDialogs().MsgBox("Error reading the file " + path, ui::kVbCritical, "Unknown File Format");
  }
  ElementLineSelector_Refresh();
}

// The match library's ranking of spectrum A: its texts, one a line.
void Match_Show() {
  VARIANT out;
  VariantInit(&out);
  Q5_QUARNEX(Calculate_Match)(3, &out);
  std::string text;
  if ((out.vt & VT_ARRAY) != 0 && out.parray != nullptr && SafeArrayGetDim(out.parray) == 1) {
    std::int32_t lower = 0, upper = -1;
    SafeArrayGetLBound(out.parray, 1, &lower);
    SafeArrayGetUBound(out.parray, 1, &upper);
    for (std::int32_t i = lower; i <= upper; ++i) {
      VARIANT item;
      VariantInit(&item);
      if (SafeArrayGetElement(out.parray, &i, &item) != S_OK) continue;
      if (i > lower) text += "\r\n";
      text += TakeVariantText(item);
    }
  }
  VariantClear(&out);
  ui::CurrentDialogs().MsgBox(text, ui::kVbInformation, "Match Results");
}

void Sort_Show() {
  view::WindowCounts_Calc();
  // The library reads one value for each element of the loaded sort file, which may be more than
  // the list holds now: the values beyond the list read as 0.
  std::vector<double> counts(std::max(kMostSortElements, gWindowCounts.size()), 0.0);
  if (gWindowCounts.size() > 1) std::copy(gWindowCounts.begin() + 1, gWindowCounts.end(), counts.begin());
  VARIANT score, grade;
  VariantInit(&score);
  VariantInit(&grade);
  Q5_QUARNEX(CalcSort)(counts.data(), &score, &grade);
  const double deviation = score.vt == VT_R8 ? score.dblVal : 0.0;
  VariantClear(&score);
  const std::string name = TrimBlanks(TakeVariantText(grade));
  std::string text;
  if (deviation == 0.0) {
    text = "Match with Std: " + name;
  } else {
    text = "There is no match ! \rBut is close to: " + name +
           "\rIts sigma value is: " + win32::Utf16ToUtf8(vbrt::Format(deviation, u"#####0.00"));
  }
  ui::CurrentDialogs().MsgBox(text, ui::kVbInformation, "Sort Result");
}

}  // namespace

std::string MatchLibraryErrorText(std::uint32_t error) { return win32::SystemErrorText(error); }

ResultTableHandler SetResultTableHandler(ResultTableHandler handler) {
  return std::exchange(ResultTableSeam(), std::move(handler));
}

void MnSelectCoef_Click() {
  SetPointer(kHourglass);
  const std::string fileName = gFileName;
  // Pointer and path come back however the pick ends, a failing library included.
  struct Restore {
    const std::string& fileName;
    ~Restore() {
      SetPointer(gSavedMousePointer);
      gFileName = fileName;
    }
  } restore{fileName};
  if (FileDialog_Show(kFileDialogOpen, kFilterCoeff) != 0) return;
  CoefficientFile_Load(gFileName);
}

void MSort_Click() {
  if (gSortMenuOn) {
    Match_Show();
    return;
  }
  if (gNumElementLines <= 0) return;
  if (!gPdzLoaded) {
    ui::CurrentDialogs().MsgBox("RUNNING IN WRONG MODE. Read a PDZ file", ui::kVbCritical);
    return;
  }
  Sort_Show();
}

void M1Conc_Click() {
  if (gMaxCounts == 0) return;
  MainForm* form = CurrentMainForm();
  if (form != nullptr && form->PkIdBarVisible()) {
    form->SetPkIdBarVisible(false);
    gPeakIDOn = false;
    for (int i = 0; i < kBlackMarkers; ++i) form->SetMarkerLineColor(i, Rgb(0, 0, 0));
    form->Spectrum_DrawGrid();
  }
  if (gPdzLoaded && ResultTableSeam()) ResultTableSeam()();
}

void M1Samples_Click() { eval::SampleList_Show(); }

}  // namespace q5::files
