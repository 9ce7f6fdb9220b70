// The DPP setup dialog formPPDInfoSetup ("DPP setup information") without its widgets: its controls'
// design, the rules between its boxes, its load and its Done. The form builds its controls from the
// design and connects them here; tests put a stand-in behind the same controls.
//
// What the dialog sets ends up in three places: program-wide variables (byte order, parity, PC
// trigger), header record 0 (the record acquisition accumulates into, whatever slot shows) and the
// library's instrument-mode flag. The PC trigger, the back-scatter bit and the even parity that any
// entry but 256 clears are set at once; the rest only by Done.
#pragma once

#include <functional>
#include <span>

#include "platform/ui/form_controls.h"

namespace q5::instr {

inline constexpr char kPPDInfoSetupName[] = "formPPDInfoSetup";
inline constexpr char kPPDInfoSetupCaption[] = "DPP setup information";
// The form's inside, twips.
inline constexpr int kPPDInfoSetupWidth = 4845;
inline constexpr int kPPDInfoSetupHeight = 3180;

// The controls in design order, under their names.
std::span<const ui::ControlEntry> PPDInfoSetupControls();

class PPDInfoSetup {
 public:
  // Connects every control's click to its rule. `close` closes the dialog (Done's last step).
  PPDInfoSetup(ui::FormControls& controls, std::function<void()> close);
  PPDInfoSetup(const PPDInfoSetup&) = delete;
  PPDInfoSetup& operator=(const PPDInfoSetup&) = delete;

  // The boxes from the program-wide variables, the current slot's header and the instrument mode;
  // a running acquisition is stopped; the PC trigger and back-scatter boxes show while connected.
  void Form_Load();

  // The rules between the boxes: each runs for every change of its box, by the user or by code.
  void lstnoPPDChannels_Click();
  void checkPPDMotorola_Click();
  void chkParity_Click();
  void chkAdvHeader_Click();
  void chkPCTrigger_Click();
  void chkBackScatter_Click();

  // Stores the boxes into the program-wide variables, header record 0 and the instrument mode, sets
  // the baud item, sizes slot 0's buffers for the new layout, and closes the dialog.
  void cmdPPDSetupDone_Click();

 private:
  // The back-scatter box shows what the controller holds: its rule does not run for this change.
  void ShowBackScatter(int value);

  ui::FormControls& controls_;
  std::function<void()> close_;
  bool backScatterBusy_ = false;
};

// The dialog's controls, loaded hidden first when the dialog is not loaded (the form installs this;
// without it PPDInfo_SelectChannels does nothing).
using PPDInfoSetupAccess = std::function<ui::FormControls*()>;
void SetPPDInfoSetupAccess(PPDInfoSetupAccess access);

// Selects the channel-count entry of the dialog's list that matches the current slot's channel count
// (PPDInfo_ChannelIndex of the list's texts; the first entry in the Motorola format or when none
// matches); the list's rule runs when that changes its selection.
void PPDInfo_SelectChannels();

}  // namespace q5::instr
