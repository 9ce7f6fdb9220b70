// Every item of the main window's menu table, clicked on the real window as the program starts it:
// each item with a command opens its window, box or action (the boxes and forms answered by a
// script, the windows found by their names), and the items the program leaves without a command do
// nothing at all. Items that act only with an instrument, a spectrum or an evaluation file get the
// least of it that makes them act: the simulated instrument on COM1, a PDZ file, a coefficient file.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition/acquisition_state.h"
#include "app_setup/settings_file.h"
#include "app_setup/startup_steps.h"
#include "file_commands/pdz_load.h"
#include "instrument_link/dpp_data.h"
#include "instrument_link/pic_version_filters.h"
#include "instrument_link/port_module.h"
#include "instrument_link/xray_zel.h"
#include "main_window/qv_pilot.h"
#include "main_window/startup.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/timer.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/program_name.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/forms/ed_ptbl.h"
#include "spectrum_view/periodic_table_cells.h"
#include "spectrum_view/view_services.h"
#include "spectrum_view/zoom.h"
#include "tests/instrument_link/link_fixture.h"
#include "tests/support/cfz_fixture.h"
#include "tests/support/modal_script.h"
#include "tests/support/pdz_fixture.h"
#include "tests/support/program_folder.h"
#include "tests/support/program_test.h"
#include "tests/support/reader_names.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/srz_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_fit.h"
#include "tests/support/virtual_time_pump.h"

namespace q5::app {
using namespace q5::core;
namespace {

using setup::ProgramEnded;

namespace fs = std::filesystem;

// A dialog the program runs in a modal loop of its own rather than as a scripted form: taken while it
// is the active modal window, its owner noted, and closed with its close box. Whatever goes wrong, the
// test does not hang: after 5 s any modal window is ended.
class ModalCloser {
 public:
  explicit ModalCloser(std::string name) : name_(std::move(name)) {
    poll_.setInterval(5);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr) return;
      seen = modal->objectName().toStdString();
      owner = modal->parentWidget();
      poll_.stop();
      if (inspect) inspect(*modal);
      modal->close();
    });
    poll_.start();
    guard_.setSingleShot(true);
    QObject::connect(&guard_, &QTimer::timeout, [] {
      if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->done(0);
    });
    guard_.start(5000);
  }
  const std::string& name() const { return name_; }

  std::string seen;
  QWidget* owner = nullptr;
  // Looks at the dialog as it shows, before it is closed.
  std::function<void(QWidget&)> inspect;

 private:
  std::string name_;
  QTimer poll_;
  QTimer guard_;
};

class MenuWalk : public test::ProgramTest {
 public:
  void SetUp() override {
    folder.emplace();
    test::UseSimulator("", 1);
    win32::SetClock(&clock);
    timers.emplace(clock);
    pump.emplace(*timers, clock);
    win32::SetEventPump(&*pump);

    form = Program_Start("");
  }
  void TearDown() override {
    closer.reset();
    Program_Stop(form);
    win32::SetEventPump(nullptr);
    pump.reset();
    timers.reset();
    win32::SetClock(nullptr);
    ::unsetenv("Q5KORU_COM1");
  }

  ui::MenuTable& menus() { return form->Menus(); }

  // The user's click: a command runs, a menu opens.
  void Click(const std::string& item) {
    if (QMenu* menu = menus().Menu(item)) {
      emit menu->aboutToShow();
    } else {
      menus().Action(item)->trigger();
    }
  }

  // The item and the menus it hangs under, as the user reaches them.
  bool Reachable(const std::string& item) {
    for (std::string at = item; !at.empty(); at = menus().Parent(at)) {
      if (!menus().Visible(at) || !menus().Enabled(at)) return false;
    }
    return true;
  }

  // The shown window or panel of that name, or null.
  static QWidget* ShownWindow(const std::string& name) {
    for (QWidget* widget : QApplication::allWidgets()) {
      if (widget->objectName().toStdString() == name && widget->isVisible()) return widget;
    }
    return nullptr;
  }

