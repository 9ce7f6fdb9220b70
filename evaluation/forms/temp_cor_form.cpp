#include "evaluation/forms/temp_cor_form.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <span>

#include "platform/ui/twips.h"

namespace q5::evalforms {

namespace {

constexpr char kOK[] = "cmdOK";
constexpr char kCancel[] = "cmdCancel";

QString ToQt(const std::string& text) { return QString::fromStdString(text); }

// The design rows the control table builds: every control but the energy lists, which are
// drop-down lists made here.
std::span<const ui::ControlEntry> TableRows() {
  static const std::vector<ui::ControlEntry> rows = [] {
    std::vector<ui::ControlEntry> kept;
    for (const ui::ControlEntry& e : eval::FrmTempCorControls())
      if (e.kind != ui::ControlKind::kListBox) kept.push_back(e);
    return kept;
  }();
  return rows;
}

// The energy list a control name stands for, or -1.
int ListIndexOf(const std::string& control) {
  for (int i = 0; i < 4; ++i)
    if (control == ui::ControlName("cmbEnergy", i)) return i;
  return -1;
}

}  // namespace

TempCorForm::TempCorForm(QWidget* parent)
    : CalibrationForm(parent, TableRows(), eval::kFrmTempCorName, eval::kFrmTempCorCaption, eval::kFrmTempCorWidth,
                      eval::kFrmTempCorHeight, kCancel) {
  const std::span<const ui::ControlEntry> rows = eval::FrmTempCorControls();
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const ui::ControlEntry& e = rows[row];
    if (e.kind != ui::ControlKind::kListBox) continue;
    auto* list = new QComboBox(this);
    list->setObjectName(ToQt(ui::ControlName(e.name, e.index)));
    ui::NameForReader(*list, ToQt(ui::ReaderName(rows, row)));
    // Tab reaches it where its row stands in the design, after the control before it.
    if (const std::string before = row > 0 ? ui::ControlName(rows[row - 1].name, rows[row - 1].index) : "";
        Controls().Has(before)) {
      setTabOrder(Controls().Widget(before), list);
    }
    list->setEditable(false);
    list->setGeometry(ui::FormTwipsToPixels(e.left), ui::FormTwipsToPixels(e.top), ui::FormTwipsToPixels(e.width),
                      ui::FormTwipsToPixels(e.height));
    lists_[static_cast<std::size_t>(e.index)] = list;
    const int index = e.index;
    // The user's choice goes to the rules, which run the list's click when the choice is new.
    Keep(connect(list, &QComboBox::currentIndexChanged, this,
                 [this, index](int entry) { rules_.SetListIndex(index, entry); }));
  }
  WireRules(rules_, kOK);

  Controls().SetArrayHandler("cmdReadPDZ", [this](int index) { rules_.cmdReadPDZ_Click(index); });
  Controls().SetArrayHandler("cmdReadPeak", [this](int index) { rules_.cmdReadPeak_Click(index); });
  Controls().SetHandler(kOK, [this] { rules_.cmdOK_Click(); });
  Controls().SetHandler(kCancel, [this] { rules_.cmdCancel_Click(); });
}

QComboBox* TempCorForm::EnergyList(int index) const {
  return index >= 0 && index < 4 ? lists_[static_cast<std::size_t>(index)] : nullptr;
}

void TempCorForm::ShowList(int index) {
  QComboBox* list = lists_[static_cast<std::size_t>(index)];
  // The rules ran the list's click already.
  const QSignalBlocker blocker(list);
  const int count = rules_.ListCount(index);
  if (list->count() != count) {
    list->clear();
    for (int entry = 0; entry < count; ++entry)
      list->addItem(ToQt(rules_.List(index, entry)), rules_.ItemData(index, entry));
  }
  list->setCurrentIndex(rules_.ListIndex(index));
}

void TempCorForm::Show(const std::string& control) {
  if (const int list = ListIndexOf(control); list >= 0) {
    ShowList(list);
    return;
  }
  ShowFromRules(rules_, control);
}

ui::FormSlot<TempCorForm>& TempCorFormSlot() {
  return ui::SingleFormSlot<TempCorForm>(eval::kFrmTempCorName, {}, &TempCorForm::Form_Unload);
}

void FrmTempCor_ShowModeless() { TempCorFormSlot().Get().ShowOverMainWindow(); }

}  // namespace q5::evalforms
