/*
 * Answers every dialog from a queue of expectations that a test builds. Each dialog method packs
 * its arguments into a DialogCall and hands it to Take. Take records the call, checks it against
 * the front expectation and moves that expectation into current_, so the pointer it returns stays
 * valid until the next call. A failure goes through Fail, and the method returns its Cancel-like
 * answer. Message boxes may also wait on the clock, pumping events and watching the box yield.
 */
#include "platform/ui/scripted_dialogs.h"

#include <algorithm>
#include <cstdio>

#include "platform/win32/clock.h"

namespace q5::ui {

namespace {

// No escaping: Quoted("Quit?") gives "\"Quit?\"" even if the text holds quotes itself.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Only kinds with texts get more than their name, e.g. message box "Quit?" titled "Q5" with flags
// 4; colour, font and printer set-up calls are named alone.
std::string DescribeCall(const DialogCall& call) {
  std::string text = DialogKindName(call.kind);
  switch (call.kind) {
    case DialogKind::kMsgBox:
      text += " " + Quoted(call.prompt) + " titled " + Quoted(call.title) + " with flags " + std::to_string(call.flags);
      break;
    case DialogKind::kInputBox: text += " " + Quoted(call.prompt) + " titled " + Quoted(call.title); break;
    case DialogKind::kFileDialog: text += " titled " + Quoted(call.file.title); break;
    case DialogKind::kPrintDialog: text += " titled " + Quoted(call.title); break;
    default: break;
  }
  return text;
}

}  // namespace

const char* DialogKindName(DialogKind kind) {
  switch (kind) {
    case DialogKind::kMsgBox: return "message box";
    case DialogKind::kInputBox: return "input box";
    case DialogKind::kFileDialog: return "file dialog";
    case DialogKind::kColorDialog: return "colour dialog";
    case DialogKind::kFontDialog: return "font dialog";
    case DialogKind::kPrinterSetup: return "printer set-up";
    case DialogKind::kPrintDialog: return "print dialog";
  }
  // Reached only for a value outside the enumerators.
  return "dialog";
}

// Containing an empty part matches every text, since find("") returns 0.
bool TextMatch::Matches(const std::string& text) const {
  switch (mode_) {
    case Mode::kAny: return true;
    case Mode::kExact: return text == text_;
    case Mode::kContains: return text.find(text_) != std::string::npos;
  }
  return false;
}

std::string TextMatch::Describe() const {
  switch (mode_) {
    case Mode::kAny: return "any";
    case Mode::kExact: return Quoted(text_);
    case Mode::kContains: return "containing " + Quoted(text_);
  }
  return {};
}

// Mirrors DescribeCall with TextMatch descriptions; flags appear only when the expectation sets
// them.
std::string Expectation::Describe() const {
  std::string text = DialogKindName(kind);
  switch (kind) {
    case DialogKind::kMsgBox:
      text += " " + prompt.Describe() + " titled " + title.Describe();
      if (flags) text += " with flags " + std::to_string(*flags);
      break;
    case DialogKind::kInputBox: text += " " + prompt.Describe() + " titled " + title.Describe(); break;
    case DialogKind::kFileDialog:
    case DialogKind::kPrintDialog: text += " titled " + title.Describe(); break;
    default: break;
  }
  return text;
}

// A deque keeps references to other elements valid across emplace_back and pop_front, which is
// what lets the returned reference be refined later.
Expectation& ScriptedDialogs::Add(DialogKind kind) {
  Expectation& added = script_.emplace_back();
  added.kind = kind;
  return added;
}

Expectation& ScriptedDialogs::ExpectMsgBox(TextMatch prompt, int answer) {
  Expectation& added = Add(DialogKind::kMsgBox);
  added.prompt = std::move(prompt);
  added.answer = answer;
  return added;
}

Expectation& ScriptedDialogs::ExpectInputBox(TextMatch prompt, std::optional<std::string> answer) {
  Expectation& added = Add(DialogKind::kInputBox);
  added.prompt = std::move(prompt);
  added.text = std::move(answer);
  return added;
}

Expectation& ScriptedDialogs::ExpectFileDialog(TextMatch title, std::string path) {
  Expectation& added = Add(DialogKind::kFileDialog);
  added.title = std::move(title);
  added.path = std::move(path);
  return added;
}

Expectation& ScriptedDialogs::ExpectColorDialog(std::optional<std::int32_t> answer) {
  Expectation& added = Add(DialogKind::kColorDialog);
  added.color = answer;
  return added;
}

Expectation& ScriptedDialogs::ExpectFontDialog(std::optional<FontChoice> answer) {
  Expectation& added = Add(DialogKind::kFontDialog);
  added.font = std::move(answer);
  return added;
}

Expectation& ScriptedDialogs::ExpectPrinterSetup(bool confirmed) {
  Expectation& added = Add(DialogKind::kPrinterSetup);
  added.confirmed = confirmed;
  return added;
}

Expectation& ScriptedDialogs::ExpectPrintDialog(bool confirmed) {
  Expectation& added = Add(DialogKind::kPrintDialog);
  added.confirmed = confirmed;
  return added;
}

// Every failure is kept; it then goes to either the hook or stderr, never both.
void ScriptedDialogs::Fail(const std::string& message) {
  failures_.push_back(message);
  if (hook_) {
    hook_(message);
  } else {
    std::fprintf(stderr, "scripted dialogs: %s\n", message.c_str());
  }
}

const Expectation* ScriptedDialogs::Take(const DialogCall& call) {
  calls_.push_back(call);
  // Cleared first so that a failing call leaves no earlier answer behind.
  current_.reset();
  if (script_.empty()) {
    Fail("unexpected " + DescribeCall(call) + ": no box is expected");
    return nullptr;
  }
  if (script_.front().kind != call.kind) {
    // Left in the script: the box it expects may still come, and one failure says enough.
    Fail("unexpected " + DescribeCall(call) + ": expected " + script_.front().Describe());
    return nullptr;
  }
  // Unlike a wrong kind, a right kind with wrong texts still uses up its expectation.
  current_ = std::move(script_.front());
  script_.pop_front();
  const Expectation& expected = *current_;
  bool matches = true;
  switch (call.kind) {
    case DialogKind::kMsgBox:
      matches = expected.prompt.Matches(call.prompt) && expected.title.Matches(call.title) &&
                (!expected.flags || *expected.flags == call.flags);
      break;
    case DialogKind::kInputBox:
      matches = expected.prompt.Matches(call.prompt) && expected.title.Matches(call.title);
      break;
    case DialogKind::kFileDialog: matches = expected.title.Matches(call.file.title); break;
    case DialogKind::kPrintDialog: matches = expected.title.Matches(call.title); break;
    // Colour, font and printer set-up have no texts to compare; their kind alone is enough.
    default: break;
  }
  if (!matches) {
    Fail(DescribeCall(call) + " does not match the expected " + expected.Describe());
    return nullptr;
  }
  return &expected;
}

int ScriptedDialogs::ShowMsgBox(const std::string& prompt, int flags, const std::string& title) {
  DialogCall call;
  call.kind = DialogKind::kMsgBox;
  call.prompt = prompt;
  call.title = title;
  call.flags = flags;
  // Whether the box may give way is its opener's: decided before anything runs in its loop.
  const BoxYieldWatch watch;
  const Expectation* expected = Take(call);
  // A failed match answers as a cancelled box, without waiting out openFor.
  if (expected == nullptr) return SafeAnswer(flags);
  // Copied: a box shown by the events pumped below takes the next expectation in its place.
  const int answer = expected->answer;
  // With openFor 0 the loop never runs and the answer comes at once. Otherwise left shrinks by at
  // most kBoxYieldPollMs each pass, so two and a half polls sleep two full steps and a half step.
  // Each step is followed by a pump.
  for (std::int64_t left = expected->openFor.count(); left > 0;) {
    const std::int64_t step = std::min<std::int64_t>(left, kBoxYieldPollMs);
    win32::Sleep(static_cast<std::uint32_t>(step));
    left -= step;
    win32::DoEvents();
    // Checked after every pump. Once due, the scripted answer is dropped: the yielded callback
    // hears the title and prompt, and the box answers as cancelled.
    if (std::optional<BoxYield> due = watch.Due()) {
      if (due->yielded) due->yielded(title, prompt);
      return SafeAnswer(flags);
    }
  }
  return answer;
}

std::optional<std::string> ScriptedDialogs::ShowInputBox(const std::string& prompt, const std::string& title,
                                                         const std::string& defaultText) {
  DialogCall call;
  call.kind = DialogKind::kInputBox;
  call.prompt = prompt;
  call.title = title;
  call.defaultText = defaultText;
  const Expectation* expected = Take(call);
  // Input boxes never wait; a failure answers nullopt, the same as Cancel.
  return expected != nullptr ? expected->text : std::nullopt;
}

std::string ScriptedDialogs::FileDialog(const FileDialogRequest& request) {
  DialogCall call;
  call.kind = DialogKind::kFileDialog;
  call.title = request.title;
  call.file = request;
  const Expectation* expected = Take(call);
  // A failure answers the empty path, meaning nothing chosen.
  return expected != nullptr ? expected->path : std::string();
}

std::optional<std::int32_t> ScriptedDialogs::ColorDialog(std::int32_t initialRgb) {
  DialogCall call;
  call.kind = DialogKind::kColorDialog;
  call.color = initialRgb;
  const Expectation* expected = Take(call);
  // The initial colour is only recorded; the scripted colour or nullopt is answered whatever it
  // was.
  return expected != nullptr ? expected->color : std::nullopt;
}

std::optional<FontChoice> ScriptedDialogs::FontDialog(const FontChoice& initial) {
  DialogCall call;
  call.kind = DialogKind::kFontDialog;
  call.font = initial;
  const Expectation* expected = Take(call);
  return expected != nullptr ? expected->font : std::nullopt;
}

bool ScriptedDialogs::PrinterSetup() {
  DialogCall call;
  call.kind = DialogKind::kPrinterSetup;
  const Expectation* expected = Take(call);
  // A failure counts as not confirmed, whatever the script said.
  return expected != nullptr && expected->confirmed;
}

bool ScriptedDialogs::ShowPrintDialog(const std::string& title) {
  DialogCall call;
  call.kind = DialogKind::kPrintDialog;
  call.title = title;
  const Expectation* expected = Take(call);
  return expected != nullptr && expected->confirmed;
}

}  // namespace q5::ui
