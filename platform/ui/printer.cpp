/*
 * Loads the print support module on first need and drives printing through its entries, so nothing
 * here calls the print library directly. SessionPrinter picks the installed printer if there is
 * one, otherwise it makes one through the module and keeps it in a static slot. PrintService holds
 * a painter from its first picture until EndDoc: pictures in between share one document and page.
 * The destructor calls EndDoc, so an open document is always sent.
 */
#include "platform/ui/printer.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/ui/dialogs.h"
#include "platform/ui/print_support.h"
#include "platform/win32/system.h"

namespace q5::ui {

namespace {

// Owns a printer made by the module: filled only by SessionPrinter and freed only by
// DropSessionPrinter at application shutdown.
QPrinter*& SessionPrinterSlot() {
  static QPrinter* printer = nullptr;
  return printer;
}

void DropSessionPrinter() {
  // The printer exists only when the module that made it was loaded, and a module is never unloaded.
  if (QPrinter* printer = SessionPrinterSlot()) PrintSupportModule()->deletePrinter(printer);
  SessionPrinterSlot() = nullptr;
}

// Holds the printer set by SetCurrentPrinter. This file never deletes it, and while it is set it
// takes precedence over the session slot.
QPrinter*& InstalledPrinterSlot() {
  static QPrinter* printer = nullptr;
  return printer;
}

// Looks the symbol up and casts it to the entry's pointer type; false when the module lacks it.
template <typename Entry>
bool Bind(void* handle, const char* name, Entry& entry) {
  entry = reinterpret_cast<Entry>(::dlsym(handle, name));
  return entry != nullptr;
}

// RTLD_NOW resolves every symbol at load, so a library missing under the module fails here rather
// than at the first print call.
const PrintSupport* LoadPrintSupport() {
  const std::string path = PrintSupportModulePath();
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    std::fprintf(stderr, "no print support: %s\n", why != nullptr ? why : path.c_str());
    return nullptr;
  }
  // Static, so the returned table stays valid for the rest of the program.
  static PrintSupport support;
  // The && chain stops at the first missing entry; the function then returns null even though
  // earlier fields were filled.
  const bool bound =
      Bind(handle, kPrinterNewEntry, support.newPrinter) && Bind(handle, kPrinterDeleteEntry, support.deletePrinter) &&
      Bind(handle, kPrinterNameEntry, support.name) && Bind(handle, kPrinterBeginEntry, support.begin) &&
      Bind(handle, kPrinterPaintRectEntry, support.paintRect) && Bind(handle, kPrinterFailedEntry, support.failed) &&
      Bind(handle, kPageSetupDialogEntry, support.pageSetupDialog) &&
      Bind(handle, kPrintDialogEntry, support.printDialog);
  if (!bound) {
    std::fprintf(stderr, "no print support: %s lacks an entry\n", path.c_str());
    return nullptr;
  }
  return &support;
}

}  // namespace

std::string PrintSupportModulePath() { return win32::ProgramFolder() + "/" + kPrintSupportModule; }

const PrintSupport* PrintSupportModule() {
  // The load runs once, even when it fails: later calls get the same result without retrying or
  // writing to stderr again.
  static const PrintSupport* const support = LoadPrintSupport();
  return support;
}

void SetCurrentPrinter(QPrinter* printer) { InstalledPrinterSlot() = printer; }

QPrinter* SessionPrinter() {
  if (QPrinter* installed = InstalledPrinterSlot()) return installed;
  QPrinter*& printer = SessionPrinterSlot();
  if (printer == nullptr) {
    const PrintSupport* support = PrintSupportModule();
    if (support == nullptr) return nullptr;
    printer = support->newPrinter();
    // The print system's plug-in goes with the application object; the printer must go first.
    if (QCoreApplication::instance() != nullptr) qAddPostRoutine(DropSessionPrinter);
  }
  return printer;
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
    // The clamp keeps very thin pictures at least one pixel high: 10000x1 on a 100-wide area gives
    // 0.01, which rounds to 0 and becomes 1.
    return QRect(0, 0, pageWidth, std::clamp(h, 1, pageHeight));
  }
  const auto w = static_cast<int>(std::llround(static_cast<double>(ah) * pw / ph));
  return QRect(0, 0, std::clamp(w, 1, pageWidth), pageHeight);
}

// A null argument falls back to the session printer once, here; the service keeps that choice for
// its lifetime.
PrintService::PrintService(QPrinter* printer) : printer_(printer != nullptr ? printer : SessionPrinter()) {}

PrintService::~PrintService() {
  // A document left open is sent as it stands, as the printer does at the end of the program.
  EndDoc();
}

bool PrintService::ShowSetup() { return CurrentDialogs().PrinterSetup(); }

bool PrintService::ShowPrintDialog(const std::string& title) { return CurrentDialogs().PrintDialog(title); }

std::string PrintService::PrinterName() const {
  const PrintSupport* support = PrintSupportModule();
  if (printer_ == nullptr || support == nullptr) return {};
  QString name;
  support->name(*printer_, name);
  return name.toStdString();
}

bool PrintService::PrintPictureFitPage(const QImage& picture) {
  if (picture.isNull()) return false;
  // A printer installed by a test is of no use without the module either: only it can drive one.
  const PrintSupport* support = PrintSupportModule();
  if (printer_ == nullptr || support == nullptr) return false;
  // Only the first picture of a document sets the orientation. If begin fails, painter_ stays null
  // and the next call tries to start again.
  if (!painter_) {
    auto painter = std::make_unique<QPainter>();
    if (!support->begin(*printer_, *painter, OrientationFor(picture.width(), picture.height()))) return false;
    painter_ = std::move(painter);
  }
  QRect page;
  support->paintRect(*printer_, page);
  const QRect target = FitToPage(picture.width(), picture.height(), page.width(), page.height());
  if (target.isEmpty()) return false;
  painter_->setRenderHint(QPainter::SmoothPixmapTransform);
  painter_->drawImage(target, picture);
  return true;
}

bool PrintService::EndDoc() {
  // A document only starts on a printer the module drives.
  if (!painter_) return true;
  // painter_ is set only when the module was present, so PrintSupportModule() cannot be null here.
  const bool ended = painter_->end();
  painter_.reset();
  return ended && !PrintSupportModule()->failed(*printer_);
}

}  // namespace q5::ui
