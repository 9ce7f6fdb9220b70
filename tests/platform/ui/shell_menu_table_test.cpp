// Menus from one table: names, places, captions with access keys, separators, states, check marks
// that only the program sets, and refused tables.
#include "platform/ui/menu_table.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/ui/control_table.h"
#include "platform/ui/dialogs.h"
#include "platform/win32/clock.h"
#include "tests/support/qt_app_test.h"

namespace q5::ui {
namespace {

class ShellMenuTable : public test::QtAppTest {
 protected:
  QMenuBar bar_;
};

constexpr MenuEntry kTable[] = {
    {.name = "M1File", .caption = "&File"},
    {.name = "MnFile", .caption = "&Open...", .parent = "M1File", .index = 0},
    {.name = "MnFile", .caption = "Spc Pre&view...", .parent = "M1File", .index = 2, .visible = false},
    {.name = "ZBar3", .caption = "-", .parent = "M1File"},
    {.name = "MsCal", .caption = "Calibration...", .parent = "M1File"},
    {.name = "MnEnergyCal", .caption = "Energy...", .parent = "MsCal"},
    {.name = "MuDisp", .caption = "D&isplay && Color...", .parent = "M1File", .enabled = false},
    {.name = "M1PeakID", .caption = "&ID"},
    {.name = "MBaud", .caption = "&Baud"},
    {.name = "MnBaudRate", .caption = "19200", .parent = "MBaud", .index = 0, .checkable = true},
    {.name = "MnBaudRate", .caption = "57600", .parent = "MBaud", .index = 1, .checkable = true, .checked = true},
    {.name = "mnuZELTimes2", .caption = "Times 2", .parent = "MBaud"},
};

std::vector<std::string> ChildNames(const QList<QAction*>& actions) {
  std::vector<std::string> names;
  for (const QAction* a : actions) names.push_back(a->objectName().toStdString());
  return names;
}

TEST_F(ShellMenuTable, BuildsTheTreeWithNamesPlacesAndStates) {
  MenuTable menus(bar_, kTable);
  EXPECT_EQ(menus.Items(),
            (std::vector<std::string>{"M1File", "MnFile(0)", "MnFile(2)", "ZBar3", "MsCal", "MnEnergyCal", "MuDisp",
                                      "M1PeakID", "MBaud", "MnBaudRate(0)", "MnBaudRate(1)", "mnuZELTimes2"}));
  EXPECT_EQ(ChildNames(bar_.actions()), (std::vector<std::string>{"M1File", "M1PeakID", "MBaud"}));
  ASSERT_NE(menus.Menu("M1File"), nullptr);
  EXPECT_EQ(ChildNames(menus.Menu("M1File")->actions()),
            (std::vector<std::string>{"MnFile(0)", "MnFile(2)", "ZBar3", "MsCal", "MuDisp"}));
  ASSERT_NE(menus.Menu("MsCal"), nullptr);
  EXPECT_EQ(ChildNames(menus.Menu("MsCal")->actions()), (std::vector<std::string>{"MnEnergyCal"}));
  EXPECT_EQ(menus.Menu("M1PeakID"), nullptr) << "a bar item without sub-items is a command";
  EXPECT_EQ(menus.Parent("MnEnergyCal"), "MsCal");
  EXPECT_EQ(menus.Parent("M1File"), "");

  EXPECT_EQ(bar_.findChild<QAction*>("MnFile(2)"), menus.Action("MnFile(2)"));
  EXPECT_EQ(bar_.findChild<QMenu*>("MsCal"), menus.Menu("MsCal"));
  EXPECT_EQ(menus.Action("MsCal"), menus.Menu("MsCal")->menuAction());

  EXPECT_FALSE(menus.Visible("MnFile(2)"));
  EXPECT_TRUE(menus.Visible("MnFile(0)"));
  EXPECT_FALSE(menus.Enabled("MuDisp"));
  EXPECT_TRUE(menus.Action("ZBar3")->isSeparator());
  EXPECT_TRUE(menus.Checked("MnBaudRate(1)"));
  EXPECT_TRUE(menus.Action("MnBaudRate(1)")->isChecked());
  EXPECT_FALSE(menus.Checked("MnBaudRate(0)"));
  EXPECT_TRUE(menus.Action("MnBaudRate(0)")->isCheckable());
}

TEST_F(ShellMenuTable, CaptionsKeepAccessKeysAndDoubledAmpersands) {
  MenuTable menus(bar_, kTable);
  EXPECT_EQ(menus.Caption("MuDisp"), "D&isplay && Color...");
  // The shown text: the access-key marks go, "&&" shows one ampersand (Qt's stripped form also
  // drops the trailing "...").
  EXPECT_EQ(menus.Action("MuDisp")->iconText().toStdString(), "Display & Color");
  EXPECT_EQ(menus.Action("M1File")->iconText().toStdString(), "File");

  menus.SetCaption("MnFile(0)", "COMM 3");
  EXPECT_EQ(menus.Caption("MnFile(0)"), "COMM 3");
  menus.SetCaption("MsCal", "Cal&ibrate");
  EXPECT_EQ(menus.Menu("MsCal")->title(), "Cal&ibrate");
  // A separator given a caption becomes an item; "-" makes one a separator.
  menus.SetCaption("ZBar3", "Now an item");
  EXPECT_FALSE(menus.Action("ZBar3")->isSeparator());
  menus.SetCaption("MnFile(0)", "-");
  EXPECT_TRUE(menus.Action("MnFile(0)")->isSeparator());
}

TEST_F(ShellMenuTable, SeparatorsShowOnlyTheirLine) {
  MenuTable menus(bar_, kTable);
  QAction* bar3 = menus.Action("ZBar3");
  ASSERT_TRUE(bar3->isSeparator());
  EXPECT_EQ(bar3->objectName().toStdString(), "ZBar3");
  EXPECT_EQ(menus.Caption("ZBar3"), "-");

  // Fusion writes a separator's text beside its line, as a heading, and makes room for it: the
  // table's separator must take the room of a plain one, so no "-" shows.
  QStyle* fusion = QStyleFactory::create("Fusion");
  ASSERT_NE(fusion, nullptr);
  fusion->setParent(&bar_);  // outlives the menus that use it
  QMenu plain;
  plain.setStyle(fusion);
  plain.addAction("Open...");
  QAction* line = plain.addSeparator();
  plain.addAction("Calibration...");  // a separator at the end takes no room
  plain.adjustSize();
  QMenu headed;
  headed.setStyle(fusion);
  headed.addAction("Open...");
  QAction* heading = headed.addSeparator();
  heading->setText("-");
  headed.addAction("Calibration...");
  headed.adjustSize();
  ASSERT_NE(headed.actionGeometry(heading).height(), plain.actionGeometry(line).height())
      << "the style no longer shows a separator's text; this test shows nothing";

  QMenu* file = menus.Menu("M1File");
  file->setStyle(fusion);
  file->adjustSize();
  EXPECT_EQ(file->actionGeometry(bar3).height(), plain.actionGeometry(line).height());

  // An item made a separator later shows only its line as well; given a caption, it shows it again.
  QAction* open = menus.Action("MnFile(0)");
  const int itemHeight = file->actionGeometry(open).height();
  menus.SetCaption("MnFile(0)", "-");
  file->adjustSize();
  EXPECT_EQ(file->actionGeometry(open).height(), plain.actionGeometry(line).height());
  EXPECT_EQ(menus.Caption("MnFile(0)"), "-");
  menus.SetCaption("MnFile(0)", "COMM &1");
  file->adjustSize();
  EXPECT_FALSE(open->isSeparator());
  EXPECT_EQ(file->actionGeometry(open).height(), itemHeight);
}

TEST_F(ShellMenuTable, ChoosingAnItemRunsItsHandlerAndLeavesTheMarkToTheProgram) {
  MenuTable menus(bar_, kTable);
  std::vector<std::string> clicks;
  menus.SetHandler("MnBaudRate(0)", [&] { clicks.push_back("MnBaudRate(0)"); });
  menus.SetHandler("MnBaudRate(1)", [&] { clicks.push_back("MnBaudRate(1)"); });
  menus.SetHandler("M1PeakID", [&] { clicks.push_back("M1PeakID"); });

  menus.Action("MnBaudRate(1)")->trigger();  // checked item: stays checked
  menus.Action("MnBaudRate(0)")->trigger();  // unchecked item: stays unchecked
  menus.Action("M1PeakID")->trigger();
  menus.Action("mnuZELTimes2")->trigger();  // no handler: nothing
  EXPECT_EQ(clicks, (std::vector<std::string>{"MnBaudRate(1)", "MnBaudRate(0)", "M1PeakID"}));
  EXPECT_TRUE(menus.Action("MnBaudRate(1)")->isChecked());
  EXPECT_FALSE(menus.Action("MnBaudRate(0)")->isChecked());

  // A handler that sets the mark keeps it.
  menus.SetHandler("mnuZELTimes2", [&] { menus.SetChecked("mnuZELTimes2", !menus.Checked("mnuZELTimes2")); });
  menus.Action("mnuZELTimes2")->trigger();
  EXPECT_TRUE(menus.Checked("mnuZELTimes2"));
  EXPECT_TRUE(menus.Action("mnuZELTimes2")->isChecked()) << "an item not marked checkable still shows the mark";
  menus.Action("mnuZELTimes2")->trigger();
  EXPECT_FALSE(menus.Action("mnuZELTimes2")->isChecked());
}

// A command chosen while a link exchange (unattended work) lets events run inside its waits runs
// from the window's loop once the exchange has ended, so a box it opens never holds the exchange
// up; a menu's own handler still runs as it opens, and outside such waits a command runs at once.
TEST_F(ShellMenuTable, ACommandChosenInsideAnExchangesWaitRunsAfterTheExchange) {
  struct QtPump final : win32::EventPump {
    void Pump() override { QCoreApplication::processEvents(); }
  } pump;
  win32::SetEventPump(&pump);
  MenuTable menus(bar_, kTable);
  std::vector<std::string> ran;
  bool workInProgress = false;
  menus.SetHandler("M1PeakID", [&] { ran.push_back(workInProgress ? "M1PeakID in the exchange" : "M1PeakID"); });
  menus.SetHandler("MsCal", [&] { ran.push_back("MsCal"); });
  {
    const UnattendedWork exchange;
    workInProgress = true;
    QTimer::singleShot(0, [&] {
      menus.Action("M1PeakID")->trigger();
      menus.Menu("MsCal")->popup(QPoint(0, 0));
      menus.Menu("MsCal")->hide();
    });
    for (int call = 0; call < 3; ++call) win32::DoEvents();  // the exchange's port calls
    EXPECT_EQ(ran, (std::vector<std::string>{"MsCal"}));
    workInProgress = false;
  }
  EXPECT_EQ(ran.size(), 1u) << "it runs from the window's loop, not inside the exchange's end";
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, (std::vector<std::string>{"MsCal", "M1PeakID"}));
  // Outside an exchange's wait: at once.
  menus.Action("M1PeakID")->trigger();
  EXPECT_EQ(ran.size(), 3u);
  win32::SetEventPump(nullptr);
}

class ShellChosenButtons : public test::QtAppTest {};

// A command button clicked while a link exchange lets events run inside its waits runs from the
// window's loop once the exchange has ended, as a menu command does; only if the button is still
// there, shown and enabled then. Outside such waits, and in a modal loop opened inside them (a form
// that holds the exchange up already), it runs at once.
TEST_F(ShellChosenButtons, AButtonClickedInsideAnExchangesWaitRunsAfterTheExchange) {
  struct QtPump final : win32::EventPump {
    void Pump() override { QCoreApplication::processEvents(); }
  } pump;
  win32::SetEventPump(&pump);
  enum class Where { kOutsideAnyWork, kInsideTheWait, kInAModalLoopInsideTheWait };
  enum class Then { kNothing, kDisabled, kHidden, kFormGone, kTableGone };
  struct Case {
    const char* what;
    Where where;
    Then then;
    bool runsAtOnce;
    bool runsAfter;
  };
  const Case cases[] = {
      {"outside any work", Where::kOutsideAnyWork, Then::kNothing, true, false},
      {"inside the wait", Where::kInsideTheWait, Then::kNothing, false, true},
      {"inside the wait, disabled by then", Where::kInsideTheWait, Then::kDisabled, false, false},
      {"inside the wait, hidden by then", Where::kInsideTheWait, Then::kHidden, false, false},
      {"inside the wait, its form gone by then", Where::kInsideTheWait, Then::kFormGone, false, false},
      {"inside the wait, its table gone by then", Where::kInsideTheWait, Then::kTableGone, false, false},
      {"in a modal loop opened inside the wait", Where::kInAModalLoopInsideTheWait, Then::kNothing, true, false},
  };
  static constexpr ControlEntry kButtons[] = {
      {.kind = ControlKind::kCommandButton, .name = "cmdStart", .caption = "&Start", .width = 1200, .height = 375},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto form = std::make_unique<QWidget>();
    auto table = std::make_unique<ControlTable>(*form, kButtons);
    form->show();
    int ran = 0;
    table->SetHandler("cmdStart", [&ran] { ++ran; });
    QPushButton* button = table->As<QPushButton>("cmdStart");
    int ranAtOnce = -1;
    const auto click = [&] {
      if (c.where == Where::kInAModalLoopInsideTheWait) {
        const ModalLoop loop;
        button->click();
      } else {
        button->click();
      }
      ranAtOnce = ran;
      switch (c.then) {
        case Then::kNothing: break;
        case Then::kDisabled: table->SetEnabled("cmdStart", false); break;
        case Then::kHidden: table->SetVisible("cmdStart", false); break;
        case Then::kFormGone:
          table.reset();
          form.reset();
          break;
        case Then::kTableGone: table.reset(); break;
      }
    };
    if (c.where == Where::kOutsideAnyWork) {
      click();
    } else {
      const UnattendedWork exchange;
      QTimer::singleShot(0, click);
      for (int call = 0; call < 3; ++call) win32::DoEvents();  // the exchange's port calls
      EXPECT_EQ(ranAtOnce, c.runsAtOnce ? 1 : 0) << "clicked inside the exchange";
    }
    EXPECT_EQ(ran, c.runsAtOnce ? 1 : 0) << "not at the exchange's end: from the window's loop";
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (c.runsAtOnce ? 1 : 0) + (c.runsAfter ? 1 : 0));
  }
  win32::SetEventPump(nullptr);
}