  // The instrument connected through the "not connected" image.
  void Connect() {
    form->imgNotConnected->click();
    ASSERT_TRUE(gConnected);
  }

  // A spectrum with counts in slot A, read from a PDZ file.
  void LoadSpectrum() {
    const std::string path = data.file("Sample.pdz");
    std::vector<std::uint32_t> counts(2048, 200);
    for (std::size_t c = 300; c < 340; ++c) counts[c] = 5000;
    test::pdz::InstrumentFile(test::pdz::Header(25, 2048), test::pdz::Extended(), counts).writeTo(path);
    gFileName = path;
    ASSERT_FALSE(files::PdzFile_LoadFailed());
  }

  // Setup > "Select Coef" with this file chosen.
  void SelectCoefficients(const std::string& path) {
    ui.dialogs().ExpectFileDialog(ui::TextMatch::Any(), path);
    Click("MnSelectCoef");
  }
  void SelectCalibration() {
    const std::string path = data.file("Alloys.cfz");
    test::cfz::Write(test::cfz::TwoElements(152), path);
    SelectCoefficients(path);
    ASSERT_GT(gNumElementLines, 0);
  }

  // The evaluation's libraries in the program folder, and its word typed into the lab box (its
  // option window answered with OK).
  void Unlock() {
    for (const char* name : {"ZELQrt7.INI", "SAMPLES.INI"}) {
      fs::copy_file(std::string(PROJECT_DATA_DIR) + "/" + name + ".example", folder->file(name),
                    fs::copy_options::overwrite_existing);
    }
    script.Expect("frmQUM").Click("cmdOK");
    for (const QChar c : QString("QRT7")) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(form->TxtLab, &press);
    }
    ASSERT_TRUE(menus().Visible("M1Qrt7"));
  }

  std::optional<test::ProgramFolderCopy> folder;
  test::ScriptedUi ui;
  test::ModalScript script;
  test::TempDir data;
  win32::VirtualClock clock{std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 56)};
  std::optional<ui::VirtualTimers> timers;
  std::optional<test::VirtualTimePump> pump;
  std::unique_ptr<QvPilot> form;
  std::optional<ModalCloser> closer;

 private:
};

// ---- the items with a command -------------------------------------------------------------------

// One item: what the program needs first and what the click is expected to show (scripted here),
// then what must be seen after the click.
struct Row {
  const char* item;
  void (*prepare)(MenuWalk& walk);
  void (*seen)(MenuWalk& walk);
  bool endsProgram = false;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.item; }

void Nothing(MenuWalk&) {}

// The windows a Setup, DownLoad or FP menu closes as it opens, open beside the main window.
void OpenAuxForms(MenuWalk& walk) {
  walk.Click("MnEnergyCal");
  walk.Click("MuVisual");
  ASSERT_NE(MenuWalk::ShownWindow("PdCalb"), nullptr);
  ASSERT_NE(MenuWalk::ShownWindow("EdVisl"), nullptr);
}
void AuxFormsClosed(MenuWalk&) {
  EXPECT_EQ(MenuWalk::ShownWindow("PdCalb"), nullptr);
  EXPECT_EQ(MenuWalk::ShownWindow("EdVisl"), nullptr);
  EXPECT_FALSE(gEnergyCalOpen);
}

// A window shown beside the main window, which stays usable.
void Modeless(const std::string& name, MenuWalk& walk) {
  QWidget* window = MenuWalk::ShownWindow(name);
  ASSERT_NE(window, nullptr) << name;
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << name;
  EXPECT_TRUE(window->parentWidget() == walk.form.get() || walk.form->isAncestorOf(window)) << name;
}

// A dialog with its own modal loop, owned by the main window.
void CloseWhenModal(MenuWalk& walk, const char* name) { walk.closer.emplace(name); }
void ClosedModal(MenuWalk& walk) {
  ASSERT_TRUE(walk.closer);
  EXPECT_EQ(walk.closer->seen, walk.closer->name());
  EXPECT_EQ(walk.closer->owner, walk.form.get());
  EXPECT_EQ(MenuWalk::ShownWindow(walk.closer->name()), nullptr);
}

