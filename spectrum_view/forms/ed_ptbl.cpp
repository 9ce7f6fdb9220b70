#include "spectrum_view/forms/ed_ptbl.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/ui/picture_box.h"
#include "platform/ui/twips.h"
#include "platform/vbrt/rounding.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "program/spectrum_utils.h"
#include "program/variant_text.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_view/element_line_list.h"
#include "spectrum_view/forms/docked_panel.h"
#include "spectrum_view/forms/ed_roit.h"
#include "spectrum_view/forms/view_controls.h"
#include "spectrum_view/peak_id.h"
#include "spectrum_view/periodic_table_cells.h"
#include "spectrum_view/view_services.h"

namespace q5::viewforms {

using namespace q5::core;
using view::CellBlock;
using view::CellHit;
using view::PeriodicCell;
using view::PeriodicTable_Blocks;
using view::PeriodicTable_Cells;
using view::PeriodicTable_HitTest;

namespace {

using ui::TwipsToPixels;

constexpr char kCaption[] = "Select Elements";
// The caption strip that names the docked panel, above its client area.
constexpr int kCaptionHeightTwips = kPanelCaptionHeightTwips;

constexpr int kLeftButton = 1;
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
constexpr int kRightButton = 2;

constexpr std::int32_t kWhite = Rgb(255, 255, 255);
constexpr std::int32_t kGrey = Rgb(128, 128, 128);
constexpr std::int32_t kBlack = Rgb(0, 0, 0);
constexpr std::int32_t kPanelColor = Rgb(192, 192, 192);

// The symbols stand this many pixels right of and below their cell's corner.
constexpr double kSymbolInset = 2.0;
// The lightest element the panel's buttons add or step to (beryllium).
constexpr std::int16_t kLightestElement = 4;
// The line indexes of an element and the eighteen-line list a right click shows.

// Design twips in the panel's pixels at its scale, to the nearest.
int PanelPixels(double twips, double scale) {
  return static_cast<int>(std::lround(twips / ui::kTwipsPerPixel * scale));
}

void PlaceTwips(QWidget* w, double scale, int left, int top, int width, int height) {
  w->setGeometry(PanelPixels(left, scale), PanelPixels(top, scale), PanelPixels(width, scale),
                 PanelPixels(height, scale));
}

// The energy table's size; 0 while the library cannot be reached (a start-up that failed to find it
// still clears peak identification, and with it this panel, on its way out).
std::uint32_t TableEntries() { return LibraryAvailable(Library::Quarnex) ? Q5_QUARNEX(EnergyTable_TotalEntries)() : 0; }

std::string Symbol(std::int16_t z) {
  VARIANT text = Q5_QUARNEX(EnergyTable_Abrev)(static_cast<std::uint32_t>(z));
  std::string symbol = TakeVariantText(text);
  const auto first = symbol.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return symbol.substr(first, symbol.find_last_not_of(' ') - first + 1);
}

bool LineOfSeries(std::int16_t line, int series) {
  return line >= 0 && line <= view::kLastLineIndex && view::LineSeries_Of(line) == series;
}

// A cell's room for its symbol: the inset before it, and after it a free pixel and the grey inner
// edge (at W - 1 and H - 1).
constexpr double kSymbolRoomAfter = 2.0;

// The panel's pixels per design pixel: the forms' scale (the stand-in font against the design font,
// as the panel's letters measure against the design's), or more where a cell of that scale would
// not hold the widest symbol or the text's height with its insets and edges. Cells, controls and
// the panel grow by it together, so the design's arrangement holds.
double PanelScale(const ui::PictureBox& surface) {
  double widest = 0.0;
  for (const PeriodicCell& cell : PeriodicTable_Cells()) widest = std::max(widest, surface.TextWidth(cell.symbol));
  const double width = kSymbolInset + std::ceil(widest) + kSymbolRoomAfter;
  const double height = kSymbolInset + std::ceil(surface.TextHeight("W")) + kSymbolRoomAfter;
  const double scale = std::max({ui::FormScale(), width * ui::kTwipsPerPixel / EdPTbl::kCellWidthTwips,
                                 height * ui::kTwipsPerPixel / EdPTbl::kCellHeightTwips});
  return std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
}

// The least size of the dock since the panel's place began to count, while the panel is not made:
// kept inside each of those sizes in turn, it would have been pushed by the least of them alone.
class DockRoom : public QObject {
 public:
  explicit DockRoom(QWidget& dock) : QObject(&dock), least_(dock.size()) { dock.installEventFilter(this); }

  QSize Least() const { return least_; }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::Resize) {
      least_ = least_.boundedTo(static_cast<QWidget*>(watched)->size());
    }
    return false;
  }

