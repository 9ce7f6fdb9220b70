// The picture box and its line controls: scale arithmetic, the persistent image, text output,
// the drawing record and the calls that must draw nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/line_control.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/qt_pointer.h"
#include "tests/support/qt_app_test.h"

namespace q5::ui {
namespace {

constexpr std::int32_t kWhite = 0xFFFFFF;
constexpr std::int32_t kRed = 0x0000FF;  // red in the low byte
constexpr std::int32_t kBlue = 0xFF0000;
constexpr std::int32_t kGreen = 0x00FF00;

class PictureBoxTest : public test::QtAppTest {
 protected:
  void SetUp() override {
    box_.resize(200, 100);
    box_.SetBackColor(kWhite);
    box_.Cls();
  }

  std::int32_t PixelAt(int x, int y) const { return RgbFromColor(box_.Picture().pixelColor(x, y)); }

  // Pixels of the picture that are not the background colour.
  int InkedPixels() const {
    const QImage image = box_.Picture();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) count += RgbFromColor(image.pixelColor(x, y)) != box_.BackColor();
    }
    return count;
  }

  PictureBox box_;
};

TEST_F(PictureBoxTest, UserScalesMapOntoPixelsBothWays) {
  struct Case {
    double x1, y1, x2, y2;  // Scale (x1, y1)-(x2, y2) on a 200 x 100 picture
    double x, y;            // a point in scale units
    double px, py;          // where it lands
  };
  // clang-format off
  const Case cases[] = {
      {0, 0, 200, 100,      50, 25,     50, 25},   // pixels, y downwards
      {0, 200, 200, 0,      50, 50,     50, 75},   // counts upwards: y = 0 is the bottom edge
      {0, 200, 200, 0,      0, 0,       0, 100},
      {0, 200, 200, 0,      200, 200,   200, 0},
      {-100, 10, 100, -10,  0, 0,       100, 50},  // origin in the middle
      {200, 0, 0, 100,      150, 0,     50, 0},    // x running right to left
      {0, 1e6, 1000, 0,     500, 2.5e5, 100, 75},  // a large count range
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "scale " << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2);
    box_.Scale(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(box_.ScaleMode(), PictureBox::kUser);
    EXPECT_DOUBLE_EQ(box_.ScaleLeft(), c.x1);
    EXPECT_DOUBLE_EQ(box_.ScaleTop(), c.y1);
    EXPECT_DOUBLE_EQ(box_.ScaleWidth(), c.x2 - c.x1);
    EXPECT_DOUBLE_EQ(box_.ScaleHeight(), c.y2 - c.y1);
    EXPECT_DOUBLE_EQ(box_.ScaleToPixelX(c.x), c.px);
    EXPECT_DOUBLE_EQ(box_.ScaleToPixelY(c.y), c.py);
    EXPECT_DOUBLE_EQ(box_.PixelToScaleX(c.px), c.x);
    EXPECT_DOUBLE_EQ(box_.PixelToScaleY(c.py), c.y);
  }
}

TEST_F(PictureBoxTest, PixelAndTwipModesFollowThePictureSize) {
  box_.Scale(0, 200, 640, 0);
  box_.SetScaleMode(PictureBox::kPixels);
  EXPECT_DOUBLE_EQ(box_.ScaleLeft(), 0);
  EXPECT_DOUBLE_EQ(box_.ScaleTop(), 0);
  EXPECT_DOUBLE_EQ(box_.ScaleWidth(), 200);
  EXPECT_DOUBLE_EQ(box_.ScaleHeight(), 100);

  box_.SetScaleMode(PictureBox::kTwips);
  EXPECT_DOUBLE_EQ(box_.ScaleWidth(), 3000);
  EXPECT_DOUBLE_EQ(box_.ScaleHeight(), 1500);
  EXPECT_DOUBLE_EQ(box_.ScaleToPixelX(1500), 100);

  box_.resize(300, 60);
  EXPECT_DOUBLE_EQ(box_.ScaleWidth(), 4500);
  EXPECT_DOUBLE_EQ(box_.ScaleHeight(), 900);

  // Setting one value turns the current twips into a user scale and keeps the others.
  box_.SetScaleLeft(100);
  EXPECT_EQ(box_.ScaleMode(), PictureBox::kUser);
  EXPECT_DOUBLE_EQ(box_.ScaleLeft(), 100);
  EXPECT_DOUBLE_EQ(box_.ScaleWidth(), 4500);

  // A user scale keeps its values when the picture changes size; the mapping stretches.
  box_.Scale(0, 0, 100, 100);
  box_.resize(400, 200);
  EXPECT_DOUBLE_EQ(box_.ScaleWidth(), 100);
  EXPECT_DOUBLE_EQ(box_.ScaleToPixelX(50), 200);
}

