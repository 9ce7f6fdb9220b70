// The main window QvPilot: its controls and menus under the names the program gives them, the two
// keyed status bars and their setters, the switches of buttons and menus between connected, idle and
// running, the layout of the spectrum area, the processing check marks and the four timers.
//
// What the controls do belongs to the procedures that own them: the start-up installs the timer and
// unload hooks, the other procedures connect to the controls, which are public under their names.
// Program state lives in the program-wide variables (program/globals.h); the window keeps
// only its form-level variables.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/ui/line_control.h"
#include "platform/ui/menu_table.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/timer.h"
#include "program/main_form.h"
#include "spectrum_view/forms/view_controls.h"

namespace q5::app {

// The menu rows of QvPilot in menu order, with their captions and their state after load.
std::span<const ui::MenuEntry> QvPilotMenuTable();

// Panel keys of the two status bars, left to right.
std::vector<std::string> StatusBar1Keys();
std::vector<std::string> StatusBar2Keys();

class QvPilot : public QMainWindow, public core::MainForm {
  Q_OBJECT

 public:
  static constexpr int kMinWidthTwips = 8000;
  static constexpr int kMinHeightTwips = 3500;
  // ZPictool and PicScale reach this far past the right edge of PicSpec.
  static constexpr int kToolStripOverhangTwips = 30;

  // Makes the window hidden with every control and menu in its state after load, and installs it
  // as the program's main form (until it is destroyed).
  explicit QvPilot(QWidget* parent = nullptr);
  ~QvPilot() override;

