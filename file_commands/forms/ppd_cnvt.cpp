/*
 * Wraps the group conversion rules of files::PPDCnvt in a fixed-size modal window built from the
 * design's control table. The constructor makes "E&xecute PDZ" the default button and attaches the
 * FWHM and ELin checks to focus leaving those boxes, with "&Done" exempt. The rules reach back
 * through the PPDCnvtWindow overrides for focus, closing and the main window's state. Closing is
 * refused while a run is in progress.
 */
#include "file_commands/forms/ppd_cnvt.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include "platform/ui/twips.h"

namespace q5::filesforms {

namespace {

constexpr char kFWHM[] = "txtFWHM";
constexpr char kELin[] = "txtELin";
constexpr char kExecute[] = "Cmd1(3)";
constexpr char kDone[] = "Cmd1(2)";

// The codes MainWindowState returns and SetMainWindowState takes.
constexpr int kStateNormal = 0;
constexpr int kStateMinimized = 1;
constexpr int kStateMaximized = 2;

}  // namespace

PPDCnvt::PPDCnvt() : controls_(*this, files::PPDCnvtControls()), rules_(controls_, *this) {
  setObjectName(files::kPPDCnvtName);
  setWindowTitle(files::kPPDCnvtCaption);
  setFixedSize(ui::FormTwipsToPixels(files::kPPDCnvtWidth), ui::FormTwipsToPixels(files::kPPDCnvtHeight));

  // "E&xecute PDZ" answers Enter; a button with the focus answers it itself.
  for (const char* name : {kExecute, kDone, "Cmd1(0)"}) controls_.As<QPushButton>(name)->setAutoDefault(true);
  controls_.As<QPushButton>(kExecute)->setDefault(true);

  checks_.Add(controls_.Widget(kFWHM), [this](bool& cancel) { rules_.txtFWHM_Validate(cancel); });
  checks_.Add(controls_.Widget(kELin), [this](bool& cancel) { rules_.txtELin_Validate(cancel); });
  // "&Done" leaves whatever the box holds.
  checks_.SetExempt(controls_.Widget(kDone));
  checks_.WatchControls();
}

PPDCnvt::~PPDCnvt() = default;

void PPDCnvt::Form_QueryUnload(bool& cancel) {
  if (files::ConversionRun_InProgress()) {
    cancel = true;
    return;
  }
  // The checks are switched to closing before the unload goes on, as Close also does.
  checks_.SetClosing();
}

void PPDCnvt::keyPressEvent(QKeyEvent* event) {
  // Only a bare Escape presses "&Done"; Escape with modifiers and every other key go to ModalForm.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    controls_.Click(kDone);
    return;
  }
  ui::ModalForm::keyPressEvent(event);
}

void PPDCnvt::SetFocus(const std::string& control) {
  QWidget* widget = controls_.Widget(control);
  // A hidden control is left without the focus rather than given it.
  if (widget->isVisible()) widget->setFocus(Qt::OtherFocusReason);
}

void PPDCnvt::Close() {
  checks_.SetClosing();
  Unload();
}

int PPDCnvt::MainWindowState() const {
  const QWidget* owner = parentWidget();
  if (owner == nullptr) return kStateNormal;
  if (owner->isMinimized()) return kStateMinimized;
  return owner->isMaximized() ? kStateMaximized : kStateNormal;
}

void PPDCnvt::SetMainWindowState(int state) {
  QWidget* owner = parentWidget();
  // Without an owner, or with the owner already in that state, nothing is shown again.
  if (owner == nullptr || state == MainWindowState()) return;
  switch (state) {
    case kStateMinimized: owner->showMinimized(); break;
    case kStateMaximized: owner->showMaximized(); break;
    // Any code other than 1 or 2 restores the owner to normal.
    default: owner->showNormal(); break;
  }
}

ui::FormSlot<PPDCnvt>& PPDCnvtForm() {
  // Form_Unload runs when the slot unloads the dialog, so the rules give back the file name and
  // the keep flags.
  return ui::SingleFormSlot<PPDCnvt>(files::kPPDCnvtName, {}, &PPDCnvt::Form_Unload);
}

void MnGCvnt_Click(QWidget* owner) {
  ui::FormSlot<PPDCnvt>& slot = PPDCnvtForm();
  // Hidden some other way than by its own buttons: unloaded all the same.
  ui::ShowModalThenUnload(slot, owner);
}

}  // namespace q5::filesforms
