// The main window's frame: its menus and controls as they stand after construction, the status-bar
// setter rules, the connected/idle/running switches, the layout on resize, the processing check
// marks, the channel arrays and the timers.
#include "main_window/qv_pilot.h"
#include "acquisition/acquisition_state.h"
#include "file_commands/menu_commands.h"
#include "main_window/acquisition_commands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/mouse_pointer.h"
#include "platform/ui/twips.h"
#include "program/globals.h"
#include "tests/support/qt_app_test.h"

namespace q5::app {
using namespace q5::core;
namespace {

using ui::TwipsToPixels;

// Counts redraws instead of drawing: the frame decides when to redraw, the view how.
class CountingPilot : public QvPilot {
 public:
  // Stands in for the view's drawing with a counter, so the layout tests can tell whether
  // Form_Resize or Form_Paint asked for a redraw (redraws >= 1) or skipped it (redraws == 0)
  // without a real spectrum to draw.
  void ReDrawSpct() override { ++redraws; }
  // Tests set this to 0 just before the step they measure, because constructing and showing the
  // window may already have counted redraws.
  int redraws = 0;
};

// Each test gets a fresh, still hidden window. The globals it reads are reset first, because they
// outlive a test: a gSpecMouseDown left true would freeze status bar 1, and a gAcquiring left true
// would turn RunSec into a picture.
class QvPilotTest : public test::QtAppTest {
 protected:
  void SetUp() override {
    Globals_InitDefaults();
    gSpecMouseDown = false;
    gAcquiring = false;
    gConnected = false;
    gConvertBusy = false;
    // The window is made but not shown; tests that need real geometry call ShowAt, and
    // ControlsCarryTheirNamesCaptionsAndStartState relies on it still being hidden here.
    window_ = std::make_unique<CountingPilot>();
  }

  // Shows the window at a size given in twips and lets the resize events run.
  void ShowAt(int widthTwips, int heightTwips) {
    // Shown before it is resized, and the queued events are run afterwards, so the resize handling
    // and layout have taken place before any geometry is asserted.
    window_->show();
    window_->resize(TwipsToPixels(widthTwips), TwipsToPixels(heightTwips));
    QApplication::processEvents();
  }

