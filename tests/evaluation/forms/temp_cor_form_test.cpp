// The temperature calibration on the screen, over the real main window: opened from its menu item
// modeless, its name, caption and twips, every control of its design, the energy lists, "OK"
// disabled at start and the default button, Esc pressing "Cancel", and the chains from typing and
// choosing to the boxes shown.
#include "evaluation/forms/temp_cor_form.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app_setup/startup_steps.h"
#include "main_window/qv_pilot.h"
#include "main_window/startup.h"
#include "platform/ui/control_table.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/twips.h"
#include "platform/vbrt/numbers.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/program_name.h"
#include "spectrum_library/element_lines.h"
#include "spectrum_library/header_records.h"
#include "tests/support/form_design.h"
#include "tests/support/modal_script.h"
#include "tests/support/pdz_fixture.h"
#include "tests/support/program_folder.h"
#include "tests/support/program_test.h"
#include "tests/support/qt_app_test.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/synthetic_spectrum.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_fit.h"

namespace q5::evalforms {
namespace {

using namespace q5::app;
using namespace q5::core;
namespace pdz = test::pdz;

struct Design {
  const char* name;
  const char* caption;  // null: a box or list
  int left, top, width, height;
  bool enabled;
};

const std::vector<Design> kDesign = {
    {"lblLabel(4)",
     "Temperature \xC2\xB0"
     "F",
     1305, 0, 1125, 195, true},
    {"lblLabel(5)", "ev per channel", 2895, 0, 1095, 195, true},
    {"lblLabel(2)", "Energy", 5280, 0, 615, 255, true},
    {"lblLabel(3)", "Energy", 9000, 0, 615, 255, true},
    {"lblLabel(0)", "Ch Loc.", 6360, 0, 855, 255, true},
    {"lblLabel(1)", "Ch Loc.", 9840, 0, 855, 255, true},
    {"cmdReadPDZ(0)", "Read Low Temperature", 120, 240, 1095, 615, true},
    {"cmdReadPDZ(1)", "Read High Temperature", 120, 1080, 1095, 615, true},
    {"txtTemp(0)", nullptr, 1320, 360, 1095, 375, true},
    {"txtTemp(1)", nullptr, 1320, 1200, 1095, 375, true},
    {"txtevch(0)", nullptr, 2640, 360, 1575, 375, true},
    {"txtevch(1)", nullptr, 2640, 1200, 1575, 375, true},
    {"cmdReadPeak(0)", "Peak 1", 4320, 360, 735, 375, false},
    {"cmdReadPeak(2)", "Peak 1", 4320, 1200, 735, 375, false},
    {"cmbEnergy(0)", nullptr, 5160, 360, 975, 315, true},
    {"cmbEnergy(2)", nullptr, 5160, 1200, 975, 315, true},
    {"txtChan(0)", nullptr, 6240, 360, 1740, 375, true},
    {"txtChan(2)", nullptr, 6240, 1200, 1740, 375, true},
    {"cmdReadPeak(1)", "Peak 2", 8040, 360, 735, 375, false},
    {"cmdReadPeak(3)", "Peak 2", 8040, 1200, 735, 375, false},
    {"cmbEnergy(1)", nullptr, 8880, 360, 975, 315, true},
    {"cmbEnergy(3)", nullptr, 8880, 1200, 975, 315, true},
    {"txtChan(1)", nullptr, 9960, 360, 1740, 375, true},
    {"txtChan(3)", nullptr, 9960, 1200, 1740, 375, true},
    {"lblLabel(6)", "ev per temperature", 60, 2040, 1560, 195, true},
    {"txtevpertemp", nullptr, 1680, 1920, 1695, 375, true},
    {"lblLabel(7)", "Zero intercept", 3480, 2040, 1200, 195, true},
    {"txtZeroIntercept", nullptr, 4740, 1920, 1755, 375, true},
    {"cmdCancel", "Cancel", 7080, 1800, 1215, 570, true},
    {"cmdOK", "OK", 9120, 1800, 1215, 570, false},
};

std::string CaptionOf(QWidget& control) {
  if (auto* button = qobject_cast<QAbstractButton*>(&control)) return button->text().toStdString();
  if (auto* label = qobject_cast<QLabel*>(&control)) return label->text().toStdString();
  return {};
}

class TempCorDialog : public test::ProgramTest {
 protected:
  void SetUp() override {
    window = Program_Start("");

    gSpecIndex = 0;
    PDZ_Header& record = gPDZHeader[0];
    record.NumChannels = 2048;
    record.eVCh = 20.0;
    record.GainMode = 1;
    record.GainFactor = 0.0005;
    record.ZeroIntercept = 19.0;
    Q5_QUARNEX(PDZ_Header_Update)(0, &record);
  }
  void TearDown() override { Program_Stop(window); }
  // Opened as the user opens it: Setup > Calibration > "Temperature...".
  TempCorForm& Open() {
    window->Menus().Action("MnTempCal")->trigger();
    TempCorForm* form = TempCorFormSlot().Peek();
    if (form == nullptr) throw std::runtime_error("the menu opened no FrmTempCor");
    return *form;
  }