// A form with the program's own modal show, owned by the main window, closed by its close box.
void CloseModalForm(MenuWalk& walk, const char* name) {
  walk.script.Expect(name)
      .Check([&walk, name](QWidget& form) { EXPECT_EQ(form.parentWidget(), walk.form.get()) << name; })
      .CloseBox();
}

void BaudRateSeen(MenuWalk& walk, int index) {
  EXPECT_EQ(gBaudIndex, index);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(walk.menus().Checked(ui::MenuTable::ItemName("MnBaudRate", i)), i == index) << i;
}

const Row kRows[] = {
    // File
    {"MnFile(0)",
     [](MenuWalk& w) {
       const std::string path = w.data.file("Other.pdz");
       test::pdz::InstrumentFile(test::pdz::Header(25, 1024), test::pdz::Extended(), test::pdz::Counts(1024, 3))
           .writeTo(path);
       w.ui.dialogs().ExpectFileDialog(ui::TextMatch::Any(), path);
     },
     [](MenuWalk&) {
       EXPECT_EQ(gPDZHeader[0].NumChannels, 1024);
       EXPECT_EQ(Q5_QUARNEX(PDZSpec)(0, 2), 10);
       EXPECT_EQ(gSampleName, "Other");
     }},
    {"MnFile(1)", [](MenuWalk& w) { w.ui.dialogs().ExpectFileDialog(ui::TextMatch::Any(), w.data.file("Copy.pdz")); },
     [](MenuWalk& w) { EXPECT_TRUE(fs::exists(w.data.file("Copy.pdz"))); }},
    // Hidden in the design, with the preview panel behind it all the same.
    {"MnFile(2)", [](MenuWalk& w) { w.form->SetMenuVisible("MnFile(2)", true); },
     [](MenuWalk& w) { Modeless("SpcPreview", w); }},
    {"MnFile(3)", Nothing, [](MenuWalk& w) { Modeless("SpcPreview", w); }},
    {"MPrint", [](MenuWalk& w) { w.ui.dialogs().ExpectPrintDialog(false); },
     [](MenuWalk&) { EXPECT_FALSE(ui::ClipboardImage().isNull()) << "the picture went to the clipboard first"; }},
    {"MPSetup",
     [](MenuWalk& w) {
       OpenAuxForms(w);
       w.ui.dialogs().ExpectPrinterSetup(false);
     },
     AuxFormsClosed},
    {"MnCopy2CB", [](MenuWalk&) { ui::ClipboardSetText("older"); },
     [](MenuWalk& w) { EXPECT_EQ(ui::ClipboardImage().size(), w.form->size()); }},
    {"MnExit", Nothing,
     [](MenuWalk& w) {
       ASSERT_TRUE(fs::exists(w.folder->file("Q5KORU.Mca")));
       EXPECT_EQ(fs::file_size(w.folder->file("Q5KORU.Mca")), 1682u);
     },
     true},

    // Setup, and the menu's own opening
    {"M1Setup",
     [](MenuWalk& w) {
       OpenAuxForms(w);
       w.form->SetMenuEnabled("MsCal", false);
     },
     [](MenuWalk& w) {
       AuxFormsClosed(w);
       EXPECT_TRUE(w.menus().Enabled("MsCal"));
     }},
    {"MuPPDInfo", [](MenuWalk& w) { w.script.Expect("formPPDInfoSetup").Click("cmdPPDSetupDone"); }, Nothing},
    {"MnEnergyCal", Nothing,
     [](MenuWalk& w) {
       Modeless("PdCalb", w);
       EXPECT_TRUE(gEnergyCalOpen);
     }},
    {"MnTempCal", Nothing, [](MenuWalk& w) { Modeless("FrmTempCor", w); }},
    {"MuDisp", [](MenuWalk& w) { CloseWhenModal(w, "EdDisp"); }, ClosedModal},
    {"MuVisual", Nothing, [](MenuWalk& w) { Modeless("EdVisl", w); }},
    {"M1Option", [](MenuWalk& w) { w.script.Expect("EdOptn").Click("CmdOpt(1)"); }, Nothing},
    {"MnGCvnt", [](MenuWalk& w) { w.script.Expect("PPDCnvt").Click("Cmd1(2)"); }, Nothing},
    {"MnSelectCoef",
     [](MenuWalk& w) {
       const std::string path = w.data.file("Alloys.cfz");
       test::cfz::Write(test::cfz::TwoElements(152), path);
       w.ui.dialogs().ExpectFileDialog(ui::TextMatch::Any(), path);
     },
     [](MenuWalk& w) {
       EXPECT_EQ(w.menus().Caption("MSort"), "Alloys");
       EXPECT_TRUE(w.menus().Enabled("M1Conc"));
       EXPECT_EQ(gNumElementLines, 2);
     }},
    {"MuGetRoi",
     [](MenuWalk& w) {
       w.LoadSpectrum();
       w.SelectCalibration();
       CloseModalForm(w, "EdRoiT");
     },
     [](MenuWalk& w) { EXPECT_EQ(MenuWalk::ShownWindow("EdRoiT"), nullptr); }},

    // The menu bar's commands
    {"M1PeakID", Nothing,
     [](MenuWalk& w) {
       EXPECT_TRUE(w.form->PkIdBarVisible());
       EXPECT_TRUE(gPeakIDOn);
     }},
    {"M1Conc",
     [](MenuWalk& w) {
       w.LoadSpectrum();
       w.SelectCalibration();
       CloseModalForm(w, "EdRTbl");
     },
     [](MenuWalk& w) { EXPECT_EQ(MenuWalk::ShownWindow("EdRTbl"), nullptr); }},
    {"MSort",
     [](MenuWalk& w) {
       w.LoadSpectrum();
       const std::string path = w.data.file("Brass.srz");
       test::srz::Build(test::srz::Stainless51()).writeTo(path);
       w.SelectCoefficients(path);
       w.ui.dialogs().ExpectMsgBox(ui::TextMatch::Any(), ui::kVbOk).WithTitle("Sort Result");
     },
     Nothing},

    // DownLoad, and the menu's own opening
    {"M1DownLoad", OpenAuxForms, AuxFormsClosed},
    {"MnComm(0)",
     [](MenuWalk& w) {
       test::UseSimulator("", 2);
       w.ui.dialogs().ExpectInputBox("Enter a comm port number", "2").WithTitle("User defined Comm Port");
     },
     [](MenuWalk& w) {
       EXPECT_EQ(gCommPort, 2);
       EXPECT_EQ(w.menus().Caption("MnComm(0)"), "COMM 2");
       EXPECT_TRUE(w.menus().Checked("MnComm(0)"));
       EXPECT_TRUE(gPortOpen);
       ::unsetenv("Q5KORU_COM2");
     }},
    // USB and Bluetooth are hidden from the load on; their commands are there all the same.
    {"MnComm(1)", [](MenuWalk& w) { w.form->SetMenuVisible("MnComm(1)", true); },
     [](MenuWalk& w) {
       EXPECT_EQ(link::gCommType, 2);
       EXPECT_TRUE(w.menus().Checked("MnComm(1)"));
       EXPECT_FALSE(w.menus().Checked("MnComm(0)"));
     }},
    {"MnComm(2)", [](MenuWalk& w) { w.form->SetMenuVisible("MnComm(2)", true); },
     [](MenuWalk&) { EXPECT_EQ(link::gCommType, 1); }},
    {"MnBaudRate(0)", Nothing, [](MenuWalk& w) { BaudRateSeen(w, 0); }},
    {"MnBaudRate(1)", Nothing, [](MenuWalk& w) { BaudRateSeen(w, 1); }},
    {"MnBaudRate(2)", Nothing, [](MenuWalk& w) { BaudRateSeen(w, 2); }},
    {"MnBaudRate(3)", [](MenuWalk& w) { w.Click("MnBaudRate(0)"); }, [](MenuWalk& w) { BaudRateSeen(w, 3); }},

    // FP, hidden from the load on: its opening still closes the calibration and overlay windows.
    {"M1FP",
     [](MenuWalk& w) {
       w.form->SetMenuVisible("M1FP", true);
       OpenAuxForms(w);
     },
     AuxFormsClosed},

    // Timed: both need the instrument.
    {"MsTimed",
     [](MenuWalk& w) {
       w.Connect();
       w.script.Expect("frmTestLen").Click("CancelButton");
     },
     [](MenuWalk& w) { EXPECT_FALSE(w.form->CmdStopVisible()) << "a cancelled dialog starts nothing"; }},
    {"MsSeq",
     [](MenuWalk& w) {
       w.Connect();
       // Its load asks for the test length first.
       w.script.Expect("frmTestLen").Click("CancelButton").Expect("frmSeqRuns").Click("cmdbtnDone");
     },
     [](MenuWalk&) { EXPECT_FALSE(gSeqMode) << "Done ends the sequence mode"; }},

    // Tube
    {"mnuLiveSettings",
     [](MenuWalk& w) {
       w.Connect();
       w.ui.dialogs()
           .ExpectMsgBox(ui::TextMatch::Containing("High Voltage = "), ui::kVbOk)
           .WithTitle("Current Tube settings");
     },
     Nothing},
    {"mnuPDZSettings",
     [](MenuWalk& w) {
       w.ui.dialogs()
           .ExpectMsgBox(ui::TextMatch::Containing("High Voltage = "), ui::kVbOk)
           .WithTitle("X-Ray Tube settings");
     },
     Nothing},
    {"mnuZELTimes2", [](MenuWalk& w) { w.form->SetMenuChecked("mnuZELTimes2", false); },
     [](MenuWalk& w) {
       EXPECT_TRUE(w.menus().Checked("mnuZELTimes2"));
       EXPECT_EQ(gPDZHeader[gSpecIndex].Tube.Times2, 255);
     }},
    {"mnuZELExtActuals", [](MenuWalk& w) { w.form->SetMenuChecked("mnuZELExtActuals", false); },
     [](MenuWalk& w) {
       EXPECT_TRUE(w.menus().Checked("mnuZELExtActuals"));
       EXPECT_EQ(gPDZHeader[gSpecIndex].Tube.ExtActuals, 255);
     }},
    {"mnuZELTube",
     [](MenuWalk& w) {
       w.Connect();
       w.script.Expect("frmXRay").Click("commandOK");
     },
     [](MenuWalk& w) { EXPECT_FALSE(w.form->DLab1->text().isEmpty()) << "the tube label shows the setting in force"; }},

    // Help
    {"MnAbout", [](MenuWalk& w) { w.script.Expect("EdAbot").Click("CmdOK"); }, Nothing},

    // The evaluation's menus, shown by its word.
    {"M1Qrt7",
     [](MenuWalk& w) {
       w.Unlock();
       w.script.Expect("frmQUM").Click("cmdOK");
     },
     Nothing},
    // Shown by the evaluation's results; each click shows or hides the intensity list.
    {"M1Intensities",
     [](MenuWalk& w) {
       w.form->SetMenuVisible("M1Intensities", true);
       ASSERT_FALSE(w.form->ListBoxVisible("IntList"));
     },
     [](MenuWalk& w) {
       EXPECT_TRUE(w.form->ListBoxVisible("IntList"));
       w.Click("M1Intensities");
       EXPECT_FALSE(w.form->ListBoxVisible("IntList"));
     }},
    {"M1Samples",
     [](MenuWalk& w) {
       w.Unlock();
       ASSERT_FALSE(w.form->ListBoxVisible("SampleList"));
     },
     [](MenuWalk& w) {
       EXPECT_TRUE(w.form->ListBoxVisible("SampleList"));
       w.Click("M1Samples");
       EXPECT_FALSE(w.form->ListBoxVisible("SampleList"));
     }},
};

