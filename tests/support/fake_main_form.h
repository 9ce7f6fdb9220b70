// A main window that records what the modules ask of it, for tests of the Qt-free modules.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "program/main_form.h"
#include "tests/support/recording_picture.h"

namespace q5::test {

// Each override stores what it is told in a public field, map or counter that a test reads back,
// and each getter answers from the same storage. Setters create map entries through operator[],
// while getters look names up with find, so a menu, control, list box or timer that was never set
// reads as false, empty or zero.
class FakeMainForm : public core::MainForm {
 public:
  // The registration is global. A second instance replaces the first, and destroying either one
  // sets the main form to null.
  FakeMainForm() { core::SetMainForm(this); }
  ~FakeMainForm() override { core::SetMainForm(nullptr); }

  // The defaults of true apply only once a setter has created the entry. An item no call has
  // touched still reads as not visible and not enabled, because the getters find nothing.
  struct MenuState {
    std::string caption;
    bool checked = false;
    bool visible = true;
    bool enabled = true;
  };

  void UpdateStatusBar1_Set(const std::string& key, const std::string& text) override { bar1[key] = text; }
  void UpdateStatusBar2_Set(const std::string& key, const std::string& text) override { bar2[key] = text; }
  void SetMenuChecked(const std::string& item, bool checked) override { menus[item].checked = checked; }
  void SetMenuCaption(const std::string& item, const std::string& caption) override { menus[item].caption = caption; }
  void SetMenuVisible(const std::string& item, bool visible) override { menus[item].visible = visible; }
  void SetMenuEnabled(const std::string& item, bool enabled) override { menus[item].enabled = enabled; }
  // Stores the global baud index and checks exactly one of the four MnBaudRate items. For example,
  // index 3 checks MnBaudRate(3) and unchecks 0 to 2. An index outside 0..3 is still stored and
  // recorded, but leaves all four unchecked.
  void MnBaudRate_Click(std::int16_t index) override {
    core::gBaudIndex = index;
    for (int i = 0; i < 4; ++i) menus["MnBaudRate(" + std::to_string(i) + ")"].checked = (i == index);
    baudClicks.push_back(index);
  }
  void UpdateMenuBar_SortConc(std::int32_t enumState) override { sortConcStates.push_back(enumState); }
  void SetSpectrumFont(const core::DisplayFont& font) override { spectrumFont = font; }
  void SetCursorLineColor(std::int32_t rgb) override { cursorLineColor = rgb; }
  void SetLabText(const std::string& text) override { labText = text; }
  void SetTubeLabel(const std::string& text) override { tubeLabel = text; }
  // Clearing the list also drops the selection to -1, so no stale index outlives its items.
  void EmListClear() override {
    emList.clear();
    emListIndex = -1;
  }
  void EmListAddItem(const std::string& text) override { emList.push_back(text); }
  std::int16_t OverlayListIndex() const override { return overlayIndex; }
  void SetOverlayListIndex(std::int16_t index) override { overlayIndex = index; }
  void EdsSpect() override { ++edsSpects; }
  void ReDrawSpct() override { ++redraws; }
  void Spectrum_DrawGrid() override { ++gridDraws; }
  void Refresh() override { ++refreshes; }
  void SetPaintsHeld(bool held) override { paintsHeld.push_back(held); }
  void Sp2Up_Click() override { ++gainUps; }
  void Sp3Down_Click() override { ++gainDowns; }
  void PicSpec_SetFocus() override { ++focusCalls; }
  core::SpectrumPicture* SpecPicture() override { return &picture; }
  // Answers false for an item no setter has named, even though MenuState defaults to enabled.
  bool MenuEnabled(const std::string& item) const override {
    const auto it = menus.find(item);
    return it != menus.end() && it->second.enabled;
  }
  bool MenuChecked(const std::string& item) const override {
    const auto it = menus.find(item);
    return it != menus.end() && it->second.checked;
  }
  bool MenuVisible(const std::string& item) const override {
    const auto it = menus.find(item);
    return it != menus.end() && it->second.visible;
  }
  void SetInstNameLabel(const std::string& text) override { instNameLabel = text; }
  bool CmdStopVisible() const override { return cmdStopVisible; }
  bool CmdStopEnabled() const override { return cmdStopEnabled; }
  // The stop until the measurement has its own: the run ends and the Stop button hides and goes
  // off. A test may add to it (stopHook runs first) to see what was there when the stop came.
  void cmdStop_Click() override {
    ++stopClicks;
    if (stopAction) {
      stopAction();
      return;
    }
    if (stopHook) stopHook();
    core::gAcquiring = false;
    cmdStopVisible = false;
    cmdStopEnabled = false;
  }
  bool StatusBar2Visible() const override { return statusBar2Visible; }
  void SetStatusBar2Visible(bool visible) override { statusBar2Visible = visible; }
  void Form_Resize() override { ++formResizes; }
  // Every pointer change is also appended to pointerHistory, so a test can see a busy pointer that
  // was later restored.
  void SetMousePointer(std::int16_t pointer) override {
    mousePointer = pointer;
    pointerHistory.push_back(pointer);
  }
  std::int16_t MousePointer() const override { return mousePointer; }

