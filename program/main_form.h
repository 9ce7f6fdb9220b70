// The main window as the program's modules see it. The modules (settings, spectrum utilities, the
// view services) change the main window's controls only through this interface; QvPilot implements
// it, and tests install a recording fake. Names follow the controls they reach.
#pragma once

#include <cstdint>
#include <string>

#include "program/globals.h"
#include "program/spectrum_picture.h"

namespace q5::app {

class MainForm {
 public:
  virtual ~MainForm() = default;

  // Status bars (setter rules of the main window: an empty text hides the panel).
  virtual void UpdateStatusBar1_Set(const std::string& key, const std::string& text) = 0;
  virtual void UpdateStatusBar2_Set(const std::string& key, const std::string& text) = 0;

  // Menu items by their name ("mnuZELTimes2", or "MnComm(0)" for item 0 of a control array).
  virtual void SetMenuChecked(const std::string& item, bool checked) = 0;
  virtual void SetMenuCaption(const std::string& item, const std::string& caption) = 0;
  virtual void SetMenuVisible(const std::string& item, bool visible) = 0;
  virtual void SetMenuEnabled(const std::string& item, bool enabled) = 0;

  // The baud-rate menu: puts the check mark on item index and makes it gBaudIndex.
  virtual void MnBaudRate_Click(std::int16_t index) = 0;

  // The Sort and Conc menus for the kind of the loaded evaluation file: -1 none, 0 calibration
  // (CFZ), 1 sort file (SRZ), 2 match library (PMZ); sets gSortMenuOn and, for a file, gBaseName.
  virtual void UpdateMenuBar_SortConc(std::int32_t enumState) = 0;

  // The spectrum picture's font.
  virtual void SetSpectrumFont(const DisplayFont& font) = 0;
  // Border colour of the cursor line CurLine (RGB, red in the low byte).
  virtual void SetCursorLineColor(std::int32_t rgb) = 0;

  // The lab text box TxtLab (shows the spectrum name) and the tube label DLab1.
  virtual void SetLabText(const std::string& text) = 0;
  virtual void SetTubeLabel(const std::string& text) = 0;

  // The element-line selector CmbEmList.
  virtual void EmListClear() = 0;
  virtual void EmListAddItem(const std::string& text) = 0;

  // The overlay selector comboboxOverLay: its list index (0 "A", 1 "B", 2 "A/B", 3 "B/A").
  virtual std::int16_t OverlayListIndex() const = 0;

  // The spectrum view's drawing: the full redraw of the spectrum picture (EdsSpect), the same with
  // the cursor readout after it (ReDrawSpct), and the marker lines, grid and energy scale alone
  // (Spectrum_DrawGrid).
  virtual void EdsSpect() = 0;
  virtual void ReDrawSpct() = 0;
  virtual void Spectrum_DrawGrid() = 0;
  // The forced repaint of the main window: its paint handler lays out the picture boxes, then
  // redraws the spectrum.
  virtual void Refresh() = 0;
  // The gain images: gain doubled (at most 256) or halved (at least 0.1), redrawn when it changed.
  virtual void Sp2Up_Click() = 0;
  virtual void Sp3Down_Click() = 0;
  // The focus goes to the spectrum picture PicSpec.
  virtual void PicSpec_SetFocus() = 0;
  // Whether a menu item (by name, "M1Conc") is enabled.
  virtual bool MenuEnabled(const std::string& item) const = 0;

  // The spectrum picture for the drawers that draw in its plot scale; null while there is none.
  virtual SpectrumPicture* SpecPicture() = 0;

  // The instrument-name label LabWait.
  virtual void SetInstNameLabel(const std::string& text) = 0;
  // Visibility of the Stop button (a test runs while it shows) and of the second status bar.
  virtual bool CmdStopVisible() const = 0;
  virtual bool StatusBar2Visible() const = 0;

  // The screen's mouse pointer (VB values: 0 default, 11 hourglass).
  virtual void SetMousePointer(std::int16_t pointer) = 0;
  virtual std::int16_t MousePointer() const = 0;
};

// The main window in force; null until one is installed. The caller keeps it alive while installed.
void SetMainForm(MainForm* form);
MainForm* CurrentMainForm();

}  // namespace q5::app