  // Owned here so a test can reset it and check what destruction does, as
  // ControlsCarryTheirNamesCaptionsAndStartState does with CurrentMainForm.
  std::unique_ptr<CountingPilot> window_;
};

// --- menus and controls -------------------------------------------------------------------------

struct MenuRow {
  // The QAction's object name, also the key the MenuTable uses for the item.
  const char* item;
  // The caption as stored, with "&" before the access letter and "&&" for a literal ampersand; "-"
  // marks a separator.
  const char* caption;
  // The item name of the enclosing menu, or "" for an item in the menu bar itself.
  const char* parent;
  bool visible;
  bool enabled;
};

// The menu tree in menu order, as the window has it once loaded.
constexpr bool S = true;   // shown / enabled
// Short names so each row of the table fits on one line and lines up.
constexpr bool H = false;  // hidden / disabled
// Row order is significant: MenuTreeAfterConstruction compares the table's whole item list and
// each parent's children against this order, and separators are counted as items.
const MenuRow kMenuTree[] = {
    {"M1File", "&File", "", S, S},
    {"MnFile(0)", "&Open...", "M1File", S, S},
    {"MnFile(1)", "Save &As...", "M1File", S, S},
    {"MnFile(2)", "Spc Pre&view...", "M1File", H, S},
    {"MnFile(3)", "&PDZ Preview...", "M1File", S, S},
    {"ZBar3", "-", "M1File", S, S},
    {"MPrint", "&Print ...", "M1File", S, S},
    {"MPSetup", "P&rinter Setup ...", "M1File", S, S},
    {"MnCopy2CB", "Copy To &Clipboard", "M1File", S, S},
    {"ZBar6", "-", "M1File", S, S},
    {"MnExit", "E&xit", "M1File", S, S},
    {"M1Setup", "Set&up", "", S, S},
    {"MuPPDInfo", "Instrument Setup...", "M1Setup", S, S},
    {"MsCal", "Calibration...", "M1Setup", S, S},
    {"MnEnergyCal", "Energy...", "MsCal", S, S},
    {"MnTempCal", "Temperature...", "MsCal", S, S},
    {"MXRAY", "&X-Ray Tube...", "M1Setup", H, S},
    {"MuPeak", "Peak Drift Control...", "M1Setup", H, H},
    {"MuDisp", "D&isplay && Color...", "M1Setup", S, S},
    {"ZBar12", "-", "M1Setup", S, S},
    {"MuVisual", "Spectrum &Overlay...", "M1Setup", S, S},
    {"M1Option", "&Other Options...", "M1Setup", S, S},
    {"MnGCvnt", "Group Conversion...", "M1Setup", S, S},
    {"ZBar13", "-", "M1Setup", S, S},
    {"mnReadAlloyLib", "Read Alloy Lib", "M1Setup", H, S},
    {"MnChemMatch", "Test ChemMatch", "M1Setup", H, S},
    {"ZBar2", "-", "M1Setup", H, S},
    {"MnSelectCoef", "Select Coef (SRZ, CFZ or PMZ file)", "M1Setup", S, S},
    {"ZBar1", "-", "M1Setup", S, S},
    {"M1Match", "&Match Control", "M1Setup", H, H},
    {"MnWidowRange(0)", "Window Range...", "M1Match", S, S},
    {"MnBuildMatch", "Build Match...", "M1Match", S, S},
    {"MuGetRoi", "Get &ROI Data...", "M1Setup", S, S},
    {"M1PeakID", "&ID", "", S, S},
    {"M1Conc", "&Conc", "", S, S},
    {"MSort", "S&ort", "", S, S},
    {"MMatch", "&Match", "", H, H},
    {"M1FP", "&FP", "", H, S},
    {"MnFPFile", "File", "M1FP", S, S},
    {"MnFPFileOpen", "&Import Calibration", "MnFPFile", S, S},
    {"MnFPFileSave", "&Save", "MnFPFile", S, S},
    {"MnFPFileSaveAs", "Save &As", "MnFPFile", S, S},
    {"MnFPFilePrint", "Print", "MnFPFile", S, S},
    {"MnFPFilePrintPreview", "Print Preview", "MnFPFile", S, S},
    {"MnFPSetup", "Setup", "M1FP", S, S},
    {"MnSetupAdvanced", "Advanced", "MnFPSetup", S, S},
    {"MnFPSetupDetector", "&Detector", "MnSetupAdvanced", S, S},
    {"MnFPSetupTube", "&Tube", "MnSetupAdvanced", S, S},
    {"MnFPSetupGeometry", "&Geometry", "MnFPSetup", S, S},
    {"MnFPSetupProcessing", "&Processing", "MnFPSetup", S, S},
    {"MnFPSetupFP", "&FP", "MnFPSetup", S, S},
    {"MnFPCalibrate", "Calibrate", "M1FP", S, S},
    {"MnFPCalibrateFP", "FP", "MnFPCalibrate", S, S},
    {"MnFPCalibrateMultiStd", "Multi-Standard", "MnFPCalibrate", S, S},
    {"M1FPProcess", "Process", "M1FP", S, S},
    {"MnProcessSpectrum", "Spectrum", "M1FPProcess", S, S},
    {"MnFPProcessSetup", "Se&tup", "MnProcessSpectrum", S, S},
    {"ZBar9", "-", "MnProcessSpectrum", S, S},
    {"MnFPProcess(0)", "&Smooth", "MnProcessSpectrum", S, S},
    {"MnFPProcess(1)", "&Escape Peaks", "MnProcessSpectrum", S, S},
    {"MnFPProcess(2)", "&PileUp Removal", "MnProcessSpectrum", S, S},
    {"MnFPProcess(3)", "&Background Removal", "MnProcessSpectrum", S, S},
    {"MnFPProcess(4)", "&Compton Peak", "MnProcessSpectrum", S, S},
    {"MnFPProcess(5)", "&Deconvolute", "MnProcessSpectrum", S, S},
    {"ZBar5", "-", "MnProcessSpectrum", S, S},
    {"MnFPProcessSpectrumAll", "&All", "MnProcessSpectrum", S, S},
    {"ZBar8", "-", "MnProcessSpectrum", S, S},
    {"MnFPProcessRestore", "Restore", "MnProcessSpectrum", S, S},
    {"MnFPProcessAnalyze", "Analyze", "M1FPProcess", S, S},
    {"MnFPProcessSaveResults", "Save Results", "M1FPProcess", S, S},
    {"M1DownLoad", "&DownLoad", "", S, S},
    {"MsComm", "&Port", "M1DownLoad", S, S},
    {"MnComm(0)", "COMM", "MsComm", S, S},
    {"MnComm(1)", "&USB", "MsComm", H, S},
    {"MnComm(2)", "&BlueTooth", "MsComm", H, S},
    {"MsBaudRate", "&Baud Rate", "M1DownLoad", S, S},
    {"MnBaudRate(0)", "19200", "MsBaudRate", S, S},
    {"MnBaudRate(1)", "38400", "MsBaudRate", S, S},
    {"MnBaudRate(2)", "57600", "MsBaudRate", S, S},
    {"MnBaudRate(3)", "115200", "MsBaudRate", S, S},
    {"ZBar11", "-", "M1DownLoad", H, S},
    {"MsDwnFile", "To &File", "M1DownLoad", H, S},
    {"mnTimedAssay", "Timed", "", S, S},
    {"MsTimed", "Timed Assays...", "mnTimedAssay", S, H},
    {"MsSeq", "Auto...", "mnTimedAssay", S, H},
    {"MTube", "&Tube", "", S, S},
    {"MsDataFormat", "X-Ray &Data Format", "MTube", H, S},
    {"MnXRayDataFormat(0)", "Normal", "MsDataFormat", S, S},
    {"MnXRayDataFormat(1)", "Raw", "MsDataFormat", S, S},
    {"mnuLiveSettings", "&Live Settings", "MTube", S, H},
    {"mnuPDZSettings", "PD&Z Settings", "MTube", S, S},
    {"msZELTube", "&ZEL Tube", "MTube", S, S},
    {"mnuZELTimes2", "Times 2", "msZELTube", S, S},
    {"mnuZELExtActuals", "Extended Actuals", "msZELTube", S, S},
    {"mnuZELTube", "Read", "msZELTube", S, H},
    {"mnuZELTubeScript", "Run Script", "msZELTube", H, S},
    {"M1Help", "&Help", "", S, S},
    {"MnHelp(1)", "&Contents", "M1Help", H, H},
    {"MnHelp(2)", "&Introduction", "M1Help", H, H},
    {"MnHelp(3)", "&KORU32  Display", "M1Help", H, H},
    {"MnHelp(4)", "&Step by Step", "M1Help", H, H},
    {"MnHelp(5)", "&Menus", "M1Help", H, H},
    {"MnFPVersion", "&FP Version", "M1Help", H, S},
    {"ZBar4", "-", "M1Help", H, S},
    {"MnAbout", "&About...", "M1Help", S, S},
    {"M1Qrt7", "Qrt7 Setup", "", H, S},
    {"M1Intensities", "Intensities", "", H, S},
    {"M1Samples", "Samples", "", H, S},
};

// Checks each row through both the QAction found by object name and the MenuTable, then checks the
// nesting by comparing each parent's actions with the children collected from the table.
TEST_F(QvPilotTest, MenuTreeAfterConstruction) {
  const ui::MenuTable& menus = window_->Menus();
  std::map<std::string, std::vector<std::string>> expectedChildren;
  std::vector<std::string> expectedItems;
  for (const MenuRow& row : kMenuTree) {
    SCOPED_TRACE(row.item);
    expectedItems.push_back(row.item);
    // Grouping by parent in table order gives the expected order of each menu; for example,
    // "MsCal" collects "MnEnergyCal" and then "MnTempCal".
    expectedChildren[row.parent].push_back(row.item);
    // Every item, including submenu headers and separators, must exist as a QAction child named
    // after its item.
    QAction* action = window_->findChild<QAction*>(row.item);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text().toStdString(), row.caption);
    // An action is a separator exactly when its caption is "-".
    EXPECT_EQ(action->isSeparator(), std::string(row.caption) == "-");
    EXPECT_EQ(menus.Caption(row.item), row.caption);
    EXPECT_EQ(action->isVisible(), row.visible);
    EXPECT_EQ(menus.Visible(row.item), row.visible);
    EXPECT_EQ(menus.Enabled(row.item), row.enabled);
    // The QAction's own enabled flag is compared only for shown items; for hidden ones only the
    // table's Enabled value is checked.
    if (row.visible) { EXPECT_EQ(action->isEnabled(), row.enabled); }
    EXPECT_FALSE(menus.Checked(row.item)) << "no check mark until the load sets them";
  }
  // Items() lists the whole tree flattened in menu order, with submenus nested in place, so the
  // count and order must both match the table.
  EXPECT_EQ(menus.Items(), expectedItems) << "the same items in the same order";

