/*
 * Moves text and pictures between the program and the desktop clipboard; each call first asks
 * Board for the clipboard and, when that is out of reach, does nothing or answers an empty text or
 * a null image.
 */
#include "platform/ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace q5::ui {

namespace {

QClipboard* Board() {
  // A missing application object, or one without a GUI, fails the cast; the clipboard exists only
  // under a GUI application, so this answers null before it is asked for.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
  return QGuiApplication::clipboard();
}

}  // namespace

void ClipboardClear() {
  if (QClipboard* board = Board()) board->clear();
}

void ClipboardSetText(const std::string& text) {
  if (QClipboard* board = Board()) board->setText(QString::fromStdString(text));
}

std::string ClipboardText() {
  QClipboard* board = Board();
  return board != nullptr ? board->text().toStdString() : std::string();
}

void ClipboardSetImage(const QImage& image) {
  if (QClipboard* board = Board()) board->setImage(image);
}

QImage ClipboardImage() {
  QClipboard* board = Board();
  return board != nullptr ? board->image() : QImage();
}

}  // namespace q5::ui
