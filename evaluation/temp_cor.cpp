#include "evaluation/temp_cor.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "evaluation/eval_services.h"
#include "evaluation/eval_text.h"
#include "platform/vbrt/format.h"
#include "platform/vbrt/numbers.h"
#include "platform/vbrt/rounding.h"
#include "platform/win32/message_box.h"
#include "platform/win32/text.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "program/spectrum_utils.h"
#include "program/upper_services.h"
#include "program/variant_text.h"
#include "program/version.h"
#include "spectrum_library/element_lines.h"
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
constexpr ControlKind kList = ControlKind::kListBox;

constexpr ControlEntry kControls[] = {
    {.kind = kLabel,
     .name = "lblLabel",
     .index = 4,
     .caption = "Temperature °F",
     .left = 1305,
     .top = 0,
     .width = 1125,
     .height = 195},
    {.kind = kLabel,
     .name = "lblLabel",
     .index = 5,
     .caption = "ev per channel",
     .left = 2895,
     .top = 0,
     .width = 1095,
     .height = 195},
    {.kind = kLabel,
     .name = "lblLabel",
     .index = 2,
     .caption = "Energy",
     .left = 5280,
     .top = 0,
     .width = 615,
     .height = 255},
    {.kind = kLabel,
     .name = "lblLabel",
     .index = 0,
     .caption = "Ch Loc.",
     .left = 6360,
     .top = 0,
     .width = 855,
     .height = 255},
    {.kind = kLabel,
     .name = "lblLabel",
     .index = 3,
     .caption = "Energy",
     .left = 9000,
     .top = 0,
     .width = 615,
     .height = 255},
    {.kind = kLabel,
     .name = "lblLabel",
     .index = 1,
     .caption = "Ch Loc.",
     .left = 9840,
     .top = 0,
     .width = 855,
     .height = 255},
    {.kind = kButton,
     .name = "cmdReadPDZ",
     .index = 0,
     .caption = "Read Low Temperature",
     .left = 120,
     .top = 240,
     .width = 1095,
     .height = 615},
    {.kind = kBox, .name = "txtTemp", .index = 0, .left = 1320, .top = 360, .width = 1095, .height = 375},
    {.kind = kBox, .name = "txtevch", .index = 0, .left = 2640, .top = 360, .width = 1575, .height = 375},
    {.kind = kButton,
     .name = "cmdReadPeak",
     .index = 0,
     .caption = "Peak 1",
     .left = 4320,
     .top = 360,
     .width = 735,
     .height = 375,
     .enabled = false},
    {.kind = kList, .name = "cmbEnergy", .index = 0, .left = 5160, .top = 360, .width = 975, .height = 315},
    {.kind = kBox, .name = "txtChan", .index = 0, .left = 6240, .top = 360, .width = 1740, .height = 375},
    {.kind = kButton,
     .name = "cmdReadPeak",
     .index = 1,
     .caption = "Peak 2",
     .left = 8040,
     .top = 360,
     .width = 735,
     .height = 375,
     .enabled = false},
    {.kind = kList, .name = "cmbEnergy", .index = 1, .left = 8880, .top = 360, .width = 975, .height = 315},
    {.kind = kBox, .name = "txtChan", .index = 1, .left = 9960, .top = 360, .width = 1740, .height = 375},
    {.kind = kButton,
     .name = "cmdReadPDZ",
     .index = 1,
     .caption = "Read High Temperature",
     .left = 120,
     .top = 1080,
     .width = 1095,
     .height = 615},
    {.kind = kBox, .name = "txtTemp", .index = 1, .left = 1320, .top = 1200, .width = 1095, .height = 375},
    {.kind = kBox, .name = "txtevch", .index = 1, .left = 2640, .top = 1200, .width = 1575, .height = 375},
    {.kind = kButton,
     .name = "cmdReadPeak",
     .index = 2,
     .caption = "Peak 1",
     .left = 4320,
     .top = 1200,
     .width = 735,
     .height = 375,
     .enabled = false},
    {.kind = kList, .name = "cmbEnergy", .index = 2, .left = 5160, .top = 1200, .width = 975, .height = 315},
    {.kind = kBox, .name = "txtChan", .index = 2, .left = 6240, .top = 1200, .width = 1740, .height = 375},
    {.kind = kButton,
     .name = "cmdReadPeak",
     .index = 3,
     .caption = "Peak 2",
     .left = 8040,
     .top = 1200,
     .width = 735,
     .height = 375,
     .enabled = false},
    {.kind = kList, .name = "cmbEnergy", .index = 3, .left = 8880, .top = 1200, .width = 975, .height = 315},
    {.kind = kBox, .name = "txtChan", .index = 3, .left = 9960, .top = 1200, .width = 1740, .height = 375},
    {.kind = kLabel,
     .name = "lblLabel",
     .index = 6,
     .caption = "ev per temperature",
     .left = 60,
     .top = 2040,
     .width = 1560,
     .height = 195},
    {.kind = kBox, .name = "txtevpertemp", .left = 1680, .top = 1920, .width = 1695, .height = 375},
    {.kind = kLabel,
     .name = "lblLabel",
     .index = 7,
     .caption = "Zero intercept",
     .left = 3480,
     .top = 2040,
     .width = 1200,
     .height = 195},
    {.kind = kBox, .name = "txtZeroIntercept", .left = 4740, .top = 1920, .width = 1755, .height = 375},
    {.kind = kButton,
     .name = "cmdCancel",
     .caption = "Cancel",
     .left = 7080,
     .top = 1800,
     .width = 1215,
     .height = 570},
    {.kind = kButton,
     .name = "cmdOK",
     .caption = "OK",
     .left = 9120,
     .top = 1800,
     .width = 1215,
     .height = 570,
     .enabled = false},
};

