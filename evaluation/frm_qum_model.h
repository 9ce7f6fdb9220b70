// The evaluation's option window frmQUM ("QUM procedures") without its widgets: its controls'
// design, its load, OK and the two buttons that act at once. The form builds its controls from the
// design and connects them here; tests put a stand-in behind the same controls.
//
// The eight boxes stand for the option word SystemFlags of the program's slot-A header: box 0
// "Auto Gain" its sign, box i bit i. The window keeps nothing of its own: it loads the boxes from the
// word at every load and writes them back only through OK (clicked, Enter or Esc); its close box
// stores nothing.
#pragma once

#include <functional>
#include <span>

#include "platform/ui/form_controls.h"

namespace q5::eval {

inline constexpr char kQUMName[] = "frmQUM";
inline constexpr char kQUMCaption[] = "QUM procedures";
// The form's inside, twips.
inline constexpr int kQUMWidth = 3150;
inline constexpr int kQUMHeight = 2955;
inline constexpr int kQUMSwitches = 8;  // chkQUM(0) .. chkQUM(7)

// The controls in design order, under their names.
std::span<const ui::ControlEntry> QUMControls();

class QUMProcedures {
 public:
  // Connects the three buttons to their rules. `close` unloads the window (OK's last step).
  QUMProcedures(ui::FormControls& controls, std::function<void()> close);
  QUMProcedures(const QUMProcedures&) = delete;
  QUMProcedures& operator=(const QUMProcedures&) = delete;

  // The boxes from record 0's option word.
  void Form_Load();
  // Stores the boxes as the new option word of record 0 (bit 0 and the bits above 7 go), passes the
  // record to the library, hides the intensity menu and list while "ReShape" is off, refreshes the
  // spectrum and closes the window.
  void cmdOK_Click();
  // "Reload": loads both libraries again; the window stays open, the boxes as they are.
  void LoadELUT_Click();
  // "Rebuild": record 0's zero channel from the line library's offset and gain, the spectrum
  // refreshed and the main window laid out again. The record stays the program's: it is not passed
  // to the library.
  void ReBuildData_Click();

 private:
  ui::FormControls& controls_;
  std::function<void()> close_;
};

}  // namespace q5::eval
