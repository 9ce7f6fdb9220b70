// File > "Copy To &Clipboard" and "&Print ...": the window's picture on the clipboard and on a page
// of a PDF file, fitted from the top left of the printable area.
#include "file_commands/forms/capture_print.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPrinter>
#include <QRegularExpression>
#include <QStatusBar>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "main_window/capture_about_menu.h"
#include "main_window/qv_pilot.h"
#include "platform/ui/capture.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/printer.h"
#include "program/globals.h"
#include "tests/support/qt_app_test.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_dir.h"

namespace q5::filesforms {
namespace {

const QRgb kClientColour = qRgb(0, 128, 0);

// A main window of the usual build: menu bar, a client area of one colour, a status bar.
std::unique_ptr<QMainWindow> MakeWindow(int width, int height) {
  auto window = std::make_unique<QMainWindow>();
  window->menuBar()->addMenu(QStringLiteral("&File"));
  auto* client = new QLabel;
  client->setAutoFillBackground(true);
  QPalette palette = client->palette();
  palette.setColor(QPalette::Window, QColor(kClientColour));
  client->setPalette(palette);
  window->setCentralWidget(client);
  window->statusBar()->showMessage(QStringLiteral("Ready"));
  window->resize(width, height);
  window->show();
  QApplication::processEvents();
  return window;
}

// What a PDF file shows of its one page and the one picture on it.
struct PdfPage {
  QSizeF media;   // points
  QSize picture;  // the picture's own pixels
  QPointF at;     // where its top left corner is drawn, in printer dots from the printable area's
  QSizeF drawn;   // the size it is drawn at, in printer dots
  bool valid = false;
};

PdfPage ReadPdf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream stream;
  stream << in.rdbuf();
  const QByteArray bytes = QByteArray::fromStdString(stream.str());
  const QString text = QString::fromLatin1(bytes);
  PdfPage page;
  static const QRegularExpression media(QStringLiteral("/MediaBox \\[\\s*0 0 ([0-9.]+) ([0-9.]+)\\s*\\]"));
  static const QRegularExpression image(QStringLiteral("/Subtype /Image\\s*/Width (\\d+)\\s*/Height (\\d+)"));
  const auto m = media.match(text);
  const auto i = image.match(text);
  if (!m.hasMatch() || !i.hasMatch()) return page;
  page.media = QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
  page.picture = QSize(i.captured(1).toInt(), i.captured(2).toInt());

  // The page's drawing: the streams that are no picture, inflated, hold the picture's placement as
  // "sx 0 0 sy x y cm  w 0 0 -h 0 h cm /Im.. Do".
  static const QRegularExpression place(
      QStringLiteral("([0-9.]+) 0 0 ([0-9.]+) (-?[0-9.]+) (-?[0-9.]+) cm\\s*(\\d+) 0 0 -(\\d+) 0 (\\d+) cm /Im"));
  qsizetype from = 0;
  for (;;) {
    const qsizetype start = bytes.indexOf("/FlateDecode", from);
    if (start < 0) break;
    const qsizetype data = bytes.indexOf("stream\n", start) + 7;
    const qsizetype end = bytes.indexOf("endstream", data);
    if (data < 7 || end < 0) break;
    from = end;
    // The inflater wants the expected size in front, big-endian; it grows past it when needed.
    QByteArray packed("\x00\x10\x00\x00", 4);
    packed += bytes.mid(data, end - data);
    const QString drawing = QString::fromLatin1(qUncompress(packed));
    const auto p = place.match(drawing);
    if (!p.hasMatch()) continue;
    const double sx = p.captured(1).toDouble(), sy = p.captured(2).toDouble();
    page.at = QPointF(p.captured(3).toDouble(), p.captured(4).toDouble());
    page.drawn = QSizeF(sx * p.captured(5).toDouble(), sy * p.captured(6).toDouble());
    page.valid = true;
  }
  return page;
}

class CapturePrint : public test::QtAppTest {
 protected:
  void SetUp() override {
    printer_.setOutputFormat(QPrinter::PdfFormat);
    printer_.setOutputFileName(QString::fromStdString(pdf_));
    ui::SetCurrentPrinter(&printer_);
    ui::ClipboardClear();
  }
  void TearDown() override { ui::SetCurrentPrinter(nullptr); }

  // The printable area of the page as the print left it, in printer dots.
  QSize PrintableArea() const { return printer_.pageLayout().paintRectPixels(printer_.resolution()).size(); }

  test::TempDir dir_;
  std::string pdf_ = dir_.file("page.pdf");
  QPrinter printer_{QPrinter::HighResolution};
};

// Another program filling the clipboard while the print dialog is open.
class ClipboardTakenMeanwhile : public ui::ScriptedDialogs {
 public:
  explicit ClipboardTakenMeanwhile(QImage other) : other_(std::move(other)) {}

 protected:
  bool ShowPrintDialog(const std::string& title) override {
    ui::ClipboardSetImage(other_);
    return ui::ScriptedDialogs::ShowPrintDialog(title);
  }

