#include "platform/ui/mouse_pointer.h"

#include "platform/ui/seam_slot.h"

namespace q5::ui {

namespace {

// Without a pointer installed nothing on the screen changes; the number set is still read back, so
// code that saves and restores the pointer works the same.
class NullScreenPointer final : public ScreenPointer {
 public:
  int MousePointer() const override { return pointer_; }
  bool SetMousePointer(int pointer) override {
    if (!IsPointerNumber(pointer)) return false;
    pointer_ = pointer;
    return true;
  }

 private:
  int pointer_ = kVbDefault;
};

SeamSlot<ScreenPointer>& Slot() {
  static NullScreenPointer none;
  static SeamSlot<ScreenPointer> slot(none);
  return slot;
}

}  // namespace

bool IsPointerNumber(int pointer) { return (pointer >= kVbDefault && pointer <= kVbSizeAll) || pointer == kVbCustom; }

bool RecordingPointer::SetMousePointer(int pointer) {
  if (!IsPointerNumber(pointer)) return false;
  pointer_ = pointer;
  history_.push_back(pointer);
  return true;
}

ScreenPointer& CurrentScreenPointer() { return Slot().Current(); }

ScreenPointer* SetScreenPointer(ScreenPointer* pointer) { return Slot().Install(pointer); }

}  // namespace q5::ui
