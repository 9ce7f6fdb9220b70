// The overlay panel on the real main window: its place inside the main window's client area, its
// buttons, the selector it sets, its unload, and the main window's two entries of the spectrum
// slots (Setup > "Spectrum &Overlay..." and "Clea&r").
#include "spectrum_view/forms/ed_visl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "main_window/qv_pilot.h"
#include "main_window/view_commands.h"
#include "platform/ui/form.h"
#include "platform/ui/mouse_pointer.h"
#include "platform/ui/twips.h"
#include "platform/vbrt/numbers.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/counts.h"
#include "tests/support/form_design.h"
#include "tests/support/qt_app_test.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/text_fit.h"

namespace q5::viewforms {
namespace {

using namespace q5::app;
using namespace q5::core;
using ui::PixelsToTwips;
using ui::TwipsToPixels;
using Counts = std::vector<std::int32_t>;

// The real main window, counting what the overlay asks of it.
class CountingPilot : public QvPilot {
 public:
  // Counts each redraw the overlay asks for, then still runs the real drawing, so tests can
  // compare `draws` before and after a click and also inspect the drawn picture.
  void EdsSpect() override {
    ++draws;
    QvPilot::EdsSpect();
  }
  // Counts focus requests for the spectrum, then passes them on; the Clear B test expects exactly
  // one per click, whichever slot was selected.
  void PicSpec_SetFocus() override {
    ++focusCalls;
    QvPilot::PicSpec_SetFocus();
  }
  int draws = 0;
  int focusCalls = 0;
};

class OverlayPanelTest : public test::QtAppTest {
 protected:
  // Regional number format and program defaults are reset before the window is built, so every
  // test starts from the same shared globals. `ViewCommands_Connect` needs the window to exist,
  // since it wires its menu entries such as "MuVisual". The channel count is set after the
  // defaults so the tests see 4.
  void SetUp() override {
    vbrt::SetRegionalNumberFormat(vbrt::NumberFormat{});
    Globals_InitDefaults();
    gSavedMousePointer = 0;
    window_ = std::make_unique<CountingPilot>();
    window_->mFormLoaded = true;
    ViewCommands_Connect(*window_);
    gNumChannels = 4;
  }
  // The panel is unloaded before the window is destroyed, because it lives as a child of the
  // window's client area.
  void TearDown() override {
    EdVislForm().Unload();
    window_.reset();
  }

  // Sets both display spectra and their maxima together so they stay consistent. Both vectors must
  // be non-empty, because `max_element` is dereferenced. For example, {0, 4, 9, 2, 0, 0} gives
  // `gDisplayMax` 9.
  static void Displays(const Counts& a, const Counts& b) {
    gDisplaySpectrum = a;
    gDisplaySpectrum2 = b;
    gDisplayMax = *std::max_element(a.begin(), a.end());
    gDisplayMax2 = *std::max_element(b.begin(), b.end());
  }

  // Goes through the real menu entry, as a user would. It throws when no panel is loaded, so a
  // test fails there instead of dereferencing null. Choosing it while the panel is already loaded
  // returns the same instance.
  EdVisl& OpenPanel() {
    window_->Menus().Action("MuVisual")->trigger();
    EdVisl* panel = EdVislForm().Peek();
    if (panel == nullptr) throw std::runtime_error("the overlay panel did not open");
    return *panel;
  }

