// The other-options dialog EdOptn ("Other Options") as the user sees it: the controls of its design
// (objectName = the control's name) with the multi-selection list listLBeta, the rules of
// OtherOptions on them, shown modally over the main window. Each opening loads it afresh. "&OK" is
// the default button (Enter), "&Cancel" the cancel button (Esc); Cancel and the close box unload it
// and change nothing.
#pragma once

#include <QMetaObject>

#include <functional>
#include <string>

#include "evaluation/ed_optn_model.h"
#include "platform/ui/control_table.h"
#include "platform/ui/form.h"
#include "platform/ui/modal_form.h"

class QListWidget;

namespace q5::evalforms {

class EdOptn : public ui::ModalForm, private eval::EdOptnWindow {
  Q_OBJECT

 public:
  EdOptn();
  ~EdOptn() override;

  void Form_Load() { rules_.Form_Load(); }

  ui::ControlTable& Controls() { return controls_; }
  eval::OtherOptions& Rules() { return rules_; }
  // One row of element symbols; any number of them selected.
  QListWidget* listLBeta = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // EdOptnWindow.
  void LBeta_SetColumns(int columns) override;
  void LBeta_AddItem(const std::string& text) override;
  int LBeta_Count() const override;
  bool LBeta_Selected(int index) const override;
  void LBeta_SetSelected(int index, bool selected) override;
  void SetLBetaHandler(std::function<void()> handler) override;
  void Close() override;

  ui::ControlTable controls_;
  std::function<void()> lBetaHandler_;
  QMetaObject::Connection lBetaChain_;
  eval::OtherOptions rules_;
};

// The one EdOptn.
ui::FormSlot<EdOptn>& EdOptnForm();

// EdOptn loaded afresh and shown modally over the main window (when one is installed).
void EdOptn_ShowModal();

}  // namespace q5::evalforms
