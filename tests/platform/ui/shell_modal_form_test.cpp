// Modal forms over the main window: the show returns when the form is hidden or unloaded, timers
// keep running meanwhile, Form_Activate runs once per show, the close box asks the form first; and
// the test script that drives a modal form from inside its loop.
#include "platform/ui/modal_form.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPointer>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/control_table.h"
#include "platform/ui/form.h"
#include "platform/ui/timer.h"
#include "tests/support/modal_script.h"
#include "tests/support/qt_app_test.h"

namespace q5::ui {
namespace {

// clang-format off
const ControlEntry kBoxes[] = {
    {.kind = ControlKind::kCheckBox, .name = "chkTrigger", .caption = "PC Trigger", .left = 120, .top = 120, .width = 1500, .height = 255},
};
// clang-format on

// A form that records its events; its close box hides it instead of unloading when asked to.
class RecordingForm : public ModalForm {
 public:
  // Builds the control table on the form itself; the object name is what the script's Expect
  // matches.
  RecordingForm() : controls(*this, kBoxes) { setObjectName("frmRecording"); }
  // These two are not overrides: they run only through the slot's load and unload actions in the
  // fixture.
  void Form_Load() { events.push_back("load"); }
  void Form_Unload() { events.push_back("unload"); }

  // Static so that events survive across instances and reloads; SetUp clears it before each test.
  static inline std::vector<std::string> events;
  static inline bool hideOnClose = false;
  ControlTable controls;

 protected:
  void Form_Activate() override { events.push_back("activate"); }
  // Setting cancel keeps the form loaded; the hide then ends the modal show, leaving the form
  // loaded and hidden.
  void Form_QueryUnload(bool& cancel) override {
    events.push_back("query unload");
    if (hideOnClose) {
      cancel = true;
      hide();
    }
  }
};

class ModalFormTest : public test::QtAppTest {
 protected:
  // Resets the shared static state and shows the owner, so each form is shown over a visible main
  // window.
  void SetUp() override {
    RecordingForm::events.clear();
    RecordingForm::hideOnClose = false;
    owner.show();
  }

  QMainWindow owner;
  // Routes the slot's load and unload to the form's own recording methods, so events lists them in
  // order.
  FormSlot<RecordingForm> slot{"frmRecording", [](RecordingForm& f) { f.Form_Load(); },
                               [](RecordingForm& f) { f.Form_Unload(); }};
};

TEST_F(ModalFormTest, ShowRunsOverTheOwnerWithTimersAndReturnsWhenHidden) {
  // A timer of the main window keeps ticking while the form is shown.
  VbTimer mainTimer("CpsTime1", 5, true, &owner);
  int ticks = 0;
  // ticks counts handler calls from the owner's timer; it can only grow during the show if timers
  // keep running in the modal loop.
  mainTimer.SetHandler([&] { ++ticks; });

  test::ModalScript script;
  // The steps run in order inside the modal loop: check the shown state, wait, check the timer,
  // and then hide, which makes ShowModal return.
  script.Expect("frmRecording")
      .Check([&](QWidget& form) {
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), &form);
        EXPECT_EQ(form.parentWidget(), &owner);
        EXPECT_TRUE(static_cast<ModalForm&>(form).ShownModally());
      })
      .Wait(60)
      .Check([&](QWidget&) { EXPECT_GT(ticks, 0); })
      .Then([](ModalForm& form) { form.hide(); });
  ShowModal(slot, &owner);

  EXPECT_EQ(script.shows(), 1);
  EXPECT_TRUE(slot.IsLoaded()) << "a hidden form stays loaded";
  EXPECT_FALSE(slot.Get().ShownModally());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // Hiding ends the show without unloading, so no "unload" is recorded.
  EXPECT_EQ(RecordingForm::events, (std::vector<std::string>{"load", "activate"}));
}