TEST_F(PictureBoxTest, DrawingStaysInThePictureAndMovesThePen) {
  box_.Scale(0, 100, 200, 0);  // 1 unit per pixel, y upwards
  box_.SetBackColor(kGreen);
  box_.Cls();
  EXPECT_EQ(PixelAt(0, 0), kGreen);
  // The pen goes to (0, 0) of the scale, here its bottom-left.
  EXPECT_DOUBLE_EQ(box_.CurrentX(), 0);
  EXPECT_DOUBLE_EQ(box_.CurrentY(), 0);

  box_.PSet(10, 90, kRed);
  EXPECT_EQ(PixelAt(10, 10), kRed);
  EXPECT_EQ(box_.CurrentX(), 10);
  EXPECT_EQ(box_.CurrentY(), 90);

  // A thin line leaves out its end point, so a polyline draws each joint once.
  box_.SetForeColor(kBlue);
  box_.Line(20, 50, 30, 50);
  EXPECT_EQ(PixelAt(20, 50), kBlue);
  EXPECT_EQ(PixelAt(29, 50), kBlue);
  EXPECT_EQ(PixelAt(30, 50), kGreen);
  EXPECT_EQ(box_.CurrentX(), 30);
  EXPECT_EQ(box_.CurrentY(), 50);

  // From the pen to the next point, in the colour given.
  box_.LineTo(30, 60, kRed);
  EXPECT_EQ(PixelAt(30, 45), kRed);
  EXPECT_EQ(PixelAt(30, 41), kRed);
  EXPECT_EQ(box_.CurrentY(), 60);

  // A filled box covers both corners; an outline leaves its inside alone.
  box_.Line(100, 80, 110, 70, kRed, PictureBox::LineShape::kFilledBox);
  EXPECT_EQ(PixelAt(100, 20), kRed);
  EXPECT_EQ(PixelAt(110, 30), kRed);
  EXPECT_EQ(PixelAt(105, 25), kRed);
  box_.Line(150, 80, 160, 70, kBlue, PictureBox::LineShape::kBox);
  EXPECT_EQ(PixelAt(150, 20), kBlue);
  EXPECT_EQ(PixelAt(155, 30), kBlue);
  EXPECT_EQ(PixelAt(155, 25), kGreen);

  // Wider lines cover more than one row.
  box_.SetDrawWidth(5);
  box_.Line(40, 10, 80, 10, kRed);
  EXPECT_EQ(PixelAt(60, 88), kRed);
  EXPECT_EQ(PixelAt(60, 92), kRed);

  // What is drawn stays until the next clear.
  box_.update();
  QApplication::processEvents();
  EXPECT_EQ(PixelAt(10, 10), kRed);
  box_.Cls();
  EXPECT_EQ(InkedPixels(), 0);
}

TEST_F(PictureBoxTest, ResizeKeepsTheImageAtTheTopLeft) {
  box_.show();  // a shown picture follows every change of size at once
  box_.SetScaleMode(PictureBox::kPixels);
  box_.PSet(5, 5, kRed);
  box_.PSet(190, 95, kBlue);
  box_.resize(300, 150);
  EXPECT_EQ(box_.Picture().size(), QSize(300, 150));
  EXPECT_EQ(PixelAt(5, 5), kRed);
  EXPECT_EQ(PixelAt(190, 95), kBlue);
  EXPECT_EQ(PixelAt(250, 120), kWhite);

  // Shrinking cuts the image; what was cut off does not come back.
  box_.resize(100, 50);
  box_.resize(200, 100);
  EXPECT_EQ(PixelAt(5, 5), kRed);
  EXPECT_EQ(PixelAt(190, 95), kWhite);

  // A new background colour erases the picture.
  box_.SetBackColor(kGreen);
  EXPECT_EQ(PixelAt(5, 5), kGreen);
}

