// The one way the instrument link shows a message box or changes the mouse pointer. The user
// interface installs the real boxes; tests install a recorder. Until one is installed nothing is
// shown. (A stand-in until the program's user-interface layer offers its own seam.)
#pragma once

#include <cstdint>
#include <string>

namespace q5::link {

inline constexpr std::int32_t kVbOkOnly = 0;
inline constexpr std::int16_t kVbDefaultPointer = 0;

class MessageBoxSeam {
 public:
  virtual ~MessageBoxSeam() = default;
  // Shows a box and answers the button chosen (VB's MsgBox result).
  virtual std::int32_t showMessage(const std::string& text, std::int32_t buttons, const std::string& title) = 0;
  virtual void setMousePointer(std::int16_t pointer) = 0;
};

// The caller keeps the object alive while it is installed; null removes it.
void SetMessageBoxSeam(MessageBoxSeam* seam);
MessageBoxSeam* CurrentMessageBoxSeam();

}  // namespace q5::link
