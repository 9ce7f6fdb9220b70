/*
 * Styles a QFrame as a raised two-pixel panel that fills its own background, and styles its
 * caption label in highlight colours with a small indent and a name taken from the panel's.
 */
#include "spectrum_view/forms/docked_panel.h"

#include <QFrame>
#include <QLabel>
#include <QString>

namespace q5::viewforms {

namespace {
constexpr int kCaptionIndentPixels = 3;
constexpr int kFrameLinePixels = 2;
}  // namespace

void DockedPanel_Style(QFrame& panel, const QString& caption) {
  panel.setWindowTitle(caption);
  panel.setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel.setLineWidth(kFrameLinePixels);
  panel.setAutoFillBackground(true);
}

void DockedPanel_StyleCaption(QFrame& panel, QLabel& caption) {
  // The panel's object name is read at this call, so the panel must be named first; an unnamed
  // panel gives a caption named only "Caption".
  caption.setObjectName(panel.objectName() + "Caption");
  caption.setAutoFillBackground(true);
  caption.setBackgroundRole(QPalette::Highlight);
  caption.setForegroundRole(QPalette::HighlightedText);
  caption.setIndent(kCaptionIndentPixels);
}

}  // namespace q5::viewforms
