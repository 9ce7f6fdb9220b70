/*
 * Runs the two-peak energy calibration dialog over the program's record 0 (gPDZHeader[0]) and the
 * view's global state. Form_Load saves the zoom span, overlay index, peak markers, element labels,
 * eV per channel and gain mode, switches the view to slot A and fills the boxes through
 * Calibration_Show. Form_Unload puts all of these back except the gain mode, which OK restores.
 * The peak buttons write centroids into Text1(4) and Text1(5), which Calibrate reads to set the
 * start energy, eV per channel and start channel. Only Save passes the record to the library and
 * keeps the new eV per channel past the close.
 */
#include "evaluation/pd_calb.h"

#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "evaluation/eval_services.h"
#include "platform/vbrt/format.h"
#include "platform/vbrt/numbers.h"
#include "platform/vbrt/paths.h"
#include "platform/vbrt/rounding.h"
#include "platform/win32/errors.h"
#include "platform/win32/message_box.h"
#include "platform/win32/system.h"
#include "platform/win32/text.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "program/spectrum_utils.h"
#include "program/upper_services.h"
#include "program/variant_text.h"
#include "program/version.h"
#include "spectrum_library/calibration.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"

namespace q5::eval {

using namespace q5::core;
using ui::ControlEntry;
using ui::ControlKind;

namespace {

constexpr ControlKind kLabel = ControlKind::kLabel;
constexpr ControlKind kBox = ControlKind::kTextBox;
constexpr ControlKind kButton = ControlKind::kCommandButton;

// clang-format off
constexpr ControlEntry kControls[] = {
    {.kind = kLabel, .name = "zLabel2", .index = 3, .caption = "PDZ:", .left = 60, .top = 15, .width = 825, .height = 240},
    {.kind = kLabel, .name = "zLabel2", .index = 2, .caption = "Suggest", .left = 840, .top = 15, .width = 825, .height = 240},
    {.kind = kLabel, .name = "zLabel2", .index = 0, .caption = "Kev", .left = 1920, .top = 15, .width = 555, .height = 240},
    {.kind = kLabel, .name = "zLabel2", .index = 1, .caption = "Ch Loc.", .left = 2880, .top = 15, .width = 825, .height = 240},
    {.kind = kButton, .name = "GetPkCh", .index = 1, .caption = "Peak 1", .left = 105, .top = 240, .width = 735, .height = 330},
    {.kind = kBox, .name = "Text1", .index = 0, .caption = "", .left = 900, .top = 255, .width = 980, .height = 330},
    {.kind = kBox, .name = "Text1", .index = 2, .caption = "", .left = 1920, .top = 255, .width = 980, .height = 330},
    {.kind = kBox, .name = "Text1", .index = 4, .caption = "", .left = 2940, .top = 255, .width = 980, .height = 330},
    {.kind = kButton, .name = "GetPkCh", .index = 2, .caption = "Peak 2", .left = 120, .top = 585, .width = 735, .height = 330},
    {.kind = kBox, .name = "Text1", .index = 1, .caption = "", .left = 900, .top = 600, .width = 980, .height = 330},
    {.kind = kBox, .name = "Text1", .index = 3, .caption = "", .left = 1920, .top = 600, .width = 980, .height = 330},
    {.kind = kBox, .name = "Text1", .index = 5, .caption = "", .left = 2940, .top = 600, .width = 980, .height = 330},
    {.kind = kLabel, .name = "zLabel1", .index = 3, .caption = "Start Kev && Ch", .left = 165, .top = 1245, .width = 1065, .height = 195},
    {.kind = kBox, .name = "Text1", .index = 6, .caption = "", .left = 1920, .top = 1200, .width = 980, .height = 330},
    {.kind = kBox, .name = "Text1", .index = 7, .caption = "", .left = 2940, .top = 1200, .width = 980, .height = 330},
    {.kind = kLabel, .name = "zLabel1", .index = 2, .caption = "PDZ-Ev/Ch && Res.", .left = 165, .top = 1680, .width = 1350, .height = 195},
    {.kind = kBox, .name = "Text1", .index = 8, .caption = "0", .left = 1560, .top = 1635, .width = 1100, .height = 330},
    {.kind = kLabel, .name = "lblInfo", .index = 0, .caption = "", .left = 2800, .top = 1680, .width = 1100, .height = 195},
    {.kind = kLabel, .name = "zLabel1", .index = 0, .caption = "Base Line", .left = 120, .top = 2085, .width = 735, .height = 195},
    {.kind = kBox, .name = "Text1", .index = 9, .caption = "", .left = 1560, .top = 2040, .width = 1100, .height = 330},
    {.kind = kLabel, .name = "lblInfo", .index = 1, .caption = "", .left = 2800, .top = 2040, .width = 1100, .height = 195},
    {.kind = kButton, .name = "CCalb", .index = 3, .caption = "Read", .left = 60, .top = 2415, .width = 735, .height = 330},
    {.kind = kButton, .name = "CCalb", .index = 0, .caption = "Calibration", .left = 960, .top = 2415, .width = 1185, .height = 330},
    {.kind = kButton, .name = "CCalb", .index = 1, .caption = "Save", .left = 2280, .top = 2415, .width = 645, .height = 330},
    {.kind = kButton, .name = "CCalb", .index = 2, .caption = "OK", .left = 3000, .top = 2400, .width = 735, .height = 330},
    {.kind = kLabel, .name = "lblComptonRange", .index = -1, .caption = "Compton (ratio check)", .left = 120, .top = 3045, .width = 1665, .height = 195},
    {.kind = kBox, .name = "txtComptonRange", .index = 0, .caption = "", .left = 1800, .top = 3000, .width = 600, .height = 330},
    {.kind = kBox, .name = "txtComptonRange", .index = 1, .caption = "", .left = 2700, .top = 3000, .width = 600, .height = 330},
    {.kind = kLabel, .name = "lblRayRange", .index = -1, .caption = "Ray (ratio check)", .left = 120, .top = 3405, .width = 1245, .height = 195},
    {.kind = kBox, .name = "txtRayRange", .index = 0, .caption = "", .left = 1800, .top = 3360, .width = 600, .height = 330},
    {.kind = kBox, .name = "txtRayRange", .index = 1, .caption = "", .left = 2700, .top = 3360, .width = 600, .height = 330},
    {.kind = kLabel, .name = "lblCentroidRange", .index = -1, .caption = "Centroid Range", .left = 120, .top = 3765, .width = 1230, .height = 195},
    {.kind = kBox, .name = "txtCentroid", .index = 0, .caption = "", .left = 1800, .top = 3720, .width = 600, .height = 330},
    {.kind = kBox, .name = "txtCentroid", .index = 1, .caption = "", .left = 2700, .top = 3720, .width = 600, .height = 330},
    {.kind = kButton, .name = "cmdCentroidAgk", .index = 0, .caption = "Centroid AgKa", .left = 105, .top = 4200, .width = 1335, .height = 285},
    {.kind = kBox, .name = "txtAgK", .index = 0, .caption = "", .left = 2190, .top = 4200, .width = 1100, .height = 330},
    {.kind = kButton, .name = "cmdCentroidAgk", .index = 1, .caption = "Centroid AgKb", .left = 105, .top = 4560, .width = 1335, .height = 285},
    {.kind = kBox, .name = "txtAgK", .index = 1, .caption = "", .left = 2190, .top = 4560, .width = 1100, .height = 330},
    {.kind = kLabel, .name = "lblMinCount", .index = -1, .caption = "Min Count", .left = 120, .top = 5085, .width = 840, .height = 195},
    {.kind = kBox, .name = "txtMinCount", .index = -1, .caption = "", .left = 2190, .top = 5040, .width = 1100, .height = 330},
    {.kind = kLabel, .name = "zLabel1", .index = 5, .caption = "Element range (Atomic #)", .left = 60, .top = 6240, .width = 2070, .height = 195},
    {.kind = kBox, .name = "txtElementRange", .index = 0, .caption = "", .left = 2190, .top = 6120, .width = 600, .height = 330},
    {.kind = kBox, .name = "txtElementRange", .index = 1, .caption = "", .left = 2880, .top = 6120, .width = 600, .height = 330},
};
// clang-format on

constexpr std::uint32_t kSilver = 47;
constexpr std::int32_t kPdzFiles = 0x10;  // the file dialog's "PDZ data (*.pdz)" filter
constexpr std::int32_t kOpenDialog = 1;   // "Read File"
// The gain mode under which Save checks that record 0's centroid range covers kSilver's energy
// window.
constexpr std::int16_t kShiftMode = 1;
// Shown when the cursor lies past record 0's own channel count, though still inside the displayed
// spectrum.
constexpr char kBadData[] = "Bad data, re-load PPD first";
constexpr char kLookupTitle[] = "Energy lookup";

// One set of hooks for the whole program, created on first use; SetPdCalbViewHooks swaps it and
// returns the old set, so a caller can install its own set and put the previous one back
// afterwards.
PdCalbViewHooks& ViewHooks() {
  static PdCalbViewHooks hooks;
  return hooks;
}

// Runs a hook or view procedure only when one is installed; an empty std::function is skipped,
// never called.
void Run(const std::function<void()>& step) {
  if (step) step();
}

// A message box that shows only OK by default and carries the program title unless another title
// is given.
void Box(const std::string& text, std::uint32_t flags = win32::kMbOk, std::string_view title = kProgramTitle) {
  win32::ShowMessageBox(text, title, flags);
}

// The question of an input box with an empty default; "" for Cancel or without a box.
std::string Ask(std::string_view prompt) {
  // The handler in force stays installed for its other callers: it is taken and put straight back.
  const InputBoxHandler handler = SetInputBoxHandler({});
  SetInputBoxHandler(handler);
  return handler ? handler(prompt, kLookupTitle, "") : std::string();
}

// A number as a 32-bit float; beyond the float range the infinity of its sign.
float Single(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // Example: 1e39 exceeds the float maximum and gives +infinity. A NaN fails both tests and is
  // cast through as NaN.
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// A box's number stored as a 16- or 32-bit field: rounded half to even, clipped to the type.
template <typename Int>
Int Stored(const std::string& text) {
  // Example: "2.5" stores 2 and "3.5" stores 4 (half to even), and "70000" in a 16-bit field
  // stores 32767.
  return vbrt::SaturatingCast<Int>(vbrt::RoundHalfEven(vbrt::Val(text)));
}

std::string Utf8(const std::u16string& text) { return win32::Utf16ToUtf8(text); }

// "###0.000": at least one whole digit, three decimals, the regional separator.
std::string ThreeDecimals(double value) { return Utf8(vbrt::Format(value, u"###0.000")); }

// The energy table's abbreviation for element z, taken out of the VARIANT the library returns.
std::string Symbol(std::uint32_t z) {
  VARIANT text = Q5_QUARNEX(EnergyTable_Abrev)(z);
  return TakeVariantText(text);
}

// Strips leading and trailing spaces only, not tabs; a text made of blanks alone gives an empty
// result.
std::string TrimBlanks(std::string text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string Name(std::string_view base, int index) { return ui::ControlName(base, index); }

// The cursor's display position, which is a channel while the dialog is open, in 32-bit floats.
float CursorPosition() { return gFirstChan + gCursorX * gChanPerPixel; }

// Puts gFileName back when it goes out of scope, however the scope is left.
class FileNameKeeper {
 public:
  // Copies gFileName at construction, and the destructor moves the copy back, so an early return
  // or an exception inside the scope still restores the name.
  FileNameKeeper() : kept_(gFileName) {}
  ~FileNameKeeper() { gFileName = std::move(kept_); }
  FileNameKeeper(const FileNameKeeper&) = delete;
  FileNameKeeper& operator=(const FileNameKeeper&) = delete;

 private:
  std::string kept_;
};

}  // namespace

std::span<const ControlEntry> PdCalbControls() { return kControls; }

PdCalbViewHooks SetPdCalbViewHooks(PdCalbViewHooks hooks) { return std::exchange(ViewHooks(), std::move(hooks)); }

// Every box and label starts from its design caption before Form_Load fills in the record's
// values.
PdCalb::PdCalb() : TextDialogRules(true) { texts_.Reset(kControls); }

void PdCalb::SetCaption(const std::string& label, const std::string& caption) { texts_.Set(label, caption); }

// Dispatches a box's change by name and index. Only indices 0 and 1 of the paired boxes, and the
// single txtMinCount, have actions; any other control's change does nothing here.
void PdCalb::RunChange(const std::string& control) {
  if (const int i = IndexOf(control, "txtCentroid"); i == 0 || i == 1) {
    txtCentroid_Change(i);
  } else if (const int j = IndexOf(control, "txtRayRange"); j == 0 || j == 1) {
    txtRayRange_Change(j);
  } else if (const int k = IndexOf(control, "txtComptonRange"); k == 0 || k == 1) {
    txtComptonRange_Change(k);
  } else if (const int m = IndexOf(control, "txtElementRange"); m == 0 || m == 1) {
    txtElementRange_Change(m);
  } else if (control == "txtMinCount") {
    txtMinCount_Change();
  }
}

// ---- open and close --------------------------------------------------------------------------

void PdCalb::Form_Load() {
  // Without a main window the overlay steps are skipped, and 0 is saved as the overlay index to
  // restore.
  MainForm* form = CurrentMainForm();
  PDZ_Header& record = gPDZHeader[0];

  // Each setting the dialog overrides is saved before it is changed, so that Form_Unload can
  // restore it.
  SavedZoomSpan = gZoomSpan;
  SavedOverlayIndex = form != nullptr ? form->OverlayListIndex() : std::int16_t{0};
  // Overlay index 0 makes slot A current, and the click hook then lets the view follow the new
  // selection.
  if (form != nullptr) form->SetOverlayListIndex(0);
  Run(ViewHooks().comboboxOverLay_Click);

  SavedPeakIDOn = gPeakIDOn;
  gPeakIDOn = false;
  SavedShowLabels = gShowElementLabels;
  gShowElementLabels = false;

  // The energy lookup starts again at these values every time the dialog opens.
  LookupZ = 26;
  LookupLine = 0;
  // The eV per channel and gain mode as opened. Form_Unload puts eVCh back unless Save has
  // replaced the saved value, and OK puts the gain mode back.
  SavedEvPerChannel = record.eVCh;
  SavedGainMode = record.GainMode;

  Calibration_Show();

  // While acquiring, the live spectrum counts as loaded data, so Calibration can run; Read is
  // disabled so that no file replaces the spectrum.
  if (gAcquiring) gPdzLoaded = true;
  SetEnabled(Name("CCalb", 3), !gAcquiring);

  DisplaySpectrum_Copy();
  // The view shows channels from here on (gEnergyCalOpen is set): its scale and home zoom follow,
  // or the copied channels would stand on the energy scale and fill a fraction of the picture.
  Run(EvaluationView().DisplayScale_Recalc);
  if (form != nullptr) form->ReDrawSpct();
  Run(ViewHooks().View_Home);
}

void PdCalb::Form_Unload() {
  MainForm* form = CurrentMainForm();
  // An eV per channel that Calibration set but Save never stored is dropped here.
  gPDZHeader[0].eVCh = SavedEvPerChannel;
  // Cleared before the scale is recalculated, so the view leaves the channel axis the dialog used.
  gEnergyCalOpen = false;

  if (form != nullptr) form->SetOverlayListIndex(SavedOverlayIndex);
  Run(ViewHooks().comboboxOverLay_Click);

  Run(EvaluationView().DisplayScale_Recalc);
  Run(ViewHooks().Spectrum_AfterChange);

  gPeakIDOn = SavedPeakIDOn;
  gShowElementLabels = SavedShowLabels;
  // The saved span is put back before SpecZoom_CalcStart and View_Home run, so they start from the
  // zoom the dialog opened with.
  gZoomSpan = SavedZoomSpan;
  Run(EvaluationView().SpecZoom_CalcStart);
  Run(ViewHooks().View_Home);
}

void PdCalb::Calibration_Show() {
  const PDZ_Header& record = gPDZHeader[0];
  // The two calibration energies come from the globals; start energy, start channel and eV per
  // channel come from record 0.
  SetBox(Name("Text1", 2), vbrt::ShortestText(gCalEnergy1));
  SetBox(Name("Text1", 3), vbrt::ShortestText(gCalEnergy2));
  SetBox(Name("Text1", 6), vbrt::ShortestText(record.StarteV));
  SetBox(Name("Text1", 7), vbrt::ShortestText(record.ChannelStart));
  SetBox(Name("Text1", 8), vbrt::ShortestText(record.eVCh));
  EnergyLine_Caption();
  // The energy table's line-0 value for kSilver, divided by 1000 into the keV the Kev column uses.
  SetCaption(Name("lblInfo", 1),
             Symbol(kSilver) + " - " + Utf8(vbrt::CStr(Q5_QUARNEX(EnergyTable_dblEnergy)(kSilver, 0) / 1000.0)));
  // Each box's change stores the same value back into its field.
  for (int i = 0; i < 2; ++i) {
    const auto at = static_cast<std::size_t>(i);
    SetBox(Name("txtComptonRange", i), std::to_string(record.ComptonCheckRange[at]));
    SetBox(Name("txtRayRange", i), std::to_string(record.RayCheckRange[at]));
    SetBox(Name("txtCentroid", i), std::to_string(record.CentroidRange[at]));
    SetBox(Name("txtAgK", i), vbrt::ShortestText(record.AgCentroid[at]));
  }
  SetBox("txtMinCount", std::to_string(record.MinCount));
  for (int i = 0; i < 2; ++i)
    SetBox(Name("txtElementRange", i), std::to_string(gElementRange[static_cast<std::size_t>(i)]));
  // Half width of the peak search windows: 1/64 of the channel count, rounded half to even.
  // Example: 2048 channels give 32, and 1000 channels give 15.625, which rounds to 16.
  PeakHalfWidth = vbrt::SaturatingCast<std::int16_t>(vbrt::RoundHalfEven(record.NumChannels / 64.0));
}

void PdCalb::EnergyLine_Caption() {
  const auto z = static_cast<std::uint32_t>(LookupZ);
  const auto line = static_cast<std::uint32_t>(LookupLine);
  SetCaption(Name("lblInfo", 0),
             TrimBlanks(Symbol(z)) + " - " + Utf8(vbrt::CStr(Q5_QUARNEX(EnergyTable_dblEnergy)(z, line) / 1000.0)));
}

// ---- the four buttons --------------------------------------------------------------------------

void PdCalb::CCalb_Click(int index) {
  switch (index) {
    case 0: Calibrate(); break;
    case 1: Save(); break;
    case 2:
      // OK puts back the gain mode the dialog opened with, then closes.
      gPDZHeader[0].GainMode = SavedGainMode;
      Close();
      break;
    case 3: Read(); break;
    default: break;
  }
}

void PdCalb::Calibrate() {
  // Read and an open during acquisition both set gPdzLoaded.
  if (!gPdzLoaded) {
    Box("Load " + std::string(kCompanyName) + " Calibration Data first");
    return;
  }
  // The energies stay in the globals even when a check below stops the calibration.
  gCalEnergy1 = vbrt::Val(Text(Name("Text1", 2)));
  gCalEnergy2 = vbrt::Val(Text(Name("Text1", 3)));

  // Nothing of the calibration in force changes unless the new one is a usable one.
  const double channel1 = vbrt::Val(Text(Name("Text1", 4)));
  const double channel2 = vbrt::Val(Text(Name("Text1", 5)));
  // A negative channel is the not-found result that GetPkCh_Click writes into the box.
  for (const auto& [peak, channel] : {std::pair{1, channel1}, std::pair{2, channel2}}) {
    if (channel < 0.0) {
      const std::string n = std::to_string(peak);
      Box("Peak " + n + " was not found. Place the cursor on the peak and press \"Peak " + n + "\" again.",
          win32::kMbIconError);
      return;
    }
  }
  // The channel difference is taken as a float; equal channels give 0 and stop here.
  const float d = Single(channel2 - channel1);
  if (d == 0.0f) {
    Box("Peak Ch Loc 1 and 2 are zero", win32::kMbIconError, "Invalid devisor");
    return;
  }
  // Example: peaks at 5.9 and 22.1 keV in channels 295 and 1105 give 16.2 * 1000 / 810 = 20 eV per
  // channel.
  const double evPerChannel = (gCalEnergy2 - gCalEnergy1) * 1000.0 / static_cast<double>(d);
  // Rejects infinity, NaN, zero and negative values; swapped peaks give a negative value, which
  // the message shows with three decimals.
  if (!std::isfinite(evPerChannel) || !(evPerChannel > 0.0)) {
    Box("The energy per channel would be " + ThreeDecimals(evPerChannel) +
            ". Peak 2 must have the higher channel and the higher energy.",
        win32::kMbIconError);
    return;
  }

  PDZ_Header& record = gPDZHeader[0];
  // Only past every check does the record change: the start energy, the new eV per channel (also
  // shown as ###0.000), then the start channel, before EnergyOffset_Update runs.
  record.StarteV = vbrt::Val(Text(Name("Text1", 6)));
  record.eVCh = evPerChannel;
  SetBox(Name("Text1", 8), ThreeDecimals(evPerChannel));
  record.ChannelStart = vbrt::Val(Text(Name("Text1", 7)));
  EnergyOffset_Update();
}

void PdCalb::Save() {
  PDZ_Header& record = gPDZHeader[0];
  // The saved value becomes the one Form_Unload restores, so the calibration survives the close.
  SavedEvPerChannel = record.eVCh;
  // The only place where record 0 is handed to the library.
  Q5_QUARNEX(PDZ_Header_Update)(0, &record);
  Run(EvaluationView().DisplayScale_Recalc);
  {
    // A later File > Save must never find the settings file's name here.
    const FileNameKeeper keeper;
    // The settings file is the program title plus ".Mca" in the program folder, matched regardless
    // of letter case.
    gFileName =
        vbrt::ResolveFileIgnoringCase(vbrt::JoinPath(win32::ProgramFolder(), std::string(kProgramTitle) + ".Mca"));
    const UpperServices& services = CurrentUpperServices();
    // A missing Settings_Save service counts as a failure and is reported with the invalid-handle
    // code; a failed call is reported with the last Windows error.
    if (!services.Settings_Save || !services.Settings_Save()) {
      SettingsWriteFailure_Show(gFileName, services.Settings_Save ? win32::GetLastError() : win32::kErrorInvalidHandle);
    }

    if (record.GainMode == kShiftMode) {
      const std::int32_t s = Q5_QUARNEX(EnergyTable_iStart)(kSilver, 0);
      const std::int32_t e = Q5_QUARNEX(EnergyTable_iEnd)(kSilver, 0);
      const std::int32_t lo = record.CentroidRange[0];
      const std::int32_t hi = record.CentroidRange[1];
      // The centroid range must cover both ends of kSilver's window, whichever order they come in.
      // Example: a window of 500..520 passes with a range of 480..530 and fails with 505..530.
      if (!(lo <= s && lo <= e && hi >= s && hi >= e)) {
        Box("The gain shift is being used and the centroid range\ndoes not include the silver window!",
            win32::kMbIconError);
      }
    }
  }
  // Runs after the keeper has put gFileName back.
  Q5_QUARNEX(Calc_Peak)();
}

void PdCalb::Read() {
  const UpperServices& services = CurrentUpperServices();
  // A nonzero answer from the dialog, or having no dialog service at all, counts as cancelled.
  const bool cancelled = !services.FileDialog_Show || services.FileDialog_Show(kOpenDialog, kPdzFiles) != 0;
  if (cancelled || gFileName.empty()) {
    Box("Bad filename !");
    return;
  }
  // A load that fails has told the user why; the boxes stay as they are.
  if (!services.PdzFile_LoadFailed || services.PdzFile_LoadFailed()) return;
  DisplaySpectrum_Copy();
  Calibration_Show();
  if (MainForm* form = CurrentMainForm()) form->ReDrawSpct();
  // Set only after a load that succeeded, so that Calibration works on the file just read.
  gPdzLoaded = true;
  Run(ViewHooks().View_Home);
}

// ---- peak searches ---------------------------------------------------------------------------

void PdCalb::GetPkCh_Click(int index) {
  if (index != 1 && index != 2) return;
  float channel = CursorPosition();
  // Positions past the displayed channels are pulled back to the last one, then checked against
  // record 0's own channel count.
  const auto top = static_cast<float>(gNumChannels - 1);
  if (channel > top) channel = top;
  if (!(channel >= 0.0f)) return;  // also a position that is no number
  if (channel > static_cast<float>(gPDZHeader[0].NumChannels - 1)) {
    Box(kBadData);
    return;
  }
  const double c = channel;
  // The window reaches PeakHalfWidth to each side of the cursor. Example: a cursor at 300.4 with
  // half width 32 gives channels 268 to 332.
  std::int16_t lo = vbrt::SaturatingCast<std::int16_t>(vbrt::RoundHalfEven(c - PeakHalfWidth));
  std::int16_t hi = vbrt::SaturatingCast<std::int16_t>(vbrt::RoundHalfEven(c + PeakHalfWidth));
  const double found = Peak_FindCentroid(lo, hi);
  // The centroid is taken as a float and rounded to four decimals. A negative not-found result
  // goes into the box unchanged, and Calibrate then reports that peak.
  const double shown = vbrt::RoundHalfEven(static_cast<double>(Single(found)) * 10000.0) / 10000.0;
  SetBox(Name("Text1", index + 3), vbrt::ShortestText(shown));
}

void PdCalb::cmdCentroidAgk_Click(int index) {
  if (index != 0 && index != 1) return;
  PDZ_Header& record = gPDZHeader[0];
  std::int16_t lo = 0, hi = 0;
  if (index == 0) {
    // Ka searches record 0's centroid range, as txtCentroid's edits stored it.
    lo = record.CentroidRange[0];
    hi = record.CentroidRange[1];
  } else {
    const float position = CursorPosition();
    if (!std::isfinite(position)) return;
    // Kb truncates the cursor position to a channel, clips it to the display and checks it against
    // the record before refining it to the local peak centre.
    std::int64_t c = vbrt::SaturatingCast<std::int64_t>(std::trunc(static_cast<double>(position)));
    if (c > std::int64_t{gNumChannels} - 1) c = std::int64_t{gNumChannels} - 1;
    if (c < 0) return;
    if (c > std::int64_t{record.NumChannels} - 1) {
      Box(kBadData);
      return;
    }
    // The centre is rounded to a whole channel m and the window is m ± PeakHalfWidth. Example: a
    // centre of 610.6 with half width 32 gives channels 579 to 643.
    const double centre = Peak_Centroid(static_cast<std::int16_t>(c), 0, 1);
    const std::int64_t m = vbrt::SaturatingCast<std::int64_t>(vbrt::RoundHalfEven(centre));
    lo = vbrt::SaturatingCast<std::int16_t>(static_cast<double>(m - PeakHalfWidth));
    hi = vbrt::SaturatingCast<std::int16_t>(static_cast<double>(m + PeakHalfWidth));
  }
  // Copies of the window the search was given, for the message below.
  const std::int16_t searchLo = lo, searchHi = hi;
  const double found = Peak_FindCentroid(lo, hi);
  // A negative result means no peak was found; the record is left unchanged.
  if (found < 0.0) {
    Box("No silver peak found between channels " + std::to_string(searchLo) + " and " + std::to_string(searchHi) + ".");
    return;
  }
  const float centroid = Single(found);
  // A new Ka centroid resets the gain factor to 1.
  if (index == 0) record.GainFactor = 1.0;
  record.AgCentroid[static_cast<std::size_t>(index)] = centroid;
  SetBox(Name("txtAgK", index), vbrt::ShortestText(centroid));
}

// ---- energy lookup and box edits -------------------------------------------------------------

void PdCalb::lblInfo_DblClick(int index) {
  if (index != 0 && index != 1) return;
  // Answers outside the ranges leave the lookup unchanged; the caption is redrawn either way.
  const std::string answer = Ask(index == 0 ? "Atomic Number" : "Energy line");
  // Rounded half to even, so "26.5" gives 26.
  const std::int64_t v = vbrt::SaturatingCast<std::int64_t>(vbrt::RoundHalfEven(vbrt::Val(answer)));
  if (index == 0) {
    // Only elements the energy table holds.
    if (v >= 1 && v <= static_cast<std::int64_t>(Q5_QUARNEX(EnergyTable_TotalEntries)()))
      LookupZ = static_cast<std::int16_t>(v);
  } else if (v >= 0 && v <= 17) {
    LookupLine = static_cast<std::int16_t>(v);
  }
  EnergyLine_Caption();
}

void PdCalb::txtCentroid_Change(int index) {
  // index & 1 keeps the slot at 0 or 1, so index 3 writes slot 1 from box 1; the three change
  // handlers below work the same way.
  gPDZHeader[0].CentroidRange[static_cast<std::size_t>(index & 1)] =
      Stored<std::int16_t>(Text(Name("txtCentroid", index & 1)));
}

void PdCalb::txtRayRange_Change(int index) {
  gPDZHeader[0].RayCheckRange[static_cast<std::size_t>(index & 1)] =
      Stored<std::int16_t>(Text(Name("txtRayRange", index & 1)));
}

void PdCalb::txtComptonRange_Change(int index) {
  gPDZHeader[0].ComptonCheckRange[static_cast<std::size_t>(index & 1)] =
      Stored<std::int16_t>(Text(Name("txtComptonRange", index & 1)));
}

void PdCalb::txtElementRange_Change(int index) {
  // The element range goes to the global gElementRange, not into the record.
  gElementRange[static_cast<std::size_t>(index & 1)] = Stored<std::int16_t>(Text(Name("txtElementRange", index & 1)));
}

// A 32-bit field, so the rounded number is clipped to the int32 range.
void PdCalb::txtMinCount_Change() { gPDZHeader[0].MinCount = Stored<std::int32_t>(Text("txtMinCount")); }

}  // namespace q5::eval
