#include "main_window/menu_commands_wiring.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include <cstdint>

#include "evaluation/eval_windows.h"
#include "evaluation/sample_list.h"
#include "file_commands/menu_commands.h"
#include "file_commands/pdz_load.h"
#include "main_window/qv_pilot.h"

namespace q5::app {

namespace {

// A click on the label: the left button pressed and released over it.
class LabelClicks : public QObject {
 public:
  explicit LabelClicks(QObject* parent) : QObject(parent) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const auto* label = qobject_cast<QWidget*>(watched);
      if (mouse->button() == Qt::LeftButton && label != nullptr &&
          label->rect().contains(mouse->position().toPoint())) {
        files::LabWait_Click();
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

// Each character typed into the lab box, once the box has taken it; keys without a character
// (arrows, function keys) type none. The box takes the key first: the hidden word's last key opens a
// modal window, which must find the word in the box, and what that window writes there (the sample's
// name) must not be followed by the key when the window closes.
class LabKeys : public QObject {
 public:
  explicit LabKeys(QObject* parent) : QObject(parent) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const QString text = static_cast<QKeyEvent*>(event)->text();
      if (text.size() == 1) {
        watched->event(event);
        files::TxtLab_KeyPress(static_cast<std::int16_t>(text.at(0).unicode()));
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void M1Option_Click() { eval::EdOptn_Show(); }

void MnTempCal_Click() { eval::FrmTempCor_Show(); }

void MenuCommands_Connect(QvPilot& form) {
  ui::MenuTable& menus = form.Menus();
  menus.SetHandler("M1Setup", [] { files::M1Setup_Click(); });
  menus.SetHandler("MnEnergyCal", [] { files::MnEnergyCal_Click(); });
  menus.SetHandler("MnTempCal", [] { MnTempCal_Click(); });
  menus.SetHandler("M1Option", [] { M1Option_Click(); });
  menus.SetHandler("mnuLiveSettings", [] { files::mnuLiveSettings_Click(); });
  menus.SetHandler("mnuPDZSettings", [] { files::mnuPDZSettings_Click(); });
  menus.SetHandler("mnuZELTimes2", [] { files::mnuZELTimes2_Click(); });
  menus.SetHandler("mnuZELExtActuals", [] { files::mnuZELExtActuals_Click(); });
  menus.SetHandler("M1Qrt7", [] { eval::frmQUM_Show(); });
  menus.SetHandler("M1Intensities", [] { eval::IntList_Show(); });
  form.LabWait->installEventFilter(new LabelClicks(&form));
  form.TxtLab->installEventFilter(new LabKeys(&form));
  files::SetAdjustQumSettingsHandler([] { files::AdjustQUM_Settings(); });
}

}  // namespace q5::app
