// The main window as the program's modules see it. The modules (settings, spectrum utilities, the
// view services) change the main window's controls only through this interface; QvPilot implements
// it, and tests install a recording fake. Names follow the controls they reach.
#pragma once

#include <cstdint>
#include <string>

#include "program/globals.h"
#include "program/spectrum_picture.h"

namespace q5::core {

// The first status bar's panel of the standing notice (why an order or a run ended without its file).
inline constexpr char kNoticePanel[] = "Notice";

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
  // Selects that list index without running the selector's click (the caller runs it).
  virtual void SetOverlayListIndex(std::int16_t index) = 0;

  // The spectrum view's drawing: the full redraw of the spectrum picture (EdsSpect), the same with
  // the cursor readout after it (ReDrawSpct), and the marker lines, grid and energy scale alone
  // (Spectrum_DrawGrid).
  virtual void EdsSpect() = 0;
  virtual void ReDrawSpct() = 0;
  virtual void Spectrum_DrawGrid() = 0;
  // The forced repaint of the main window: its paint handler lays out the picture boxes, then
  // redraws the spectrum.
  virtual void Refresh() = 0;
  // While held, the window paints nothing of what changed (texts, pictures) until it is let go,
  // and then paints all of it at once. For runs that change the window faster than anybody can
  // look at it; the window's events are still handled meanwhile.
  virtual void SetPaintsHeld(bool held) { static_cast<void>(held); }
  // The gain images: gain doubled (at most 256) or halved (at least 0.1), redrawn when it changed.
  virtual void Sp2Up_Click() = 0;
  virtual void Sp3Down_Click() = 0;
  // The focus goes to the spectrum picture PicSpec.
  virtual void PicSpec_SetFocus() = 0;
  // Whether a menu item (by name, "M1Conc") is enabled.
  virtual bool MenuEnabled(const std::string& item) const = 0;
  // Whether a menu item (by name, "mnuZELExtActuals") carries its check mark.
  virtual bool MenuChecked(const std::string& item) const = 0;
  // Whether a menu item (by name, "M1Qrt7") is visible, as the program last set it.
  virtual bool MenuVisible(const std::string& item) const = 0;

  // The spectrum picture for the drawers that draw in its plot scale; null while there is none.
  virtual SpectrumPicture* SpecPicture() = 0;

  // The instrument-name label LabWait.
  virtual void SetInstNameLabel(const std::string& text) = 0;
  // Visibility of the Stop button (a test runs while it shows) and of the second status bar.
  virtual bool CmdStopVisible() const = 0;
  // The Stop button's own Enabled (an acquisition is running while it is enabled) and its action,
  // the one stop of the program for every caller (a load, a dialog that must not open over a run).
  virtual bool CmdStopEnabled() const = 0;
  virtual void cmdStop_Click() = 0;
  virtual bool StatusBar2Visible() const = 0;
  // Shows or hides the second status bar; the bars keep to the bottom edge.
  virtual void SetStatusBar2Visible(bool visible) = 0;
  // The window laid out again at its size (its resize handler): the spectrum area takes the room
  // left by the status bars and the view shows the full range again.
  virtual void Form_Resize() = 0;

  // The screen's mouse pointer (VB values: 0 default, 11 hourglass).
  virtual void SetMousePointer(std::int16_t pointer) = 0;
  virtual std::int16_t MousePointer() const = 0;

