// The test-length dialog frmTestLen ("Select Test Length") without its widgets, and TestLength_Ask.
//
// The dialog sets how long each run lasts, how many runs follow each other, the trigger options of a
// sequence and which files are saved after each run. The trigger boxes and "Multiple Runs" write
// their variables at once; the file types, the test time and the run count only OK writes. Cancel
// gives back only the autosave flag, which the file-type boxes may have switched off meanwhile.
//
// Its three text boxes hold whole numbers: after every change a box shows the number its text starts
// with, rounded (halves to even), and nothing for 0, with the caret at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/ui/form_controls.h"

namespace q5::acq {

inline constexpr char kTestLenName[] = "frmTestLen";
inline constexpr char kTestLenCaption[] = "Select Test Length";
// The form's inside, twips.
inline constexpr int kTestLenWidth = 4560;
inline constexpr int kTestLenHeight = 3435;

// The run-count scroll bar vsNum: its frame, its rectangle there (twips) and its range, which runs
// from kRunsMax at the top end to kRunsMin at the bottom end.
inline constexpr char kRunsBarName[] = "vsNum";
inline constexpr char kRunsBarFrame[] = "frameMultNum";
inline constexpr int kRunsBarLeft = 1500;
inline constexpr int kRunsBarTop = 90;
inline constexpr int kRunsBarWidth = 255;
inline constexpr int kRunsBarHeight = 315;
inline constexpr int kRunsMin = 1;
inline constexpr int kRunsMax = 32767;

// Every control but vsNum, in design order (FormControls has no scroll bar).
std::span<const ui::ControlEntry> TestLenControls();

// What the dialog needs of its window beyond FormControls: the scroll bar, the keyboard focus, the
// caret, and closing.
class TestLenWindow {
 public:
  virtual ~TestLenWindow() = default;
  // vsNum's value (kRunsMin..kRunsMax). Setting another value than the one it has runs the handler.
  virtual int RunsBarValue() const = 0;
  virtual void SetRunsBarValue(int value) = 0;
  virtual bool RunsBarEnabled() const = 0;
  virtual void SetRunsBarEnabled(bool enabled) = 0;
  virtual void SetRunsBarHandler(std::function<void()> handler) = 0;
  // The keyboard focus to a control of the form.
  virtual void SetFocus(const std::string& control) = 0;
  // A text box's caret to the end of its text.
  virtual void CaretToEnd(const std::string& control) = 0;
  // Closes the dialog: it is unloaded (Form_Unload runs).
  virtual void Close() = 0;
};

class TestLen {
 public:
  // Connects the controls' clicks and vsNum's changes to their rules. A text box's change rule runs
  // through the *_Change members, which the window calls for every change of the text; the rules
  // here make that call themselves after each text they set.
  TestLen(ui::FormControls& controls, TestLenWindow& window);
  TestLen(const TestLen&) = delete;
  TestLen& operator=(const TestLen&) = delete;

  // The boxes from the program-wide variables: the file types (each ticked one counted), autosave
  // off without a file type, the test time, one run, the trigger boxes as in force and shown only in
  // sequence mode, "Multiple Runs" only outside it. Remembers the autosave flag and the PC trigger.
  void Form_Load();
  // The tube dialog's "PC Trigger" box back to the PC trigger remembered at load.
  void Form_Unload();

  // Checks the fields as leaving them does (a failed check shows its box, puts the focus in the
  // field and keeps the dialog open); otherwise stores the choices and closes with gTestRunning set.
  // Without element lines TXT goes; an autosave whose only type is TXT keeps the dialog open with a
  // box and the label lbADT, since its run would save nothing.
  void OKButton_Click();
  // Autosave back to its value at load, gTestRunning cleared, closed.
  void CancelButton_Click();

  void ckPdz_Click();
  void ckCsv_Click();
  void ckTxt_Click();
  void ckMult_Click();
  void chkAutoTrigger_Click();
  void chkTrigToSave_Click();
  void vsNum_Change();

  void txtboxNum_Change();
  void txtboxTime_Change();
  void txtFWHM_Change();

  // The checks when the focus leaves a field; `cancel` set keeps the focus there.
  void txtboxNum_Validate(bool& cancel);
  void txtboxTime_Validate(bool& cancel);
  void txtFWHM_Validate(bool& cancel);

  // Only ticked file types count; OK and "Autosave" need one.
  int FileTypeCount() const { return fileTypeCount_; }

 private:
  void FileTypeCount_Update(int value);
  // Shows the whole number the field's text starts with ("" for 0), caret at the end.
  void NumberField_Rewrite(const char* field);
  void SetField(const char* field, const std::string& text);
  double FieldValue(const char* field) const;
  // The range checks OK shares with leaving the fields: false after the box (focus in the field).
  bool TimeInRange(bool onOk);
  bool FwhmInRange();
  bool RunsInRange();

  ui::FormControls& controls_;
  TestLenWindow& window_;
  std::int16_t fileTypeCount_ = 0;
  std::uint8_t autoSaveAtLoad_ = 0;
  bool pcTriggerAtLoad_ = false;
  bool rewriting_ = false;
};

// Shows frmTestLen modally over the main window (through the measurement's hooks), then, when a test
// or trigger-to-save was chosen and autosave is on, asks for the run's PDZ file in the save dialog:
// the chosen name becomes the sample name (also kept as gPrevSampleName) and gFileName its PDZ path.
// When the test would write over a PDZ, TXT or CSV file of an earlier test (of the types ticked,
// under the sample's name or each run's of a series; a numbered sequence's names are not known yet),
// "Replace File" asks first about each; No shows the save dialog again and writes nothing. A
// cancelled save dialog clears gTestRunning and leaves the sample name and data folder as they were.
// Callers read gTestRunning. While a remote order is in force (order_in_force.h) the dialog's Cancel
// changes nothing: the order's run settings (test running, trigger modes, runs) are put back as they
// were. Answers whether the dialog's OK set up a test.
bool TestLength_Ask();

}  // namespace q5::acq
