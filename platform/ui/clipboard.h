// The desktop's clipboard, for the copy and print commands. Setting text or a picture replaces
// whatever the clipboard held. Without an application object the clipboard is out of reach: setting
// does nothing and reading gives an empty text or a null image.
#pragma once

#include <QImage>
#include <string>

namespace q5::ui {

void ClipboardClear();
// Text in UTF-8.
void ClipboardSetText(const std::string& text);
std::string ClipboardText();
void ClipboardSetImage(const QImage& image);
// The picture on the clipboard; null when it holds none.
QImage ClipboardImage();

}  // namespace q5::ui