  // --- MainForm -------------------------------------------------------------------------------
  // Status bar 1: nothing while the mouse button is held on the spectrum; "RunSec" is drawn as a
  // picture while a test runs. Both bars hide a panel whose text is empty.
  void UpdateStatusBar1_Set(const std::string& strIndex, const std::string& strString) override;
  void UpdateStatusBar2_Set(const std::string& strIndex, const std::string& strString) override;
  void SetMenuChecked(const std::string& item, bool checked) override;
  void SetMenuCaption(const std::string& item, const std::string& caption) override;
  void SetMenuVisible(const std::string& item, bool visible) override;
  void SetMenuEnabled(const std::string& item, bool enabled) override;
  // The check mark moves to item index (0 to 3) and gBaudIndex := index; the port takes the rate
  // when a test starts. Another index: std::out_of_range, nothing changes.
  void MnBaudRate_Click(std::int16_t index) override;
  void UpdateMenuBar_SortConc(std::int32_t enumState) override;
  void SetSpectrumFont(const core::DisplayFont& font) override;
  void SetCursorLineColor(std::int32_t rgb) override;
  // While paints are held the labels and the status bars show their last texts when they are let
  // go.
  void SetLabText(const std::string& text) override;
  void SetTubeLabel(const std::string& text) override;
  void EmListClear() override;
  void EmListAddItem(const std::string& text) override;
  std::int16_t OverlayListIndex() const override;
  void SetOverlayListIndex(std::int16_t index) override;
  // The spectrum view's drawing on PicSpec and PicScale.
  void EdsSpect() override;
  void ReDrawSpct() override;
  void Spectrum_DrawGrid() override;
  // The forced repaint: layout of the picture boxes, then the redraw (Form_Paint).
  void Refresh() override;
  void SetPaintsHeld(bool held) override;
  void Sp2Up_Click() override;
  void Sp3Down_Click() override;
  void PicSpec_SetFocus() override;
  bool MenuEnabled(const std::string& item) const override;
  bool MenuChecked(const std::string& item) const override;
  bool MenuVisible(const std::string& item) const override;
  core::SpectrumPicture* SpecPicture() override;
  void SetInstNameLabel(const std::string& text) override;
  bool CmdStopVisible() const override;
  // The Stop button's own Enabled, whatever a disabled window shows.
  bool CmdStopEnabled() const override;
  // The Stop button's action: runs cmdStopHook (nothing while none is installed).
  void cmdStop_Click() override;
  bool StatusBar2Visible() const override;
  void SetStatusBar2Visible(bool visible) override;
  // Pointer numbers of the program (0 default, 11 hourglass, ...); another number:
  // std::invalid_argument. While paints are held the pointer changes with them: the one last asked
  // for shows when they are let go.
  void SetMousePointer(std::int16_t pointer) override;
  std::int16_t MousePointer() const override;
  // Peak identification: the marker lines, the bar and its controls, the spectrum picture's own
  // pointer (an unknown number: std::invalid_argument), the periodic table panel.
  void SetMarkerLine(int index, double x1, double y1, double x2, double y2) override;
  void SetMarkerLineColor(int index, std::int32_t rgb) override;
  void SetMarkerLineVisible(int index, bool visible) override;
  std::string PkIdText() const override;
  void SetPkIdText(const std::string& text) override;
  void SetDelEnabled(bool enabled) override;
  bool DelEnabled() const override;
  void SetElemEnabled(bool enabled) override;
  bool ElemEnabled() const override;
  std::int32_t EmListCount() const override;
  std::string EmListItem(std::int32_t index) const override;
  std::int32_t EmListIndex() const override;
  void EmListSelect(std::int32_t index) override;
  void EmListRemoveItem(std::int32_t index) override;
  bool PkIdBarVisible() const override;
  void SetPkIdBarVisible(bool visible) override;
  void SetSpecMousePointer(std::int16_t pointer) override;
  std::int16_t SpecMousePointer() const override;
  void UpdateElementName_AtomicNumber(const std::string& name) override;
  bool PeriodicTableVisible() const override;
  void PeriodicTableShow() override;
  void PeriodicTableHide() override;
  // The measurement's window: Enabled and caption, the three timers by name, the buttons and
  // connection images by name (another name: std::out_of_range).
  void SetFormEnabled(bool enabled) override;
  bool FormEnabled() const override;
  void SetCaption(const std::string& caption) override;
  std::string Caption() const override;
  void SetTimerInterval(const std::string& timer, int ms) override;
  int TimerInterval(const std::string& timer) const override;
  void SetTimerEnabled(const std::string& timer, bool enabled) override;
  bool TimerEnabled(const std::string& timer) const override;
  bool ControlVisible(const std::string& control) const override;
  bool ControlEnabled(const std::string& control) const override;
  void SetControlEnabled(const std::string& control, bool enabled) override;
  void SetToolTip(const std::string& control, const std::string& text) override;
  std::string ToolTip(const std::string& control) const override;
  // Unloads the loaded window of that name (the form registry's name, "EdVisl").
  void UnloadWindow(const std::string& name) override;
  // The set-up through the dialogs in force, then the end of the printer's document.
  void PrinterSetup() override;

  // The evaluation's lists IntList and SampleList (qv_pilot_eval_lists.cpp).
  void SetListBoxText(const std::string& box, const std::string& text) override;
  std::string ListBoxText(const std::string& box) const override;
  void SetListBoxVisible(const std::string& box, bool visible) override;
  bool ListBoxVisible(const std::string& box) const override;
  void SetListBoxHeight(const std::string& box, int twips) override;
  int ListBoxHeight(const std::string& box) const override;

  // --- public members of the window -----------------------------------------------------------
  // strText centred at the top of the panel keyed strPanel, as the panel's picture; the panel's text
  // is cleared.
  void PanelText(ui::KeyedStatusBar& xStatusBar, const std::string& strPanel, const std::string& strText);
  // lMem := indexes 0 .. gNumChannels + 1, all zero.
  void ResizeMem(std::vector<std::int32_t>& lMem);
  // Check mark of MnFPProcess(i) exactly when bit i of gProcFlags is set, i = 0 .. gNumProcOptions.
  void UpdateFPProcessSpectrum_MenuItems() override;
  void Form_Resize() override;
  void Form_Paint();
  // While held (the load holds it), the window's refreshes lay it out but leave the spectrum
  // undrawn: the window draws it once as it shows, at the size it shows in. Let go, a window already
  // shown draws what waits at once.
  void HoldSpectrumDrawing(bool held);

