// The main window's own menu commands: the hidden-mode word typed into the lab box, the
// instrument-name label, the Tube menu's switches and settings boxes, and the Setup menu's opening.
#include "file_commands/menu_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program/globals.h"
#include "program/library_binder.h"
#include "program/variant_text.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/program_folder.h"
#include "tests/support/scripted_ui.h"

namespace q5::files {
namespace {

using namespace core;

// Joins the lines with "\r\n" between them and none after the last, so {"a", "b"} gives "a\r\nb"
// and an empty list gives "". The tube boxes' expected texts are built this way.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\r\n") + line;
  return text;
}

class MenuCommandsTest : public ::testing::Test {
 protected:
  // Runs before each test and again at the top of each table case. Re-running it gives every case
  // the hidden menus, a hidden status bar and slot 0 as the current spectrum.
  void SetUp() override {
    // Loads the energy table with both arguments null. The test stops here unless the call returns
    // 0, since element names in the tube boxes come from this table.
    ASSERT_EQ(Q5_QUARNEX(ReadEnergyTable)(nullptr, nullptr), 0u);
    // As the load leaves them: the experimental evaluation's menus and status bar hidden.
    form_.menus["M1Qrt7"].visible = false;
    form_.menus["M1Samples"].visible = false;
    form_.statusBar2Visible = false;
    // Clears the menu form's own state, including the hidden-word position checked at the end of
    // the second test, so a half-typed word from one case cannot carry into the next.
    MenuForm_Reset();
    gSpecIndex = 0;
  }

