// A main window that records what the modules ask of it, for tests of the Qt-free modules.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "program/main_form.h"
#include "tests/support/recording_picture.h"

namespace q5::test {

class FakeMainForm : public app::MainForm {
 public:
  FakeMainForm() { app::SetMainForm(this); }
  ~FakeMainForm() override { app::SetMainForm(nullptr); }

  struct MenuState {
    std::string caption;
    bool checked = false;
    bool visible = true;
    bool enabled = true;
  };

  void UpdateStatusBar1_Set(const std::string& key, const std::string& text) override { bar1[key] = text; }
  void UpdateStatusBar2_Set(const std::string& key, const std::string& text) override { bar2[key] = text; }
  void SetMenuChecked(const std::string& item, bool checked) override { menus[item].checked = checked; }
  void SetMenuCaption(const std::string& item, const std::string& caption) override {
    menus[item].caption = caption;
  }
  void SetMenuVisible(const std::string& item, bool visible) override { menus[item].visible = visible; }
  void SetMenuEnabled(const std::string& item, bool enabled) override { menus[item].enabled = enabled; }
  void MnBaudRate_Click(std::int16_t index) override {
    app::gBaudIndex = index;
    for (int i = 0; i < 4; ++i) menus["MnBaudRate(" + std::to_string(i) + ")"].checked = (i == index);
    baudClicks.push_back(index);
  }
  void UpdateMenuBar_SortConc(std::int32_t enumState) override { sortConcStates.push_back(enumState); }
  void SetSpectrumFont(const app::DisplayFont& font) override { spectrumFont = font; }
  void SetCursorLineColor(std::int32_t rgb) override { cursorLineColor = rgb; }
  void SetLabText(const std::string& text) override { labText = text; }
  void SetTubeLabel(const std::string& text) override { tubeLabel = text; }
  void EmListClear() override { emList.clear(); }
  void EmListAddItem(const std::string& text) override { emList.push_back(text); }
  std::int16_t OverlayListIndex() const override { return overlayIndex; }
  void EdsSpect() override { ++edsSpects; }
  void ReDrawSpct() override { ++redraws; }
  void Spectrum_DrawGrid() override { ++gridDraws; }
  void Refresh() override { ++refreshes; }
  void Sp2Up_Click() override { ++gainUps; }
  void Sp3Down_Click() override { ++gainDowns; }
  void PicSpec_SetFocus() override { ++focusCalls; }
  app::SpectrumPicture* SpecPicture() override { return &picture; }
  bool MenuEnabled(const std::string& item) const override {
    const auto it = menus.find(item);
    return it != menus.end() && it->second.enabled;
  }
  void SetInstNameLabel(const std::string& text) override { instNameLabel = text; }
  bool CmdStopVisible() const override { return cmdStopVisible; }
  bool StatusBar2Visible() const override { return statusBar2Visible; }
  void SetMousePointer(std::int16_t pointer) override {
    mousePointer = pointer;
    pointerHistory.push_back(pointer);
  }
  std::int16_t MousePointer() const override { return mousePointer; }

  std::map<std::string, std::string> bar1, bar2;
  std::map<std::string, MenuState> menus;
  std::vector<std::int16_t> baudClicks;
  std::vector<std::int32_t> sortConcStates;
  app::DisplayFont spectrumFont;
  std::int32_t cursorLineColor = -1;
  std::string labText, tubeLabel;
  std::vector<std::string> emList;
  std::int16_t overlayIndex = 0;
  int redraws = 0;
  int edsSpects = 0;
  int gridDraws = 0;
  int refreshes = 0;
  int gainUps = 0;
  int gainDowns = 0;
  int focusCalls = 0;
  RecordingPicture picture;
  std::string instNameLabel;
  bool cmdStopVisible = false;
  bool statusBar2Visible = true;
  std::int16_t mousePointer = 0;
  std::vector<std::int16_t> pointerHistory;
};

}  // namespace q5::test
