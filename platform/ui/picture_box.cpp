#include "platform/ui/picture_box.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include "platform/ui/fonts.h"
#include "platform/ui/line_control.h"
#include "platform/ui/qt_pointer.h"
#include "platform/ui/twips.h"

namespace q5::ui {

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kPixelsPerInch = 96.0;
constexpr std::int16_t kMaxDrawWidth = 1000;
constexpr double kMaxFontPoints = 2048.0;
// Text further than this from the image cannot show any of its pixels; it is not handed to the
// painter, whose integer positions it could overflow.
constexpr double kFarPixels = 1.0e7;
// A line end further than this many picture sizes from the image is first moved along the line
// towards it: far away a pixel position loses the line's offset (or overflows), near it is exact
// to a tiny part of a pixel.
constexpr double kNearPictures = 4.0;
// Every halving of a segment brings its ends closer, so even ends at opposite ends of the doubles
// meet within about 2100 halvings; the bound only guards the loop.
constexpr int kMaxHalvings = 4096;

// The shortest text that reads back as the same number; values that came from single precision
// are written with single-precision digits, so 11.1f shows as 11.1.
std::string NumberText(double value) {
  std::array<char, 64> buffer{};
  std::to_chars_result result{};
  const float narrow = static_cast<float>(value);
  if (std::isfinite(value) && static_cast<double>(narrow) == value) {
    result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), narrow);
  } else {
    result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  }
  return std::string(buffer.data(), result.ptr);
}

std::string PointText(double x, double y) { return NumberText(x) + "," + NumberText(y); }

bool Finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

// Half way from a to b, never outside them (halving the smallest doubles rounds to zero).
double Between(double a, double b) { return std::clamp(a * 0.5 + b * 0.5, std::min(a, b), std::max(a, b)); }

// Cuts the segment to the rectangle [lo, hi] in both axes; false when nothing of it lies inside.
// An end outside is put exactly on the edge it crosses and only the other coordinate is
// interpolated, with halved differences so that ends near the largest doubles cannot overflow.
bool ClipSegment(double& x1, double& y1, double& x2, double& y2, double lox, double loy, double hix, double hiy) {
  enum : unsigned { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };
  const auto code = [&](double x, double y) {
    return (x < lox ? kLeft : 0u) | (x > hix ? kRight : 0u) | (y < loy ? kTop : 0u) | (y > hiy ? kBottom : 0u);
  };
  // The share of the way from a to b at which the coordinate reaches the edge.
  const auto share = [](double edge, double a, double b) { return (edge * 0.5 - a * 0.5) / (b * 0.5 - a * 0.5); };
  const auto along = [](double a, double b, double t) { return a * (1.0 - t) + b * t; };
  unsigned c1 = code(x1, y1);
  unsigned c2 = code(x2, y2);
  for (int step = 0; step < 8; ++step) {
    if ((c1 | c2) == 0) return true;
    if ((c1 & c2) != 0) return false;
    const bool first = c1 != 0;
    const unsigned c = first ? c1 : c2;
    double x = 0;
    double y = 0;
    if (c & kLeft) {
      x = lox;
      y = along(y1, y2, share(lox, x1, x2));
    } else if (c & kRight) {
      x = hix;
      y = along(y1, y2, share(hix, x1, x2));
    } else if (c & kTop) {
      y = loy;
      x = along(x1, x2, share(loy, y1, y2));
    } else {
      y = hiy;
      x = along(x1, x2, share(hiy, y1, y2));
    }
    if (first) {
      x1 = x;
      y1 = y;
      c1 = code(x1, y1);
    } else {
      x2 = x;
      y2 = y;
      c2 = code(x2, y2);
    }
  }
  return (c1 | c2) == 0;
}

}  // namespace

QColor ColorFromRgb(std::int32_t rgb) {
  const auto bits = static_cast<std::uint32_t>(rgb);
  return QColor(static_cast<int>(bits & 0xFFu), static_cast<int>((bits >> 8) & 0xFFu),
                static_cast<int>((bits >> 16) & 0xFFu));
}

std::int32_t RgbFromColor(const QColor& color) {
  const QColor c = color.toRgb();
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
                                   (static_cast<std::uint32_t>(c.blue()) << 16));
}

