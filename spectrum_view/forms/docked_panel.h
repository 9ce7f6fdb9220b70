// The look the view's docked panels share (overlay panel, periodic table, PDZ preview): a raised
// frame that fills its own background, with a caption strip in the highlight colours, so a child
// panel of the main window reads as a small window of its own.
#pragma once

class QFrame;
class QLabel;
class QString;

namespace q5::viewforms {

inline constexpr int kPanelCaptionHeightTwips = 255;

// The panel's frame and title; the caption strip's colours, indent and name (the panel's name and
// "Caption").
void DockedPanel_Style(QFrame& panel, const QString& caption);
void DockedPanel_StyleCaption(QFrame& panel, QLabel& caption);

}  // namespace q5::viewforms