  // Each item sits in its parent's menu, in menu order; top-level items are in the menu bar.
  for (const auto& [parent, children] : expectedChildren) {
    SCOPED_TRACE(parent);
    // A parent of "" is matched against the menu bar's actions; any other parent is looked up with
    // Menu(parent) to get the QMenu behind that item.
    const QList<QAction*> actions = parent.empty() ? window_->menuBar()->actions() : menus.Menu(parent)->actions();
    std::vector<std::string> names;
    for (const QAction* a : actions) names.push_back(a->objectName().toStdString());
    // Separators take part in this comparison, since they are actions with object names too.
    EXPECT_EQ(names, children);
  }
}

TEST_F(QvPilotTest, ControlsCarryTheirNamesCaptionsAndStartState) {
  // The title, the hidden state and the registration as the current main form are all set by the
  // constructor alone.
  EXPECT_EQ(window_->windowTitle(), "Q5KORU");
  EXPECT_TRUE(window_->isHidden());
  EXPECT_EQ(CurrentMainForm(), window_.get());

  // Every control that other code looks up by name must exist from construction on.
  for (const char* name :
       {"PicSpec",  "PicScale",        "ZPictool",     "picPanel", "comboboxOverLay", "CmbEmList", "CmdPTbl",
        "Sp0Home",  "Sp2Up",           "Sp3Down",      "Sp4Cmp",   "Sp5Exp",          "cmdStart",  "cmdStop",
        "CmdClear", "imgNotConnected", "imgConnected", "TxtLab",   "LabWait",         "DLab1",     "statusbarMain1"}) {
    EXPECT_NE(window_->findChild<QWidget*>(name), nullptr) << name;
  }
  // The experimental evaluation's bar is made on first use, hidden.
  EXPECT_EQ(window_->findChild<QWidget*>("statusbarMain2"), nullptr);
  // Asking whether bar 2 is visible must not create it.
  EXPECT_FALSE(window_->StatusBar2Visible());
  window_->SetStatusBar2Visible(false);
  EXPECT_EQ(window_->findChild<QWidget*>("statusbarMain2"), nullptr) << "hiding it makes nothing";
  // The first call to StatusBarMain2() creates the bar, names it and parents it under the window,
  // and the bar starts out hidden.
  const ui::KeyedStatusBar& bar2 = window_->StatusBarMain2();
  EXPECT_EQ(window_->findChild<QWidget*>("statusbarMain2"), &bar2);
  EXPECT_TRUE(bar2.isHidden());
  EXPECT_EQ(window_->findChild<ui::LineControl*>("CurLine"), window_->CurLine);
  // Start and Stop both use S as their access key; the switch tests below show one of the two at a
  // time.
  EXPECT_EQ(window_->cmdStart->text(), "&Start");
  EXPECT_EQ(window_->cmdStop->text(), "&Stop");
  EXPECT_EQ(window_->CmdClear->text(), "Clea&r");
  EXPECT_EQ(window_->CmdPTbl->text(), "&Elem");
  // A placeholder caption; SetInstNameLabel replaces it later.
  EXPECT_EQ(window_->LabWait->text(), "INST FILE #");
  QStringList overlay;
  for (int i = 0; i < window_->comboboxOverLay->count(); ++i) overlay << window_->comboboxOverLay->itemText(i);
  // Four overlay modes, with the first one selected at the start.
  EXPECT_EQ(overlay, QStringList({"A", "B", "A/B", "B/A"}));
  EXPECT_EQ(window_->OverlayListIndex(), 0);

  // Nothing connected: only the not-connected image, no Start or Stop.
  EXPECT_FALSE(window_->imgNotConnected->isHidden());
  EXPECT_TRUE(window_->imgNotConnected->isEnabled());
  EXPECT_TRUE(window_->imgConnected->isHidden());
  EXPECT_FALSE(window_->imgConnected->isEnabled());
  EXPECT_TRUE(window_->cmdStart->isHidden());
  EXPECT_FALSE(window_->cmdStart->isEnabled());
  EXPECT_TRUE(window_->cmdStop->isHidden());
  EXPECT_FALSE(window_->cmdStop->isEnabled());
  EXPECT_FALSE(window_->CmdStopVisible());
  EXPECT_FALSE(window_->StatusBar2Visible());

  // The load has not run, so mFormLoaded still reads false.
  EXPECT_FALSE(window_->mFormLoaded);
  // State held outside the window must read these values once a window has been constructed.
  EXPECT_TRUE(acq::Form().mConnectionChangeDone);
  EXPECT_EQ(files::MenuForm().nHiddenWordPos, 1);

  // Destroying the window must unregister it, or CurrentMainForm would return a dangling pointer.
  window_.reset();
  EXPECT_EQ(CurrentMainForm(), nullptr) << "a destroyed window is no longer the main form";
}

// Goes through the MainForm interface that the rest of the program uses, to check that each setter
// reaches its control: SetLabText reaches TxtLab, SetTubeLabel reaches DLab1 and SetInstNameLabel
// reaches LabWait.
TEST_F(QvPilotTest, TextControlsThroughTheMainForm) {
  MainForm& form = *window_;
  form.SetLabText("SAMPLE1");
  form.SetTubeLabel("40.00kV, 15.00uA");
  form.SetInstNameLabel("Q5-1234");
  form.EmListClear();
  form.EmListAddItem("FeKa1");
  form.EmListAddItem("CuKa1");
  EXPECT_EQ(window_->TxtLab->text(), "SAMPLE1");
  EXPECT_EQ(window_->DLab1->text(), "40.00kV, 15.00uA");
  EXPECT_EQ(window_->LabWait->text(), "Q5-1234");
  EXPECT_EQ(window_->CmbEmList->count(), 2);
  // Items keep the order they were added in, so index 1 is the second one added.
  EXPECT_EQ(window_->CmbEmList->itemText(1), "CuKa1");
  form.EmListClear();
  EXPECT_EQ(window_->CmbEmList->count(), 0);

  // The menu setters address items by name; the results are read back from the table and, for the
  // check mark, from the QAction itself.
  form.SetMenuCaption("MnComm(0)", "COMM 3");
  form.SetMenuVisible("M1FP", true);
  form.SetMenuEnabled("MsSeq", true);
  form.SetMenuChecked("mnuZELTimes2", true);
  EXPECT_EQ(window_->Menus().Caption("MnComm(0)"), "COMM 3");
  EXPECT_TRUE(window_->Menus().Visible("M1FP"));
  EXPECT_TRUE(window_->Menus().Enabled("MsSeq"));
  EXPECT_TRUE(window_->Menus().Action("mnuZELTimes2")->isChecked());
  // MnComm has only the items 0 to 2, so an unknown item name is refused with an exception rather
  // than ignored.
  EXPECT_THROW(form.SetMenuChecked("MnComm(7)", true), std::out_of_range);

  form.SetCursorLineColor(Rgb(0, 0, 255));
  EXPECT_EQ(window_->CurLine->BorderColor(), Rgb(0, 0, 255));
  // With a third field of -1, FontBold reads true afterwards, as the check below shows.
  form.SetSpectrumFont(DisplayFont{"Arial", 12, -1});
  EXPECT_EQ(window_->PicSpec->FontName(), "Arial");
  EXPECT_EQ(window_->PicSpec->FontSize(), 12.0);
  EXPECT_TRUE(window_->PicSpec->FontBold());
}

// The evaluation's lists are made when it first uses them: until then they read as empty hidden
// lists of their design height, and hiding one makes nothing.
TEST_F(QvPilotTest, EvaluationListsAreMadeWhenFirstUsed) {
  // Until a list is made, the form answers as if it existed: empty text, hidden, and the height
  // 2300.
  MainForm& form = *window_;
  for (const char* box : {"IntList", "SampleList"}) {
    EXPECT_EQ(form.ListBoxText(box), "") << box;
    EXPECT_FALSE(form.ListBoxVisible(box)) << box;
    EXPECT_EQ(form.ListBoxHeight(box), 2300) << box;
  }
  // An unknown list name yields a height of 0 rather than an exception.
  EXPECT_EQ(form.ListBoxHeight("OtherList"), 0);
  // Hiding a list that does not exist yet leaves IntList null.
  form.SetListBoxVisible("IntList", false);
  EXPECT_EQ(window_->IntList, nullptr);

  // Setting the text of one list makes both lists, as the check on IntList shows.
  form.SetListBoxText("SampleList", "Alloy 7\r\n");
  ASSERT_NE(window_->IntList, nullptr);
  ASSERT_NE(window_->SampleList, nullptr);
  // The form hands back the text exactly as it was set, with "\r\n", while the control itself
  // shows a plain "\n" line end.
  EXPECT_EQ(form.ListBoxText("SampleList"), "Alloy 7\r\n");
  EXPECT_EQ(window_->SampleList->toPlainText().toStdString(), "Alloy 7\n");
  // Making the lists does not show them.
  EXPECT_FALSE(form.ListBoxVisible("SampleList"));
  EXPECT_EQ(form.ListBoxHeight("IntList"), 2300);
  // The lists are children of the spectrum picture, so they move together with it.
  EXPECT_EQ(window_->IntList->parentWidget(), window_->PicSpec);
}

// --- status bars --------------------------------------------------------------------------------

TEST_F(QvPilotTest, StatusBarKeysInOrder) {
  // clang-format off
  const std::vector<std::string> bar1 = {"Counts", "CPS", "RunSec", "Preset", "KEV",
                                         "Det",    "Amb", "Raw",    "Valid",  "Gain", "Notice"};
  // These are the keys of bar 2 in panel order; StatusBarMain2() below creates the bar if needed.
  const std::vector<std::string> bar2 = {"evch", "Vacuum",     "RunTime",   "Line",     "Shift", "RR",
                                         "SigmaErr", "SampleName", "Signature", "MinScore", "Multi"};
  // clang-format on
  EXPECT_EQ(window_->statusbarMain1->Keys(), bar1);
  EXPECT_EQ(window_->StatusBarMain2().Keys(), bar2);
  // The free functions give the same key lists as the bars themselves.
  EXPECT_EQ(StatusBar1Keys(), bar1);
  EXPECT_EQ(StatusBar2Keys(), bar2);
}

TEST_F(QvPilotTest, EmptyTextHidesAPanelAndTextShowsItAgain) {
  // Pairs a bar with its setter, as a member pointer, so the same loop tests both bars.
  struct Bar {
    ui::KeyedStatusBar* bar;
    void (QvPilot::*set)(const std::string&, const std::string&);
  };
  // With gAcquiring false from SetUp, no panel is drawn as a picture in this loop.
  for (const Bar& b : {Bar{window_->statusbarMain1, &QvPilot::UpdateStatusBar1_Set},
                       Bar{&window_->StatusBarMain2(), &QvPilot::UpdateStatusBar2_Set}}) {
    for (const std::string& key : b.bar->Keys()) {
      SCOPED_TRACE(b.bar->objectName().toStdString() + " " + key);
      (window_.get()->*b.set)(key, "");
      EXPECT_FALSE(b.bar->PanelVisible(key));
      EXPECT_EQ(b.bar->PanelText(key), "");
      (window_.get()->*b.set)(key, key + ": 1");
      EXPECT_TRUE(b.bar->PanelVisible(key));
      EXPECT_EQ(b.bar->PanelText(key), key + ": 1");
      EXPECT_TRUE(b.bar->PanelPicture(key).isNull());
    }
  }
  // Only bar 2 is tried with an unknown key here; HeldPaintsShowTheLastLabelsAndPanelsWhenLetGo
  // checks bar 1.
  EXPECT_THROW(window_->UpdateStatusBar2_Set("NoSuchKey", "x"), std::out_of_range);
}

// The drag's readings stay; the notice of why an order or a run ended without its file is no reading
// and is never lost.
TEST_F(QvPilotTest, MouseHeldOnTheSpectrumFreezesStatusBar1ReadingsOnly) {
  ui::KeyedStatusBar& bar1 = *window_->statusbarMain1;
  // Every panel first holds "before", so any change made under the guard would show.
  for (const std::string& key : bar1.Keys()) window_->UpdateStatusBar1_Set(key, "before");
  gSpecMouseDown = true;
  // The freeze must hold whether or not a test runs; while acquiring, RunSec would otherwise turn
  // into a picture.
  for (bool acquiring : {false, true}) {
    gAcquiring = acquiring;
    // kNoticePanel passes through the guard in both states.
    window_->UpdateStatusBar1_Set(kNoticePanel, "The order was refused.");
    EXPECT_EQ(bar1.PanelText(kNoticePanel), "The order was refused.");
    for (const std::string& key : bar1.Keys()) {
      if (key == kNoticePanel) continue;
      // Neither an empty text, which would hide the panel, nor a new text, which would replace it,
      // gets through: each panel stays visible as plain text reading "before".
      window_->UpdateStatusBar1_Set(key, "");
      window_->UpdateStatusBar1_Set(key, "after");
      EXPECT_EQ(bar1.PanelText(key), "before") << key;
      EXPECT_TRUE(bar1.PanelVisible(key)) << key;
      EXPECT_TRUE(bar1.PanelPicture(key).isNull()) << key;
    }
  }
  window_->UpdateStatusBar2_Set("Line", "FeKa1");
  EXPECT_EQ(window_->StatusBarMain2().PanelText("Line"), "FeKa1") << "status bar 2 has no mouse guard";
}

TEST_F(QvPilotTest, RunSecIsAPictureWhileATestRunsAndTextOtherwise) {
  // Shown first, so the bar has the font and panel widths that the picture is sized from.
  ShowAt(12000, 8000);
  ui::KeyedStatusBar& bar1 = *window_->statusbarMain1;
  gAcquiring = true;
  window_->UpdateStatusBar1_Set("RunSec", "RSec: 12");
  const QImage picture = bar1.PanelPicture("RunSec");
  ASSERT_FALSE(picture.isNull());
  // The picture is exactly as wide as the panel, converted from twips to pixels, and one line of
  // the bar's font high.
  EXPECT_EQ(picture.width(), TwipsToPixels(bar1.PanelWidth("RunSec")));
  EXPECT_EQ(picture.height(), QFontMetrics(bar1.font()).height());
  // A test's every tick draws it again; the bar keeps its height.
  const int height = bar1.sizeHint().height();
  for (int tick = 0; tick < 20; ++tick) window_->UpdateStatusBar1_Set("RunSec", "RSec: " + std::to_string(tick));
  EXPECT_EQ(bar1.sizeHint().height(), height);
  EXPECT_EQ(bar1.PanelText("RunSec"), "") << "the picture replaces the text";
  EXPECT_TRUE(bar1.PanelVisible("RunSec"));
  // Only "RunSec" is drawn; the other panels keep plain text while a test runs.
  window_->UpdateStatusBar1_Set("CPS", "CPS: 900");
  EXPECT_TRUE(bar1.PanelPicture("CPS").isNull());
  EXPECT_EQ(bar1.PanelText("CPS"), "CPS: 900");

  // Once no test runs, the next text removes the picture, and both the key lookup and the panel
  // widget show plain text.
  gAcquiring = false;
  window_->UpdateStatusBar1_Set("RunSec", "RSec: 30");
  EXPECT_TRUE(bar1.PanelPicture("RunSec").isNull()) << "the picture of the last test is removed";
  EXPECT_EQ(bar1.PanelText("RunSec"), "RSec: 30");
  EXPECT_EQ(bar1.Panel("RunSec")->text(), "RSec: 30");

  // An empty text still hides the panel while a test runs, so no picture is drawn for it.
  gAcquiring = true;
  window_->UpdateStatusBar1_Set("RunSec", "");
  EXPECT_FALSE(bar1.PanelVisible("RunSec"));
}

// --- state switches -----------------------------------------------------------------------------

TEST_F(QvPilotTest, ConnectionShowState) {
  // Each state is applied from the other one, so both directions of the switch are checked: the
  // two images swap, and Start is shown and enabled only when connected.
  for (bool connected : {true, false}) {
    SCOPED_TRACE(connected);
    window_->Connection_ShowState(connected);
    EXPECT_EQ(!window_->imgConnected->isHidden(), connected);
    EXPECT_EQ(window_->imgConnected->isEnabled(), connected);
    EXPECT_EQ(!window_->imgNotConnected->isHidden(), !connected);
    EXPECT_EQ(window_->imgNotConnected->isEnabled(), !connected);
    EXPECT_EQ(!window_->cmdStart->isHidden(), connected);
    EXPECT_EQ(window_->cmdStart->isEnabled(), connected);
  }
}

// Start is shown but not offered while a connect, a trigger take-back or a poll tick is under way
// (a click would change the line under the exchange), and offered again once the last one ends,
// whichever of the two switches showed it.
TEST_F(QvPilotTest, StartIsNotOfferedWhileALinkExchangeIsUnderWay) {
  // Wires the acquisition commands to this window; the hooks it installs are global, so the test
  // clears them at the end.
  AcquisitionCommands_Connect(*window_);
  for (const bool byConnection : {true, false}) {
    SCOPED_TRACE(byConnection ? "connection shown" : "idle again");
    // Start is hidden first so that each way of showing it is exercised while an exchange is
    // already open.
    window_->Buttons_SetIdle(false);
    {
      // Start stays disabled while a LinkOperation object lives, and nested ones count: Start is
      // offered again only when the outermost one ends.
      const acq::LinkOperation outer;
      if (byConnection) {
        window_->Connection_ShowState(true);
      } else {
        window_->Buttons_SetIdle(true);
      }
      EXPECT_FALSE(window_->cmdStart->isHidden());
      EXPECT_FALSE(window_->cmdStart->isEnabled());
      { const acq::LinkOperation inner; }
      EXPECT_FALSE(window_->cmdStart->isEnabled());
    }
    // The last exchange has ended, so Start is offered again.
    EXPECT_TRUE(window_->cmdStart->isEnabled());
    {
      // A new exchange takes the offer away again for as long as it lives.
      const acq::LinkOperation later;
      EXPECT_FALSE(window_->cmdStart->isEnabled());
    }
    EXPECT_TRUE(window_->cmdStart->isEnabled());
  }
  // Hidden, it is not offered when an exchange ends either.
  window_->Buttons_SetIdle(false);
  { const acq::LinkOperation poll; }
  // An ending exchange does not enable a Start button that is hidden.
  EXPECT_FALSE(window_->cmdStart->isEnabled());
  acq::CurrentHooks() = {};
}

TEST_F(QvPilotTest, ButtonsAndAcquisitionMenusFollowTheTestAndTheConnection) {
  const ui::MenuTable& menus = window_->Menus();
  // Live settings and the ZEL tube's Read item are enabled only when both connected and b are
  // true; Timed and Auto follow b alone, whether or not a connection exists.
  const struct {
    bool connected;
    bool b;
    bool liveSettings;  // after Menus_EnableAcquisition(b)
    bool zelTube;
    bool timed;
  } kCases[] = {
      {true, true, true, true, true},
      {false, true, false, false, true},
      {true, false, false, false, false},
      {false, false, false, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("connected ") + (c.connected ? "1" : "0") + ", b " + (c.b ? "1" : "0"));
    gConnected = c.connected;
    window_->Menus_EnableAcquisition(c.b);
    EXPECT_EQ(menus.Enabled("mnuLiveSettings"), c.liveSettings);
    EXPECT_EQ(menus.Enabled("mnuZELTube"), c.zelTube);
    EXPECT_EQ(menus.Enabled("MsTimed"), c.timed);
    EXPECT_EQ(menus.Enabled("MsSeq"), c.timed);

    // Buttons_SetIdle(b): b = idle. It leaves the live settings alone.
    window_->SetMenuEnabled("mnuLiveSettings", !c.liveSettings);
    // When idle, Start is shown and Stop hidden, and when not idle the other way round; the ZEL
    // and timed items read the same as after Menus_EnableAcquisition.
    window_->Buttons_SetIdle(c.b);
    EXPECT_EQ(!window_->cmdStop->isHidden(), !c.b);
    EXPECT_EQ(window_->cmdStop->isEnabled(), !c.b);
    EXPECT_EQ(window_->CmdStopVisible(), !c.b);
    EXPECT_EQ(!window_->cmdStart->isHidden(), c.b);
    EXPECT_EQ(window_->cmdStart->isEnabled(), c.b);
    EXPECT_EQ(menus.Enabled("mnuZELTube"), c.zelTube);
    EXPECT_EQ(menus.Enabled("MsTimed"), c.timed);
    EXPECT_EQ(menus.Enabled("MsSeq"), c.timed);
    EXPECT_EQ(menus.Enabled("mnuLiveSettings"), !c.liveSettings);
  }
}

// --- layout -------------------------------------------------------------------------------------

TEST_F(QvPilotTest, ResizeKeepsTheMinimumSizeAndResetsTheView) {
  ShowAt(12000, 8000);
  // The view is moved away from its reset values first, so the reset can be seen: afterwards
  // gZoomSpan equals gZoomMin (1.5) and gVertGain is 1.
  gZoomMin = 1.5f;
  gZoomSpan = 6.0f;
  gVertGain = 8.0f;
  window_->redraws = 0;
  // The least size is the design's 8000 x 3500 twips, or more where the installed font needs it
  // for the command row, the tube label and the status bars.
  const QSize minimum = window_->MinimumWindowSize();
  // The minimum is never below the design size converted to pixels; the font can only make it
  // larger.
  EXPECT_GE(minimum.width(), TwipsToPixels(QvPilot::kMinWidthTwips));
  EXPECT_GE(minimum.height(), TwipsToPixels(QvPilot::kMinHeightTwips));
  // 6000 x 3000 twips is below both minima, so the resize is clamped to the minimum in both
  // directions, and it still resets the view and asks for a redraw.
  window_->resize(TwipsToPixels(6000), TwipsToPixels(3000));
  QApplication::processEvents();
  EXPECT_EQ(window_->width(), minimum.width());
  EXPECT_EQ(window_->height(), minimum.height());
  EXPECT_EQ(gZoomSpan, 1.5f);
  EXPECT_EQ(gVertGain, 1.0f);
  EXPECT_GE(window_->redraws, 1);

  // Only one dimension too small: only that one grows.
  window_->resize(minimum.width() + 100, TwipsToPixels(3000));
  QApplication::processEvents();
  EXPECT_EQ(window_->width(), minimum.width() + 100);
  EXPECT_EQ(window_->height(), window_->MinimumWindowSize().height());
}

TEST_F(QvPilotTest, PaintLaysTheSpectrumAreaAboveStatusBar1) {
  // As after the evaluation's unlock: both bars shown.
  window_->StatusBarMain2().show();
  // These are the design height, the minimum height and a taller window.
  for (int heightTwips : {8000, 3500, 12000}) {
    SCOPED_TRACE(heightTwips);
    ShowAt(15000, heightTwips);
    const QvPilot& w = *window_;
    // QRect::bottom() is y + height - 1, hence the + 1: a scale at y 500 that is 40 high has
    // bottom 539, and bar 1 must start at 540.
    EXPECT_EQ(w.PicScale->geometry().bottom() + 1, w.statusbarMain1->y()) << "scale strip right above bar 1";
    EXPECT_EQ(w.PicSpec->geometry().bottom() + 1, w.PicScale->y()) << "spectrum right above the scale";
    EXPECT_EQ(w.statusbarMain1->geometry().bottom() + 1, window_->StatusBarMain2().y()) << "bar 2 below bar 1";
    // The spectrum reaches the right edge of the window.
    EXPECT_EQ(w.PicSpec->width(), w.width() - w.PicSpec->x());
    // The tool strip sticks out past the spectrum by the overhang, and the scale strip matches the
    // tool strip's width.
    EXPECT_EQ(w.ZPictool->width(), w.PicSpec->width() + TwipsToPixels(QvPilot::kToolStripOverhangTwips));
    EXPECT_EQ(w.PicScale->width(), w.ZPictool->width());
    EXPECT_GT(w.PicSpec->height(), 0);
  }
  // With status bar 2 hidden, bar 1 takes the bottom.
  window_->StatusBarMain2().hide();
  // Called directly, so the layout runs again with bar 2 hidden without waiting for a paint event.
  window_->Form_Paint();
  EXPECT_EQ(window_->statusbarMain1->geometry().bottom() + 1, window_->centralWidget()->height());
  EXPECT_EQ(window_->PicScale->geometry().bottom() + 1, window_->statusbarMain1->y());
}

TEST_F(QvPilotTest, MinimizedWindowNeitherResizesNorDraws) {
  ShowAt(12000, 8000);
  // The geometry is kept so the test can show that a minimized window is not laid out again.
  const QRect spectrum = window_->PicSpec->geometry();
  window_->setWindowState(Qt::WindowMinimized);
  ASSERT_TRUE(window_->isMinimized());
  gZoomSpan = 6.0f;
  gVertGain = 8.0f;
  window_->redraws = 0;
  // Both handlers are called directly while minimized: neither resets the view, asks for a redraw
  // nor moves the spectrum.
  window_->Form_Resize();
  window_->Form_Paint();
  EXPECT_EQ(gZoomSpan, 6.0f);
  EXPECT_EQ(gVertGain, 8.0f);
  EXPECT_EQ(window_->redraws, 0);
  EXPECT_EQ(window_->PicSpec->geometry(), spectrum);

  // Restored at the same size: the view is reset and drawn again.
  window_->setWindowState(Qt::WindowNoState);
  QApplication::processEvents();
  EXPECT_EQ(gZoomSpan, gZoomMin);
  EXPECT_EQ(gVertGain, 1.0f);
  EXPECT_GE(window_->redraws, 1);
}

TEST_F(QvPilotTest, GroupConversionAndMouseGuards) {
  ShowAt(12000, 8000);
  const QRect spectrum = window_->PicSpec->geometry();

  // While the group conversion tool is open: no resize work, paint redraws without layout.
  gConvertBusy = true;
  gZoomSpan = 6.0f;
  window_->redraws = 0;
  window_->Form_Resize();
  EXPECT_EQ(gZoomSpan, 6.0f);
  EXPECT_EQ(window_->redraws, 0);
  window_->StatusBarMain2().hide();
  window_->Form_Paint();
  EXPECT_EQ(window_->PicSpec->geometry(), spectrum) << "no layout";
  EXPECT_EQ(window_->redraws, 1);
  window_->StatusBarMain2().show();
  // The status bars still keep to the bottom edge.
  window_->resize(TwipsToPixels(12000), TwipsToPixels(9000));
  QApplication::processEvents();
  EXPECT_EQ(window_->StatusBarMain2().geometry().bottom() + 1, window_->centralWidget()->height());
  EXPECT_EQ(window_->PicSpec->geometry(), spectrum) << "still no layout";
  gConvertBusy = false;

  // Mouse held on the spectrum: layout, but no redraw.
  gSpecMouseDown = true;
  window_->redraws = 0;
  window_->Form_Resize();
  EXPECT_EQ(window_->redraws, 0);
  EXPECT_EQ(gZoomSpan, gZoomMin);
}

// --- processing marks, channel arrays, baud rate -------------------------------------------------

TEST_F(QvPilotTest, ProcessingCheckMarksFollowTheFlagBits) {
  // Bit i of the flags marks MnFPProcess(i) for i from 0 to the smaller of numOptions and 5. For
  // example, 5 is binary 101, which marks items 0 and 2, while 0x3F with 2 options marks only
  // items 0 to 2.
  const struct {
    std::int16_t flags;
    std::int16_t numOptions;
    std::vector<bool> marks;
  } kCases[] = {
      {5, 5, {true, false, true, false, false, false}},
      {0x3F, 5, {true, true, true, true, true, true}},
      {32, 5, {false, false, false, false, false, true}},
      {-1, 5, {true, true, true, true, true, true}},  // every bit set
      {0x3F, 2, {true, true, true, false, false, false}},
      {0x3F, 40, {true, true, true, true, true, true}},  // past the last item: only the items there are
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "flags " << c.flags << ", options " << c.numOptions);
    // All marks are cleared before each case, so a mark left from the previous case cannot pass
    // for a new one.
    for (int i = 0; i < 6; ++i) window_->SetMenuChecked("MnFPProcess(" + std::to_string(i) + ")", false);
    gProcFlags = c.flags;
    gNumProcOptions = c.numOptions;
    window_->UpdateFPProcessSpectrum_MenuItems();
    for (int i = 0; i < 6; ++i) {
      const std::string item = "MnFPProcess(" + std::to_string(i) + ")";
      EXPECT_EQ(window_->Menus().Checked(item), c.marks[i]) << item;
      // The table and the QAction must agree on every mark.
      EXPECT_EQ(window_->Menus().Action(item)->isChecked(), c.marks[i]) << item;
    }
  }
}

