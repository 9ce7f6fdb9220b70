/*
 * A panel docked in the main window's client area that lists a folder's PDZ files; a click on an
 * item loads that file. Dragging the caption moves the panel and dragging the grip sizes it. The
 * end of either drag, or the focus entering the panel, runs Form_Activate, which pulls the panel
 * back inside the main window. The geometry helpers work in screen twips: Host() records the
 * client area's screen origin in DockOffsetX/Y, and PlaceScreen subtracts that origin, so Host
 * must run before each PlaceScreen. Form_QueryUnload stores the place, the column widths and the
 * sort.
 */
#include "spectrum_view/forms/spc_preview.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTreeWidget>

#include <algorithm>

#include "platform/ui/list_view.h"
#include "platform/ui/menu_table.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/twips.h"
#include "program/globals.h"
#include "program/main_form.h"
#include "spectrum_view/forms/docked_panel.h"
#include "spectrum_view/forms/view_controls.h"

namespace q5::viewforms {

namespace {

using ui::PixelsToTwips;
using ui::TwipsToPixels;

constexpr char kCaption[] = "PDZ Preview";
constexpr int kCaptionHeightTwips = kPanelCaptionHeightTwips;
// Content size handed to the style, which may make the grip larger.
constexpr int kGripPixels = 13;
// Widths of the two columns until the stored ones are applied.
constexpr std::int32_t kDesignColumnWidth = 1500;

constexpr ui::MenuEntry kMenus[] = {
    {.name = "MPath", .caption = "&Path"},
    {.name = "MOk", .caption = "&OK"},
};

// The listed file an item stands for is kept with the item under this role.
constexpr int kFileIndexRole = Qt::UserRole;

// Keeps the order left, top, width, height.
view::PreviewBox TwipsBox(const QRect& pixels) {
  return {PixelsToTwips(pixels.x()), PixelsToTwips(pixels.y()), PixelsToTwips(pixels.width()),
          PixelsToTwips(pixels.height())};
}

// The panel itself or any of its descendants; null is never inside.
bool Inside(const QWidget* widget, const QWidget* panel) {
  return widget != nullptr && (widget == panel || panel->isAncestorOf(widget));
}

}  // namespace

// The caption strip: dragging it moves the panel; the end of the drag keeps the panel inside.
class SpcPreview::Caption : public QLabel {
 public:
  Caption(const QString& text, SpcPreview* panel) : QLabel(text, panel), panel_(panel) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // Other buttons get the label's own handling and start no drag.
    if (event->button() != Qt::LeftButton) {
      QLabel::mousePressEvent(event);
      return;
    }
    panel_->raise();
    // The focus enters the panel first, which may move it; the drag starts from where it stands.
    panel_->lstviewPDZ->setFocus(Qt::MouseFocusReason);
    dragging_ = true;
    // Global positions keep the offset right while the panel moves under the cursor.
    pressGlobal_ = event->globalPosition().toPoint();
    startPos_ = panel_->pos();
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!dragging_) return;
    panel_->move(startPos_ + (event->globalPosition().toPoint() - pressGlobal_));
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Releasing another button leaves the drag running.
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    dragging_ = false;
    event->accept();
    // The drag may have left the panel partly outside: activation pulls it back.
    panel_->Form_Activate();
  }

 private:
  SpcPreview* panel_;
  bool dragging_ = false;
  QPoint pressGlobal_;
  QPoint startPos_;
};

// The size grip at the lower right corner: dragging it sizes the panel; the end of the sizing keeps
// the panel inside.
class SpcPreview::Grip : public QWidget {
 public:
  explicit Grip(SpcPreview* panel) : QWidget(panel), panel_(panel) { setCursor(Qt::SizeFDiagCursor); }