  // Peak identification: the marker lines, the bar's text, buttons and selector, the spectrum
  // picture's pointer and the periodic table, kept as plain values. The periodic table only
  // records the names it is told (the real one also writes them into the text).
  struct MarkerLine {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::int32_t color = 0;
    bool visible = false;
  };
  void SetMarkerLine(int index, double x1, double y1, double x2, double y2) override {
    // An index outside the ten marker slots is ignored without a trace. Colour and visibility are
    // left untouched here.
    if (index < 0 || index >= static_cast<int>(markers.size())) return;
    markers[static_cast<std::size_t>(index)].x1 = x1;
    markers[static_cast<std::size_t>(index)].y1 = y1;
    markers[static_cast<std::size_t>(index)].x2 = x2;
    markers[static_cast<std::size_t>(index)].y2 = y2;
  }
  void SetMarkerLineColor(int index, std::int32_t rgb) override {
    if (index >= 0 && index < static_cast<int>(markers.size())) markers[static_cast<std::size_t>(index)].color = rgb;
  }
  void SetMarkerLineVisible(int index, bool visible) override {
    if (index >= 0 && index < static_cast<int>(markers.size()))
      markers[static_cast<std::size_t>(index)].visible = visible;
  }
  std::string PkIdText() const override { return pkIdText; }
  void SetPkIdText(const std::string& text) override { pkIdText = text; }
  void SetDelEnabled(bool enabled) override { delEnabled = enabled; }
  bool DelEnabled() const override { return delEnabled; }
  void SetElemEnabled(bool enabled) override { elemEnabled = enabled; }
  bool ElemEnabled() const override { return elemEnabled; }
  std::int32_t EmListCount() const override { return static_cast<std::int32_t>(emList.size()); }
  std::string EmListItem(std::int32_t index) const override {
    // An index out of range answers an empty string rather than failing.
    return index >= 0 && index < EmListCount() ? emList[static_cast<std::size_t>(index)] : std::string();
  }
  std::int32_t EmListIndex() const override { return emListIndex; }
  void EmListSelect(std::int32_t index) override {
    // Out-of-range indexes are ignored, so -1 cannot clear the selection here; only EmListClear or
    // removing the selected item does.
    if (index >= 0 && index < EmListCount()) emListIndex = index;
  }
  // Keeps the selection on the same text. With a, b, c and index 2 selected, removing 0 leaves
  // index 1, still c. Removing the selected item sets it to -1, and removing an item after it
  // changes nothing.
  void EmListRemoveItem(std::int32_t index) override {
    if (index < 0 || index >= EmListCount()) return;
    emList.erase(emList.begin() + index);
    if (emListIndex == index) {
      emListIndex = -1;
    } else if (emListIndex > index) {
      --emListIndex;
    }
  }
  bool PkIdBarVisible() const override { return pkIdBarVisible; }
  void SetPkIdBarVisible(bool visible) override { pkIdBarVisible = visible; }
  void SetSpecMousePointer(std::int16_t pointer) override {
    specPointer = pointer;
    specPointerHistory.push_back(pointer);
  }
  std::int16_t SpecMousePointer() const override { return specPointer; }
  void UpdateElementName_AtomicNumber(const std::string& name) override { elementNames.push_back(name); }
  bool PeriodicTableVisible() const override { return tableVisible; }
  void PeriodicTableShow() override { tableVisible = true; }
  void PeriodicTableHide() override { tableVisible = false; }
  void UnloadWindow(const std::string& name) override { unloadedWindows.push_back(name); }

