#include "platform/ui/capture.h"

#include <QPixmap>
#include <QWidget>

namespace q5::ui {

QImage CaptureWindow(QWidget& widget) {
  QWidget* window = widget.window();
  if (window->width() <= 0 || window->height() <= 0) return {};
  // The widgets draw themselves into the picture, so it shows them also where another window covers
  // them or the desktop refuses to hand out its pixels.
  return window->grab().toImage();
}

}  // namespace q5::ui
