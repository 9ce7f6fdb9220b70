/*
 * Turns input on the spectrum picture, the energy scale strip and the five tool images into view
 * steps and redraws. ViewInput_Connect wires each present control's signals to the handlers here
 * and skips missing ones. A press sets gSpecMouseDown and stores its scale position in
 * mDownX/mDownY. Moves and the release pass both points to the view's rules, and the release
 * clears the flag. The gain buttons and the strip redraw only when their step reports a change;
 * zoom out and expand always redraw.
 */
#include "spectrum_view/forms/view_input.h"

#include <QEvent>
#include <QIcon>
#include <QPixmap>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "platform/ui/picture_box.h"
#include "program/globals.h"
#include "program/main_form.h"
#include "spectrum_view/forms/spectrum_drawing.h"
#include "spectrum_view/forms/view_controls.h"
#include "spectrum_view/zoom.h"

namespace q5::viewforms {

using namespace q5::core;

// The start point of the last left press in scale units. mDownX is shared: a left press on the
// energy strip overwrites it too.
float mDownX = 0.0f;
float mDownY = 0.0f;

namespace {

constexpr int kLeftButton = 1;
constexpr int kKeyPageUp = 33;
constexpr int kKeyPageDown = 34;
constexpr int kKeyHome = 36;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;
// The peak-identification bar keeps its left edge within this column and its top edge within the
// upper four fifths of the count range.
constexpr float kPkIdMaxLeft = 500.0f;
// The top is held at gPlotYMax / 5 or more; with gPlotYMax 1000 it is at least 200.
constexpr float kPkIdTopShare = 5.0f;
// Pixel positions beyond any screen are held here before they become integers.
constexpr double kFarPixels = 1.0e6;

ui::PictureBox* Spec() { return CurrentPicSpec(); }

// A coordinate as the 32-bit value the handlers keep; one that does not fit reads 0.
float Coordinate(double value) { return view::FiniteFloat(value).value_or(0.0f); }

// Non-finite values give 0, others are clamped to ±1e6 before rounding, so lround stays within
// int. It rounds half away from zero: 12.5 gives 13.
int PixelOf(double pixel) {
  if (!std::isfinite(pixel)) return 0;
  return static_cast<int>(std::lround(std::clamp(pixel, -kFarPixels, kFarPixels)));
}

// The peak-identification bar to (left, top) of the picture's scale.
void PkIdBar_Move(float left, float top) {
  const ViewControls* controls = CurrentViewControls();
  if (controls == nullptr || controls->PicSpec == nullptr || controls->PicPkId == nullptr) return;
  const ui::PictureBox& spec = *controls->PicSpec;
  // The bar sits inside PicSpec, so the scale position is turned into PicSpec's pixels for move.
  controls->PicPkId->move(PixelOf(spec.ScaleToPixelX(left)), PixelOf(spec.ScaleToPixelY(top)));
}

// Shows an image's pressed picture while any mouse button is down on it, its released one after.
class ToolImageLook : public QObject {
 public:
  // Parented to the button, the filter is destroyed with it.
  ToolImageLook(QToolButton* image, const QPixmap& released, const QPixmap& pressed)
      : QObject(image), image_(image), released_(released), pressed_(pressed) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: image_->setIcon(QIcon(pressed_)); break;
      case QEvent::MouseButtonRelease: image_->setIcon(QIcon(released_)); break;
      default: break;
    }
    // Never consumes the event, so the button still receives its presses and clicks.
    return QObject::eventFilter(watched, event);
  }

 private:
  QToolButton* image_;
  QPixmap released_;
  QPixmap pressed_;
};

void ConnectToolImage(const ViewControls& controls, QToolButton* image, void (*click)(), int released) {
  if (image == nullptr) return;
  QObject::connect(image, &QToolButton::clicked, image, [click] { click(); });
  const QPixmap* up = controls.ZImg1[static_cast<std::size_t>(released)];
  const QPixmap* down = controls.ZImg1[static_cast<std::size_t>(released + 1)];
  // The pressed picture is the one after the released one: Sp2Up passes 4 and uses 4 and 5.
  // Without either picture, the click still works with no picture swap.
  if (up != nullptr && down != nullptr) image->installEventFilter(new ToolImageLook(image, *up, *down));
}

}  // namespace