  QSize sizeHint() const override {
    QStyleOption option;
    option.initFrom(this);
    // The style's size for a size grip, grown from 13 by 13 pixels.
    return style()->sizeFromContents(QStyle::CT_SizeGrip, &option, QSize(kGripPixels, kGripPixels), this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QStyleOptionSizeGrip option;
    option.initFrom(this);
    option.corner = Qt::BottomRightCorner;
    style()->drawControl(QStyle::CE_SizeGrip, &option, &painter, this);
  }
  void mousePressEvent(QMouseEvent* event) override {
    // Presses of other buttons are dropped without reaching the base class.
    if (event->button() != Qt::LeftButton) return;
    panel_->raise();
    panel_->lstviewPDZ->setFocus(Qt::MouseFocusReason);
    sizing_ = true;
    pressGlobal_ = event->globalPosition().toPoint();
    startSize_ = panel_->size();
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!sizing_) return;
    const QPoint by = event->globalPosition().toPoint() - pressGlobal_;
    // Neither side goes below 1 pixel: a panel 300 pixels wide dragged 400 to the left becomes 1
    // wide.
    panel_->resize(std::max(1, startSize_.width() + by.x()), std::max(1, startSize_.height() + by.y()));
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!sizing_ || event->button() != Qt::LeftButton) return;
    sizing_ = false;
    event->accept();
    // As after a move, the panel is pulled back inside.
    panel_->Form_Activate();
  }

 private:
  SpcPreview* panel_;
  bool sizing_ = false;
  QPoint pressGlobal_;
  QSize startSize_;
};

SpcPreview::SpcPreview(QWidget* parent) : QFrame(parent) {
  setObjectName("SpcPreview");
  DockedPanel_Style(*this, kCaption);

  caption_ = new Caption(kCaption, this);
  DockedPanel_StyleCaption(*this, *caption_);

  menuBar_ = new QMenuBar(this);
  menuBar_->setObjectName("SpcPreviewMenu");
  menuBar_->setNativeMenuBar(false);
  // The handlers go to the menus by name; the table owns the menu entries.
  menus_ = std::make_unique<ui::MenuTable>(*menuBar_, kMenus);
  menus_->SetHandler("MPath", [this] { MPath_Click(); });
  menus_->SetHandler("MOk", [this] { MOk_Click(); });

  lstviewPDZ = new ui::ListView(this);
  lstviewPDZ->setObjectName("lstviewPDZ");
  // The list takes the keys: a reader names it by the panel's caption.
  lstviewPDZ->View()->setAccessibleName(kCaption);
  // Column 1 is the file's text and column 2 its date, as RefreshPDZFiles fills them.
  lstviewPDZ->AddColumnHeader("Name", kDesignColumnWidth);
  lstviewPDZ->AddColumnHeader("Date", kDesignColumnWidth);
  connect(lstviewPDZ, &ui::ListView::ItemClick, this, [this](int index) { lstviewPDZ_ItemClick(index); });
  connect(lstviewPDZ, &ui::ListView::ColumnClick, this, [this](int column) { lstviewPDZ_ColumnClick(column); });

  grip_ = new Grip(this);
  grip_->setObjectName("SpcPreviewGrip");

  // A child window gets no activation of its own: the focus entering it stands for one.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* before, QWidget* now) {
    // Only a focus change coming from outside counts; moving between the list and the menu does
    // not run activation again.
    if (Inside(now, this) && !Inside(before, this)) Form_Activate();
  });

  const int frame = frameWidth();
  // The caption strip and the menu bar sit above the list, so they are added to the design height.
  const int chrome = TwipsToPixels(kCaptionHeightTwips) + menuBar_->sizeHint().height();
  resize(TwipsToPixels(view::kPreviewDesignWidth) + 2 * frame,
         TwipsToPixels(view::kPreviewDesignHeight) + chrome + 2 * frame);
}

SpcPreview::~SpcPreview() {
  // The children go after this part of the panel: their focus changes and events must not reach it.
  disconnect(qApp, nullptr, this, nullptr);
}

// Stacks the caption, the menu bar and the list, which takes the rest of the height. The grip sits
// in the lower right corner over the list; widths and heights are clamped at 0.
void SpcPreview::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  const int frame = frameWidth();
  const int inner = std::max(0, width() - 2 * frame);
  caption_->setGeometry(frame, frame, inner, TwipsToPixels(kCaptionHeightTwips));
  const int menuTop = caption_->geometry().bottom() + 1;
  menuBar_->setGeometry(frame, menuTop, inner, menuBar_->sizeHint().height());
  const int listTop = menuBar_->geometry().bottom() + 1;
  lstviewPDZ->setGeometry(frame, listTop, inner, std::max(0, height() - frame - listTop));
  const QSize grip = grip_->sizeHint();
  grip_->setGeometry(width() - frame - grip.width(), height() - frame - grip.height(), grip.width(), grip.height());
  // Keeps the grip above the list that it overlaps.
  grip_->raise();
}

