// The user's handles on the spectrum view, driven one event at a time on the real main window: the
// mouse and the keys on the spectrum picture, the drag on the scale strip, the tool images, the
// peak-identification bar's move mode and the window's resize.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>
#include <string>

#include "platform/ui/mouse_pointer.h"
#include "program/library_binder.h"
#include "spectrum_library/counts.h"
#include "spectrum_view/forms/view_input.h"
#include "spectrum_view/view_text.h"
#include "spectrum_view/zoom.h"
#include "tests/spectrum_view/forms/view_fixture.h"

namespace q5::test {
namespace {

using namespace q5::core;

class ViewInputTest : public SpectrumViewTest {
 protected:
  void SetUp() override {
    SpectrumViewTest::SetUp();
    LoadLines(2048, 20.0, {{kIronKa, 1000.0}, {kCopperKa, 2000.0}, {kSilverKa, 3000.0}});
    view::View_Home();
  }

  static void Mouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
  void Click(QWidget* widget, QPointF at) {
    Mouse(widget, QEvent::MouseButtonPress, at);
    Mouse(widget, QEvent::MouseButtonRelease, at);
  }
  void Key(int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(window->PicSpec, &event);
  }

  // Pixel height of the spectrum in the column nearest an energy.
  int HeightAt(double energy) const {
    const QImage image = Spectrum();
    const int column = static_cast<int>(std::lround(PeakColumn(image, ColumnOf(energy), Colour(0))));
    return image.height() - TopRow(image, column, Colour(0));
  }

