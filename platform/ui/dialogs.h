// Everything modal the program asks of the user: message boxes, input boxes and the common file,
// colour, font and printer dialogs. Forms and modules reach them only through CurrentDialogs(), so
// the program shows real boxes and tests install a script that answers them. Free of Qt, so the
// Qt-free modules can ask too: the real boxes are the Qt tier's (qt_dialogs.h), installed by the
// program's wiring.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/win32/event_level.h"

namespace q5::ui {

// The program's title: what a box shows when its caller gives no title.
inline constexpr char kProgramTitle[] = "Q5KORU";

// Buttons of a message box (the low four bits of its flags).
inline constexpr int kVbOkOnly = 0;
inline constexpr int kVbOkCancel = 1;
inline constexpr int kVbAbortRetryIgnore = 2;
inline constexpr int kVbYesNoCancel = 3;
inline constexpr int kVbYesNo = 4;
inline constexpr int kVbRetryCancel = 5;
// Its icon (the next four bits).
inline constexpr int kVbCritical = 16;
inline constexpr int kVbQuestion = 32;
inline constexpr int kVbExclamation = 48;
inline constexpr int kVbInformation = 64;
// Its default button (the next four bits).
inline constexpr int kVbDefaultButton1 = 0;
inline constexpr int kVbDefaultButton2 = 256;
inline constexpr int kVbDefaultButton3 = 512;

inline constexpr int kVbButtonsMask = 0x00F;
inline constexpr int kVbIconMask = 0x0F0;
inline constexpr int kVbDefaultButtonMask = 0xF00;

// The answer of a message box: the button pressed.
inline constexpr int kVbOk = 1;
inline constexpr int kVbCancel = 2;
inline constexpr int kVbAbort = 3;
inline constexpr int kVbRetry = 4;
inline constexpr int kVbIgnore = 5;
inline constexpr int kVbYes = 6;
inline constexpr int kVbNo = 7;

// The answer that backs out of a box with these flags: Cancel where the box has it, else OK, Abort
// or No. A box closed without a button, and a box nobody may answer, gives this.
int SafeAnswer(int flags);

// The file dialog's flag that admits only an existing file (the others of the flag set are ignored:
// the program asks about overwriting itself).
inline constexpr std::uint32_t kCdlOfnFileMustExist = 0x1000;

enum class FileDialogMode { kOpen, kSave };

struct FileDialogRequest {
  FileDialogMode mode = FileDialogMode::kOpen;
  std::string title;       // empty: the toolkit's own ("Open", "Save As")
  std::string filter;      // "PDZ data (*.pdz)|*.pdz|All (*.*)|*.*"; ";" separates patterns of one entry
  int filterIndex = 1;     // 1-based entry of the filter shown first
  std::string initialDir;  // empty: the current folder
  std::string fileName;    // the name proposed
  std::uint32_t flags = 0;
};

// A font as the program keeps it.
struct FontChoice {
  std::string name;
  double size = 0;  // points
  bool bold = false;

  bool operator==(const FontChoice&) const = default;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A message box; flags = buttons + icon + default button. An empty title shows kProgramTitle.
  // Answers the button pressed (kVbOk ... kVbNo).
  int MsgBox(const std::string& prompt, int flags = kVbOkOnly, const std::string& title = {});

  // An input box: the text typed, or "" when cancelled (as the program expects).
  std::string InputBox(const std::string& prompt, const std::string& title = {}, const std::string& defaultText = {});
  // The same box for a caller that must tell Cancel from an empty text: nullopt when cancelled.
  std::optional<std::string> InputBoxOrCancel(const std::string& prompt, const std::string& title = {},
                                              const std::string& defaultText = {});

  // The common file dialog: the full path chosen, or "" when cancelled.
  virtual std::string FileDialog(const FileDialogRequest& request) = 0;
  // The colour dialog starting at initialRgb (red in the low byte): the colour chosen, nullopt when
  // cancelled.
  virtual std::optional<std::int32_t> ColorDialog(std::int32_t initialRgb) = 0;
  // The font dialog starting at initial: the font chosen, nullopt when cancelled.
  virtual std::optional<FontChoice> FontDialog(const FontChoice& initial) = 0;
  // The printer set-up (paper, orientation) and the print dialog of the session's printer: true
  // when confirmed. The print dialog shows title; empty: the toolkit's own.
  virtual bool PrinterSetup() = 0;
  bool PrintDialog(const std::string& title = {}) { return ShowPrintDialog(title); }