TEST_F(ModalFormTest, ShowModalThenUnloadUnloadsAFormHiddenSomeOtherWay) {
  test::ModalScript script;
  script.Expect("frmRecording").Then([](ModalForm& form) { form.hide(); });
  // The script only hides the form; ShowModalThenUnload unloads it after the show returns.
  ShowModalThenUnload(slot, &owner);

  EXPECT_EQ(script.shows(), 1);
  EXPECT_FALSE(slot.IsLoaded());
  EXPECT_EQ(RecordingForm::events, (std::vector<std::string>{"load", "activate", "unload"}));
}

TEST_F(ModalFormTest, ShowModalThenUnloadLeavesAFormLoadedAfreshDuringTheShow) {
  test::ModalScript script;
  // The form unloads itself, and something it ran loads the form again before the show returns.
  script.Expect("frmRecording").Then([this](ModalForm& form) {
    form.Unload();
    slot.Get();
  });
  ShowModalThenUnload(slot, &owner);

  // ShowModalThenUnload unloads only the instance it showed, so the instance loaded during the
  // show stays loaded.
  EXPECT_TRUE(slot.IsLoaded()) << "the form loaded afresh was not the one shown";
  EXPECT_EQ(RecordingForm::events, (std::vector<std::string>{"load", "activate", "unload", "load"}));
}

TEST_F(ModalFormTest, ActivateRunsOncePerShowNeverOnWindowActivation) {
  test::ModalScript script;
  script.Expect("frmRecording")
      .Then([](ModalForm& form) {
        // The user comes back from another application, twice.
        for (int i = 0; i < 2; ++i) {
          QEvent deactivate(QEvent::WindowDeactivate);
          // The activation events are sent synchronously to the shown form; none of them adds
          // another "activate".
          QApplication::sendEvent(&form, &deactivate);
          QEvent activate(QEvent::WindowActivate);
          QApplication::sendEvent(&form, &activate);
        }
        form.activateWindow();
      })
      .Then([](ModalForm& form) { form.hide(); });
  // A second Expect is queued for the second show. The first show's hide leaves the form loaded,
  // so the second show reuses it and only one "load" appears.
  script.Expect("frmRecording").Then([](ModalForm& form) { form.hide(); });
  ShowModal(slot, &owner);
  ShowModal(slot, &owner);
  EXPECT_EQ(RecordingForm::events, (std::vector<std::string>{"load", "activate", "activate"}));
}

TEST_F(ModalFormTest, CloseBoxUnloadsUnlessTheFormCancels) {
  {
    test::ModalScript script;
    RecordingForm::hideOnClose = true;
    // CloseBox acts like the window's close box, which first asks Form_QueryUnload.
    script.Expect("frmRecording").CloseBox();
    ShowModal(slot, &owner);
    EXPECT_TRUE(slot.IsLoaded());
    EXPECT_TRUE(slot.Get().isHidden());
    EXPECT_EQ(RecordingForm::events, (std::vector<std::string>{"load", "activate", "query unload"}));
  }
  {
    test::ModalScript script;
    RecordingForm::hideOnClose = false;
    // The form is still loaded from the first block, so this show records no "load".
    RecordingForm::events.clear();
    script.Expect("frmRecording").CloseBox();
    ShowModal(slot, &owner);
    EXPECT_FALSE(slot.IsLoaded());
    EXPECT_EQ(RecordingForm::events, (std::vector<std::string>{"activate", "query unload", "unload"}));
  }
  // The next show loads a fresh form.
  test::ModalScript script;
  // The previous block unloaded the form, so this show loads a new one, and this step unloads it
  // from inside the show.
  script.Expect("frmRecording").Then([](ModalForm& form) { form.Unload(); });
  RecordingForm::events.clear();
  ShowModal(slot, &owner);
  EXPECT_EQ(RecordingForm::events, (std::vector<std::string>{"load", "activate", "unload"}));
  EXPECT_FALSE(slot.IsLoaded());
}