constexpr std::int32_t kPdzFiles = 0x10;  // the file dialog's "PDZ data (*.pdz)" filter
constexpr std::int32_t kOpenDialog = 1;   // "Read File"
// Lists 0 and 2 start on iron, lists 1 and 3 on molybdenum.
constexpr int kIronEntry = 26 - kTempCorFirstZ;
constexpr int kMolybdenumEntry = 42 - kTempCorFirstZ;
constexpr char kBadData[] = "Bad data, re-load PDZ first";
constexpr std::string_view kRowName[2] = {"Low temperature", "High temperature"};

TempCorViewHooks& ViewHooks() {
  static TempCorViewHooks hooks;
  return hooks;
}

void Run(const std::function<void()>& step) {
  if (step) step();
}

void Box(const std::string& text, std::uint32_t flags) { win32::ShowMessageBox(text, kProgramTitle, flags); }

std::string Name(std::string_view base, int index) { return ui::ControlName(base, index); }

// A number as the user reads it outside the boxes read back: shortest text, regional separator.
std::string Regional(double value) { return win32::Utf16ToUtf8(vbrt::CStr(value)); }

std::string Symbol(int z) {
  VARIANT text = Q5_QUARNEX(EnergyTable_Abrev)(static_cast<std::uint32_t>(z));
  std::string symbol = TakeVariantText(text);
  while (!symbol.empty() && symbol.back() == ' ') symbol.pop_back();
  return symbol;
}

// The eV per channel the library sets in the temperature gain mode for a raw reading.
double LibraryEvPerChannel(std::int32_t reading, double slope, double intercept) {
  if (slope == 0.0 || intercept == 0.0) return intercept;
  return reading * slope + intercept;
}

bool PositiveFinite(double value) { return std::isfinite(value) && value > 0.0; }

}  // namespace

std::span<const ControlEntry> FrmTempCorControls() { return kControls; }

TempCorViewHooks SetTempCorViewHooks(TempCorViewHooks hooks) { return std::exchange(ViewHooks(), std::move(hooks)); }

FrmTempCor::FrmTempCor() : TextDialogRules(false) { Reset(); }