  test::ProgramFolderCopy folder;
  test::ScriptedUi ui;
  std::unique_ptr<QvPilot> window;
};

TEST_F(TempCorDialog, TheMenuShowsItModelessOverTheMainWindowAsDesigned) {
  window->SetOverlayListIndex(1);
  TempCorForm& form = Open();
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.isModal());
  EXPECT_EQ(form.parentWidget(), window.get());
  EXPECT_EQ(window->OverlayListIndex(), 0) << "slot A is current";
  EXPECT_EQ(form.objectName().toStdString(), "FrmTempCor");
  EXPECT_EQ(form.windowTitle().toStdString(), "Temperature Calibration");
  EXPECT_EQ(form.size(), test::DesignSize(11820, 2445));
  for (const Design& d : kDesign) {
    QWidget* control = test::ExpectAtDesign(form, d.name, d.left, d.top, d.width, d.height);
    if (control == nullptr) continue;
    if (d.caption != nullptr) { EXPECT_EQ(CaptionOf(*control), d.caption) << d.name; }
    EXPECT_EQ(control->isEnabled(), d.enabled) << d.name;
  }
  EXPECT_TRUE(test::FindControl<QPushButton>(form, "cmdOK")->isDefault());
  EXPECT_EQ(test::FindControl<QLineEdit>(form, "txtevpertemp")->text().toStdString(), "0.00050000");
  EXPECT_EQ(test::FindControl<QLineEdit>(form, "txtZeroIntercept")->text().toStdString(), "19.00000000");

  const char* symbols[21] = {"Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge",
                             "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo"};
  for (int i = 0; i < 4; ++i) {
    auto* list = test::FindControl<QComboBox>(form, "cmbEnergy(" + std::to_string(i) + ")");
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isEditable()) << "a drop-down list";
    ASSERT_EQ(list->count(), 21);
    for (int entry = 0; entry < 21; ++entry) {
      EXPECT_EQ(list->itemText(entry).toStdString(), symbols[entry]);
      EXPECT_EQ(list->itemData(entry).toInt(), 22 + entry);
    }
    EXPECT_EQ(list->currentText().toStdString(), i % 2 == 0 ? "Fe" : "Mo");
  }
}

// A peak's centroid shows with every digit of its text: the longest of them, a channel of four
// digits and eleven decimals, fits each "Ch Loc." box, and every other text its control.
TEST_F(TempCorDialog, ChannelBoxesShowAWholeCentroidAndEveryTextFits) {
  TempCorForm& form = Open();
  const std::string centroid = vbrt::ShortestText(8191.0 / 3.0);
  ASSERT_EQ(centroid, "2730.33333333333");
  for (const char* name : {"txtChan(0)", "txtChan(1)", "txtChan(2)", "txtChan(3)"}) {
    if (auto* box = test::FindControl<QLineEdit>(form, name)) ui::ShowRulesText(*box, QString::fromStdString(centroid));
  }
  const std::vector<std::string> faults = test::TextFitFaults(form);
  EXPECT_TRUE(faults.empty()) << test::Joined(faults);
}

