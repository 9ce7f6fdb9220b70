// The two-peak energy calibration PdCalb ("PDZ Calibration") without its widgets: the design of its
// controls, the texts of its boxes and labels, its window-level state and every handler.
//
// The dialog calibrates spectrum A from two peaks of known energy and edits the silver-shift and
// ratio-check fields of the program's record 0. Its edits live in the program's record 0 and in
// gCalEnergy1, gCalEnergy2 and gElementRange; the record reaches the library only through "Save".
// While it is open the view runs on a channel axis (gEnergyCalOpen), slot A is current and the peak
// markers and element labels are off; the close puts all of that back, and the eV per channel of
// the opening or of the last "Save".
//
// The form shows the texts kept here: it hands every edit of a box to SetText (which runs the box's
// change action, as typing does) and repaints a control whenever the model tells it that control
// changed. Tests drive the model directly, as a user would through the form.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "evaluation/form_texts.h"
#include "platform/ui/form_controls.h"

namespace q5::eval {

inline constexpr char kPdCalbName[] = "PdCalb";
inline constexpr char kPdCalbCaption[] = "PDZ Calibration";
// The form's inside, twips.
inline constexpr int kPdCalbWidth = 3975;
inline constexpr int kPdCalbHeight = 6540;

// Every control in design order: names, captions as stored ("&&" for one "&") and twips.
std::span<const ui::ControlEntry> PdCalbControls();

// The view's procedures the dialog runs besides the ones of EvaluationView(): the overlay
// selector's click, the home view, and the refresh after a change. The program installs the view's
// own; an empty entry is skipped.
struct PdCalbViewHooks {
  std::function<void()> comboboxOverLay_Click;
  std::function<void()> View_Home;
  std::function<void()> Spectrum_AfterChange;
};
// Installs the hooks in force and answers the ones they replace.
PdCalbViewHooks SetPdCalbViewHooks(PdCalbViewHooks hooks);

// Every control the design names, and every other name, answers Enabled unless the dialog disabled it.
class PdCalb : public TextDialogRules {
 public:
  PdCalb();

  void Form_Load();
  void Form_Unload() override;
  // Keys get no special handling.
  void Form_KeyPress(int keyAscii) {}

  // 0 "Calibration", 1 "Save", 2 "OK", 3 "Read".
  void CCalb_Click(int index);
  // 1 "Peak 1", 2 "Peak 2": the centroid of the peak at the cursor into Text1(4) or Text1(5).
  void GetPkCh_Click(int index);
  // 0 the silver Ka centroid in the centroid range, 1 the silver Kb centroid around the cursor's peak.
  void cmdCentroidAgk_Click(int index);
  // 0 asks for the lookup's atomic number, 1 for its line.
  void lblInfo_DblClick(int index);

  // The boxes that store into their fields at every change.
  void txtCentroid_Change(int index);
  void txtRayRange_Change(int index);
  void txtComptonRange_Change(int index);
  void txtElementRange_Change(int index);
  void txtMinCount_Change();

  // The window-level variables.
  double SavedEvPerChannel = 0.0;
  std::int16_t SavedGainMode = 0;
  std::int16_t SavedOverlayIndex = 0;
  bool SavedPeakIDOn = false;
  bool SavedShowLabels = false;
  float SavedZoomSpan = 0.0f;
  std::int16_t PeakHalfWidth = 0;
  std::int16_t LookupZ = 26;
  std::int16_t LookupLine = 0;

 private:
  void Calibration_Show();
  void EnergyLine_Caption();
  void Calibrate();
  void Save();
  void Read();
  void SetCaption(const std::string& label, const std::string& caption);
  void RunChange(const std::string& control) override;
  // The cursor channel of the peak searches, or nothing when the search is not to run (the channel
  // is below 0, or beyond the spectrum, which the user is told).
  bool CursorChannel(float& channel);
};

}  // namespace q5::eval