class MenuWalkCommand : public MenuWalk, public ::testing::WithParamInterface<Row> {};

TEST_P(MenuWalkCommand, ClickOpensWhatTheItemOpens) {
  const Row& row = GetParam();
  row.prepare(*this);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(Reachable(row.item)) << row.item << " cannot be clicked";
  if (row.endsProgram) {
    EXPECT_THROW(Click(row.item), ProgramEnded);
  } else {
    Click(row.item);
  }
  row.seen(*this);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing modal is left open";
}

INSTANTIATE_TEST_SUITE_P(Items, MenuWalkCommand, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           std::string name = info.param.item;
                           for (char& c : name) {
                             if (c == '(' || c == ')') c = '_';
                           }
                           return name;
                         });

// ---- every window the walk opens shows its texts whole ----------------------------------------

// The periodic table's symbols, drawn on its surface, each within its cell: from 2 pixels inside the
// cell's left and top border to a pixel short of its grey inner edge (at W - 1 and H - 1).
void CheckPeriodicCells(const viewforms::EdPTbl& table, std::vector<std::string>& faults) {
  const ui::PictureBox& surface = *table.Surface();
  const double width = table.CellWidth() - 4.0;
  const double height = table.CellHeight() - 4.0;
  for (const view::PeriodicCell& cell : view::PeriodicTable_Cells()) {
    const double needed = surface.TextWidth(cell.symbol);
    if (needed > width || surface.TextHeight(cell.symbol) > height) {
      faults.push_back("EdPTbl/" + std::string(cell.symbol) + " needs " + std::to_string(needed) + "x" +
                       std::to_string(surface.TextHeight(cell.symbol)) + " px, its cell has " + std::to_string(width) +
                       "x" + std::to_string(height));
    }
  }
}