TEST_F(TempCorDialog, TypingAndChoosingReachTheRulesEnterPressesOkOnceEnabledAndEscCancels) {
  TempCorForm& form = Open();
  test::PressKey(form, "txtChan(0)", Qt::Key_Return);
  EXPECT_TRUE(TempCorFormSlot().IsLoaded()) << "Enter finds OK disabled";

  // Typed channels for 19.95 and 20.04 eV a channel at readings 500 and 950 with Fe and Mo.
  form.Rules().RowTemp = {500, 950};
  const double span = Q5_QUARNEX(CalcWeightedAverage)(42, 0) - Q5_QUARNEX(CalcWeightedAverage)(26, 0);
  const std::pair<const char*, double> typed[] = {{"txtChan(0)", 100.0},
                                                  {"txtChan(1)", 100.0 + span / 19.95},
                                                  {"txtChan(2)", 200.0},
                                                  {"txtChan(3)", 200.0 + span / 20.04}};
  for (const auto& [box, channel] : typed)
    test::FindControl<QLineEdit>(form, box)->setText(QString::fromStdString(vbrt::ShortestText(channel)));
  auto* list = test::FindControl<QComboBox>(form, "cmbEnergy(1)");
  list->setCurrentIndex(19);
  list->setCurrentIndex(20);
  EXPECT_EQ(test::FindControl<QLineEdit>(form, "txtevch(0)")->text().toStdString(), "19.95");
  EXPECT_EQ(test::FindControl<QLineEdit>(form, "txtevpertemp")->text().toStdString(), "0.00020000");
  EXPECT_EQ(test::FindControl<QLineEdit>(form, "txtZeroIntercept")->text().toStdString(), "19.85000000");
  ASSERT_TRUE(test::FindControl<QPushButton>(form, "cmdOK")->isEnabled());

  test::PressKey(form, "txtChan(0)", Qt::Key_Return);
  EXPECT_FALSE(TempCorFormSlot().IsLoaded()) << "OK unloads the dialog";
  EXPECT_NEAR(gPDZHeader[0].GainFactor, 0.0002, 1e-12);
  EXPECT_NEAR(gPDZHeader[0].ZeroIntercept, 19.85, 1e-9);
  EXPECT_EQ(gPDZHeader[0].GainMode, 1);

  TempCorForm& again = Open();
  EXPECT_FALSE(test::FindControl<QPushButton>(again, "cmdOK")->isEnabled()) << "a fresh dialog";
  test::PressKey(again, "txtChan(0)", Qt::Key_Escape);
  EXPECT_FALSE(TempCorFormSlot().IsLoaded()) << "Esc presses Cancel";
  EXPECT_NEAR(gPDZHeader[0].GainFactor, 0.0002, 1e-12) << "Cancel keeps the pair of the opening";
}

// ---- what the view shows while the dialog reads a file ------------------------------------------

// A comb of peaks 50 channels apart (channels 50 to 2000, counted from 0), each of another height
// than its neighbours, so that a few of them stand in any part of the spectrum the view shows.
std::vector<double> CombChannels() {
  std::vector<double> channels;
  for (int c = 50; c <= 2000; c += 50) channels.push_back(c);
  return channels;
}

std::string CombFile(const test::TempDir& dir) {
  std::vector<test::GaussianPeak> peaks;
  int k = 0;
  for (const double c : CombChannels())
    peaks.push_back({.position = c, .amplitude = 4000.0 + 3000.0 * ((3 * k++) % 7), .sigma = 2.0});
  pdz::Record header = pdz::Header(23, 2048);
  header.i16(pdz::hdr::kGainMode, 0).f64(pdz::hdr::kEvCh, 20.0);
  pdz::Record extended = pdz::Extended();
  extended.u16(pdz::ext::kAmbientTemp, 500);
  const std::string path = dir.file("Comb.pdz");
  pdz::InstrumentFile(header, extended, test::GaussianSpectrum(2048, peaks, 20.0)).writeTo(path);
  return path;
}

// The pixel column of the highest peak top drawn in the spectrum's colour: the highest of the
// columns whose top is no lower than any within 6 columns, away from the picture's edges, where
// a peak cut by the edge could stand higher than the tops shown. -1 without one.
int TopColumn(const QImage& picture, QRgb ink) {
  std::vector<int> top(static_cast<std::size_t>(picture.width()), picture.height());
  for (int x = 0; x < picture.width(); ++x) {
    for (int y = 0; y < picture.height(); ++y) {
      if ((picture.pixel(x, y) & 0xFFFFFFu) == (ink & 0xFFFFFFu)) {
        top[static_cast<std::size_t>(x)] = y;
        break;
      }
    }
  }
  constexpr int kReach = 6;
  int best = -1;
  for (int x = kReach; x < picture.width() - kReach; ++x) {
    const int y = top[static_cast<std::size_t>(x)];
    if (y >= picture.height()) continue;
    bool peak = true;
    for (int d = -kReach; d <= kReach && peak; ++d) peak = top[static_cast<std::size_t>(x + d)] >= y;
    // The first column of a flat top stands for it.
    if (peak && top[static_cast<std::size_t>(x - 1)] > y && (best < 0 || y < top[static_cast<std::size_t>(best)]))
      best = x;
  }
  return best;
}

// A scale label drawn on the strip: the window's pixel column of its tick and its number.
struct ScaleLabel {
  double windowX;
  double value;
};

// The labels of the strip's last drawing (after its last clear), the last one left out: a label
// that would run past the strip's edge is moved in from its tick.
std::vector<ScaleLabel> ScaleLabels(const ui::PictureBox& strip, const QWidget& window) {
  constexpr double kTickFromLabel = 10.0;  // a label starts this many strip units left of its tick
  const std::vector<std::string>& recorded = strip.Recorded();
  std::size_t from = 0;
  for (std::size_t i = 0; i < recorded.size(); ++i)
    if (recorded[i].rfind("Cls", 0) == 0) from = i;
  std::vector<ScaleLabel> labels;
  for (std::size_t i = from; i < recorded.size(); ++i) {
    const std::string& line = recorded[i];
    if (line.rfind("Print ", 0) != 0) continue;
    const double x = std::strtod(line.c_str() + 6, nullptr) + kTickFromLabel;
    const std::size_t open = line.find('"');
    std::string text = line.substr(open + 1, line.find('"', open + 1) - open - 1);
    std::replace(text.begin(), text.end(), ',', '.');
    const QPoint pixel(static_cast<int>(std::floor(strip.ScaleToPixelX(x))), 0);
    labels.push_back({static_cast<double>(strip.mapTo(&window, pixel).x()), std::strtod(text.c_str(), nullptr)});
  }
  if (!labels.empty()) labels.pop_back();
  return labels;
}

