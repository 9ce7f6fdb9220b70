// Dialogs for tests: a script of the boxes a test expects, in order, with the answer of each. Every
// box asked for takes the next expectation and is recorded. A box of another kind, one whose texts
// do not match, or one beyond the script is a failure: the failure hook hears of it and the box
// backs out (Cancel, "", nothing chosen). A message box may be held open (OpenFor), so that the box
// yield of dialogs.h can be shown to close it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/dialogs.h"

namespace q5::ui {

enum class DialogKind { kMsgBox, kInputBox, kFileDialog, kColorDialog, kFontDialog, kPrinterSetup, kPrintDialog };

// "message box", "input box", ...
const char* DialogKindName(DialogKind kind);

// How an expected text is compared with the one asked.
class TextMatch {
 public:
  // Any text.
  TextMatch() = default;
  // Exactly this text.
  TextMatch(std::string text) : mode_(Mode::kExact), text_(std::move(text)) {}
  TextMatch(const char* text) : TextMatch(std::string(text)) {}
  static TextMatch Any() { return {}; }
  static TextMatch Containing(std::string part) {
    TextMatch match(std::move(part));
    match.mode_ = Mode::kContains;
    return match;
  }

  bool Matches(const std::string& text) const;
  // "any", "\"text\"", "containing \"text\"".
  std::string Describe() const;

 private:
  enum class Mode { kAny, kExact, kContains };
  Mode mode_ = Mode::kAny;
  std::string text_;
};

// One box as it was asked for.
struct DialogCall {
  DialogKind kind = DialogKind::kMsgBox;
  std::string prompt;       // message and input boxes
  std::string title;        // message and input boxes (never empty), file dialog, print dialog
  int flags = 0;            // message box
  std::string defaultText;  // input box
  FileDialogRequest file;   // file dialog
  std::int32_t color = 0;   // colour dialog: the initial colour
  FontChoice font;          // font dialog: the initial font
};

// One box the test expects and how it is answered.
struct Expectation {
  DialogKind kind = DialogKind::kMsgBox;
  TextMatch prompt;                      // message and input boxes
  TextMatch title;                       // message and input boxes, file dialog, print dialog
  std::optional<int> flags;              // message box: when given, the full flags must equal it
  std::chrono::milliseconds openFor{0};  // message box: answered at once, else after this (OpenFor)

  int answer = kVbOk;                 // message box
  std::optional<std::string> text;    // input box; nullopt = Cancel
  std::string path;                   // file dialog; "" = Cancel
  std::optional<std::int32_t> color;  // colour dialog; nullopt = Cancel
  std::optional<FontChoice> font;     // font dialog; nullopt = Cancel
  bool confirmed = true;              // printer dialogs

  Expectation& WithTitle(TextMatch match) {
    title = std::move(match);
    return *this;
  }
  Expectation& WithFlags(int expected) {
    flags = expected;
    return *this;
  }
  // A message box that stays open this long of the clock in force before its answer is pressed, as
  // one nobody is there to answer: every kBoxYieldPollMs the clock moves on (win32::Sleep), the
  // event pump runs (win32::DoEvents) and the box yield is asked, as the Qt box's loop asks it. Once
  // the yield is due the box gives way as the Qt box does (SafeAnswer; `yielded` hears it), when it
  // may: when unattended work raised it (BoxYieldWatch).
  Expectation& OpenFor(std::chrono::milliseconds duration) {
    openFor = duration;
    return *this;
  }

  std::string Describe() const;
};

class ScriptedDialogs : public Dialogs {
 public:
  using FailureHook = std::function<void(const std::string& message)>;

  // The hook hears every failure; without one, failures go to stderr. Failures are also kept.
  void SetFailureHook(FailureHook hook) { hook_ = std::move(hook); }

  // The script, in the order the boxes must come. The references stay valid while the
  // expectation waits, so a test may refine it (.WithTitle, .WithFlags).
  Expectation& ExpectMsgBox(TextMatch prompt, int answer);
  Expectation& ExpectInputBox(TextMatch prompt, std::optional<std::string> answer);
  Expectation& ExpectFileDialog(TextMatch title, std::string path);
  Expectation& ExpectColorDialog(std::optional<std::int32_t> answer);
  Expectation& ExpectFontDialog(std::optional<FontChoice> answer);
  Expectation& ExpectPrinterSetup(bool confirmed);
  Expectation& ExpectPrintDialog(bool confirmed);

  // Every box asked for, in order (the unexpected ones too).
  const std::vector<DialogCall>& calls() const { return calls_; }
  // The expectations not yet used.
  const std::deque<Expectation>& pending() const { return script_; }
  const std::vector<std::string>& failures() const { return failures_; }

  std::string FileDialog(const FileDialogRequest& request) override;
  std::optional<std::int32_t> ColorDialog(std::int32_t initialRgb) override;
  std::optional<FontChoice> FontDialog(const FontChoice& initial) override;
  bool PrinterSetup() override;

 protected:
  int ShowMsgBox(const std::string& prompt, int flags, const std::string& title) override;
  std::optional<std::string> ShowInputBox(const std::string& prompt, const std::string& title,
                                          const std::string& defaultText) override;
  bool ShowPrintDialog(const std::string& title) override;

 private:
  Expectation& Add(DialogKind kind);
  // Records the call and answers the expectation it meets, or null after reporting a failure.
  const Expectation* Take(const DialogCall& call);
  void Fail(const std::string& message);

  std::deque<Expectation> script_;
  std::vector<DialogCall> calls_;
  std::vector<std::string> failures_;
  // A taken expectation lives here until the next call, so the answer read from it stays valid.
  std::optional<Expectation> current_;
  FailureHook hook_;
};

}  // namespace q5::ui
