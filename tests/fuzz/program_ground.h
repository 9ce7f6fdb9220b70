// The program's ground for the fuzz targets that run its measurement code: virtual time, every box
// answered as a person backing out would (sounds and pointer silent), the recording main window, the
// spectrum library bound, and the ports that name the simulator ("sim") opening onto a scripted line.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/ui/dialogs.h"
#include "platform/ui/mouse_pointer.h"
#include "platform/ui/sound.h"
#include "platform/vbrt/numbers.h"
#include "platform/win32/clock.h"
#include "program/library_binder.h"
#include "program/link_boxes.h"
#include "program/program_name.h"
#include "tests/fuzz/fuzz_checks.h"
#include "tests/fuzz/scripted_line.h"
#include "tests/support/fake_main_form.h"

namespace q5::fuzz {

class Answers : public ui::Dialogs {
 public:
  std::string FileDialog(const ui::FileDialogRequest&) override { return {}; }
  std::optional<std::int32_t> ColorDialog(std::int32_t) override { return std::nullopt; }
  std::optional<ui::FontChoice> FontDialog(const ui::FontChoice&) override { return std::nullopt; }
  bool PrinterSetup() override { return false; }

 protected:
  int ShowMsgBox(const std::string&, int flags, const std::string&) override { return ui::SafeAnswer(flags); }
  std::optional<std::string> ShowInputBox(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  bool ShowPrintDialog(const std::string&) override { return false; }
};

class Silence : public ui::Sound {
 public:
  bool PlaySoundAsync(const std::string&) override { return false; }
  void Beep(int, int) override {}
};

class Pointer : public ui::ScreenPointer {
 public:
  int MousePointer() const override { return pointer_; }
  bool SetMousePointer(int pointer) override {
    pointer_ = pointer;
    return true;
  }

 private:
  int pointer_ = 0;
};

// Made once per run (a function-local static): the seams stay installed for the whole run.
struct ProgramGround {
  win32::VirtualClock clock;
  ScriptedLineBackend backend;
  test::FakeMainForm form;
  Answers answers;
  Silence silence;
  Pointer pointer;

  // Ports firstPort..lastPort open onto the scripted line.
  explicit ProgramGround(int firstPort, int lastPort = -1) {
    constexpr Rules kRules("program ground");
    if (!core::LibraryAvailable(core::Library::Quarnex)) kRules.Fail("the spectrum library");
    vbrt::SetRegionalNumberFormat(vbrt::NumberFormat{});
    win32::SetClock(&clock);
    ui::SetDialogs(&answers);
    ui::SetSound(&silence);
    ui::SetScreenPointer(&pointer);
    core::LinkBoxes_Install();
    core::SetProgramBaseName("Q5KORU");
    for (int port = firstPort; port <= (lastPort < firstPort ? firstPort : lastPort); ++port) {
      ::setenv(("Q5KORU_COM" + std::to_string(port)).c_str(), "sim", 1);
    }
  }
};

}  // namespace q5::fuzz
