// Records the message boxes of the libraries and the Qt-free modules (win32::ShowMessageBox) and
// answers each with OK, for as long as it lives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win32/message_box.h"

namespace q5::test {

struct RecordedBox {
  std::string text, title;
  std::uint32_t flags;
};

class BoxRecorder {
 public:
  BoxRecorder() {
    previous_ = win32::SetMessageBoxHandler([this](std::string_view text, std::string_view title, std::uint32_t flags) {
      boxes.push_back({std::string(text), std::string(title), flags});
      return win32::kIdOk;
    });
  }
  ~BoxRecorder() { win32::SetMessageBoxHandler(std::move(previous_)); }
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;

  std::vector<RecordedBox> boxes;

 private:
  win32::MessageBoxHandler previous_;
};

}  // namespace q5::test
