// The other-options dialog's rules without its widgets: the load from slot A's record and the
// program-wide switches, Cancel, and OK's steps in their order (the two pushes around the Compton
// check, the L-beta rule, the refresh, the Sort and Conc menus), against the bound spectrum library
// and a recording main window.
#include "evaluation/ed_optn_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "evaluation/eval_services.h"
#include "platform/oleaut/oleaut.h"
#include "platform/win32/system.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/element_lines.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/view_services.h"
#include "tests/spectrum_view/peak_id_fixture.h"
#include "tests/support/memory_controls.h"

namespace q5::eval {
namespace {

using namespace q5::core;
using test::kLa1;
using test::kLb1;
using test::kPb;

// Prompts the Compton check shows. The scripted input box records each prompt with its default
// answer after " | ", so these texts must match character for character.
constexpr char kUpperPrompt[] = "Compton (Kev) upper range is greater then the number of channels";
constexpr char kLowerPrompt[] = "Compton (Kev) lower range is greater then the number of channels";
// 2048 channels at 20 eV each gives 40960 eV, the top of slot A's range that the Compton boxes are
// checked against. An empty answer falls back to this range divided by 2.25 for the start (about
// 18204 eV) or by 1.75 for the end (about 23406 eV).
constexpr double kRange = 2048 * 20.0;

// listLBeta in memory: a selection changed by code runs the handler, as the form's list does.
class MemoryLBetaWindow : public EdOptnWindow {
 public:
  // Starts at -1 below, so a test can tell whether the rules ever set the column count.
  void LBeta_SetColumns(int count) override { columns = count; }
  void LBeta_AddItem(const std::string& text) override {
    items.push_back(text);
    selected.push_back(false);
  }
  int LBeta_Count() const override { return static_cast<int>(items.size()); }
  bool LBeta_Selected(int index) const override { return selected.at(static_cast<std::size_t>(index)); }
  // The handler runs only when the selection really changes, as a list's click event would.
  // Setting an item to the state it already has therefore counts as no change for the rules.
  void LBeta_SetSelected(int index, bool on) override {
    if (selected.at(static_cast<std::size_t>(index)) == on) return;
    selected[static_cast<std::size_t>(index)] = on;
    if (handler) handler();
  }
  void SetLBetaHandler(std::function<void()> h) override { handler = std::move(h); }
  // Counts closings, so each test can check that OK or Cancel closed the form exactly once.
  void Close() override { ++closes; }

  int columns = -1;
  std::vector<std::string> items;
  std::vector<bool> selected;
  std::function<void()> handler;
  int closes = 0;
};

// Answers the Compton questions from a script and records their prompts and default answers.
class ScriptedInputBox {
 public:
  // The handler lives from construction to destruction, so the box must outlive the OK click it
  // answers. Its destructor removes the handler, which makes any later question fail the test.
  explicit ScriptedInputBox(std::vector<std::string> answers, std::function<void()> onAsk = {})
      : answers_(std::move(answers)), onAsk_(std::move(onAsk)) {
    eval::SetInputBoxHandler([this](std::string_view prompt, std::string_view, std::string_view defaultAnswer) {
      asked.push_back(std::string(prompt) + " | " + std::string(defaultAnswer));
      // Runs before the answer is returned, so a test can snapshot the library and the switches at
      // the moment the check asks.
      if (onAsk_) onAsk_();
      // A question beyond the script fails the test and gets an empty answer. An empty answer
      // would otherwise take the default.
      if (next_ >= answers_.size()) {
        ADD_FAILURE() << "unexpected input box: " << prompt;
        return std::string();
      }
      return answers_[next_++];
    });
  }
  ~ScriptedInputBox() { eval::SetInputBoxHandler(nullptr); }

  std::vector<std::string> asked;

