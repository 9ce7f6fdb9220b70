/*
 * Forwards the instrument link's message boxes and pointer changes to whatever dialogs and screen
 * pointer the user interface has installed at the time of each call.
 */
#include "program/link_boxes.h"

#include <cstdint>
#include <string>

#include "instrument_link/message_box_seam.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/mouse_pointer.h"

namespace q5::core {
namespace {

class LinkBoxes final : public link::MessageBoxSeam {
 public:
  std::int32_t showMessage(const std::string& text, std::int32_t buttons, const std::string& title) override {
    return ui::CurrentDialogs().MsgBox(text, buttons, title);
  }
  void setMousePointer(std::int16_t pointer) override { ui::CurrentScreenPointer().SetMousePointer(pointer); }
};

}  // namespace

void LinkBoxes_Install() {
  // Static, so the pointer handed to the seam stays valid for the program's whole run; a repeated
  // call installs the same object.
  static LinkBoxes boxes;
  link::SetMessageBoxSeam(&boxes);
}

}  // namespace q5::core
