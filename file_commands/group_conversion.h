// The group conversion tool PPDCnvt ("Group Conversion") without its widgets: every PDZ file of one
// folder loaded in turn into spectrum A, optionally halved or doubled in channels, given a tube
// setting (version-17 files) or its live time in place of its duration, and written again beside
// the source as a PDZ file, an ORVIX text spectrum and a CSV results file, in that order.
//
// The keep boxes set gConvertOptions, which every PDZ load of the program reads. The dialog owns
// gConvertBusy from its load to its unload; the hold below clears it on every way out, an
// exception or a window destroyed without its unload included.
//
// A run pumps the program's events between files, so the main window stays responsive and the
// housekeeping timer keeps ticking. Every file is loaded into spectrum A and refreshed as any load
// is, but the display is re-binned and drawn at most once per view::kPacedRedrawMs, and once more
// at the run's end; the main window's labels and status bars take a file's readings only at those
// drawings (view::PacedRedraw). While a run goes on, "PDZ Name", "E&xecute PDZ", "&Done" and
// the close box do nothing, and a shut-down asked for meanwhile waits for the run's end
// (ConversionRun_DeferShutDown).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/ui/form_controls.h"
#include "spectrum_library/records.h"

namespace q5::files {

inline constexpr char kPPDCnvtName[] = "PPDCnvt";
inline constexpr char kPPDCnvtCaption[] = "Group Conversion";
// The form's inside, twips.
inline constexpr int kPPDCnvtWidth = 7080;
inline constexpr int kPPDCnvtHeight = 5340;

// The command buttons (Cmd1) and the output boxes (chkOutputs) by index.
inline constexpr int kCmdPdzName = 0;
inline constexpr int kCmdDone = 2;
inline constexpr int kCmdExecute = 3;
inline constexpr int kOutputTxt = 1;
inline constexpr int kOutputCsv = 2;
inline constexpr int kOutputPdz = 3;

// The controls of the dialog in design order. The file list fileListPDZ is a hidden list box; the
// names it holds are the rules' FileList().
std::span<const ui::ControlEntry> PPDCnvtControls();

// What the rules need of the dialog's window beyond its controls.
class PPDCnvtWindow {
 public:
  virtual ~PPDCnvtWindow() = default;
  // The keyboard focus to a control of the dialog.
  virtual void SetFocus(const std::string& control) = 0;
  // The dialog unloads itself (Form_Unload runs).
  virtual void Close() = 0;
  // The main window's state (0 normal, 1 minimized, 2 maximized), read and set.
  virtual int MainWindowState() const = 0;
  virtual void SetMainWindowState(int state) = 0;
};

// The PDZ files of a folder as the dialog lists them: regular files (or links to one) whose name
// ends in ".pdz" in any case, names starting with "." left out (the replacing writers' temporary
// files are such names), sorted ignoring ASCII case (byte order between names equal but for case).
// An unreadable or missing folder lists nothing.
std::vector<std::string> PdzFileList(const std::string& folder);

// The instrument mode a PDZ file would switch on when read, from its version and channel count
// alone (version 17, or 20 and up with 2048 channels): 1 on, 0 off, -1 when the file cannot be
// read or its version is one the reader refuses. Reads nothing else and changes no state.
int PdzFile_InstrumentMode(const std::string& path);

// The names of the folder a run writes into (defined with the run).
class FolderNames;

class PPDCnvt {
 public:
  // Connects the controls' clicks to their rules.
  PPDCnvt(ui::FormControls& controls, PPDCnvtWindow& window);
  ~PPDCnvt();
  PPDCnvt(const PPDCnvt&) = delete;
  PPDCnvt& operator=(const PPDCnvt&) = delete;

  // gConvertBusy set; gFileName remembered; keep flags cleared; the keep frame enabled for the
  // reserved sample name; "Calibration" disabled for a version-17 spectrum A.
  void Form_Load();
  // Keep flags cleared unless the sample name is the reserved one now; gFileName, gDataFolder and
  // gSampleName back to what they were at the load; gConvertBusy cleared.
  void Form_Unload();

  // 0 "PDZ Name" (the folder pick), 2 "&Done" (unload), 3 "E&xecute PDZ" (the run). Nothing while a
  // run goes on.
  void Cmd1_Click(int index);
  void chkOutputs_Click(int index);
  void checkCmpt_Start_Click();
  void checkCmpt_End_Click();
  void checkInten_Ratio_Mode_Click();
  void checkLBeta_Line_Click();
  void checkGain_Click();
  void checkCalibration_Click();
  void checkSystemFlags_Click();
  void checkInstName_Click();

  // The checks when the focus leaves a box; `cancel` set keeps the focus there.
  void txtFWHM_Validate(bool& cancel);
  void txtELin_Validate(bool& cancel);

  // The file names of the last folder pick.
  const std::vector<std::string>& FileList() const { return files_; }

 private:
  void FolderPick();
  void Run();
  bool RunFile(const std::string& path, const PDZ_Header& keptFrom, FolderNames& names);
  // False when the run must end (a version-17 question was cancelled).
  bool Version17_Override();
  void LiveTime_Replace();
  void Output_Count(std::int32_t error, const std::string& path);
  void KeepFlag_Set(int flag, const char* box);
  bool FwhmValid();
  bool ELinValid();

  ui::FormControls& controls_;
  PPDCnvtWindow& window_;
  std::string mSavedFileName;
  std::string mPdzOutputExt;
  std::vector<std::string> files_;
  std::string listFolder_;
  bool loaded_ = false;

  // Per run.
  bool overrideAccepted_ = false;
  float overrideKv_ = 0.0f;
  float overrideUa_ = 0.0f;
  int failures_ = 0;
  std::string firstFailure_;
};

// True while a conversion run goes on.
bool ConversionRun_InProgress();

// A shut-down (or anything else that must not run inside a run) asked for while a run goes on:
// kept, and run once the run has ended (after its closing box), in the order asked; answers True.
// Outside a run nothing is kept and the answer is False: the caller acts at once.
bool ConversionRun_DeferShutDown(std::function<void()> action);

}  // namespace q5::files
