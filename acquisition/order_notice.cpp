#include "acquisition/order_notice.h"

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
  // The first status bar shows whether or not the instrument is connected and the evaluation is
  // unlocked.
  if (core::MainForm* form = core::CurrentMainForm()) form->UpdateStatusBar1_Set(core::kNoticePanel, text);
}

void Notice_Clear() { Notice_Show(""); }

const std::string& Notice_Text() { return NoticeText(); }

}  // namespace q5::acq
