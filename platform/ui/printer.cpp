#include "platform/ui/printer.h"

#include <QCoreApplication>
#include <QPrinter>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/ui/dialogs.h"

namespace q5::ui {

namespace {

QPrinter*& SessionPrinterSlot() {
  static QPrinter* printer = nullptr;
  return printer;
}

void DropSessionPrinter() {
  delete SessionPrinterSlot();
  SessionPrinterSlot() = nullptr;
}

QPrinter*& InstalledPrinterSlot() {
  static QPrinter* printer = nullptr;
  return printer;
}

}  // namespace

void SetCurrentPrinter(QPrinter* printer) { InstalledPrinterSlot() = printer; }

QPrinter& SessionPrinter() {
  if (QPrinter* installed = InstalledPrinterSlot()) return *installed;
  QPrinter*& printer = SessionPrinterSlot();
  if (printer == nullptr) {
    printer = new QPrinter(QPrinter::HighResolution);
    // The print system's plug-in goes with the application object; the printer must go first.
    if (QCoreApplication::instance() != nullptr) qAddPostRoutine(DropSessionPrinter);
  }
  return *printer;
}

QPageLayout::Orientation OrientationFor(int pictureWidth, int pictureHeight) {
  return pictureHeight >= pictureWidth ? QPageLayout::Portrait : QPageLayout::Landscape;
}

QRect FitToPage(int pictureWidth, int pictureHeight, int pageWidth, int pageHeight) {
  if (pictureWidth <= 0 || pictureHeight <= 0 || pageWidth <= 0 || pageHeight <= 0) return {};
  const std::int64_t pw = pictureWidth, ph = pictureHeight, aw = pageWidth, ah = pageHeight;
  // Compare the shapes without division: picture ratio >= page ratio fills the width.
  if (pw * ah >= aw * ph) {
    const auto h = static_cast<int>(std::llround(static_cast<double>(aw) * ph / pw));
    return QRect(0, 0, pageWidth, std::clamp(h, 1, pageHeight));
  }
  const auto w = static_cast<int>(std::llround(static_cast<double>(ah) * pw / ph));
  return QRect(0, 0, std::clamp(w, 1, pageWidth), pageHeight);
}

PrintService::PrintService(QPrinter* printer) : printer_(printer != nullptr ? printer : &SessionPrinter()) {}

PrintService::~PrintService() {
  // A document left open is sent as it stands, as the printer does at the end of the program.
  EndDoc();
}

bool PrintService::ShowSetup() { return CurrentDialogs().PrinterSetup(); }

bool PrintService::ShowPrintDialog(const std::string& title) { return CurrentDialogs().PrintDialog(title); }

std::string PrintService::PrinterName() const {
  const QString name = printer_->printerName();
  return (name.isEmpty() ? printer_->outputFileName() : name).toStdString();
}

bool PrintService::PrintPictureFitPage(const QImage& picture) {
  if (picture.isNull()) return false;
  if (!painter_) {
    // The orientation must be in place before the page is measured and before the page starts.
    printer_->setPageOrientation(OrientationFor(picture.width(), picture.height()));
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(printer_)) return false;
    painter_ = std::move(painter);
  }
  const QRect page = printer_->pageLayout().paintRectPixels(printer_->resolution());
  const QRect target = FitToPage(picture.width(), picture.height(), page.width(), page.height());
  if (target.isEmpty()) return false;
  painter_->setRenderHint(QPainter::SmoothPixmapTransform);
  painter_->drawImage(target, picture);
  return true;
}

bool PrintService::EndDoc() {
  if (!painter_) return true;
  const bool ended = painter_->end();
  painter_.reset();
  return ended && printer_->printerState() != QPrinter::Error;
}

}  // namespace q5::ui
