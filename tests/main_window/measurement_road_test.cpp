// A newcomer's road through a measurement, on the real main window under the offscreen platform,
// against the simulated instrument on COM1 and in virtual time: connect, a timed test chosen in the
// test-length dialog and saved through the save dialog, the run ending by itself, and the program,
// started again, opening with that run's spectrum. The same first steps walk with the keyboard alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/acquisition_state.h"
#include "acquisition/packet_poll.h"
#include "app_setup/startup_steps.h"
#include "main_window/qv_pilot.h"
#include "main_window/startup.h"
#include "platform/ui/timer.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/program_name.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/pdz_file.h"
#include "tests/instrument_link/link_fixture.h"
#include "tests/support/modal_script.h"
#include "tests/support/program_folder.h"
#include "tests/support/program_test.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_dir.h"

namespace q5::app {
using namespace q5::core;
namespace {

using setup::ProgramEnded;

// A button's access key presses it as the toolkit's animated click, which lets go a moment later.
constexpr int kAnimatedClickMs = 2000;

// Lets the window's events run where the program pumps them (DoEvents), ticks the window's other
// timers that have fallen due meanwhile, as Qt's loop would, and runs the test's hand once.
class RoadPump final : public win32::EventPump {
 public:
  explicit RoadPump(ui::VirtualTimers& timers, win32::VirtualClock& clock) : timers_(timers), clock_(clock) {}
  void Pump() override {
    QCoreApplication::processEvents();
    if (hand && when && when()) {
      auto run = std::move(hand);
      hand = nullptr;
      run();
    }
    timers_.AdvanceTo(clock_.TickMs());
  }
  std::function<bool()> when;
  std::function<void()> hand;

 private:
  ui::VirtualTimers& timers_;
  win32::VirtualClock& clock_;
};

class MeasurementRoad : public test::ProgramTest {
 protected:
  void SetUp() override {
    folder.emplace();
    // The instrument sends a packet every 2 s, so the sum it keeps can start afresh once the
    // program has dropped the first packet of the run, before the second is on its way.
    test::UseSimulator("held=yes,period=2000", 1);
    win32::SetClock(&clock);
    timers.emplace(clock);
    pump.emplace(*timers, clock);
    win32::SetEventPump(&*pump);
  }
  void TearDown() override {
    Program_Stop(form);
    win32::SetEventPump(nullptr);
    pump.reset();
    timers.reset();
    win32::SetClock(nullptr);
    ::unsetenv("Q5KORU_COM1");
  }

  void Start() { form = Program_Start(""); }
  void ShutDown() {
    bool openError = false;
    EXPECT_THROW(CloseShutDown(*form, openError), ProgramEnded);
    Program_Stop(form);
  }
  // Runs the window's timers until `done` holds, at most `limitMs` of virtual time.
  void RunUntil(const std::function<bool()>& done, std::int64_t limitMs) {
    const std::int64_t end = clock.TickMs() + limitMs;
    while (!done() && clock.TickMs() < end) {
      if (!timers->RunUntilNextTick()) break;
      QCoreApplication::processEvents();
    }
  }

  // A key pressed as the window system gives it: to the window with the keys, through its shortcuts.
  static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
    QApplication::processEvents();
  }
  static QWidget* Focused() { return QApplication::focusWidget(); }
  static std::string NameOf(const QWidget* w) { return w != nullptr ? w->objectName().toStdString() : "(none)"; }

  std::optional<test::ProgramFolderCopy> folder;
  test::ScriptedUi ui;
  test::TempDir data;
  win32::VirtualClock clock{std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 56)};
  std::optional<ui::VirtualTimers> timers;
  std::optional<RoadPump> pump;
  std::unique_ptr<QvPilot> form;
};

