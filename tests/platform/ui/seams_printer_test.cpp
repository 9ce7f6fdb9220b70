// The printer seam: the page fit of a picture, its orientation, the dialogs through the script, a
// real print into a PDF file, and the program without its print support module.
#include <gtest/gtest.h>

#include <QPrinter>
#include <QRegularExpression>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ui/dialogs.h"
#include "platform/ui/printer.h"
#include "platform/ui/qt_dialogs.h"
#include "tests/support/qt_app_test.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_dir.h"

namespace q5::ui {
namespace {

TEST(SeamsFitToPage, FillsTheLimitingSideFromTheTopLeft) {
  struct Case {
    const char* what;
    int pw, ph, aw, ah;
    QRect fit;
  };
  const Case cases[] = {
      {"wider than the page: fills the width", 800, 400, 1000, 1000, QRect(0, 0, 1000, 500)},
      {"narrower than the page: fills the height", 400, 800, 1000, 1000, QRect(0, 0, 500, 1000)},
      {"same shape: fills both", 200, 100, 1000, 500, QRect(0, 0, 1000, 500)},
      {"small picture grows", 10, 10, 600, 900, QRect(0, 0, 600, 600)},
      {"large picture shrinks", 6000, 3000, 900, 600, QRect(0, 0, 900, 450)},
      {"landscape page, window-shaped picture", 1024, 768, 10000, 7000, QRect(0, 0, 9333, 7000)},
      {"rounding to the nearest", 3, 2, 100, 100, QRect(0, 0, 100, 67)},
      {"a sliver stays visible", 100000, 1, 100, 100, QRect(0, 0, 100, 1)},
      {"no picture", 0, 100, 100, 100, QRect()},
      {"negative picture", -5, 10, 100, 100, QRect()},
      {"no page", 100, 100, 0, 100, QRect()},
  };
  for (const Case& c : cases) EXPECT_EQ(FitToPage(c.pw, c.ph, c.aw, c.ah), c.fit) << c.what;
}

TEST(SeamsFitToPage, PortraitUnlessWiderThanHigh) {
  EXPECT_EQ(OrientationFor(100, 100), QPageLayout::Portrait);
  EXPECT_EQ(OrientationFor(99, 100), QPageLayout::Portrait);
  EXPECT_EQ(OrientationFor(101, 100), QPageLayout::Landscape);
}

class SeamsPrinting : public test::QtAppTest {
 protected:
  // The page sizes in points of the first (and only) page of a PDF file.
  static QSizeF MediaBoxOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    static const QRegularExpression box(QStringLiteral("/MediaBox \\[\\s*0 0 ([0-9.]+) ([0-9.]+)\\s*\\]"));
    const auto match = box.match(QString::fromLatin1(bytes.str().data(), static_cast<qsizetype>(bytes.str().size())));
    if (!match.hasMatch()) return {};
    return {match.captured(1).toDouble(), match.captured(2).toDouble()};
  }

  static QImage Picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    return image;
  }

  test::TempDir dir;
};

TEST_F(SeamsPrinting, APictureOfTheWindowPrintsOnALandscapePage) {
  struct Case {
    const char* name;
    int width, height;
    bool landscape;
  };
  const Case cases[] = {
      {"wide.pdf", 1024, 700, true},
      {"square.pdf", 300, 300, false},
      {"tall.pdf", 300, 500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.file(c.name)));
    // A previous print's landscape setting must not stick to a picture that asks for portrait.
    printer.setPageOrientation(c.landscape ? QPageLayout::Portrait : QPageLayout::Landscape);
    PrintService service(&printer);
    ASSERT_TRUE(service.PrintPictureFitPage(Picture(c.width, c.height)));
    ASSERT_TRUE(service.EndDoc());
    ASSERT_TRUE(std::filesystem::exists(dir.file(c.name)));
    const QSizeF page = MediaBoxOf(dir.file(c.name));
    ASSERT_FALSE(page.isEmpty());
    EXPECT_EQ(page.width() > page.height(), c.landscape) << page.width() << " x " << page.height();
  }
}

TEST_F(SeamsPrinting, FailuresAreReportedNotHidden) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  PrintService service(&printer);
  // Nothing printed: ending the document has nothing to send, and that is no failure.
  EXPECT_TRUE(service.EndDoc());
  EXPECT_FALSE(service.PrintPictureFitPage(QImage()));

  const std::string unreachable = dir.file("missing-folder/out.pdf");
  printer.setOutputFileName(QString::fromStdString(unreachable));
  EXPECT_FALSE(service.PrintPictureFitPage(Picture(10, 10)));
  EXPECT_TRUE(service.EndDoc());
  EXPECT_FALSE(std::filesystem::exists(unreachable));
}

TEST_F(SeamsPrinting, DialogsAreAskedThroughTheScript) {
  test::ScriptedUi ui;
  ui.dialogs().ExpectPrinterSetup(true);
  ui.dialogs().ExpectPrintDialog(false);
  // The session's printer, dropped with the application object at the end of the suite.
  PrintService service;
  ASSERT_NE(SessionPrinter(), nullptr);
  EXPECT_EQ(service.printer(), SessionPrinter());
  EXPECT_TRUE(service.ShowSetup());
  EXPECT_FALSE(service.ShowPrintDialog());
}

// Printers and their dialogs are a module of the program folder, loaded with the first print. Without
// it every print fails as on a printer that refuses to start, and the print dialog lets the print go
// on so that the caller reports it; the set-up changes nothing. Each check runs in a fresh process,
// where nothing has loaded the module yet.
TEST_F(SeamsPrinting, WithoutItsModuleEveryPrintFailsAndNothingIsWritten) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string pdf = dir.file("out.pdf");
  EXPECT_EXIT(
      {
        test::TempDir empty;
        ::setenv("Q5KORU_HOME", empty.path().c_str(), 1);
        EXPECT_EQ(SessionPrinter(), nullptr);
        {
          PrintService session;
          EXPECT_EQ(session.printer(), nullptr);
          EXPECT_EQ(session.PrinterName(), "");
          EXPECT_FALSE(session.PrintPictureFitPage(Picture(20, 10)));
          EXPECT_TRUE(session.EndDoc());
        }
        // A printer of the toolkit's own is of no use either: only the module drives one.
        QPrinter pdfPrinter(QPrinter::HighResolution);
        pdfPrinter.setOutputFormat(QPrinter::PdfFormat);
        pdfPrinter.setOutputFileName(QString::fromStdString(pdf));
        {
          PrintService installed(&pdfPrinter);
          EXPECT_FALSE(installed.PrintPictureFitPage(Picture(20, 10)));
          EXPECT_TRUE(installed.EndDoc());
        }
        for (QPrinter* printer : {static_cast<QPrinter*>(nullptr), &pdfPrinter}) {
          QtDialogs dialogs(printer);
          EXPECT_FALSE(dialogs.PrinterSetup());
          EXPECT_TRUE(dialogs.PrintDialog("Printer Setup"));
        }
        EXPECT_FALSE(std::filesystem::exists(pdf));
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "no print support: .*libq5_print_support\\.so");
}

}  // namespace
}  // namespace q5::ui