 private:
  QSize least_;
};

QPointer<DockRoom> gDockRoom;

}  // namespace

EdPTbl::EdPTbl(QWidget* parent) : QFrame(parent) {
  setObjectName("EdPTbl");
  DockedPanel_Style(*this, kCaption);

  const int frame = frameWidth();
  caption_ = new QLabel(kCaption, this);
  DockedPanel_StyleCaption(*this, *caption_);
  surface_ = new ui::PictureBox(this);
  surface_->setObjectName("EdPTblSurface");
  surface_->SetScaleMode(ui::PictureBox::kPixels);
  // The surface takes the element keys: a reader names it by what it shows.
  surface_->setAccessibleName("Periodic table");
  scale_ = PanelScale(*surface_);
  caption_->setGeometry(frame, frame, PanelPixels(kClientWidthTwips, scale_), PanelPixels(kCaptionHeightTwips, scale_));
  surface_->setGeometry(frame, frame + caption_->height(), PanelPixels(kClientWidthTwips, scale_),
                        PanelPixels(kClientHeightTwips, scale_));
  surface_->SetBackColor(kPanelColor);
  resize(surface_->width() + 2 * frame, surface_->y() + surface_->height() + frame);

  LabName = new QLabel(surface_);
  LabName->setObjectName("LabName");
  PlaceTwips(LabName, scale_, 780, 120, 975, 225);

  static constexpr const char* kSeries[] = {"K", "L", "M"};
  static constexpr int kOptionLeft[] = {1830, 2370, 2910};
  for (int i = 0; i < 3; ++i) {
    auto* option = new QRadioButton(kSeries[i], surface_);
    option->setObjectName(QString("OptKLM(%1)").arg(i));
    PlaceTwips(option, scale_, kOptionLeft[i], 120, 465, 195);
    OptKLM[static_cast<std::size_t>(i)] = option;
    connect(option, &QRadioButton::clicked, this, [this, i] { OptKLM_Click(i); });
  }
  OptKLM[0]->setChecked(true);

  struct Design {
    const char* caption;
    int left, top, width, height;
  };
  static constexpr Design kButtons[] = {
      {"&Clear All", 855, 405, 825, 285},
      {"&Add", 1755, 405, 600, 285},
      {"Z-", 2430, 405, 375, 285},
      {"Z+", 2880, 405, 375, 285},
  };
  for (int i = 0; i < 4; ++i) {
    const Design& d = kButtons[i];
    auto* button = new QPushButton(d.caption, surface_);
    button->setObjectName(QString("CmdPkID(%1)").arg(i));
    PlaceTwips(button, scale_, d.left, d.top, d.width, d.height);
    CmdPkID[static_cast<std::size_t>(i)] = button;
    connect(button, &QPushButton::clicked, this, [this, i] { CmdPkID_Click(i); });
  }
  cmdOK = new QPushButton("&OK", surface_);
  cmdOK->setObjectName("cmdOK");
  PlaceTwips(cmdOK, scale_, 210, 1740, 615, 300);
  connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });

  connect(surface_, &ui::PictureBox::MouseDown, this,
          [this](int button, int shift, double x, double y) { Form_MouseDown(button, shift, x, y); });
  connect(surface_, &ui::PictureBox::MouseUp, this,
          [this](int button, int shift, double x, double y) { Form_MouseUp(button, shift, x, y); });
  // The keys the panel's controls leave reach its surface.
  connect(surface_, &ui::PictureBox::KeyDown, this, [this](int keyCode, int) { Form_Key(keyCode); });
  // Docked in the main window's client area: kept inside it when that changes size.
  if (parent != nullptr) parent->installEventFilter(this);
}

void EdPTbl::Form_Load() {
  surface_->SetScaleMode(ui::PictureBox::kPixels);
  // Whole pixels, so that the drawn borders and the hit test's whole-number divisions agree; a
  // rounded size still holds what the scale was chosen for, as that room is a whole number too.
  cellWidth_ = vbrt::RoundHalfEven(kCellWidthTwips / ui::kTwipsPerPixel * scale_);
  cellHeight_ = vbrt::RoundHalfEven(kCellHeightTwips / ui::kTwipsPerPixel * scale_);
  pressed_ = 0;
  move(TwipsToPixels(kLeftTwips), TwipsToPixels(kTopTwips));
  // Made later than its place began to count: where it would stand had it been made then.
  if (gDockRoom != nullptr && gDockRoom->parent() == parentWidget()) KeepInside(gDockRoom->Least());
  delete gDockRoom;
  KeepInside();
  Form_Paint();
}

