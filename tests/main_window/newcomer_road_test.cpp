// A newcomer's road through the whole program, on the real main window under the offscreen platform,
// against the simulated instrument (19.7 eV a channel) on COM1 and in virtual time, from a fresh
// program folder without a settings file: start, connect, a timed test saved three ways, Save As and
// Open, the two-peak energy calibration with the view's keys, a coefficient file with its result
// table and the evaluation's hidden word, the workbook and the CSV results, Exit and a second start.
// Every box and form is scripted; one nobody expected fails the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/acquisition_state.h"
#include "acquisition/connect.h"
#include "app_setup/startup_steps.h"
#include "evaluation/forms/pd_calb_form.h"
#include "instrument_link/port_module.h"
#include "instrument_setup/forms/frm_xray.h"
#include "instrument_setup/tube_preset_table.h"
#include "main_window/qv_pilot.h"
#include "main_window/startup.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form.h"
#include "platform/ui/timer.h"
#include "platform/vbrt/numbers.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/program_name.h"
#include "program/version.h"
#include "simulator/sim_device.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/forms/ed_rtbl.h"
#include "spectrum_view/view_services.h"
#include "spectrum_view/zoom.h"
#include "tests/instrument_link/link_fixture.h"
#include "tests/support/cfz_fixture.h"
#include "tests/support/modal_script.h"
#include "tests/support/program_folder.h"
#include "tests/support/program_test.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_time_pump.h"
#include "tests/support/zip_entries.h"