// The panels that stand inside the main window as windows of their own.
const char* const kPanels[] = {"EdVisl", "SpcPreview", "EdPTbl", "PicPkId"};

// Each window the row's item opens, as it shows: a modal form before its script answers it, a dialog
// the closer takes, the windows and panels that stay beside the main window, and the periodic table
// of the bar's "Elem". False when the row opens no window.
bool VisitWindows(MenuWalk& walk, const Row& row, const std::function<void(QWidget&)>& visit) {
  if (row.endsProgram) return false;
  ui::ModalShowHook script = ui::SetModalShowHook({});
  ui::SetModalShowHook([&visit, script](ui::ModalForm& form) {
    visit(form);
    if (script) script(form);
  });
  row.prepare(walk);
  if (::testing::Test::HasFatalFailure()) {
    ui::SetModalShowHook(script);
    return false;
  }
  if (walk.closer) walk.closer->inspect = visit;
  walk.Click(row.item);
  for (QWidget* widget : QApplication::allWidgets()) {
    if (widget == walk.form.get() || !widget->isVisible()) continue;
    const std::string name = widget->objectName().toStdString();
    const bool panel = std::find(std::begin(kPanels), std::end(kPanels), name) != std::end(kPanels);
    if (panel || (widget->isWindow() && widget->parentWidget() == walk.form.get())) visit(*widget);
  }
  if (walk.form->PkIdBarVisible()) {
    walk.form->CmdPTbl->click();
    if (QWidget* table = MenuWalk::ShownWindow("EdPTbl")) visit(*table);
  }
  ui::SetModalShowHook(script);
  return true;
}