void FrmTempCor::Reset() {
  texts_.Reset(kControls);
  lists_ = {};
}

int FrmTempCor::ListCount(int list) const {
  if (list < 0 || list > 3) return 0;
  return static_cast<int>(lists_[static_cast<std::size_t>(list)].symbols.size());
}

std::string FrmTempCor::List(int list, int entry) const {
  if (entry < 0 || entry >= ListCount(list)) return {};
  return lists_[static_cast<std::size_t>(list)].symbols[static_cast<std::size_t>(entry)];
}

int FrmTempCor::ItemData(int list, int entry) const {
  if (entry < 0 || entry >= ListCount(list)) return 0;
  return lists_[static_cast<std::size_t>(list)].atomicNumbers[static_cast<std::size_t>(entry)];
}

int FrmTempCor::ListIndex(int list) const {
  if (list < 0 || list > 3) return -1;
  return lists_[static_cast<std::size_t>(list)].selected;
}

void FrmTempCor::SetListIndex(int list, int entry) {
  if (entry < 0 || entry >= ListCount(list)) return;
  EnergyList& chosen = lists_[static_cast<std::size_t>(list)];
  if (chosen.selected == entry) return;
  chosen.selected = entry;
  Changed(Name("cmbEnergy", list));
  cmbEnergy_Click(list);
}

void FrmTempCor::RunChange(const std::string& control) {
  if (const int i = IndexOf(control, "txtChan"); i >= 0 && i <= 3) txtChan_Change(i);
}

// ---- open and close --------------------------------------------------------------------------

void FrmTempCor::Form_Load() {
  MainForm* form = CurrentMainForm();
  Reset();
  // The dialog shows spectrum A's channels one a position (DisplaySpectrum_Copy), so the view runs on
  // the channel axis until the close: its scale, readout and zoom name the channels drawn.
  gTempCalOpen = true;

  // Slot A is current while the dialog is open: the files it reads and the peaks it searches are
  // then those of the spectrum whose record and temperature it uses.
  SavedOverlayIndex = form != nullptr ? form->OverlayListIndex() : std::int16_t{0};
  if (form != nullptr) form->SetOverlayListIndex(0);
  Run(ViewHooks().comboboxOverLay_Click);

  const PDZ_Header& record = gPDZHeader[0];
  EntryGainMode = record.GainMode;
  CommittedSlope = record.GainFactor;
  CommittedIntercept = record.ZeroIntercept;
  NewSlope = 0.0;
  NewIntercept = 0.0;
  LineEnergy = {};
  RowTemp = {};
  LowRowReady = false;
  HighRowReady = false;
  PairKept = false;

  for (int i = 0; i < 4; ++i) {
    EnergyList& list = lists_[static_cast<std::size_t>(i)];
    for (int z = kTempCorFirstZ; z <= kTempCorLastZ; ++z) {
      list.symbols.push_back(Symbol(z));
      list.atomicNumbers.push_back(z);
    }
  }
  // Each selection runs the list's click, as a selection made in code does in the system's lists;
  // no row is ready yet, so the recalculation does nothing.
  for (int i = 0; i < 4; ++i) {
    lists_[static_cast<std::size_t>(i)].selected = (i % 2 == 0) ? kIronEntry : kMolybdenumEntry;
    Changed(Name("cmbEnergy", i));
    cmbEnergy_Click(i);
  }

  Run(ViewHooks().CurrentSpectrum_Clear);

  // The view's start and spacing until now were energy positions: the zoom below starts from the
  // whole channel range instead, so that the cursor stands on a channel of the spectrum.
  Run(EvaluationView().DisplayScale_Recalc);
  Run(ViewHooks().View_Home);

  // A record without channels gives no zoom span; the expansion still runs.
  if (record.NumChannels > 0)
    gZoomSpan = static_cast<float>(static_cast<double>(gNumChannels) / (record.NumChannels * 3.0));
  Run(ViewHooks().View_Expand);

  SetBox("txtevpertemp", EvalNumText(CommittedSlope, 8));
  SetBox("txtZeroIntercept", EvalNumText(CommittedIntercept, 8));
}

