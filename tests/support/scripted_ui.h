// The user interface of a test: boxes and dialogs answered by a script, the mouse pointer and the
// sounds recorded. A box the script does not expect fails the test, and so does an expected box
// that never came.
//
//   q5::test::ScriptedUi ui;
//   ui.dialogs().ExpectMsgBox("Port is busy.", q5::ui::kVbRetry).WithFlags(q5::ui::kVbRetryCancel);
//   RunTheCode();
//   EXPECT_EQ(ui.pointer().history(), (std::vector<int>{11, 0}));
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/ui/dialogs.h"
#include "platform/ui/library_boxes.h"
#include "platform/ui/mouse_pointer.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/sound.h"
#include "platform/win32/message_box.h"

namespace q5::test {

class ScriptedUi {
 public:
  ScriptedUi() {
    dialogs_.SetFailureHook([](const std::string& message) { ADD_FAILURE() << message; });
    previousDialogs_ = ui::SetDialogs(&dialogs_);
    previousPointer_ = ui::SetScreenPointer(&pointer_);
    previousSound_ = ui::SetSound(&sound_);
    // The libraries' boxes are scripted like the program's own.
    previousLibraryBoxes_ = ui::InstallLibraryBoxBridge();
  }
  ~ScriptedUi() {
    win32::SetMessageBoxHandler(std::move(previousLibraryBoxes_));
    ui::SetSound(previousSound_);
    ui::SetScreenPointer(previousPointer_);
    ui::SetDialogs(previousDialogs_);
    for (const ui::Expectation& expected : dialogs_.pending()) {
      ADD_FAILURE() << "expected " << expected.Describe() << " was never shown";
    }
  }
  ScriptedUi(const ScriptedUi&) = delete;
  ScriptedUi& operator=(const ScriptedUi&) = delete;

  ui::ScriptedDialogs& dialogs() { return dialogs_; }
  ui::RecordingPointer& pointer() { return pointer_; }
  ui::RecordingSound& sound() { return sound_; }

 private:
  ui::ScriptedDialogs dialogs_;
  ui::RecordingPointer pointer_;
  ui::RecordingSound sound_;
  ui::Dialogs* previousDialogs_ = nullptr;
  ui::ScreenPointer* previousPointer_ = nullptr;
  ui::Sound* previousSound_ = nullptr;
  win32::MessageBoxHandler previousLibraryBoxes_;
};

}  // namespace q5::test
