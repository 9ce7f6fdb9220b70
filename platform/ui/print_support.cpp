// The print support module: printers and their dialogs through the toolkit's print support. The
// program loads it with its first print or printer set-up, so the print support library is not
// loaded at start.
#include "platform/ui/print_support.h"

#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRect>
#include <QString>

extern "C" __attribute__((visibility("default"))) QPrinter* q5_printer_new() {
  return new QPrinter(QPrinter::HighResolution);
}

extern "C" __attribute__((visibility("default"))) void q5_printer_delete(QPrinter* printer) { delete printer; }

extern "C" __attribute__((visibility("default"))) void q5_printer_name(const QPrinter& printer, QString& name) {
  name = printer.printerName();
  if (name.isEmpty()) name = printer.outputFileName();
}

extern "C" __attribute__((visibility("default"))) bool q5_printer_begin(QPrinter& printer, QPainter& painter,
                                                                        QPageLayout::Orientation orientation) {
  // The orientation must be in place before the page is measured and before the page starts.
  printer.setPageOrientation(orientation);
  return painter.begin(&printer);
}

extern "C" __attribute__((visibility("default"))) void q5_printer_paint_rect(const QPrinter& printer, QRect& area) {
  area = printer.pageLayout().paintRectPixels(printer.resolution());
}

extern "C" __attribute__((visibility("default"))) bool q5_printer_failed(const QPrinter& printer) {
  return printer.printerState() == QPrinter::Error;
}

extern "C" __attribute__((visibility("default"))) bool q5_page_setup_dialog(QPrinter& printer, QWidget* owner) {
  QPageSetupDialog dialog(&printer, owner);
  return dialog.exec() == QDialog::Accepted;
}

extern "C" __attribute__((visibility("default"))) bool q5_print_dialog(QPrinter& printer, QWidget* owner,
                                                                       const QString& title) {
  QPrintDialog dialog(&printer, owner);
  if (!title.isEmpty()) dialog.setWindowTitle(title);
  return dialog.exec() == QDialog::Accepted;
}
