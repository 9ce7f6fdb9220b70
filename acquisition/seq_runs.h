// The sequence dialog frmSeqRuns ("Auto Sequence") without its widgets: its controls' design, its
// load, the rules of its buttons and boxes, and IncrSeq. The form builds its controls from the design
// and connects them here; tests put a stand-in behind the same controls.
//
// A sequence names its runs after the base name and a four-digit number. "Start" arms it: with the
// automatic trigger each pull of the trigger starts a run that ends by its time (or the trigger);
// otherwise a run lasts while the trigger is held. The housekeeping tick starts and stops the runs;
// the dialog stays open meanwhile.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "platform/ui/form_controls.h"

namespace q5::acq {

inline constexpr char kSeqRunsName[] = "frmSeqRuns";
inline constexpr char kSeqRunsCaption[] = "Auto Sequence";
// The form's inside, twips.
inline constexpr int kSeqRunsWidth = 5280;
inline constexpr int kSeqRunsHeight = 3330;

// Sound files played when a sequence has none of its own (or its file is gone), in the program folder.
inline constexpr char kSeqStartSoundFile[] = "SeqRuns_Start.wav";
inline constexpr char kSeqStopSoundFile[] = "SeqRuns_Stop.wav";

// The controls in design order, under their names.
std::span<const ui::ControlEntry> SeqRunsControls();

class SeqRuns {
 public:
  // Connects every control's click to its rule. `unload` unloads the dialog (its Form_Unload runs);
  // `setFocus` puts the focus on the named control. The change of txtboxStartSeq and the
  // double-click on textSound(i) are the form's to forward.
  SeqRuns(ui::FormControls& controls, std::function<void()> unload,
          std::function<void(const std::string& control)> setFocus);
  SeqRuns(const SeqRuns&) = delete;
  SeqRuns& operator=(const SeqRuns&) = delete;

  // Stops a running test, puts the tube dialog's PC trigger off, shows the sound settings, asks for
  // the test length and name ("New Name"), takes the first number, and with the automatic trigger
  // arms the sequence at once.
  void Form_Load();
  // Sequence mode, the trigger modes and the trigger-held state end with the dialog.
  void Form_Unload();

  void cbNew_Click();
  void cbStart_Click();
  void cbIncr_Click();
  void cmdbtnDone_Click();
  // The number box changed (typed or set): gSeqNumber is its whole number (empty: 0) and the box shows
  // that number, nothing for 0.
  void txtboxStartSeq_Change();
  void chkSound_Click(int index);
  // Picks a wave file for the start (0) or end (1) sound.
  void textSound_DblClick(int index);

  // gSeqNumber one up, shown with the test length while a test is set up; past 9999 it becomes 0,
  // the number box takes the focus and the answer is True.
  bool IncrSeq();

 private:
  // Writes the number box and runs its change rule, as the user's typing would.
  void SetSeqBox(const std::string& text);

  ui::FormControls& controls_;
  std::function<void()> unload_;
  std::function<void(const std::string&)> setFocus_;
  bool changing_ = false;
};

// The loaded dialog's rules, or null when it is not loaded (the form installs this; it never loads
// the dialog).
using SeqRunsAccess = std::function<SeqRuns*()>;
void SetSeqRunsAccess(SeqRunsAccess access);

// IncrSeq of the loaded sequence dialog. Without one only the number steps (and wraps past 9999): a
// load here would stop the measurement and ask for a test length in the middle of a start or stop.
bool IncrSeq();

// Plays the start (0) or end (1) sound of a sequence unless it is switched off (gSoundDisabled): its
// file (found whatever the case of its name), or the program folder's SeqRuns_Start.wav or
// SeqRuns_Stop.wav when that file is not there. Whether it plays does not matter to the run.
void SeqSound_Play(int index);

}  // namespace q5::acq