TEST_F(PictureBoxTest, BackgroundPictureReturnsWithEveryClear) {
  QImage picture(10, 10, QImage::Format_RGB32);
  picture.fill(ColorFromRgb(kBlue));
  box_.SetPicture(picture);
  EXPECT_EQ(PixelAt(3, 3), kBlue);
  box_.SetScaleMode(PictureBox::kPixels);
  box_.PSet(3, 3, kRed);
  box_.PSet(50, 50, kRed);
  box_.Cls();
  EXPECT_EQ(PixelAt(3, 3), kBlue);
  EXPECT_EQ(PixelAt(50, 50), kWhite);
  box_.SetPicture(QImage());
  box_.Cls();
  EXPECT_EQ(PixelAt(3, 3), kWhite);
}

TEST_F(PictureBoxTest, PrintWritesAtThePenAndMovesItOneLineDown) {
  box_.SetFontName("DejaVu Sans");
  box_.SetFontSize(12);
  box_.Scale(0, 100, 100, 0);  // 2 pixels per unit across, 1 per unit upwards
  const QFontMetricsF metrics(box_.DrawingFont());
  const double lineUnits = metrics.height();  // 1 pixel per unit down the picture
  const double wUnits = metrics.horizontalAdvance("WWW") / 2.0;
  EXPECT_NEAR(box_.TextHeight("WWW"), lineUnits, 1e-9);
  EXPECT_NEAR(box_.TextWidth("WWW"), wUnits, 1e-9);
  EXPECT_GT(box_.TextWidth("WWWW"), box_.TextWidth("WWW"));

  box_.SetCurrentX(10);
  box_.SetCurrentY(90);
  box_.SetForeColor(kRed);
  box_.Print("WWW");
  // The pen went down the picture, which in this scale is towards smaller y.
  EXPECT_DOUBLE_EQ(box_.CurrentX(), 0);
  EXPECT_NEAR(box_.CurrentY(), 90 - lineUnits, 1e-9);
  // The text lies right of and below its top-left corner (pixel 20, 10), nowhere else.
  const QImage image = box_.Picture();
  int inside = 0;
  int outside = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (RgbFromColor(image.pixelColor(x, y)) == kWhite) continue;
      const bool inBox = x >= 19 && x <= 20 + 2 * wUnits + 2 && y >= 10 && y <= 10 + lineUnits + 1;
      (inBox ? inside : outside)++;
    }
  }
  EXPECT_GT(inside, 20);
  EXPECT_EQ(outside, 0);

  // A print that keeps the line leaves the pen after the text.
  box_.SetCurrentX(10);
  box_.SetCurrentY(50);
  box_.Print("WWW", true);
  EXPECT_NEAR(box_.CurrentX(), 10 + wUnits, 1e-9);
  EXPECT_DOUBLE_EQ(box_.CurrentY(), 50);
}

TEST_F(PictureBoxTest, AFontTheSystemLacksStillWrites) {
  box_.SetFontName("No Such Family 7");
  box_.SetFontSize(8.25);
  box_.SetFontBold(true);
  EXPECT_EQ(box_.FontName(), "No Such Family 7");  // kept as set, so a caller can restore it
  box_.SetScaleMode(PictureBox::kPixels);
  EXPECT_GT(box_.TextWidth("Fe"), 0);
  box_.Print("Fe");
  EXPECT_GT(InkedPixels(), 0);

  // Sizes that make no font are ignored.
  box_.SetFontSize(0);
  box_.SetFontSize(std::numeric_limits<double>::quiet_NaN());
  box_.SetFontSize(1e9);
  EXPECT_DOUBLE_EQ(box_.FontSize(), 8.25);
}

TEST_F(PictureBoxTest, RecordingListsEveryDrawingCall) {
  box_.SetRecording(true);
  box_.SetForeColor(kRed);
  box_.SetBackColor(kWhite);
  box_.Cls();
  box_.Scale(0, 11.1f, 200, 0);
  box_.PSet(0, 5);
  box_.LineTo(1, 6.5);
  box_.Line(2, 0, 2, 3, kBlue, PictureBox::LineShape::kFilledBox);
  box_.SetCurrentX(12);
  box_.SetCurrentY(8.5);
  box_.Print("1.00", true);
  box_.Scale(0, 1, 0, 0);
  box_.Line(0, 0, 1, 1);
  const std::vector<std::string> expected = {
      "Cls b=16777215",       "Scale 0,11.1-200,0",         "PSet 0,5 c=255",
      "Line 0,5-1,6.5 c=255", "Line 2,0-2,3 c=16711680 BF", "Print 12,8.5 \"1.00\" c=255;",
      "Scale 0,1-0,0",        "Line 0,0-1,1 c=255 skipped",
  };
  EXPECT_EQ(box_.Recorded(), expected);

  box_.ClearRecorded();
  box_.SetRecording(false);
  box_.Cls();
  EXPECT_TRUE(box_.Recorded().empty());
}

