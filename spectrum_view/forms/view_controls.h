// The main window's controls that the spectrum view draws on and listens to. The main window makes
// them and hands them over once, at creation (as it installs itself as the main form); the view
// never reaches the main window's class.
#pragma once

#include <array>

class QComboBox;
class QLineEdit;
class QPixmap;
class QToolButton;
class QWidget;

namespace q5::ui {
class LineControl;
class PictureBox;
}  // namespace q5::ui

namespace q5::viewforms {

inline constexpr int kMarkerLines = 10;  // VrtLine(0) .. VrtLine(9)
inline constexpr int kToolImages = 12;   // ZImg1(0) .. ZImg1(11)

struct ViewControls {
  QWidget* mainWindow = nullptr;  // owner of the view's windows
  QWidget* client = nullptr;      // the main window's client area (docked panels live here)
  ui::PictureBox* PicSpec = nullptr;
  ui::PictureBox* PicScale = nullptr;
  ui::PictureBox* ZPictool = nullptr;
  ui::LineControl* CurLine = nullptr;                    // the cursor line in PicSpec
  ui::LineControl* ScaleLine = nullptr;                  // the cursor tick in PicScale
  std::array<ui::LineControl*, kMarkerLines> VrtLine{};  // peak-identification markers in PicSpec
  ui::PictureBox* PicPkId = nullptr;                     // the peak-identification bar inside PicSpec
  QLineEdit* TxtPkId = nullptr;                          // its text
  QComboBox* comboboxOverLay = nullptr;
  QToolButton* Sp0Home = nullptr;
  QToolButton* Sp2Up = nullptr;
  QToolButton* Sp3Down = nullptr;
  QToolButton* Sp4Cmp = nullptr;
  QToolButton* Sp5Exp = nullptr;
  // The tool images' released and pressed pictures: Sp0Home 0/1, Sp2Up 4/5, Sp3Down 6/7, Sp4Cmp
  // 8/9, Sp5Exp 10/11 (2 and 3 unused).
  std::array<const QPixmap*, kToolImages> ZImg1{};
};

// The controls in force; null until installed. The caller keeps them alive while installed.
void SetViewControls(const ViewControls* controls);
const ViewControls* CurrentViewControls();
// The spectrum picture of the installed controls; null without them.
ui::PictureBox* CurrentPicSpec();
// The owner of the view's windows and the client area its docked panels live in; null without the
// controls.
QWidget* ViewOwner();
QWidget* ViewDockParent();

}  // namespace q5::viewforms
