#include "acquisition/order_notice.h"

#include <algorithm>

#include "program/main_form.h"

namespace q5::acq {
namespace {

std::string& NoticeText() {
  static std::string text;
  return text;
}

}  // namespace

void Notice_Show(const std::string& text) {
  NoticeText() = text;
  std::replace(NoticeText().begin(), NoticeText().end(), '\n', ' ');
  // The first status bar shows whether or not the instrument is connected and the evaluation is
  // unlocked.
  if (core::MainForm* form = core::CurrentMainForm()) form->UpdateStatusBar1_Set(core::kNoticePanel, NoticeText());
}

void Notice_Clear() { Notice_Show(""); }

const std::string& Notice_Text() { return NoticeText(); }

std::string Notice_Sentences(const std::vector<std::string>& sentences) {
  std::string text;
  for (const std::string& sentence : sentences) {
    if (sentence.empty()) continue;
    if (!text.empty()) text += " ";
    text += sentence;
  }
  return text;
}

}  // namespace q5::acq