TEST_F(MeasurementRoad, TimedTestFromTheWindowIsSavedAndOpensAgainAtTheNextStart) {
  Start();
  ASSERT_TRUE(form->imgNotConnected->isVisibleTo(form.get()));

  // Connect: the hourglass, then the connected image, the tube label and the Start button.
  form->imgNotConnected->click();
  EXPECT_TRUE(form->imgConnected->isVisibleTo(form.get()));
  EXPECT_TRUE(form->cmdStart->isVisibleTo(form.get()));
  EXPECT_NE(form->DLab1->text().toStdString().find("kV"), std::string::npos) << form->DLab1->text().toStdString();
  EXPECT_TRUE(gConnected);
  ASSERT_FALSE(ui.pointer().history().empty());

  // Timed Assays: 10 s, PDZ saved automatically, the name given in the save dialog.
  test::ModalScript script;
  script.Expect("frmTestLen")
      .Then([](ui::ModalForm& dialog) {
        if (auto* time = test::FindControl<QLineEdit>(dialog, "txtboxTime")) time->setText("10");
        for (const char* box : {"ckPdz", "ckAuto"}) {
          if (auto* check = test::FindControl<QCheckBox>(dialog, box); check && !check->isChecked()) check->click();
        }
      })
      .Click("OKButton");
  const std::string saved = data.file("Run7.pdz");
  ui.dialogs().ExpectFileDialog("Save File", saved);
  pump->when = [] { return acq::Packets().firstDropped >= 1; };
  pump->hand = [] { sim::InstrumentOnPort(1)->clearSentCounts(); };
  form->Menus().Action("MsTimed")->trigger();

  ASSERT_TRUE(form->cmdStop->isVisibleTo(form.get()));
  const std::int64_t started = clock.TickMs();
  RunUntil([this] { return form->cmdStop->isHidden(); }, 60000);

  // The run stopped by itself after 10 s of virtual time and the file is where the user said.
  EXPECT_TRUE(form->cmdStop->isHidden());
  EXPECT_TRUE(form->cmdStart->isVisibleTo(form.get()));
  EXPECT_LT(clock.TickMs() - started, 14000);
  ASSERT_TRUE(std::filesystem::exists(saved));
  EXPECT_EQ(acq::Packets().firstDropped, 1);

  // Its counts are exactly what the instrument sent after the dropped first packet.
  const std::vector<std::uint64_t> sent = sim::InstrumentOnPort(1)->sentCountsSum();
  ASSERT_EQ(Q5_QUARNEX(ReadPDZFile)(1, saved.c_str()), 0u);
  std::vector<std::uint64_t> file;
  for (std::uint32_t channel = 1; channel <= 2048; ++channel) {
    file.push_back(static_cast<std::uint32_t>(Q5_QUARNEX(PDZSpec)(1, channel)));
  }
  std::vector<std::uint64_t> expected = sent;
  expected.resize(file.size(), 0);
  EXPECT_EQ(file, expected);
  const float duration = Q5_QUARNEX(PDZDurationTime)(1);
  EXPECT_GE(duration, 10.0f);
  EXPECT_LT(duration, 12.0f);

  // Started again, the program opens with that run as the last sample.
  ShutDown();
  gDataFolder.clear();
  gSampleName.clear();
  Start();
  EXPECT_EQ(gSampleName, "Run7");
  EXPECT_TRUE(gPdzLoaded);
  EXPECT_EQ(static_cast<std::uint32_t>(Q5_QUARNEX(PDZSpec)(0, 1000)), file[999]);
}

// The first steps without a mouse: Tab reaches the red disc and the space bar connects, the keys
// staying on the disc; Alt+S starts and stops; Alt alone takes the keys to the menu bar, the arrows
// lead to Timed, and Enter opens "Timed Assays...", whose run ends by itself.
TEST_F(MeasurementRoad, TheFirstStepsWalkWithTheKeyboardAlone) {
  Start();
  form->show();
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  QApplication::processEvents();

  for (int i = 0; i < 20 && Focused() != form->imgNotConnected; ++i) Key(Qt::Key_Tab);
  ASSERT_EQ(Focused(), form->imgNotConnected);
  Key(Qt::Key_Space);
  ASSERT_TRUE(gConnected);
  EXPECT_TRUE(form->imgConnected->isVisibleTo(form.get()));
  EXPECT_EQ(Focused(), form->imgConnected) << "the keys stay where the disc is";

  Key(Qt::Key_S, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !form->cmdStop->isHidden(); }, kAnimatedClickMs)) << "Alt+S starts";
  RunUntil([] { return acq::Packets().taken >= 1; }, 10000);
  EXPECT_GE(acq::Packets().taken, 1);
  Key(Qt::Key_S, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([this] { return form->cmdStop->isHidden(); }, kAnimatedClickMs)) << "Alt+S stops";
  EXPECT_FALSE(form->cmdStart->isHidden());

  // In the test-length window the keys begin at the test time, its text selected: typed over, then Tab to "PDZ" and on
  // to "Autosave", the space bar ticking each that is clear, and Enter is OK.
  test::ModalScript script;
  script.Expect("frmTestLen").Then([](ui::ModalForm& dialog) {
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();
    ASSERT_EQ(NameOf(Focused()), "txtboxTime");
    QTest::keyClicks(Focused(), "10");
    EXPECT_EQ(qobject_cast<QLineEdit*>(Focused())->text(), "10");
    for (const char* box : {"ckPdz", "ckAuto"}) {
      for (int i = 0; i < 12 && NameOf(Focused()) != box; ++i) Key(Qt::Key_Tab);
      auto* check = qobject_cast<QCheckBox*>(Focused());
      ASSERT_EQ(NameOf(check), box);
      if (!check->isChecked()) Key(Qt::Key_Space);
      EXPECT_TRUE(check->isChecked()) << box;
    }
    Key(Qt::Key_Return);
  });
  const std::string saved = data.file("Keys.pdz");
  ui.dialogs().ExpectFileDialog("Save File", saved);
  Key(Qt::Key_Alt);
  QMenuBar* bar = form->menuBar();
  const QAction* timed = form->Menus().Action("mnTimedAssay");
  for (int i = 0; i < 12 && bar->activeAction() != timed; ++i) Key(Qt::Key_Right);
  ASSERT_EQ(bar->activeAction(), timed);
  Key(Qt::Key_Down);
  Key(Qt::Key_Return);
  ASSERT_FALSE(form->cmdStop->isHidden()) << "the timed run started";
  RunUntil([this] { return form->cmdStop->isHidden(); }, 60000);
  EXPECT_TRUE(form->cmdStop->isHidden());
  EXPECT_TRUE(std::filesystem::exists(saved));
  EXPECT_EQ(gTestTimeSec, 10);
}

}  // namespace
}  // namespace q5::app
