/*
 * Builds the tube dialog's widgets: a fixed-size form, a one-panel status bar beneath it and a
 * one-second poll timer. These are lent to TubeDialogRules through the TubeDialogWindow interface,
 * and the rules receive the timer ticks and form events. The constructor must create the rules
 * after the controls and timer, and the destructor removes them before those go.
 */
#include "instrument_setup/forms/frm_xray.h"

#include <QHideEvent>

#include "platform/ui/status_bar.h"
#include "platform/ui/timer.h"
#include "platform/ui/twips.h"

namespace q5::instrforms {

using instr::FrmXRayControlTable;
using instr::TubeDialogRules;
using instr::TubeDialogWindow;

namespace {

constexpr const char* kStatusPanel = "XRayStatus";

// Design, in twips.
constexpr int kFormWidth = 7200;
constexpr int kFormHeight = 4920;
constexpr int kStatusBarHeight = 330;

}  // namespace

frmXRay::frmXRay() {
  setObjectName("frmXRay");
  // The status bar's own pixels below the form's: the sum's rounding could leave its last row outside.
  setFixedSize(ui::FormTwipsToPixels(kFormWidth),
               ui::FormTwipsToPixels(kFormHeight) + ui::FormTwipsToPixels(kStatusBarHeight));
  controls_ = std::make_unique<ui::ControlTable>(*this, FrmXRayControlTable());
  statusbarXRay = new ui::KeyedStatusBar("statusbarXRay", {{kStatusPanel, kFormWidth}}, this);
  statusbarXRay->setSizeGripEnabled(false);
  statusbarXRay->setGeometry(0, ui::FormTwipsToPixels(kFormHeight), ui::FormTwipsToPixels(kFormWidth),
                             ui::FormTwipsToPixels(kStatusBarHeight));
  // The timer starts disabled; only SetPollEnabled, which the rules call, starts it.
  timerHandShakeUpdate = new ui::VbTimer("timerHandShakeUpdate", kPollIntervalMs, false, this);
  TubeDialogWindow& window = *this;
  rules_ = std::make_unique<TubeDialogRules>(*controls_, window);
  // Set only once rules_ exists, since a tick dereferences it.
  timerHandShakeUpdate->SetHandler([this] { rules_->timerHandShakeUpdate_Timer(); });
}

frmXRay::~frmXRay() {
  // The timer and the controls' handlers reach the rules: they go first.
  timerHandShakeUpdate->SetHandler({});
  rules_.reset();
}

void frmXRay::Form_QueryUnload(bool& cancel) {
  // Cancelling keeps the dialog loaded; the OK handler decides what happens next.
  cancel = true;
  rules_->commandOK_Click();
}

void frmXRay::hideEvent(QHideEvent* event) {
  // Every hide, whatever its cause, stops polling, so no reads run while nothing shows them.
  timerHandShakeUpdate->SetEnabled(false);
  ui::ModalForm::hideEvent(event);
}

bool frmXRay::PollEnabled() const { return timerHandShakeUpdate->Enabled(); }

void frmXRay::SetPollEnabled(bool enabled) { timerHandShakeUpdate->SetEnabled(enabled); }

void frmXRay::SetStatus(const std::string& text) { statusbarXRay->SetPanelText(kStatusPanel, text); }

void frmXRay::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

ui::FormSlot<frmXRay>& frmXRayForm() { return ui::SingleFormSlot<frmXRay>("frmXRay", {}, &frmXRay::Form_Unload); }

}  // namespace q5::instrforms
