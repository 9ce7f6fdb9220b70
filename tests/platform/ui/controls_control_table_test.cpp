// A form's controls from one table: names, captions, places and states after load, and the click
// chains that run once for every change, by code as by the user.
#include "platform/ui/control_table.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/twips.h"
#include "platform/vbrt/numbers.h"
#include "tests/support/qt_app_test.h"

namespace q5::ui {
namespace {

// The list box's entries, in the order the list must keep.
constexpr std::string_view kCounts[] = {"256", "512", "1024"};

// clang-format off
using K = ControlKind;
// Sizes and places are in twips. A row with an index is a member of a control array, named
// "name(index)". A row with a parent lies inside that frame, its left and top counted from the
// frame's corner. optSave(2) starts disabled, chkB hidden, and txtHV(0) read-only with the number
// picture "0.00".
const ControlEntry kDesign[] = {
    {.kind = K::kLabel, .name = "lblCounts", .caption = "Number of Channels:", .left = 120, .top = 120, .width = 1500, .height = 255},
    {.kind = K::kListBox, .name = "lstCounts", .left = 120, .top = 400, .width = 1200, .height = 1500, .list = kCounts},
    {.kind = K::kFrame, .name = "Frame1", .caption = "Active setting", .left = 1800, .top = 120, .width = 3000, .height = 2400},
    {.kind = K::kOptionButton, .name = "optSave", .index = 0, .caption = "1", .parent = "Frame1", .left = 150, .top = 300, .width = 900, .height = 255},
    {.kind = K::kOptionButton, .name = "optSave", .index = 1, .caption = "2", .parent = "Frame1", .left = 150, .top = 600, .width = 900, .height = 255},
    {.kind = K::kOptionButton, .name = "optSave", .index = 2, .caption = "3", .parent = "Frame1", .left = 150, .top = 900, .width = 900, .height = 255, .enabled = false},
    {.kind = K::kTextBox, .name = "txtHV", .index = 0, .parent = "Frame1", .left = 1200, .top = 300, .width = 900, .height = 285, .readOnly = true, .format = "0.00"},
    {.kind = K::kTextBox, .name = "txtNote", .caption = "free", .left = 120, .top = 2000, .width = 1500, .height = 285},
    {.kind = K::kOptionButton, .name = "optLoose", .caption = "On the form", .left = 120, .top = 2400, .width = 1500, .height = 255},
    {.kind = K::kCheckBox, .name = "chkA", .caption = "&Motorola format", .left = 5000, .top = 120, .width = 2000, .height = 255},
    {.kind = K::kCheckBox, .name = "chkB", .caption = "Even Parity", .left = 5000, .top = 420, .width = 2000, .height = 255, .visible = false},
    {.kind = K::kCommandButton, .name = "cmdDone", .caption = "Done", .left = 5000, .top = 2400, .width = 1200, .height = 375},
};
// clang-format on

class ControlTableTest : public test::QtAppTest {
 protected:
  // Each control gets a handler that logs its name, so a test can see which handlers a change ran
  // and in what order.
  void SetUp() override {
    form = std::make_unique<QWidget>();
    table = std::make_unique<ControlTable>(*form, kDesign);
    for (const std::string& name : table->Controls()) {
      // The name is copied into the handler, which outlives the loop's variable.
      table->SetHandler(name, [this, name] { log.push_back(name); });
    }
  }
  // The table goes before its widgets, as a form's member does.
  void TearDown() override {
    table.reset();
    form.reset();
  }