QWidget* SpcPreview::CaptionStrip() const { return caption_; }

// Fields stay at their defaults when the main window, the parent or the tool strip is absent.
view::PreviewHost SpcPreview::Host() {
  view::PreviewHost host;
  const ViewControls* controls = CurrentViewControls();
  if (controls != nullptr && controls->mainWindow != nullptr)
    host.window = TwipsBox(controls->mainWindow->frameGeometry());
  if (const QWidget* client = parentWidget()) {
    const QPoint origin = client->mapToGlobal(QPoint(0, 0));
    host.clientLeft = PixelsToTwips(origin.x());
    host.clientTop = PixelsToTwips(origin.y());
  }
  if (controls != nullptr && controls->ZPictool != nullptr) {
    host.toolStripTop = PixelsToTwips(controls->ZPictool->y());
    host.toolStripHeight = PixelsToTwips(controls->ZPictool->height());
  }
  // Side effect that PlaceScreen depends on; Form_Load and Form_Activate call Host in the argument
  // of PlaceScreen, so it runs first.
  DockOffsetX = static_cast<float>(host.clientLeft);
  DockOffsetY = static_cast<float>(host.clientTop);
  return host;
}

view::PreviewBox SpcPreview::ScreenBox() const {
  const QPoint origin = mapToGlobal(QPoint(0, 0));
  return {PixelsToTwips(origin.x()), PixelsToTwips(origin.y()), PixelsToTwips(width()), PixelsToTwips(height())};
}

// Screen twips less the client origin give the place in the parent. For example, a left of 3000
// with DockOffsetX 1200 lands 1800 twips into the client. Negative sizes become 0.
void SpcPreview::PlaceScreen(const view::PreviewBox& box) {
  setGeometry(TwipsToPixels(box.left - DockOffsetX), TwipsToPixels(box.top - DockOffsetY),
              std::max(0, TwipsToPixels(box.width)), std::max(0, TwipsToPixels(box.height)));
}

void SpcPreview::Form_Load() {
  // The place comes first; listing the files may already load the current sample.
  PlaceScreen(view::PreviewGeometry_Open(Host(), PixelsToTwips(width())));
  folder_ = view::PreviewFolder_Open();
  RefreshPDZFiles();
  // A column whose width was never stored (the first open) shows its texts whole.
  const std::array<bool, 2> neverStored = {core::gPreviewColWidth[1] <= 0, core::gPreviewColWidth[2] <= 0};
  const std::array<std::int16_t, 2> widths = view::PreviewColumnWidths_Open();
  const std::array<int, 2> columns = {view::kPreviewColumnName, view::kPreviewColumnDate};
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::int32_t width =
        neverStored[i] ? std::max<std::int32_t>(widths[i], lstviewPDZ->FittingWidth(columns[i])) : widths[i];
    lstviewPDZ->SetColumnWidth(columns[i], width);
  }
  // The stored sort is restored, then applied to the list.
  sort_.Restore();
  ApplySort();
  raise();
}

void SpcPreview::Form_Activate() {
  PlaceScreen(view::PreviewGeometry_KeepInside(ScreenBox(), Host()));
  // The selected item is scrolled into view.
  lstviewPDZ->EnsureVisible(lstviewPDZ->SelectedItem());
}

void SpcPreview::Form_QueryUnload() {
  // Also the slot's unload hook, so closing through the slot stores these values too.
  view::PreviewGeometry_Store(ScreenBox(),
                              {static_cast<double>(lstviewPDZ->ColumnWidth(view::kPreviewColumnName)),
                               static_cast<double>(lstviewPDZ->ColumnWidth(view::kPreviewColumnDate))},
                              sort_);
}

