// The processing set-up form formProcessFPSetup ("Process Setup") without its widgets: its
// controls' design, its load, the two selection buttons and its unload. The form builds its controls
// from the design and connects them here; tests put a stand-in behind the same controls.
//
// Box i stands for bit i of gProcFlags, for i = 0 to gNumProcOptions (at most the six boxes there
// are). The form has no OK or Cancel: however it closes, its unload stores the boxes.
#pragma once

#include <span>

#include "platform/ui/form_controls.h"

namespace q5::eval {

inline constexpr char kProcessSetupName[] = "formProcessFPSetup";
inline constexpr char kProcessSetupCaption[] = "Process Setup";
// The form's inside, twips.
inline constexpr int kProcessSetupWidth = 2145;
inline constexpr int kProcessSetupHeight = 3390;
inline constexpr int kProcessOptions = 6;  // checkProcessFPSetup(0) .. checkProcessFPSetup(5)

// The controls in design order, under their names.
std::span<const ui::ControlEntry> ProcessSetupControls();

class ProcessSetup {
 public:
  // Connects the two buttons to their rules.
  explicit ProcessSetup(ui::FormControls& controls);
  ProcessSetup(const ProcessSetup&) = delete;
  ProcessSetup& operator=(const ProcessSetup&) = delete;

  // Box i checked when bit i of gProcFlags is set.
  void Form_Load();
  void cmdSelectAll_Click();
  void cmdUnSelectAll_Click();
  // gProcFlags := the bits of the checked boxes (every other bit cleared), then the main window's
  // processing menu items take their check marks from it.
  void Form_Unload();

 private:
  ui::FormControls& controls_;
};

}  // namespace q5::eval
