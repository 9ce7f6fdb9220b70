#include "acquisition/forms/frm_test_len.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <utility>

#include "acquisition/acquisition_state.h"
#include "platform/ui/twips.h"

namespace q5::acqdialogs {

namespace {

constexpr char kTime[] = "txtboxTime";
constexpr char kNum[] = "txtboxNum";
constexpr char kFWHM[] = "txtFWHM";
constexpr char kOK[] = "OKButton";
constexpr char kCancel[] = "CancelButton";

}  // namespace

frmTestLen::frmTestLen() : controls_(*this, acq::TestLenControls()), rules_(controls_, *this) {
  setObjectName(acq::kTestLenName);
  setWindowTitle(acq::kTestLenCaption);
  setFixedSize(ui::FormTwipsToPixels(acq::kTestLenWidth), ui::FormTwipsToPixels(acq::kTestLenHeight));

  QWidget* frame = controls_.Widget(acq::kRunsBarFrame);
  vsNum = new QScrollBar(Qt::Vertical, frame);
  vsNum->setObjectName(acq::kRunsBarName);
  vsNum->setGeometry(ui::FormTwipsToPixels(acq::kRunsBarLeft), ui::FormTwipsToPixels(acq::kRunsBarTop),
                     ui::FormTwipsToPixels(acq::kRunsBarWidth), ui::FormTwipsToPixels(acq::kRunsBarHeight));
  // The highest count at the top end, where the toolkit's bars have their lowest value: the bar
  // holds the count negated, so that its arrows, trough, keys and wheel all raise the count upwards.
  // (An inverted appearance alone would leave the top arrow lowering it.)
  vsNum->setRange(-acq::kRunsMax, -acq::kRunsMin);
  vsNum->setValue(-acq::kRunsMin);
  vsNum->setSingleStep(1);
  vsNum->setPageStep(1);
  vsNum->setFocusPolicy(Qt::StrongFocus);
  vsNum->setEnabled(false);
  setTabOrder(controls_.Widget(kNum), vsNum);
  // The run count's field and bar stand in a frame of their own, below "Multiple Runs", with no
  // label beside them: a reader names them here.
  controls_.Widget(kNum)->setAccessibleName("Number of runs");
  vsNum->setAccessibleName("Number of runs");
  connections_.push_back(connect(vsNum, &QScrollBar::valueChanged, this, [this](int) {
    const std::function<void()> handler = runsBarHandler_;
    if (handler) handler();
  }));

  const std::pair<const char*, void (acq::TestLen::*)()> changes[] = {
      {kTime, &acq::TestLen::txtboxTime_Change},
      {kNum, &acq::TestLen::txtboxNum_Change},
      {kFWHM, &acq::TestLen::txtFWHM_Change},
  };
  for (const auto& [name, change] : changes) {
    auto* field = controls_.As<QLineEdit>(name);
    connections_.push_back(
        connect(field, &QLineEdit::textChanged, this, [this, change](const QString&) { (rules_.*change)(); }));
  }

  // OK answers Enter; a button with the focus answers it itself.
  for (const char* name : {kOK, kCancel}) controls_.As<QPushButton>(name)->setAutoDefault(true);
  controls_.As<QPushButton>(kOK)->setDefault(true);

  checks_.Add(controls_.Widget(kTime), [this](bool& cancel) { rules_.txtboxTime_Validate(cancel); });
  checks_.Add(controls_.Widget(kNum), [this](bool& cancel) { rules_.txtboxNum_Validate(cancel); });
  checks_.Add(controls_.Widget(kFWHM), [this](bool& cancel) { rules_.txtFWHM_Validate(cancel); });
  // Cancel discards whatever the field holds.
  checks_.SetExempt(controls_.Widget(kCancel));
  checks_.WatchControls();
}

frmTestLen::~frmTestLen() {
  // The widgets go after this object: nothing of theirs may reach it any more.
  for (const QMetaObject::Connection& c : connections_) disconnect(c);
}

void frmTestLen::Form_QueryUnload(bool& cancel) { checks_.SetClosing(); }

void frmTestLen::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    controls_.Click(kCancel);
    return;
  }
  ui::ModalForm::keyPressEvent(event);
}

int frmTestLen::RunsBarValue() const { return -vsNum->value(); }

void frmTestLen::SetRunsBarValue(int value) { vsNum->setValue(-value); }

bool frmTestLen::RunsBarEnabled() const { return !vsNum->testAttribute(Qt::WA_ForceDisabled); }

void frmTestLen::SetRunsBarEnabled(bool enabled) { vsNum->setEnabled(enabled); }

void frmTestLen::SetRunsBarHandler(std::function<void()> handler) { runsBarHandler_ = std::move(handler); }

void frmTestLen::SetFocus(const std::string& control) { controls_.Widget(control)->setFocus(Qt::OtherFocusReason); }

void frmTestLen::CaretToEnd(const std::string& control) { controls_.As<QLineEdit>(control)->end(false); }

void frmTestLen::Close() {
  checks_.SetClosing();
  Unload();
}

ui::FormSlot<frmTestLen>& frmTestLenForm() {
  return ui::SingleFormSlot<frmTestLen>(acq::kTestLenName, {}, &frmTestLen::Form_Unload);
}

void TestLen_InstallHooks(QWidget* owner) {
  acq::CurrentHooks().showTestLength = [owner = QPointer<QWidget>(owner)] {
    ui::FormSlot<frmTestLen>& slot = frmTestLenForm();
    // Hidden some other way than by its own buttons: unloaded all the same.
    ui::ShowModalThenUnload(slot, owner.data());
  };
}

}  // namespace q5::acqdialogs