void SpcPreview::RefreshPDZFiles() {
  // The list and the name table are cleared together, so the indexes kept on the items match
  // fileNames_.
  lstviewPDZ->ClearItems();
  fileNames_.clear();
  QTreeWidget* tree = lstviewPDZ->View();
  QTreeWidgetItem* current = nullptr;
  for (view::PdzListing& file : view::PdzFiles_List(folder_)) {
    // AddItem numbers items from 1, hence index - 1 for the tree.
    const int index = lstviewPDZ->AddItem(file.text, {file.date});
    QTreeWidgetItem* item = tree->topLevelItem(index - 1);
    // Sorting reorders the rows, so each item carries its own position in fileNames_.
    item->setData(0, kFileIndexRole, static_cast<int>(fileNames_.size()));
    fileNames_.push_back(std::move(file.fileName));
    // The current sample's file, by its exact name.
    if (file.text == core::gSampleName) current = item;
  }
  // Without a match nothing is selected and nothing is loaded.
  if (current == nullptr) return;
  const int index = tree->indexOfTopLevelItem(current) + 1;
  lstviewPDZ->SetSelectedItem(index);
  // Selecting the current sample's item loads that file again.
  lstviewPDZ_ItemClick(index);
  lstviewPDZ->EnsureVisible(lstviewPDZ->SelectedItem());
}

void SpcPreview::lstviewPDZ_ColumnClick(int column) {
  // A click that the sort state rejects changes nothing.
  if (!sort_.ColumnClick(column)) return;
  ApplySort();
}

void SpcPreview::lstviewPDZ_ItemClick(int index) {
  // Index is 1-based; 0 or a missing item does nothing.
  const QTreeWidgetItem* item = index >= 1 ? lstviewPDZ->View()->topLevelItem(index - 1) : nullptr;
  if (item == nullptr) return;
  bool valid = false;
  const int file = item->data(0, kFileIndexRole).toInt(&valid);
  // The file is found by the index stored on the item, not by the row; an index that is missing or
  // out of range is ignored.
  if (!valid || file < 0 || file >= static_cast<int>(fileNames_.size())) return;
  // Copies: the load runs the rest of the program, which may list the folder again.
  const std::string folder = folder_;
  const std::string name = fileNames_[static_cast<std::size_t>(file)];
  view::PreviewFile_Load(folder, name);
}

void SpcPreview::MPath_Click() {
  view::PreviewFolder_Choose(folder_);
  // The list is rebuilt from the folder as it stands after the choice.
  RefreshPDZFiles();
}

void SpcPreview::MOk_Click() {
  // A panel the slot does not hold is not unloaded by the slot: it stores its settings itself and
  // hides.
  if (SpcPreviewForm().Peek() == this) {
    SpcPreviewForm().Unload();
  } else {
    Form_QueryUnload();
    hide();
  }
  // Nothing of the panel is used from here on: it may be gone.
  if (core::MainForm* form = core::CurrentMainForm()) form->Refresh();
}

void SpcPreview::ApplySort() {
  const int column = sort_.Column();
  const std::int16_t order = sort_.Order();
  // The list is sorted by the sort column and order, then each column's arrow is set to match.
  lstviewPDZ->SetSortKey(column);
  lstviewPDZ->SetSortOrder(order);
  lstviewPDZ->SetSorted(true);
  // The sort column shows the down triangle for ascending, the up triangle for descending.
  for (int c = 0; c < lstviewPDZ->ColumnCount(); ++c) {
    lstviewPDZ->SetColumnSortArrow(c, c == column ? order : static_cast<std::int16_t>(ui::ListView::kNoArrow));
  }
  // Scrolls the selected item back into view after reordering.
  lstviewPDZ->EnsureVisible(lstviewPDZ->SelectedItem());
}

ui::FormSlot<SpcPreview>& SpcPreviewForm() {
  return ui::SingleFormSlot<SpcPreview>("SpcPreview", {}, &SpcPreview::Form_QueryUnload,
                                        [] { return std::make_unique<SpcPreview>(ViewDockParent()); });
}

void SpcPreview_Show() {
  // Creates the panel if the slot holds none.
  SpcPreview& panel = SpcPreviewForm().Get();
  panel.show();
  panel.raise();
  // Activation after showing keeps the panel inside the main window; the focus then goes to the
  // list.
  panel.Form_Activate();
  panel.lstviewPDZ->setFocus(Qt::OtherFocusReason);
}

void SpcPreview_StoreSettings() {
  // Creates no panel: only an existing one stores its settings.
  if (SpcPreview* panel = SpcPreviewForm().Peek()) panel->Form_QueryUnload();
}

}  // namespace q5::viewforms
