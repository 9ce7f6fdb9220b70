// The clipboard seam, on the offscreen platform's in-process clipboard.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/ui/clipboard.h"
#include "tests/support/qt_app_test.h"
#include "tests/support/scripted_ui.h"

namespace q5::ui {
namespace {

// Only the corner pixels differ from white, so a flipped, cropped or colour-swapped round trip
// changes one of the two pixels checked.
QImage Picture() {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::white);
  image.setPixel(0, 0, qRgb(255, 0, 0));
  image.setPixel(39, 29, qRgb(0, 0, 255));
  return image;
}

class SeamsClipboard : public test::QtAppTest {};

TEST_F(SeamsClipboard, TextAndPictureComeBackAsPut) {
  // Carriage returns, tabs and non-ASCII bytes must come back byte for byte, with no line-end
  // conversion.
  ClipboardSetText("\r\r\t12-16-2026\t14:05:09\r\r\xC2\xB5m");
  EXPECT_EQ(ClipboardText(), "\r\r\t12-16-2026\t14:05:09\r\r\xC2\xB5m");

  // Clearing first means the picture read back can only be the one put here.
  ClipboardClear();
  ClipboardSetImage(Picture());
  const QImage back = ClipboardImage();
  ASSERT_FALSE(back.isNull());
  EXPECT_EQ(back.size(), QSize(40, 30));
  EXPECT_EQ(back.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(back.pixel(39, 29), qRgb(0, 0, 255));
  // The picture stays until something replaces it (a cancelled print keeps it there).
  EXPECT_FALSE(ClipboardImage().isNull());
}

TEST_F(SeamsClipboard, ClearingOrPuttingTextDropsThePicture) {
  ClipboardSetImage(Picture());
  ClipboardSetText("table");
  // Putting text replaces the picture, so reading an image afterwards gives a null image.
  EXPECT_TRUE(ClipboardImage().isNull());
  EXPECT_EQ(ClipboardText(), "table");

  ClipboardSetImage(Picture());
  ClipboardClear();
  EXPECT_TRUE(ClipboardImage().isNull());
  EXPECT_EQ(ClipboardText(), "");
}

// A plain TEST has no application object, so every call must do nothing and the reads return
// empty.
TEST(SeamsClipboardWithoutApplication, IsEmptyAndHarmless) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  ClipboardSetText("x");
  ClipboardSetImage(Picture());
  ClipboardClear();
  EXPECT_EQ(ClipboardText(), "");
  EXPECT_TRUE(ClipboardImage().isNull());
}

}  // namespace
}  // namespace q5::ui