// Each call adds another set of connections, so a second call makes every handler run twice.
void ViewInput_Connect() {
  const ViewControls* controls = CurrentViewControls();
  if (controls == nullptr) return;
  if (ui::PictureBox* spec = controls->PicSpec) {
    QObject::connect(spec, &ui::PictureBox::MouseDown, spec, &PicSpec_MouseDown);
    QObject::connect(spec, &ui::PictureBox::MouseMove, spec, &PicSpec_MouseMove);
    QObject::connect(spec, &ui::PictureBox::MouseUp, spec, &PicSpec_MouseUp);
    QObject::connect(spec, &ui::PictureBox::KeyDown, spec, &PicSpec_KeyDown);
  }
  if (ui::PictureBox* strip = controls->PicScale) {
    QObject::connect(strip, &ui::PictureBox::MouseDown, strip, &PicScale_MouseDown);
    QObject::connect(strip, &ui::PictureBox::MouseUp, strip, &PicScale_MouseUp);
  }
  ConnectToolImage(*controls, controls->Sp0Home, &Sp0Home_Click, 0);
  ConnectToolImage(*controls, controls->Sp2Up, &Sp2Up_Click, 4);
  ConnectToolImage(*controls, controls->Sp3Down, &Sp3Down_Click, 6);
  ConnectToolImage(*controls, controls->Sp4Cmp, &Sp4Cmp_Click, 8);
  ConnectToolImage(*controls, controls->Sp5Exp, &Sp5Exp_Click, 10);
}

void PicSpec_MouseDown(int button, int shift, double x, double y) {
  // Set for any button, also in move mode; moves track only while it is set.
  gSpecMouseDown = true;
  // In move mode a press places the bar, with left at most 500, and restores the pointer without
  // recording a start point. The release then ends move mode.
  if (gPkIdMoveMode) {
    PkIdBar_Move(std::min(Coordinate(x), kPkIdMaxLeft), std::max(Coordinate(y), gPlotYMax / kPkIdTopShare));
    if (ui::PictureBox* spec = Spec()) spec->SetMousePointer(gSavedMousePointer);
    return;
  }
  // Other buttons leave the previous start point, and moves during such a press track against it.
  if (button == kLeftButton) {
    mDownX = Coordinate(x);
    mDownY = Coordinate(y);
  }
}

void PicSpec_MouseMove(int button, int shift, double x, double y) {
  if (gSpecMouseDown && !gPkIdMoveMode) PicSpec_Track(Coordinate(x), Coordinate(y));
}

void PicSpec_MouseUp(int button, int shift, double x, double y) {
  // Cleared before the final track, so the last redraw includes the grid, slot B and the cursor
  // readout that EdsSpect and ReDrawSpct leave out while a button is held.
  gSpecMouseDown = false;
  if (gPkIdMoveMode) {
    gPkIdMoveMode = false;
  } else if (button == kLeftButton) {
    PicSpec_Track(Coordinate(x), Coordinate(y));
  }
}

void PicSpec_Track(float x, float y) {
  switch (view::SpecTrack_Rule(x, y, mDownX, mDownY)) {
    case view::ViewChange::kNone: break;
    case view::ViewChange::kRedraw: ReDrawSpct(); break;
    case view::ViewChange::kCursorAndRedraw:
      // During a drag ReDrawSpct skips the readout, so this update is the only one until the
      // release.
      SpecCursor_Update();
      ReDrawSpct();
      break;
  }
}

void PicSpec_KeyDown(int keyCode, int shift) {
  switch (keyCode) {
    // Left and Right move the cursor and update only the readout, with no redraw; the other keys
    // act as the matching tool images, and shift is ignored.
    case kKeyLeft:
      if (view::CursorX_Left()) SpecCursor_Update();
      break;
    case kKeyRight:
      if (view::CursorX_Right()) SpecCursor_Update();
      break;
    case kKeyUp: Sp2Up_Click(); break;
    case kKeyDown: Sp3Down_Click(); break;
    case kKeyHome: Sp0Home_Click(); break;
    case kKeyPageUp: Sp5Exp_Click(); break;
    case kKeyPageDown: Sp4Cmp_Click(); break;
    default: break;
  }
}

void PicScale_MouseDown(int button, int shift, double x, double y) {
  if (button == kLeftButton) mDownX = Coordinate(x);
}

void PicScale_MouseUp(int button, int shift, double x, double y) {
  if (button != kLeftButton) return;
  if (view::ScaleStrip_Zoom(mDownX, Coordinate(x))) ReDrawSpct();
  // Focus returns to the picture whether or not the zoom changed, so the arrow keys reach
  // PicSpec_KeyDown again.
  if (ui::PictureBox* spec = Spec()) spec->setFocus();
}

void Sp0Home_Click() {
  // The reset redraws through the main window; without one the picture is drawn here.
  view::View_Home();
  if (CurrentMainForm() == nullptr) ReDrawSpct();
}

void Sp2Up_Click() {
  if (view::VertGain_Up()) ReDrawSpct();
}

void Sp3Down_Click() {
  if (view::VertGain_Down()) ReDrawSpct();
}

void Sp4Cmp_Click() {
  // Unlike the gain steps this redraws unconditionally, after Zoom_Out and then
  // SpecZoom_CalcStart.
  view::Zoom_Out();
  view::SpecZoom_CalcStart();
  ReDrawSpct();
}

void Sp5Exp_Click() {
  view::View_Expand();
  ReDrawSpct();
}

}  // namespace q5::viewforms