  std::unique_ptr<QWidget> form;
  std::unique_ptr<ControlTable> table;
  std::vector<std::string> log;
};

TEST_F(ControlTableTest, BuildsEveryControlAsDesigned) {
  // Controls gives names in design order, with array members written "name(index)".
  EXPECT_EQ(table->Controls(),
            (std::vector<std::string>{"lblCounts", "lstCounts", "Frame1", "optSave(0)", "optSave(1)", "optSave(2)",
                                      "txtHV(0)", "txtNote", "optLoose", "chkA", "chkB", "cmdDone"}));
  // Found by name, of the kind the row gives, inside its frame at its twips rectangle.
  auto* option = form->findChild<QRadioButton*>("optSave(1)");
  ASSERT_NE(option, nullptr);
  EXPECT_EQ(option->parentWidget()->objectName(), "Frame1");
  // 150, 600, 900 and 255 twips: 10, 40, 60 and 17 pixels at 15 twips a pixel, grown by the forms' scale
  // of the test font (DejaVu Sans, 1.131) to 11.3, 45.2, 67.9 and 19.2.
  EXPECT_EQ(option->geometry(), QRect(11, 45, 68, 19));
  EXPECT_EQ(option->text(), "2");
  EXPECT_EQ(form->findChild<QGroupBox*>("Frame1")->title(), "Active setting");
  EXPECT_EQ(form->findChild<QLabel*>("lblCounts")->text(), "Number of Channels:");
  EXPECT_EQ(table->Caption("chkA"), "&Motorola format");
  EXPECT_EQ(table->Kind("cmdDone"), K::kCommandButton);

  // The list keeps its entries' order and starts without a selection.
  ASSERT_EQ(table->ListCount("lstCounts"), 3);
  EXPECT_EQ(table->List("lstCounts", 2), "1024");
  EXPECT_EQ(table->ListIndex("lstCounts"), -1);
  EXPECT_TRUE(form->findChild<QLineEdit*>("txtHV(0)")->isReadOnly());
  EXPECT_FALSE(form->findChild<QLineEdit*>("txtNote")->isReadOnly());
  EXPECT_EQ(table->Text("txtNote"), "free");

  // States after load are the control's own, whatever its form or frame shows.
  EXPECT_FALSE(table->Visible("chkB"));
  EXPECT_TRUE(table->Visible("chkA"));
  EXPECT_FALSE(table->Enabled("optSave(2)"));
  // Disabling the frame disables optSave(0) on screen, but Enabled reports the control's own flag,
  // which stays true.
  table->SetEnabled("Frame1", false);
  EXPECT_TRUE(table->Enabled("optSave(0)"));
  EXPECT_FALSE(form->findChild<QRadioButton*>("optSave(0)")->isEnabled());
  // The members of the array, by index in rising order.
  EXPECT_EQ(table->Indexes("optSave"), (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(log.empty()) << "building runs no handler";
}

// Each design must throw invalid_argument from the constructor and leave no child widget on the
// form. The faults are a repeated name, a parent that does not exist, a parent that is no frame, a
// list given to a kind without one, and a row without a name.
TEST_F(ControlTableTest, FaultyDesignsAreRefusedAndLeaveNothing) {
  const ControlEntry repeated[] = {{.kind = K::kCheckBox, .name = "chk"}, {.kind = K::kCheckBox, .name = "chk"}};
  const ControlEntry orphan[] = {{.kind = K::kCheckBox, .name = "chk", .parent = "Frame9"}};
  const ControlEntry notFrame[] = {{.kind = K::kLabel, .name = "lbl"},
                                   {.kind = K::kCheckBox, .name = "chk", .parent = "lbl"}};
  const ControlEntry listless[] = {{.kind = K::kTextBox, .name = "txt", .list = kCounts}};
  const ControlEntry unnamed[] = {{.kind = K::kLabel}};
  // Each design is wrapped in a span, since the arrays differ in length.
  for (std::span<const ControlEntry> design :
       {std::span<const ControlEntry>(repeated), std::span<const ControlEntry>(orphan),
        std::span<const ControlEntry>(notFrame), std::span<const ControlEntry>(listless),
        std::span<const ControlEntry>(unnamed)}) {
    // A fresh form for each design, so that widgets left by one design cannot hide another's.
    QWidget empty;
    EXPECT_THROW({ ControlTable faulty(empty, design); }, std::invalid_argument);
    EXPECT_TRUE(empty.findChildren<QWidget*>().isEmpty());
  }
}

// One change, by code or by the user, and the handlers it runs.
struct ChainCase {
  const char* what;
  std::function<void(ControlTable&, QWidget&)> before;  // start state; its handlers are not counted
  std::function<void(ControlTable&, QWidget&)> change;
  // The names logged by the change alone, in order.
  std::vector<std::string> handlers;
};

// clang-format off
const ChainCase kChains[] = {
    {"check box ticked by code", {}, [](ControlTable& t, QWidget&) { t.SetValue("chkA", 1); }, {"chkA"}},
    {"check box set to its own value", [](ControlTable& t, QWidget&) { t.SetValue("chkA", 1); },
     [](ControlTable& t, QWidget&) { t.SetValue("chkA", 1); }, {}},
    {"check box grayed by code", [](ControlTable& t, QWidget&) { t.SetValue("chkA", 1); },
     [](ControlTable& t, QWidget&) { t.SetValue("chkA", 2); }, {"chkA"}},
    {"user clicks a grayed box", [](ControlTable& t, QWidget&) { t.SetValue("chkA", 2); },
     [](ControlTable& t, QWidget& f) { f.findChild<QCheckBox*>("chkA")->click(); }, {"chkA"}},
    {"user clicks a ticked box", [](ControlTable& t, QWidget&) { t.SetValue("chkA", 1); },
     [](ControlTable& t, QWidget&) { t.Click("chkA"); }, {"chkA"}},
    {"user clicks a box that is not visible", {}, [](ControlTable& t, QWidget&) { t.Click("chkB"); }, {}},
    {"check box hidden, changed by code", {}, [](ControlTable& t, QWidget&) { t.SetValue("chkB", 1); }, {"chkB"}},
    {"option selected by code", {}, [](ControlTable& t, QWidget&) { t.SetValue("optSave(1)", 1); }, {"optSave(1)"}},
    {"user selects another option", [](ControlTable& t, QWidget&) { t.SetValue("optSave(1)", 1); },
     [](ControlTable& t, QWidget& f) { f.findChild<QRadioButton*>("optSave(0)")->click(); }, {"optSave(0)"}},
    {"option selected again", [](ControlTable& t, QWidget&) { t.SetValue("optSave(1)", 1); },
     [](ControlTable& t, QWidget&) { t.SetValue("optSave(1)", 1); }, {}},
    {"selected option cleared by code", [](ControlTable& t, QWidget&) { t.SetValue("optSave(1)", 1); },
     [](ControlTable& t, QWidget&) { t.SetValue("optSave(1)", 0); }, {}},
    {"user clicks a disabled option", {}, [](ControlTable& t, QWidget&) { t.Click("optSave(2)"); }, {}},
    {"list index set by code", {}, [](ControlTable& t, QWidget&) { t.SetListIndex("lstCounts", 2); }, {"lstCounts"}},
    {"list index set to its own value", [](ControlTable& t, QWidget&) { t.SetListIndex("lstCounts", 2); },
     [](ControlTable& t, QWidget&) { t.SetListIndex("lstCounts", 2); }, {}},
    {"user picks a list entry", {},
     [](ControlTable& t, QWidget& f) { f.findChild<QListWidget*>("lstCounts")->setCurrentRow(1); }, {"lstCounts"}},
    {"list selection removed", [](ControlTable& t, QWidget&) { t.SetListIndex("lstCounts", 0); },
     [](ControlTable& t, QWidget&) { t.SetListIndex("lstCounts", -1); }, {"lstCounts"}},
    {"command button clicked", {}, [](ControlTable& t, QWidget&) { t.Click("cmdDone"); }, {"cmdDone"}},
    {"disabled command button clicked",
     [](ControlTable& t, QWidget&) { t.SetEnabled("cmdDone", false); },
     [](ControlTable& t, QWidget& f) { f.findChild<QPushButton*>("cmdDone")->click(); }, {}},
};
// clang-format on

TEST_F(ControlTableTest, ChainsRunOncePerChangeByCodeAsByTheUser) {
  // Each case starts from a newly built form, runs before, clears the log and runs change. The
  // table sets these rules: a value set to what it already is runs nothing. A check box runs its
  // handler on any change by code, hidden or not, but a click on a hidden or disabled control runs
  // none. Clearing the selected option by code runs nothing. A list runs its handler whenever its
  // index changes, also to -1.
  for (const ChainCase& c : kChains) {
    // TearDown before SetUp destroys the table before its form, as the fixture requires, then
    // builds both again.
    TearDown();
    SetUp();
    if (c.before) c.before(*table, *form);
    log.clear();
    c.change(*table, *form);
    EXPECT_EQ(log, c.handlers) << c.what;
  }
}

// Value reads 0 unticked, 1 ticked and 2 grayed. A click on a grayed box makes it ticked, 1.
TEST_F(ControlTableTest, ValuesReadBackAsTheSystemCountsThem) {
  table->SetValue("chkA", 2);
  EXPECT_EQ(form->findChild<QCheckBox*>("chkA")->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(table->Value("chkA"), 2);
  table->Click("chkA");
  EXPECT_EQ(table->Value("chkA"), 1);

  // Each container is a group of its own.
  table->SetValue("optSave(0)", 1);
  // optLoose lies on the form itself, not in Frame1, so choosing optSave(1) clears optSave(0) but
  // leaves optLoose at 1.
  table->SetValue("optLoose", 1);
  EXPECT_EQ(table->Value("optSave(0)"), 1);
  table->SetValue("optSave(1)", 1);
  EXPECT_EQ(table->Value("optSave(0)"), 0);
  EXPECT_EQ(table->Value("optLoose"), 1);
  // Setting the selected option to 0 leaves no option in the frame chosen.
  table->SetValue("optSave(1)", 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(table->Value("optSave(" + std::to_string(i) + ")"), 0);
  // chkA appears twice, for the change to 2 and for the click, then once for each option set to 1.
  // Clearing optSave(1) adds nothing.
  EXPECT_EQ(log, (std::vector<std::string>{"chkA", "chkA", "optSave(0)", "optLoose", "optSave(1)"}));
}

TEST_F(ControlTableTest, AHandlerThatChangesAnotherBoxRunsItsChainInside) {
  // checkPPDMotorola and chkParity keep each other equal: each change runs the other's rule once.
  table->SetHandler("chkA", [this] {
    log.push_back("chkA");
    table->SetValue("chkB", table->Value("chkA"));
  });
  table->SetHandler("chkB", [this] {
    log.push_back("chkB");
    table->SetValue("chkA", table->Value("chkB"));
  });
  // chkB's handler sets chkA to 1 and runs chkA's handler. That one sets chkB to 1, which it
  // already is, so no handler runs and the chain stops after two entries.
  table->SetValue("chkB", 1);
  EXPECT_EQ(log, (std::vector<std::string>{"chkB", "chkA"}));
  EXPECT_EQ(table->Value("chkA"), 1);
}

TEST_F(ControlTableTest, ArrayHandlerHearsTheIndex) {
  std::vector<int> clicked;
  // The array handler hears the index of the member that changed, in the order of the changes, by
  // code or by click.
  table->SetArrayHandler("optSave", [&](int index) { clicked.push_back(index); });
  table->SetValue("optSave(1)", 1);
  table->Click("optSave(0)");
  EXPECT_EQ(clicked, (std::vector<int>{1, 0}));
}

TEST_F(ControlTableTest, ListWithoutSelectionStaysSoWhenFocused) {
  // Shown, so that the focus event reaches a visible list.
  form->show();
  auto* list = form->findChild<QListWidget*>("lstCounts");
  QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(list, &focus);
  // Focus must neither select a row nor run the list's handler.
  EXPECT_EQ(table->ListIndex("lstCounts"), -1);
  EXPECT_TRUE(log.empty());
}

// A box is named for a reader by the labels beside it in the design: the label before it on its line,
// a column's heading with what leads the box's line, the button before it, or its place after a label.
TEST(ControlTableReaderName, ABoxTakesTheNameOfTheLabelsBesideIt) {
  // clang-format off
  const ControlEntry rows[] = {
      {.kind = K::kLabel, .name = "lblTime", .caption = "Test &Time:", .left = 120, .top = 210, .width = 900, .height = 255},
      {.kind = K::kTextBox, .name = "txtTime", .left = 1050, .top = 165, .width = 700, .height = 315},
      {.kind = K::kLabel, .name = "lblKev", .caption = "Kev", .left = 3000, .top = 600, .width = 600, .height = 240},
      {.kind = K::kLabel, .name = "lblCh", .caption = "Ch Loc.", .left = 4000, .top = 600, .width = 600, .height = 240},
      {.kind = K::kCommandButton, .name = "cmdRow", .caption = "Read Low", .left = 120, .top = 900, .width = 900, .height = 600},
      {.kind = K::kCommandButton, .name = "cmdPeak", .caption = "Peak 1", .left = 2000, .top = 900, .width = 700, .height = 330},
      {.kind = K::kTextBox, .name = "txtKev", .index = 0, .left = 3000, .top = 900, .width = 900, .height = 330},
      {.kind = K::kListBox, .name = "lstCh", .index = 0, .left = 4000, .top = 900, .width = 900, .height = 330},
      {.kind = K::kCommandButton, .name = "cmdRow2", .caption = "Read High", .left = 120, .top = 1600, .width = 900, .height = 330},
      {.kind = K::kTextBox, .name = "txtKev", .index = 1, .left = 3000, .top = 1600, .width = 900, .height = 330},
      {.kind = K::kTextBox, .name = "txtWide", .left = 3800, .top = 2300, .width = 1200, .height = 330},
      {.kind = K::kCommandButton, .name = "cmdCentroid", .caption = "Centroid", .left = 120, .top = 3000, .width = 1200, .height = 330},
      {.kind = K::kTextBox, .name = "txtCentroid", .left = 1400, .top = 3000, .width = 900, .height = 330},
      {.kind = K::kLabel, .name = "lblRange", .caption = "Range", .left = 120, .top = 3645, .width = 900, .height = 195},
      {.kind = K::kTextBox, .name = "txtRange", .index = 0, .left = 1400, .top = 3600, .width = 600, .height = 330},
      {.kind = K::kTextBox, .name = "txtRange", .index = 1, .left = 2100, .top = 3600, .width = 600, .height = 330},
      {.kind = K::kFrame, .name = "fraRuns", .left = 120, .top = 4200, .width = 2000, .height = 600},
      {.kind = K::kTextBox, .name = "txtRuns", .parent = "fraRuns", .left = 120, .top = 100, .width = 900, .height = 330},
      {.kind = K::kLabel, .name = "lblHidden", .caption = "Hidden", .left = 120, .top = 5000, .width = 900, .height = 255, .visible = false},
      {.kind = K::kTextBox, .name = "txtAfterHidden", .left = 1050, .top = 5000, .width = 700, .height = 315},
      {.kind = K::kFrame, .name = "fraFilter", .left = 5000, .top = 4200, .width = 2000, .height = 1800},
      {.kind = K::kLabel, .name = "lblFilter", .caption = "Filter", .parent = "fraFilter", .left = 120, .top = 240, .width = 1020, .height = 255},
      {.kind = K::kTextBox, .name = "txtFilter", .index = 1, .parent = "fraFilter", .left = 120, .top = 975, .width = 1020, .height = 285},
      {.kind = K::kTextBox, .name = "txtFilter", .index = 0, .parent = "fraFilter", .left = 120, .top = 600, .width = 1020, .height = 285},
      {.kind = K::kTextBox, .name = "txtFilter", .index = 2, .parent = "fraFilter", .left = 120, .top = 1350, .width = 1020, .height = 285},
      {.kind = K::kFrame, .name = "fraPulse", .left = 5000, .top = 6200, .width = 2000, .height = 1000},
      {.kind = K::kLabel, .name = "lblPulse", .caption = "Pulse", .parent = "fraPulse", .left = 120, .top = 240, .width = 1020, .height = 255},
      {.kind = K::kTextBox, .name = "txtPulse", .parent = "fraPulse", .left = 120, .top = 600, .width = 1020, .height = 285},
  };
  // clang-format on
  const std::pair<std::string, std::string> expected[] = {
      {"txtTime", "Test Time"},
      {"txtKev(0)", "Kev (Read Low, Peak 1)"},
      {"lstCh(0)", "Ch Loc. (Read Low, Peak 1)"},
      {"txtKev(1)", "Kev (Read High)"},  // past the box of its column above
      {"txtWide", ""},                   // under boxes of other columns: no heading of its own
      {"txtCentroid", "Centroid"},
      {"txtRange(0)", "Range"},
      {"txtRange(1)", "Range 2"},
      {"txtRuns", ""},  // in a frame of its own, nothing beside it
      {"txtAfterHidden", ""},
      {"txtFilter(0)", "Filter 1"},  // nothing leads its line: its row in the column, top down
      {"txtFilter(1)", "Filter 2"},
      {"txtFilter(2)", "Filter 3"},
      {"txtPulse", "Pulse"},  // alone under its heading
  };
  // Each control is found in rows by its full name, and ReaderName is given that row's position.
  // Worked cases: "Test &Time:" loses its "&" and colon and becomes "Test Time". txtRange(1), the
  // second box after its label, is "Range 2". The txtFilter rows stand out of order yet number 1
  // to 3 from the top.
  for (const auto& [control, name] : expected) {
    SCOPED_TRACE(control);
    const auto row = std::find_if(std::begin(rows), std::end(rows),
                                  [&](const ControlEntry& e) { return ControlName(e.name, e.index) == control; });
    ASSERT_NE(row, std::end(rows));
    // ReaderName takes the whole design, since a box's name comes from the rows around it.
    EXPECT_EQ(ReaderName(rows, static_cast<std::size_t>(row - std::begin(rows))), name);
  }
  // A position one past the end gives an empty name rather than failing.
  EXPECT_EQ(ReaderName(rows, std::size(rows)), "");
}

TEST_F(ControlTableTest, BoxesCarryTheirReaderName) {
  // The label "Number of Channels:" loses its colon for the list. txtNote, below the list, gets no
  // name from that label.
  EXPECT_EQ(table->Widget("lstCounts")->accessibleName(), "Number of Channels");
  EXPECT_EQ(table->Widget("txtNote")->accessibleName(), "") << "the list between stands under the label";
}

// A label, check box, option button or command button is a line high in its font, also after its
// font grows; a text box keeps its design height.
TEST_F(ControlTableTest, ControlsKeepTheirLineHeightWhenTheirFontChanges) {
  QFont big = form->font();
  // Three times the point size, so that each control must grow to hold a line.
  big.setPointSizeF(form->font().pointSizeF() * 3);
  for (const char* name : {"lblCounts", "chkA", "optLoose", "cmdDone"}) {
    SCOPED_TRACE(name);
    QWidget* control = table->Widget(name);
    // The middle is taken before the font change, so the growth can be checked to stay centred
    // within a pixel.
    const int middle = control->geometry().center().y();
    control->setFont(big);
    EXPECT_GE(control->height(), QFontMetrics(big).height()) << "cut at its foot";
    EXPECT_NEAR(control->geometry().center().y(), middle, 1) << "grown about its middle";
  }
  QWidget* box = table->Widget("txtNote");
  const int before = box->height();
  box->setFont(big);
  // A text box keeps its design height whatever its font.
  EXPECT_EQ(box->height(), before);
}

// txtHV(0) has the picture "0.00", so 12.345 shows two decimals with the regional comma, "12,35".
// txtNote has no picture and shows 0.5 as "0.5", with a point despite the regional comma.
TEST_F(ControlTableTest, NumbersShowByTheRowsPictureInTheRegionalFormat) {
  vbrt::NumberFormat comma;
  comma.decimalSeparator = u',';
  comma.groupSeparator = u'.';
  vbrt::SetRegionalNumberFormat(comma);
  table->SetNumber("txtHV(0)", 12.345);
  EXPECT_EQ(table->Text("txtHV(0)"), "12,35");
  table->SetNumber("txtNote", 0.5);
  EXPECT_EQ(table->Text("txtNote"), "0.5");
  // The default format goes back, so later tests see numbers as before.
  vbrt::SetRegionalNumberFormat(vbrt::NumberFormat{});
}

// An unknown name throws out_of_range. A known name of the wrong kind, or a value outside its
// range, throws invalid_argument: a check box takes 0 to 2, an option 0 or 1, and a list index -1
// up to one below its count.
TEST_F(ControlTableTest, WrongNamesKindsAndValuesAreRefused) {
  EXPECT_THROW(table->Value("chkZ"), std::out_of_range);
  EXPECT_THROW(table->Value("lstCounts"), std::invalid_argument);
  EXPECT_THROW(table->SetValue("chkA", 3), std::invalid_argument);
  EXPECT_THROW(table->SetValue("optSave(0)", 2), std::invalid_argument);
  EXPECT_THROW(table->SetListIndex("lstCounts", 3), std::invalid_argument);
  EXPECT_THROW(table->SetListIndex("lstCounts", -2), std::invalid_argument);
  EXPECT_THROW(table->List("lstCounts", 3), std::invalid_argument);
  EXPECT_THROW(table->Text("chkA"), std::invalid_argument);
  EXPECT_THROW(table->Caption("txtNote"), std::invalid_argument);
  // Refused calls leave every value as it was and run no handler.
  EXPECT_EQ(table->Value("chkA"), 0);
  EXPECT_EQ(table->ListIndex("lstCounts"), -1);
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace q5::ui