 private:
  std::vector<std::string> answers_;
  std::function<void()> onAsk_;
  std::size_t next_ = 0;
};

// Reads the record from the library itself rather than from gPDZHeader, so tests see what was
// pushed, not the program's copy.
PDZ_Header LibraryHeader(std::uint32_t slot) {
  PDZ_Header h{};
  Q5_QUARNEX(PDZ_Header_Read)(slot, &h);
  return h;
}

// Compares byte for byte, so a change in any field counts, not only in the fields a test names.
bool SameRecord(const PDZ_Header& a, const PDZ_Header& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class EdOptnTest : public test::PeakIdTest {
 protected:
  void SetUp() override {
    PeakIdTest::SetUp();
    // The forms refresh the view through the hook the program installs.
    view::EvaluationViewHooks_Install();
    // The shipped parameter file's list: 82, 74, 81, 83, 73, 72, 77, 78.
    const std::string params = win32::ProgramFolder() + "/ZELParam.ini";
    ASSERT_EQ(Q5_QUARNEX(ReadZELParams)(params.c_str(), &gLBetaList, gGainLineTable.data()), 0xFFFF);
    gLBetaRule = true;
    gWarningBeep = 1;
    gUpdateXRayTube = 0;
    gIgnorePDZGain = false;
    gSpecIndex = 0;
    PDZ_Header header = LibraryHeader(0);
    header.GainMode = 0;
    header.SystemFlags = 0;
    header.Compton_Start = 1130;
    header.Compton_End = 1860;
    // The low six bits select the first six entries of the parameter list (Pb through Hf). Bit 0
    // is lead's, so lead starts on Lb1, as SetList below records.
    header.LBetaMask = 0x3F;
    SetHeader(0, header);
    SetList({{kPb, kLb1}});
  }

  // A fresh opening: the controls, the list and the rules made anew, then the load.
  void Load() {
    // The old rules refer to the old controls and window, so they are destroyed before those are
    // replaced.
    rules_.reset();
    controls_ = std::make_unique<test::MemoryControls>(EdOptnControls());
    // The window is assigned anew in place; the rules keep a reference to this member, whose
    // address never changes.
    window_ = MemoryLBetaWindow{};
    rules_ = std::make_unique<OtherOptions>(*controls_, window_);
    rules_->Form_Load();
  }
  test::MemoryControls& Controls() { return *controls_; }
  void OK() { Controls().Click("CmdOpt(0)"); }
  void Cancel() { Controls().Click("CmdOpt(1)"); }
  std::vector<int> GainOptions() {
    std::vector<int> values;
    // Five gain option buttons, indices 0 to 4; the selected one reads 1.
    for (int i = 0; i < 5; ++i) values.push_back(Controls().Value(ui::ControlName("optGain", i)));
    return values;
  }

  std::unique_ptr<test::MemoryControls> controls_;
  MemoryLBetaWindow window_;
  std::unique_ptr<OtherOptions> rules_;
};

TEST_F(EdOptnTest, TheLoadShowsTheRecordAndOkWithoutChangesStoresItAgain) {
  Load();
  EXPECT_EQ(window_.items, (std::vector<std::string>{"Pb", "W", "Tl", "Bi", "Ta", "Hf", "Ir", "Pt"}));
  EXPECT_EQ(window_.columns, 8);
  // Mask 0x3F marks items 0 to 5; Ir and Pt, items 6 and 7, stay unselected.
  EXPECT_EQ(window_.selected, (std::vector<bool>{true, true, true, true, true, true, false, false}));
  EXPECT_FALSE(rules_->LBetaChanged()) << "the load's selections are no change of the choice";
  EXPECT_EQ(Controls().Text("CpTxt(0)"), "1.13");
  EXPECT_EQ(Controls().Text("CpTxt(1)"), "1.86");
  EXPECT_EQ(Controls().Value("ChkOpt(0)"), 1);
  EXPECT_EQ(Controls().Value("ChkOpt(4)"), 0);
  EXPECT_EQ(GainOptions(), (std::vector<int>{1, 0, 0, 0, 0}));
  // The flags frame is enabled only in gain mode 2, as the gain-mode table further down shows.
  EXPECT_FALSE(Controls().Enabled("frameFlags"));
  EXPECT_EQ(Controls().Caption("ZLab1(0)"), "L Beta selections");

  OK();
  EXPECT_EQ(gPDZHeader[0].LBetaMask, 0x3F);
  EXPECT_DOUBLE_EQ(gPDZHeader[0].Compton_Start, 1130);
  EXPECT_DOUBLE_EQ(gPDZHeader[0].Compton_End, 1860);
  EXPECT_EQ(LibraryHeader(0).LBetaMask, 0x3F);
  EXPECT_EQ(gWarningBeep, 1);
  EXPECT_EQ(List(), (std::vector<test::Pair>{{kPb, kLb1}})) << "lead's bit stays set";
  EXPECT_TRUE(form_.sortConcStates.empty()) << "no click in the list";
  // The refresh runs on every OK, even one that changed nothing.
  EXPECT_EQ(form_.refreshes, 1) << "the refresh after a change ran";
  EXPECT_EQ(window_.closes, 1);
}

TEST_F(EdOptnTest, CancelAfterClicksChangesNothing) {
  // Bits 1 and 2 are set. Setting chkSysFlag(1) below adds bit 0, so the working word becomes 7
  // while the stored one stays 6 after Cancel.
  gPDZHeader[0].SystemFlags = 6;
  SetHeader(0, gPDZHeader[0]);
  const PDZ_Header record = gPDZHeader[0];
  Load();
  Controls().Click("ChkOpt(0)");
  Controls().Click("ChkOpt(4)");
  Controls().SetValue("ChkIgnorePDZGain", 1);
  Controls().SetValue("chkSysFlag(1)", 1);
  Controls().Click("optGain(3)");
  Controls().SetText("CpTxt(0)", "99");
  window_.LBeta_SetSelected(0, false);
  ASSERT_TRUE(rules_->LBetaChanged());
  ASSERT_EQ(rules_->WorkingSystemFlags(), 7);
  ASSERT_EQ(rules_->WorkingGainMode(), 3);

  Cancel();
  EXPECT_EQ(window_.closes, 1);
  EXPECT_TRUE(SameRecord(gPDZHeader[0], record));
  EXPECT_TRUE(SameRecord(LibraryHeader(0), record));
  EXPECT_EQ(gWarningBeep, 1);
  EXPECT_EQ(gUpdateXRayTube, 0);
  EXPECT_FALSE(gIgnorePDZGain);
  EXPECT_EQ(List(), (std::vector<test::Pair>{{kPb, kLb1}}));
  EXPECT_TRUE(form_.sortConcStates.empty());
  EXPECT_EQ(form_.refreshes, 0);
}

TEST_F(EdOptnTest, OkPushesTheRecordBeforeTheComptonCheckAndTheRestAfterIt) {
  Load();
  Controls().Click("ChkOpt(0)");
  Controls().Click("ChkOpt(4)");
  Controls().SetValue("ChkIgnorePDZGain", 1);
  Controls().Click("optGain(1)");
  // 50 keV is 50000 eV, beyond the 40960 eV range, so the lower-range question is asked with "50"
  // as its default.
  Controls().SetText("CpTxt(0)", "50");
  window_.LBeta_SetSelected(0, false);  // lead: Lb1 back to La1

  // What the library and the switches hold while the Compton check asks.
  PDZ_Header duringCheck{};
  bool ignoreDuringCheck = true;
  int refreshesDuringCheck = -1;
  // A single empty answer, so the start falls back to the range divided by 2.25.
  ScriptedInputBox box({""}, [&] {
    duringCheck = LibraryHeader(0);
    ignoreDuringCheck = gIgnorePDZGain;
    refreshesDuringCheck = form_.refreshes;
  });
  OK();

  ASSERT_EQ(box.asked, (std::vector<std::string>{std::string(kLowerPrompt) + " | 50"}));
  EXPECT_DOUBLE_EQ(duringCheck.Compton_Start, 50000) << "pushed before the check";
  EXPECT_EQ(duringCheck.GainMode, 1);
  EXPECT_EQ(duringCheck.LBetaMask, 0x3F) << "the mask comes after the check";
  EXPECT_FALSE(ignoreDuringCheck);
  EXPECT_EQ(refreshesDuringCheck, 0);

  const PDZ_Header library = LibraryHeader(0);
  EXPECT_DOUBLE_EQ(library.Compton_Start, kRange / 2.25) << "the checked window pushed again";
  // Unselecting lead clears bit 0: 0x3F becomes 0x3E, and lead's line returns to La1.
  EXPECT_EQ(library.LBetaMask, 0x3E);
  EXPECT_EQ(library.GainMode, 1);
  EXPECT_EQ(gPDZHeader[0].LBetaMask, 0x3E);
  EXPECT_EQ(List(), (std::vector<test::Pair>{{kPb, kLa1}}));
  // ChkOpt(0) turned the warning beep from 1 to 0, and ChkOpt(4) turned the tube update from 0 to
  // 1.
  EXPECT_EQ(gWarningBeep, 0);
  EXPECT_EQ(gUpdateXRayTube, 1);
  EXPECT_TRUE(gIgnorePDZGain);
  EXPECT_EQ(form_.refreshes, 1);
  EXPECT_EQ(form_.sortConcStates, (std::vector<std::int32_t>{-1}));
  EXPECT_EQ(window_.closes, 1);
}

TEST_F(EdOptnTest, TheComptonBoxesTakeKeVAndTheCheckKeepsThemInRange) {
  const struct {
    const char* what;
    std::string start, end;
    std::vector<std::string> answers;
    double expectedStart, expectedEnd;
    std::vector<std::string> asked;
  } cases[] = {
      {"start beyond the range, empty answer",
       "50",
       "1.86",
       {""},
       kRange / 2.25,
       1860,
       {std::string(kLowerPrompt) + " | 50"}},
      {"end beyond the range, empty answer",
       "1.13",
       "60",
       {""},
       1130,
       kRange / 1.75,
       {std::string(kUpperPrompt) + " | 60"}},
      {"45 asked again, -3 takes the default",
       "1.13",
       "60",
       {"45", "-3"},
       1130,
       kRange / 1.75,
       {std::string(kUpperPrompt) + " | 60", std::string(kUpperPrompt) + " | 45"}},
      {"no number is asked again",
       "1.13",
       "60",
       {"abc", "20"},
       1130,
       20000,
       {std::string(kUpperPrompt) + " | 60", std::string(kUpperPrompt) + " | 60"}},
      {"a unit after the number and an empty box", "1.5 keV", "", {}, 1500, 0, {}},
      {"blanks inside", " 1 .5", "2", {}, 1500, 2000, {}},
      {"a start equal to the range passes", "40.96", "2", {}, kRange, 2000, {}},
  };
  // Each case opens the form afresh. The box is made after the load and destroyed at the end of
  // the iteration, so no script leaks into the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Load();
    Controls().SetText("CpTxt(0)", c.start);
    Controls().SetText("CpTxt(1)", c.end);
    ScriptedInputBox box(c.answers);
    OK();
    EXPECT_DOUBLE_EQ(gPDZHeader[0].Compton_Start, c.expectedStart);
    EXPECT_DOUBLE_EQ(gPDZHeader[0].Compton_End, c.expectedEnd);
    EXPECT_EQ(box.asked, c.asked);
  }
}

// With the rule off, the caption says so and list clicks count as no change of the choice.
// Clearing bit 0 and setting bit 7 still turns 0x3F into the stored mask 0xBE.
TEST_F(EdOptnTest, WithoutTheLBetaRuleTheListIsNotUsedButItsMaskIsStored) {
  gLBetaRule = false;
  Load();
  EXPECT_EQ(Controls().Caption("ZLab1(0)"), "L Beta selections NOT USED");
  window_.LBeta_SetSelected(0, false);
  window_.LBeta_SetSelected(7, true);
  EXPECT_FALSE(rules_->LBetaChanged());
  OK();
  EXPECT_EQ(gPDZHeader[0].LBetaMask, 0xBE);
  EXPECT_EQ(LibraryHeader(0).LBetaMask, 0xBE);
  EXPECT_EQ(List(), (std::vector<test::Pair>{{kPb, kLb1}})) << "the rule is not applied";
  EXPECT_TRUE(form_.sortConcStates.empty());
}

// Twenty entries, 60 to 79. Only the first sixteen fit the 16-bit mask, so the list ends at 75.
// Mask 0x8001 selects items 0 and 15, and selecting item 14 adds bit 14, giving 0xC001.
TEST_F(EdOptnTest, AListLongerThanTheMaskShowsItsFirstSixteen) {
  ASSERT_EQ(SafeArrayDestroy(gLBetaList), S_OK);
  gLBetaList = SafeArrayCreateVector(VT_I2, 0, 20);
  auto* numbers = static_cast<std::int16_t*>(gLBetaList->pvData);
  for (int i = 0; i < 20; ++i) numbers[i] = static_cast<std::int16_t>(60 + i);
  gPDZHeader[0].LBetaMask = 0x8001;
  SetHeader(0, gPDZHeader[0]);
  Load();
  ASSERT_EQ(window_.items.size(), 16u);
  EXPECT_EQ(window_.columns, 16);
  EXPECT_EQ(window_.items.front(), "Nd");
  EXPECT_EQ(window_.items.back(), "Re") << "75, the sixteenth";
  EXPECT_TRUE(window_.selected[15]);
  window_.LBeta_SetSelected(14, true);
  OK();
  EXPECT_EQ(gPDZHeader[0].LBetaMask, 0xC001) << "bit 15 kept as an unsigned 16-bit mask";
  EXPECT_EQ(form_.sortConcStates, (std::vector<std::int32_t>{-1}));
}

// Modes 0 to 4 show their button, and only mode 2 enables the flags frame. Mode 7 or -1 shows no
// button and is stored unchanged unless a button is clicked.
TEST_F(EdOptnTest, GainModesWithoutAVisibleOptionStayUnlessTheUserPicksOne) {
  const struct {
    std::int16_t mode;
    std::vector<int> options;
    bool flagsEnabled;
    const char* pick;  // null: OK at once
    std::int16_t stored;
  } cases[] = {
      {2, {0, 0, 1, 0, 0}, true, nullptr, 2},        {4, {0, 0, 0, 0, 1}, false, nullptr, 4},
      {4, {0, 0, 0, 0, 1}, false, "optGain(1)", 1},  {7, {0, 0, 0, 0, 0}, false, nullptr, 7},
      {-1, {0, 0, 0, 0, 0}, false, "optGain(3)", 3}, {3, {0, 0, 0, 1, 0}, false, "optGain(0)", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    gPDZHeader[0].GainMode = c.mode;
    Load();
    EXPECT_EQ(GainOptions(), c.options);
    EXPECT_EQ(Controls().Enabled("frameFlags"), c.flagsEnabled);
    if (c.pick != nullptr) Controls().Click(c.pick);
    // The record as OK's first push leaves it (the refresh re-reads the record from the library).
    OK();
    EXPECT_EQ(LibraryHeader(0).GainMode, c.stored);
  }
}

// Only bit 0 is shown in chkSysFlag(1). The other 31 bits are stored unchanged, so 0x7FFFFFFE with
// the box set becomes 0x7FFFFFFF, and -1 with it cleared becomes -2.
TEST_F(EdOptnTest, TheOptionWordPassesThroughButForBitZero) {
  const struct {
    std::int32_t flags;
    int box;  // chkSysFlag(1) after the load
    int set;  // what the box is set to; -1 leaves it
    std::int32_t stored;
  } cases[] = {
      {std::numeric_limits<std::int32_t>::min() + 1, 1, -1, std::numeric_limits<std::int32_t>::min() + 1},
      {-2, 0, -1, -2},
      {0x7FFFFFFE, 0, 1, 0x7FFFFFFF},
      {-1, 1, 0, -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    gPDZHeader[0].SystemFlags = c.flags;
    Load();
    EXPECT_EQ(Controls().Value("chkSysFlag(1)"), c.box);
    if (c.set >= 0) Controls().SetValue("chkSysFlag(1)", c.set);
    OK();
    EXPECT_EQ(LibraryHeader(0).SystemFlags, c.stored);
  }
}

// Slot B holds 1024 channels, or 20480 eV. A 30 keV end fits slot A's range but not slot B's. The
// answer "12" therefore lands in slot B as 12000 eV, while slot A keeps 30000 and the gain pick.
TEST_F(EdOptnTest, WithSlotBCurrentItEditsSlotAAndChecksSlotB) {
  PDZ_Header b = gPDZHeader[0];
  b.NumChannels = 1024;  // 20480 eV
  b.GainMode = 3;        // the refresh keeps the program's copy of a temperature-mode slot
  b.Compton_Start = 1130;
  b.Compton_End = 30000;
  SetHeader(1, b);
  gSpecIndex = 1;
  Load();
  Controls().SetText("CpTxt(1)", "30");  // within slot A's range, beyond slot B's
  Controls().Click("optGain(1)");
  ScriptedInputBox box({"12"});
  OK();
  ASSERT_EQ(box.asked, (std::vector<std::string>{std::string(kUpperPrompt) + " | 30"}));
  EXPECT_DOUBLE_EQ(gPDZHeader[1].Compton_End, 12000) << "slot B checked";
  EXPECT_EQ(gPDZHeader[1].GainMode, 3) << "slot B not edited";
  EXPECT_DOUBLE_EQ(gPDZHeader[0].Compton_End, 30000) << "slot A keeps what its box says";
  EXPECT_EQ(gPDZHeader[0].GainMode, 1);
  EXPECT_EQ(LibraryHeader(0).GainMode, 1);
}

}  // namespace
}  // namespace q5::eval