// The painter of one drawing call on the image: the one a hold keeps open, else its own.
class PictureBox::Painting {
 public:
  explicit Painting(PictureBox& box) {
    if (box.holds_ > 0) {
      if (!box.heldPainter_) {
        box.heldPainter_ = std::make_unique<QPainter>(&box.image_);
        ++box.drawingPainters_;
      }
      painter_ = box.heldPainter_.get();
    } else {
      own_.emplace(&box.image_);
      ++box.drawingPainters_;
      painter_ = &*own_;
    }
  }
  Painting(const Painting&) = delete;
  Painting& operator=(const Painting&) = delete;

  QPainter* operator->() const { return painter_; }

 private:
  std::optional<QPainter> own_;
  QPainter* painter_ = nullptr;
};

PictureBox::PaintHold::PaintHold(PictureBox& box) : box_(box) { ++box_.holds_; }

PictureBox::PaintHold::~PaintHold() {
  if (--box_.holds_ == 0) box_.EndHeldPainter();
}

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  FitImage();
}

// --- scale ---------------------------------------------------------------------------------

void PictureBox::Scale(double x1, double y1, double x2, double y2) {
  // A scale that is not a number would make every position, also the mouse's, not a number.
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2) || !std::isfinite(x2 - x1) ||
      !std::isfinite(y2 - y1))
    return;
  scaleMode_ = kUser;
  userLeft_ = x1;
  userTop_ = y1;
  userWidth_ = x2 - x1;
  userHeight_ = y2 - y1;
  if (recording_) Record("Scale " + PointText(x1, y1) + "-" + PointText(x2, y2));
}

void PictureBox::SetScaleMode(std::int16_t mode) {
  if (mode == kUser) {
    if (scaleMode_ != kUser) {
      userLeft_ = ScaleLeft();
      userTop_ = ScaleTop();
      userWidth_ = ScaleWidth();
      userHeight_ = ScaleHeight();
    }
    scaleMode_ = kUser;
  } else if (mode == kTwips || mode == kPixels) {
    scaleMode_ = mode;
  }
}

double PictureBox::ScaleLeft() const { return scaleMode_ == kUser ? userLeft_ : 0.0; }
double PictureBox::ScaleTop() const { return scaleMode_ == kUser ? userTop_ : 0.0; }

double PictureBox::ScaleWidth() const {
  if (scaleMode_ == kUser) return userWidth_;
  return scaleMode_ == kPixels ? static_cast<double>(width()) : PixelsToTwips(width());
}

double PictureBox::ScaleHeight() const {
  if (scaleMode_ == kUser) return userHeight_;
  return scaleMode_ == kPixels ? static_cast<double>(height()) : PixelsToTwips(height());
}

void PictureBox::SetScaleLeft(double value) {
  SetScaleMode(kUser);
  userLeft_ = value;
}

bool PictureBox::ScaleUsable() const {
  const double sw = ScaleWidth();
  const double sh = ScaleHeight();
  return width() > 0 && height() > 0 && std::isfinite(ScaleLeft()) && std::isfinite(ScaleTop()) && std::isfinite(sw) &&
         std::isfinite(sh) && sw != 0.0 && sh != 0.0 && std::isfinite(PixelsPerUnitX()) &&
         std::isfinite(PixelsPerUnitY());
}

double PictureBox::PixelsPerUnitX() const { return static_cast<double>(width()) / ScaleWidth(); }
double PictureBox::PixelsPerUnitY() const { return static_cast<double>(height()) / ScaleHeight(); }

double PictureBox::ScaleToPixelX(double x) const {
  if (!ScaleUsable()) return 0.0;
  return (x - ScaleLeft()) * PixelsPerUnitX();
}

double PictureBox::ScaleToPixelY(double y) const {
  if (!ScaleUsable()) return 0.0;
  return (y - ScaleTop()) * PixelsPerUnitY();
}

double PictureBox::PixelToScaleX(double px) const {
  if (width() <= 0) return ScaleLeft();
  return ScaleLeft() + px * ScaleWidth() / static_cast<double>(width());
}

double PictureBox::PixelToScaleY(double py) const {
  if (height() <= 0) return ScaleTop();
  return ScaleTop() + py * ScaleHeight() / static_cast<double>(height());
}

// --- drawing -------------------------------------------------------------------------------

