// Help > "&About...": the About box's lines from the program's version, the instrument mode, the
// registry file and the machine, centred on the main window's screen, closed by OK, Enter or Esc.
#include "file_commands/forms/ed_abot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "main_window/capture_about_menu.h"
#include "main_window/qv_pilot.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/version.h"
#include "spectrum_library/library_info.h"
#include "tests/support/modal_script.h"
#include "tests/support/program_folder.h"
#include "tests/support/qt_app_test.h"
#include "tests/support/text_fit.h"

namespace q5::filesforms {
namespace {

// One mebibyte, 2^20 bytes. The memory line shows bytes in millions with one decimal: 512 * kMiB =
// 536870912 bytes reads "Sys Mem: 536.9MB", and 3 * 1024 * kMiB = 3221225472 reads "3221.2MB".
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// Section header that every registry file written by WriteRegistry starts with; the value lines
// follow it, with CRLF line ends like the header.
constexpr char kSection[] = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\r\n";

// Each test reads the About box's captions after setting the global facts it builds from. TearDown
// puts every one of those facts back, so no case or test sees another's mode, revision or machine.
class AboutBox : public test::QtAppTest {
 protected:
  // Three CRLF-separated lines naming .DLL files; the box is expected to show them as
  // newline-separated lib*.so names, with a line for the equation parser added.
  void SetUp() override {
    core::gVersionInfo = "Version:1.0.0\r\nQuarnex.DLL Version:2.1\r\nDrevik.DLL Version:3";
    // Login, full name, memory in bytes and the OS name with its two version numbers. The full
    // name is the owner whenever the registry file gives none.
    SetSystemFacts(SystemFacts{"tester", "Jane Full", 512 * kMiB, {"Linux", 6, 1}});
  }
  // Unload first, so the next Get builds a fresh box from the restored facts and does not keep the
  // captions of this test.
  void TearDown() override {
    EdAbotForm().Unload();
    SetSystemFacts(std::nullopt);
    core::SetVersionRevision(core::kVersionRevision);
    Q5_QUARNEX(Q5Mode_Set)(0);
  }

  // Written in binary mode so the CRLF line ends reach the file as they are.
  void WriteRegistry(const std::string& name, const std::string& lines) {
    std::ofstream(folder_.file(name), std::ios::binary) << kSection << lines;
  }
  // Get loads the box when it is not loaded, so the first Line after a change of facts reads
  // captions built from those facts.
  static std::string Line(const std::string& control) { return EdAbotForm().Get().Controls().Caption(control); }