  // The least size the window keeps (pixels, menu bar included): every command of the top row, the
  // tube label with its longest text, and status bars whose panels are whole.
  QSize MinimumWindowSize() const;
  // The first size for a design rectangle in twips: the rectangle in the installed font's
  // proportions, and wide enough for the command row with the longest tube label and for the
  // shown panels of status bar 1 in one row.
  QSize FirstWindowSize(int widthTwips, int heightTwips) const;

  // State switches of the connect, start and stop procedures.
  void Menus_EnableAcquisition(bool b) override;
  void Connection_ShowState(bool b) override;  // True = connected
  void Buttons_SetIdle(bool b) override;       // True = idle, False = a test runs
  // Start enabled where it shows and no link exchange is under way.
  void StartButton_Refresh();

  // Timer handlers: each runs its hook (nothing while none is installed).
  void SyncTimer_Timer();
  void CpsTime1_Timer();
  void timerOpenPort_Timer();

  // Hooks the start-up installs: the packet poll, the housekeeping tick, the delayed connect, and
  // the window's unload (set cancel to keep the window; none installed lets it close).
  std::function<void()> syncTimerHook;
  std::function<void()> cpsTime1Hook;
  std::function<void()> timerOpenPortHook;
  std::function<void(bool& cancel)> unloadHook;
  // The measurement's stop, which every caller of cmdStop_Click reaches.
  std::function<void()> cmdStopHook;

  // Form-level variables (the measurement keeps its own, acquisition/acquisition_state.h).
  // (The hidden-mode word's position is kept with the menu commands, files::MenuForm().)
  bool mFormLoaded = false;  // the load has finished; the overlay click acts from then on

  // --- controls, under their names ------------------------------------------------------------
  ui::PictureBox* PicSpec = nullptr;
  ui::PictureBox* PicScale = nullptr;
  ui::PictureBox* ZPictool = nullptr;
  ui::PictureBox* picPanel = nullptr;
  ui::LineControl* CurLine = nullptr;
  ui::LineControl* ScaleLine = nullptr;
  std::array<ui::LineControl*, 10> VrtLine{};
  // The experimental evaluation's read-only lists over the spectrum picture, hidden until shown;
  // null until the evaluation first uses them.
  QPlainTextEdit* IntList = nullptr;
  QPlainTextEdit* SampleList = nullptr;
  void CreateEvaluationLists();
  // The shown lists side by side from the picture's right edge, IntList rightmost.
  void PlaceEvaluationLists();
  // The list of that name (IntList or SampleList), null while the lists are not made.
  QPlainTextEdit* ListBox(const std::string& box) const;
  // The same, making both lists first when they are not made yet.
  QPlainTextEdit* ListBoxMade(const std::string& box);
  // The peak-identification bar and its controls.
  ui::PictureBox* PicPkId = nullptr;
  QLabel* LabPkId = nullptr;
  ui::LineControl* ZPkIDLine = nullptr;
  // 0 "&Auto", 1 "&Add", 2 "&Clear All", 3 "&Del", 4 "Z-", 5 "Z+", 6 "&R", 7 "&M".
  std::array<QPushButton*, 8> CmdPkID{};
  QPushButton* CmdPTbl = nullptr;
  QLineEdit* TxtPkId = nullptr;
  QLabel* ZLabPkID = nullptr;
  QComboBox* CmbEmList = nullptr;
  QComboBox* comboboxOverLay = nullptr;
  QToolButton* Sp0Home = nullptr;
  QToolButton* Sp2Up = nullptr;
  QToolButton* Sp3Down = nullptr;
  QToolButton* Sp4Cmp = nullptr;
  QToolButton* Sp5Exp = nullptr;
  // The tool images' released and pressed pictures (Sp0Home 0/1, Sp2Up 4/5, Sp3Down 6/7, Sp4Cmp
  // 8/9, Sp5Exp 10/11); 2 and 3 are empty.
  std::array<QPixmap, viewforms::kToolImages> ZImg1;
  QPushButton* cmdStart = nullptr;
  QPushButton* cmdStop = nullptr;
  QPushButton* CmdClear = nullptr;
  // Images that take a click (connect, disconnect): flat buttons showing only their picture.
  QToolButton* imgNotConnected = nullptr;
  QToolButton* imgConnected = nullptr;
  QLineEdit* TxtLab = nullptr;
  QLabel* LabWait = nullptr;
  QLabel* DLab1 = nullptr;
  ui::KeyedStatusBar* statusbarMain1 = nullptr;
  // The experimental evaluation's status bar, hidden until that is unlocked: made on first use.
  ui::KeyedStatusBar& StatusBarMain2();
  ui::VbTimer* SyncTimer = nullptr;
  ui::VbTimer* CpsTime1 = nullptr;
  ui::VbTimer* timerOpenPort = nullptr;
  ui::VbTimer* timerTubeScript = nullptr;