  // Records the mouse pointer shapes set during a test; tests compare only the entries added by
  // one click.
  test::ScriptedUi ui_;
  std::unique_ptr<CountingPilot> window_;
};

TEST_F(OverlayPanelTest, OpensOverTheRightPartOfTheSpectrumAndMovesWithTheWindow) {
  window_->show();
  window_->resize(TwipsToPixels(12000), TwipsToPixels(8000));
  QApplication::processEvents();
  EdVisl& panel = OpenPanel();

  QWidget* client = window_->centralWidget();
  EXPECT_TRUE(panel.isVisible());
  EXPECT_EQ(panel.parentWidget(), client);
  EXPECT_EQ(panel.windowTitle(), "Spectrum Overlay");
  // Its right edge keeps the panel's own offset from the window's; its top the window's 500 twips.
  EXPECT_EQ(panel.pos(), QPoint(window_->width() - test::DesignPixels(2100), TwipsToPixels(500)));
  EXPECT_TRUE(client->rect().contains(panel.geometry()));
  EXPECT_EQ(panel.Client()->size(), test::DesignSize(1695, 2040));
  // Over the spectrum, and on top of it.
  EXPECT_TRUE(panel.geometry().intersects(window_->PicSpec->geometry()));
  // The widget at the centre of the overlap with the spectrum must be the panel or one of its
  // children, which shows the panel is stacked above the spectrum and not hidden behind it.
  const QRect overlap = panel.geometry().intersected(window_->PicSpec->geometry());
  QWidget* shown = client->childAt(overlap.center());
  EXPECT_TRUE(shown == &panel || panel.isAncestorOf(shown));
  // The main window stays usable.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(window_->isEnabled());

  // Moving the window by (40, 25) must move the panel's screen origin by the same amount, since it
  // is a child widget and not a separate window.
  const QPoint before = panel.mapToGlobal(QPoint(0, 0));
  window_->move(window_->pos() + QPoint(40, 25));
  QApplication::processEvents();
  EXPECT_EQ(panel.mapToGlobal(QPoint(0, 0)) - before, QPoint(40, 25));

  // The panel exists once: choosing the menu again shows the same one without loading it again.
  panel.move(0, 0);
  // The panel keeps the (0, 0) position it was moved to, which shows the menu did not load it
  // again and reposition it.
  EXPECT_EQ(&OpenPanel(), &panel);
  EXPECT_EQ(panel.pos(), QPoint(0, 0));
  EXPECT_EQ(ui::FormRegistry::Instance().Loaded().size(), 1u);
}

TEST_F(OverlayPanelTest, ButtonsStandAtTheirPlacesWithTheirCaptions) {
  EdVisl& panel = OpenPanel();
  // Design positions and sizes are in twips; `DesignRect` converts them to pixels for comparison.
  const struct {
    QPushButton* button;
    const char* name;
    const char* caption;
    int left, top, width, height;
  } rows[] = {
      {panel.CmdPrst[5], "CmdPrst(5)", "-", 90, 15, 705, 300},
      {panel.CmdPrst[4], "CmdPrst(4)", "+", 900, 15, 705, 300},
      {panel.CmdMem[2], "CmdMem(2)", "&Move  A >> B", 90, 480, 1515, 330},
      {panel.CmdPrst[3], "CmdPrst(3)", "Clear &B", 900, 855, 705, 330},
      {panel.CmdPrst[1], "CmdPrst(1)", "&OK", 480, 1260, 750, 330},
      {panel.CmdMem[1], "CmdMem(1)", "&Normalize", 240, 1680, 1215, 330},
  };
  for (const auto& r : rows) {
    // Each expectation streams the control name, so a failure shows which row broke.
    ASSERT_NE(r.button, nullptr) << r.name;
    EXPECT_EQ(r.button->objectName().toStdString(), r.name);
    EXPECT_EQ(r.button->text().toStdString(), r.caption) << r.name;
    EXPECT_EQ(r.button->parentWidget(), panel.Client()) << r.name;
    EXPECT_EQ(r.button->geometry(), test::DesignRect(r.left, r.top, r.width, r.height)) << r.name;
  }
}

TEST_F(OverlayPanelTest, MoveIsPossibleOnceUntilClearB) {
  // Spectrum A peaks at 9 and B is empty, so a successful move shows up as A's counts appearing in
  // B.
  Displays({0, 4, 9, 2, 0, 0}, {0, 0, 0, 0, 0, 0});
  // Slot 0's stored spectrum gets 4 channels with channel 2 set to 33; after the move, slot 1
  // channel 2 must read 33.
  Q5_QUARNEX(PDZSpec_Resize)(0, 4);
  Q5_QUARNEX(PDZSpec_Set)(0, 2, 33);
  gSlotName = {"Alpha", ""};
  EdVisl& panel = OpenPanel();
  ASSERT_TRUE(panel.CmdMem[2]->isEnabled());

  // Only the pointer changes made by this click are compared: an hourglass, then 0.
  const std::size_t pointers = ui_.pointer().history().size();
  panel.CmdMem[2]->click();
  // The move selects entry 2 of the selector, while `gSpecIndex` stays at slot 0.
  EXPECT_EQ(window_->comboboxOverLay->currentIndex(), 2);
  EXPECT_EQ(gSpecIndex, 0);
  EXPECT_EQ(gDisplaySpectrum2, (Counts{0, 4, 9, 2, 0, 0}));
  EXPECT_EQ(Q5_QUARNEX(PDZSpec)(1, 2), 33);
  EXPECT_EQ(gSlotName[1], "Alpha");
  EXPECT_FALSE(panel.CmdMem[2]->isEnabled());
  EXPECT_EQ(std::vector<int>(ui_.pointer().history().begin() + static_cast<std::ptrdiff_t>(pointers),
                             ui_.pointer().history().end()),
            (std::vector<int>{ui::kVbHourglass, 0}));

  // A second press is impossible, also after the panel is loaded again away from "A".
  gDisplaySpectrum = {1, 1, 1, 1, 1, 1};
  // A is changed first, so a copy would be visible; B must still hold the old counts.
  panel.CmdMem[2]->click();
  EXPECT_EQ(gDisplaySpectrum2, (Counts{0, 4, 9, 2, 0, 0}));
  // The disabled state survives an unload and a reload, so it is kept outside the panel instance.
  EdVislForm().Unload();
  EXPECT_FALSE(OpenPanel().CmdMem[2]->isEnabled());

  // Clear B resets the selector to 0, enables Move again and leaves B as six zeros with a maximum
  // of 0.
  EdVislForm().Peek()->CmdPrst[3]->click();
  EXPECT_EQ(window_->comboboxOverLay->currentIndex(), 0);
  EXPECT_TRUE(EdVislForm().Peek()->CmdMem[2]->isEnabled());
  EXPECT_EQ(gDisplaySpectrum2, Counts(6, 0));
  EXPECT_EQ(gDisplayMax2, 0);
}

TEST_F(OverlayPanelTest, ClearBTurnsTheSelectorToAFirstAndRunsItsClickOnce) {
  // Runs once with B selected and once with A already selected, because the selector only emits a
  // change in the first case.
  for (const int chosen : {1, 0}) {
    SCOPED_TRACE(chosen);
    Displays({1, 2, 3, 0, 0, 0}, {0, 70, 80, 0, 0, 0});
    window_->comboboxOverLay->setCurrentIndex(chosen);
    gSpecIndex = static_cast<std::int16_t>(chosen);
    EdVisl& panel = OpenPanel();
    struct Seen {
      int index;
      std::int32_t maxB;
      Counts b;
    };
    std::vector<Seen> seen;
    // Captures the state at the moment the signal fires. This proves the selector moved to 0
    // before B was cleared: B still had its maximum of 80.
    const auto connection = QObject::connect(window_->comboboxOverLay, &QComboBox::currentIndexChanged, [&](int index) {
      seen.push_back({index, gDisplayMax2, gDisplaySpectrum2});
    });
    const int focus = window_->focusCalls;

    panel.CmdPrst[3]->click();
    // Disconnected before `seen` goes out of scope, so later index changes cannot write into a
    // dead vector.
    QObject::disconnect(connection);

    // The selector went to "A" while B still held its counts; the slot switch ran exactly once.
    if (chosen == 1) {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].index, 0);
      EXPECT_EQ(seen[0].maxB, 80);
      EXPECT_EQ(seen[0].b, (Counts{0, 70, 80, 0, 0, 0}));
    } else {
      EXPECT_TRUE(seen.empty());
    }
    // Focus goes to the spectrum exactly once, even when the selector did not change.
    EXPECT_EQ(window_->focusCalls, focus + 1);
    EXPECT_EQ(gSpecIndex, 0);
    EXPECT_EQ(gDisplaySpectrum2, Counts(6, 0));
    EXPECT_EQ(gDisplayMax2, 0);
    // Unloading each round makes the next `OpenPanel` load a fresh panel.
    EdVislForm().Unload();
  }
}

