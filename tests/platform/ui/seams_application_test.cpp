#include "platform/ui/application.h"

#include <gtest/gtest.h>

#include <QMenuBar>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/ui/timer.h"
#include "tests/support/scripted_ui.h"

namespace q5::ui {
namespace {

// A handler's error is shown and the loop goes on to the next event.
TEST(SeamsApplication, ErrorOfAHandlerIsShownAndTheLoopGoesOn) {
  int argc = 1;
  char name[] = "q5test";
  char* argv[] = {name, nullptr};
  Application application(argc, argv);
  test::ScriptedUi ui;
  ui.dialogs().ExpectMsgBox("Invalid property value", kVbOk).WithFlags(kVbCritical);

  bool laterEventRan = false;
  QTimer::singleShot(0, [] { throw std::invalid_argument("Invalid property value"); });
  QTimer::singleShot(5, [&] {
    laterEventRan = true;
    QApplication::quit();
  });
  QTimer::singleShot(5000, [] { QApplication::quit(); });  // a guard
  QApplication::exec();
  EXPECT_TRUE(laterEventRan);
}

// Whether any image format plugin of the toolkit is loaded in this process.
bool ImagePluginLoaded() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/imageformats/") != std::string::npos) return true;
  }
  return false;
}

// The program keeps the desktop's style, but the menu bar's overflow arrows are its own drawing: the
// style's would be read from an image file, with every image plugin of the system loaded to ask
// whether it knows the file, before the main window can show.
TEST(SeamsApplication, TheDesktopsStyleWithTheOverflowArrowsDrawnHere) {
  int argc = 1;
  char name[] = "q5test";
  char* argv[] = {name, nullptr};
  Application application(argc, argv);
  const auto* style = qobject_cast<const QProxyStyle*>(QApplication::style());
  ASSERT_NE(style, nullptr);
  EXPECT_TRUE(QStyleFactory::keys().contains(style->baseStyle()->name(), Qt::CaseInsensitive))
      << style->baseStyle()->name().toStdString();
  EXPECT_EQ(style->standardPalette(), style->baseStyle()->standardPalette());

  QMenuBar bar;
  for (const QStyle::StandardPixmap arrows :
       {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
    const QIcon icon = QApplication::style()->standardIcon(arrows, nullptr, &bar);
    ASSERT_FALSE(icon.isNull());
    const QImage image = icon.pixmap(16, 16).toImage();
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    EXPECT_GT(drawn, 10) << "the arrows are drawn";
    EXPECT_LT(drawn, 16 * 16 / 2) << "on a clear ground";
  }
  EXPECT_FALSE(ImagePluginLoaded()) << "a menu bar needs no image plugin";
  // Another icon still comes from the desktop's style.
  EXPECT_FALSE(QApplication::style()->standardIcon(QStyle::SP_DialogOkButton).isNull());
}

// The program's menus, grids and main window draw in the forms' family, at the desktop's own size:
// under the tests' fonts (DejaVu Sans as set up) that family is DejaVu Sans.
TEST(SeamsApplication, ItsFontIsTheFormsFamilyAtTheDesktopsSize) {
  int argc = 1;
  char name[] = "q5test";
  char* argv[] = {name, nullptr};
  double desktopSize = 0.0;
  {
    QApplication plain(argc, argv);
    desktopSize = QApplication::font().pointSizeF();
  }
  Application application(argc, argv);
  EXPECT_EQ(QApplication::font().families(), QStringList{"DejaVu Sans"});
  EXPECT_EQ(QApplication::font().pointSizeF(), desktopSize);
}

}  // namespace
}  // namespace q5::ui
