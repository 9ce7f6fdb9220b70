/*
 * LineControl keeps a line's two ends in the pixels of the PictureBox it belongs to, and converts
 * them to and from the box's scale on every read and write. Setters convert through the box,
 * reject non-finite input or an unusable scale, clamp the result and then ask the box to repaint.
 * Paint draws the ends snapped to whole pixels, without antialiasing. Without a box, the getters
 * return the raw pixel values.
 */
#include "platform/ui/line_control.h"

#include <QPainter>
#include <cmath>

#include "platform/ui/picture_box.h"

namespace q5::ui {

namespace {
// Far beyond any screen; keeps the painter's integer arithmetic safe.
constexpr double kFarPixels = 1.0e7;
}  // namespace

LineControl::LineControl(PictureBox* container) : QObject(container) {}

// The container is the QObject parent given at construction; this is null when that parent is not
// a PictureBox or is gone.
PictureBox* LineControl::Container() const { return qobject_cast<PictureBox*>(parent()); }

double LineControl::X1() const { return Container() ? Container()->PixelToScaleX(start_.x()) : start_.x(); }
double LineControl::Y1() const { return Container() ? Container()->PixelToScaleY(start_.y()) : start_.y(); }
double LineControl::X2() const { return Container() ? Container()->PixelToScaleX(end_.x()) : end_.x(); }
double LineControl::Y2() const { return Container() ? Container()->PixelToScaleY(end_.y()) : end_.y(); }

// Answers false and leaves target untouched when there is no box, the value or its pixel image is
// not finite, or the scale is unusable; a pixel result of 3e7 is stored as 1e7.
bool LineControl::SetPixelX(double value, double& target) {
  const PictureBox* box = Container();
  if (box == nullptr || !std::isfinite(value) || !box->ScaleUsable()) return false;
  const double px = box->ScaleToPixelX(value);
  if (!std::isfinite(px)) return false;
  target = std::fmax(-kFarPixels, std::fmin(kFarPixels, px));
  return true;
}

bool LineControl::SetPixelY(double value, double& target) {
  const PictureBox* box = Container();
  if (box == nullptr || !std::isfinite(value) || !box->ScaleUsable()) return false;
  const double py = box->ScaleToPixelY(value);
  if (!std::isfinite(py)) return false;
  target = std::fmax(-kFarPixels, std::fmin(kFarPixels, py));
  return true;
}

void LineControl::SetX1(double x) {
  double v = 0;
  if (SetPixelX(x, v)) {
    start_.setX(v);
    Changed();
  }
}
void LineControl::SetY1(double y) {
  double v = 0;
  if (SetPixelY(y, v)) {
    start_.setY(v);
    Changed();
  }
}
void LineControl::SetX2(double x) {
  double v = 0;
  if (SetPixelX(x, v)) {
    end_.setX(v);
    Changed();
  }
}
void LineControl::SetY2(double y) {
  double v = 0;
  if (SetPixelY(y, v)) {
    end_.setY(v);
    Changed();
  }
}

void LineControl::SetBorderColor(std::int32_t rgb) {
  // Only the low 24 bits are kept.
  borderColor_ = rgb & 0xFFFFFF;
  Changed();
}

void LineControl::SetVisible(bool visible) {
  visible_ = visible;
  Changed();
}

void LineControl::Changed() {
  if (PictureBox* box = Container()) box->update();
}

void LineControl::Paint(QPainter& painter) const {
  if (!visible_) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QColor color = ColorFromRgb(borderColor_);
  const QPointF a(std::floor(start_.x()), std::floor(start_.y()));
  const QPointF b(std::floor(end_.x()), std::floor(end_.y()));
  // A width of 0 gives a cosmetic one-pixel pen, whatever the painter's transform.
  painter.setPen(QPen(color, 0, Qt::SolidLine, Qt::SquareCap));
  // Ends that floor to the same pixel draw a single point.
  if (a == b) {
    painter.drawPoint(a);
  } else {
    painter.drawLine(a, b);
  }
  painter.restore();
}

}  // namespace q5::ui
