// The screen's mouse pointer as the program sets it (the hourglass while it works, back to the
// default after): one value for the whole application, in the program's pointer numbers. Free of Qt:
// the pointer on the screen is the Qt tier's (qt_pointer.h), installed by the program's wiring.
#pragma once

#include <vector>

namespace q5::ui {

inline constexpr int kVbDefault = 0;
inline constexpr int kVbArrow = 1;
inline constexpr int kVbCrosshair = 2;
inline constexpr int kVbIbeam = 3;
inline constexpr int kVbIconPointer = 4;
inline constexpr int kVbSizePointer = 5;
inline constexpr int kVbSizeNESW = 6;
inline constexpr int kVbSizeNS = 7;
inline constexpr int kVbSizeNWSE = 8;
inline constexpr int kVbSizeWE = 9;
inline constexpr int kVbUpArrow = 10;
inline constexpr int kVbHourglass = 11;
inline constexpr int kVbNoDrop = 12;
inline constexpr int kVbArrowHourglass = 13;
inline constexpr int kVbArrowQuestion = 14;
inline constexpr int kVbSizeAll = 15;
inline constexpr int kVbCustom = 99;

// Whether a number is one of the pointer numbers above (kVbDefault included).
bool IsPointerNumber(int pointer);

class ScreenPointer {
 public:
  virtual ~ScreenPointer() = default;
  // The pointer last set (kVbDefault when none is in force).
  virtual int MousePointer() const = 0;
  // Sets the pointer; kVbDefault gives the windows their own pointers back. False, with nothing
  // changed, for a number that is no pointer.
  virtual bool SetMousePointer(int pointer) = 0;
};

// For tests: keeps the value and every value set, in order.
class RecordingPointer : public ScreenPointer {
 public:
  int MousePointer() const override { return pointer_; }
  bool SetMousePointer(int pointer) override;

  const std::vector<int>& history() const { return history_; }

 private:
  int pointer_ = kVbDefault;
  std::vector<int> history_;
};

// The pointer in force: the installed one, else one that keeps the number set and shows nothing.
ScreenPointer& CurrentScreenPointer();
// Installs a pointer (null: back to the one that shows nothing) and answers the one installed before.
ScreenPointer* SetScreenPointer(ScreenPointer* pointer);

}  // namespace q5::ui
