// The processing set-up form without widgets: the boxes the processing flags show, the two selection
// buttons, and the flags and menu check marks its unload stores.
#include "evaluation/process_setup_model.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "program/globals.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/memory_controls.h"

namespace q5::eval {
namespace {

using namespace q5::core;

// Name of the check box for option i, built by ui::ControlName; Shown and the cases index the
// boxes 0 to 5 this way.
std::string Box(int i) { return ui::ControlName("checkProcessFPSetup", i); }

class ProcessSetupTest : public ::testing::Test {
 protected:
  // Every test starts with an option count of 5, which lets Select All tick all six boxes, and
  // with no flags set.
  void SetUp() override {
    gNumProcOptions = 5;
    gProcFlags = 0;
  }

  // The flags are set before the model is built so that Form_Load reads them. New controls on each
  // call keep box values from an earlier case from carrying over.
  void Open(std::int16_t flags) {
    gProcFlags = flags;
    boxes = test::MemoryControls(ProcessSetupControls());
    rules = std::make_unique<ProcessSetup>(boxes);
    rules->Form_Load();
  }
  // Box values in index order, so box i lines up with flag bit i: flags 0b100101 show {1, 0, 1, 0,
  // 0, 1}.
  std::array<int, kProcessOptions> Shown() const {
    std::array<int, kProcessOptions> values{};
    for (int i = 0; i < kProcessOptions; ++i) values[static_cast<std::size_t>(i)] = boxes.Value(Box(i));
    return values;
  }
  bool MenuChecked(int i) const { return form.MenuChecked("MnFPProcess(" + std::to_string(i) + ")"); }

  test::FakeMainForm form;
  test::MemoryControls boxes{ProcessSetupControls()};
  std::unique_ptr<ProcessSetup> rules;
};

TEST_F(ProcessSetupTest, TheBoxesShowTheFlagsAndTheUnloadStoresThemBack) {
  const struct {
    const char* what;
    std::int16_t flags;
    std::array<int, kProcessOptions> shown;
    std::int16_t stored;
  } cases[] = {
      {"all six", 63, {1, 1, 1, 1, 1, 1}, 63},
      {"none", 0, {0, 0, 0, 0, 0, 0}, 0},
      {"some", 0b100101, {1, 0, 1, 0, 0, 1}, 0b100101},
      {"bits above 5 are cleared", static_cast<std::int16_t>(0x7FC0 | 0b10), {0, 1, 0, 0, 0, 0}, 0b10},
      {"the sign bit too", -1, {1, 1, 1, 1, 1, 1}, 63},
  };
  for (const auto& c : cases) {
    Open(c.flags);
    EXPECT_EQ(Shown(), c.shown) << c.what;
    // Counted just before the unload, so each unload must add exactly one menu update.
    const int updates = form.processMenuUpdates;
    rules->Form_Unload();
    EXPECT_EQ(gProcFlags, c.stored) << c.what;
    EXPECT_EQ(form.processMenuUpdates, updates + 1) << c.what << ": the menu's check marks follow";
  }
}

TEST_F(ProcessSetupTest, UnSelectAllThenCloseClearsTheFlagsAndTheMenusCheckMarks) {
  Open(63);
  // Brings the check marks in line with all six flags first, so any mark found unchecked later
  // comes from the unload.
  form.UpdateFPProcessSpectrum_MenuItems();
  for (int i = 0; i < kProcessOptions; ++i) ASSERT_TRUE(MenuChecked(i));
  boxes.Click("cmdUnSelectAll");
  EXPECT_EQ(Shown(), (std::array<int, kProcessOptions>{}));
  rules->Form_Unload();
  EXPECT_EQ(gProcFlags, 0);
  for (int i = 0; i < kProcessOptions; ++i) EXPECT_FALSE(MenuChecked(i)) << i;

  // Starts from bit 3 alone, so Select All has to set the other five.
  Open(0b1000);
  boxes.Click("cmdSelectAll");
  EXPECT_EQ(Shown(), (std::array<int, kProcessOptions>{1, 1, 1, 1, 1, 1}));
  rules->Form_Unload();
  EXPECT_EQ(gProcFlags, 63);
}

TEST_F(ProcessSetupTest, TheOptionCountIsHeldToTheSixBoxes) {
  const struct {
    std::int16_t numOptions;
    std::array<int, kProcessOptions> shownAfterSelectAll;
    std::int16_t stored;
  } cases[] = {
      {5, {1, 1, 1, 1, 1, 1}, 63}, {2, {1, 1, 1, 0, 0, 0}, 0b111}, {0, {1, 0, 0, 0, 0, 0}, 1},
      {-1, {0, 0, 0, 0, 0, 0}, 0}, {40, {1, 1, 1, 1, 1, 1}, 63},   {-32768, {0, 0, 0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    // The count acts as the highest box Select All may tick, held to 0..5. A count of 2 ticks
    // boxes 0 to 2 (stored 0b111), 0 ticks box 0 only, any negative count ticks none and 40 ticks
    // all six.
    gNumProcOptions = c.numOptions;
    Open(0);
    boxes.Click("cmdSelectAll");
    EXPECT_EQ(Shown(), c.shownAfterSelectAll) << c.numOptions;
    rules->Form_Unload();
    EXPECT_EQ(gProcFlags, c.stored) << c.numOptions;
  }
}

}  // namespace
}  // namespace q5::eval