TEST_F(PictureBoxTest, CallsThatCannotBeDrawnDrawNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    double x1, y1, x2, y2;  // the scale
    double ax, ay, bx, by;  // the line and the point
  };
  // clang-format off
  const Case cases[] = {
      {"no width",         0, 200, 0, 0,     0, 0, 10, 10},
      {"no height",        0, 5, 640, 5,     0, 0, 10, 10},
      {"NaN scale",        0, nan, 200, 0,   0, 0, 10, 10},
      {"NaN point",        0, 100, 200, 0,   nan, 0, 10, nan},
      {"infinite point",   0, 100, 200, 0,   0, inf, -inf, 10},
      {"tiny scale",       0, 1e-320, 1e-320, 0, 0, 0, 1e-321, 1e-321},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    box_.Cls();
    box_.Scale(c.x1, c.y1, c.x2, c.y2);
    box_.SetCurrentX(1);
    box_.SetCurrentY(1);
    box_.Line(c.ax, c.ay, c.bx, c.by, kRed);
    box_.Line(c.ax, c.ay, c.bx, c.by, kRed, PictureBox::LineShape::kFilledBox);
    box_.LineTo(c.bx, c.by, kRed);
    box_.PSet(c.bx, c.by, kRed);
    // The pen does not move to a point that was not drawn.
    EXPECT_EQ(box_.CurrentX(), 1);
    EXPECT_EQ(box_.CurrentY(), 1);
    box_.SetCurrentX(c.bx);
    box_.SetCurrentY(c.by);
    box_.Print("skipped");
    EXPECT_EQ(InkedPixels(), 0);
  }
  EXPECT_EQ(box_.TextWidth("x"), 0);  // the last scale is unusable

  // A picture of no size takes every call without drawing.
  box_.resize(0, 0);
  box_.SetScaleMode(PictureBox::kPixels);
  box_.Cls();
  box_.Line(0, 0, 10, 10);
  box_.Print("x");
  EXPECT_TRUE(box_.Picture().isNull());
}

TEST_F(PictureBoxTest, HugeCoordinatesAreClippedNotLost) {
  box_.SetScaleMode(PictureBox::kPixels);
  // A line whose ends lie far outside still shows the part that crosses the picture.
  box_.Line(-1e300, 50, 1e300, 50, kRed);
  EXPECT_EQ(PixelAt(0, 50), kRed);
  EXPECT_EQ(PixelAt(199, 50), kRed);
  // A count far above the top edge still draws the bar up to it.
  box_.Scale(0, 200, 200, 0);
  box_.Line(10, 0, 10, 6.5e15, kBlue);
  EXPECT_EQ(PixelAt(10, 99), kBlue);
  EXPECT_EQ(PixelAt(10, 0), kBlue);
  EXPECT_DOUBLE_EQ(box_.CurrentY(), 6.5e15);
  // Boxes are cut to the picture as well.
  box_.Line(-1e200, 1e200, 1e200, -1e200, kGreen, PictureBox::LineShape::kFilledBox);
  EXPECT_EQ(PixelAt(100, 50), kGreen);
}