namespace q5::app {
using namespace q5::core;
namespace {

using setup::ProgramEnded;

namespace fs = std::filesystem;

constexpr double kSimulatedEvPerChannel = 19.7;
constexpr std::uint32_t kIron = 26, kCopper = 29, kZinc = 30;
constexpr std::uint32_t kKa1 = 0;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A number as the result table shows it (en-US grouping), NaN for a text that is no number.
double TableNumber(std::string text) {
  std::erase(text, ',');
  return text.empty() || text.find_first_not_of("0123456789.-E+") != std::string::npos ? std::nan("") : vbrt::Val(text);
}

float FloatAt(const std::string& bytes, std::size_t offset) {
  float value = 0.0f;
  if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

std::vector<std::uint32_t> SlotCounts(std::uint32_t slot) {
  std::vector<std::uint32_t> counts;
  const int channels = gPDZHeader[slot].NumChannels;
  for (int channel = 1; channel <= channels; ++channel) {
    counts.push_back(static_cast<std::uint32_t>(Q5_QUARNEX(PDZSpec)(slot, static_cast<std::uint32_t>(channel))));
  }
  return counts;
}

// The channel (0-based, as the simulated instrument counts them) of an element line of the sample.
double SimulatedChannel(std::uint32_t z) { return Q5_QUARNEX(EnergyTable_dblEnergy)(z, kKa1) / kSimulatedEvPerChannel; }

// The top of a peak in spectrum A's counts: the channel holding the most counts within 6 channels
// of `near` (0-based).
int PeakTop(const std::vector<std::uint32_t>& counts, double near) {
  int best = static_cast<int>(near);
  for (int c = static_cast<int>(near) - 6; c <= static_cast<int>(near) + 6; ++c) {
    if (c >= 0 && static_cast<std::size_t>(c) < counts.size() &&
        counts[static_cast<std::size_t>(c)] > counts[static_cast<std::size_t>(best)])
      best = c;
  }
  return best;
}

class NewcomerRoad : public test::ProgramTest {
 protected:
  void SetUp() override {
    vbrt::SetRegionalNumberFormat(vbrt::NumberFormat{});
    folder.emplace();
    // Held from power-on, as tools/run holds the simulated trigger: without it no packet comes.
    test::UseSimulator("ev=19.7,held=yes", 1);
    win32::SetClock(&clock);
    timers.emplace(clock);
    pump.emplace(*timers, clock);
    win32::SetEventPump(&*pump);
  }
  void TearDown() override {
    // A road that failed half-way: the instrument is let go as the shut-down lets it go.
    Program_Stop(form);
    win32::SetEventPump(nullptr);
    pump.reset();
    timers.reset();
    win32::SetClock(nullptr);
    ::unsetenv("Q5KORU_COM1");
  }

  // Main's steps from the start values to the shown window.
  void Start() {
    form = Program_Start("");
    QApplication::processEvents();
  }

  // Runs the window's timers until `done` holds, at most `limitMs` of virtual time; `each` sees
  // every tick.
  void RunUntil(const std::function<bool()>& done, std::int64_t limitMs, const std::function<void()>& each = {}) {
    const std::int64_t end = clock.TickMs() + limitMs;
    while (!done() && clock.TickMs() < end) {
      if (!timers->RunUntilNextTick()) break;
      QCoreApplication::processEvents();
      if (each) each();
    }
  }

  void Click(const std::string& item) { form->Menus().Action(item)->trigger(); }
  bool Running() const { return !form->cmdStop->isHidden(); }

  // "Timed Assays...": the test length, the file types ticked, and the name in the save dialog.
  void TimedAssay(int seconds, const std::string& pdzPath) {
    script.Expect("frmTestLen")
        .Then([seconds](ui::ModalForm& dialog) {
          if (auto* time = test::FindControl<QLineEdit>(dialog, "txtboxTime")) time->setText(QString::number(seconds));
          for (const char* box : {"ckPdz", "ckCsv", "ckTxt", "ckAuto"}) {
            if (auto* check = test::FindControl<QCheckBox>(dialog, box); check && !check->isChecked()) check->click();
          }
        })
        .Click("OKButton");
    ui.dialogs().ExpectFileDialog("Save File", pdzPath);
    Click("MsTimed");
  }

  // The pixel column of the spectrum picture at which a channel (0-based) stands.
  static double ColumnOfChannel(double channel) {
    const double position = channel * gPDZHeader[0].eVCh / gAxisScale;
    return (position - gFirstChan) / gChanPerPixel;
  }
  static QRgb SpectrumColour() {
    const std::int32_t c = gDisplayColors[0];
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  }
  // The topmost row of the spectrum's colour within `reach` columns of `column` (the picture's height
  // when there is none).
  static int TopRow(const QImage& image, double column, int reach) {
    int top = image.height();
    for (int x = static_cast<int>(std::lround(column)) - reach; x <= static_cast<int>(std::lround(column)) + reach;
         ++x) {
      if (x < 0 || x >= image.width()) continue;
      for (int y = 0; y < top; ++y) {
        if ((image.pixel(x, y) & 0xFFFFFF) == (SpectrumColour() & 0xFFFFFF)) {
          top = y;
          break;
        }
      }
    }
    return top;
  }
  // A peak stands at the channel: the spectrum there reaches higher than 12 channels to each side.
  static void ExpectPeakShown(const QImage& image, std::uint32_t z, const char* element) {
    const double channel = SimulatedChannel(z);
    const int peak = TopRow(image, ColumnOfChannel(channel), 1);
    const int left = TopRow(image, ColumnOfChannel(channel - 12.0), 0);
    const int right = TopRow(image, ColumnOfChannel(channel + 12.0), 0);
    EXPECT_LT(peak, left) << element << " at channel " << channel;
    EXPECT_LT(peak, right) << element << " at channel " << channel;
  }

  // The cursor moved with the picture's Left and Right keys until it stands on the channel (to
  // within a pixel column).
  void CursorOnto(double channel) {
    const auto at = [] { return static_cast<double>(gFirstChan + gCursorX * gChanPerPixel); };
    form->PicSpec->setFocus();
    for (int presses = 0; presses < 2000 && std::abs(at() - channel) > gChanPerPixel / 2.0; ++presses) {
      const int key = at() < channel ? Qt::Key_Right : Qt::Key_Left;
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QApplication::sendEvent(form->PicSpec, &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
      QApplication::sendEvent(form->PicSpec, &release);
    }
    EXPECT_LE(std::abs(at() - channel), gChanPerPixel / 2.0 + 1e-3) << "the cursor did not reach channel " << channel;
  }

  static void Type(QWidget& form, const char* box, const std::string& text) {
    if (auto* edit = test::FindControl<QLineEdit>(form, box)) {
      edit->selectAll();
      edit->insert(QString::fromStdString(text));
    }
  }
  static void Press(QWidget& form, const char* button) {
    if (auto* b = test::FindControl<QPushButton>(form, button)) b->click();
  }
  static std::string BoxText(QWidget& form, const char* box) {
    auto* edit = test::FindControl<QLineEdit>(form, box);
    return edit != nullptr ? edit->text().toStdString() : std::string();
  }

  std::optional<test::ProgramFolderCopy> folder;
  test::ScriptedUi ui;
  test::ModalScript script;
  test::TempDir data;
  win32::VirtualClock clock{std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 56)};
  std::optional<ui::VirtualTimers> timers;
  std::optional<test::VirtualTimePump> pump;
  std::unique_ptr<QvPilot> form;
};

TEST_F(NewcomerRoad, FromTheFirstStartThroughMeasureCalibrateEvaluateAndExportToTheSecondStart) {
  const std::string settings = folder->file("Q5KORU.Mca");
  ASSERT_FALSE(fs::exists(settings));

  // ---- 1. Start: the window shows with its menus as after load. ----
  Start();
  ASSERT_TRUE(form->isVisible());
  EXPECT_EQ(form->windowTitle().toStdString().rfind(kProgramTitle, 0), 0u) << form->windowTitle().toStdString();
  {
    const ui::MenuTable& menus = form->Menus();
    for (const char* shown : {"M1File", "M1Setup", "M1DownLoad", "mnTimedAssay", "MTube", "M1Help", "MnExit"}) {
      EXPECT_TRUE(menus.Visible(shown)) << shown;
    }
    for (const char* hidden : {"M1Qrt7", "M1Intensities", "M1Samples", "M1FP", "MnComm(1)", "MnComm(2)"}) {
      EXPECT_FALSE(menus.Visible(hidden)) << hidden;
    }
    for (const char* disabled : {"MsTimed", "MsSeq", "mnuZELTube", "mnuLiveSettings", "M1Conc"}) {
      EXPECT_FALSE(menus.Enabled(disabled)) << disabled;
    }
  }
  EXPECT_TRUE(form->imgNotConnected->isVisibleTo(form.get()));
  EXPECT_FALSE(form->cmdStart->isVisibleTo(form.get()));

  // ---- 2. Connect: the connected state; the tube dialog holds the seven presets, the one in force
  // chosen. ----
  form->imgNotConnected->click();
  ASSERT_TRUE(gConnected);
  EXPECT_TRUE(form->imgConnected->isVisibleTo(form.get()));
  EXPECT_FALSE(form->imgNotConnected->isVisibleTo(form.get()));
  EXPECT_TRUE(form->cmdStart->isVisibleTo(form.get()));
  EXPECT_TRUE(form->Menus().Enabled("MsTimed"));
  const std::string tubeLabel = form->DLab1->text().toStdString();
  EXPECT_NE(tubeLabel.find("kV"), std::string::npos) << tubeLabel;
  script.Expect("frmXRay")
      .Check([&](QWidget&) {
        ui::ControlTable& controls = instrforms::frmXRayForm().Get().Controls();
        int chosen = -1;
        for (int i = 0; i < instr::kTubePresets; ++i) {
          const std::string hv = controls.Text(ui::ControlName("txtHV", i));
          const std::string current = controls.Text(ui::ControlName("txtCurrent", i));
          EXPECT_GT(vbrt::Val(hv), 0.0) << "preset " << i << ": \"" << hv << "\"";
          EXPECT_GT(vbrt::Val(current), 0.0) << "preset " << i << ": \"" << current << "\"";
          if (controls.Value(ui::ControlName("optionXRaySave", i)) == 1) chosen = i;
        }
        EXPECT_EQ(chosen, gXRaySettingIndex);
        ASSERT_GE(chosen, 0);
        // The label of the main window names the chosen preset's voltage.
        const std::string hv = controls.Text(ui::ControlName("txtHV", chosen));
        const std::string volts = hv.substr(0, hv.find('.'));
        EXPECT_NE(tubeLabel.find(volts), std::string::npos) << tubeLabel << " / " << hv;
      })
      .Click("commandOK");
  Click("mnuZELTube");

  // ---- 3. Measure: a 10-second test, PDZ, CSV and TXT saved automatically as "road". ----
  const std::string road = data.file("road.pdz");
  TimedAssay(10, road);
  ASSERT_TRUE(Running());
  const std::int64_t started = clock.TickMs();
  std::vector<std::string> remaining;
  QImage during;
  RunUntil([this] { return !Running(); }, 60000,
           [&] {
             if (remaining.empty() || remaining.back() != gDurationText) remaining.push_back(gDurationText);
             if (during.isNull() && clock.TickMs() - started >= 6000) during = form->PicSpec->Picture();
           });
  ASSERT_GE(remaining.size(), 4u) << (remaining.empty() ? "" : remaining.front()) << " after "
                                  << clock.TickMs() - started << " ms";
  std::vector<double> seconds;
  for (const std::string& text : remaining) {
    if (text.rfind("RSec:", 0) == 0) seconds.push_back(vbrt::Val(text.substr(5)));
  }
  ASSERT_GE(seconds.size(), 3u) << "RSec: shows while the test runs";
  EXPECT_TRUE(std::is_sorted(seconds.rbegin(), seconds.rend())) << "RSec: counts down";
  EXPECT_LE(seconds.front(), 10.0);
  EXPECT_LT(seconds.back(), seconds.front());
  ASSERT_FALSE(during.isNull());
  ExpectPeakShown(during, kIron, "Fe");
  ExpectPeakShown(during, kCopper, "Cu");
  ExpectPeakShown(during, kZinc, "Zn");

  // ---- 4. Stop: the test ends by its time and its three files are there. ----
  EXPECT_FALSE(Running());
  EXPECT_TRUE(form->cmdStart->isVisibleTo(form.get()));
  EXPECT_LT(clock.TickMs() - started, 14000);
  for (const char* name : {"road.pdz", "road.csv"}) EXPECT_TRUE(fs::exists(data.file(name))) << name;
  // The text spectrum lists element lines: without any chosen (no coefficient file yet) the dialog's
  // OK clears "TXT", as its note "Please select elements before trying to save ADT's" says. Step 9
  // saves one.
  EXPECT_FALSE(fs::exists(data.file("road.txt")));
  const auto listing = [this] {
    std::map<std::string, std::uintmax_t> files;
    for (const auto& entry : fs::directory_iterator(data.path()))
      files[entry.path().filename().string()] = entry.file_size();
    return files;
  };
  const auto afterFirst = listing();
  const auto roadWritten = fs::last_write_time(road);
  // A second run, stopped with the Stop button: nothing is saved.
  form->cmdStart->click();
  ASSERT_TRUE(Running());
  RunUntil([] { return false; }, 3000);
  ASSERT_TRUE(Running());
  form->cmdStop->click();
  RunUntil([this] { return !Running(); }, 5000);
  EXPECT_FALSE(Running());
  EXPECT_EQ(listing(), afterFirst);
  EXPECT_EQ(fs::last_write_time(road), roadWritten);

  // The first run is what the later steps look at.
  ui.dialogs().ExpectFileDialog(ui::TextMatch::Any(), road);
  Click("MnFile(0)");
  ASSERT_TRUE(gPdzLoaded);

  // ---- 5. Save: File > Save As writes road-copy.pdz. ----
  const std::vector<std::uint32_t> counts = SlotCounts(0);
  ASSERT_EQ(counts.size(), 2048u);
  const std::string copy = data.file("road-copy.pdz");
  ui.dialogs().ExpectFileDialog(ui::TextMatch::Any(), copy);
  Click("MnFile(1)");
  ASSERT_TRUE(fs::exists(copy));
  // The write stamps the slot's assay time with the time of the save; the file holds that header.
  PDZ_Header header{};
  Q5_QUARNEX(PDZ_Header_Read)(0, &header);

  // ---- 6. Reopen: the same counts in every channel, the same header. ----
  for (std::uint32_t c = 1; c <= 2048; ++c) Q5_QUARNEX(PDZSpec_Set)(0, c, 0);
  ui.dialogs().ExpectFileDialog(ui::TextMatch::Any(), copy);
  Click("MnFile(0)");
  EXPECT_EQ(gSampleName, "road-copy");
  EXPECT_EQ(SlotCounts(0), counts);
  PDZ_Header reopened{};
  Q5_QUARNEX(PDZ_Header_Read)(0, &reopened);
  {
    std::vector<std::size_t> differing;
    const auto* a = reinterpret_cast<const unsigned char*>(&reopened);
    const auto* b = reinterpret_cast<const unsigned char*>(&header);
    for (std::size_t i = 0; i < sizeof header; ++i) {
      if (a[i] != b[i]) differing.push_back(i);
    }
    EXPECT_TRUE(differing.empty()) << "the header read back differs from byte 0x" << std::hex
                                   << (differing.empty() ? 0 : differing.front()) << " on (" << std::dec
                                   << differing.size() << " bytes)";
  }

  // ---- 7. Calibrate: Setup > Calibration > "Energy...", the cursor on iron and zinc Ka1. ----
  Click("MnEnergyCal");
  evalforms::PdCalbForm* calb = evalforms::PdCalbFormSlot().Peek();
  ASSERT_NE(calb, nullptr);
  ASSERT_TRUE(calb->isVisible());
  const int ironTop = PeakTop(counts, SimulatedChannel(kIron));
  const int zincTop = PeakTop(counts, SimulatedChannel(kZinc));
  CursorOnto(ironTop);
  Press(*calb, "GetPkCh(1)");
  CursorOnto(zincTop);
  Press(*calb, "GetPkCh(2)");
  const double peak1 = vbrt::Val(BoxText(*calb, "Text1(4)"));
  const double peak2 = vbrt::Val(BoxText(*calb, "Text1(5)"));
  EXPECT_NEAR(peak1, SimulatedChannel(kIron), 1.5) << BoxText(*calb, "Text1(4)");
  EXPECT_NEAR(peak2, SimulatedChannel(kZinc), 1.5) << BoxText(*calb, "Text1(5)");
  Type(*calb, "Text1(2)", "6.404");
  Type(*calb, "Text1(3)", "8.639");
  Press(*calb, "CCalb(0)");
  const std::string evPerChannel = BoxText(*calb, "Text1(8)");
  EXPECT_NEAR(vbrt::Val(evPerChannel), kSimulatedEvPerChannel, 0.05) << evPerChannel;
  Press(*calb, "CCalb(1)");
  Press(*calb, "CCalb(2)");
  QApplication::processEvents();
  EXPECT_FALSE(evalforms::PdCalbFormSlot().IsLoaded());
  EXPECT_NEAR(gPDZHeader[0].eVCh, kSimulatedEvPerChannel, 0.05);
  {
    const std::string bytes = ReadFile(settings);
    // The settings file's positions count from 1.
    EXPECT_FLOAT_EQ(FloatAt(bytes, 1665 - 1), 6.404f);
    EXPECT_FLOAT_EQ(FloatAt(bytes, 1669 - 1), 8.639f);
  }
  const std::int32_t ironStart = Q5_QUARNEX(EnergyTable_iStart)(kIron, kKa1);
  const std::int32_t ironEnd = Q5_QUARNEX(EnergyTable_iEnd)(kIron, kKa1);
  EXPECT_LE(ironStart, ironTop);
  EXPECT_GE(ironEnd, ironTop);
  EXPECT_LT(ironEnd - ironStart, 40) << "a window about the peak, not the whole spectrum";

  // ---- 8. Evaluate: a coefficient file for Fe, Cu and Zn, "&Conc", then the hidden word. ----
  test::cfz::CalibrationFile coefficients;
  coefficients.records = {
      {static_cast<std::uint16_t>(kIron), kKa1, "TIME", test::cfz::Coefficients({0.5, 0.001})},
      {static_cast<std::uint16_t>(kCopper), kKa1, "TIME", test::cfz::Coefficients({0.25, 0.002})},
      {static_cast<std::uint16_t>(kZinc), kKa1, "TIME", test::cfz::Coefficients({0.125, 0.003})},
  };
  const std::string cfz = data.file("Brass.cfz");
  test::cfz::Write(coefficients, cfz);
  ui.dialogs().ExpectFileDialog(ui::TextMatch::Any(), cfz);
  Click("MnSelectCoef");
  ASSERT_EQ(gNumElementLines, 3);
  ASSERT_TRUE(form->Menus().Enabled("M1Conc"));
  std::vector<std::vector<std::string>> table;
  bool tableShown = false;
  script.Expect("EdRTbl")
      .Check([&](QWidget& form) {
        auto& shown = static_cast<viewforms::EdRTbl&>(form);
        tableShown = shown.isVisible();
        for (int row = 0; row < shown.RstGrid->Rows(); ++row) {
          table.push_back({shown.RstGrid->TextMatrix(row, 0), shown.RstGrid->TextMatrix(row, 1),
                           shown.RstGrid->TextMatrix(row, 2)});
        }
      })
      .CloseBox();
  Click("M1Conc");
  EXPECT_TRUE(tableShown);
  ASSERT_GE(table.size(), 4u);
  for (std::size_t row = 1; row <= 3; ++row) {
    SCOPED_TRACE(table[row][0]);
    for (std::size_t column : {1u, 2u}) {
      const std::string& text = table[row][column];
      EXPECT_TRUE(std::isfinite(TableNumber(text))) << text;
    }
    EXPECT_GT(TableNumber(table[row][1]), 0.0) << "a line of the sample has counts";
  }
  EXPECT_NE(table[1][0].find("Fe"), std::string::npos) << table[1][0];
  EXPECT_NE(table[2][0].find("Cu"), std::string::npos) << table[2][0];
  EXPECT_NE(table[3][0].find("Zn"), std::string::npos) << table[3][0];

  for (const char* name : {"ZELQrt7.INI", "SAMPLES.INI"}) {
    fs::copy_file(std::string(PROJECT_DATA_DIR) + "/" + name + ".example", folder->file(name),
                  fs::copy_options::overwrite_existing);
  }
  script.Expect("frmQUM").Click("cmdOK");
  form->TxtLab->setFocus();
  for (const QChar c : QString("QRT7")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(form->TxtLab, &press);
  }
  EXPECT_TRUE(form->Menus().Visible("M1Qrt7"));
  EXPECT_TRUE(form->StatusBar2Visible());
  EXPECT_TRUE(form->Menus().Visible("M1Samples"));
  {
    // The spectrum's calibration, the instrument's vacuum and firmware; the evaluation's own panels
    // stay empty while its options (answered with OK as they were) are all off.
    const ui::KeyedStatusBar& bar2 = form->StatusBarMain2();
    const std::string evch = bar2.PanelText("evch");
    EXPECT_EQ(evch.rfind("evch:", 0), 0u) << evch;
    EXPECT_NEAR(vbrt::Val(evch.substr(5)), gPDZHeader[0].eVCh, 1e-4) << evch;
    EXPECT_EQ(bar2.PanelText("Vacuum"), "Vac:1234");
    EXPECT_EQ(bar2.PanelText("Shift").rfind("Shift:", 0), 0u) << bar2.PanelText("Shift");
    EXPECT_EQ(bar2.PanelText("SigmaErr"), "VESPERNimbo");
    EXPECT_EQ(bar2.PanelText("Line"), "");
  }

  // ---- 9. Export: a 2-second run, the workbook at the next idle tick, and Save As CSV. ----
  const std::string second = data.file("road2.pdz");
  TimedAssay(2, second);
  ASSERT_TRUE(Running());
  RunUntil([this] { return !Running(); }, 20000);
  ASSERT_FALSE(Running());
  EXPECT_TRUE(fs::exists(data.file("road2.txt"))) << "with element lines chosen the text spectrum is saved";
  EXPECT_TRUE(fs::exists(data.file("road2.csv")));
  const std::string book = data.file("road2.xlsx");
  RunUntil([&] { return fs::exists(book); }, 3000);
  ASSERT_TRUE(fs::exists(book)) << "the idle tick writes the workbook";
  {
    const std::map<std::string, std::string> entries = test::ZipEntries(book);
    ASSERT_TRUE(entries.count("xl/workbook.xml")) << "an .xlsx workbook";
    EXPECT_NE(entries.at("xl/workbook.xml").find("name=\"CFZ\""), std::string::npos);
    std::string cells;
    for (const auto& [name, text] : entries) {
      if (name.rfind("xl/worksheets/", 0) == 0 || name == "xl/sharedStrings.xml") cells += text;
    }
    for (const char* text : {">ID<", ">Duration<", ">road2<"}) {
      EXPECT_NE(cells.find(text), std::string::npos) << text;
    }
  }
  const std::string results = data.file("road2-results.csv");
  ui.dialogs().ExpectFileDialog(ui::TextMatch::Any(), results);
  Click("MnFile(1)");
  {
    const std::string text = ReadFile(results);
    const std::string title = std::string(kCompanyName) + " " + kProductName + " Spectrum ";
    EXPECT_EQ(text.rfind(title, 0), 0u) << text.substr(0, 80);
    EXPECT_GT(std::count(text.begin(), text.end(), '\r'), 2000) << "the spectrum text, channel by channel";
    for (const char* line : {"Fe", "Cu", "Zn"}) EXPECT_NE(text.find(line), std::string::npos) << line;
  }

  // ---- 10. Exit, and a second start in the same folder. ----
  EXPECT_THROW(Click("MnExit"), ProgramEnded);
  ASSERT_TRUE(fs::exists(settings));
  EXPECT_EQ(fs::file_size(settings), 1682u);
  Program_Stop(form);
  gDataFolder.clear();
  gSampleName.clear();
  gCalEnergy1 = gCalEnergy2 = 0.0;
  Start();
  EXPECT_TRUE(gPdzLoaded);
  EXPECT_EQ(gSampleName, "road2");
  Click("MnEnergyCal");
  calb = evalforms::PdCalbFormSlot().Peek();
  ASSERT_NE(calb, nullptr);
  EXPECT_EQ(BoxText(*calb, "Text1(2)"), "6.404");
  EXPECT_EQ(BoxText(*calb, "Text1(3)"), "8.639");
  Press(*calb, "CCalb(2)");
}

}  // namespace
}  // namespace q5::app