TEST_F(ShellMenuTable, AMenusHandlerRunsAsItOpens) {
  MenuTable menus(bar_, kTable);
  std::vector<std::string> opened;
  menus.SetHandler("M1File", [&] { opened.push_back("M1File"); });
  menus.SetHandler("MsCal", [&] { opened.push_back("MsCal"); });
  QMenu& file = *menus.Menu("M1File");
  file.popup(QPoint(0, 0));
  EXPECT_EQ(opened, (std::vector<std::string>{"M1File"})) << "before its items show";
  menus.Menu("MsCal")->popup(QPoint(0, 0));
  menus.Menu("MsCal")->hide();
  file.hide();
  EXPECT_EQ(opened, (std::vector<std::string>{"M1File", "MsCal"}));
  // A menu without a handler opens as before.
  menus.Menu("MBaud")->popup(QPoint(0, 0));
  menus.Menu("MBaud")->hide();
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(ShellMenuTable, ATopLevelMenuOpenedFromTheBarRunsItsHookEachTimeBeforeItsItemsShow) {
  MenuTable menus(bar_, kTable);
  bar_.show();
  int openings = 0;
  bool shownEnabled = true;
  // The hook sets an item's state; the open menu shows that state.
  menus.SetHandler("M1File", [&] {
    ++openings;
    menus.SetEnabled("MsCal", openings % 2 == 0);
  });
  QMenu& file = *menus.Menu("M1File");
  QObject::connect(&file, &QMenu::aboutToShow, &file, [&] { shownEnabled = menus.Action("MsCal")->isEnabled(); });
  for (int opening = 1; opening <= 2; ++opening) {
    bar_.setActiveAction(menus.Action("M1File"));
    QApplication::processEvents();
    EXPECT_TRUE(file.isVisible()) << opening;
    EXPECT_EQ(openings, opening);
    EXPECT_EQ(shownEnabled, opening % 2 == 0);
    file.hide();
    bar_.setActiveAction(nullptr);
  }
}

TEST_F(ShellMenuTable, StateSetters) {
  MenuTable menus(bar_, kTable);
  menus.SetVisible("MnFile(2)", true);
  menus.SetEnabled("MuDisp", true);
  menus.SetVisible("M1File", false);
  menus.SetEnabled("MsCal", false);
  EXPECT_TRUE(menus.Visible("MnFile(2)"));
  EXPECT_TRUE(menus.Enabled("MuDisp"));
  EXPECT_FALSE(menus.Action("M1File")->isVisible());
  EXPECT_FALSE(menus.Menu("MsCal")->menuAction()->isEnabled());

  // Visible and Enabled stay independent: a hidden item keeps the Enabled value it was given.
  menus.SetVisible("MnFile(0)", false);
  EXPECT_TRUE(menus.Enabled("MnFile(0)"));
  menus.SetEnabled("MuDisp", false);
  menus.SetVisible("MuDisp", false);
  menus.SetVisible("MnFile(0)", true);
  menus.SetVisible("MuDisp", true);
  EXPECT_TRUE(menus.Action("MnFile(0)")->isEnabled());
  EXPECT_FALSE(menus.Action("MuDisp")->isEnabled());
  menus.SetVisible("MuDisp", false);
  menus.SetEnabled("MuDisp", true);
  menus.SetVisible("MuDisp", true);
  EXPECT_TRUE(menus.Action("MuDisp")->isEnabled());
}

TEST_F(ShellMenuTable, UnknownItemsAndBadTablesAreRefused) {
  MenuTable menus(bar_, kTable);
  EXPECT_FALSE(menus.Has("MnFile"));  // an array item needs its index
  EXPECT_TRUE(menus.Has("MnFile(0)"));
  EXPECT_THROW(menus.SetChecked("MnFile(1)", true), std::out_of_range);
  EXPECT_THROW(menus.Caption("Nope"), std::out_of_range);
  EXPECT_THROW(menus.SetHandler("Nope", [] {}), std::out_of_range);

  const MenuEntry repeated[] = {{.name = "A", .caption = "a"}, {.name = "A", .caption = "b"}};
  const MenuEntry repeatedIndex[] = {{.name = "A", .caption = "a", .index = 0},
                                     {.name = "A", .caption = "b", .index = 0}};
  const MenuEntry childFirst[] = {{.name = "B", .caption = "b", .parent = "A"}, {.name = "A", .caption = "a"}};
  const MenuEntry noParent[] = {{.name = "B", .caption = "b", .parent = "Z"}};
  const MenuEntry noName[] = {{.name = "", .caption = "b"}};
  for (std::span<const MenuEntry> bad :
       {std::span<const MenuEntry>(repeated), std::span<const MenuEntry>(repeatedIndex),
        std::span<const MenuEntry>(childFirst), std::span<const MenuEntry>(noParent),
        std::span<const MenuEntry>(noName)}) {
    QMenuBar bar;
    EXPECT_THROW(MenuTable(bar, bad), std::invalid_argument) << bad.front().name;
  }
}

}  // namespace
}  // namespace q5::ui