TEST_F(PictureBoxTest, LinesWithFarEndsDrawWhereTheyCrossThePicture) {
  constexpr double kFar = 1e300;
  struct Case {
    const char* what;
    double sx1, sy1, sx2, sy2;  // Scale (sx1, sy1)-(sx2, sy2) on a 100 x 100 picture
    double x1, y1, x2, y2;      // the line
    bool shows;
    double px1, py1, px2, py2;  // where it crosses the picture, in pixels
  };
  // clang-format off
  const Case cases[] = {
      {"both far, corner to corner",           0, 100, 100, 0,        -kFar, -kFar, kFar, kFar,        true, 0, 100, 100, 0},
      {"both far, scale off the origin",       50, 150, 150, 50,      -kFar, -kFar, kFar, kFar,        true, 0, 100, 100, 0},
      {"both far, steep",                      50, 150, 150, 50,      -kFar, -2 * kFar, kFar, 2 * kFar, true, 0, 50, 25, 0},
      {"both far, x running right to left",    60, -40, -40, 60,      kFar, -kFar, -kFar, kFar,        true, 20, 0, 100, 80},
      {"both far, horizontal, drawn leftwards", 1000, 100, 1100, 0,   kFar, 30, -kFar, 30,             true, 100, 70, 0, 70},
      {"both far, vertical, far off origin",   -1e6, 100, -1e6 + 100, 0, -999960, -kFar, -999960, kFar, true, 40, 100, 40, 0},
      {"both far, passing the picture by",     200, 100, 300, 0,      -kFar, -kFar, kFar, kFar,        false, 0, 0, 0, 0},
      {"one far, steep",                       0, 100, 100, 0,        20, 20, 1e20, 4e20,              true, 20, 80, 40, 0},
      {"one end's pixel overflows, vertical",  0, 1e-300, 1, 0,       0.5, 0, 0.5, 1e10,               true, 50, 100, 50, 0},
      {"one end's pixel overflows, diagonal",  0, 1e-300, 1e-300, 0,  0, 0, 1e10, 1e10,                true, 0, 100, 100, 0},
      {"one end's pixel overflows, leftwards", 0, 1, 1e-300, 0,       5e-301, 0.25, -1e10, 0.25,       true, 50, 75, 0, 75},
      {"one end's pixel overflows, beside",    0, 1e-300, 1, 0,       1.5, 0, 1.5, 1e10,               false, 0, 0, 0, 0},
  };
  // clang-format on
  box_.resize(100, 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    box_.Cls();
    box_.Scale(c.sx1, c.sy1, c.sx2, c.sy2);
    box_.Line(c.x1, c.y1, c.x2, c.y2, kRed);
    EXPECT_EQ(box_.CurrentX(), c.x2);
    EXPECT_EQ(box_.CurrentY(), c.y2);
    const QImage image = box_.Picture();
    if (!c.shows) {
      EXPECT_EQ(InkedPixels(), 0);
      continue;
    }
    // Pixel (x, y) is drawn for the point (x, y) of the pixel segment; rounding may move it by one.
    const double dx = c.px2 - c.px1;
    const double dy = c.py2 - c.py1;
    const auto offLine = [&](double x, double y) {
      const double t = std::clamp(((x - c.px1) * dx + (y - c.py1) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
      return std::hypot(x - (c.px1 + t * dx), y - (c.py1 + t * dy));
    };
    int stray = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (RgbFromColor(image.pixelColor(x, y)) != kWhite && offLine(x, y) > 1.0) ++stray;
      }
    }
    EXPECT_EQ(stray, 0);
    // Every step along the longer axis, the ends aside, has its pixel.
    const bool across = std::fabs(dx) >= std::fabs(dy);
    const double from = across ? std::min(c.px1, c.px2) : std::min(c.py1, c.py2);
    const double to = across ? std::max(c.px1, c.px2) : std::max(c.py1, c.py2);
    int missing = 0;
    for (int m = static_cast<int>(from) + 1; m < static_cast<int>(to) - 1 && m < 100; ++m) {
      bool found = false;
      for (int n = 0; n < 100 && !found; ++n) {
        const int x = across ? m : n;
        const int y = across ? n : m;
        found = RgbFromColor(image.pixelColor(x, y)) == kRed && offLine(x, y) <= 1.0;
      }
      missing += !found;
    }
    EXPECT_EQ(missing, 0);
  }
}