TEST_P(MenuWalkCommand, EveryWindowItOpensShowsItsTextsWhole) {
  std::vector<std::string> faults;
  std::set<std::string> seen;
  const auto check = [&](QWidget& window) {
    const std::string name = window.objectName().toStdString();
    seen.insert(name);
    const std::vector<std::string> found = test::TextFitFaults(window);
    faults.insert(faults.end(), found.begin(), found.end());
    if (const auto* table = qobject_cast<const viewforms::EdPTbl*>(&window)) CheckPeriodicCells(*table, faults);
    // One text size in a window; the About box sets its title and company lines larger.
    if (name != "EdAbot" && test::TextPointSizes(window).size() > 1) {
      for (const QWidget* w : window.findChildren<QWidget*>()) {
        if (w->isVisibleTo(&window) && w->font().pointSizeF() != window.font().pointSizeF() &&
            test::TextPointSizes(*w).empty() && !w->inherits("QAbstractScrollArea")) {
          faults.push_back(name + "/" + w->objectName().toStdString() + " (" + w->metaObject()->className() + ") at " +
                           std::to_string(w->font().pointSizeF()) + " points, its window at " +
                           std::to_string(window.font().pointSizeF()));
        }
      }
    }
  };
  if (!VisitWindows(*this, GetParam(), check)) {
    ASSERT_FALSE(HasFatalFailure());
    GTEST_SKIP() << "opens no window";
  }
  EXPECT_TRUE(faults.empty()) << test::Joined(faults);
  std::string names;
  for (const std::string& name : seen) names += name + " ";
  RecordProperty("windows", names);
}

