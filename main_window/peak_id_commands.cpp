#include "main_window/peak_id_commands.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <cstdint>

#include "main_window/qv_pilot.h"
#include "spectrum_view/peak_id.h"

namespace q5::app {

namespace {

constexpr std::int16_t kKeyEnter = 13;

// The text box's Enter (KeyPress, which may swallow the key) and its loss of the focus to another
// control of the program (LostFocus; a box or menu that takes the focus for a moment is no
// leaving).
class PkIdTextEvents : public QObject {
 public:
  explicit PkIdTextEvents(QObject* parent) : QObject(parent) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        std::int16_t keyAscii = kKeyEnter;
        view::TxtPkId_KeyPress(keyAscii);
        if (keyAscii == 0) return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) view::TxtPkId_LostFocus();
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

// The DownLoad and FP menus only close the auxiliary windows when they open.
void M1DownLoad_Click() { view::AuxForms_Unload(); }

void M1FP_Click() { view::AuxForms_Unload(); }

void PeakIdCommands_Connect(QvPilot& form) {
  ui::MenuTable& menus = form.Menus();
  menus.SetHandler("M1PeakID", [] { view::M1PeakID_Click(); });
  menus.SetHandler("MPSetup", [] { view::Print_Setup(); });
  // (The Setup menu's opening does more: the menu commands connect it.)
  menus.SetHandler("M1DownLoad", [] { M1DownLoad_Click(); });
  menus.SetHandler("M1FP", [] { M1FP_Click(); });

  for (std::size_t i = 0; i < form.CmdPkID.size(); ++i) {
    const auto index = static_cast<std::int16_t>(i);
    QObject::connect(form.CmdPkID[i], &QPushButton::clicked, &form, [index] { view::CmdPkID_Click(index); });
  }
  QObject::connect(form.CmdPTbl, &QPushButton::clicked, &form, [] { view::CmdPTbl_Click(); });
  QObject::connect(form.CmbEmList, &QComboBox::activated, &form, [](int) { view::CmbEmList_Click(); });
  QObject::connect(form.TxtPkId, &QLineEdit::textEdited, &form, [](const QString&) { view::TxtPkId_Change(); });
  form.TxtPkId->installEventFilter(new PkIdTextEvents(form.TxtPkId));
}

}  // namespace q5::app