TEST_F(QvPilotTest, ResizeMemGivesZeroedChannelArray) {
  // With 2048 channels the array comes back with 2050 elements, all of them 0, whatever it held
  // before: here ten elements of 77.
  gNumChannels = 2048;
  std::vector<std::int32_t> counts(10, 77);
  window_->ResizeMem(counts);
  ASSERT_EQ(counts.size(), 2050u);
  EXPECT_EQ(std::count(counts.begin(), counts.end(), 0), 2050);
}

TEST_F(QvPilotTest, BaudRateCheckMarkMovesAndSetsTheIndex) {
  const ui::MenuTable& menus = window_->Menus();
  // Reads the four baud rate marks in menu order.
  auto marks = [&] {
    std::vector<bool> m;
    for (int i = 0; i < 4; ++i) m.push_back(menus.Checked("MnBaudRate(" + std::to_string(i) + ")"));
    return m;
  };
  window_->MnBaudRate_Click(2);
  EXPECT_EQ(gBaudIndex, 2);
  EXPECT_EQ(marks(), (std::vector<bool>{false, false, true, false}));

  // A stale index from elsewhere: still exactly one mark afterwards.
  window_->SetMenuChecked("MnBaudRate(0)", true);
  gBaudIndex = 9;
  window_->MnBaudRate_Click(3);
  EXPECT_EQ(gBaudIndex, 3);
  EXPECT_EQ(marks(), (std::vector<bool>{false, false, false, true}));

  // Choosing the item from the menu does the same.
  menus.Action("MnBaudRate(1)")->trigger();
  EXPECT_EQ(gBaudIndex, 1);
  EXPECT_EQ(marks(), (std::vector<bool>{false, true, false, false}));

  // Indexes below 0 or above 3 are refused with an exception, leaving both the index and the marks
  // as they were.
  for (std::int16_t bad : {std::int16_t{-1}, std::int16_t{4}}) {
    EXPECT_THROW(window_->MnBaudRate_Click(bad), std::out_of_range) << bad;
    EXPECT_EQ(gBaudIndex, 1);
    EXPECT_EQ(marks(), (std::vector<bool>{false, true, false, false}));
  }
}