void FrmTempCor::Form_Unload() {
  // Back to the energy axis before anything is drawn again; a reload that fails leaves it so.
  gTempCalOpen = false;
  Run(EvaluationView().DisplayScale_Recalc);

  // The last PDZ file read (by this dialog, or before it by the main window) comes back; a file
  // that has gone is reported by the load itself.
  if (!gLastPdzFile.empty()) {
    gFileName = gLastPdzFile;
    if (const auto load = CurrentUpperServices().PdzFile_LoadFailed) load();
  }

  if (MainForm* form = CurrentMainForm()) form->SetOverlayListIndex(SavedOverlayIndex);
  Run(ViewHooks().comboboxOverLay_Click);

  // Written after the load and the slot's return, so nothing the file brought for these fields stays.
  PDZ_Header& record = gPDZHeader[0];
  record.GainMode = EntryGainMode;
  record.GainFactor = CommittedSlope;
  record.ZeroIntercept = CommittedIntercept;
  Run(ViewHooks().View_Home);
}

// ---- buttons -----------------------------------------------------------------------------------

void FrmTempCor::cmdReadPDZ_Click(int index) {
  if (index != 0 && index != 1) return;
  const UpperServices& services = CurrentUpperServices();
  const bool cancelled = !services.FileDialog_Show || services.FileDialog_Show(kOpenDialog, kPdzFiles) != 0;
  if (cancelled || gFileName.empty()) return;
  // A load that fails has told the user why; the row stays as it was.
  if (!services.PdzFile_LoadFailed || services.PdzFile_LoadFailed()) return;
  gLastPdzFile = gFileName;

  DisplaySpectrum_Copy();
  if (MainForm* form = CurrentMainForm()) form->ReDrawSpct();
  gPdzLoaded = true;
  SetEnabled(Name("cmdReadPeak", 2 * index), true);
  SetEnabled(Name("cmdReadPeak", 2 * index + 1), true);

  const auto row = static_cast<std::size_t>(index);
  RowTemp[row] = vbrt::SaturatingCast<std::int32_t>(vbrt::RoundHalfEven(Q5_QUARNEX(PDZAmbient_Temp)(0) * 10.0));
  SetBox(Name("txtTemp", index), Regional(RowTemp[row] / 10.0));
}

bool FrmTempCor::CursorChannel(float& channel) {
  // The display holds spectrum A's channels one a position (DisplaySpectrum_Copy), so the cursor's
  // position is its channel.
  channel = gFirstChan + gCursorX * gChanPerPixel;
  const auto top = static_cast<float>(std::int64_t{gNumChannels} - 1);
  if (channel > top) channel = top;
  if (!(channel >= 0.0f)) return false;  // also a position that is no number
  if (channel > static_cast<float>(gPDZHeader[0].NumChannels - 1)) {
    Box(kBadData, win32::kMbOk);
    return false;
  }
  return true;
}

void FrmTempCor::cmdReadPeak_Click(int index) {
  if (index < 0 || index > 3) return;
  float channel = 0.0f;
  if (!CursorChannel(channel)) return;
  const double h = vbrt::RoundHalfEven(gPDZHeader[0].NumChannels / 256.0);
  std::int16_t lo = vbrt::SaturatingCast<std::int16_t>(vbrt::RoundHalfEven(static_cast<double>(channel) - h));
  std::int16_t hi = vbrt::SaturatingCast<std::int16_t>(vbrt::RoundHalfEven(static_cast<double>(channel) + h));
  SetBox(Name("txtChan", index), vbrt::ShortestText(Peak_FindCentroid(lo, hi)));
  TempCal_Recalculate();
}

void FrmTempCor::cmbEnergy_Click(int index) {
  if (index < 0 || index > 3) return;
  TempCal_Recalculate();
}

