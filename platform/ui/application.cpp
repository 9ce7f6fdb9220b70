#include "platform/ui/application.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QWidget>

#include <cstdio>
#include <exception>
#include <string>

#include "platform/ui/dialogs.h"
#include "platform/ui/fonts.h"

namespace q5::ui {

namespace {

// The desktop's style, with the arrows of the toolbars' and the menu bar's overflow button drawn
// here: the style reads them from image files of its own, and the first such read asks every image
// plugin of the system whether it knows the file, before any window of the program can show.
class ExtensionArrowsStyle : public QProxyStyle {
 public:
  explicit ExtensionArrowsStyle(QStyle* base) : QProxyStyle(base) {}

  QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override {
    if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton) {
      return ArrowsIcon(which == SP_ToolBarVerticalExtensionButton, widget);
    }
    return QProxyStyle::standardIcon(which, option, widget);
  }

 private:
  // Two chevrons pointing right (down for a vertical bar), in the button's text colour.
  static QIcon ArrowsIcon(bool down, const QWidget* widget) {
    QIcon icon;
    for (const int size : {16, 32}) {
      QPixmap pixmap(size, size);
      pixmap.fill(Qt::transparent);
      QPainter painter(&pixmap);
      painter.setRenderHint(QPainter::Antialiasing);
      if (down) {
        painter.translate(size, 0);
        painter.rotate(90);
      }
      const QPalette palette = widget != nullptr ? widget->palette() : QApplication::palette();
      painter.setPen(
          QPen(palette.color(QPalette::ButtonText), size / 10.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      const double unit = size / 16.0;
      for (const double left : {4.0, 8.5}) {
        const QPointF chevron[] = {
            {left * unit, 4.5 * unit}, {(left + 3.5) * unit, 8 * unit}, {left * unit, 11.5 * unit}};
        painter.drawPolyline(chevron, 3);
      }
      painter.end();
      icon.addPixmap(pixmap);
    }
    return icon;
  }
};

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  if (QStyle* base = QStyleFactory::create(style()->name())) setStyle(new ExtensionArrowsStyle(base));
  ApplicationFont_Use();
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) { ReportUnhandledError(error.what()); } catch (...) {
    ReportUnhandledError("Unexpected error");
  }
  return false;
}

void ReportUnhandledError(const char* what) {
  // A box whose own events fail again is not shown a second time.
  static bool reporting = false;
  const std::string text = what != nullptr ? what : "Unexpected error";
  if (reporting) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return;
  }
  reporting = true;
  try {
    CurrentDialogs().MsgBox(text, kVbCritical);
  } catch (...) { std::fprintf(stderr, "%s\n", text.c_str()); }
  reporting = false;
}

}  // namespace q5::ui