 protected:
  // The title here is never empty.
  virtual int ShowMsgBox(const std::string& prompt, int flags, const std::string& title) = 0;
  virtual std::optional<std::string> ShowInputBox(const std::string& prompt, const std::string& title,
                                                  const std::string& defaultText) = 0;
  virtual bool ShowPrintDialog(const std::string& title) = 0;
};

// The dialogs in force: the installed ones, else none: nothing shows, every box answers as its
// Cancel would (a message box SafeAnswer) and every dialog as cancelled, each said on stderr (with
// Q5KORU_UNSCRIPTED_BOX=fail the process ends there instead).
Dialogs& CurrentDialogs();
// Installs dialogs (null: back to none) and answers those installed before (null for none). The
// caller keeps them alive while installed.
Dialogs* SetDialogs(Dialogs* dialogs);

// Work that may not wait for a person (the measurement's link exchanges: a poll tick, a connect, a
// stop) holds an UnattendedWork while it runs. Its port calls let window events run (DoEvents), so
// what a person does at the window is handled in the middle of it: a menu command or a command
// button chosen then waits for the work's end (ChosenCommandWaits, chosen_command.h), every other
// event (a check box, a list's selection, the mouse on a picture, a key a form handles itself) runs
// there and then. Each work notes the event level it began at (win32/event_level.h): what runs at
// that level is the work's own doing, what runs deeper is what the events let through its waits.
class UnattendedWork {
 public:
  UnattendedWork();
  // Its end runs, in order, what AfterUnattendedWork kept and no work still in force holds back.
  ~UnattendedWork();
  UnattendedWork(const UnattendedWork&) = delete;
  UnattendedWork& operator=(const UnattendedWork&) = delete;
};

// Held while a modal loop lets events run: a message box's, an input box's, a file, colour, font,
// print or printer set-up dialog's, a modal form's. The events it lets run are a level deeper
// (win32::NestedEvents), as inside DoEvents, so work begun in the loop and boxes opened from it are
// told apart from their opener; and the loop is noted, so that a command chosen in a loop opened
// inside the waits of unattended work is not kept for that work's end (ChosenCommandWaits).
class ModalLoop {
 public:
  ModalLoop();
  ~ModalLoop();
  ModalLoop(const ModalLoop&) = delete;
  ModalLoop& operator=(const ModalLoop&) = delete;

 private:
  win32::NestedEvents nested_;
};

// Whether the innermost unattended work began at the current event level: what runs now is the
// work's own doing, a box opening now is raised by it.
bool UnattendedWorkHere();
// Whether events run now inside the waits of unattended work begun at a lower level: what a person
// chose now would run nested in the work.
bool InsideUnattendedWait();
// Whether a command a person chooses now (a menu item, a command button) is kept for the end of
// unattended work rather than run at once: events run inside the waits of work begun in the
// innermost modal loop in force (the window's own loop when none is). Run nested, its box or form
// would hold the work up until the person answered it. A modal loop opened inside the waits (a
// form that a right-click opened there) holds the work up already: the commands chosen in it run
// at once, or the form could never close, as the work it holds up would never end.
bool ChosenCommandWaits();
// Runs `action` once no unattended work begun in the innermost modal loop in force now (the
// window's own loop when none is) is left: at once when none is, else right after the outermost
// such work ends, in the order given. Work a work begins itself, or that begins inside its waits,
// is waited for with it.
void AfterUnattendedWork(std::function<void()> action);

// The box yield: a message box raised by unattended work itself, which nobody may be there to
// answer, gives way to work that cannot wait for it. Whether a box may give way is decided as it
// opens (BoxYieldWatch): a box a person opened, from the window or by a click handled inside the
// work's waits, never gives way, however long it stays open and whatever runs while it does. While
// a box that may give way is open, its loop asks `due` every kBoxYieldPollMs; once `due` answers
// true the box closes and answers as backed out of (SafeAnswer), and `yielded` hears the box's
// title (never empty) and prompt once, after it closed. Only message boxes yield (the Qt ones and
// the scripted ones held open by OpenFor); input boxes and the file, colour, font and printer
// dialogs stay until answered. A box that cannot show at all (no display, no dialogs installed)
// backs out at once without yielding.
//
// `due` runs inside the box's loop, on the interface's thread: it must be cheap (a few flags, a
// folder listing at most) and must not show a box, pump events or install another yield. `yielded`
// runs outside the box's loop and may show the text elsewhere. Either may be empty: an empty `due`
// is no yield at all.
//
// The program's wiring installs one at start-up (acquisition's UnattendedBoxes_Install): `due` = an
// order or the exit marker waits in the program folder, `yielded` = the box's title and text go to
// the window's Notice row, so the reason the box gave is kept where the person at the window sees it.
struct BoxYield {
  std::function<bool()> due;
  std::function<void(const std::string& title, const std::string& prompt)> yielded;
};

inline constexpr int kBoxYieldPollMs = 250;

// Installs the yield for the whole process (an empty `due`: none) and answers the one installed
// before, for a caller that restores it.
BoxYield SetBoxYield(BoxYield yield);

// A box's part in the yield, made as the box opens: it may give way only when unattended work
// raised it (UnattendedWorkHere).
class BoxYieldWatch {
 public:
  BoxYieldWatch();
  bool mayYield() const { return mayYield_; }
  // For the box's loop: the yield in force when this box may give way and the yield is due (a copy,
  // whose `yielded` the box calls once it has closed), else nullopt.
  std::optional<BoxYield> Due() const;

 private:
  bool mayYield_;
};

// A box, dialog or form that nobody sees or answers: `line` goes to stderr, and with
// Q5KORU_UNSCRIPTED_BOX=fail (tests) `ending` follows it and the process ends there.
void ReportUnanswered(const std::string& line, const char* ending = "a box nobody scripted was shown");

}  // namespace q5::ui
