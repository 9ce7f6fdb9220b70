// The temperature calibration FrmTempCor ("Temperature Calibration") without its widgets: the design
// of its controls, the texts, lists and Enabled states it shows, its window-level state and every
// handler.
//
// The user reads a spectrum taken at a low and one taken at a high ambient temperature, locates two
// peaks of chosen elements in each, and gets each spectrum's eV per channel; the two points give the
// straight line eV per channel = reading x slope + intercept, the reading being the raw ambient
// temperature in tenths of a degree Fahrenheit. "OK" commits the pair; the close writes it into the
// program's record 0 (GainFactor, ZeroIntercept) with the gain mode of the opening. The record is not
// pushed here: the line takes effect in gain mode 3 after the next push.
//
// Slot A is current while the dialog is open, so the files read, the temperatures and the peak
// searches all concern spectrum A; the close puts the overlay choice back. The view shows spectrum
// A's channels and runs on the channel axis meanwhile (gTempCalOpen), as for the energy calibration:
// the picture, the scale, the cursor readout and the peak buttons all name the same channel.
//
// The form shows what is kept here: it hands every edit of a box to SetText and every choice in an
// energy list to SetListIndex (which run the control's action, as the user's change does) and
// repaints a control whenever the model says that control changed. Tests drive the model directly.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "evaluation/form_texts.h"
#include "platform/ui/form_controls.h"

namespace q5::eval {

inline constexpr char kFrmTempCorName[] = "FrmTempCor";
inline constexpr char kFrmTempCorCaption[] = "Temperature Calibration";
// The form's inside, twips.
inline constexpr int kFrmTempCorWidth = 11820;
inline constexpr int kFrmTempCorHeight = 2445;
// The energy lists offer the elements of these atomic numbers (titanium to molybdenum).
inline constexpr int kTempCorFirstZ = 22;
inline constexpr int kTempCorLastZ = 42;

// Every control in design order with names, captions and twips. The four energy lists
// (cmbEnergy(0..3)) are rows of kind kListBox: drop-down lists whose entries come from the model.
std::span<const ui::ControlEntry> FrmTempCorControls();

// The view's procedures the dialog runs: the overlay selector's click, the emptying of the current
// slot, the zoom steps. The program installs the view's own; an empty entry is skipped.
struct TempCorViewHooks {
  std::function<void()> comboboxOverLay_Click;
  std::function<void()> CurrentSpectrum_Clear;
  std::function<void()> View_Expand;
  std::function<void()> View_Home;
};
// Installs the hooks in force and answers the ones they replace.
TempCorViewHooks SetTempCorViewHooks(TempCorViewHooks hooks);

// A control the design does not name answers Enabled false.
class FrmTempCor : public TextDialogRules {
 public:
  FrmTempCor();

  // Energy list i (0..3): its entries (element symbols), each entry's item data (the atomic
  // number), and the selected entry (-1 none).
  int ListCount(int list) const;
  std::string List(int list, int entry) const;
  int ItemData(int list, int entry) const;
  int ListIndex(int list) const;
  // The user's choice of an entry: a different entry runs cmbEnergy_Click, as the list's click does;
  // the entry already chosen or one out of range runs nothing.
  void SetListIndex(int list, int entry);

  void Form_Load();
  void Form_Unload() override;
  // 0 "Read Low Temperature", 1 "Read High Temperature".
  void cmdReadPDZ_Click(int index);
  // 0 and 1: peaks 1 and 2 of the low row; 2 and 3 those of the high row.
  void cmdReadPeak_Click(int index);
  void cmbEnergy_Click(int index);
  void txtChan_Change(int index);
  void cmdOK_Click();
  void cmdCancel_Click();

  // The window-level variables.
  std::int16_t EntryGainMode = 0;
  double CommittedSlope = 0.0;
  double CommittedIntercept = 0.0;
  double NewSlope = 0.0;
  double NewIntercept = 0.0;
  std::array<double, 4> LineEnergy{};
  // Raw readings (tenths of a degree Fahrenheit): 32 bits, so readings from 32768 on keep their value.
  std::array<std::int32_t, 2> RowTemp{};
  bool LowRowReady = false;
  bool HighRowReady = false;
  // NewSlope and NewIntercept come from the two rows and are usable: only such a pair is committed.
  bool PairKept = false;
  std::int16_t SavedOverlayIndex = 0;

 private:
  void TempCal_Recalculate();
  // Row r's eV per channel into txtevch(r); false (the box emptied, the user told why) when the row
  // gives none.
  bool Row_Calculate(int row);
  void Pair_Refuse();
  // The cursor's channel in spectrum A, or false when the search is not to run.
  bool CursorChannel(float& channel);
  void RunChange(const std::string& control) override;
  void Reset();

  struct EnergyList {
    std::vector<std::string> symbols;
    std::vector<int> atomicNumbers;
    int selected = -1;
  };
  std::array<EnergyList, 4> lists_;
};

}  // namespace q5::eval