TEST_F(PictureBoxTest, BoxesWithCornersBeyondThePixelRangeAreCutToThePicture) {
  box_.resize(100, 100);
  box_.Cls();
  box_.Scale(0, 1e-300, 1, 0);  // a corner at 1e10 lies beyond the largest pixel position
  box_.Line(0.25, 0, 0.75, 1e10, kRed, PictureBox::LineShape::kFilledBox);
  EXPECT_EQ(PixelAt(25, 99), kRed);
  EXPECT_EQ(PixelAt(75, 0), kRed);
  EXPECT_EQ(PixelAt(50, 50), kRed);
  EXPECT_EQ(PixelAt(24, 50), kWhite);
  EXPECT_EQ(PixelAt(76, 50), kWhite);
  box_.Cls();
  box_.Line(0.25, 0, 0.75, 1e10, kBlue, PictureBox::LineShape::kBox);
  EXPECT_EQ(PixelAt(25, 50), kBlue);
  EXPECT_EQ(PixelAt(75, 50), kBlue);
  EXPECT_EQ(PixelAt(50, 99), kBlue);
  EXPECT_EQ(PixelAt(50, 50), kWhite);
}

TEST_F(PictureBoxTest, MousePointerFollowsTheScreenPointersNumbers) {
  QWidget form;
  form.setCursor(Qt::PointingHandCursor);  // what the picture shows while it has no pointer of its own
  auto* box = new PictureBox(&form);
  EXPECT_EQ(box->MousePointer(), kVbDefault);
  EXPECT_EQ(box->cursor().shape(), Qt::PointingHandCursor);
  // A few by name, then every number against the one mapping the screen pointer uses.
  const std::pair<std::int16_t, Qt::CursorShape> named[] = {
      {kVbArrow, Qt::ArrowCursor},         {kVbCrosshair, Qt::CrossCursor}, {kVbIbeam, Qt::IBeamCursor},
      {kVbSizePointer, Qt::SizeAllCursor}, {kVbSizeNS, Qt::SizeVerCursor},  {kVbSizeWE, Qt::SizeHorCursor},
      {kVbHourglass, Qt::WaitCursor},
  };
  for (const auto& [pointer, shape] : named) {
    ASSERT_TRUE(box->SetMousePointer(pointer)) << pointer;
    EXPECT_EQ(box->MousePointer(), pointer);
    EXPECT_EQ(box->cursor().shape(), shape) << pointer;
  }
  for (int pointer = -2; pointer <= 101; ++pointer) {
    SCOPED_TRACE(pointer);
    ASSERT_TRUE(box->SetMousePointer(kVbCrosshair));
    const std::optional<Qt::CursorShape> shape = CursorShapeFor(pointer);
    const bool taken = box->SetMousePointer(static_cast<std::int16_t>(pointer));
    EXPECT_EQ(taken, pointer == kVbDefault || shape.has_value());
    if (pointer == kVbDefault) {
      EXPECT_EQ(box->MousePointer(), kVbDefault);
      EXPECT_EQ(box->cursor().shape(), Qt::PointingHandCursor);
    } else if (shape) {
      EXPECT_EQ(box->MousePointer(), pointer);
      EXPECT_EQ(box->cursor().shape(), *shape);
    } else {
      EXPECT_EQ(box->MousePointer(), kVbCrosshair);
      EXPECT_EQ(box->cursor().shape(), Qt::CrossCursor);
    }
  }
  // The picture's pointer is its own: the screen's stays as it was.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(PictureBoxTest, DesignFontsMeasureAsTheirStandIns) {
  box_.SetScaleMode(PictureBox::kPixels);
  box_.SetFontSize(8.25);
  box_.SetFontBold(true);
  const auto widthIn = [&](const std::string& name) {
    box_.SetFontName(name);
    return box_.TextWidth("Fe Ka 6.403 keV");
  };
  const double design = widthIn("MS Sans Serif");
  EXPECT_EQ(box_.FontName(), "MS Sans Serif");
  EXPECT_DOUBLE_EQ(design, widthIn("DejaVu Sans"));
  EXPECT_NE(design, widthIn("DejaVu Sans Mono"));
  EXPECT_DOUBLE_EQ(widthIn("Terminal"), widthIn("DejaVu Sans Mono"));
  // What is printed uses the stand-in, too.
  box_.SetFontName("MS Sans Serif");
  EXPECT_EQ(QFontInfo(box_.DrawingFont()).family().toStdString(), "DejaVu Sans");
}