  // The measurement's window: Enabled and caption, timers, buttons and images kept as plain values
  // (the Stop button's in cmdStopVisible and cmdStopEnabled).
  struct TimerState {
    int interval = 0;
    bool enabled = false;
    int starts = 0;  // times a full interval began (a new interval, or switched on)
  };
  struct ControlState {
    bool visible = false;
    bool enabled = false;
    std::string toolTip;
  };
  void SetFormEnabled(bool enabled) override {
    formEnabled = enabled;
    formEnabledHistory.push_back(enabled);
  }
  bool FormEnabled() const override { return formEnabled; }
  void SetCaption(const std::string& text) override {
    caption = text;
    ++captionChanges;
  }
  std::string Caption() const override { return caption; }
  // Counts a new start even when the interval is unchanged or the timer is off. The acquisition
  // fixture compares starts to restart a timer's count from the current virtual time.
  void SetTimerInterval(const std::string& timer, int ms) override {
    timers[timer].interval = ms;
    ++timers[timer].starts;
  }
  int TimerInterval(const std::string& timer) const override {
    const auto it = timers.find(timer);
    return it == timers.end() ? 0 : it->second.interval;
  }
  // Only a switch from off to on counts as a start. Enabling an enabled timer, or disabling one,
  // leaves starts as it was, so the fixture's count keeps running.
  void SetTimerEnabled(const std::string& timer, bool enabled) override {
    TimerState& state = timers[timer];
    if (enabled && !state.enabled) ++state.starts;
    state.enabled = enabled;
  }
  bool TimerEnabled(const std::string& timer) const override {
    const auto it = timers.find(timer);
    return it != timers.end() && it->second.enabled;
  }
  // The Stop button is answered from its own two fields, never from the controls map, matching
  // cmdStop_Click and Buttons_SetIdle.
  bool ControlVisible(const std::string& control) const override {
    if (control == "cmdStop") return cmdStopVisible;
    const auto it = controls.find(control);
    return it != controls.end() && it->second.visible;
  }
  bool ControlEnabled(const std::string& control) const override {
    if (control == "cmdStop") return cmdStopEnabled;
    const auto it = controls.find(control);
    return it != controls.end() && it->second.enabled;
  }
  // No setter for visibility exists. Controls become visible only through Connection_ShowState and
  // Buttons_SetIdle.
  void SetControlEnabled(const std::string& control, bool enabled) override {
    if (control == "cmdStop") {
      cmdStopEnabled = enabled;
    } else {
      controls[control].enabled = enabled;
    }
  }
  // Tool tips go to the controls map for every name, cmdStop included, unlike its visibility and
  // enabled state.
  void SetToolTip(const std::string& control, const std::string& text) override { controls[control].toolTip = text; }
  std::string ToolTip(const std::string& control) const override {
    const auto it = controls.find(control);
    return it == controls.end() ? std::string() : it->second.toolTip;
  }
  // The switches as the window makes them (the menus by the same rules).
  void Menus_EnableAcquisition(bool b) override {
    // Reads core::gConnected at the time of the call. Live settings and the tube item stay off
    // while disconnected, whatever b is.
    menus["mnuLiveSettings"].enabled = b && core::gConnected;
    menus["mnuZELTube"].enabled = b && core::gConnected;
    menus["MsTimed"].enabled = b;
    menus["MsSeq"].enabled = b;
  }
  void Connection_ShowState(bool b) override {
    // The two connection images show opposite states, and Start follows the connection. A later
    // Buttons_SetIdle can override Start again, so the order of these calls decides what a test
    // sees.
    controls["imgNotConnected"].visible = controls["imgNotConnected"].enabled = !b;
    controls["imgConnected"].visible = controls["imgConnected"].enabled = b;
    controls["cmdStart"].visible = controls["cmdStart"].enabled = b;
  }
  void Buttons_SetIdle(bool b) override {
    // Stop and Start are always opposite. Idle true shows and enables Start and hides and disables
    // Stop, and false does the reverse.
    cmdStopVisible = cmdStopEnabled = !b;
    controls["cmdStart"].visible = controls["cmdStart"].enabled = b;
    // mnuLiveSettings is left as it was here; only Menus_EnableAcquisition sets it.
    menus["mnuZELTube"].enabled = b && core::gConnected;
    menus["MsTimed"].enabled = b;
    menus["MsSeq"].enabled = b;
  }