  // The menus, by item name ("MnExit", "MnComm(0)").
  ui::MenuTable& Menus() { return *menus_; }
  const ui::MenuTable& Menus() const { return *menus_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  // The peak-identification bar's controls at their places on PicPkId.
  void CreatePeakIdBar();
  void CreateTimers();
  // A frame drawn round the control while it has the keys, for a control that shows none itself.
  static void AddFocusFrame(QWidget* control);
  ui::VbTimer& TimerNamed(const std::string& timer) const;
  QWidget& ControlNamed(const std::string& control) const;
  // The status bars sit at the bottom of the client area, bar 2 below bar 1; a hidden bar leaves
  // its room to the other.
  void PlaceStatusBars();
  // A new bar's panels hidden and as wide as their longest texts, its changes of height followed.
  void PrepareStatusBar(ui::KeyedStatusBar& bar);
  // The paint layout: PicScale right above status bar 1, PicSpec down to PicScale and across the
  // window, the tool strip and the scale strip as wide as PicSpec and a little more.
  void LayOutSpectrumArea();
  // The command row at the widths its texts need, the tube label after it (or on a row of its own
  // when the window is too narrow for its longest text), and the tool strip under them.
  void LayOutCommandRow();
  int TubeLabelWidthNeeded() const;

  ui::KeyedStatusBar* statusbarMain2_ = nullptr;  // null until made
  // The control that had the keys when the window was last disabled (null once they went back).
  QPointer<QWidget> keysBeforeDisabled_;
  QWidget* client_ = nullptr;
  viewforms::ViewControls viewControls_;
  std::unique_ptr<core::SpectrumPicture> specPicture_;
  bool enforcingMinimum_ = false;
  bool drawingHeld_ = false;  // HoldSpectrumDrawing
  bool drawingDue_ = false;   // a refresh left the spectrum undrawn
  std::unique_ptr<ui::MenuTable> menus_;
  // The status bars' setters without their guards: the panel's text, or its picture while a test
  // runs (acquiring), and its visibility.
  void ShowStatusBar1(const std::string& key, const std::string& text, bool acquiring);
  void ShowStatusBar2(const std::string& key, const std::string& text);

  // While paints are held, what the window would show is kept, not set: each change of a label is
  // announced to an assistive tool, and a run that loads file after file would change them for
  // every file. The last of each is set when the paints are let go.
  struct PanelSet {
    std::string key;
    std::string text;
    bool acquiring = false;
  };
  struct Held {
    std::int16_t pointer = 0;
    std::optional<std::string> labText;
    std::optional<std::string> tubeLabel;
    std::optional<std::string> instName;
    // One entry per panel, in the order they were first set.
    std::vector<PanelSet> bar1;
    std::vector<PanelSet> bar2;
  };
  std::optional<Held> held_;
};

}  // namespace q5::app
