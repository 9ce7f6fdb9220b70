#include "platform/ui/dialogs.h"

#include <memory>

#include "platform/ui/qt_dialogs.h"

namespace q5::ui {

namespace {

const std::string& TitleOrProgram(const std::string& title) {
  static const std::string program = kProgramTitle;
  return title.empty() ? program : title;
}

Dialogs*& Installed() {
  static Dialogs* installed = nullptr;
  return installed;
}

}  // namespace

int SafeAnswer(int flags) {
  switch (flags & kVbButtonsMask) {
    case kVbOkOnly: return kVbOk;
    case kVbAbortRetryIgnore: return kVbAbort;
    case kVbYesNo: return kVbNo;
    case kVbOkCancel:
    case kVbYesNoCancel:
    case kVbRetryCancel: return kVbCancel;
    default: return kVbOk;  // an unknown button set shows OK only
  }
}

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

Dialogs& CurrentDialogs() {
  if (Dialogs* installed = Installed()) return *installed;
  // Holds no widget between calls, so it may outlive the application object.
  static const std::unique_ptr<Dialogs> qt = std::make_unique<QtDialogs>();
  return *qt;
}

Dialogs* SetDialogs(Dialogs* dialogs) {
  Dialogs* before = Installed();
  Installed() = dialogs;
  return before;
}

}  // namespace q5::ui