  struct ListBoxState {
    std::string text;
    bool visible = false;
    int heightTwips = 0;
  };
  void SetListBoxText(const std::string& box, const std::string& text) override { listBoxes[box].text = text; }
  std::string ListBoxText(const std::string& box) const override {
    const auto it = listBoxes.find(box);
    return it == listBoxes.end() ? std::string() : it->second.text;
  }
  void SetListBoxVisible(const std::string& box, bool visible) override { listBoxes[box].visible = visible; }
  bool ListBoxVisible(const std::string& box) const override {
    const auto it = listBoxes.find(box);
    return it != listBoxes.end() && it->second.visible;
  }
  void SetListBoxHeight(const std::string& box, int twips) override { listBoxes[box].heightTwips = twips; }
  int ListBoxHeight(const std::string& box) const override {
    const auto it = listBoxes.find(box);
    return it == listBoxes.end() ? 0 : it->second.heightTwips;
  }
  // The check marks as the window sets them from the processing flags.
  void UpdateFPProcessSpectrum_MenuItems() override {
    ++processMenuUpdates;
    // Bit i of core::gProcFlags sets the check of MnFPProcess(i) for six items. For example, flags
    // 5 (bits 0 and 2) check items 0 and 2 and uncheck 1, 3, 4 and 5.
    for (int i = 0; i <= 5; ++i) {
      menus["MnFPProcess(" + std::to_string(i) + ")"].checked = (core::gProcFlags & (1 << i)) != 0;
    }
  }
  std::map<std::string, ListBoxState> listBoxes;
  int processMenuUpdates = 0;

  bool formEnabled = true;
  std::vector<bool> formEnabledHistory;
  std::string caption;
  int captionChanges = 0;
  // Keyed by timer name. The acquisition fixture walks this map to find the next due timer, using
  // interval, enabled and starts.
  std::map<std::string, TimerState> timers;
  std::map<std::string, ControlState> controls;
  void PrinterSetup() override { ++printerSetups; }

  // Ten slots. The marker setters drop any index beyond them instead of growing the array.
  std::array<MarkerLine, 10> markers{};
  std::string pkIdText;
  bool delEnabled = false;
  bool elemEnabled = true;
  // -1 means nothing is selected. The list setters keep it either -1 or within the list.
  std::int32_t emListIndex = -1;
  bool pkIdBarVisible = false;
  std::int16_t specPointer = 0;
  std::vector<std::int16_t> specPointerHistory;
  std::vector<std::string> elementNames;
  bool tableVisible = false;
  std::vector<std::string> unloadedWindows;
  int printerSetups = 0;

  std::map<std::string, std::string> bar1, bar2;
  std::map<std::string, MenuState> menus;
  std::vector<std::int16_t> baudClicks;
  std::vector<std::int32_t> sortConcStates;
  core::DisplayFont spectrumFont;
  std::int32_t cursorLineColor = -1;
  std::string labText, tubeLabel;
  std::vector<std::string> emList;
  std::int16_t overlayIndex = 0;
  int redraws = 0;
  int edsSpects = 0;
  int gridDraws = 0;
  int refreshes = 0;
  std::vector<bool> paintsHeld;  // every SetPaintsHeld, in order
  int gainUps = 0;
  int gainDowns = 0;
  int focusCalls = 0;
  int formResizes = 0;
  RecordingPicture picture;
  std::string instNameLabel;
  // The Stop button starts hidden and off until Buttons_SetIdle(false) or SetControlEnabled
  // changes it.
  bool cmdStopVisible = false;
  bool cmdStopEnabled = false;
  int stopClicks = 0;
  std::function<void()> stopHook;
  // The real stop, when a test installs one: it then runs alone, in place of the stand-in above.
  std::function<void()> stopAction;
  // Starts visible, unlike the Stop button and the other controls.
  bool statusBar2Visible = true;
  std::int16_t mousePointer = 0;
  std::vector<std::int16_t> pointerHistory;
};

}  // namespace q5::test
