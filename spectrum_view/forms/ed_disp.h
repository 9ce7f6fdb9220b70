// The display options EdDisp ("Display & Color"): the nine display colours, the element-name font,
// the grid, flood fill, the maximum peak height and the library's line-window width. A fixed modal
// dialog over the main window; it loads afresh at every opening, works on copies, and stores them
// only on OK. The colour and font choosers are the common dialogs of ui::CurrentDialogs().
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>

#include "platform/ui/form.h"
#include "program/globals.h"
#include "spectrum_view/display_options.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace q5::ui {
class PictureBox;
}

namespace q5::viewforms {

class EdDisp : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kClientWidthTwips = 8700;
  static constexpr int kClientHeightTwips = 3300;
  // CmdDisp indexes.
  static constexpr int kFont = 0;
  static constexpr int kCancel = 1;
  static constexpr int kOk = 2;
  static constexpr int kColor = 3;

  // programName: the name the program was started by (the window width is not offered under one).
  explicit EdDisp(std::string programName, QWidget* parent = nullptr);

  // Fills the controls and the working copies from the display settings and the library.
  void Form_Load();
  // Working colour slot := index; "&Font" shows exactly for the element-name slot.
  void Optcolr_Click(int index);
  void Gridopt_Click(int index);
  // Turns "Flood Fill" off (the option cannot be turned off by clicking it).
  void cmdbtnFloodFilleClear_Click();
  // 0 font dialog, 3 colour dialog (both keep the window open), 2 OK, 1 Cancel.
  void CmdDisp_Click(int index);

  QLabel* ZLabel1 = nullptr;
  QLineEdit* TxtPkHt = nullptr;
  QLabel* lblWindowWidthPercent = nullptr;
  QLineEdit* txtWindowWidthPercent = nullptr;
  QRadioButton* opbtnFloodFill = nullptr;
  QPushButton* cmdbtnFloodFilleClear = nullptr;
  QGroupBox* ZFrame1 = nullptr;
  std::array<QRadioButton*, view::kGridOptions> Gridopt{};
  std::array<QPushButton*, 4> CmdDisp{};
  QGroupBox* ZFrame2 = nullptr;
  std::array<QRadioButton*, core::kDisplayItems> Optcolr{};
  std::array<ui::PictureBox*, core::kDisplayItems> Scolor{};
  std::array<QLabel*, 3> lblFont{};  // "Name", "Size", "Bold" (the last one is lblFontBold(2))
  QLineEdit* txtFontName = nullptr;
  QLineEdit* txtFontSize = nullptr;
  QLineEdit* txtFontBold = nullptr;

  // Esc and the window's close button are Cancel.
  void reject() override;

 private:
  void SetFloodFill(bool on);
  void Unload();

  std::string programName_;
  // Working copies, reset at every load.
  std::int16_t gridOption_ = 0;
  std::int16_t colorSlot_ = 0;
  std::array<std::int32_t, core::kDisplayItems> colors_{};
};

// The one display-options dialog, owned by the main window. It takes the program name of the last
// EdDisp_ShowModal.
ui::FormSlot<EdDisp>& EdDispForm();
// Loads the dialog for a program started as programName and shows it modally; returns once it is
// closed (and unloaded).
void EdDisp_ShowModal(const std::string& programName);

}  // namespace q5::viewforms
