// The mouse pointer and sound seams.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>

#include <chrono>
#include <cstddef>
#include <iterator>

#include "platform/ui/qt_pointer.h"
#include "platform/ui/qt_sound.h"
#include "platform/win32/clock.h"
#include "tests/support/qt_app_test.h"
#include "tests/support/scripted_ui.h"

namespace q5::ui {
namespace {

// Each number maps to the shape Qt should show; kVbCustom falls back to the arrow, and kVbDefault
// maps to no shape at all, like the out-of-range 16 and -1.
TEST(SeamsPointer, PointerNumbersMapToShapes) {
  // clang-format off
  const std::pair<int, std::optional<Qt::CursorShape>> cases[] = {
      {kVbArrow, Qt::ArrowCursor},        {kVbCrosshair, Qt::CrossCursor},     {kVbIbeam, Qt::IBeamCursor},
      {kVbSizeNESW, Qt::SizeBDiagCursor}, {kVbSizeNS, Qt::SizeVerCursor},      {kVbSizeNWSE, Qt::SizeFDiagCursor},
      {kVbSizeWE, Qt::SizeHorCursor},     {kVbUpArrow, Qt::UpArrowCursor},     {kVbHourglass, Qt::WaitCursor},
      {kVbNoDrop, Qt::ForbiddenCursor},   {kVbArrowHourglass, Qt::BusyCursor}, {kVbArrowQuestion, Qt::WhatsThisCursor},
      {kVbSizeAll, Qt::SizeAllCursor},    {kVbCustom, Qt::ArrowCursor},        {16, std::nullopt},
      {-1, std::nullopt},                 {kVbDefault, std::nullopt},
  };
  // clang-format on
  for (const auto& [pointer, shape] : cases) EXPECT_EQ(CursorShapeFor(pointer), shape) << pointer;
}

TEST(SeamsPointer, TheQtFreePointerNumbersAreTheShapesOnes) {
  // The sweep runs past both ends of the table, so IsPointerNumber must accept exactly kVbDefault
  // plus the numbers CursorShapeFor maps, and nothing else.
  for (int pointer = -2; pointer <= 100; ++pointer) {
    EXPECT_EQ(IsPointerNumber(pointer), pointer == kVbDefault || CursorShapeFor(pointer).has_value()) << pointer;
  }
}

class SeamsQtPointer : public test::QtAppTest {
 protected:
  // The override cursor is a stack shared by the whole application, so every entry left by a test
  // is popped here so that the next test starts with none.
  void TearDown() override {
    while (QGuiApplication::overrideCursor() != nullptr) QGuiApplication::restoreOverrideCursor();
  }
  // Reads only the top of the override stack; nullopt means no override, so the windows show their
  // own pointers.
  static std::optional<Qt::CursorShape> Shown() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr ? std::optional(cursor->shape()) : std::nullopt;
  }
  QtScreenPointer pointer;
};

// A second pointer swaps the top override rather than pushing another entry.
TEST_F(SeamsQtPointer, ANewPointerReplacesTheOneInForce) {
  ASSERT_TRUE(pointer.SetMousePointer(kVbHourglass));
  EXPECT_EQ(Shown(), Qt::WaitCursor);
  ASSERT_TRUE(pointer.SetMousePointer(kVbSizeAll));
  EXPECT_EQ(Shown(), Qt::SizeAllCursor);
  EXPECT_EQ(pointer.MousePointer(), kVbSizeAll);
  // One override only: a single restore leaves the windows' own pointers.
  QGuiApplication::restoreOverrideCursor();
  EXPECT_EQ(Shown(), std::nullopt);
}

TEST_F(SeamsQtPointer, DefaultRemovesEveryOverride) {
  // The order matters: overrides pushed both before and after this object's own must all be gone
  // once kVbDefault is set.
  QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));  // set by somebody else
  ASSERT_TRUE(pointer.SetMousePointer(kVbHourglass));
  QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
  ASSERT_TRUE(pointer.SetMousePointer(kVbDefault));
  EXPECT_EQ(Shown(), std::nullopt);
  EXPECT_EQ(pointer.MousePointer(), kVbDefault);
}

// 42 is no pointer number, so the call returns false and both the reported pointer and the shown
// shape keep the hourglass.
TEST_F(SeamsQtPointer, ANumberThatIsNoPointerChangesNothing) {
  ASSERT_TRUE(pointer.SetMousePointer(kVbHourglass));
  EXPECT_FALSE(pointer.SetMousePointer(42));
  EXPECT_EQ(pointer.MousePointer(), kVbHourglass);
  EXPECT_EQ(Shown(), Qt::WaitCursor);
}

