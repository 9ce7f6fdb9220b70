#include "platform/ui/dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/ui/seam_slot.h"
#include "platform/win32/event_level.h"
#include "platform/win32/message_box.h"

namespace q5::ui {

namespace {

const std::string& TitleOrProgram(const std::string& title) {
  static const std::string program = kProgramTitle;
  return title.empty() ? program : title;
}

// Without dialogs installed nothing is shown: every box and dialog is backed out of, as its Cancel
// would (a message box answers SafeAnswer), and said on stderr. Tests set Q5KORU_UNSCRIPTED_BOX=fail:
// a box nobody installed anything to answer ends the test, as an unscripted box does.
class NoDialogs final : public Dialogs {
 public:
  std::string FileDialog(const FileDialogRequest& request) override {
    Unanswered("file dialog", request.title);
    return {};
  }
  std::optional<std::int32_t> ColorDialog(std::int32_t /*initialRgb*/) override {
    Unanswered("colour dialog", {});
    return std::nullopt;
  }
  std::optional<FontChoice> FontDialog(const FontChoice& initial) override {
    Unanswered("font dialog", initial.name);
    return std::nullopt;
  }
  bool PrinterSetup() override {
    Unanswered("printer set-up", {});
    return false;
  }

 protected:
  int ShowMsgBox(const std::string& prompt, int flags, const std::string& /*title*/) override {
    Unanswered("message box", prompt);
    return SafeAnswer(flags);
  }
  std::optional<std::string> ShowInputBox(const std::string& prompt, const std::string& /*title*/,
                                          const std::string& /*defaultText*/) override {
    Unanswered("input box", prompt);
    return std::nullopt;
  }
  bool ShowPrintDialog(const std::string& title) override {
    Unanswered("print dialog", title);
    return false;
  }

 private:
  static void Unanswered(const char* what, const std::string& text) {
    ReportUnanswered(std::string(what) + " (no dialogs installed): " + text);
  }
};

BoxYield& InstalledYield() {
  static BoxYield yield;
  return yield;
}

// The event level each unattended work in force began at, outermost first; the level inside each
// modal loop in force, outermost first; and what waits for work to end, each with the level of the
// modal loop it was chosen in (0: the window's own loop).
std::vector<int>& WorkLevels() {
  static std::vector<int> levels;
  return levels;
}
std::vector<int>& ModalLevels() {
  static std::vector<int> levels;
  return levels;
}
struct Waiting {
  std::function<void()> action;
  int loopLevel;
};
std::vector<Waiting>& AfterWork() {
  static std::vector<Waiting> waiting;
  return waiting;
}

int InnermostLoopLevel() { return ModalLevels().empty() ? 0 : ModalLevels().back(); }

// No work begun in the loop at loopLevel (or inside that work's waits) is left.
bool WorkEndedIn(int loopLevel) { return WorkLevels().empty() || WorkLevels().back() < loopLevel; }

void AfterWork_Run() {
  std::vector<Waiting>& waiting = AfterWork();
  for (std::size_t i = 0; i < waiting.size();) {
    if (!WorkEndedIn(waiting[i].loopLevel)) {
      ++i;
      continue;
    }
    const std::function<void()> action = std::move(waiting[i].action);
    waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
    action();
    // The action may have begun work or queued more: the first in order that may run goes first.
    i = 0;
  }
}

SeamSlot<Dialogs>& Slot() {
  static NoDialogs none;
  static SeamSlot<Dialogs> slot(none);
  return slot;
}

}  // namespace

// A box's button sets and answers are the libraries' boxes' own, so one rule backs out of both.
static_assert(kVbOkOnly == win32::kMbOk && kVbOkCancel == win32::kMbOkCancel &&
              kVbAbortRetryIgnore == win32::kMbAbortRetryIgnore && kVbYesNoCancel == win32::kMbYesNoCancel &&
              kVbYesNo == win32::kMbYesNo && kVbRetryCancel == win32::kMbRetryCancel &&
              kVbButtonsMask == win32::kMbTypeMask);
static_assert(kVbOk == win32::kIdOk && kVbCancel == win32::kIdCancel && kVbAbort == win32::kIdAbort &&
              kVbNo == win32::kIdNo);

int SafeAnswer(int flags) { return win32::BackOutAnswer(static_cast<std::uint32_t>(flags & kVbButtonsMask)); }

int Dialogs::MsgBox(const std::string& prompt, int flags, const std::string& title) {
  return ShowMsgBox(prompt, flags, TitleOrProgram(title));
}

std::string Dialogs::InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) {
  return InputBoxOrCancel(prompt, title, defaultText).value_or(std::string());
}

std::optional<std::string> Dialogs::InputBoxOrCancel(const std::string& prompt, const std::string& title,
                                                     const std::string& defaultText) {
  return ShowInputBox(prompt, TitleOrProgram(title), defaultText);
}

void ReportUnanswered(const std::string& line, const char* ending) {
  std::fprintf(stderr, "%s\n", line.c_str());
  if (const char* mode = std::getenv("Q5KORU_UNSCRIPTED_BOX"); mode != nullptr && std::string(mode) == "fail") {
    std::fprintf(stderr, "%s\n", ending);
    std::abort();
  }
}

UnattendedWork::UnattendedWork() { WorkLevels().push_back(win32::EventLevel()); }

UnattendedWork::~UnattendedWork() {
  WorkLevels().pop_back();
  AfterWork_Run();
}

ModalLoop::ModalLoop() { ModalLevels().push_back(win32::EventLevel()); }

ModalLoop::~ModalLoop() { ModalLevels().pop_back(); }

bool UnattendedWorkHere() { return !WorkLevels().empty() && WorkLevels().back() == win32::EventLevel(); }

bool InsideUnattendedWait() { return !WorkLevels().empty() && WorkLevels().back() < win32::EventLevel(); }

bool ChosenCommandWaits() { return InsideUnattendedWait() && WorkLevels().back() >= InnermostLoopLevel(); }

void AfterUnattendedWork(std::function<void()> action) {
  if (!action) return;
  AfterWork().push_back({std::move(action), InnermostLoopLevel()});
  AfterWork_Run();
}

BoxYield SetBoxYield(BoxYield yield) { return std::exchange(InstalledYield(), std::move(yield)); }

BoxYieldWatch::BoxYieldWatch() : mayYield_(UnattendedWorkHere()) {}

std::optional<BoxYield> BoxYieldWatch::Due() const {
  if (!mayYield_) return std::nullopt;
  // A copy asks: should `due` replace the yield in force after all, the one running stays alive.
  BoxYield yield = InstalledYield();
  if (!yield.due || !yield.due()) return std::nullopt;
  return yield;
}

Dialogs& CurrentDialogs() { return Slot().Current(); }

Dialogs* SetDialogs(Dialogs* dialogs) { return Slot().Install(dialogs); }

}  // namespace q5::ui
