// What the view's two table windows, the intensity table EdRoiT and the result table EdRTbl, have in
// common: a menu bar over a grid that fills the rest of the window, the grid's columns and rows
// keeping the shares of the window's size they had at the opening, every key of the window (and of
// its grid, when the window filters the grid's keys) reaching Form_KeyPress, where Esc unloads the
// window. Each is shown through ui::ShowModalThenUnload, unloaded however it was closed.
#pragma once

#include <vector>

#include "platform/ui/flex_grid.h"
#include "platform/ui/form.h"
#include "platform/ui/modal_form.h"

class QKeyEvent;
class QMenuBar;

namespace q5::viewforms {

class TableForm : public ui::ModalForm {
  Q_OBJECT

 public:
  static constexpr int kKeyEscape = 27;

  // Esc unloads the window.
  void Form_KeyPress(int keyAscii);
  // Fits the grid to the window's size; runs on every resize.
  virtual void Form_Resize() = 0;

 protected:
  // The window named `name` with its caption and its menu bar (named name + "Menu"), made before
  // anything the window adds.
  TableForm(QWidget* parent, const char* name, const char* caption);

  QMenuBar* MenuBar() const { return menuBar_; }
  // The grid's columns and rows at their shares of a window of widthTwips x heightTwips (shares the
  // grid has no column or row for are passed over), then the menu bar along the top and the grid
  // filling the window below it.
  void FitGrid(ui::FlexGrid& grid, double widthTwips, double heightTwips, const std::vector<double>& colShares,
               const std::vector<double>& rowShares);
  // A key to Form_KeyPress: Esc as kKeyEscape, a key with a text of one character as that character.
  // True for Esc.
  bool KeyToForm(const QKeyEvent& key);

  void resizeEvent(QResizeEvent* event) override;
  // Every key reaches Form_KeyPress; none closes or accepts the dialog by itself.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QMenuBar* menuBar_ = nullptr;
};

}  // namespace q5::viewforms