// MousePointer follows the override stack rather than a remembered number: once someone else pops
// the override, it reports kVbDefault.
TEST_F(SeamsQtPointer, ReadsDefaultOnceTheOverrideIsGone) {
  ASSERT_TRUE(pointer.SetMousePointer(kVbHourglass));
  QGuiApplication::restoreOverrideCursor();
  EXPECT_EQ(pointer.MousePointer(), kVbDefault);
}

// For its lifetime ScriptedUi makes a recorder the current pointer and puts the previous one back
// when it ends; the rejected 77 leaves no entry in the history.
TEST(SeamsPointer, RecorderKeepsTheSequenceAndIsInstalledByTheScriptedUi) {
  ScreenPointer* const before = &CurrentScreenPointer();
  {
    test::ScriptedUi ui;
    EXPECT_TRUE(CurrentScreenPointer().SetMousePointer(kVbHourglass));
    EXPECT_FALSE(CurrentScreenPointer().SetMousePointer(77));
    EXPECT_TRUE(CurrentScreenPointer().SetMousePointer(kVbDefault));
    EXPECT_EQ(ui.pointer().history(), (std::vector<int>{kVbHourglass, kVbDefault}));
    EXPECT_EQ(CurrentScreenPointer().MousePointer(), kVbDefault);
  }
  EXPECT_EQ(&CurrentScreenPointer(), before);
}

// Without an application object there is no bell: Beep leaves the count at 0, and playing a file
// reports false.
TEST(SeamsSound, QtSoundCannotPlayAndSaysSo) {
  QtSound sound;
  EXPECT_FALSE(sound.PlaySoundAsync("/nonexistent/done.wav"));
  sound.Beep(1000, 200);  // no application: nothing to ring, and no crash
  EXPECT_EQ(sound.BellsRung(), 0);
}

// The recorder logs each path, even one it answers false to after set_answer(false), and logs each
// beep as a frequency and length pair.
TEST(SeamsSound, RecorderKeepsPlaysAndBeeps) {
  Sound* const before = &CurrentSound();
  {
    test::ScriptedUi ui;
    EXPECT_TRUE(CurrentSound().PlaySoundAsync("/data/end.wav"));
    ui.sound().set_answer(false);
    EXPECT_FALSE(CurrentSound().PlaySoundAsync("/data/start.wav"));
    CurrentSound().Beep(2000, 150);
    EXPECT_EQ(ui.sound().played(), (std::vector<std::string>{"/data/end.wav", "/data/start.wav"}));
    EXPECT_EQ(ui.sound().beeps(), (std::vector<RecordingSound::BeepCall>{{2000, 150}}));
  }
  EXPECT_EQ(&CurrentSound(), before);
}

class SeamsQtSound : public test::QtAppTest {};

TEST_F(SeamsQtSound, BeepRingsTheBellWithAnApplication) {
  QtSound sound;
  sound.Beep(440, 100);
  EXPECT_EQ(sound.BellsRung(), 1);
  EXPECT_FALSE(sound.PlaySoundAsync("x.wav"));
}

// A bell is suppressed until the length of the last one rung has passed on the clock.
// Cumulatively, bells ring at 0 ms (10 ms long), 10 ms (elapsed exactly 10), 20 ms and 120 ms (100
// after the 100 ms bell). Beeps at 0, 9, 15 and 119 ms are swallowed.
TEST_F(SeamsQtSound, ABeepWithinTheLengthOfTheOneRungBeforeIsThatOne) {
  win32::VirtualClock clock;
  win32::SetClock(&clock);
  struct Step {
    // Milliseconds to advance the clock before this step's beep.
    int laterMs;
    int lengthMs;
    // Expected running total of bells after the beep.
    int rung;
  };
  // clang-format off
  const Step steps[] = {
      {0, 10, 1},    // the first rings
      {0, 10, 1},    // at once again: still sounding
      {9, 10, 1},
      {1, 10, 2},    // its length over
      {5, 100, 2},   // within the 10 ms of the bell before, whatever its own length
      {5, 100, 3},
      {99, 10, 3},   // within the 100 ms of that one
      {1, 10, 4},
  };
  // clang-format on
  QtSound sound;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    clock.Advance(std::chrono::milliseconds(steps[i].laterMs));
    sound.Beep(1000, steps[i].lengthMs);
    EXPECT_EQ(sound.BellsRung(), steps[i].rung) << "step " << i;
  }
  // Clears the installed clock before the local VirtualClock goes out of scope.
  win32::SetClock(nullptr);
}

}  // namespace
}  // namespace q5::ui