 private:
  QImage other_;
};

TEST_F(CapturePrint, CopyPutsTheWholeWindowOnTheClipboard) {
  auto window = MakeWindow(500, 320);
  ui::ClipboardSetText("older");
  MnCopy2CB_Click(*window->centralWidget());
  const QImage copied = ui::ClipboardImage();
  ASSERT_FALSE(copied.isNull());
  EXPECT_EQ(copied.size(), window->size());
  // Menu bar on top, the client area below it, the status bar at the bottom.
  const QPoint client = window->centralWidget()->geometry().center();
  EXPECT_EQ(copied.pixel(client), kClientColour);
  EXPECT_NE(copied.pixel(5, window->menuBar()->height() / 2), kClientColour);
  EXPECT_NE(copied.pixel(5, window->height() - 3), kClientColour);
  EXPECT_EQ(ui::ClipboardText(), "");
}

TEST_F(CapturePrint, PrintsTheWindowFittedFromTheTopLeftOfTheArea) {
  struct Case {
    const char* what;
    int width, height;
    bool landscape, fillsWidth;
  };
  const Case cases[] = {
      {"the usual window: landscape, wider than the area", 800, 400, true, true},
      {"a square window: portrait", 300, 300, false, true},
      {"a landscape window narrower than the area", 600, 500, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(pdf_);
    test::ScriptedUi ui;
    ui.dialogs().ExpectPrintDialog(true).WithTitle("Printer Setup");
    auto window = MakeWindow(c.width, c.height);
    MPrint_Click(*window);

    const PdfPage page = ReadPdf(pdf_);
    ASSERT_TRUE(page.valid);
    EXPECT_EQ(page.media.width() > page.media.height(), c.landscape)
        << page.media.width() << " x " << page.media.height();
    EXPECT_EQ(page.picture, window->size());
    EXPECT_EQ(page.at, QPointF(0, 0));
    const QSize area = PrintableArea();
    const double filled = c.fillsWidth ? page.drawn.width() / area.width() : page.drawn.height() / area.height();
    const double other = c.fillsWidth ? page.drawn.height() / area.height() : page.drawn.width() / area.width();
    EXPECT_NEAR(filled, 1.0, 0.002);
    EXPECT_LE(other, 1.0005);
    EXPECT_NEAR(page.drawn.width() / page.drawn.height(), double(c.width) / c.height, 0.01);
    // The clipboard holds the window's picture too.
    EXPECT_EQ(ui::ClipboardImage().size(), window->size());
  }
}

TEST_F(CapturePrint, PrintsTheCapturedPictureWhateverTheClipboardHoldsByThen) {
  QImage tall(100, 400, QImage::Format_RGB32);
  tall.fill(Qt::red);
  ClipboardTakenMeanwhile dialogs(tall);
  dialogs.SetFailureHook([](const std::string& message) { ADD_FAILURE() << message; });
  dialogs.ExpectPrintDialog(true);
  ui::Dialogs* previous = ui::SetDialogs(&dialogs);
  auto window = MakeWindow(640, 400);
  MPrint_Click(*window);
  ui::SetDialogs(previous);

  const PdfPage page = ReadPdf(pdf_);
  ASSERT_TRUE(page.valid);
  EXPECT_EQ(page.picture, QSize(640, 400));
  EXPECT_GT(page.media.width(), page.media.height());
  // What the other program put there stays.
  EXPECT_EQ(ui::ClipboardImage().size(), QSize(100, 400));
  EXPECT_TRUE(dialogs.pending().empty());
}

TEST_F(CapturePrint, CancelPrintsAndShowsNothingAndKeepsThePictureOnTheClipboard) {
  test::ScriptedUi ui;
  ui.dialogs().ExpectPrintDialog(false).WithTitle("Printer Setup");
  auto window = MakeWindow(640, 400);
  MPrint_Click(*window);
  EXPECT_FALSE(std::filesystem::exists(pdf_));
  const QImage kept = ui::ClipboardImage();
  ASSERT_FALSE(kept.isNull());
  EXPECT_EQ(kept, ui::CaptureWindow(*window));
}

TEST_F(CapturePrint, APrintThatFailsSaysSoAndNamesThePrinter) {
  const std::string unreachable = dir_.file("no-such-folder/page.pdf");
  printer_.setOutputFileName(QString::fromStdString(unreachable));
  test::ScriptedUi ui;
  ui.dialogs().ExpectPrintDialog(true);
  ui.dialogs()
      .ExpectMsgBox("The picture could not be printed on " + unreachable, ui::kVbOk)
      .WithTitle("Print Error")
      .WithFlags(ui::kVbCritical);
  auto window = MakeWindow(640, 400);
  MPrint_Click(*window);
  EXPECT_FALSE(ui::ClipboardImage().isNull());
}

// Without the print support module the print fails as on a printer that refuses to start, and says
// so; the picture stays on the clipboard. In a fresh process, where nothing has loaded the module.
TEST_F(CapturePrint, WithoutPrintSupportThePrintSaysItFailed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        test::TempDir empty;
        ::setenv("Q5KORU_HOME", empty.path().c_str(), 1);
        {
          test::ScriptedUi ui;
          ui.dialogs().ExpectPrintDialog(true).WithTitle("Printer Setup");
          ui.dialogs()
              .ExpectMsgBox("The picture could not be printed on ", ui::kVbOk)
              .WithTitle("Print Error")
              .WithFlags(ui::kVbCritical);
          auto window = MakeWindow(640, 400);
          MPrint_Click(*window);
          EXPECT_EQ(ui::ClipboardImage().size(), window->size());
        }
        EXPECT_FALSE(std::filesystem::exists(pdf_));
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "no print support");
}

TEST_F(CapturePrint, TheMainWindowsMenusReachTheCommands) {
  test::ScriptedUi ui;
  ui.dialogs().ExpectPrintDialog(true).WithTitle("Printer Setup");
  app::QvPilot window;
  app::CaptureAboutMenu_Connect(window);
  window.resize(900, 560);
  window.show();
  QApplication::processEvents();

  window.Menus().Action("MnCopy2CB")->trigger();
  EXPECT_EQ(ui::ClipboardImage().size(), window.size());
  ui::ClipboardClear();
  window.Menus().Action("MPrint")->trigger();
  EXPECT_EQ(ReadPdf(pdf_).picture, window.size());
  EXPECT_EQ(ui::ClipboardImage().size(), window.size());
}

}  // namespace
}  // namespace q5::filesforms