// Every Tab stop of every window a reader names by the label beside it or by what it does; a name
// that is only the control's value (its text, its choice) says nothing of what it is for. Within a
// window no two stops of one kind share a name.
TEST_P(MenuWalkCommand, EveryWindowItOpensNamesEachTabStop) {
  std::vector<std::string> faults;
  const auto check = [&faults](QWidget& window) {
    const std::string where = window.objectName().toStdString();
    std::map<std::string, std::string> named;
    for (QWidget* stop : test::TabStops(window)) {
      const std::string control = stop->objectName().toStdString() + " (" + stop->metaObject()->className() + ")";
      const std::string name = test::ReaderName(*stop);
      if (name.empty()) {
        faults.push_back(where + "/" + control + ": named by nothing but its value");
        continue;
      }
      // A reader says the kind with the name: a box may share the name of the button whose result
      // it shows; option buttons of different frames may share a caption.
      const auto [other, fresh] = named.emplace(std::string(stop->metaObject()->className()) + " " + name, control);
      if (!fresh && !stop->inherits("QAbstractButton")) {
        faults.push_back(where + "/" + control + " and " + other->second + " share the name \"" + name + "\"");
      }
    }
  };
  if (!VisitWindows(*this, GetParam(), check)) {
    ASSERT_FALSE(HasFatalFailure());
    GTEST_SKIP() << "opens no window";
  }
  // The main window too, with whatever the item showed in it.
  check(*form);
  EXPECT_TRUE(faults.empty()) << test::Joined(faults);
}

// ---- the items without a command ----------------------------------------------------------------

// Items that the program gives no command, and menus that only open.
const char* const kNoCommand[] = {
    // Hidden in the design, nothing behind them.
    "MXRAY",
    "MuPeak",
    "mnReadAlloyLib",
    "MnChemMatch",
    "M1Match",
    "MnWidowRange(0)",
    "MnBuildMatch",
    "MMatch",
    // The FP menu's items: the processing items only carry their check marks; the processing set-up
    // form is never opened from here.
    "MnFPFile",
    "MnFPFileOpen",
    "MnFPFileSave",
    "MnFPFileSaveAs",
    "MnFPFilePrint",
    "MnFPFilePrintPreview",
    "MnFPSetup",
    "MnSetupAdvanced",
    "MnFPSetupDetector",
    "MnFPSetupTube",
    "MnFPSetupGeometry",
    "MnFPSetupProcessing",
    "MnFPSetupFP",
    "MnFPCalibrate",
    "MnFPCalibrateFP",
    "MnFPCalibrateMultiStd",
    "M1FPProcess",
    "MnProcessSpectrum",
    "MnFPProcessSetup",
    "MnFPProcess(0)",
    "MnFPProcess(1)",
    "MnFPProcess(2)",
    "MnFPProcess(3)",
    "MnFPProcess(4)",
    "MnFPProcess(5)",
    "MnFPProcessSpectrumAll",
    "MnFPProcessRestore",
    "MnFPProcessAnalyze",
    "MnFPProcessSaveResults",
    "MsDwnFile",
    "MsDataFormat",
    "MnXRayDataFormat(0)",
    "MnXRayDataFormat(1)",
    "mnuZELTubeScript",
    // The hidden Help topics.
    "MnHelp(1)",
    "MnHelp(2)",
    "MnHelp(3)",
    "MnHelp(4)",
    "MnHelp(5)",
    "MnFPVersion",
    // Menus whose opening has no command of its own.
    "M1File",
    "MsCal",
    "MsComm",
    "MsBaudRate",
    "mnTimedAssay",
    "MTube",
    "msZELTube",
    "M1Help",
};