TEST_F(QvPilotTest, SortAndConcMenusNameTheLoadedEvaluationFile) {
  const ui::MenuTable& menus = window_->Menus();
  struct Case {
    std::int32_t state;
    std::string sortCaption, concCaption;
    bool sortEnabled, concEnabled, sortMenuOn;
  };
  // State 2 shows Match with the file's name on Conc, and state 1 shows Sort and clears
  // gSortMenuOn. States 0 and 7 put the name on Sort and enable only Conc, while -1 blanks both
  // captions and disables both menus.
  const Case cases[] = {
      {2, "Match", "Brass", true, false, true},  {1, "Sort", "Brass", true, false, false},
      {0, "Brass", "Conc", false, true, false},  {7, "Brass", "Conc", false, true, false},
      {-1, "    ", "    ", false, false, false},
  };
  for (const Case& c : cases) {
    // The dot in the directory name must not be taken for the extension: the base name comes out
    // as "Brass".
    gFileName = "/data/lib.v2/Brass.srz";
    // Reset for every case, so that a case clearing it can be seen.
    gSortMenuOn = true;
    window_->UpdateMenuBar_SortConc(c.state);
    EXPECT_EQ(menus.Caption("MSort"), c.sortCaption) << c.state;
    EXPECT_EQ(menus.Caption("M1Conc"), c.concCaption) << c.state;
    EXPECT_EQ(menus.Enabled("MSort"), c.sortEnabled) << c.state;
    EXPECT_EQ(menus.Enabled("M1Conc"), c.concEnabled) << c.state;
    EXPECT_EQ(gSortMenuOn, c.sortMenuOn) << c.state;
  }
  EXPECT_EQ(gBaseName, "Brass");
}

