// The overlay panel EdVisl ("Spectrum Overlay"): a small panel docked over the right part of the
// spectrum with which the user copies spectrum A into slot B, adds B to A or takes it away, empties
// B and normalises the two drawn spectra at the cursor.
//
// The panel lives inside the main window's client area, above the spectrum: it moves with the main
// window and leaves it usable. It exists once (EdVislForm()); shut-down unloads it with the other
// windows.
#pragma once

#include <QFrame>

#include <array>

#include "platform/ui/form.h"

class QLabel;
class QPushButton;

namespace q5::viewforms {

class EdVisl : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kClientWidthTwips = 1695;
  static constexpr int kClientHeightTwips = 2040;
  // The panel's place: this far left of the main window's right edge, this far below its top.
  static constexpr int kRightOffsetTwips = 2100;
  static constexpr int kTopTwips = 500;

  explicit EdVisl(QWidget* parent = nullptr);

  // Placed over the main window's right part; the move button only while "A" is chosen; redraw.
  void Form_Load();
  // Leaving the overlay panel: the slot follows the selector, the normalisation ends, redraw.
  void Form_Unload();
  // 1 switches the normalisation, 2 moves A into B; other indexes do nothing.
  void CmdMem_Click(int index);
  // 1 closes the panel, 3 empties B, 4 adds B to A, 5 takes B from A; other indexes do nothing.
  void CmdPrst_Click(int index);

  // The panel's client area, in which the buttons stand at their design places.
  QWidget* Client() const { return client_; }

  // Buttons by index, as the panel's two button arrays number them (unused indexes stay null).
  std::array<QPushButton*, 6> CmdPrst{};
  std::array<QPushButton*, 3> CmdMem{};

 private:
  void OverlayDisplay_Update();
  // Chooses a selector entry from code: the overlay click runs once, whether or not it changed.
  void OverlaySelector_Choose(int index);

  QLabel* caption_ = nullptr;
  QWidget* client_ = nullptr;
};

// The one overlay panel, made as a child of the main window's client area when first used.
ui::FormSlot<EdVisl>& EdVislForm();

}  // namespace q5::viewforms
