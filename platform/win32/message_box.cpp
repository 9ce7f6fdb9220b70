/*
 * Keeps one process-wide handler in a function-local static that starts as the stderr writer;
 * SetMessageBoxHandler swaps it out and ShowMessageBox calls whichever is installed, so the
 * handler set last serves every later box.
 */
#include "platform/win32/message_box.h"

#include <cstdio>
#include <utility>

namespace q5::win32 {

namespace {

// Nobody sees this box, so nobody agreed to what it asks: it answers as one backed out of.
int WriteToStderr(std::string_view text, std::string_view title, std::uint32_t flags) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(), static_cast<int>(text.size()),
               text.data());
  return BackOutAnswer(flags);
}

MessageBoxHandler& Handler() {
  static MessageBoxHandler handler = WriteToStderr;
  return handler;
}

}  // namespace

int BackOutAnswer(std::uint32_t flags) {
  switch (flags & kMbTypeMask) {
    case kMbAbortRetryIgnore: return kIdAbort;
    case kMbYesNo: return kIdNo;
    case kMbOkCancel:
    case kMbYesNoCancel:
    case kMbRetryCancel: return kIdCancel;
    default: return kIdOk;
  }
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  // Calling an empty std::function throws, so an empty handler is replaced by the default instead.
  if (!handler) handler = WriteToStderr;
  return std::exchange(Handler(), std::move(handler));
}

int ShowMessageBox(std::string_view text, std::string_view title, std::uint32_t flags) {
  return Handler()(text, title, flags);
}

}  // namespace q5::win32