TEST_F(PictureBoxTest, MouseAndKeysReportInTheSystemsTerms) {
  box_.Scale(0, 200, 400, 0);  // 2 units per pixel across, counts upwards
  std::vector<std::string> events;
  auto log = [&](const char* what) {
    return [&events, what](int button, int shift, double x, double y) {
      events.push_back(std::string(what) + " " + std::to_string(button) + " " + std::to_string(shift) + " " +
                       std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
    };
  };
  QObject::connect(&box_, &PictureBox::MouseDown, log("down"));
  QObject::connect(&box_, &PictureBox::MouseMove, log("move"));
  QObject::connect(&box_, &PictureBox::MouseUp, log("up"));
  QObject::connect(&box_, &PictureBox::KeyDown, [&](int key, int shift) {
    events.push_back("key " + std::to_string(key) + " " + std::to_string(shift));
  });

  const QPointF at(50, 25);
  QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::RightButton, Qt::RightButton, Qt::ShiftModifier);
  QMouseEvent move(QEvent::MouseMove, QPointF(60, 75), QPointF(60, 75), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(60, 75), QPointF(60, 75), Qt::RightButton, Qt::NoButton,
                      Qt::ControlModifier);
  QKeyEvent pageUp(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier);
  for (QEvent* e : std::initializer_list<QEvent*>{&press, &move, &release, &pageUp, &left}) {
    QApplication::sendEvent(&box_, e);
  }
  const std::vector<std::string> expected = {"down 2 1 100,150", "move 2 0 120,50", "up 2 2 120,50", "key 33 0",
                                             "key 37 4"};
  EXPECT_EQ(events, expected);
}

// Under a hold every drawing call shares one painter, and draws the pixels it draws without one,
// whatever the calls before it set on that painter (a wide pen, a fill, a font); a clear ends the
// painter first, so that the background picture is drawn on the cleared image.
TEST_F(PictureBoxTest, OnePainterForAHeldDrawingDrawsWhatSeparateCallsDraw) {
  const auto draw = [](PictureBox& box) {
    box.Scale(0, 100, 200, 0);
    box.SetDrawWidth(5);
    box.PSet(20, 80, kRed);  // a round dot: no pen, a filled brush
    box.SetDrawWidth(1);
    box.Line(10, 10, 190, 90, kBlue, PictureBox::LineShape::kBox);  // an outline: no brush
    box.Line(30, 20, 60, 40, kGreen, PictureBox::LineShape::kFilledBox);
    for (int x = 0; x < 200; x += 3) box.Line(x, 0, x, (x * 7) % 100, kRed);
    box.SetForeColor(kBlue);
    box.SetCurrentX(100);
    box.SetCurrentY(60);
    box.Print("Fe Ka 6.40");
    box.SetDrawWidth(3);
    box.Line(0, 50, 200, 55, kGreen);
    box.PSet(150, 30, kBlue);
  };
  QImage background(40, 30, QImage::Format_RGB32);
  background.fill(Qt::yellow);
  PictureBox separate;
  separate.resize(200, 100);
  separate.SetPicture(background);
  separate.Cls();
  const std::int64_t before = separate.DrawingPainters();
  draw(separate);
  EXPECT_GT(separate.DrawingPainters() - before, 60);

  {
    const PictureBox::PaintHold hold(box_);
    const PictureBox::PaintHold inner(box_);  // holds nest
    box_.SetPicture(background);
    const std::int64_t heldBefore = box_.DrawingPainters();
    draw(box_);
    EXPECT_EQ(box_.DrawingPainters() - heldBefore, 1);
    box_.Cls();
    const std::int64_t cleared = box_.DrawingPainters();
    draw(box_);
    EXPECT_EQ(box_.DrawingPainters() - cleared, 1);
  }
  EXPECT_EQ(box_.Picture(), separate.Picture());
  // Without a hold, each call opens its own again.
  const std::int64_t after = box_.DrawingPainters();
  box_.Line(0, 0, 10, 10, kRed);
  box_.Line(0, 10, 10, 0, kRed);
  EXPECT_EQ(box_.DrawingPainters() - after, 2);
}

