#include "platform/ui/library_boxes.h"

#include <string>

#include "platform/ui/dialogs.h"

namespace q5::ui {

win32::MessageBoxHandler InstallLibraryBoxBridge() {
  return win32::SetMessageBoxHandler([](std::string_view text, std::string_view title, std::uint32_t flags) {
    // Only the button, icon and default-button bits mean anything to a box here; the modality and
    // foreground bits of the Win32 flags have no counterpart.
    const int boxFlags = static_cast<int>(flags & (kVbButtonsMask | kVbIconMask | kVbDefaultButtonMask));
    return CurrentDialogs().MsgBox(std::string(text), boxFlags, std::string(title));
  });
}

}  // namespace q5::ui