void PictureBox::FitImage() {
  const QSize wanted(std::max(0, width()), std::max(0, height()));
  if (image_.size() == wanted) return;
  EndHeldPainter();
  QImage next(wanted, QImage::Format_RGB32);
  if (!next.isNull()) {
    next.fill(ColorFromRgb(backColor_));
    if (!image_.isNull()) {
      QPainter painter(&next);
      painter.drawImage(0, 0, image_);
    }
  }
  image_ = next;
}

void PictureBox::ClearImage() {
  EndHeldPainter();
  // Nothing of the old picture stays, so a new size needs no copy of it.
  const QSize wanted(std::max(0, width()), std::max(0, height()));
  if (image_.size() != wanted) image_ = QImage(wanted, QImage::Format_RGB32);
  if (!image_.isNull()) {
    image_.fill(ColorFromRgb(backColor_));
    if (!background_.isNull()) {
      QPainter painter(&image_);
      painter.drawImage(0, 0, background_);
    }
  }
}

void PictureBox::Cls() {
  ClearImage();
  currentX_ = 0.0;
  currentY_ = 0.0;
  if (recording_) Record("Cls b=" + std::to_string(backColor_));
  update();
}

void PictureBox::SetBackColor(std::int32_t rgb) {
  backColor_ = rgb & 0xFFFFFF;
  ClearImage();
  update();
}

void PictureBox::SetDrawWidth(std::int16_t width) {
  if (width >= 1 && width <= kMaxDrawWidth) drawWidth_ = width;
}

void PictureBox::PSet(double x, double y) { PSet(x, y, foreColor_); }

void PictureBox::PSet(double x, double y, std::int32_t rgb) {
  rgb &= 0xFFFFFF;
  const bool usable = Finite(x, y) && ScaleUsable();
  if (recording_) Record("PSet " + PointText(x, y) + " c=" + std::to_string(rgb) + (usable ? "" : " skipped"));
  if (!usable) return;
  DrawPoint(x, y, rgb);
  currentX_ = x;
  currentY_ = y;
}

void PictureBox::DrawPoint(double x, double y, std::int32_t rgb) {
  FitImage();
  const double px = std::floor(ScaleToPixelX(x));
  const double py = std::floor(ScaleToPixelY(y));
  const double reach = drawWidth_;
  if (!Finite(px, py) || px < -reach || py < -reach || px > image_.width() + reach || py > image_.height() + reach) {
    return;
  }
  const Painting painter(*this);
  const QColor color = ColorFromRgb(rgb);
  if (drawWidth_ == 1) {
    painter->fillRect(QRect(static_cast<int>(px), static_cast<int>(py), 1, 1), color);
  } else {
    // A wide point is a round dot of the pen's width, centred on the pixel.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    const double r = drawWidth_ / 2.0;
    painter->drawEllipse(QPointF(px + 0.5, py + 0.5), r, r);
  }
  update();
}

void PictureBox::Line(double x1, double y1, double x2, double y2) { Line(x1, y1, x2, y2, foreColor_); }

void PictureBox::Line(double x1, double y1, double x2, double y2, std::int32_t rgb, LineShape shape) {
  rgb &= 0xFFFFFF;
  const bool usable = Finite(x1, y1) && Finite(x2, y2) && ScaleUsable();
  // The plot draws a line per pixel column: texts are made only while recording.
  if (recording_) {
    std::string text = "Line " + PointText(x1, y1) + "-" + PointText(x2, y2) + " c=" + std::to_string(rgb);
    if (shape == LineShape::kBox) text += " B";
    if (shape == LineShape::kFilledBox) text += " BF";
    if (!usable) text += " skipped";
    Record(std::move(text));
  }
  if (!usable) return;
  DrawLine(x1, y1, x2, y2, rgb, shape);
  currentX_ = x2;
  currentY_ = y2;
}

void PictureBox::LineTo(double x, double y) { Line(currentX_, currentY_, x, y, foreColor_); }

void PictureBox::LineTo(double x, double y, std::int32_t rgb) { Line(currentX_, currentY_, x, y, rgb); }