// The pixels, not the painters: a call after a held drawing draws on its own, and a picture resized
// under a hold takes the later calls on its new image, where its old content stays at the top-left.
TEST_F(PictureBoxTest, DrawingAfterAHoldAndAcrossAResizeUnderOneReachesThePicture) {
  box_.Scale(0, 100, 200, 0);
  {
    const PictureBox::PaintHold hold(box_);
    box_.Line(0, 90, 200, 90, kRed);  // pixel row 10
  }
  box_.Line(0, 50, 200, 50, kBlue);  // row 50, after the hold
  box_.PSet(20, 20, kGreen);         // row 80
  EXPECT_EQ(PixelAt(100, 10), kRed);
  EXPECT_EQ(PixelAt(100, 50), kBlue) << "a line after a held drawing";
  EXPECT_EQ(PixelAt(20, 80), kGreen) << "a point after a held drawing";

  {
    const PictureBox::PaintHold hold(box_);
    box_.Line(0, 30, 200, 30, kGreen);  // row 70
    box_.resize(300, 150);
    box_.Scale(0, 150, 300, 0);         // one unit a pixel
    box_.Line(250, 0, 250, 150, kRed);  // a column the old image did not have
    box_.Line(0, 20, 300, 20, kBlue);   // row 130, below the old image
  }
  ASSERT_EQ(box_.Picture().size(), QSize(300, 150));
  EXPECT_EQ(PixelAt(100, 70), kGreen) << "drawn before the resize, kept at the top-left";
  EXPECT_EQ(PixelAt(250, 75), kRed) << "drawn after the resize";
  EXPECT_EQ(PixelAt(280, 130), kBlue) << "drawn after the resize";
}

class LineControlTest : public PictureBoxTest {};

TEST_F(LineControlTest, EndPointsStayOnTheScreenWhenTheScaleChanges) {
  auto* line = new LineControl(&box_);
  box_.Scale(0, 200, 200, 0);  // counts upwards, 2 counts per pixel row
  line->SetX1(50);
  line->SetX2(50);
  line->SetY1(0);
  line->SetY2(100);
  EXPECT_DOUBLE_EQ(line->PixelStart().x(), 50);
  EXPECT_DOUBLE_EQ(line->PixelStart().y(), 100);
  EXPECT_DOUBLE_EQ(line->PixelEnd().y(), 50);

  // A new count range: the line stays where it was and reads in the new units.
  box_.Scale(0, 1000, 400, 0);
  EXPECT_DOUBLE_EQ(line->PixelEnd().y(), 50);
  EXPECT_DOUBLE_EQ(line->X1(), 100);
  EXPECT_DOUBLE_EQ(line->Y2(), 500);
  EXPECT_DOUBLE_EQ(line->Y1(), 0);

  // While the scale is degenerate, or for values that are not numbers, the line does not move.
  box_.Scale(0, 0, 0, 0);
  line->SetX1(10);
  box_.Scale(0, 1000, 400, 0);
  line->SetY2(std::numeric_limits<double>::quiet_NaN());
  EXPECT_DOUBLE_EQ(line->X1(), 100);
  EXPECT_DOUBLE_EQ(line->Y2(), 500);
}

TEST_F(LineControlTest, ShowsAboveTheImageWithoutBecomingPartOfIt) {
  auto* line = new LineControl(&box_);
  box_.SetScaleMode(PictureBox::kPixels);
  line->SetBorderColor(kRed);
  line->SetX1(30);
  line->SetX2(30);
  line->SetY1(10);
  line->SetY2(90);
  box_.Line(0, 50, 200, 50, kBlue);

  QImage shown = box_.grab().toImage();
  EXPECT_EQ(RgbFromColor(shown.pixelColor(30, 20)), kRed);
  EXPECT_EQ(RgbFromColor(shown.pixelColor(30, 50)), kRed);  // over the drawn line
  EXPECT_EQ(RgbFromColor(shown.pixelColor(60, 50)), kBlue);
  EXPECT_EQ(PixelAt(30, 20), kWhite);  // never in the image
  EXPECT_EQ(PixelAt(30, 50), kBlue);

  // Moving or hiding it gives back what lay beneath.
  line->SetX1(70);
  line->SetX2(70);
  shown = box_.grab().toImage();
  EXPECT_EQ(RgbFromColor(shown.pixelColor(30, 50)), kBlue);
  EXPECT_EQ(RgbFromColor(shown.pixelColor(70, 20)), kRed);
  line->SetVisible(false);
  shown = box_.grab().toImage();
  EXPECT_EQ(RgbFromColor(shown.pixelColor(70, 20)), kWhite);

  // A clear of the picture leaves the line alone.
  line->SetVisible(true);
  box_.Cls();
  shown = box_.grab().toImage();
  EXPECT_EQ(RgbFromColor(shown.pixelColor(70, 20)), kRed);
}

}  // namespace
}  // namespace q5::ui
