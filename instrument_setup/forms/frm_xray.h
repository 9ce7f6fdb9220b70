// The X-ray tube dialog frmXRay: the seven tube presets with their kV and µA (and, from firmware 7,
// pulse lengths and filters), the option button that chooses the preset in force, the actual high
// voltage and anode current read once a second while the dialog shows, and the PC trigger.
//
// The form is the widgets only: it builds its controls from FrmXRayControlTable, lends its poll
// timer, status panel and caption to TubeDialogRules (tube_dialog_rules.h) and forwards its events
// there. The presets themselves live in TubePresetTable (XRayPresets()), which the connect fills
// while the dialog is hidden. The dialog is made hidden on its first use and kept loaded: OK and
// the close box hide it, only shut-down unloads it.
#pragma once

#include <memory>
#include <string>

#include "instrument_setup/tube_dialog_rules.h"
#include "platform/ui/control_table.h"
#include "platform/ui/form.h"
#include "platform/ui/modal_form.h"

class QHideEvent;

namespace q5::ui {
class KeyedStatusBar;
class VbTimer;
}  // namespace q5::ui

namespace q5::instrforms {

class frmXRay : public ui::ModalForm, private instr::TubeDialogWindow {
  Q_OBJECT

 public:
  static constexpr int kPollIntervalMs = 1000;

  frmXRay();
  ~frmXRay() override;

  void Form_Load() { rules_->Form_Load(); }
  void Form_Unload() { rules_->Form_Unload(); }

  ui::ControlTable& Controls() { return *controls_; }
  ui::VbTimer* timerHandShakeUpdate = nullptr;
  ui::KeyedStatusBar* statusbarXRay = nullptr;

 protected:
  void Form_Activate() override { rules_->Form_Activate(); }
  // The close box does what OK does; the dialog stays loaded.
  void Form_QueryUnload(bool& cancel) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool PollEnabled() const override;
  void SetPollEnabled(bool enabled) override;
  bool Shown() const override { return isVisible(); }
  void SetStatus(const std::string& text) override;
  void SetCaption(const std::string& caption) override;
  void Hide() override { hide(); }

  std::unique_ptr<ui::ControlTable> controls_;
  std::unique_ptr<instr::TubeDialogRules> rules_;
};

// The one tube dialog.
ui::FormSlot<frmXRay>& frmXRayForm();

}  // namespace q5::instrforms
