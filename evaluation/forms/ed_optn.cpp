#include "evaluation/forms/ed_optn.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <utility>

#include "evaluation/forms/eval_dialogs.h"
#include "platform/ui/twips.h"

namespace q5::evalforms {

using eval::EdOptnControls;
using eval::kEdOptnCaption;
using eval::kEdOptnHeight;
using eval::kEdOptnName;
using eval::kEdOptnWidth;
using eval::kLBetaListHeight;
using eval::kLBetaListLeft;
using eval::kLBetaListName;
using eval::kLBetaListTop;
using eval::kLBetaListWidth;

namespace {

constexpr char kOK[] = "CmdOpt(0)";
constexpr char kCancel[] = "CmdOpt(1)";

}  // namespace

EdOptn::EdOptn() : controls_(*this, EdOptnControls()), rules_(controls_, *this) {
  setObjectName(kEdOptnName);
  setWindowTitle(kEdOptnCaption);
  setFixedSize(ui::FormTwipsToPixels(kEdOptnWidth), ui::FormTwipsToPixels(kEdOptnHeight));

  listLBeta = new QListWidget(this);
  listLBeta->setObjectName(kLBetaListName);
  listLBeta->setGeometry(ui::FormTwipsToPixels(kLBetaListLeft), ui::FormTwipsToPixels(kLBetaListTop),
                         ui::FormTwipsToPixels(kLBetaListWidth), ui::FormTwipsToPixels(kLBetaListHeight));
  // One row, its entries side by side, each one chosen or not by a click of its own.
  listLBeta->setSelectionMode(QAbstractItemView::MultiSelection);
  listLBeta->setFlow(QListView::LeftToRight);
  listLBeta->setWrapping(false);
  listLBeta->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  listLBeta->setUniformItemSizes(true);
  listLBeta->setTextElideMode(Qt::ElideNone);
  // Named as the label above it ("L Beta selections"), whatever that label adds when unused.
  listLBeta->setAccessibleName(QString::fromStdString(controls_.Caption("ZLab1(0)")));
  // A selection changed by code runs the same handler as the user's.
  lBetaChain_ = connect(listLBeta, &QListWidget::itemSelectionChanged, this, [this] {
    const std::function<void()> handler = lBetaHandler_;
    if (handler) handler();
  });

  // OK answers Enter; a button with the focus answers it itself.
  for (const char* name : {kOK, kCancel}) controls_.As<QPushButton>(name)->setAutoDefault(true);
  controls_.As<QPushButton>(kOK)->setDefault(true);
}

EdOptn::~EdOptn() {
  // The list goes after this object: its last signals must not reach it.
  disconnect(lBetaChain_);
}

void EdOptn::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    controls_.Click(kCancel);
    return;
  }
  ui::ModalForm::keyPressEvent(event);
}

void EdOptn::LBeta_SetColumns(int columns) {
  if (columns <= 0) {
    listLBeta->setGridSize(QSize());
    return;
  }
  // The list's width shared out evenly among its columns.
  const int inner = std::max(listLBeta->width() - 2 * listLBeta->frameWidth(), columns);
  const int height = std::max(listLBeta->height() - 2 * listLBeta->frameWidth(), 1);
  listLBeta->setGridSize(QSize(inner / columns, height));
}

void EdOptn::LBeta_AddItem(const std::string& text) { listLBeta->addItem(QString::fromStdString(text)); }

int EdOptn::LBeta_Count() const { return listLBeta->count(); }

bool EdOptn::LBeta_Selected(int index) const {
  const QListWidgetItem* item = listLBeta->item(index);
  return item != nullptr && item->isSelected();
}

void EdOptn::LBeta_SetSelected(int index, bool selected) {
  if (QListWidgetItem* item = listLBeta->item(index)) item->setSelected(selected);
}

void EdOptn::SetLBetaHandler(std::function<void()> handler) { lBetaHandler_ = std::move(handler); }

void EdOptn::Close() { Unload(); }

ui::FormSlot<EdOptn>& EdOptnForm() { return ui::SingleFormSlot<EdOptn>(kEdOptnName); }

void EdOptn_ShowModal() {
  ui::FormSlot<EdOptn>& slot = EdOptnForm();
  // Each opening starts from the record and the switches as they are now.
  slot.Unload();
  // Hidden some other way than by its own buttons: unloaded all the same, nothing stored.
  ui::ShowModalThenUnload(slot, EvalWindowOwner());
}

}  // namespace q5::evalforms
