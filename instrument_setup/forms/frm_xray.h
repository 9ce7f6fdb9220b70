// The X-ray tube dialog frmXRay: the seven tube presets with their kV and µA (and, from firmware 7,
// pulse lengths and filters), the option button that chooses the preset in force, the actual high
// voltage and anode current read once a second while the dialog shows, and the PC trigger.
//
// The presets themselves live in TubePresetTable (XRayPresets()), which the connect fills while the
// dialog is hidden; the dialog shows them after every change. The dialog is made hidden on its first use
// and kept loaded: OK and the close box hide it, only shut-down unloads it.
//
// The actual-value poll talks to the controller while window events run (each exchange lets them
// through), so a click can arrive in the middle of it. Such a click switches the poll off at once and
// runs the rest of its handler as soon as the poll's tick returns: waiting for the poll inside the
// poll's own exchange could never succeed.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "instrument_setup/tube_preset_table.h"
#include "platform/ui/control_table.h"
#include "platform/ui/form.h"
#include "platform/ui/modal_form.h"

class QHideEvent;

namespace q5::ui {
class KeyedStatusBar;
class VbTimer;
}  // namespace q5::ui

namespace q5::linkdialogs {

// The dialog's controls in design order (twips), with the system's names.
std::span<const ui::ControlEntry> FrmXRayControlTable();

class frmXRay : public ui::ModalForm, private PollGate {
  Q_OBJECT

 public:
  static constexpr int kPollIntervalMs = 1000;

  frmXRay();
  ~frmXRay() override;

  // Not activated yet; status "Loaded"; the presets shown as they are.
  void Form_Load();
  // The presets are erased (shut-down).
  void Form_Unload();

  void optionXRaySave_Click(int index);
  void timerHandShakeUpdate_Timer();
  void chkPCTrigger_Click();
  void commandOK_Click();

  ui::ControlTable& Controls() { return *controls_; }
  ui::VbTimer* timerHandShakeUpdate = nullptr;
  ui::KeyedStatusBar* statusbarXRay = nullptr;

 protected:
  // The rate of the tube, the caption, the preset in force selected, the PC trigger box from
  // gPCTrigger, then the poll.
  void Form_Activate() override;
  // The close box does what OK does; the dialog stays loaded.
  void Form_QueryUnload(bool& cancel) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // PollGate, for an upload.
  bool PollTimerEnabled() const override;
  void SetPollTimerEnabled(bool enabled) override;
  bool PollBusy() const override { return pollBusy_; }

  void optionClickSteps(int index, bool pollWasOn);
  void pcTriggerSteps(bool pollWasOn);
  void okSteps();
  // Waits while the poll talks to the controller, letting events through: False after 101 rounds.
  bool WaitForIdlePoll();
  // The poll runs again only while the dialog shows.
  void RestorePoll(bool wasOn);
  void RunAfterPoll();
  void XRayStatus_Set(const std::string& text);
  // The preset tables into the boxes and the option buttons' enabled states.
  void ShowPresets();
  // Selects the option of the preset in force without running its click handling.
  void SelectOptionQuietly(int index);

  std::unique_ptr<ui::ControlTable> controls_;
  bool activated_ = false;
  bool pollBusy_ = false;
  bool pcTriggerInProgress_ = false;
  bool selectingQuietly_ = false;
  // The rest of handlers that came in during the poll's exchange.
  std::vector<std::function<void()>> afterPoll_;
};

// The one tube dialog.
ui::FormSlot<frmXRay>& frmXRayForm();

}  // namespace q5::linkdialogs
