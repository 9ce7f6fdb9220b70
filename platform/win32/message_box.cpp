#include "platform/win32/message_box.h"

#include <cstdio>
#include <utility>

namespace q5::win32 {

namespace {

int WriteToStderr(std::string_view text, std::string_view title, std::uint32_t /*flags*/) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(), static_cast<int>(text.size()),
               text.data());
  return kIdOk;
}

MessageBoxHandler& Handler() {
  static MessageBoxHandler handler = WriteToStderr;
  return handler;
}

}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  if (!handler) handler = WriteToStderr;
  return std::exchange(Handler(), std::move(handler));
}

int ShowMessageBox(std::string_view text, std::string_view title, std::uint32_t flags) {
  return Handler()(text, title, flags);
}

}  // namespace q5::win32