void FrmTempCor::txtChan_Change(int index) {
  if (index < 0 || index > 3) return;
  const auto filled = [this](int box) { return vbrt::Val(Text(Name("txtChan", box))) != 0.0; };
  LowRowReady = filled(0) && filled(1);
  HighRowReady = filled(2) && filled(3);
}

void FrmTempCor::cmdOK_Click() {
  if (PairKept) {
    CommittedSlope = NewSlope;
    CommittedIntercept = NewIntercept;
  }
  Close();
}

void FrmTempCor::cmdCancel_Click() { Close(); }

// ---- the calculation ---------------------------------------------------------------------------

bool FrmTempCor::Row_Calculate(int row) {
  const std::string evch = Name("txtevch", row);
  const double first = vbrt::Val(Text(Name("txtChan", 2 * row)));
  const double second = vbrt::Val(Text(Name("txtChan", 2 * row + 1)));
  const std::string name(kRowName[row]);
  std::string cause;
  if (first < 0.0 || second < 0.0) {
    cause = "a peak was not found.";
  } else if (second - first == 0.0) {
    cause = "the two peaks are at the same channel.";
  } else {
    const auto at = static_cast<std::size_t>(2 * row);
    const double value = (LineEnergy[at + 1] - LineEnergy[at]) / (second - first);
    if (PositiveFinite(value)) {
      SetBox(evch, vbrt::ShortestText(value));
      return true;
    }
    cause = "the eV per channel comes out at " + Regional(value) + "; check the elements of the two peaks.";
  }
  SetBox(evch, "");
  Box(name + ": " + cause, win32::kMbIconError);
  return false;
}

void FrmTempCor::Pair_Refuse() {
  PairKept = false;
  NewSlope = 0.0;
  NewIntercept = 0.0;
  SetBox("txtevpertemp", "");
  SetBox("txtZeroIntercept", "");
  SetEnabled("cmdOK", false);
}

void FrmTempCor::TempCal_Recalculate() {
  if (!LowRowReady && !HighRowReady) return;
  for (int i = 0; i < 4; ++i) {
    const int z = ItemData(i, ListIndex(i));
    LineEnergy[static_cast<std::size_t>(i)] = Q5_QUARNEX(CalcWeightedAverage)(static_cast<std::int16_t>(z), 0);
  }
  const bool lowRow = LowRowReady && Row_Calculate(0);
  const bool highRow = HighRowReady && Row_Calculate(1);
  if (!LowRowReady || !HighRowReady) return;

  // A row without a value has been reported already.
  if (!lowRow || !highRow) {
    Pair_Refuse();
    return;
  }
  const std::int64_t dT = std::int64_t{RowTemp[1]} - RowTemp[0];
  if (dT == 0) {
    Box("The two spectra have the same temperature (" + Regional(RowTemp[0] / 10.0) +
            " °F). Read a spectrum taken at another temperature.",
        win32::kMbIconError);
    Pair_Refuse();
    return;
  }
  const double low = vbrt::Val(Text("txtevch(0)"));
  const double high = vbrt::Val(Text("txtevch(1)"));
  const double slope = (high - low) / static_cast<double>(dT);
  const double intercept = low - RowTemp[0] * slope;
  // The pair must give the library a usable eV per channel at both readings it came from.
  if (!std::isfinite(slope) || !std::isfinite(intercept) ||
      !PositiveFinite(LibraryEvPerChannel(RowTemp[0], slope, intercept)) ||
      !PositiveFinite(LibraryEvPerChannel(RowTemp[1], slope, intercept))) {
    Box("The temperature calibration gives no usable eV per channel.", win32::kMbIconError);
    Pair_Refuse();
    return;
  }
  NewSlope = slope;
  NewIntercept = intercept;
  PairKept = true;
  SetEnabled("cmdOK", true);
  SetBox("txtevpertemp", EvalNumText(NewSlope, 8));
  SetBox("txtZeroIntercept", EvalNumText(NewIntercept, 8));
}

}  // namespace q5::eval