bool PictureBox::BringEndsNear(double& x1, double& y1, double& x2, double& y2) const {
  const double left = ScaleLeft();
  const double top = ScaleTop();
  const double unitX = PixelsPerUnitX();
  const double unitY = PixelsPerUnitY();
  const auto pixelX = [&](double x) { return (x - left) * unitX; };
  const auto pixelY = [&](double y) { return (y - top) * unitY; };
  const double width = image_.width();
  const double height = image_.height();
  const double reach = drawWidth_ + 2.0 + kNearPictures * std::max(width, height);
  const auto near = [&](double x, double y) {
    const double px = pixelX(x);
    const double py = pixelY(y);
    return px >= -reach && px <= width + reach && py >= -reach && py <= height + reach;
  };
  if (near(x1, y1) && near(x2, y2)) return true;

  // Whether a point of the line has come into the rectangle the pixel clipping cuts to (it passed
  // the edges the line enters through), and whether it has not yet left it (it is short of the
  // edges the line leaves through). Each answer turns once along the line and compares only one
  // coordinate with an edge, so it holds however imprecise or overflowed the pixel position is.
  const double margin = drawWidth_ + 2.0;
  const int wayX = ((x2 > x1) - (x2 < x1)) * (unitX > 0 ? 1 : -1);
  const int wayY = ((y2 > y1) - (y2 < y1)) * (unitY > 0 ? 1 : -1);
  const auto passedIn = [margin](double p, int way, double size) {
    if (way > 0) return p >= -margin;
    if (way < 0) return p <= size + margin;
    return p >= -margin && p <= size + margin;
  };
  const auto shortOfOut = [&passedIn](double p, int way, double size) { return passedIn(p, -way, size); };
  const auto entered = [&](double x, double y) {
    return passedIn(pixelX(x), wayX, width) && passedIn(pixelY(y), wayY, height);
  };
  const auto notLeft = [&](double x, double y) {
    return shortOfOut(pixelX(x), wayX, width) && shortOfOut(pixelY(y), wayY, height);
  };
  if (!entered(x2, y2) || !notLeft(x1, y1)) return false;

  // Halves the segment from (fx, fy), where `turned` is false, to (tx, ty), where it is true,
  // keeping the half in which it turns, until the end at (fx, fy) is near. That end stays where
  // `turned` is false, so nothing of the line that shows is cut off. A midpoint is rounded to a
  // part of its own size, not of the far ends', so the ends kept near the picture stay on the line
  // as closely as the ends given were.
  const auto approach = [&](double& fx, double& fy, double tx, double ty, const auto& turned) {
    for (int i = 0; i < kMaxHalvings && !near(fx, fy); ++i) {
      const double mx = Between(fx, tx);
      const double my = Between(fy, ty);
      if ((mx == fx && my == fy) || (mx == tx && my == ty)) break;
      if (turned(mx, my)) {
        tx = mx;
        ty = my;
      } else {
        fx = mx;
        fy = my;
      }
    }
    // Still far: the line turns far from the picture, so it passes by without crossing it.
    return near(fx, fy);
  };
  if (!entered(x1, y1) && !approach(x1, y1, x2, y2, entered)) return false;
  if (!notLeft(x1, y1)) return false;  // it left before it came in
  if (!notLeft(x2, y2) && !approach(x2, y2, x1, y1, notLeft)) return false;
  return true;
}