TEST_F(OverlayPanelTest, PlusAndMinusChangeSpectrumAUnderTheHourglass) {
  const struct {
    int button;
    Counts a, b, after;
    std::int32_t max;
  } cases[] = {
      {4, {5, 2147483600, 1, 0, 0, 0}, {1, 100, 1, 0, 0, 0}, {6, 2147483647, 2, 0, 0, 0}, 2147483647},
      {5, {5, 6, 7, 8, 0, 0}, {6, 7, 8, 9, 0, 0}, {0, 0, 0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    Displays(c.a, c.b);
    EdVisl& panel = OpenPanel();
    const std::size_t pointers = ui_.pointer().history().size();
    const int draws = window_->draws;
    panel.CmdPrst[static_cast<std::size_t>(c.button)]->click();
    EXPECT_EQ(gDisplaySpectrum, c.after);
    EXPECT_EQ(gDisplayMax, c.max);
    // Each button causes exactly one redraw of the main window.
    EXPECT_EQ(window_->draws, draws + 1);
    EXPECT_EQ(std::vector<int>(ui_.pointer().history().begin() + static_cast<std::ptrdiff_t>(pointers),
                               ui_.pointer().history().end()),
              (std::vector<int>{ui::kVbHourglass, 0}));
  }
}

TEST_F(OverlayPanelTest, NormalizeSwitchesItsCaptionAndTheReferences) {
  // Only channel 2 is non-zero, holding 30 in A and 60 in B. The cursor settings below must place
  // the cursor over it, because the references read exactly these counts.
  Displays({0, 0, 30, 0, 0, 0}, {0, 0, 60, 0, 0, 0});
  gFirstChan = 0.0f;
  gCursorX = 1.0f;
  gChanPerPixel = 2.0f;
  EdVisl& panel = OpenPanel();
  panel.CmdMem[1]->click();
  EXPECT_EQ(panel.CmdMem[1]->text().toStdString(), "NO &Normalize");
  EXPECT_TRUE(gOverlayNormalize);
  EXPECT_EQ(gCursorCountsA, 30);
  EXPECT_EQ(gCursorCountsB, 60);
  // Both captions show whole, as every other text of the panel.
  EXPECT_TRUE(test::TextFitFaults(panel).empty()) << test::Joined(test::TextFitFaults(panel));
  // A second click restores the caption and clears the flag, and A's reference returns to 0.
  panel.CmdMem[1]->click();
  EXPECT_EQ(panel.CmdMem[1]->text().toStdString(), "&Normalize");
  EXPECT_FALSE(gOverlayNormalize);
  EXPECT_EQ(gCursorCountsA, 0);
  EXPECT_TRUE(test::TextFitFaults(panel).empty()) << test::Joined(test::TextFitFaults(panel));
}

// Escape closes the panel as its OK does, wherever the focus is in the main window; with the panel
// closed it is the window's key again.
TEST_F(OverlayPanelTest, EscapeClosesThePanelAsOkDoes) {
  window_->show();
  QApplication::processEvents();
  EdVisl& panel = OpenPanel();
  panel.CmdMem[1]->click();
  ASSERT_TRUE(gOverlayNormalize);
  // A `QPointer` becomes null once the panel is deleted, which tells a real unload apart from
  // merely hiding it.
  QPointer<EdVisl> alive(&panel);
  window_->activateWindow();
  window_->PicSpec->setFocus();
  QApplication::processEvents();
  // The key is sent to the spectrum, not the panel, so the panel has to react to Escape anywhere
  // in the window.
  QTest::keyClick(window_->PicSpec, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(EdVislForm().IsLoaded());
  EXPECT_TRUE(alive.isNull());
  EXPECT_FALSE(gOverlayNormalize) << "left as OK leaves it";
}

TEST_F(OverlayPanelTest, OkAndShutDownUnloadThePanelKeepingTheChosenSlot) {
  window_->show();
  window_->resize(TwipsToPixels(12000), TwipsToPixels(8000));
  QApplication::processEvents();
  // 200 channels shown from 202-entry arrays: A is all 50 and B all 100. Selector entry 3 with
  // slot 1 current must survive OK unchanged.
  DisplayColors_SetDefaults();
  gNumChannels = 200;
  Displays(Counts(202, 50), Counts(202, 100));
  gFirstChan = 0.0f;
  gChanPerPixel = 1.0f;
  gPlotLimit = 1e6f;
  window_->comboboxOverLay->setCurrentIndex(3);
  gSpecIndex = 1;
  {
    EdVisl& panel = OpenPanel();
    panel.CmdMem[1]->click();
    ASSERT_TRUE(gOverlayNormalize);
    QPointer<EdVisl> alive(&panel);
    const int draws = window_->draws;
    // Calls the click handler directly with index 1, the OK button.
    panel.CmdPrst_Click(1);
    EXPECT_FALSE(EdVislForm().IsLoaded());
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(window_->comboboxOverLay->currentIndex(), 3);
    EXPECT_EQ(gSpecIndex, 1);
    EXPECT_FALSE(gOverlayNormalize);
    EXPECT_EQ(gCursorCountsA, 0);
    EXPECT_EQ(gCursorCountsB, 0);
    // After the redraw the plot maximum is B's 100, not A's 50.
    EXPECT_EQ(gMaxCounts, 100);
    EXPECT_EQ(window_->draws, draws + 1);
    // Drawn again with B current (colour slot 0) and A over it (slot 4).
    const QImage picture = window_->PicSpec->Picture().convertToFormat(QImage::Format_RGB32);
    // Counts exact pure red and pure blue pixels; over 100 of each means both spectra were drawn.
    int red = 0, blue = 0;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        red += picture.pixel(x, y) == qRgb(255, 0, 0);
        blue += picture.pixel(x, y) == qRgb(0, 0, 255);
      }
    }
    EXPECT_GT(red, 100);
    EXPECT_GT(blue, 100);
  }
  // Shut-down unloads it with the other windows, through its own unload.
  OpenPanel().CmdMem[1]->click();
  ASSERT_TRUE(gOverlayNormalize);
  // Unloads every form but the main window, as shutdown does, which runs the panel's own unload.
  ui::FormRegistry::Instance().UnloadAllExcept(window_.get());
  EXPECT_FALSE(EdVislForm().IsLoaded());
  EXPECT_FALSE(gOverlayNormalize);
}

TEST_F(OverlayPanelTest, ClearEmptiesTheCurrentSlotAndShowsItsRunTime) {
  const struct {
    std::int16_t slot;
    bool testRunning;
    const char* runSec;
  } cases[] = {{0, false, "LSec:0"}, {1, false, "LSec:0"}, {0, true, "RSec:180.00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << (c.testRunning ? ", test running" : ""));
    // Slot 0's stored channel 3 is set to 44 and must read 0 after Clear, even when slot 1 is
    // current.
    Q5_QUARNEX(PDZSpec_Resize)(0, 4);
    Q5_QUARNEX(PDZSpec_Set)(0, 3, 44);
    Displays({1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1});
    window_->comboboxOverLay->setCurrentIndex(c.slot);
    gSpecIndex = c.slot;
    gTestRunning = c.testRunning;
    gTestTimeSec = 180.0;

    // The main window's Clear button, not a panel button.
    window_->CmdClear->click();

    // Slot A's counts go whichever slot is current; the display emptied is the current one's.
    EXPECT_EQ(Q5_QUARNEX(PDZSpec)(0, 3), 0);
    EXPECT_EQ(c.slot == 0 ? gDisplaySpectrum : gDisplaySpectrum2, Counts(6, 0));
    EXPECT_EQ(c.slot == 0 ? gDisplaySpectrum2 : gDisplaySpectrum,
              c.slot == 0 ? (Counts{6, 5, 4, 3, 2, 1}) : (Counts{1, 2, 3, 4, 5, 6}));
    // Without a running test the run time reads "LSec:0". With a test running it reads
    // "RSec:180.00", from `gTestTimeSec` of 180.
    EXPECT_EQ(window_->statusbarMain1->PanelText("RunSec"), c.runSec);
    EXPECT_TRUE(window_->statusbarMain1->PanelVisible("RunSec"));
  }
}

}  // namespace
}  // namespace q5::viewforms