// --- timers, overlay, pointer, unload -------------------------------------------------------------

TEST_F(QvPilotTest, TimersHaveTheirDesignValuesAndRunTheirHooks) {
  const struct {
    ui::VbTimer* timer;
    const char* name;
    int interval;
    bool enabled;
  } kTimers[] = {
      {window_->SyncTimer, "SyncTimer", 337, false},
      {window_->CpsTime1, "CpsTime1", 1000, true},
      {window_->timerOpenPort, "timerOpenPort", 100, false},
      {window_->timerTubeScript, "timerTubeScript", 1000, false},
  };
  for (const auto& t : kTimers) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.timer->objectName(), t.name);
    EXPECT_EQ(t.timer->Interval(), t.interval);
    EXPECT_EQ(t.timer->Enabled(), t.enabled);
    // At the start a timer runs exactly when it is enabled, so CpsTime1 is the only one running.
    EXPECT_EQ(t.timer->Running(), t.enabled);
    t.timer->Tick();  // no hooks installed yet: nothing happens
  }

  std::vector<std::string> ticks;
  // Tick calls a timer's hook even while the timer is disabled. timerTubeScript has no hook set
  // here and records nothing, and CpsTime1_Timer calls the same hook as a CpsTime1 tick, which
  // gives the second "cps".
  window_->syncTimerHook = [&] { ticks.push_back("sync"); };
  window_->cpsTime1Hook = [&] { ticks.push_back("cps"); };
  window_->timerOpenPortHook = [&] { ticks.push_back("open"); };
  window_->SyncTimer->Tick();
  window_->CpsTime1->Tick();
  window_->timerOpenPort->Tick();
  window_->timerTubeScript->Tick();
  window_->CpsTime1_Timer();
  EXPECT_EQ(ticks, (std::vector<std::string>{"sync", "cps", "open", "cps"}));

  // The acquisition switches the packet poll off with an interval of 0.
  window_->SyncTimer->SetEnabled(true);
  // An interval of 0 stops the timer even though it is enabled.
  window_->SyncTimer->SetInterval(0);
  EXPECT_FALSE(window_->SyncTimer->Running());
}

