// The window check of tests/support: it finds the cut text, the control beyond its window and the
// option on its frame's caption, and lets a window whose texts fit pass.
#include "tests/support/text_fit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <string>

#include "platform/ui/fonts.h"
#include "tests/support/qt_app_test.h"

namespace q5::test {
namespace {

// Each control the tests add becomes a child of window_, and its faults are found by the name it
// is given, so each name in a test must be unique.
class ControlsTextFit : public QtAppTest {
 protected:
  void SetUp() override {
    window_.setObjectName("Window");
    // Children inherit this font, so widths computed from QFontMetrics over the same design font
    // match what the check measures.
    window_.setFont(ui::DesignFont());
    // These 400 by 300 bounds are what "Beyond" (x 380, width 40, reaching 420) and "Above" (y -5)
    // fall outside of.
    window_.resize(400, 300);
  }
  template <typename T, typename... Args>
  T* Add(const char* name, QRect geometry, Args&&... args) {
    // The constructor arguments come first and the parent last, matching constructors such as
    // QLabel(text, parent); window_ owns the control and deletes it.
    auto* w = new T(std::forward<Args>(args)..., &window_);
    w->setObjectName(name);
    w->setGeometry(geometry);
    return w;
  }
  // The faults naming this control.
  std::vector<std::string> FaultsOf(const std::string& control, const FitExceptions& exceptions = {}) {
    std::vector<std::string> found;
    for (const std::string& f : TextFitFaults(window_, exceptions)) {
      // Matching on "/" before the name and a blank after it keeps a name such as "Label" from
      // picking up faults of "LabelCut".
      if (f.find("/" + control + " ") != std::string::npos) found.push_back(f);
    }
    return found;
  }

  QWidget window_;
};

TEST_F(ControlsTextFit, TextsThatFitPassAndCutOnesAreNamed) {
  const QFontMetrics metrics(ui::DesignFont());
  // Each case is sized a few pixels either side of this width: wide + 2 fits, wide - 6 cuts, and a
  // height of metrics.height() - 4 cuts the line vertically.
  const int wide = metrics.horizontalAdvance("Window Width %: ");
  struct Case {
    const char* name;
    QWidget* control;
    bool fits;
  };
  // Radio and check buttons given only `wide` are cut because their indicator takes part of the
  // width; wide + 40 leaves room for it.
  const Case cases[] = {
      {"LabelRoomy", Add<QLabel>("LabelRoomy", {0, 0, wide + 2, 20}, "Window Width %: "), true},
      {"LabelCut", Add<QLabel>("LabelCut", {0, 20, wide - 6, 20}, "Window Width %: "), false},
      {"LabelLow", Add<QLabel>("LabelLow", {0, 40, wide + 2, metrics.height() - 4}, "Window Width %: "), false},
      {"OptionRoomy", Add<QRadioButton>("OptionRoomy", {0, 60, wide + 40, 20}, "Window Width %: "), true},
      {"OptionCut", Add<QRadioButton>("OptionCut", {0, 80, wide, 20}, "Window Width %: "), false},
      {"CheckCut", Add<QCheckBox>("CheckCut", {0, 100, wide, 20}, "Window Width %: "), false},
      // The access key's "&" takes no room.
      {"ButtonRoomy",
       Add<QPushButton>("ButtonRoomy", {0, 120, metrics.horizontalAdvance("Cancel") + 10, 25}, "&Cancel"), true},
      // Too narrow for one line, tall enough for two: it wraps as the program's buttons do.
      {"ButtonTwoLines",
       Add<QPushButton>("ButtonTwoLines", {0, 150, wide - 10, 2 * metrics.height() + 6}, "Window Width %: "), true},
      {"ButtonCut", Add<QPushButton>("ButtonCut", {0, 200, metrics.horizontalAdvance("Cancel"), 25}, "&Cancel"), false},
      {"BoxCut", Add<QLineEdit>("BoxCut", {200, 0, 40, 22}, "320.7829370"), false},
      {"BoxRoomy",
       Add<QLineEdit>("BoxRoomy", {200, 30, metrics.horizontalAdvance("320.7829370") + 12, 22}, "320.7829370"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A control fits exactly when no fault names it.
    EXPECT_EQ(FaultsOf(c.name).empty(), c.fits);
  }
  // A control left out by the table is not measured.
  EXPECT_TRUE(FaultsOf("LabelCut", {{"LabelCut", "a reason"}}).empty());
}

TEST_F(ControlsTextFit, ControlsOutsideTheirWindowOrOnTheirFramesCaptionAreNamed) {
  // 380 + 40 = 420 passes the window's right edge at 400.
  Add<QPushButton>("Beyond", {380, 10, 40, 25}, "OK");
  Add<QLabel>("Above", {10, -5, 40, 20}, "x");
  auto* frame = Add<QGroupBox>("Gain", {10, 40, 200, 120}, "Gain");
  auto* onCaption = new QRadioButton("None", frame);
  onCaption->setObjectName("OnCaption");
  // A y of 2 inside the group box puts the button on the frame's caption row.
  onCaption->setGeometry(10, 2, 80, 20);
  auto* onBorder = new QRadioButton("Shift", frame);
  onBorder->setObjectName("OnBorder");
  // 150 + 80 = 230 reaches past the frame's width of 200.
  onBorder->setGeometry(150, 60, 80, 20);
  auto* inside = new QRadioButton("Auto", frame);
  inside->setObjectName("Inside");
  inside->setGeometry(10, 60, 80, 20);

  EXPECT_FALSE(FaultsOf("Beyond").empty());
  EXPECT_FALSE(FaultsOf("Above").empty());
  EXPECT_FALSE(FaultsOf("OnCaption").empty());
  EXPECT_FALSE(FaultsOf("OnBorder").empty());
  EXPECT_TRUE(FaultsOf("Inside").empty()) << Joined(FaultsOf("Inside"));
  // A hidden control is nobody's fault.
  onBorder->hide();
  // A hidden control is skipped even though its geometry is unchanged.
  EXPECT_TRUE(FaultsOf("OnBorder").empty());
}

TEST_F(ControlsTextFit, ListEntriesAndColumnsAreMeasured) {
  auto* list = Add<QListWidget>("List", {0, 0, 60, 80});
  list->addItem("Fe");
  auto* tree = Add<QTreeWidget>("Columns", {100, 0, 250, 120});
  tree->setHeaderLabels({"Name", "Date"});
  tree->setRootIsDecorated(false);
  // The item is added to the tree as a top-level row, and the tree owns it.
  auto* item = new QTreeWidgetItem(tree, QStringList{"sample", "2026-12-17 04:10"});
  (void)item;
  // At 120 pixels both headings and both cells fit, so the first pair of checks finds no fault.
  tree->setColumnWidth(0, 120);
  tree->setColumnWidth(1, 120);
  window_.show();
  EXPECT_TRUE(FaultsOf("List").empty()) << Joined(FaultsOf("List"));
  EXPECT_TRUE(FaultsOf("Columns").empty()) << Joined(FaultsOf("Columns"));
  list->addItem("A sample name far longer than the list");
  // At 25 pixels column 0 is too narrow for both "Name" and "sample", giving the two faults
  // checked below.
  tree->setColumnWidth(0, 25);
  // Only the long entry is cut; "Fe" still fits.
  EXPECT_EQ(FaultsOf("List").size(), 1u);
  // The heading "Name" and its cell.
  EXPECT_EQ(FaultsOf("Columns").size(), 2u) << Joined(FaultsOf("Columns"));
}

}  // namespace
}  // namespace q5::test