void PictureBox::DrawLine(double x1, double y1, double x2, double y2, std::int32_t rgb, LineShape shape) {
  FitImage();
  if (image_.isNull()) return;
  const double givenX1 = x1;
  const double givenY1 = y1;
  const double givenX2 = x2;
  const double givenY2 = y2;
  if (shape == LineShape::kLine && !BringEndsNear(x1, y1, x2, y2)) return;
  // A given end goes to the pixel it lies in. An end brought near is only a point on the way and
  // keeps its exact position: rounded down it would shift the whole line by up to a pixel.
  const bool moved1 = x1 != givenX1 || y1 != givenY1;
  const bool moved2 = x2 != givenX2 || y2 != givenY2;
  const auto pixel = [](double p, bool moved) { return moved ? p : std::floor(p); };
  // A box's far corners may map to infinite pixels: they are cut to the picture below all the same.
  double px1 = pixel(ScaleToPixelX(x1), moved1);
  double py1 = pixel(ScaleToPixelY(y1), moved1);
  double px2 = pixel(ScaleToPixelX(x2), moved2);
  double py2 = pixel(ScaleToPixelY(y2), moved2);
  if (std::isnan(px1) || std::isnan(py1) || std::isnan(px2) || std::isnan(py2)) return;
  const double margin = drawWidth_ + 2.0;
  const double lox = -margin;
  const double loy = -margin;
  const double hix = image_.width() + margin;
  const double hiy = image_.height() + margin;
  const QColor color = ColorFromRgb(rgb);
  const Painting painter(*this);
  painter->setRenderHint(QPainter::Antialiasing, false);

  if (shape != LineShape::kLine) {
    const double left = std::clamp(std::min(px1, px2), lox, hix);
    const double right = std::clamp(std::max(px1, px2), lox, hix);
    const double top = std::clamp(std::min(py1, py2), loy, hiy);
    const double bottom = std::clamp(std::max(py1, py2), loy, hiy);
    const QRect box(QPoint(static_cast<int>(left), static_cast<int>(top)),
                    QPoint(static_cast<int>(right), static_cast<int>(bottom)));
    if (shape == LineShape::kFilledBox) {
      painter->fillRect(box, color);
    } else {
      QPen pen(color, drawWidth_ == 1 ? 0 : drawWidth_);
      pen.setJoinStyle(Qt::MiterJoin);
      painter->setPen(pen);
      painter->setBrush(Qt::NoBrush);
      if (box.width() == 1 || box.height() == 1) {
        painter->fillRect(box, color);
      } else {
        painter->drawRect(box.adjusted(0, 0, -1, -1));
      }
    }
    update();
    return;
  }

  if (!ClipSegment(px1, py1, px2, py2, lox, loy, hix, hiy)) return;
  const QPoint from(static_cast<int>(std::lround(px1)), static_cast<int>(std::lround(py1)));
  const QPoint to(static_cast<int>(std::lround(px2)), static_cast<int>(std::lround(py2)));
  if (drawWidth_ == 1) {
    // A flat cap leaves the end pixel out, as the system's thin lines do; a line of no length still
    // sets its one pixel.
    QPen pen(color, 0, Qt::SolidLine, Qt::FlatCap);
    painter->setPen(pen);
    if (from == to) {
      painter->fillRect(QRect(from, QSize(1, 1)), color);
    } else {
      painter->drawLine(from, to);
    }
  } else {
    QPen pen(color, drawWidth_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(pen);
    painter->drawLine(QPointF(from) + QPointF(0.5, 0.5), QPointF(to) + QPointF(0.5, 0.5));
  }
  update();
}

QFont PictureBox::DrawingFont() const {
  if (fontValid_) return font_;
  QFont font;
  font.setFamily(InstalledFamily(fontName_));
  // Point sizes become pixels at 96 dots per inch, whatever the screen says, so text measures the
  // same on every machine.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(fontSize_ * kPixelsPerInch / kPointsPerInch))));
  font.setBold(fontBold_);
  font_ = font;
  fontValid_ = true;
  return font_;
}

void PictureBox::SetFontName(const std::string& name) {
  if (name.empty()) return;
  fontName_ = name;
  fontValid_ = false;
}

void PictureBox::SetFontSize(double points) {
  if (!std::isfinite(points) || points <= 0.0 || points > kMaxFontPoints) return;
  fontSize_ = points;
  fontValid_ = false;
}

void PictureBox::SetFontBold(bool bold) {
  fontBold_ = bold;
  fontValid_ = false;
}

double PictureBox::TextWidth(const std::string& text) const {
  if (!ScaleUsable()) return 0.0;
  const QFontMetricsF metrics(DrawingFont());
  return metrics.horizontalAdvance(QString::fromStdString(text)) / std::fabs(PixelsPerUnitX());
}

double PictureBox::TextHeight(const std::string& text) const {
  (void)text;
  if (!ScaleUsable()) return 0.0;
  const QFontMetricsF metrics(DrawingFont());
  return metrics.height() / std::fabs(PixelsPerUnitY());
}

void PictureBox::Print(const std::string& text, bool keepLine) {
  const bool usable = Finite(currentX_, currentY_) && ScaleUsable();
  if (recording_)
    Record("Print " + PointText(currentX_, currentY_) + " \"" + text + "\" c=" + std::to_string(foreColor_) +
           (keepLine ? ";" : "") + (usable ? "" : " skipped"));
  if (!usable) return;
  FitImage();
  const QFont font = DrawingFont();
  const QFontMetricsF metrics(font);
  const QString qtext = QString::fromStdString(text);
  const double px = ScaleToPixelX(currentX_);
  const double py = ScaleToPixelY(currentY_);
  if (std::fabs(px) < kFarPixels && std::fabs(py) < kFarPixels && !image_.isNull()) {
    const Painting painter(*this);
    painter->setFont(font);
    painter->setPen(ColorFromRgb(foreColor_));
    painter->drawText(QPointF(std::floor(px), std::floor(py) + metrics.ascent()), qtext);
    update();
  }
  // The pen moves by the text's size on the screen, so it goes right and down however the scale runs.
  if (keepLine) {
    currentX_ = PixelToScaleX(px + metrics.horizontalAdvance(qtext));
  } else {
    currentX_ = ScaleLeft();
    currentY_ = PixelToScaleY(py + metrics.height());
  }
}

// --- mouse pointer -------------------------------------------------------------------------

bool PictureBox::SetMousePointer(std::int16_t pointer) {
  if (pointer == kVbDefault) {
    unsetCursor();
  } else if (const std::optional<Qt::CursorShape> shape = CursorShapeFor(pointer)) {
    setCursor(*shape);
  } else {
    return false;
  }
  mousePointer_ = pointer;
  return true;
}

// --- image ---------------------------------------------------------------------------------

QImage PictureBox::Picture() const {
  if (image_.size() == size()) return image_;
  // The widget was resized since the last drawing; answer what painting would show.
  QImage shown(size().expandedTo(QSize(0, 0)), QImage::Format_RGB32);
  if (shown.isNull()) return shown;
  shown.fill(ColorFromRgb(backColor_));
  if (!image_.isNull()) {
    QPainter painter(&shown);
    painter.drawImage(0, 0, image_);
  }
  return shown;
}

void PictureBox::SetPicture(const QImage& picture) {
  EndHeldPainter();
  background_ = picture;
  FitImage();
  if (!background_.isNull() && !image_.isNull()) {
    QPainter painter(&image_);
    painter.drawImage(0, 0, background_);
  }
  update();
}

void PictureBox::Record(std::string line) { recorded_.push_back(std::move(line)); }

// --- events --------------------------------------------------------------------------------

void PictureBox::paintEvent(QPaintEvent* event) {
  FitImage();
  QPainter painter(this);
  painter.drawImage(event->rect(), image_, event->rect());
  // Line controls are not part of the image: they show above it and vanish when moved or hidden.
  const auto lines = findChildren<LineControl*>(QString(), Qt::FindDirectChildrenOnly);
  for (const LineControl* line : lines) line->Paint(painter);
}

void PictureBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitImage();
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  emit MouseDown(VbButton(event->button()), VbShiftState(event->modifiers()), PixelToScaleX(p.x()),
                 PixelToScaleY(p.y()));
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
  int buttons = 0;
  for (const Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
    if (event->buttons() & b) buttons |= VbButton(b);
  }
  const QPointF p = event->position();
  emit MouseMove(buttons, VbShiftState(event->modifiers()), PixelToScaleX(p.x()), PixelToScaleY(p.y()));
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  emit MouseUp(VbButton(event->button()), VbShiftState(event->modifiers()), PixelToScaleX(p.x()), PixelToScaleY(p.y()));
}

void PictureBox::keyPressEvent(QKeyEvent* event) {
  const int code = VbKeyCode(event->key());
  if (code == 0) {
    QWidget::keyPressEvent(event);
    return;
  }
  emit KeyDown(code, VbShiftState(event->modifiers()));
  event->accept();
}

int PictureBox::VbButton(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
  }
}

int PictureBox::VbShiftState(Qt::KeyboardModifiers modifiers) {
  int shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= 1;
  if (modifiers & Qt::ControlModifier) shift |= 2;
  if (modifiers & Qt::AltModifier) shift |= 4;
  return shift;
}

int PictureBox::VbKeyCode(int qtKey) {
  if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) return qtKey;
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 112 + (qtKey - Qt::Key_F1);
  switch (qtKey) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return: return 13;
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
  }
}

}  // namespace q5::ui