// Everything a click could change that a user or the program would see.
std::string StateText(MenuWalk& walk) {
  std::ostringstream text;
  for (const std::string& item : walk.menus().Items()) {
    const QAction* action = walk.menus().Action(item);
    text << item << " \"" << walk.menus().Caption(item) << "\" visible " << walk.menus().Visible(item) << " enabled "
         << walk.menus().Enabled(item) << " checked " << walk.menus().Checked(item) << "/" << action->isChecked()
         << "\n";
  }
  std::set<std::string> windows;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible()) windows.insert(widget->objectName().toStdString());
  }
  for (const std::string& name : windows) text << "window " << name << "\n";
  for (const ui::FormSlotBase* slot : ui::FormRegistry::Instance().Loaded()) text << "loaded " << slot->Name() << "\n";
  text << "gProcFlags " << gProcFlags << " gFileName " << gFileName << " gSpecIndex " << gSpecIndex << " gPeakIDOn "
       << gPeakIDOn << " gEnergyCalOpen " << gEnergyCalOpen << " gConnected " << gConnected << " gCommType "
       << link::gCommType << " gBaudIndex " << gBaudIndex << "\n";
  text << "IntList " << walk.form->ListBoxVisible("IntList") << " SampleList "
       << walk.form->ListBoxVisible("SampleList") << " bar " << walk.form->PkIdBarVisible() << " status2 "
       << walk.form->StatusBar2Visible() << "\n";
  text << "boxes " << walk.ui.dialogs().calls().size() << " forms " << walk.script.shows() << " pointer "
       << walk.ui.pointer().history().size() << "\n";
  return text.str();
}

TEST_F(MenuWalk, ItemsWithoutACommandDoNothingWhenClicked) {
  // Some processing check marks on, as the evaluation's options would set them.
  gProcFlags = 0b101001;
  form->UpdateFPProcessSpectrum_MenuItems();
  for (const std::string item : kNoCommand) {
    SCOPED_TRACE(item);
    // Shown and enabled with the menus above it, so that a click would reach a command if there were one.
    for (std::string at = item; !at.empty(); at = menus().Parent(at)) {
      form->SetMenuVisible(at, true);
      form->SetMenuEnabled(at, true);
    }
    const std::string before = StateText(*this);
    Click(item);
    EXPECT_EQ(StateText(*this), before);
  }
  for (int i = 0; i <= 5; ++i) {
    EXPECT_EQ(menus().Checked(ui::MenuTable::ItemName("MnFPProcess", i)), ((0b101001 >> i) & 1) != 0) << i;
  }
  EXPECT_EQ(gProcFlags, 0b101001);
}

// The two lists together are the whole table: no item is left out of the walk.
TEST_F(MenuWalk, TheWalkCoversEveryItemOfTheTable) {
  std::set<std::string> walked;
  for (const Row& row : kRows) EXPECT_TRUE(walked.insert(row.item).second) << row.item << " twice";
  for (const std::string item : kNoCommand) EXPECT_TRUE(walked.insert(item).second) << item << " twice";
  for (const std::string& item : walked) EXPECT_TRUE(menus().Has(item)) << item << " is not in the table";
  for (const std::string& item : menus().Items()) {
    if (menus().Caption(item) == "-") continue;  // a separator line
    EXPECT_EQ(walked.count(item), 1u) << item << " is not walked";
  }
}

}  // namespace
}  // namespace q5::app
