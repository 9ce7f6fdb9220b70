// Forms that exist once: loaded hidden on first use, one instance until unloaded, unloaded the most
// recently loaded first at shut-down.
#include "platform/ui/form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/qt_app_test.h"

namespace q5::ui {
namespace {

class ShellForm : public test::QtAppTest {
 protected:
};

// A form with a load action of its own, counting what happens to it.
struct CountingForm : QWidget {
  // Shared by every instance because each load makes a new widget; each test resets it before
  // counting.
  static inline int loads = 0;
  void Form_Load() {
    ++loads;
    // Records whether the widget was already shown when its own load ran; the test expects false,
    // because the slot loads forms hidden.
    visibleDuringLoad = isVisible();
  }
  // Starts true so that a Form_Load that never ran also fails the hidden-during-load check.
  bool visibleDuringLoad = true;
};

TEST_F(ShellForm, FirstUseLoadsHiddenOnceAndUnloadDestroys) {
  CountingForm::loads = 0;
  FormSlot<CountingForm> slot("frmCounting");
  EXPECT_FALSE(slot.IsLoaded());
  EXPECT_EQ(slot.Peek(), nullptr);

  CountingForm& first = slot.Get();
  EXPECT_TRUE(slot.IsLoaded());
  EXPECT_EQ(CountingForm::loads, 1);
  EXPECT_FALSE(first.visibleDuringLoad);
  EXPECT_TRUE(first.isHidden());
  EXPECT_EQ(&slot.Get(), &first) << "a second use reaches the same window";
  EXPECT_EQ(CountingForm::loads, 1);
  EXPECT_TRUE(FormRegistry::Instance().IsLoaded(&slot));

  // QPointer turns null when the widget is destroyed, so the test can detect the deletion without
  // touching freed memory.
  QPointer<QWidget> watch(&first);
  slot.Unload();
  EXPECT_FALSE(slot.IsLoaded());
  // Contrast with the event-loop test at the end of this file, where the same Unload only
  // schedules the deletion.
  EXPECT_TRUE(watch.isNull()) << "without an event loop the window goes at once";
  EXPECT_FALSE(FormRegistry::Instance().IsLoaded(&slot));
  slot.Unload();  // unloading an unloaded form does nothing

  slot.Get();
  EXPECT_EQ(CountingForm::loads, 2) << "using it again loads a fresh one";
}

// A form of its own type, so that no other test shares its single slot.
struct SingleForm : QWidget {
  // Static and shared across tests, so the test clears it before recording.
  static inline std::vector<std::string> events;
  void Form_Load() { events.push_back("load"); }
};

TEST_F(ShellForm, SingleFormSlotIsOneSlotPerFormMadeByTheFirstCall) {
  SingleForm::events.clear();
  // The first call for a form type creates the slot. The second call returns that same slot, and
  // its name and unload action are ignored, as the checks below show.
  FormSlot<SingleForm>& slot =
      SingleFormSlot<SingleForm>("frmSingle", {}, [](SingleForm&) { SingleForm::events.push_back("first unload"); });
  FormSlot<SingleForm>& again =
      SingleFormSlot<SingleForm>("frmOther", {}, [](SingleForm&) { SingleForm::events.push_back("second unload"); });
  EXPECT_EQ(&again, &slot);
  EXPECT_EQ(slot.Name(), "frmSingle");

  SingleForm& form = slot.Get();
  EXPECT_EQ(&again.Get(), &form);
  again.Unload();
  // No load action was given ({}), so the form's own Form_Load ran; the unload action is the one
  // from the first call.
  EXPECT_EQ(SingleForm::events, (std::vector<std::string>{"load", "first unload"}))
      << "the form's own load runs without a load action; the first call's unload action stays";
}

TEST_F(ShellForm, LoadAndUnloadActionsAndFactory) {
  std::vector<std::string> log;
  // The arguments are name, load action, unload action and factory; the slot builds its widget
  // with the factory, so the load action already sees the name it set.
  FormSlot<QWidget> slot(
      "frmActions", [&](QWidget& w) { log.push_back("load " + w.objectName().toStdString()); },
      [&](QWidget& w) { log.push_back("unload " + w.objectName().toStdString()); },
      [] {
        auto w = std::make_unique<QWidget>();
        w->setObjectName("made");
        return w;
      });
  slot.Get();
  slot.Unload();
  EXPECT_EQ(log, (std::vector<std::string>{"load made", "unload made"}));
}

TEST_F(ShellForm, LoadActionMayUseTheFormItself) {
  // The lambda is built before the slot exists, so it reaches the slot through this pointer, set
  // just after construction.
  FormSlot<QWidget>* self = nullptr;
  QWidget* seen = nullptr;
  FormSlot<QWidget> slot("frmSelf", [&](QWidget&) { seen = &self->Get(); });
  self = &slot;
  QWidget& form = slot.Get();
  // Calling Get from inside the load action returns the form being loaded rather than starting a
  // second load.
  EXPECT_EQ(seen, &form);
}

TEST_F(ShellForm, FailedLoadLeavesNothingLoaded) {
  QPointer<QWidget> made;
  // The action captures the widget and then throws, so the test can check that the half-loaded
  // widget was destroyed and never registered.
  FormSlot<QWidget> slot("frmBroken", [&](QWidget& w) {
    made = &w;
    throw std::runtime_error("load failed");
  });
  EXPECT_THROW(slot.Get(), std::runtime_error);
  EXPECT_FALSE(slot.IsLoaded());
  EXPECT_TRUE(made.isNull());
  EXPECT_FALSE(FormRegistry::Instance().IsLoaded(&slot));
  // This also needs every slot from earlier tests to be unloaded by now.
  EXPECT_TRUE(FormRegistry::Instance().Loaded().empty());
}

TEST_F(ShellForm, UnloadAllExceptKeepsMainAndGoesNewestFirst) {
  std::vector<std::string> unloaded;
  auto unloadLog = [&](QWidget& w) { unloaded.push_back(w.objectName().toStdString()); };
  // Makes a factory per name; it captures the string literal's pointer, which lives for the whole
  // program.
  auto named = [](const char* name) {
    return [name] {
      auto w = std::make_unique<QWidget>();
      w->setObjectName(name);
      return w;
    };
  };
  FormSlot<QWidget> main("QvPilot", {}, unloadLog, named("QvPilot"));
  FormSlot<QWidget> b("frmB", {}, unloadLog, named("frmB"));
  FormSlot<QWidget> c("frmC", {}, unloadLog, named("frmC"));
  FormSlot<QWidget> d("frmD", {}, unloadLog, named("frmD"));

  QWidget& mainForm = main.Get();
  b.Get();
  c.Get();
  b.Unload();
  // Loading b again moves it after c in load order.
  b.Get();  // loaded again: now the newest
  // A form that its owner destroyed is simply no longer loaded.
  delete &d.Get();
  EXPECT_FALSE(d.IsLoaded());
  unloaded.clear();

  std::vector<std::string> order;
  for (FormSlotBase* s : FormRegistry::Instance().Loaded()) order.push_back(s->Name());
  // The registry lists slots oldest load first, and d is absent once its widget was deleted.
  EXPECT_EQ(order, (std::vector<std::string>{"QvPilot", "frmC", "frmB"}));

  FormRegistry::Instance().UnloadAllExcept(&mainForm);
  // Unloading runs newest first, skips the form passed in, and runs no unload action for d, whose
  // widget is already gone.
  EXPECT_EQ(unloaded, (std::vector<std::string>{"frmB", "frmC"}));
  EXPECT_TRUE(main.IsLoaded());
  EXPECT_FALSE(b.IsLoaded());
  EXPECT_FALSE(c.IsLoaded());
}

TEST_F(ShellForm, UnloadFromInsideTheEventLoopWaitsForTheLoop) {
  // A form unloading itself from its own click must outlive the click.
  FormSlot<QWidget> slot("frmSelfUnload");
  QPointer<QWidget> watch(&slot.Get());
  bool aliveRightAfterUnload = false;
  QEventLoop loop;
  // With zero delay and the loop as context, the lambda runs once loop.exec is running, so Unload
  // is called from inside an event loop.
  QTimer::singleShot(0, &loop, [&] {
    slot.Unload();
    // Inside a loop the slot reports unloaded at once, but the widget is only scheduled for
    // deletion.
    aliveRightAfterUnload = !watch.isNull();
    loop.quit();
  });
  loop.exec();
  EXPECT_TRUE(aliveRightAfterUnload);
  EXPECT_FALSE(slot.IsLoaded());
  // Processes the posted deferred deletions here, which finally destroys the widget.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watch.isNull());
}

}  // namespace
}  // namespace q5::ui
