// The main window as a user sees it: at its first size, at 1024 x 768 and at its least size every
// status panel, the tube label and the command row show their longest texts whole and inside the
// window; the spectrum begins right below the tool strip; the keyboard reaches the menus every time.
#include "main_window/qv_pilot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "program/globals.h"
#include "tests/support/qt_app_test.h"
#include "tests/support/text_fit.h"

namespace q5::app {
using namespace q5::core;
namespace {

// The longest texts each panel is given in use: the widest numbers the readings take (counts of a
// 32-bit channel, a day-long test, a million counts per second, a detector below freezing), and a
// long sample name. The second bar shows while the evaluation is unlocked.
const std::vector<std::pair<std::string, std::string>> kBar1Texts = {
    {"Counts", "Cnt:2147483647"}, {"RunSec", "LSec:86400.00"},   {"Preset", "Chan:8191.999"},
    {"KEV", "Kev:163.8400"},      {"Det", "Det:-30.5C"},         {"Amb", "Amb:104.5F"},
    {"Raw", "Raw:999,999.99"},    {"Valid", "Valid:950,000.00"},
};
const std::vector<std::pair<std::string, std::string>> kBar2Texts = {
    {"evch", "evch-Off:20.0000"},
    {"Vacuum", "Vac:-32768"},
    {"RunTime", "Time:12.34"},
    {"Line", "Line:17.47934"},
    {"Shift", "Shift-Off:-1,234.56789"},
    {"RR", "RR-Off:123.4eV"},
    {"SigmaErr", "Err:-12.34567"},
    {"SampleName", "Stainless Steel 316L #12"},
    {"Signature", "MD:123.45678"},
    {"MinScore", "D:123.45678"},
    {"Multi", "#100 of 100"},
};
const char kTubeLabel[] = "ZEL 40.00kV, 100.00\u00b5A (.PDZ 40.00kV, 100.00\u00b5A send)";

class QvPilotFit : public test::QtAppTest {
 protected:
  void SetUp() override {
    Globals_InitDefaults();
    gSpecMouseDown = false;
    gAcquiring = false;
    window_ = std::make_unique<QvPilot>();
  }

  void FillLongestTexts() {
    for (const auto& [key, text] : kBar1Texts) window_->UpdateStatusBar1_Set(key, text);
    window_->SetStatusBar2Visible(true);
    for (const auto& [key, text] : kBar2Texts) window_->UpdateStatusBar2_Set(key, text);
    window_->SetTubeLabel(kTubeLabel);
    window_->SetInstNameLabel("WWWWWWWW");
    window_->SetLabText("saveas1/demo Dual");
  }

  void ShowAt(QSize size) {
    window_->show();
    window_->resize(size);
    QApplication::processEvents();
    window_->Form_Paint();
    QApplication::processEvents();
  }

  // Shown at `size`: the notice whole in its panel, clear of every reading, the spectrum with room.
  void CheckNoticeAt(QSize size);

  // The control's rectangle in the window's client area.
  QRect InClient(const QWidget* w) const { return QRect(w->mapTo(window_->centralWidget(), QPoint(0, 0)), w->size()); }

