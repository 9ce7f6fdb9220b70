// Peak identification without widgets: the parse of the typed line, the steps through the elements,
// the bar's commands and the list commands, against the bound spectrum library and a recording main
// window (whose periodic table only records the names it is told).
#include "spectrum_view/peak_id.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "spectrum_view/element_line_list.h"
#include "spectrum_view/view_services.h"
#include "tests/spectrum_view/peak_id_fixture.h"
#include "tests/support/box_recorder.h"

namespace q5::view {
namespace {

using namespace q5::core;
using namespace q5::test;

class PeakIdCommandsTest : public PeakIdTest {
 protected:
  // The text as the user leaves it, parsed as Enter parses it.
  bool Parse(const std::string& text) {
    form_.pkIdText = text;
    return PeakID_ParseLine();
  }
  // The selector filled from the list, item `item` chosen by the user.
  void Choose(int item) {
    ElementLineCombo_Fill();
    form_.emListIndex = item;
    CmbEmList_Click();
  }
};

TEST_F(PeakIdCommandsTest, TheTextNamesALine) {
  const struct {
    const char* text;
    int z, line;
    const char* name;
  } named[] = {
      {"fe", kFe, kKa1, "FeKa1"},   {"FE", kFe, kKa1, "FeKa1"},    {"Fe", kFe, kKa1, "FeKa1"},
      {"FeK", kFe, kKa1, "FeKa1"},  {"FeL", kFe, kLa1, "FeLa1"},   {"FeLb", kFe, kLb1, "FeLb1"},
      {"FeKb", kFe, kKb1, "FeKb1"}, {"Fe M", kFe, kMa1, "FeMa1"},  {"F Ka1", kF, kKa1, "F Ka1"},
      {"K", kK, kKa1, "K Ka1"},     {"CeMa2", kCe, kMa2, "CeMa2"}, {"pbmb", kPb, kMb1, "PbMb1"},
  };
  for (const auto& c : named) {
    form_.elementNames.clear();
    EXPECT_TRUE(Parse(c.text)) << c.text;
    EXPECT_EQ(Current(), (Pair{c.z, c.line})) << c.text;
    EXPECT_EQ(form_.elementNames, (std::vector<std::string>{c.name})) << "the periodic table shows " << c.text;
  }

  BoxRecorder boxes;
  // clang-format off
  const std::string refused[] = {"Fe Ka", "FeX",   "Xx", "X",      "Fe" + std::string(300, 'x'), "F\xC3\xA9",
                                 "Fe\tK", "\x01",  "  ", "FeKz1",  "1",                          "Fe\x7F"};
  // clang-format on
  gCurrentLine[1] = ElementLine{kCu, kKb1};
  form_.elementNames.clear();
  for (const std::string& text : refused) {
    EXPECT_FALSE(Parse(text)) << text;
    EXPECT_EQ(Current(), (Pair{kCu, kKb1})) << "unchanged by " << text;
  }
  EXPECT_TRUE(form_.elementNames.empty());

  // An empty text counts as a line and does nothing.
  EXPECT_TRUE(Parse(""));
  EXPECT_EQ(Current(), (Pair{kCu, kKb1}));
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PeakIdCommandsTest, EnterAndLeavingTheTextEnableElemExactlyForALine) {
  std::int16_t key = 13;
  form_.pkIdText = "cu";
  form_.elemEnabled = false;
  TxtPkId_KeyPress(key);
  EXPECT_EQ(key, 0) << "Enter is swallowed";
  EXPECT_TRUE(form_.elemEnabled);
  EXPECT_EQ(Current(), (Pair{kCu, kKa1}));

  key = 'a';
  form_.pkIdText = "FeX";
  TxtPkId_KeyPress(key);
  EXPECT_EQ(key, 'a') << "other keys pass";
  EXPECT_TRUE(form_.elemEnabled);

  key = 13;
  TxtPkId_KeyPress(key);
  EXPECT_FALSE(form_.elemEnabled);

  // Leaving a text that names no line hides the periodic table; a line leaves it.
  form_.tableVisible = true;
  form_.pkIdText = "Fe";
  TxtPkId_LostFocus();
  EXPECT_TRUE(form_.elemEnabled);
  EXPECT_TRUE(form_.tableVisible);
  form_.pkIdText = "Xx";
  TxtPkId_LostFocus();
  EXPECT_FALSE(form_.elemEnabled);
  EXPECT_FALSE(form_.tableVisible);

  // Typing disables "&Del" and enables "&Elem".
  form_.delEnabled = true;
  TxtPkId_Change();
  EXPECT_FALSE(form_.delEnabled);
  EXPECT_TRUE(form_.elemEnabled);
}

TEST_F(PeakIdCommandsTest, StepsThroughTheElements) {
  BoxRecorder boxes;
  gCurrentLine[1] = ElementLine{2, kKa1};
  form_.delEnabled = true;
  CmdPkID_Click(4);  // "Z-"
  EXPECT_EQ(form_.elementNames, (std::vector<std::string>{"H Ka1"}));
  EXPECT_FALSE(form_.delEnabled);
  CmdPkID_Click(4);
  EXPECT_EQ(Current(), (Pair{0, kKa1}));
  EXPECT_EQ(form_.elementNames.size(), 1u) << "0 shows nothing";
  CmdPkID_Click(5);  // "Z+"
  EXPECT_EQ(form_.elementNames.back(), "H Ka1");

  // The steps saturate at the 16-bit limits; past the table nothing shows.
  const std::uint32_t entries = Q5_QUARNEX(EnergyTable_TotalEntries)();
  gCurrentLine[1] = ElementLine{static_cast<std::int16_t>(entries), kLa1};
  form_.elementNames.clear();
  CmdPkID_Click(5);
  EXPECT_EQ(Current(), (Pair{static_cast<int>(entries) + 1, kLa1}));
  EXPECT_TRUE(form_.elementNames.empty());
  for (const auto& [z, step, end] : {std::tuple{32760, 5, 32767}, std::tuple{-32760, 4, -32768}}) {
    gCurrentLine[1] = ElementLine{static_cast<std::int16_t>(z), kKa1};
    for (int i = 0; i < 20; ++i) CmdPkID_Click(static_cast<std::int16_t>(step));
    EXPECT_EQ(Current(), (Pair{end, kKa1}));
  }
  std::int16_t step = 32767;
  gCurrentLine[1] = ElementLine{100, kKa1};
  PeakID_StepLine(step);
  EXPECT_EQ(Current(), (Pair{32767, kKa1}));
  EXPECT_TRUE(form_.elementNames.empty());
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PeakIdCommandsTest, AddPutsTheLineIntoTheSelectorAndSelectsIt) {
  SetList({{kFe, kKa1}});
  ASSERT_TRUE(Parse("cu"));
  CmdPkID_Click(1);  // "&Add"
  EXPECT_EQ(List(), (std::vector<Pair>{{kFe, kKa1}, {kCu, kKa1}}));
  EXPECT_EQ(form_.emList, (std::vector<std::string>{"FeKa1", "CuKa1"}));
  EXPECT_EQ(form_.emListIndex, 1);
  EXPECT_EQ(gEmListIndex, 1);
  EXPECT_TRUE(form_.delEnabled) << "a line chosen from the list may be deleted";
  EXPECT_EQ(form_.sortConcStates, (std::vector<std::int32_t>{-1}));
  EXPECT_EQ(form_.edsSpects, 1);

  // A refused line leaves the menus and the selector; the spectrum is redrawn all the same.
  form_.pkIdText = "H";
  gCurrentLine[1] = ElementLine{kH, kKa1};
  CmdPkID_Click(1);
  EXPECT_EQ(form_.emList.size(), 2u);
  EXPECT_EQ(form_.sortConcStates.size(), 1u);
  EXPECT_EQ(form_.edsSpects, 2);

  // Without text "&Add" adds nothing; every command ends the window highlight.
  gShowRoiWindows = true;
  form_.pkIdText = "";
  gCurrentLine[1] = ElementLine{kZn, kKa1};
  CmdPkID_Click(1);
  EXPECT_EQ(List().size(), 2u);
  EXPECT_FALSE(gShowRoiWindows);
}

TEST_F(PeakIdCommandsTest, DeleteRemovesTheChosenEntryItself) {
  // The middle entry has a line index no name stands for (a damaged file): its item is empty.
  SetList({{kFe, kKa1}, {kFe, 18}, {kCu, kKa1}});
  Choose(1);
  ASSERT_EQ(form_.emList, (std::vector<std::string>{"FeKa1", "", "CuKa1"}));
  gShowRoiWindows = true;
  CmdPkID_Click(3);  // "&Del"
  EXPECT_EQ(List(), (std::vector<Pair>{{kFe, kKa1}, {kCu, kKa1}}));
  EXPECT_EQ(form_.emList, (std::vector<std::string>{"FeKa1", "CuKa1"}));
  EXPECT_EQ(form_.emListIndex, 0) << "the first line is selected";
  EXPECT_EQ(form_.pkIdText, "FeKa1");
  EXPECT_EQ(gWindowCounts.size(), 4u);
  EXPECT_FALSE(gShowRoiWindows);
  EXPECT_TRUE(form_.sortConcStates.empty()) << "the Sort and Conc menus stay";

  // No item chosen: nothing goes.
  for (const std::int16_t index : {std::int16_t{-1}, std::int16_t{2}, std::int16_t{32767}}) {
    gEmListIndex = index;
    CmdPkID_Click(3);
    EXPECT_EQ(List().size(), 2u) << index;
  }

  // The last line: the list and the selector are emptied as by "&Clear All", the markers stay.
  SetList({{kCu, kKa1}});
  Choose(0);
  form_.markers[0].visible = true;
  CmdPkID_Click(3);
  EXPECT_EQ(gNumElementLines, 0);
  EXPECT_TRUE(form_.emList.empty());
  EXPECT_EQ(form_.elementNames.back(), "") << "the periodic table's name and the text are emptied";
  EXPECT_TRUE(form_.markers[0].visible);
  EXPECT_EQ(Current(), (Pair{-1, kKa1}));
}

TEST_F(PeakIdCommandsTest, ClearAllEmptiesTheListAndHidesTheMarkers) {
  SetList({{kFe, kKa1}, {kCu, kKa1}});
  gConcentrations = {0, 1.5, 2.5};
  Choose(1);
  for (auto& m : form_.markers) m.visible = true;
  CmdPkID_Click(2);
  EXPECT_EQ(gNumElementLines, 0);
  EXPECT_EQ(gElementLines.size(), 1u);
  EXPECT_EQ(gConcentrations.size(), 1u);
  EXPECT_TRUE(form_.emList.empty());
  EXPECT_FALSE(form_.delEnabled);
  EXPECT_EQ(form_.elementNames.back(), "");
  EXPECT_EQ(form_.sortConcStates, (std::vector<std::int32_t>{-1}));
  for (const auto& m : form_.markers) EXPECT_FALSE(m.visible);
  EXPECT_GE(form_.edsSpects, 1);
}

TEST_F(PeakIdCommandsTest, TheBarsOwnButtons) {
  // "&Auto" only disables "&Del".
  SetList({{kFe, kKa1}});
  form_.delEnabled = true;
  CmdPkID_Click(0);
  EXPECT_FALSE(form_.delEnabled);
  EXPECT_EQ(List().size(), 1u);
  EXPECT_EQ(form_.edsSpects, 0);

  // "&M" twice without touching the spectrum: the move mode is off again, the pointer back.
  gSavedMousePointer = 0;
  CmdPkID_Click(7);
  EXPECT_TRUE(gPkIdMoveMode);
  CmdPkID_Click(7);
  EXPECT_FALSE(gPkIdMoveMode);
  EXPECT_EQ(form_.specPointerHistory, (std::vector<std::int16_t>{5, 0}));

  // "&R" leaves peak identification on only while the periodic table shows.
  for (const bool table : {true, false}) {
    gPeakIDOn = true;
    form_.pkIdBarVisible = true;
    form_.tableVisible = table;
    const int grids = form_.gridDraws;
    CmdPkID_Click(6);
    EXPECT_FALSE(form_.pkIdBarVisible);
    EXPECT_EQ(gPeakIDOn, table);
    EXPECT_EQ(form_.gridDraws, grids + 1) << "the markers are recoloured or hidden";
  }

  // Indexes no button has only disable "&Del".
  form_.delEnabled = true;
  CmdPkID_Click(8);
  CmdPkID_Click(-1);
  EXPECT_FALSE(form_.delEnabled);
}

TEST_F(PeakIdCommandsTest, IdShowsTheBarWithTheListsFirstLine) {
  SetList({{kMn, kKa1}, {kCu, kKa1}});
  form_.pkIdText = "fe";
  M1PeakID_Click();
  EXPECT_TRUE(form_.pkIdBarVisible);
  EXPECT_TRUE(gPeakIDOn);
  EXPECT_EQ(form_.emList, (std::vector<std::string>{"MnKa1", "CuKa1"}));
  EXPECT_EQ(form_.emListIndex, 0);
  EXPECT_EQ(form_.pkIdText, "MnKa1");
  EXPECT_EQ(Current(), (Pair{kMn, kKa1}));
  EXPECT_EQ(form_.elementNames.back(), "MnKa1");
  EXPECT_EQ(form_.edsSpects, 1);
}

TEST_F(PeakIdCommandsTest, IdWithATextThatNamesNoLineAndAnEmptyList) {
  // The text's element is kept without a line; the markers then call it a bad name and empty the
  // text, and "&Add" refuses the line that has none.
  BoxRecorder boxes;
  form_.pkIdText = "FeX";
  M1PeakID_Click();
  EXPECT_EQ(Current(), (Pair{kFe, -1}));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Bad Element name!");
  EXPECT_EQ(form_.pkIdText, "");
  form_.pkIdText = "Xx";
  CmdPkID_Click(1);
  EXPECT_EQ(gNumElementLines, 0);
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(PeakIdCommandsTest, AuxiliaryWindowsAndThePrinterSetUp) {
  AuxForms_Unload();
  EXPECT_EQ(form_.unloadedWindows, (std::vector<std::string>{"PdCalb", "EdVisl"}));
  Print_Setup();
  EXPECT_EQ(form_.unloadedWindows.size(), 4u) << "the set-up unloads them first";
  EXPECT_EQ(form_.printerSetups, 1);
  CmdPTbl_Click();
  EXPECT_TRUE(form_.tableVisible);
}

}  // namespace
}  // namespace q5::view