  // --- peak identification ---------------------------------------------------------------------
  // The marker lines VrtLine(0) to VrtLine(9) on the spectrum picture: end points in its plot scale
  // (x the pixel column, y the count), border colour (RGB), visibility. Another index is ignored.
  virtual void SetMarkerLine(int index, double x1, double y1, double x2, double y2) = 0;
  virtual void SetMarkerLineColor(int index, std::int32_t rgb) = 0;
  virtual void SetMarkerLineVisible(int index, bool visible) = 0;
  // The peak-identification text TxtPkId. Writing it runs no handler: the caller runs the text's
  // change action where the chain asks for it (view::TxtPkId_SetText does both).
  virtual std::string PkIdText() const = 0;
  virtual void SetPkIdText(const std::string& text) = 0;
  // The bar's "&Del" (CmdPkID(3)) and "&Elem" (CmdPTbl) buttons.
  virtual void SetDelEnabled(bool enabled) = 0;
  virtual bool DelEnabled() const = 0;
  virtual void SetElemEnabled(bool enabled) = 0;
  virtual bool ElemEnabled() const = 0;
  // The element-line selector CmbEmList beyond clearing and adding: its item count, the text of
  // item i ("" for no item), the selected item (-1 none), selecting an item and removing one. Code
  // that selects runs the selector's click itself; an index that is no item changes nothing.
  virtual std::int32_t EmListCount() const = 0;
  virtual std::string EmListItem(std::int32_t index) const = 0;
  virtual std::int32_t EmListIndex() const = 0;
  virtual void EmListSelect(std::int32_t index) = 0;
  virtual void EmListRemoveItem(std::int32_t index) = 0;
  // The peak-identification bar PicPkId.
  virtual bool PkIdBarVisible() const = 0;
  virtual void SetPkIdBarVisible(bool visible) = 0;
  // The spectrum picture's own mouse pointer (pointer numbers as SetMousePointer; 5 the four-way
  // move pointer).
  virtual void SetSpecMousePointer(std::int16_t pointer) = 0;
  virtual std::int16_t SpecMousePointer() const = 0;
  // The periodic table panel: its element name (the name of the current line, or empty), which also
  // selects its series option and writes the peak-identification text; whether it shows; showing it
  // (modeless, loaded first when it is not) and hiding it.
  virtual void UpdateElementName_AtomicNumber(const std::string& name) = 0;
  virtual bool PeriodicTableVisible() const = 0;
  virtual void PeriodicTableShow() = 0;
  virtual void PeriodicTableHide() = 0;

  // --- measurement --------------------------------------------------------------------------
  // The window's own Enabled (False while connecting and disconnecting: no menu or button takes
  // input, timers go on) and its caption.
  virtual void SetFormEnabled(bool enabled) = 0;
  virtual bool FormEnabled() const = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual std::string Caption() const = 0;
  // The window's timers by name ("SyncTimer", "CpsTime1", "timerOpenPort"): Interval in ms (0 is
  // off whatever Enabled says) and Enabled. A new interval or switching on starts a full interval.
  virtual void SetTimerInterval(const std::string& timer, int ms) = 0;
  virtual int TimerInterval(const std::string& timer) const = 0;
  virtual void SetTimerEnabled(const std::string& timer, bool enabled) = 0;
  virtual bool TimerEnabled(const std::string& timer) const = 0;
  // Controls of the measurement by name: the buttons "cmdStart", "cmdStop", "CmdClear" and the
  // connection images "imgNotConnected", "imgConnected" (their own Visible and Enabled, and the
  // images' tool tips).
  virtual bool ControlVisible(const std::string& control) const = 0;
  virtual bool ControlEnabled(const std::string& control) const = 0;
  virtual void SetControlEnabled(const std::string& control, bool enabled) = 0;
  virtual void SetToolTip(const std::string& control, const std::string& text) = 0;
  virtual std::string ToolTip(const std::string& control) const = 0;
  // The state switches: the run menus and the tube and baud menus while connected; the connection
  // images and the Start button (True = connected); Start or Stop (True = idle).
  virtual void Menus_EnableAcquisition(bool b) = 0;
  virtual void Connection_ShowState(bool b) = 0;
  virtual void Buttons_SetIdle(bool b) = 0;

  // --- experimental evaluation ------------------------------------------------------------------
  // The read-only multi-line text boxes "IntList" (intensities) and "SampleList" (nearest samples)
  // over the spectrum area: their text (lines end in CR LF, shown as lines), whether they show, and
  // their height in twips. Another name is ignored (text "", hidden, height 0).
  virtual void SetListBoxText(const std::string& box, const std::string& text) = 0;
  virtual std::string ListBoxText(const std::string& box) const = 0;
  virtual void SetListBoxVisible(const std::string& box, bool visible) = 0;
  virtual bool ListBoxVisible(const std::string& box) const = 0;
  virtual void SetListBoxHeight(const std::string& box, int twips) = 0;
  virtual int ListBoxHeight(const std::string& box) const = 0;
  // The check marks of the processing menu items MnFPProcess(0..5) from gProcFlags.
  virtual void UpdateFPProcessSpectrum_MenuItems() = 0;

  // Unloads the window of that name ("EdVisl") when it is loaded; nothing otherwise.
  virtual void UnloadWindow(const std::string& name) = 0;
  // The printer set-up dialog; a cancelled or failed dialog changes nothing. Then the printer's
  // current document ends.
  virtual void PrinterSetup() = 0;
};

// The main window in force; null until one is installed. The caller keeps it alive while installed.
void SetMainForm(MainForm* form);
MainForm* CurrentMainForm();

}  // namespace q5::core