  std::unique_ptr<QvPilot> window_;
};

// A text fits a label when its width in the label's font is within the label's contents.
void ExpectTextFits(const QLabel* label, const std::string& what) {
  const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text());
  EXPECT_LE(needed, label->contentsRect().width() - 2 * label->margin())
      << what << " \"" << label->text().toStdString() << "\" is cut";
}

TEST_F(QvPilotFit, EveryStatusTextAndTheTubeLabelShowWholeInsideTheWindow) {
  FillLongestTexts();
  const QSize first = window_->FirstWindowSize(9180, 6000);
  for (const QSize size : {first, QSize(1024, 768), QSize(1200, 800), QSize(200, 150)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    ShowAt(size);
    const QRect client = window_->centralWidget()->rect();
    ASSERT_GE(window_->width(), std::min(size.width(), window_->MinimumWindowSize().width()));

    for (const auto* table : {&kBar1Texts, &kBar2Texts}) {
      ui::KeyedStatusBar* bar = table == &kBar1Texts ? window_->statusbarMain1 : &window_->StatusBarMain2();
      EXPECT_TRUE(client.contains(InClient(bar))) << bar->objectName().toStdString() << " leaves the window";
      std::vector<QRect> placed;
      for (const auto& [key, text] : *table) {
        const QLabel* panel = bar->Panel(key);
        ASSERT_FALSE(panel->isHidden()) << key;
        ExpectTextFits(panel, key);
        const QRect at = InClient(panel);
        EXPECT_TRUE(client.contains(at)) << key << " leaves the window";
        EXPECT_TRUE(InClient(bar).contains(at)) << key << " leaves its bar";
        for (const QRect& other : placed) EXPECT_FALSE(other.intersects(at)) << key << " lies over another panel";
        placed.push_back(at);
      }
    }

    // The command row, the instrument name and the tube label.
    for (QWidget* w :
         std::initializer_list<QWidget*>{window_->CmdClear, window_->comboboxOverLay, window_->Sp0Home, window_->Sp5Exp,
                                         window_->imgNotConnected, window_->LabWait, window_->TxtLab, window_->DLab1}) {
      EXPECT_TRUE(client.contains(InClient(w))) << w->objectName().toStdString() << " leaves the window";
    }
    for (QPushButton* b : {window_->cmdStart, window_->cmdStop, window_->CmdClear}) {
      EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(b->text().remove('&')), b->width() - 8)
          << b->objectName().toStdString();
    }
    ExpectTextFits(window_->DLab1, "tube label");
    ExpectTextFits(window_->LabWait, "instrument name");
    EXPECT_FALSE(InClient(window_->DLab1).intersects(InClient(window_->TxtLab)));

    // No band between the strip and the spectrum: the plot starts where the strip ends, and the
    // spectrum keeps a height to draw in.
    EXPECT_EQ(window_->PicSpec->y(), window_->ZPictool->geometry().bottom() + 1);
    EXPECT_GE(window_->DLab1->y(), window_->ZPictool->y());
    EXPECT_LE(window_->DLab1->geometry().bottom(), window_->ZPictool->geometry().bottom());
    EXPECT_GT(window_->PicSpec->height(), 50);
  }
}

TEST_F(QvPilotFit, TheFirstSizeHoldsBar1InOneRowAndTheTubeLabelBesideTheCommands) {
  FillLongestTexts();
  window_->SetStatusBar2Visible(false);
  const QSize first = window_->FirstWindowSize(9180, 6000);
  EXPECT_GE(first.width(), 9180 / 15);
  EXPECT_GE(first.height(), 6000 / 15);
  ShowAt(first);
  const int row = window_->statusbarMain1->Panel("Counts")->y();
  for (const auto& [key, text] : kBar1Texts) EXPECT_EQ(window_->statusbarMain1->Panel(key)->y(), row) << key;
  EXPECT_EQ(window_->DLab1->y(), window_->TxtLab->y()) << "the tube label stands in the command row";
}

// The standing notice is a sentence or two: at every size, the least one included, it shows whole in
// the first bar, on lines of its own beside no reading, and the spectrum keeps room to draw in. The
// notices: a refused order, and the longest the program gives (a run stopped for packets that do
// not fit the header, about 260 letters, on several lines at the least width).
TEST_F(QvPilotFit, TheNoticeShowsWholeInTheFirstBarAtEverySize) {
  const char* const notices[] = {
      "The order was refused: FILENAME=/home/analyst/runs/2026-12-17/alloy names no folder the runs can be "
      "written to (an absolute path in an existing folder).",
      "The run alloy-0001 received no spectrum for 11.1 seconds: the instrument sends packets of 16896 bytes, "
      "which do not fit the spectrum header in force (8192 channels of 2 bytes, instrument mode: 16640 bytes a "
      "packet). It was stopped; nothing was saved.",
  };
  FillLongestTexts();
  window_->SetStatusBar2Visible(false);
  const QSize first = window_->FirstWindowSize(9180, 6000);
  for (const char* text : notices) {
    window_->UpdateStatusBar1_Set(kNoticePanel, text);
    for (const QSize size : {first, QSize(1024, 768), QSize(200, 150)}) {
      SCOPED_TRACE(std::string(text).substr(0, 20) + " at " + std::to_string(size.width()) + "x" +
                   std::to_string(size.height()));
      CheckNoticeAt(size);
    }
  }
}

void QvPilotFit::CheckNoticeAt(QSize size) {
  ShowAt(size);
  ui::KeyedStatusBar* bar = window_->statusbarMain1;
  const QLabel* notice = bar->Panel(kNoticePanel);
  ASSERT_FALSE(notice->isHidden());
  // The text laid out in the panel's width, on as many lines as it takes, fits the panel.
  const QRect inside =
      notice->contentsRect().adjusted(notice->margin(), notice->margin(), -notice->margin(), -notice->margin());
  const QRect needed =
      QFontMetrics(notice->font()).boundingRect(QRect(0, 0, inside.width(), 10000), Qt::TextWordWrap, notice->text());
  EXPECT_LE(needed.width(), inside.width()) << "the notice is cut at its side";
  EXPECT_LE(needed.height(), inside.height()) << "the notice's lines are cut";
  EXPECT_TRUE(InClient(bar).contains(InClient(notice)));
  EXPECT_TRUE(window_->centralWidget()->rect().contains(InClient(bar)));
  for (const auto& [key, text] : kBar1Texts) {
    EXPECT_FALSE(InClient(bar->Panel(key)).intersects(InClient(notice))) << key;
  }
  EXPECT_GT(window_->PicSpec->height(), 50);
}

// The evaluation's lists stand at the high-energy end, away from the low-energy lines, side by side.
TEST_F(QvPilotFit, EvaluationListsKeepTheLowEnergyEndFree) {
  ShowAt(QSize(1024, 768));
  window_->SetListBoxText("SampleList", "Stainless Steel 316L #12 with a long description   0.123\r\n");
  window_->SetListBoxVisible("IntList", true);
  window_->SetListBoxVisible("SampleList", true);
  const QRect ints = window_->IntList->geometry();
  const QRect samples = window_->SampleList->geometry();
  EXPECT_EQ(ints.right(), window_->PicSpec->width() - 1);
  EXPECT_LT(samples.right(), ints.left());
  EXPECT_GT(samples.left(), window_->PicSpec->width() / 3);
  EXPECT_TRUE(window_->SampleList->horizontalScrollBar()->isVisible());
  EXPECT_GT(window_->SampleList->horizontalScrollBar()->maximum(), 0) << "the long name scrolls";
  // Alone, a list takes the right edge.
  window_->SetListBoxVisible("IntList", false);
  EXPECT_EQ(window_->SampleList->geometry().right(), window_->PicSpec->width() - 1);
}

// At the window's first size, at 1024 x 768 and at its least size, the spectrum picture ends at the
// window's right edge, and the evaluation's lists, which stand at its right end, show their frames
// whole inside the window.
TEST_F(QvPilotFit, EvaluationListsStandWholeInsideTheWindow) {
  FillLongestTexts();
  window_->SetListBoxVisible("IntList", true);
  window_->SetListBoxVisible("SampleList", true);
  const QSize first = window_->FirstWindowSize(9180, 6000);
  for (const QSize size : {first, QSize(1024, 768), QSize(200, 150)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    ShowAt(size);
    const QRect client = window_->centralWidget()->rect();
    EXPECT_LE(InClient(window_->PicSpec).right(), client.right()) << "the spectrum goes on past the window's edge";
    for (const QWidget* list : {static_cast<QWidget*>(window_->IntList), static_cast<QWidget*>(window_->SampleList)}) {
      EXPECT_TRUE(client.contains(InClient(list)))
          << list->objectName().toStdString() << " is cut at the window's edge";
    }
  }
}

// The evaluation's lists show every line whole at the heights the evaluation gives them: the
// intensity table its n entries and its ratio line in (n + 1.5) x 200 twips, the samples ten lines in
// 2300 twips above their scroll bar.
TEST_F(QvPilotFit, EvaluationListsShowEveryLineWhole) {
  ShowAt(QSize(1024, 768));
  for (const int entries : {4, 10}) {
    SCOPED_TRACE(entries);
    std::string table;
    for (int i = 0; i < entries; ++i) table += "Fe-Ka" + std::to_string(i) + " 12.345 0.678\r\n";
    table += "TRatio 0.337";
    window_->SetListBoxText("IntList", table);
    window_->SetListBoxHeight("IntList", (entries * 2 + 3) * 100);
    std::string samples;
    for (int i = 0; i < 10; ++i) samples += "Stainless Steel 316L #" + std::to_string(i) + "   0.123\r\n";
    window_->SetListBoxText("SampleList", samples);
    window_->SetListBoxHeight("SampleList", 2300);
    window_->SetListBoxVisible("IntList", true);
    window_->SetListBoxVisible("SampleList", true);
    QApplication::processEvents();
    const std::vector<std::string> faults = test::TextFitFaults(*window_->PicSpec);
    EXPECT_TRUE(faults.empty()) << test::Joined(faults);
    EXPECT_EQ(window_->ListBoxHeight("IntList"), (entries * 2 + 3) * 100) << "the height as the evaluation gave it";
  }
}

TEST_F(QvPilotFit, TheSpectrumPictureShowsWhenItHasTheKeyboard) {
  ShowAt(QSize(1024, 768));
  window_->activateWindow();
  auto* frame = window_->PicSpec->findChild<QWidget*>("PicSpecFocusFrame");
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->geometry(), window_->PicSpec->rect());
  const auto inkAtEdge = [&] {
    const QImage shot = window_->PicSpec->grab().toImage();
    const QColor edge = shot.pixelColor(shot.width() / 2, 0);
    return edge == window_->palette().color(QPalette::Highlight);
  };
  window_->TxtLab->setFocus();
  QApplication::processEvents();
  EXPECT_FALSE(inkAtEdge());
  window_->PicSpec_SetFocus();
  QApplication::processEvents();
  ASSERT_TRUE(window_->PicSpec->hasFocus());
  EXPECT_TRUE(inkAtEdge()) << "a focus frame along the picture's edge";
}

// Alt and a menu's letter open that menu every time, also after Esc closed it; the keys meant for
// the menu never reach the window's own handlers.
TEST_F(QvPilotFit, AltLetterOpensItsMenuEveryTime) {
  ShowAt(QSize(1024, 768));
  window_->activateWindow();
  QApplication::setActiveWindow(window_.get());
  window_->PicSpec_SetFocus();
  QApplication::processEvents();
  int starts = 0;
  QObject::connect(window_->cmdStart, &QPushButton::clicked, [&starts] { ++starts; });
  window_->Connection_ShowState(true);  // Start shows: an "S" that reached the window would run it
  QMenu* file = window_->Menus().Menu("M1File");
  ASSERT_NE(file, nullptr);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window_.get();
    QTest::keyPress(target, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : target, Qt::Key_F,
                    Qt::AltModifier);
    QTest::keyRelease(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : target, Qt::Key_Alt);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activePopupWidget(), file) << "Alt+F opens the File menu";
    // A letter typed while the menu is open belongs to the menu, not to the window's buttons.
    QTest::keyClick(file, Qt::Key_S);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), file);
    QTest::keyClick(file, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  }
  EXPECT_EQ(starts, 0) << "no key meant for a menu started a measurement";
}

}  // namespace
}  // namespace q5::app
