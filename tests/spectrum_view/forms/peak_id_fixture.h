// The peak-identification tool bar and the periodic table on the real main window: a spectrum of
// iron and copper lines (2048 channels of 20 eV), the bar's handles connected as the main window's
// load connects them, the shipped energy table, and the user's hands: typing into the text, Enter,
// leaving the text, clicks on buttons and on the periodic table.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <string>

#include "main_window/peak_id_commands.h"
#include "platform/ui/picture_box.h"
#include "program/library_binder.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_view/forms/ed_ptbl.h"
#include "spectrum_view/zoom.h"
#include "tests/spectrum_view/forms/view_fixture.h"
#include "tests/support/scripted_ui.h"

namespace q5::test {

class PeakIdViewTest : public SpectrumViewTest {
 protected:
  void SetUp() override {
    SpectrumViewTest::SetUp();
    ASSERT_EQ(Q5_QUARNEX(ReadEnergyTable)(nullptr, nullptr), 0u);
    LoadLines(2048, 20.0, {{kIronKa, 500}, {kCopperKa, 800}});
    view::View_Home();  // the whole range across the picture
    app::PeakIdCommands_Connect(*window);
    QObject::connect(window->TxtPkId, &QLineEdit::returnPressed, [this] { ++returnsSeen; });
  }

  // Keys into the text as the user types them (each runs the text's change action).
  void Type(const std::string& text) {
    for (const char c : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(c)));
      QApplication::sendEvent(window->TxtPkId, &press);
    }
  }
  void Retype(const std::string& text) {
    window->TxtPkId->selectAll();
    Type(text);
  }
  // Enter in the text.
  void Enter() {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(window->TxtPkId, &press);
  }
  // The focus goes from the text to another control.
  void Leave() {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(window->TxtPkId, &out);
  }
  static void Click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    button->click();
  }
  // A control of the bar by its name.
  template <typename T = QAbstractButton>
  T* Bar(const char* name) const {
    return window->PicPkId->findChild<T*>(name);
  }
  std::string Text() const { return window->TxtPkId->text().toStdString(); }
  // The menu "&ID".
  void Id() { window->Menus().Action("M1PeakID")->trigger(); }

  // The periodic table, and a press and release of a mouse button on its surface (in its pixels).
  static viewforms::EdPTbl& Table() { return viewforms::EdPTblForm().Get(); }
  static void Press(int x, int y, Qt::MouseButton button = Qt::LeftButton) {
    ui::PictureBox* surface = Table().Surface();
    const QPointF at(x, y);
    QMouseEvent press(QEvent::MouseButtonPress, at, surface->mapToGlobal(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(surface, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, surface->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &release);
  }
  // The centre of a cell: grid row and column in cells of 23 x 18 pixels (the test font's, see the
  // periodic table's tests) from (5, 5), the bottom two rows 8 pixels lower.
  static QPoint CellCentre(int row, int column) {
    return QPoint(5 + column * 23 + 11, 5 + row * 18 + (row >= 6 && column >= 4 ? 8 : 0) + 9);
  }
  static void PressCell(int row, int column, Qt::MouseButton button = Qt::LeftButton) {
    const QPoint at = CellCentre(row, column);
    Press(at.x(), at.y(), button);
  }

  int VisibleMarkers() const {
    int n = 0;
    for (const ui::LineControl* line : window->VrtLine) n += line->Visible() ? 1 : 0;
    return n;
  }

  ScriptedUi ui_;
  int returnsSeen = 0;  // Enter keys the text box itself received
};

}  // namespace q5::test
