// Keyed status-bar panels: order, text, picture in place of the text, visibility, width in twips,
// and the centred text picture.
#include "platform/ui/status_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <QFontMetrics>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/qt_app_test.h"

namespace q5::ui {
namespace {

class ShellStatusBar : public test::QtAppTest {
 protected:
};

// Columns and rows of an image that hold a pixel other than the background.
struct Ink {
  int left = -1, right = -1, top = -1, bottom = -1;
};
Ink InkOf(const QImage& image, QRgb background) {
  Ink ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == background) continue;
      if (ink.left < 0 || x < ink.left) ink.left = x;
      if (x > ink.right) ink.right = x;
      if (ink.top < 0) ink.top = y;
      ink.bottom = y;
    }
  }
  return ink;
}

TEST_F(ShellStatusBar, PanelsKeepTheirOrderAndNames) {
  KeyedStatusBar bar("statusbarMain1", {{"Counts", 1800}, {"CPS", 1500}, {"RunSec", 1440}});
  EXPECT_EQ(bar.objectName(), "statusbarMain1");
  EXPECT_EQ(bar.Keys(), (std::vector<std::string>{"Counts", "CPS", "RunSec"}));
  EXPECT_TRUE(bar.HasPanel("CPS"));
  EXPECT_FALSE(bar.HasPanel("cps"));
  EXPECT_EQ(bar.findChild<QLabel*>("RunSec"), bar.Panel("RunSec"));
  EXPECT_EQ(bar.PanelWidth("Counts"), 1800);
  EXPECT_EQ(bar.Panel("Counts")->width(), 120);

  EXPECT_THROW(KeyedStatusBar("b", {{"A", 100}, {"A", 100}}), std::invalid_argument);
  EXPECT_THROW(KeyedStatusBar("b", {{"", 100}}), std::invalid_argument);
}

TEST_F(ShellStatusBar, UnknownKeyIsAnErrorForEveryAccessor) {
  KeyedStatusBar bar("b", {{"Counts", 1000}});
  EXPECT_THROW(bar.SetPanelText("Nope", "x"), std::out_of_range);
  EXPECT_THROW(bar.PanelText("Nope"), std::out_of_range);
  EXPECT_THROW(bar.SetPanelVisible("Nope", false), std::out_of_range);
  EXPECT_THROW(bar.SetPanelPicture("Nope", QImage(4, 4, QImage::Format_RGB32)), std::out_of_range);
  EXPECT_THROW(bar.SetPanelWidth("Nope", 100), std::out_of_range);
  EXPECT_THROW(bar.Panel("Nope"), std::out_of_range);
  EXPECT_EQ(bar.PanelText("Counts"), "");
}

TEST_F(ShellStatusBar, PictureShowsInPlaceOfTheTextUntilRemoved) {
  KeyedStatusBar bar("b", {{"RunSec", 1500}});
  QLabel* panel = bar.Panel("RunSec");
  bar.SetPanelText("RunSec", "RSec: 12");
  EXPECT_EQ(panel->text(), "RSec: 12");

  QImage picture(20, 10, QImage::Format_RGB32);
  picture.fill(Qt::red);
  bar.SetPanelPicture("RunSec", picture);
  EXPECT_FALSE(panel->pixmap().isNull());
  EXPECT_EQ(panel->text(), "");
  EXPECT_EQ(bar.PanelText("RunSec"), "RSec: 12") << "the text is kept behind the picture";
  bar.SetPanelText("RunSec", "RSec: 13");
  EXPECT_TRUE(panel->text().isEmpty()) << "a text set under a picture does not replace it";

  bar.SetPanelPicture("RunSec", QImage());
  EXPECT_TRUE(bar.PanelPicture("RunSec").isNull());
  EXPECT_TRUE(panel->pixmap().isNull());
  EXPECT_EQ(panel->text(), "RSec: 13");
}

TEST_F(ShellStatusBar, VisibilityAndWidth) {
  KeyedStatusBar bar("b", {{"Det", 1200}, {"Amb", 1200}});
  EXPECT_TRUE(bar.PanelVisible("Det"));
  bar.SetPanelVisible("Det", false);
  EXPECT_FALSE(bar.PanelVisible("Det"));
  EXPECT_TRUE(bar.PanelVisible("Amb"));
  bar.SetPanelVisible("Det", true);
  EXPECT_TRUE(bar.PanelVisible("Det"));

  bar.SetPanelWidth("Amb", 3000);
  EXPECT_EQ(bar.PanelWidth("Amb"), 3000);
  EXPECT_EQ(bar.Panel("Amb")->width(), 200);
  EXPECT_THROW(bar.SetPanelWidth("Amb", -15), std::invalid_argument);
  EXPECT_EQ(bar.PanelWidth("Amb"), 3000);
}

