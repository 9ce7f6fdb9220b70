// The user-interface seams with nothing installed, in a test program without Qt (the rules link
// these alone): nothing shows, every box answers as its Cancel would and every dialog as cancelled.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/ui/dialogs.h"
#include "platform/ui/mouse_pointer.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/sound.h"

namespace q5::ui {
namespace {

// Unsetting the variable before each test keeps the death test's setting out of the others'
// environment.
class UiSeamsFallback : public ::testing::Test {
 protected:
  void SetUp() override { ::unsetenv("Q5KORU_UNSCRIPTED_BOX"); }
};

// With no dialogs installed, each button set answers with its cancelling button: Ok for OkOnly,
// Abort for AbortRetryIgnore and No for YesNo. The icon and default-button flags in the last two
// cases leave that answer unchanged.
TEST_F(UiSeamsFallback, EveryBoxAnswersAsItsCancelWould) {
  // clang-format off
  const std::pair<int, int> cases[] = {
      {kVbOkOnly, kVbOk},           {kVbOkCancel, kVbCancel},         {kVbAbortRetryIgnore, kVbAbort},
      {kVbYesNoCancel, kVbCancel},  {kVbYesNo, kVbNo},                {kVbRetryCancel, kVbCancel},
      {kVbYesNo | kVbQuestion | kVbDefaultButton1, kVbNo},            {kVbOkCancel | kVbDefaultButton1, kVbCancel},
  };
  // clang-format on
  for (const auto& [flags, answer] : cases) EXPECT_EQ(CurrentDialogs().MsgBox("Save?", flags), answer) << flags;
}

TEST_F(UiSeamsFallback, EveryDialogAnswersAsCancelled) {
  Dialogs& none = CurrentDialogs();
  // InputBoxOrCancel reports the cancel as nullopt, while InputBox gives an empty string and does
  // not fall back to the "7" default.
  EXPECT_EQ(none.InputBoxOrCancel("Gain?", "", "7"), std::nullopt);
  EXPECT_EQ(none.InputBox("Gain?", "", "7"), "");
  FileDialogRequest save;
  save.mode = FileDialogMode::kSave;
  save.fileName = "a.pdz";
  EXPECT_EQ(none.FileDialog(save), "");
  EXPECT_EQ(none.ColorDialog(0x0000FF), std::nullopt);
  EXPECT_EQ(none.FontDialog(FontChoice{"Arial", 8, false}), std::nullopt);
  EXPECT_FALSE(none.PrinterSetup());
  EXPECT_FALSE(none.PrintDialog());
}

TEST_F(UiSeamsFallback, ABoxNobodyAnswersEndsATestThatAsksSo) {
  // With the variable set to "fail", an unanswered box ends the process with a message naming its
  // prompt; the pattern escapes the parentheses and the question mark.
  EXPECT_DEATH(
      {
        ::setenv("Q5KORU_UNSCRIPTED_BOX", "fail", 1);
        CurrentDialogs().MsgBox("Overwrite?", kVbYesNo);
      },
      "message box \\(no dialogs installed\\): Overwrite\\?");
}

TEST_F(UiSeamsFallback, InstalledDialogsAnswerUntilRemoved) {
  ScriptedDialogs script;
  script.ExpectMsgBox("Save?", kVbYes);
  // SetDialogs returns the dialogs installed before it, nullptr at first. Removing the script
  // brings the fallback back, so the same box then answers No.
  EXPECT_EQ(SetDialogs(&script), nullptr);
  EXPECT_EQ(CurrentDialogs().MsgBox("Save?", kVbYesNo), kVbYes);
  EXPECT_EQ(SetDialogs(nullptr), &script);
  EXPECT_EQ(CurrentDialogs().MsgBox("Save?", kVbYesNo), kVbNo);
}

TEST_F(UiSeamsFallback, ThePointerKeepsItsNumberAndRefusesOthers) {
  ScreenPointer& none = CurrentScreenPointer();
  EXPECT_EQ(none.MousePointer(), kVbDefault);
  // Hourglass is accepted, while 42 is refused and leaves the stored pointer as it was.
  EXPECT_TRUE(none.SetMousePointer(kVbHourglass));
  EXPECT_FALSE(none.SetMousePointer(42));
  EXPECT_EQ(none.MousePointer(), kVbHourglass);
  EXPECT_TRUE(none.SetMousePointer(kVbDefault));
  EXPECT_EQ(none.MousePointer(), kVbDefault);
}

TEST_F(UiSeamsFallback, NothingPlaysAndThePlaySaysSo) {
  EXPECT_FALSE(CurrentSound().PlaySoundAsync("/data/SeqRuns_Start.wav"));
  CurrentSound().Beep(2000, 150);  // nothing to ring
}

}  // namespace
}  // namespace q5::ui