// The scale's number under a window column, read between the two labels about it (or beyond the
// nearest two), and the scale's numbers a window column.
std::pair<double, double> ScaleAt(const std::vector<ScaleLabel>& labels, double windowX) {
  if (labels.size() < 2) return {std::nan(""), std::nan("")};
  std::size_t i = 0;
  while (i + 2 < labels.size() && labels[i + 1].windowX < windowX) ++i;
  const ScaleLabel& a = labels[i];
  const ScaleLabel& b = labels[i + 1];
  const double perColumn = (b.value - a.value) / (b.windowX - a.windowX);
  return {a.value + (windowX - a.windowX) * perColumn, perColumn};
}

double NumberAfter(const std::string& text, const std::string& prefix) {
  if (text.rfind(prefix, 0) != 0) return std::nan("");
  std::string number = text.substr(prefix.size());
  std::replace(number.begin(), number.end(), ',', '.');
  return number.empty() ? std::nan("") : std::strtod(number.c_str(), nullptr);
}

// With a file read, the view shows its channels and everything names them alike: the highest peak
// drawn, the scale under it, the cursor readout there and "Peak 1" with the cursor there all give
// the channel of one peak of the file, as opened, after Home and after a zoom step, each reached
// with the keys and the mouse.
TEST_F(TempCorDialog, ThePictureTheScaleTheReadoutAndPeakOneNameOneChannelInEveryZoom) {
  const test::TempDir dir;
  const std::string path = CombFile(dir);
  window->PicScale->SetRecording(true);
  TempCorForm& form = Open();
  ui.dialogs().ExpectFileDialog(ui::TextMatch::Any(), path);
  test::FindControl<QPushButton>(form, "cmdReadPDZ(0)")->click();
  ASSERT_EQ(test::FindControl<QLineEdit>(form, "txtTemp(0)")->text().toStdString(), "50");
  ui::PictureBox& spec = *window->PicSpec;
  const QRgb ink = ui::ColorFromRgb(gDisplayColors[0]).rgb();

  const std::vector<std::pair<const char*, int>> rows = {
      {"as opened", 0}, {"after Home", Qt::Key_Home}, {"after a zoom step", Qt::Key_PageUp}};
  for (const auto& [row, key] : rows) {
    SCOPED_TRACE(row);
    if (key != 0) {
      window->PicScale->ClearRecorded();
      QTest::keyClick(&spec, static_cast<Qt::Key>(key));
    }
    const std::vector<ScaleLabel> labels = ScaleLabels(*window->PicScale, *window);
    const int column = TopColumn(spec.Picture(), ink);
    ASSERT_GE(column, 0) << "no peak drawn";
    const auto [scale, perColumn] = ScaleAt(labels, spec.mapTo(window.get(), QPoint(column, 0)).x());
    // The scale is a channel scale in thousands while the dialog shows channels.
    const double scaleChannel = scale * 1000.0;
    const double columnChannels = std::abs(perColumn) * 1000.0;

    QTest::mouseClick(&spec, Qt::LeftButton, {}, QPoint(column, spec.height() / 2));
    const std::string readout = window->statusbarMain1->PanelText("Preset");
    const double readoutChannel = NumberAfter(readout, "Chan:");
    test::FindControl<QPushButton>(form, "cmdReadPeak(0)")->click();
    const std::string found = test::FindControl<QLineEdit>(form, "txtChan(0)")->text().toStdString();
    const double peak = std::strtod(found.c_str(), nullptr);

    double known = CombChannels().front();
    for (const double c : CombChannels())
      if (std::abs(c - peak) < std::abs(known - peak)) known = c;
    EXPECT_NEAR(peak, known, 0.25) << "Peak 1 found " << found;
    const double tolerance = 1.5 * columnChannels + 0.5;
    EXPECT_NEAR(readoutChannel, known, tolerance) << readout;
    EXPECT_NEAR(scaleChannel, known, tolerance) << "the scale under column " << column;
  }
  // Closed while its file is there: the close reads it again.
  test::FindControl<QPushButton>(form, "cmdCancel")->click();
}

}  // namespace
}  // namespace q5::evalforms