// Panels that do not fit beside each other go on to a further row: none lies over another or
// leaves the bar, a longer text widens its panel, a hidden one gives its room, and the bar asks for
// the height its rows need.
TEST_F(ShellStatusBar, PanelsFlowOntoFurtherRowsInsteadOfOverlapping) {
  // 1500 twips: 100 pixels.
  KeyedStatusBar bar("b", {{"A", 1500}, {"B", 1500}, {"C", 1500}, {"D", 1500}});
  int heightChanges = 0;
  QObject::connect(&bar, &KeyedStatusBar::heightNeededChanged, [&heightChanges] { ++heightChanges; });
  for (const char* key : {"A", "B", "C", "D"}) bar.SetPanelText(key, std::string(key) + ":12.345");
  const int oneRow = bar.heightForWidth(2000);
  const struct {
    int width;
    int rows;
  } kCases[] = {{2000, 1}, {100 * 4 + 20, 1}, {100 * 2 + 20, 2}, {100 + 6, 4}};
  bar.show();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.width);
    bar.resize(c.width, bar.heightForWidth(c.width));
    QApplication::processEvents();
    std::vector<QRect> placed;
    std::set<int> rows;
    for (const char* key : {"A", "B", "C", "D"}) {
      const QRect at = bar.Panel(key)->geometry();
      EXPECT_TRUE(bar.rect().contains(at)) << key;
      for (const QRect& other : placed) EXPECT_FALSE(other.intersects(at)) << key;
      placed.push_back(at);
      rows.insert(at.y());
    }
    EXPECT_EQ(static_cast<int>(rows.size()), c.rows);
    EXPECT_GE(bar.heightForWidth(c.width), c.rows * (oneRow - 4));
  }

  // A text longer than the panel's width widens it; its neighbour moves on, the bar stays one row.
  bar.resize(2000, oneRow);
  bar.SetPanelText("B", "B:" + std::string(40, '8'));
  QApplication::processEvents();
  const QLabel* b = bar.Panel("B");
  EXPECT_GE(b->width(), QFontMetrics(b->font()).horizontalAdvance(b->text()));
  EXPECT_GE(bar.Panel("C")->x(), b->geometry().right());
  // Too long for the row at 400 pixels: the next panel takes a row of its own, the bar says so.
  heightChanges = 0;
  bar.resize(400, oneRow);
  bar.SetPanelText("B", "B:" + std::string(41, '8'));
  EXPECT_GT(heightChanges, 0);
  EXPECT_GT(bar.heightForWidth(400), oneRow);
  // Hidden panels give up their room: two panels fit one row again.
  bar.SetPanelVisible("B", false);
  bar.SetPanelVisible("D", false);
  EXPECT_EQ(bar.heightForWidth(100 * 2 + 20), oneRow);
}

TEST_F(ShellStatusBar, CenteredTextImageIsCentredAtTheTop) {
  const QRgb background = qRgb(240, 240, 240);
  const QFont font;
  const QImage image = CenteredTextImage("RSec: 120", QSize(200, 40), font, Qt::black, QColor(background));
  ASSERT_EQ(image.size(), QSize(200, 40));
  const Ink ink = InkOf(image, background);
  ASSERT_GE(ink.left, 0) << "the text was drawn";
  const int leftMargin = ink.left;
  const int rightMargin = image.width() - 1 - ink.right;
  EXPECT_NEAR(leftMargin, rightMargin, 3);
  EXPECT_LT(ink.top, image.height() / 2) << "printed at the top, not in the middle";

  // Wider than the canvas: both ends are cut off, the middle stays.
  const QImage narrow = CenteredTextImage("WWWWWWWWWWWWWWWWWWWW", QSize(30, 20), font, Qt::black, QColor(background));
  const Ink cut = InkOf(narrow, background);
  EXPECT_LE(cut.left, 1);
  EXPECT_GE(cut.right, narrow.width() - 2);

  EXPECT_TRUE(CenteredTextImage("x", QSize(0, 20), font, Qt::black, Qt::white).isNull());
}

}  // namespace
}  // namespace q5::ui