TEST_F(QvPilotTest, OverlaySelectionDuringTheLoadChangesNothing) {
  gSpecIndex = 0;
  // mFormLoaded is still false, so the selection only moves the list's index.
  window_->comboboxOverLay->setCurrentIndex(3);
  EXPECT_EQ(window_->OverlayListIndex(), 3);
  EXPECT_EQ(gSpecIndex, 0) << "the click waits for the end of the load";
}

TEST_F(QvPilotTest, MousePointerGoesThroughTheScreenPointer) {
  ui::RecordingPointer pointer;
  // SetScreenPointer returns the pointer it replaces, which is put back at the end so that later
  // tests use the real one.
  ui::ScreenPointer* before = ui::SetScreenPointer(&pointer);
  window_->SetMousePointer(11);
  EXPECT_EQ(window_->MousePointer(), 11);
  window_->SetMousePointer(0);
  EXPECT_EQ(window_->MousePointer(), 0);
  // An unknown pointer number throws, is not recorded, and leaves MousePointer at the last
  // accepted value.
  EXPECT_THROW(window_->SetMousePointer(42), std::invalid_argument);
  EXPECT_EQ(pointer.history(), (std::vector<int>{11, 0}));
  ui::SetScreenPointer(before);
}

// A run that holds the paints sets the pointer and names the spectrum for every file it loads: the
// window system sees the last of each, once, when the paints are let go.
TEST_F(QvPilotTest, HeldPaintsShowTheLastPointerAndLabTextWhenLetGo) {
  ui::RecordingPointer pointer;
  ui::ScreenPointer* before = ui::SetScreenPointer(&pointer);
  window_->SetLabText("BEFORE");
  // While paints are held, pointer changes and the lab text are stored but not passed on.
  window_->SetPaintsHeld(true);
  for (const char* name : {"run0001", "run0002"}) {
    window_->SetMousePointer(11);
    window_->SetLabText(name);
    window_->SetMousePointer(0);
  }
  // An invalid pointer number is refused at once, even while held.
  EXPECT_THROW(window_->SetMousePointer(42), std::invalid_argument);
  EXPECT_TRUE(pointer.history().empty());
  // The label keeps the text it had before the hold.
  EXPECT_EQ(window_->TxtLab->text(), "BEFORE");
  window_->SetPaintsHeld(false);
  EXPECT_TRUE(pointer.history().empty()) << "the pointer ended as the screen shows it";
  EXPECT_EQ(window_->TxtLab->text(), "run0002");

  // This round ends on 11, so releasing passes 11 on once, while the lab text shows the last name.
  window_->SetPaintsHeld(true);
  window_->SetMousePointer(11);
  window_->SetLabText("run0003");
  // While held, MousePointer reports the requested value, not what the screen shows.
  EXPECT_EQ(window_->MousePointer(), 11) << "the program reads back what it asked for";
  window_->SetPaintsHeld(false);
  EXPECT_EQ(pointer.history(), (std::vector<int>{11}));
  EXPECT_EQ(window_->TxtLab->text(), "run0003");

  window_->SetMousePointer(0);
  window_->SetLabText("AFTER");
  EXPECT_EQ(pointer.history(), (std::vector<int>{11, 0})) << "let go, straight through";
  EXPECT_EQ(window_->TxtLab->text(), "AFTER");
  // Puts the real screen pointer back for later tests.
  ui::SetScreenPointer(before);
}

