/*
 * Turns the program's pointer numbers into Qt cursor shapes and keeps the pointer in force as one
 * application-wide override cursor. SetMousePointer records the number, then sets, swaps or clears
 * the override. MousePointer reads the number back, but answers kVbDefault once no override is
 * left. Without a GUI application only the number is kept.
 */
#include "platform/ui/qt_pointer.h"

#include <QCursor>
#include <QGuiApplication>

namespace q5::ui {

namespace {

// Null both when there is no application and when it is only a QCoreApplication, so console runs
// keep the number without touching cursors.
bool HaveGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

std::optional<Qt::CursorShape> CursorShapeFor(int pointer) {
  switch (pointer) {
    case kVbArrow:
    case kVbIconPointer:  // no icon pointer on this desktop
    case kVbCustom: return Qt::ArrowCursor;
    case kVbCrosshair: return Qt::CrossCursor;
    case kVbIbeam: return Qt::IBeamCursor;
    case kVbSizePointer:
    case kVbSizeAll: return Qt::SizeAllCursor;
    case kVbSizeNESW: return Qt::SizeBDiagCursor;
    case kVbSizeNS: return Qt::SizeVerCursor;
    case kVbSizeNWSE: return Qt::SizeFDiagCursor;
    case kVbSizeWE: return Qt::SizeHorCursor;
    case kVbUpArrow: return Qt::UpArrowCursor;
    case kVbHourglass: return Qt::WaitCursor;
    case kVbNoDrop: return Qt::ForbiddenCursor;
    case kVbArrowHourglass: return Qt::BusyCursor;
    case kVbArrowQuestion: return Qt::WhatsThisCursor;
    default: return std::nullopt;
  }
}

int QtScreenPointer::MousePointer() const {
  // Somebody else may have taken the override away.
  if (HaveGuiApplication() && QGuiApplication::overrideCursor() == nullptr) return kVbDefault;
  return pointer_;
}

bool QtScreenPointer::SetMousePointer(int pointer) {
  std::optional<Qt::CursorShape> shape;
  if (pointer != kVbDefault) {
    shape = CursorShapeFor(pointer);
    // An unknown number is refused before pointer_ changes.
    if (!shape) return false;
  }
  pointer_ = pointer;
  if (!HaveGuiApplication()) return true;
  // Qt stacks overrides, so the default pops every one of them, not only the one set here.
  if (!shape) {
    while (QGuiApplication::overrideCursor() != nullptr) QGuiApplication::restoreOverrideCursor();
  } else if (QGuiApplication::overrideCursor() != nullptr) {
    // Replaces the top override in place so that repeated changes do not grow the stack.
    QGuiApplication::changeOverrideCursor(QCursor(*shape));
  } else {
    QGuiApplication::setOverrideCursor(QCursor(*shape));
  }
  return true;
}

}  // namespace q5::ui