TEST_F(ModalFormTest, EscapeClosesNothing) {
  test::ModalScript script;
  script.Expect("frmRecording")
      .Then([](ModalForm& form) {
        // The key press is sent straight to the form; the next step checks that it is still
        // visible.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&form, &escape);
      })
      .Check([](QWidget& form) { EXPECT_TRUE(form.isVisible()); })
      .Then([](ModalForm& form) { form.hide(); });
  ShowModal(slot, &owner);
  EXPECT_EQ(script.shows(), 1);
}

TEST_F(ModalFormTest, StepsFindControlsByNameAndChangesRunTheirChains) {
  int clicks = 0;
  // Get loads the form before the show, so the handler is attached to the same instance the show
  // uses.
  slot.Get().controls.SetHandler("chkTrigger", [&] { ++clicks; });
  test::ModalScript script;
  // Click toggles the check box to checked and runs its handler chain once, which the count after
  // the show confirms.
  script.Expect("frmRecording").Click("chkTrigger").Check([](QWidget& form) {
    EXPECT_EQ(test::FindControl<QCheckBox>(form, "chkTrigger")->checkState(), Qt::Checked);
  });
  script.Then([](ModalForm& form) { form.hide(); });
  ShowModal(slot, &owner);
  EXPECT_EQ(clicks, 1);
}

// Three script failures, each a non-fatal test failure. A form still visible after its last step
// fails, and the script hides it so the show returns. A show with no Expect left fails. An Expect
// never reached fails when the script leaves its scope.
TEST_F(ModalFormTest, AFormStillShownAfterItsScriptFailsTheTestAndTheShowReturns) {
  EXPECT_NONFATAL_FAILURE(
      {
        test::ModalScript script;
        script.Expect("frmRecording").Check([](QWidget&) {});
        ShowModal(slot, &owner);
      },
      "still shown after its script");
  EXPECT_TRUE(slot.Get().isHidden());
  EXPECT_NONFATAL_FAILURE(
      {
        test::ModalScript script;
        ShowModal(slot, &owner);
      },
      "expects no further form");
  EXPECT_NONFATAL_FAILURE(
      {
        test::ModalScript script;
        script.Expect("frmOther");
      },
      "was never shown");
}

TEST_F(ModalFormTest, UnscriptedShowWhereNobodySeesItReturnsAtOnce) {
  // Saves the variable so it can be restored at the end; unsetting it makes this show go
  // unanswered.
  const std::string mode = std::getenv("Q5KORU_UNSCRIPTED_BOX") ? std::getenv("Q5KORU_UNSCRIPTED_BOX") : "";
  ::unsetenv("Q5KORU_UNSCRIPTED_BOX");  // this test shows a form nobody answers on purpose
  // Captures stderr to compare the single line ShowModal writes when it returns without showing
  // the form.
  testing::internal::CaptureStderr();
  ShowModal(slot, &owner);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "modal form frmRecording (no display): not shown\n");
  EXPECT_TRUE(slot.Get().isHidden());
  EXPECT_FALSE(slot.Get().ShownModally());
  // Restores only a non-empty value; a variable that was set but empty stays unset.
  if (!mode.empty()) ::setenv("Q5KORU_UNSCRIPTED_BOX", mode.c_str(), 1);
}

TEST_F(ModalFormTest, AFormAlreadyShownCannotBeShownModally) {
  RecordingForm& form = slot.Get();
  form.show();
  // Showing a form that is already visible throws std::logic_error and leaves the form shown.
  EXPECT_THROW(form.ShowModal(&owner), std::logic_error);
  EXPECT_TRUE(form.isVisible());
  test::ModalScript script;
  script.Expect("frmRecording").Then([&](ModalForm& shown) {
    // Calling ShowModal again on a form already inside its own modal show also throws.
    EXPECT_THROW(shown.ShowModal(&owner), std::logic_error);
    shown.hide();
  });
  // Hidden again first, so the scripted show below can proceed.
  form.hide();
  ShowModal(slot, &owner);
}

}  // namespace
}  // namespace q5::ui