// The labels and the status bars wait as well: each change of a label is an event for an
// assistive tool. Let go, the window shows the last of each as if it had been set straight away.
TEST_F(QvPilotTest, HeldPaintsShowTheLastLabelsAndPanelsWhenLetGo) {
  ShowAt(12000, 8000);
  ui::KeyedStatusBar& bar1 = *window_->statusbarMain1;
  ui::KeyedStatusBar& bar2 = window_->StatusBarMain2();
  // These values are set before the hold, so they are what the window must still show while held.
  window_->SetTubeLabel("tube before");
  window_->SetInstNameLabel("INST FILE #");
  window_->UpdateStatusBar1_Set("Raw", "Raw:1");
  window_->UpdateStatusBar1_Set("Det", "Det:1");
  window_->UpdateStatusBar2_Set("Line", "Line:1");

  window_->SetPaintsHeld(true);
  // Three files in a row; only the last value of each control may appear on release. Det gets an
  // empty text from the last file, and RunSec is set while a test runs only for file 4.
  for (int file = 2; file <= 4; ++file) {
    const std::string n = std::to_string(file);
    window_->SetTubeLabel("tube " + n);
    window_->SetInstNameLabel("XQ5-7" + n);
    window_->UpdateStatusBar1_Set("Raw", "Raw:" + n);
    window_->UpdateStatusBar1_Set("Det", file < 4 ? "Det:" + n : "");
    window_->UpdateStatusBar2_Set("Line", "Line:" + n);
    // gAcquiring is cleared again before the release, yet RunSec comes out as a picture, so the
    // held value keeps whether a test was running when it was set.
    gAcquiring = file == 4;
    window_->UpdateStatusBar1_Set("RunSec", "RSec:" + n);
    gAcquiring = false;
  }
  // The mouse held on the spectrum keeps bar 1 as it is, held or not.
  gSpecMouseDown = true;
  // The drag guard drops this text outright rather than deferring it, so Raw is released as
  // "Raw:4".
  window_->UpdateStatusBar1_Set("Raw", "Raw:dragged");
  gSpecMouseDown = false;
  EXPECT_THROW(window_->UpdateStatusBar1_Set("NoSuchKey", "x"), std::out_of_range) << "refused at once";
  EXPECT_THROW(window_->UpdateStatusBar2_Set("NoSuchKey", "x"), std::out_of_range) << "refused at once";

  EXPECT_EQ(window_->DLab1->text(), "tube before");
  EXPECT_EQ(window_->LabWait->text(), "INST FILE #");
  EXPECT_EQ(bar1.PanelText("Raw"), "Raw:1");
  EXPECT_TRUE(bar1.PanelVisible("Det"));
  // RunSec had not been set before the hold and stays hidden until the release.
  EXPECT_FALSE(bar1.PanelVisible("RunSec"));
  EXPECT_EQ(bar2.PanelText("Line"), "Line:1");

  // On release the last value of each control is applied once: the tube label, the instrument
  // label, Raw, Det hidden by its empty text, RunSec as a picture, and Line on bar 2.
  window_->SetPaintsHeld(false);
  EXPECT_EQ(window_->DLab1->text(), "tube 4");
  EXPECT_EQ(window_->LabWait->text(), "XQ5-74");
  EXPECT_EQ(bar1.PanelText("Raw"), "Raw:4");
  EXPECT_TRUE(bar1.PanelVisible("Raw"));
  EXPECT_FALSE(bar1.PanelVisible("Det")) << "the last text was empty";
  EXPECT_TRUE(bar1.PanelVisible("RunSec"));
  EXPECT_FALSE(bar1.PanelPicture("RunSec").isNull()) << "set while a test ran: drawn as a picture";
  EXPECT_EQ(bar2.PanelText("Line"), "Line:4");

  window_->SetTubeLabel("tube after");
  EXPECT_EQ(window_->DLab1->text(), "tube after") << "let go, straight through";
}

TEST_F(QvPilotTest, CloseAsksTheUnloadHook) {
  ShowAt(12000, 8000);
  int asked = 0;
  // The hook gets a flag it may set; setting it cancels the close, so close() returns false and
  // the window stays visible.
  window_->unloadHook = [&](bool& cancel) {
    ++asked;
    cancel = true;
  };
  EXPECT_FALSE(window_->close());
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(window_->isVisible());

  // A hook that leaves the flag alone lets the close go through, and it is still asked each time.
  window_->unloadHook = [&](bool&) { ++asked; };
  EXPECT_TRUE(window_->close());
  EXPECT_EQ(asked, 2);

  window_->unloadHook = nullptr;
  // Shown again because the previous close hid it; with no hook at all, closing goes ahead.
  window_->show();
  EXPECT_TRUE(window_->close()) << "without a hook the window closes";
}

}  // namespace
}  // namespace q5::app
