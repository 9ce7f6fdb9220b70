// The other-options dialog EdOptn ("Other Options") without its widgets: its controls' design, its
// load, its click rules and OK. The form builds its controls from the design and connects them here;
// tests put stand-ins behind the same controls and the same list.
//
// The dialog edits slot A's header record (the gain mode, the Compton window in keV, the L-beta
// choice and bit 0 of the option word) and three program-wide switches (warning beep, "Update X-Ray
// Tube", "Ignore PDZ Gain"). It works on copies taken at every load; only OK writes them back, pushes
// the record to the library, checks the Compton window against the current slot's range and
// refreshes the spectrum. Cancel and the close box change nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/ui/form_controls.h"

namespace q5::eval {

inline constexpr char kEdOptnName[] = "EdOptn";
inline constexpr char kEdOptnCaption[] = "Other Options";
// The form's inside, twips.
inline constexpr int kEdOptnWidth = 3915;
inline constexpr int kEdOptnHeight = 2760;

// listLBeta, a one-row list in which any number of entries may be selected at once; its rectangle
// on the form (twips). It shows at most one entry per bit of the 16-bit L-beta mask.
inline constexpr char kLBetaListName[] = "listLBeta";
inline constexpr int kLBetaListLeft = 60;
inline constexpr int kLBetaListTop = 2400;
inline constexpr int kLBetaListWidth = 3795;
inline constexpr int kLBetaListHeight = 264;
inline constexpr int kLBetaMaxEntries = 16;

// Every control but listLBeta, in design order (FormControls has no multi-selection list).
std::span<const ui::ControlEntry> EdOptnControls();

// What the dialog needs of its window beyond FormControls: the L-beta list, and closing.
class EdOptnWindow {
 public:
  virtual ~EdOptnWindow() = default;
  // listLBeta: entries added at the end, one column each out of `columns`; selecting or clearing an
  // entry, by code as by the user, runs the handler.
  virtual void LBeta_SetColumns(int columns) = 0;
  virtual void LBeta_AddItem(const std::string& text) = 0;
  virtual int LBeta_Count() const = 0;
  virtual bool LBeta_Selected(int index) const = 0;
  virtual void LBeta_SetSelected(int index, bool selected) = 0;
  virtual void SetLBetaHandler(std::function<void()> handler) = 0;
  // Closes the dialog: it is unloaded.
  virtual void Close() = 0;
};

class OtherOptions {
 public:
  // Connects the controls' clicks and the list's changes to their rules.
  OtherOptions(ui::FormControls& controls, EdOptnWindow& window);
  OtherOptions(const OtherOptions&) = delete;
  OtherOptions& operator=(const OtherOptions&) = delete;

  // The controls and the working copies from slot A's record and the program-wide switches.
  void Form_Load();

  // Working gain mode := index; the (hidden) system-flag frame is enabled only for "Auto".
  void optGain_Click(int index);
  // 0 the warning beep, 4 "Update X-Ray Tube", 3 nothing.
  void ChkOpt_Click(int index);
  void ChkIgnorePDZGain_Click();
  // Box 1 stands for bit 0 of the option word.
  void chkSysFlag_Click(int index);
  // A change of the L-beta choice, marked only while the L-beta rule is in force.
  void listLBeta_Click();
  // 0 OK: stores everything, refreshes the spectrum and closes; any other index (Cancel) closes.
  void CmdOpt_Click(int index);

  // The working copies.
  std::int16_t WorkingGainMode() const { return gainMode_; }
  std::int32_t WorkingSystemFlags() const { return systemFlags_; }
  bool LBetaChanged() const { return lBetaChanged_; }

 private:
  void OK();

  ui::FormControls& controls_;
  EdOptnWindow& window_;
  std::int16_t gainMode_ = 0;
  std::int16_t beep_ = 0;
  bool ignoreGain_ = false;
  std::int32_t systemFlags_ = 0;
  bool lBetaChanged_ = false;
  std::uint8_t updateTube_ = 0;
  // The selections the load makes in the L-beta list are not the user's choice.
  bool loading_ = false;
};

}  // namespace q5::eval