  // The energy (keV) the readout shows for the cursor.
  double ShownKeV() const { return std::atof(Panel("KEV").substr(4).c_str()); }
};

TEST_F(ViewInputTest, ClickPlacesTheCursorAndItsReadout) {
  const int h = window->PicSpec->height();
  Click(window->PicSpec, QPointF(300.5, h / 2.0));
  EXPECT_NEAR(gCursorX, 300.5, 1e-3);
  EXPECT_NEAR(window->CurLine->PixelStart().x(), 300.5, 1e-3);
  EXPECT_NEAR(window->CurLine->PixelEnd().x(), 300.5, 1e-3);
  const double energy = (gFirstChan + 300.5 * gChanPerPixel) * gAxisScale;  // eV at the column
  EXPECT_NEAR(ShownKeV(), energy / 1000.0, 0.00006);
  const double channel = energy / 20.0;
  EXPECT_NEAR(std::atof(Panel("Preset").substr(5).c_str()), channel, 0.0006);
  const int count = Q5_QUARNEX(PDZSpec)(0, static_cast<std::uint32_t>(channel) + 1);
  EXPECT_EQ(Panel("Counts"), "Cnt:" + std::to_string(count));
  EXPECT_FALSE(gSpecMouseDown);

  // A click on the base line does nothing.
  const std::string kev = Panel("KEV");
  viewforms::PicSpec_MouseDown(1, 0, 700.0, 0.0);
  viewforms::PicSpec_MouseUp(1, 0, 700.0, 0.0);
  EXPECT_NEAR(gCursorX, 300.5, 1e-3);
  EXPECT_EQ(Panel("KEV"), kev);
  // Only the left button's release places the cursor.
  Mouse(window->PicSpec, QEvent::MouseButtonPress, QPointF(600, h / 2.0), Qt::RightButton);
  EXPECT_TRUE(gSpecMouseDown);
  Mouse(window->PicSpec, QEvent::MouseButtonRelease, QPointF(600, h / 2.0), Qt::RightButton);
  EXPECT_FALSE(gSpecMouseDown);
  EXPECT_NEAR(gCursorX, 300.5, 1e-3);
}

TEST_F(ViewInputTest, KeysMoveTheCursorChangeTheGainAndZoom) {
  Click(window->PicSpec, QPointF(ColumnOf(kIronKa), 100));
  const float cursor = gCursorX;
  const double kev = ShownKeV();
  Key(Qt::Key_Left);
  EXPECT_FLOAT_EQ(gCursorX, cursor - 1.0f);
  EXPECT_NEAR(window->CurLine->PixelStart().x(), cursor - 1.0, 1e-3);
  EXPECT_NEAR(kev - ShownKeV(), gChanPerPixel * gAxisScale / 1000.0, 0.00011) << "one column less energy";
  Key(Qt::Key_Right);
  EXPECT_FLOAT_EQ(gCursorX, cursor);
  EXPECT_NEAR(ShownKeV(), kev, 0.00001);

  const int height = HeightAt(kIronKa);
  Key(Qt::Key_Up);
  EXPECT_EQ(gVertGain, 2.0f);
  EXPECT_NEAR(HeightAt(kIronKa), 2 * height, 2) << "the peaks double";
  Key(Qt::Key_Down);
  EXPECT_EQ(gVertGain, 1.0f);
  EXPECT_NEAR(HeightAt(kIronKa), height, 1);

  // Page Up zooms in about the cursor: iron stays under it; Page Down zooms back out.
  const float home = gZoomSpan;
  Key(Qt::Key_PageUp);
  EXPECT_EQ(gZoomSpan, 2.0f * home);
  EXPECT_NEAR(ColumnOf(kIronKa), gCursorX, 1.0);
  EXPECT_NEAR(PeakColumn(Spectrum(), gCursorX, Colour(0)), gCursorX, 1.5);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(gZoomSpan, home);
  // Home shows the whole range however far the view was zoomed.
  for (int i = 0; i < 5; ++i) Key(Qt::Key_PageUp);
  Key(Qt::Key_Up);
  Key(Qt::Key_Home);
  EXPECT_EQ(gZoomSpan, gZoomMin);
  EXPECT_EQ(gFirstChan, 0.0f);
  EXPECT_EQ(gVertGain, 1.0f);
  EXPECT_NEAR(PeakColumn(Spectrum(), ColumnOf(kSilverKa), Colour(0)), ColumnOf(kSilverKa), 1.0);
  // Other keys do nothing.
  const float zoom = gZoomSpan;
  Key(Qt::Key_A);
  Key(Qt::Key_End);
  EXPECT_EQ(gZoomSpan, zoom);
  EXPECT_EQ(gCursorX, window->CurLine->X1());
}

TEST_F(ViewInputTest, ToolImagesZoomAndChangeTheGainWithinTheirLimits) {
  const int height = HeightAt(kIronKa);
  window->Sp2Up->click();
  EXPECT_NEAR(HeightAt(kIronKa), 2 * height, 2);
  window->Sp3Down->click();
  EXPECT_NEAR(HeightAt(kIronKa), height, 1);
  for (int i = 0; i < 9; ++i) window->Sp2Up->click();
  EXPECT_EQ(gVertGain, 256.0f);
  for (int i = 0; i < 13; ++i) window->Sp3Down->click();
  EXPECT_EQ(gVertGain, 0.1f);

  const float home = gZoomSpan;
  window->Sp5Exp->click();
  window->Sp5Exp->click();
  EXPECT_EQ(gZoomSpan, 4.0f * home);
  window->Sp4Cmp->click();
  EXPECT_EQ(gZoomSpan, 2.0f * home);
  window->Sp0Home->click();
  EXPECT_EQ(gZoomSpan, home);
  EXPECT_EQ(gVertGain, 1.0f);
  EXPECT_EQ(gFirstChan, 0.0f);
}

TEST_F(ViewInputTest, ToolImagesShowTheirPressedPictureWhileAButtonIsDown) {
  const auto shows = [](QToolButton* image, const QPixmap& picture) {
    return image->icon().pixmap(picture.size()).toImage() == picture.toImage();
  };
  const struct {
    QToolButton* image;
    int released;
  } kImages[] = {
      {window->Sp0Home, 0}, {window->Sp2Up, 4}, {window->Sp3Down, 6}, {window->Sp4Cmp, 8}, {window->Sp5Exp, 10}};
  for (const auto& c : kImages) {
    SCOPED_TRACE(c.released);
    const QPixmap& released = window->ZImg1[static_cast<std::size_t>(c.released)];
    const QPixmap& pressed = window->ZImg1[static_cast<std::size_t>(c.released + 1)];
    ASSERT_FALSE(released.isNull());
    EXPECT_NE(released.toImage(), pressed.toImage());
    EXPECT_TRUE(shows(c.image, released));
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
      Mouse(c.image, QEvent::MouseButtonPress, QPointF(5, 5), button);
      EXPECT_TRUE(shows(c.image, pressed));
      Mouse(c.image, QEvent::MouseButtonRelease, QPointF(5, 5), button);
      EXPECT_TRUE(shows(c.image, released));
    }
  }
  EXPECT_TRUE(window->ZImg1[2].isNull());
  EXPECT_TRUE(window->ZImg1[3].isNull());
  // A right-button press does not click: the zoom stays.
  EXPECT_EQ(gZoomSpan, gZoomMin);
}

TEST_F(ViewInputTest, DragUpwardsRaisesTheGainAndSidewaysZoomsOrPans) {
  const int h = window->PicSpec->height();
  QWidget* spec = window->PicSpec;
  Mouse(spec, QEvent::MouseButtonPress, QPointF(500, h * 0.75));
  EXPECT_TRUE(gSpecMouseDown);
  const std::string kev = Panel("KEV");
  // Half way up from a quarter of the height: the count there is twice the press point's, so the
  // gain doubles. Every move multiplies again, in the count range of the redraw before it: up to
  // the top, which now stands for half the count it did, the gain doubles once more.
  Mouse(spec, QEvent::MouseMove, QPointF(500, h * 0.5));
  EXPECT_FLOAT_EQ(gVertGain, 2.0f);
  Mouse(spec, QEvent::MouseMove, QPointF(500, 0));
  EXPECT_FLOAT_EQ(gVertGain, 4.0f);
  EXPECT_EQ(Panel("KEV"), kev) << "the readout waits for the release";
  Mouse(spec, QEvent::MouseButtonRelease, QPointF(500, h * 0.5));
  EXPECT_FALSE(gSpecMouseDown);
  EXPECT_NEAR(gCursorX, 500.0, 1e-3) << "the release places the cursor";
  EXPECT_NE(Panel("KEV"), kev);

  // From position 0 a drag to the right zooms in and keeps the first position.
  const float home = gZoomSpan;
  Mouse(spec, QEvent::MouseButtonPress, QPointF(100, h * 0.5));
  Mouse(spec, QEvent::MouseMove, QPointF(900, h * 0.5));
  EXPECT_GT(gZoomSpan, home);
  EXPECT_EQ(gFirstChan, 0.0f);
  Mouse(spec, QEvent::MouseButtonRelease, QPointF(900, h * 0.5));

  // A view that starts further right pans sideways at the same zoom.
  window->Sp5Exp->click();
  window->Sp5Exp->click();
  const float zoom = gZoomSpan;
  const float first = gFirstChan;
  ASSERT_GT(first, 0.0f);
  Mouse(spec, QEvent::MouseButtonPress, QPointF(500, h * 0.5));
  Mouse(spec, QEvent::MouseMove, QPointF(400, h * 0.5));
  EXPECT_EQ(gZoomSpan, zoom);
  EXPECT_GT(gFirstChan, first) << "dragged left, the view moves to higher energies";
  Mouse(spec, QEvent::MouseButtonRelease, QPointF(400, h * 0.5));
}

TEST_F(ViewInputTest, ScaleStripDragZoomsToTheMarkedStretch) {
  window->activateWindow();
  QWidget* strip = window->PicScale;
  const float home = gZoomSpan;
  // A press and release at the strip's left edge: the view stays as it is.
  const float first = gFirstChan;
  Click(strip, QPointF(0, 5));
  EXPECT_EQ(gZoomSpan, home);
  EXPECT_EQ(gFirstChan, first);
  // Marking a stretch zooms in.
  Mouse(strip, QEvent::MouseButtonPress, QPointF(300, 5));
  Mouse(strip, QEvent::MouseButtonRelease, QPointF(500, 5));
  EXPECT_GT(gZoomSpan, home);
  EXPECT_EQ(QApplication::focusWidget(), window->PicSpec) << "the focus goes to the spectrum";
  // The right button leaves the strip alone.
  const float zoom = gZoomSpan;
  Mouse(strip, QEvent::MouseButtonPress, QPointF(10, 5), Qt::RightButton);
  Mouse(strip, QEvent::MouseButtonRelease, QPointF(900, 5), Qt::RightButton);
  EXPECT_EQ(gZoomSpan, zoom);
}

TEST_F(ViewInputTest, MoveModeMovesThePeakIdentificationBar) {
  gPkIdMoveMode = true;
  ASSERT_TRUE(window->PicSpec->SetMousePointer(ui::kVbSizePointer));
  const float cursor = gCursorX;
  // Far right and low: held at column 500 and a fifth of the count range.
  viewforms::PicSpec_MouseDown(1, 0, 800.0, gPlotYMax * 0.05);
  EXPECT_EQ(window->PicPkId->x(), 500);
  EXPECT_NEAR(window->PicPkId->y(), window->PicSpec->ScaleToPixelY(gPlotYMax / 5.0), 1.0);
  EXPECT_EQ(window->PicSpec->MousePointer(), gSavedMousePointer);
  viewforms::PicSpec_MouseDown(1, 0, 120.0, gPlotYMax * 0.9);
  EXPECT_EQ(window->PicPkId->x(), 120);
  EXPECT_NEAR(window->PicPkId->y(), window->PicSpec->ScaleToPixelY(gPlotYMax * 0.9), 1.0);
  viewforms::PicSpec_MouseMove(1, 0, 300.0, gPlotYMax * 0.9);
  viewforms::PicSpec_MouseUp(1, 0, 300.0, gPlotYMax * 0.9);
  EXPECT_FALSE(gPkIdMoveMode) << "the release ends the move mode";
  EXPECT_EQ(gCursorX, cursor) << "and places no cursor";
  EXPECT_EQ(gVertGain, 1.0f);
}

TEST_F(ViewInputTest, ResizeRedrawsTheWholeRangeAtTheNewWidth) {
  window->Sp5Exp->click();
  window->Sp5Exp->click();
  window->Sp2Up->click();
  const int oldWidth = window->PicSpec->width();
  const int oldHeight = window->PicSpec->height();
  window->resize(window->width() + 300, window->height() + 120);
  QApplication::processEvents();
  ASSERT_EQ(window->PicSpec->width(), oldWidth + 300);
  // All the new height, and the row the tube label no longer needs once it fits beside the buttons.
  ASSERT_GE(window->PicSpec->height(), oldHeight + 120);
  ASSERT_EQ(window->PicSpec->geometry().bottom() + 1, window->PicScale->y());
  EXPECT_EQ(gPicWidth, window->PicSpec->width());
  EXPECT_EQ(gZoomSpan, gZoomMin);
  EXPECT_EQ(gVertGain, 1.0f);
  EXPECT_EQ(gFirstChan, 0.0f);
  const QImage image = Spectrum();
  ASSERT_EQ(image.width(), oldWidth + 300);
  for (const double energy : {kIronKa, kCopperKa, kSilverKa})
    EXPECT_NEAR(PeakColumn(image, ColumnOf(energy), Colour(0)), ColumnOf(energy), 1.0) << energy;
  // The spectrum's base line runs on into the new columns, at the new bottom.
  EXPECT_GE(TopRow(image, oldWidth + 250, Colour(0)), image.height() - 3);
  // The whole range fills the width: its end at the last column.
  EXPECT_NEAR(ColumnOf(2048 * 20.0), image.width(), 1.0);
}

}  // namespace
}  // namespace q5::test
