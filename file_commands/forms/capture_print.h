// The main window as a picture: File > "Copy To &Clipboard" puts it on the clipboard, File >
// "&Print ..." puts it there too and prints it on one page, as large as the printable area allows.
#pragma once

#include <QImage>

#include "platform/ui/printer.h"

class QWidget;

namespace q5::filesforms {

using ui::kPrintDialogTitle;
inline constexpr char kPrintErrorTitle[] = "Print Error";
inline constexpr char kPrintErrorText[] = "The picture could not be printed on ";

// A picture of the whole window form stands in (client area, menu bar and status bars).
QImage Form_CaptureToPicture(QWidget& form);

// Paints picture on the printer's current page at the top left of the printable area, as large as
// it fits with its shape kept; the page is portrait for a picture at least as high as wide, else
// landscape. The caller ends the document. False when nothing could be painted.
bool Picture_PrintFitPage(ui::PrintService& printer, const QImage& picture);

// Empties the clipboard and puts the picture of the window mainWindow stands in on it.
void MnCopy2CB_Click(QWidget& mainWindow);

// Copies the window's picture to the clipboard as MnCopy2CB_Click does, then asks with the print
// dialog of the session's printer (titled "Printer Setup") and prints that picture on one page. The
// picture printed is the one taken here, whatever the clipboard holds by then. Cancel prints nothing
// and says nothing; a print that fails shows the critical box "Print Error". The clipboard keeps the
// picture in every case.
void MPrint_Click(QWidget& mainWindow);

}  // namespace q5::filesforms
