#include "spectrum_view/forms/ed_visl.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>

#include "platform/ui/mouse_pointer.h"
#include "platform/ui/twips.h"
#include "program/main_form.h"
#include "spectrum_view/forms/docked_panel.h"
#include "spectrum_view/forms/view_controls.h"
#include "spectrum_view/overlay.h"

namespace q5::viewforms {

namespace {

using ui::FormTwipsToPixels;
using ui::PixelsToTwips;

constexpr char kCaption[] = "Spectrum Overlay";
constexpr char kNormalizeOn[] = "&Normalize";
constexpr char kNormalizeOff[] = "NO &Normalize";
// The title strip that names the docked panel, above its client area.
constexpr int kCaptionHeightTwips = kPanelCaptionHeightTwips;

constexpr int kOverlayA = 0;
constexpr int kOverlayAB = 2;

void PlaceTwips(QWidget* w, int left, int top, int width, int height) {
  w->setGeometry(FormTwipsToPixels(left), FormTwipsToPixels(top), FormTwipsToPixels(width), FormTwipsToPixels(height));
}

int OverlayListIndex() {
  const core::MainForm* form = core::CurrentMainForm();
  return form != nullptr ? form->OverlayListIndex() : kOverlayA;
}

}  // namespace

EdVisl::EdVisl(QWidget* parent) : QFrame(parent) {
  setObjectName("EdVisl");
  DockedPanel_Style(*this, kCaption);

  const int frame = frameWidth();
  caption_ = new QLabel(kCaption, this);
  DockedPanel_StyleCaption(*this, *caption_);
  caption_->setGeometry(frame, frame, FormTwipsToPixels(kClientWidthTwips), FormTwipsToPixels(kCaptionHeightTwips));
  client_ = new QWidget(this);
  client_->setObjectName("EdVislClient");
  client_->setGeometry(frame, frame + caption_->height(), FormTwipsToPixels(kClientWidthTwips),
                       FormTwipsToPixels(kClientHeightTwips));
  resize(client_->width() + 2 * frame, client_->y() + client_->height() + frame);

  struct Design {
    bool mem;
    int index;
    const char* caption;
    int left, top, width, height;
  };
  static constexpr Design kButtons[] = {
      {false, 5, "-", 90, 15, 705, 300},
      {false, 4, "+", 900, 15, 705, 300},
      {true, 2, "&Move  A >> B", 90, 480, 1515, 330},
      {false, 3, "Clear &B", 900, 855, 705, 330},
      {false, 1, "&OK", 480, 1260, 750, 330},
      {true, 1, kNormalizeOn, 240, 1680, 1215, 330},
  };
  for (const Design& d : kButtons) {
    auto* button = new QPushButton(d.caption, client_);
    button->setObjectName(QString("%1(%2)").arg(d.mem ? "CmdMem" : "CmdPrst").arg(d.index));
    PlaceTwips(button, d.left, d.top, d.width, d.height);
    const int index = d.index;
    if (d.mem) {
      CmdMem[static_cast<std::size_t>(index)] = button;
      connect(button, &QPushButton::clicked, this, [this, index] { CmdMem_Click(index); });
    } else {
      CmdPrst[static_cast<std::size_t>(index)] = button;
      connect(button, &QPushButton::clicked, this, [this, index] { CmdPrst_Click(index); });
    }
  }
  // Escape closes the panel as its OK does, wherever in the main window the focus is: the panel
  // is no window of its own, so its keys are the window's while it shows.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, [this] { CmdPrst[1]->click(); });
}

void EdVisl::Form_Load() {
  const ViewControls* controls = CurrentViewControls();
  const double mainWidth =
      controls != nullptr && controls->mainWindow != nullptr ? PixelsToTwips(controls->mainWindow->width()) : 0.0;
  // Its offset from the main window's right edge is the panel's own, of the panel's scale.
  move(ui::TwipsToPixels(mainWidth) - FormTwipsToPixels(kRightOffsetTwips), ui::TwipsToPixels(kTopTwips));
  CmdMem[2]->setEnabled(OverlayListIndex() == kOverlayA);
  OverlayDisplay_Update();
  // Docked: a child of the main window's client area (made so), standing above the spectrum.
  raise();
}

void EdVisl::Form_Unload() { view::OverlayPanel_Leave(); }

void EdVisl::OverlayDisplay_Update() { view::OverlayDisplay_Update(); }

void EdVisl::OverlaySelector_Choose(int index) {
  // The selector's own signal reports only the user's choice, so setting it here runs no click;
  // the click runs once, here, also when the entry was already chosen.
  if (const ViewControls* controls = CurrentViewControls(); controls != nullptr && controls->comboboxOverLay) {
    controls->comboboxOverLay->setCurrentIndex(index);
  }
  view::comboboxOverLay_Click();
}

void EdVisl::CmdMem_Click(int index) {
  switch (index) {
    case 1:
      view::OverlayNormalize_Switch();
      CmdMem[1]->setText(core::gOverlayNormalize ? kNormalizeOff : kNormalizeOn);
      break;
    case 2:
      OverlaySelector_Choose(kOverlayAB);
      view::OverlaySpectrum_CopyAtoB();
      CmdMem[2]->setEnabled(false);
      break;
    default: break;
  }
}

void EdVisl::CmdPrst_Click(int index) {
  if (index >= 3 && index <= 5) {
    if (core::MainForm* form = core::CurrentMainForm()) form->SetMousePointer(ui::kVbHourglass);
  }
  switch (index) {
    case 1:
      if (EdVislForm().Peek() == this) {
        EdVislForm().Unload();
      } else {
        Form_Unload();
        hide();
      }
      break;
    case 3:
      CmdMem[2]->setEnabled(true);
      OverlaySelector_Choose(kOverlayA);
      view::OverlaySpectrumB_Clear();
      break;
    case 4: view::OverlaySpectrum_AddB(); break;
    case 5: view::OverlaySpectrum_SubtractB(); break;
    default: break;
  }
}

ui::FormSlot<EdVisl>& EdVislForm() {
  return ui::SingleFormSlot<EdVisl>("EdVisl", {}, &EdVisl::Form_Unload,
                                    [] { return std::make_unique<EdVisl>(ViewDockParent()); });
}

}  // namespace q5::viewforms