void EdPTbl::Form_Paint() {
  ui::PictureBox& s = *surface_;
  const ui::PictureBox::PaintHold hold(s);
  s.SetScaleMode(ui::PictureBox::kPixels);
  s.Cls();
  const double w = cellWidth_;
  const double h = cellHeight_;
  const std::uint32_t entries = TableEntries();
  for (const CellBlock& block : PeriodicTable_Blocks()) {
    const double left = block.Left(w);
    const double top = vbrt::RoundHalfEven(block.Top(h));
    const double right = left + block.columns * w;
    const double bottom = top + block.rows * h;
    for (int r = 0; r <= block.rows; ++r) {
      const double y = top + r * h;
      s.Line(left, y + 1.0, right, y + 1.0, kWhite);
      if (r < block.rows) s.Line(left, y + h - 1.0, right, y + h - 1.0, kGrey);
      s.Line(left, y, right, y, kBlack);
    }
    for (int c = 0; c <= block.columns; ++c) {
      const double x = left + c * w;
      s.Line(x + 1.0, top, x + 1.0, bottom, kWhite);
      if (c < block.columns) s.Line(x + w - 1.0, top, x + w - 1.0, bottom, kGrey);
      s.Line(x, top, x, bottom, kBlack);
    }
    s.SetForeColor(kBlack);
    for (int r = 0; r < block.rows; ++r) {
      for (int c = 0; c < block.columns; ++c) {
        const std::int16_t z = block.ZAt(r, c);
        // Elements beyond the loaded energy table keep an empty cell.
        if (z < 1 || static_cast<std::uint32_t>(z) > entries) continue;
        s.SetCurrentX(left + kSymbolInset + c * w);
        s.SetCurrentY(top + kSymbolInset + r * h);
        s.Print(Symbol(z), true);
      }
    }
  }
}

void EdPTbl::Cell_DrawPressed(double cx, double cy) {
  ui::PictureBox& s = *surface_;
  const double w = cellWidth_;
  const double h = cellHeight_;
  s.Line(cx + 1, cy + 1, cx + w, cy + 1, kGrey);
  s.Line(cx + 1, cy + h - 1, cx + w, cy + h - 1, kWhite);
  s.Line(cx + 1, cy + 2, cx + 1, cy + h - 1, kGrey);
  s.Line(cx + w - 1, cy + 2, cx + w - 1, cy + h - 1, kWhite);
}

void EdPTbl::Cell_DrawRaised(double cx, double cy) {
  ui::PictureBox& s = *surface_;
  const double w = cellWidth_;
  const double h = cellHeight_;
  s.Line(cx + 1, cy + 1, cx + w - 1, cy + 1, kWhite);
  s.Line(cx + 2, cy + h - 1, cx + w, cy + h - 1, kGrey);
  s.Line(cx + 1, cy + 2, cx + 1, cy + h - 1, kWhite);
  s.Line(cx + w - 1, cy + 2, cx + w - 1, cy + h - 1, kGrey);
}

void EdPTbl::Form_MouseDown(int button, int shift, double x, double y) {
  const std::optional<CellHit> hit = PeriodicTable_HitTest(x, y, cellWidth_, cellHeight_);
  if (!hit) return;
  Cell_DrawPressed(hit->left, hit->top);
  pressedX_ = hit->left;
  pressedY_ = hit->top;
  pressed_ = 1;
  if (button == kLeftButton) {
    // A cell beyond the energy table is stored all the same; the step shows nothing for it.
    gCurrentLine[1].Z = hit->z;
    std::int16_t step = 0;
    view::PeakID_StepLine(step);
  } else if (button == kRightButton && hit->z >= 1 && static_cast<std::uint32_t>(hit->z) <= TableEntries()) {
    ElementList_ShowIntensities(hit->z);
    // The release happened inside the modal table.
    Form_MouseUp(button, shift, x, y);
  }
}

void EdPTbl::ElementList_ShowIntensities(std::int16_t z) {
  // The pressed cell shows while the table is open.
  surface_->repaint();
  view::ElementList_ShowElement(z, [] { EdRoiT_ShowModal(); });
}

void EdPTbl::Form_MouseUp(int button, int shift, double x, double y) {
  if (pressed_ != 1) return;
  Cell_DrawRaised(pressedX_, pressedY_);
  pressed_ = 0;
}

int EdPTbl::SelectedOption() const {
  for (int i = 0; i < 3; ++i) {
    if (OptKLM[static_cast<std::size_t>(i)]->isChecked()) return i;
  }
  return -1;
}

void EdPTbl::OptKLM_Click(int index) { OptKLM_Apply(index, false); }