  // The evaluation's libraries in the program folder, so that it starts.
  void PlaceEvaluationLibraries() {
    // Overwrites any earlier copy, so the call can run more than once in the same folder.
    for (const char* name : {"ZELQrt7.INI", "SAMPLES.INI"}) {
      std::filesystem::copy_file(std::string(PROJECT_DATA_DIR) + "/" + name + ".example", home_.file(name),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
  void Type(const std::string& keys) {
    // Casting through unsigned char first keeps bytes above 127 as 128..255 instead of making them
    // negative key codes.
    for (char c : keys) TxtLab_KeyPress(static_cast<std::int16_t>(static_cast<unsigned char>(c)));
  }
  // Counts as unlocked only when all three hidden items are shown and M1Intensities is hidden.
  bool Unlocked() const {
    return form_.MenuVisible("M1Qrt7") && form_.MenuVisible("M1Samples") && form_.statusBar2Visible &&
           !form_.MenuVisible("M1Intensities");
  }
  std::string InstName(std::uint32_t slot) {
    VARIANT text;
    VariantInit(&text);
    // Fills the VARIANT with the name kept for the slot, and TakeVariantText turns it into a
    // std::string.
    Q5_QUARNEX(InstName_Read)(slot, &text);
    return TakeVariantText(text);
  }

  test::ProgramFolderCopy home_;
  test::ScriptedUi ui_;
  test::FakeMainForm form_;
};

TEST_F(MenuCommandsTest, HiddenWordUnlocksOnlyWhenTypedExactly) {
  PlaceEvaluationLibraries();
  struct Case {
    const char* typed;
    bool unlocks;
  } const cases[] = {
      {"QRT7", true},      {"abQRT7", true}, {"QRX7QRT7", true},  // a wrong letter, then the whole word again
      {"QQRT7", false},                                           // the second Q is compared with R and starts nothing
      {"QQRT7QRT7", true}, {"qrt7", false},  {"Qrt7", false},    {"QRT", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each case starts from fresh menus and a hidden-word position of zero. The first pass repeats
    // the SetUp that the fixture already ran, which changes nothing.
    SetUp();
    form_.formResizes = 0;
    Type(c.typed);
    EXPECT_EQ(Unlocked(), c.unlocks);
    // Each unlock resizes the form exactly once, and a failed word never resizes it.
    EXPECT_EQ(form_.formResizes, c.unlocks ? 1 : 0);
  }

  // After the unlock the box is an ordinary text box: the word again does nothing.
  SetUp();
  Type("QRT7");
  ASSERT_TRUE(Unlocked());
  form_.formResizes = 0;
  // Typing the word twice more gives no resize, so the check for the word is no longer run.
  Type("QRT7QRT7");
  EXPECT_EQ(form_.formResizes, 0);
  EXPECT_TRUE(Unlocked());
}

TEST_F(MenuCommandsTest, HiddenWordWithoutTheEvaluationsLibrariesUnlocksNothingAndStartsOver) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    // One "Missing File" box is queued for each attempt, answered with OK, so every full word must
    // raise exactly one box.
    ui_.dialogs()
        .ExpectMsgBox(ui::TextMatch::Containing("ZELQrt7.INI is\nmissing."), ui::kVbOk)
        .WithTitle("Missing File");
    Type("QRT7");
    EXPECT_FALSE(form_.MenuVisible("M1Qrt7"));
    EXPECT_FALSE(form_.statusBar2Visible);
    EXPECT_EQ(form_.formResizes, 0);
  }
  // After the two failed attempts the kept position is 1.
  EXPECT_EQ(MenuForm().nHiddenWordPos, 1);
}

TEST_F(MenuCommandsTest, InstrumentNameIsStoredInTheCodePageAndShownAsKept) {
  struct Case {
    std::optional<std::string> answer;  // nullopt: Cancel
    std::string label;                  // "" : the label is left alone
    std::string stored;
  } const cases[] = {
      {"Q5-12345XY", "Q5-12345", "Q5-12345"},
      {"ÄÖÜäöüßéè", "ÄÖÜäöüßé", "ÄÖÜäöüßé"},
      {"abc", "abc", "abc"},
      {"", "", "OLDNAME"},
      {std::nullopt, "", "OLDNAME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.value_or("(Cancel)"));
    // Slot 1 is the current spectrum, so only its name may change, and slot 0's "SLOT A" is the
    // check that it does not.
    gSpecIndex = 1;
    Q5_QUARNEX(InstName_Update)(1, "OLDNAME");
    Q5_QUARNEX(InstName_Update)(0, "SLOT A");
    form_.instNameLabel.clear();
    ui_.dialogs().ExpectInputBox("Enter a name (8 char max):", c.answer).WithTitle("Instrument File");
    LabWait_Click();
    ASSERT_FALSE(ui_.dialogs().calls().empty());
    // The input box offers the current slot's kept name as its default text.
    EXPECT_EQ(ui_.dialogs().calls().back().defaultText, "OLDNAME");
    EXPECT_EQ(form_.instNameLabel, c.label);
    EXPECT_EQ(InstName(1), c.stored);
    EXPECT_EQ(InstName(0), "SLOT A");
  }
}

TEST_F(MenuCommandsTest, TubeSwitchesWriteTheirByteOfTheCurrentHeaderCopyOnly) {
  struct Case {
    const char* item;
    void (*click)();
    std::size_t offset;
  } const cases[] = {
      {"mnuZELTimes2", mnuZELTimes2_Click, 175},
      {"mnuZELExtActuals", mnuZELExtActuals_Click, 174},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // Both header copies start zeroed. The later memcmp of the bytes before the offset then shows
    // that slot 1 differs from slot 0 only at the switch's byte.
    gPDZHeader = {};
    gSpecIndex = 1;
    PDZ_Header library{};
    Q5_QUARNEX(PDZ_Header_Read)(1, &library);
    // Points into gPDZHeader[1] itself, so it sees the bytes the clicks write.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&gPDZHeader[1]);

    // Each click flips the byte between 255 (checked) and 0 (unchecked). The third click leaves it
    // at 255 for the checks after it.
    c.click();
    EXPECT_TRUE(form_.MenuChecked(c.item));
    EXPECT_EQ(bytes[c.offset], 255);
    EXPECT_EQ(std::memcmp(&gPDZHeader[0], &gPDZHeader[1], c.offset), 0) << "nothing else of the header changes";

    c.click();
    EXPECT_FALSE(form_.MenuChecked(c.item));
    EXPECT_EQ(bytes[c.offset], 0);

    c.click();
    PDZ_Header after{};
    Q5_QUARNEX(PDZ_Header_Read)(1, &after);
    // The header read back from the library is unchanged byte for byte, so the switch writes only
    // the in-memory copy.
    EXPECT_EQ(std::memcmp(&after, &library, sizeof after), 0) << "the library's header stays";
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&gPDZHeader[0])[c.offset], 0) << "the other slot stays";
  }
}

TEST_F(MenuCommandsTest, TubeBoxListsFilterLayersInInstrumentModeAndSwitchesOutsideIt) {
  // The fields are set in declaration order. The ADC value 1/3 appears in the box as "0.3333333"
  // and 20.25 appears unchanged.
  gXRayTube = {1.0f / 3.0f, 20.25f, 35, 40, 1, 7, 9, 2, 255, 0};
  gFilterSpecs[1] = {FilterLayer{13, 250}, FilterLayer{0, 100}, FilterLayer{22, 50}};
  // clang-format off
  const std::vector<std::string> settings = {
      "High Voltage = 35",       "Filament Current = 40",
      "High Voltage ADC = 0.3333333", "Filament Current ADC = 20.25",
      "Filament Current scaler = Checked", "Pulse Length = 7",
      "Pulse Period = 9"};
  // clang-format on
  struct Case {
    std::int16_t mode;
    std::vector<std::string> tail;
  } const cases[] = {
      {1, {"Filter = 2", "Al 250\u00b5m", "Ti 50\u00b5m"}},  // Z 0 adds no line
      {0, {"Times2 = NOT Checked", "ExtActual = Checked"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Q5_QUARNEX(Q5Mode_Set)(c.mode);
    std::vector<std::string> lines = settings;
    lines.insert(lines.end(), c.tail.begin(), c.tail.end());
    // The whole text must match exactly, with OK as the only button.
    ui_.dialogs().ExpectMsgBox(Lines(lines), ui::kVbOk).WithTitle("Current Tube settings").WithFlags(ui::kVbOkOnly);
    mnuLiveSettings_Click();
  }
}

TEST_F(MenuCommandsTest, TubeBoxLayersOutsideTheTableOrFilterShowNoLine) {
  Q5_QUARNEX(Q5Mode_Set)(1);
  const std::uint32_t entries = Q5_QUARNEX(EnergyTable_TotalEntries)();
  gFilterSpecs = {};
  // Every row of the filter table holds a Z-26 layer. If a filter number wrongly found a row, a
  // layer line would appear.
  for (auto& row : gFilterSpecs) row = {FilterLayer{26, 5}, FilterLayer{0, 5}, FilterLayer{0, 5}};

  // A filter number without a row in the filter table.
  for (std::uint8_t filter : {0, 6, 255}) {
    gXRayTube = {};
    gXRayTube.Filter = filter;
    // The box built by the click must equal this text, made from a zeroed tube. For filters 0, 6
    // and 255 it ends at the "Filter = N" line.
    const std::string text = TubeSettings_Text(gXRayTube, {});
    EXPECT_TRUE(text.ends_with("Pulse Period = 0\r\nFilter = " + std::to_string(filter))) << text;
    ui_.dialogs().ExpectMsgBox(text, ui::kVbOk).WithTitle("Current Tube settings");
    mnuLiveSettings_Click();
  }

  // The loaded spectrum's layers: Z outside 1 .. the energy table's entries adds no line.
  gSpecIndex = 1;
  gPDZHeader[1] = {};
  gPDZHeader[1].Tube.Filter = 3;
  // Z -1 lies below 1 and Z entries+1 lies past the table's end, so neither gives a line.
  gPDZHeader[1].FilterLayers[0] = {-1, 10};
  gPDZHeader[1].FilterLayers[1] = {static_cast<std::int16_t>(entries + 1), 20};
  // Z 6 is inside the table, so its line appears. The negative thickness is printed as it is, with
  // no check.
  gPDZHeader[1].FilterLayers[2] = {6, -30};
  ui_.dialogs()
      .ExpectMsgBox(ui::TextMatch::Containing("\r\nFilter = 3\r\nC -30\u00b5m"), ui::kVbOk)
      .WithTitle("X-Ray Tube settings");
  mnuPDZSettings_Click();
  // The box's text ends with the Z 6 line, so no later layer line follows it.
  EXPECT_TRUE(ui_.dialogs().calls().back().prompt.ends_with("Filter = 3\r\nC -30\u00b5m"));
}

TEST_F(MenuCommandsTest, SetupMenuClosesTheAuxiliaryWindowsAndSetsCalibrationByFirmware) {
  struct Case {
    bool adjustIni;
    std::uint8_t xilinx;
    bool calibrationEnabled;
  } const cases[] = {{true, 9, false}, {true, 8, true}, {false, 12, true}, {true, 255, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.xilinx));
    gEnergyAdjIniOK = c.adjustIni;
    PDZ_ExtendedHeader ext{};
    // Reads slot 0's extended header, changes only the firmware byte and writes it back, so the
    // Setup click sees this case's value.
    Q5_QUARNEX(PDZ_ExtendedHeader_Read)(0, &ext);
    ext.XilinxVer = c.xilinx;
    Q5_QUARNEX(PDZ_ExtendedHeader_Update)(0, &ext);
    form_.unloadedWindows.clear();
    M1Setup_Click();
    EXPECT_EQ(form_.MenuEnabled("MsCal"), c.calibrationEnabled);
    // Both windows are unloaded in every case, in this order.
    EXPECT_EQ(form_.unloadedWindows, (std::vector<std::string>{"PdCalb", "EdVisl"}));
  }
}

}  // namespace
}  // namespace q5::files
