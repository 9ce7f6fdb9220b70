// Pictures of the program's windows as the user sees them. The picture holds the window's client
// area with its menu bar and status bars; the frame the desktop draws around it (title bar, borders)
// is not the program's to read and is left out.
#pragma once

#include <QImage>

class QWidget;

namespace q5::ui {

// A picture of the top-level window that widget stands in, at its present size and state. Null when
// the window has no area.
QImage CaptureWindow(QWidget& widget);

}  // namespace q5::ui