void EdPTbl::OptKLM_Apply(int index, bool keepLineOfSeries) {
  if (index < 0 || index > 2) return;
  gLineSeries = static_cast<std::int16_t>(index);
  // Chosen by the user, the series starts at its first line. Selected from code for a name, a
  // current line of that series stays as it is, so a typed "FeLb" keeps its Lb1.
  std::int16_t& line = gCurrentLine[1].Line;
  if (!keepLineOfSeries || !LineOfSeries(line, index)) line = view::LineSeries_FirstLine(gLineSeries);
  std::int16_t step = 0;
  view::PeakID_StepLine(step);
}

void EdPTbl::OptKLM_Select(int index) {
  if (SelectedOption() == index) return;
  // The option's signal reports only the user's click; its click runs here, once.
  OptKLM[static_cast<std::size_t>(index)]->setChecked(true);
  OptKLM_Apply(index, true);
}

void EdPTbl::CmdPkID_Click(int index) {
  const std::int32_t z = gCurrentLine[1].Z;
  const auto inTable = [](std::int32_t v) {
    return v >= kLightestElement && static_cast<std::uint32_t>(v) <= TableEntries();
  };
  std::int16_t step = 0;
  switch (index) {
    case 0: view::PeakID_Clear(1); break;
    case 1:
      if (inTable(z)) view::PeakID_AddLine();
      break;
    case 2:
      if (inTable(z - 1)) {
        step = -1;
        view::PeakID_StepLine(step);
      }
      break;
    case 3:
      if (inTable(z + 1)) {
        step = 1;
        view::PeakID_StepLine(step);
      }
      break;
    default: break;
  }
}

void EdPTbl::cmdOK_Click() {
  if (QWidget* main = ViewOwner()) {
    main->activateWindow();
    main->setFocus();
  }
  hide();
}

void EdPTbl::Form_Unload() {
  gShowRoiWindows = false;
  const MainForm* form = CurrentMainForm();
  gPeakIDOn = form != nullptr && form->PkIdBarVisible();
}

void EdPTbl::UpdateElementName_AtomicNumber(const std::string& strText) {
  int series = 0;
  if (strText.size() >= 3) {
    if (strText[2] == 'M') {
      series = 2;
    } else if (strText[2] == 'L') {
      series = 1;
    }
  }
  gLineSeries = static_cast<std::int16_t>(series);
  OptKLM_Select(series);
  view::TxtPkId_SetText(strText);
  LabName->setText(strText.empty() ? QString()
                                   : QString::fromStdString(strText + " - " + std::to_string(gCurrentLine[1].Z)));
}

void EdPTbl::KeepInside() {
  if (const QWidget* dock = parentWidget()) KeepInside(dock->size());
}

void EdPTbl::KeepInside(QSize room) {
  const int x = std::max(0, std::min(this->x(), room.width() - width()));
  const int y = std::max(0, std::min(this->y(), room.height() - height()));
  if (x != this->x() || y != this->y()) move(x, y);
}

bool EdPTbl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) KeepInside();
  return QFrame::eventFilter(watched, event);
}

void EdPTbl::Form_Key(int keyCode) {
  if (keyCode == kKeyEscape) {
    cmdOK_Click();
  } else if (keyCode == kKeyEnter) {
    // A focused button takes Enter as its click; anywhere else Enter is "&OK".
    auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
    if (button != nullptr && isAncestorOf(button)) {
      button->click();
    } else {
      cmdOK_Click();
    }
  }
}

ui::FormSlot<EdPTbl>& EdPTblForm() {
  return ui::SingleFormSlot<EdPTbl>("EdPTbl", {}, &EdPTbl::Form_Unload,
                                    [] { return std::make_unique<EdPTbl>(ViewDockParent()); });
}

void EdPTbl_PlaceFromNow() {
  QWidget* dock = ViewDockParent();
  if (dock == nullptr || EdPTblForm().IsLoaded()) return;
  delete gDockRoom;
  gDockRoom = new DockRoom(*dock);
}

void EdPTbl_Show() {
  EdPTbl& panel = EdPTblForm().Get();
  // The symbols follow the energy table in force.
  panel.Form_Paint();
  panel.show();
  panel.raise();
  panel.KeepInside();
}

void EdPTbl_Hide() {
  if (EdPTbl* panel = EdPTblForm().Peek()) panel->hide();
}

bool EdPTbl_Visible() {
  const EdPTbl* panel = EdPTblForm().Peek();
  return panel != nullptr && !panel->isHidden();
}

void EdPTbl_Unload() { EdPTblForm().Unload(); }

void UpdateElementName_AtomicNumber(const std::string& name) {
  EdPTblForm().Get().UpdateElementName_AtomicNumber(name);
}

}  // namespace q5::viewforms
