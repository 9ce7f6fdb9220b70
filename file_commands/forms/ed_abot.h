// The About box EdAbot: the program's title with its mode marks, the company, the version texts of
// the program and its libraries, to whom the installation is licensed with the user's login, the
// physical memory and the operating system. Help > "&About..." shows it modally over the main window;
// OK (Enter or Esc) closes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/control_table.h"
#include "platform/ui/form.h"
#include "platform/ui/modal_form.h"
#include "platform/win32/system_info.h"

class QKeyEvent;
class QWidget;

namespace q5::filesforms {

inline constexpr char kEdAbotName[] = "EdAbot";
inline constexpr char kRegisteredKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// What the box reads from the machine besides the registry.
struct SystemFacts {
  std::string loginName;
  std::string fullName;  // the user's full name, shown when the registry names no owner
  std::uint64_t memoryBytes = 0;
  win32::SystemVersion version;
};

// The machine's own facts.
SystemFacts SystemFacts_Read();
// Tests: the facts the box shows in place of the machine's; nullopt goes back to the machine's.
void SetSystemFacts(std::optional<SystemFacts> facts);

// "Sys Mem: " and the bytes in millions with one decimal (regional separator), "MB".
std::string SysMemText(std::uint64_t bytes);

class EdAbot : public ui::ModalForm {
  Q_OBJECT

 public:
  // parent: the window whose screen the box is centred on (may be null: the primary screen).
  explicit EdAbot(QWidget* parent = nullptr);

  // Fills the box: caption, system lines, version text, title line and company.
  void Form_Load();
  // Centres the box on its screen and fills the licence, memory and system lines.
  void About_SystemInfo_Show();
  void cmdOK_Click();

  ui::ControlTable& Controls() { return controls_; }

 protected:
  // Esc presses OK, as Enter does.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The version lines take the height their font needs for the shown text: where the installed font's
  // line is taller than the design's, the controls below move down and the box grows by as much.
  void FitVersionLines();
  ui::ControlTable controls_;
};

// The one About box.
ui::FormSlot<EdAbot>& EdAbotForm();

// Shows the About box modally over owner (the main window) and unloads it afterwards.
void MnAbout_Click(QWidget* owner);

}  // namespace q5::filesforms
