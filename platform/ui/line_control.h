// A line control inside a picture box: a line that shows above the picture's image without being
// part of it, so moving or hiding it restores what lay beneath. Its end points read and write in
// the picture's scale units; the line itself stays where it was put on the screen when the scale
// changes afterwards (reading the end points then answers them in the new units), as the system's
// line control does.
#pragma once

#include <QObject>
#include <QPointF>
#include <cstdint>

class QPainter;

namespace q5::ui {

class PictureBox;

class LineControl : public QObject {
  Q_OBJECT

 public:
  // The picture box owns the line (it is deleted with it).
  explicit LineControl(PictureBox* container);

  PictureBox* Container() const;

  // End points in the container's scale units. A value that is not finite, or any value while the
  // container's scale has no width or height, is ignored.
  double X1() const;
  double Y1() const;
  double X2() const;
  double Y2() const;
  void SetX1(double x);
  void SetY1(double y);
  void SetX2(double x);
  void SetY2(double y);

  std::int32_t BorderColor() const { return borderColor_; }
  void SetBorderColor(std::int32_t rgb);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);

  // The end points in the container's pixels (for drawing and for tests).
  QPointF PixelStart() const { return start_; }
  QPointF PixelEnd() const { return end_; }

  // Draws the line with the container's painter.
  void Paint(QPainter& painter) const;

 private:
  bool SetPixelX(double value, double& target);
  bool SetPixelY(double value, double& target);
  void Changed();

  QPointF start_;
  QPointF end_;
  std::int32_t borderColor_ = 0x000000;
  bool visible_ = true;
};

}  // namespace q5::ui
