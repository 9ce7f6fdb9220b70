// The X-ray tube dialog frmXRay without its widgets: its controls' design, the presets shown, the
// option click that uploads a preset as the controller's seventh slot, the actual-value poll, the PC
// trigger and OK. The form builds its controls from the design, lends its timer, status panel and
// caption through TubeDialogWindow and forwards its events here; tests put stand-ins behind both.
//
// The actual-value poll talks to the controller while window events run (each exchange lets them
// through), so a click can arrive in the middle of it. Such a click switches the poll off at once and
// runs the rest of its handler as soon as the poll's tick returns: waiting for the poll inside the
// poll's own exchange could never succeed.
//
// A port counts as failed when it no longer answers the system's calls, as the packet poll counts
// it. A device whose modem lines cannot be read (a pseudo-terminal, some USB adapters) still
// answers: its poll goes on and its PC trigger is sent.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "instrument_setup/tube_preset_table.h"
#include "platform/ui/form_controls.h"

namespace q5::instr {

// The dialog's controls in design order (twips), with the system's names.
std::span<const ui::ControlEntry> FrmXRayControlTable();

// What the rules need of the dialog beyond its controls.
class TubeDialogWindow {
 public:
  virtual ~TubeDialogWindow() = default;
  // The 1-second poll timer.
  virtual bool PollEnabled() const = 0;
  virtual void SetPollEnabled(bool enabled) = 0;
  // The dialog is on the screen.
  virtual bool Shown() const = 0;
  // The one panel "XRayStatus".
  virtual void SetStatus(const std::string& text) = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void Hide() = 0;
};

class TubeDialogRules : private PollGate {
 public:
  // Connects the option buttons, the PC trigger box and OK to their rules.
  TubeDialogRules(ui::FormControls& controls, TubeDialogWindow& window);
  ~TubeDialogRules() override;
  TubeDialogRules(const TubeDialogRules&) = delete;
  TubeDialogRules& operator=(const TubeDialogRules&) = delete;

  // Not activated yet; status "Loaded"; the presets shown as they are, and shown again after every
  // change; an upload stops the poll through these rules.
  void Form_Load();
  // The presets are erased (shut-down).
  void Form_Unload();
  // The rate of the tube, the caption, the preset in force selected, the PC trigger box from
  // gPCTrigger, then the poll.
  void Form_Activate();

  void optionXRaySave_Click(int index);
  void timerHandShakeUpdate_Timer();
  void chkPCTrigger_Click();
  // Also what the close box does; the dialog stays loaded.
  void commandOK_Click();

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
  // The preset tables into the boxes and the option buttons' enabled states.
  void ShowPresets();
  // Selects the option of the preset in force without running its click handling.
  void SelectOptionQuietly(int index);

  ui::FormControls& controls_;
  TubeDialogWindow& window_;
  bool activated_ = false;
  bool pollBusy_ = false;
  bool pcTriggerInProgress_ = false;
  bool selectingQuietly_ = false;
  // The rest of handlers that came in during the poll's exchange.
  std::vector<std::function<void()>> afterPoll_;
};

}  // namespace q5::instr
