// The screen's mouse pointer on Qt: the program's pointer numbers as the toolkit's shapes, and the
// application-wide override cursor the program's wiring installs as the pointer in force.
#pragma once

#include <optional>

#include <Qt>

#include "platform/ui/mouse_pointer.h"

namespace q5::ui {

// The Qt shape for a pointer number other than kVbDefault; nullopt for a number that is no pointer.
// A custom pointer has no icon here and shows the arrow.
std::optional<Qt::CursorShape> CursorShapeFor(int pointer);

// One application-wide override cursor: a new pointer replaces the one in force, and kVbDefault
// removes every override, also those set around it (restoring "the saved pointer" means that).
class QtScreenPointer : public ScreenPointer {
 public:
  int MousePointer() const override;
  bool SetMousePointer(int pointer) override;

 private:
  int pointer_ = kVbDefault;
};

}  // namespace q5::ui
