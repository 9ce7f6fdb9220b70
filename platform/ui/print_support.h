// The print support module's entries. The toolkit's print support (printers, the set-up and the print
// dialog) loads only when the program first prints or sets up the printer, not with the program: the
// module that holds it sits in the program folder.
#pragma once

#include <QPageLayout>
#include <string>

class QPainter;
class QPrinter;
class QRect;
class QString;
class QWidget;

namespace q5::ui {

// A new printer at high resolution; the caller drops it with the delete entry.
using PrinterNewEntry = QPrinter* (*)();
using PrinterDeleteEntry = void (*)(QPrinter* printer);
// What the user knows the printer by: its name, or for a printer writing to a file the file's path.
using PrinterNameEntry = void (*)(const QPrinter& printer, QString& name);
// Turns the page to orientation, then starts painter on the printer: false when the printer refused.
using PrinterBeginEntry = bool (*)(QPrinter& printer, QPainter& painter, QPageLayout::Orientation orientation);
// The printable area of the current page, in device pixels.
using PrinterPaintRectEntry = void (*)(const QPrinter& printer, QRect& area);
// Whether the printer reported a failure.
using PrinterFailedEntry = bool (*)(const QPrinter& printer);
// The set-up and the print dialog of the printer over owner (may be null), run modal: true when
// confirmed. An empty title keeps the toolkit's. The caller marks the dialog's loop (ModalLoop,
// dialogs.h): the module knows nothing of the program's event levels.
using PageSetupDialogEntry = bool (*)(QPrinter& printer, QWidget* owner);
using PrintDialogEntry = bool (*)(QPrinter& printer, QWidget* owner, const QString& title);

struct PrintSupport {
  PrinterNewEntry newPrinter = nullptr;
  PrinterDeleteEntry deletePrinter = nullptr;
  PrinterNameEntry name = nullptr;
  PrinterBeginEntry begin = nullptr;
  PrinterPaintRectEntry paintRect = nullptr;
  PrinterFailedEntry failed = nullptr;
  PageSetupDialogEntry pageSetupDialog = nullptr;
  PrintDialogEntry printDialog = nullptr;
};

inline constexpr char kPrintSupportModule[] = "libq5_print_support.so";
inline constexpr char kPrinterNewEntry[] = "q5_printer_new";
inline constexpr char kPrinterDeleteEntry[] = "q5_printer_delete";
inline constexpr char kPrinterNameEntry[] = "q5_printer_name";
inline constexpr char kPrinterBeginEntry[] = "q5_printer_begin";
inline constexpr char kPrinterPaintRectEntry[] = "q5_printer_paint_rect";
inline constexpr char kPrinterFailedEntry[] = "q5_printer_failed";
inline constexpr char kPageSetupDialogEntry[] = "q5_page_setup_dialog";
inline constexpr char kPrintDialogEntry[] = "q5_print_dialog";

// Where the module is looked for: in the program folder.
std::string PrintSupportModulePath();
// The module's entries, loaded on the first call; null when the module, the libraries under it or
// one of its entries is missing, and then nothing prints (the first such call says why on stderr).
const PrintSupport* PrintSupportModule();

}  // namespace q5::ui
