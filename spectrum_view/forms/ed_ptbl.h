// The periodic table panel EdPTbl ("Select Elements"), docked in the main window's client area.
//
// A left click on an element makes it the current element of peak identification; the options
// choose the K, L or M series; the buttons add the current line to the list, clear the list and
// step through the elements. A right click shows the intensity table of all eighteen lines of the
// clicked element, with the user's own list set aside meanwhile.
//
// The panel is a child of the main window's client area from the start, with a caption strip of its
// own; it stands at its design place and is kept inside the client area. It exists once
// (EdPTblForm()): made hidden on its first use, "&Elem" shows it, "&OK" hides it and shut-down
// unloads it with the other windows. It stands where it would stand had the main window made it as
// it was first on the screen (EdPTbl_PlaceFromNow).
#pragma once

#include <QFrame>

#include <array>
#include <cstdint>
#include <string>

#include "platform/ui/form.h"

class QLabel;
class QPushButton;
class QRadioButton;

namespace q5::ui {
class PictureBox;
}  // namespace q5::ui

namespace q5::viewforms {

class EdPTbl : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kClientWidthTwips = 5295;
  static constexpr int kClientHeightTwips = 2100;
  // The design place inside the main window's client area.
  static constexpr int kLeftTwips = 3720;
  static constexpr int kTopTwips = 2610;
  // One cell of the table in twips, before the conversion to the panel's pixels.
  static constexpr double kCellWidthTwips = 285.0;
  static constexpr double kCellHeightTwips = 225.0;

  explicit EdPTbl(QWidget* parent = nullptr);

  // The cell size (its design twips at the panel's scale), the design place, the table painted.
  void Form_Load();
  // The table: each block's raised grid (white upper and left inner edges, grey lower and right
  // ones, black borders) and the symbols of the elements the energy table has.
  void Form_Paint();
  // A press on a cell draws it pressed; the left button makes its element current, the right one
  // shows the intensity table for the element's eighteen lines (then restores everything and
  // draws the cell raised). Buttons as the system numbers them (1 left, 2 right); x, y in pixels.
  void Form_MouseDown(int button, int shift, double x, double y);
  // Draws the pressed cell raised again.
  void Form_MouseUp(int button, int shift, double x, double y);
  // The user chose series index (0 K, 1 L, 2 M): the current line becomes the series' first line.
  void OptKLM_Click(int index);
  // 0 "&Clear All", 1 "&Add", 2 "Z-", 3 "Z+" (the steps stop at beryllium and at the table's end).
  void CmdPkID_Click(int index);
  // The focus back to the main window; the panel hides.
  void cmdOK_Click();
  // Enter and Escape: "&OK" is the panel's default and cancel button (a focused button takes Enter).
  void Form_Key(int keyCode);
  // The element-line windows are no longer highlighted; peak identification stays on only while
  // the tool bar shows.
  void Form_Unload();
  // The series of the name (its third character: "L" 1, "M" 2, else 0) is selected; the name goes
  // into the peak-identification text and, with the current atomic number, into the label
  // ("FeKa1 - 26"; an empty name empties it).
  void UpdateElementName_AtomicNumber(const std::string& strText);

  // Keeps the panel inside its parent (the main window's client area), or inside a room of that
  // size at its top left.
  void KeepInside();
  void KeepInside(QSize room);

  // One cell in the panel's pixels.
  double CellWidth() const { return cellWidth_; }
  double Scale() const { return scale_; }
  double CellHeight() const { return cellHeight_; }
  // The surface the table is painted on and clicked: the panel's client area, in pixels.
  ui::PictureBox* Surface() const { return surface_; }

  QLabel* LabName = nullptr;
  std::array<QRadioButton*, 3> OptKLM{};
  std::array<QPushButton*, 4> CmdPkID{};
  QPushButton* cmdOK = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The option of a series from code: its click runs when the option changes, and then keeps a
  // current line of that series as it is.
  void OptKLM_Select(int index);
  void OptKLM_Apply(int index, bool keepLineOfSeries);
  int SelectedOption() const;
  void Cell_DrawPressed(double cx, double cy);
  void Cell_DrawRaised(double cx, double cy);
  void ElementList_ShowIntensities(std::int16_t z);

  QLabel* caption_ = nullptr;
  ui::PictureBox* surface_ = nullptr;
  // The panel's pixels per design pixel (twips / 15): the forms' scale, or more where the cells
  // need it for their symbols.
  double scale_ = 1.0;
  double cellWidth_ = kCellWidthTwips / 15.0;
  double cellHeight_ = kCellHeightTwips / 15.0;
  int pressed_ = 0;
  double pressedX_ = 0.0;
  double pressedY_ = 0.0;
};

// The one periodic table panel, made as a child of the main window's client area when first used.
ui::FormSlot<EdPTbl>& EdPTblForm();

// The panel's place counts from now: when it is made later, it stands where it would stand had it
// been made now and kept inside the main window's client area through every size since. Without
// effect while the panel is loaded.
void EdPTbl_PlaceFromNow();
// Shows the panel, modeless (loaded first when it is not).
void EdPTbl_Show();
void EdPTbl_Hide();
bool EdPTbl_Visible();
void EdPTbl_Unload();
// Shows the name of the current line (an empty name clears it and selects the K series); loads the
// panel hidden first when it is not loaded.
void UpdateElementName_AtomicNumber(const std::string& name);

}  // namespace q5::viewforms
