/*
 * Captures the main window as an image for the clipboard and for printing. Both menu commands put
 * the capture on the clipboard first, and printing then prints that same image fitted to one page.
 */
#include "file_commands/forms/capture_print.h"

#include <string>

#include "platform/ui/capture.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/printer.h"

namespace q5::filesforms {

namespace {

// Empties the clipboard before setting the new picture, and hands the picture back so a caller
// need not read the clipboard again.
QImage CopyToClipboard(QWidget& mainWindow) {
  ui::ClipboardClear();
  QImage picture = Form_CaptureToPicture(mainWindow);
  ui::ClipboardSetImage(picture);
  return picture;
}

}  // namespace

QImage Form_CaptureToPicture(QWidget& form) { return ui::CaptureWindow(form); }

bool Picture_PrintFitPage(ui::PrintService& printer, const QImage& picture) {
  return printer.PrintPictureFitPage(picture);
}

void MnCopy2CB_Click(QWidget& mainWindow) { CopyToClipboard(mainWindow); }

void MPrint_Click(QWidget& mainWindow) {
  // Another program may fill the clipboard while the dialog is open: the picture printed is this one.
  const QImage picture = CopyToClipboard(mainWindow);
  ui::PrintService printer;
  if (!printer.ShowPrintDialog(kPrintDialogTitle)) return;
  const bool painted = Picture_PrintFitPage(printer, picture);
  const bool sent = printer.EndDoc();
  // Ending the document is tried even after a failed paint; either failure shows the error box
  // with the printer's name.
  if (!painted || !sent) {
    ui::CurrentDialogs().MsgBox(kPrintErrorText + printer.PrinterName(), ui::kVbCritical, kPrintErrorTitle);
  }
}

}  // namespace q5::filesforms