  // Copy of the program folder: the registry file is written into it and removed from it, case by
  // case.
  test::ProgramFolderCopy folder_;
};

TEST_F(AboutBox, LinesFromModeRevisionRegistryAndMachine) {
  struct Case {
    const char* what;
    int mode, revision;
    std::uint64_t memory;
    // An empty string writes no registry file at all, because the loop removes the file and writes
    // only non-empty lines.
    std::string registry;  // lines of registry.ini; "" = no file
    const char* title;
    const char* memoryLine;
    const char* licensee;  // ZLab1(5)
    const char* owner;     // ZLab1(6)
  };
  // Mode 1 adds " Q5 MODE" and revision 9001 adds " BETA"; 9000 and 0 add nothing. The dword
  // 00000102 is shown in decimal as 258. The organisation line ends with the login, so it stays
  // empty when there is no organisation, even with an owner.
  const Case cases[] = {
      {"instrument mode, beta, everything registered", 1, 9001, 512 * kMiB,
       "\"RegisteredOrganization\"=\"Example Labs\"\r\n\"RegisteredOwner\"=\"Reg Owner\"\r\n", "Q5KORU Q5 MODE BETA",
       "Sys Mem: 536.9MB", "Example Labs   Login: tester", "Reg Owner"},
      {"no beta at 9000; no file: no licensee, the full name as owner", 0, 9000, 3 * 1024 * kMiB, "", "Q5KORU",
       "Sys Mem: 3221.2MB", "", "Jane Full"},
      {"a number as organisation; owner not registered", 0, 9001, 16 * 1024 * kMiB,
       "\"RegisteredOrganization\"=dword:00000102\r\n", "Q5KORU BETA", "Sys Mem: 17179.9MB", "258   Login: tester",
       "Jane Full"},
      {"owner without organisation leaves line 5 empty", 1, 0, 512 * kMiB, "\"RegisteredOwner\"=\"Reg Owner\"\r\n",
       "Q5KORU Q5 MODE", "Sys Mem: 536.9MB", "", "Reg Owner"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is removed before each case; this case writes "REGISTRY.INI" and a later test
    // writes "registry.ini", and the box reads either.
    std::filesystem::remove(folder_.file("REGISTRY.INI"));
    if (!c.registry.empty()) WriteRegistry("REGISTRY.INI", c.registry);
    Q5_QUARNEX(Q5Mode_Set)(static_cast<std::int16_t>(c.mode));
    core::SetVersionRevision(c.revision);
    SetSystemFacts(SystemFacts{"tester", "Jane Full", c.memory, {"Linux", 6, 1}});

    // Got only after all facts of the case are set, because the box takes its captions when it
    // loads; the Unload at the end of the loop makes the next case load anew.
    EdAbot& box = EdAbotForm().Get();
    EXPECT_EQ(box.windowTitle().toStdString(), "About Q5KORU");
    EXPECT_EQ(Line("ZLab1(0)"), c.title);
    EXPECT_EQ(Line("ZLab1(1)"), "Corvan Telso Handheld Inc.");
    // The files loaded from the program folder, and both equation parsers.
    EXPECT_EQ(Line("ZLab1(2)"),
              "Version:1.0.0\nlibQuarnex.so Version:2.1\nlibDrevik.so Version:3\nlibVranParser.so Version:1, 0, 0, 3");
    EXPECT_EQ(Line("ZLab1(4)"), "This product is licensed to :");
    EXPECT_EQ(Line("ZLab1(5)"), c.licensee);
    EXPECT_EQ(Line("ZLab1(6)"), c.owner);
    EXPECT_EQ(Line("Lab1(2)"), c.memoryLine);
    EXPECT_EQ(Line("Lab1(3)"), "Linux OS:6.1");
    EXPECT_EQ(Line("Lab1(0)"), "");
    EXPECT_EQ(Line("Lab1(1)"), "");
    EdAbotForm().Unload();
  }
}

// The version lines take the room they need: the box grows by it, the lines below move down with it,
// and every line shows whole inside the box.
TEST_F(AboutBox, TheBoxGrowsWithItsVersionLines) {
  // Height with the three version lines of SetUp; the Unload lets the next Get build with the
  // longer info.
  const int fewLines = EdAbotForm().Get().height();
  EdAbotForm().Unload();
  std::string info = "Version:1.0.0";
  // Ten more lines, thirteen in all.
  for (int i = 0; i < 10; ++i) info += "\r\nPart" + std::to_string(i) + ".DLL Version:" + std::to_string(i);
  core::gVersionInfo = info;
  EdAbot& box = EdAbotForm().Get();
  // Shown and its events run so the layout has placed and sized the labels before they are
  // measured.
  box.show();
  QApplication::processEvents();
  EXPECT_GT(box.height(), fewLines);
  auto* version = box.findChild<QLabel*>("ZLab1(2)");
  ASSERT_NE(version, nullptr);
  // The label is at least as tall as its text needs when wrapped to its width, so no version line
  // is cut.
  EXPECT_GE(version->height(), version->heightForWidth(version->width()));
  // Only direct children that would show are checked; hidden controls may overlap without being
  // seen.
  for (QWidget* w : box.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (w != version && w->isVisibleTo(&box)) {
      EXPECT_FALSE(w->geometry().intersects(version->geometry())) << w->objectName().toStdString();
    }
  }
  const std::vector<std::string> faults = test::TextFitFaults(box);
  EXPECT_TRUE(faults.empty()) << test::Joined(faults);
}

// Empty login and name and zero memory stand for facts that could not be read.
TEST_F(AboutBox, MachineFactsThatCannotBeReadLeaveTheirLinesEmpty) {
  SetSystemFacts(SystemFacts{"", "", 0, {}});
  WriteRegistry("registry.ini", "\"RegisteredOrganization\"=\"Example Labs\"\r\n");
  // The organisation still comes with its "Login: " part, with nothing after it.
  EXPECT_EQ(Line("ZLab1(5)"), "Example Labs   Login: ");
  EXPECT_EQ(Line("ZLab1(6)"), "");
  EXPECT_EQ(Line("Lab1(2)"), "");
  EXPECT_EQ(Line("Lab1(3)"), "");
}

TEST_F(AboutBox, HelpAboutShowsItCentredAndOkEnterOrEscCloseIt) {
  app::QvPilot window;
  app::CaptureAboutMenu_Connect(window);
  window.show();
  const QRect screen = window.screen()->geometry();
  // Builds the step that closes the box while it is modal: OK is clicked, Enter and Esc are sent
  // as key presses to the form itself.
  const auto closeWith = [](const char* how) -> test::ModalScript::Step {
    return [how](ui::ModalForm& form) {
      if (std::string(how) == "OK") {
        form.findChild<QPushButton*>("CmdOK")->click();
        return;
      }
      QKeyEvent press(QEvent::KeyPress, std::string(how) == "Esc" ? Qt::Key_Escape : Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(&form, &press);
    };
  };
  for (const char* how : {"OK", "Enter", "Esc"}) {
    SCOPED_TRACE(how);
    test::ModalScript script;
    script.Expect(kEdAbotName)
        .Check([&](QWidget& form) {
          // Centred on the screen of the main window: on a 1920x1080 screen at (0,0), a 400x300
          // box sits at (760,390).
          EXPECT_EQ(form.pos(), QPoint(screen.x() + (screen.width() - form.width()) / 2,
                                       screen.y() + (screen.height() - form.height()) / 2));
          EXPECT_EQ(form.parentWidget(), &window);
        })
        .Then(closeWith(how));
    // The trigger returns only after the modal box is closed by the step.
    window.Menus().Action("MnAbout")->trigger();
    EXPECT_EQ(script.shows(), 1);
    // Each of the three ways unloads the box, so the next round loads it again.
    EXPECT_FALSE(EdAbotForm().IsLoaded());
  }
}

}  // namespace
}  // namespace q5::filesforms
