// The printer of the session: its set-up and print dialogs go through the Dialogs seam, and a picture
// prints fitted to the page. Settings chosen in the dialogs stay for the rest of the session. The
// printers themselves live in the print support module (print_support.h), loaded with the first
// print: without it there is no printer, and every print fails as on a printer that refuses to start.
#pragma once

#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QRect>
#include <memory>
#include <string>

class QPrinter;

namespace q5::ui {

// The session's printer: the installed one, else one made on first use and dropped with the
// application object; null without the print support module.
QPrinter* SessionPrinter();
// Installs the printer every PrintService without a printer of its own prints on (tests install a
// PDF printer on a temporary file, so nothing reaches a real printer); null goes back to the
// session's own. The caller keeps it alive while installed.
void SetCurrentPrinter(QPrinter* printer);

// Portrait for a picture at least as high as wide, else landscape.
QPageLayout::Orientation OrientationFor(int pictureWidth, int pictureHeight);

// Where a picture of pictureWidth x pictureHeight goes on a printable area of pageWidth x pageHeight:
// as large as fits with its shape kept, at the area's top-left corner (not centred). Empty for a
// picture or page without area.
QRect FitToPage(int pictureWidth, int pictureHeight, int pageWidth, int pageHeight);

// The title of the print dialog every print of the program shows.
inline constexpr char kPrintDialogTitle[] = "Printer Setup";

class PrintService {
 public:
  // Prints on printer; the default is the session's printer (none without the print support
  // module). The printer outlives the service.
  explicit PrintService(QPrinter* printer = nullptr);
  ~PrintService();
  PrintService(const PrintService&) = delete;
  PrintService& operator=(const PrintService&) = delete;

  // The set-up and the print dialog (titled title; empty: the toolkit's title), through
  // CurrentDialogs(): true when confirmed.
  bool ShowSetup();
  bool ShowPrintDialog(const std::string& title = {});
  // What the user knows the printer by: its name, or for a printer writing to a file the file's path;
  // empty without a printer.
  std::string PrinterName() const;

  // Paints picture on the current page, fitted to the printable area. The first picture of a
  // document starts it, with the orientation the picture's shape asks for; a later one of the same
  // document lands on the same page as it stands. False when nothing could be painted (an empty
  // picture, no printer, or the printer refused to start).
  bool PrintPictureFitPage(const QImage& picture);
  // Ends the document and sends it to the printer; true also when nothing was printed. False when the
  // printer reported a failure.
  bool EndDoc();

  QPrinter* printer() const { return printer_; }

 private:
  QPrinter* printer_;
  std::unique_ptr<QPainter> painter_;
};

}  // namespace q5::ui
