// The group conversion as the main window shows it: a run of a thousand files changes the window's
// labels and status bars only when the window is painted (each change of a label is an event for an
// assistive tool), and the window ends as a load of the last file on its own leaves it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "file_commands/file_dialog.h"
#include "file_commands/group_conversion.h"
#include "file_commands/pdz_load.h"
#include "main_window/qv_pilot.h"
#include "platform/vbrt/numbers.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "tests/support/memory_controls.h"
#include "tests/support/pdz_fixture.h"
#include "tests/support/qt_app_test.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_dir.h"

namespace q5::app {
using namespace q5::core;
namespace {

namespace pdz = test::pdz;

constexpr int kFiles = 1000;
constexpr std::int16_t kChannels = 256;
constexpr int kMsPerFile = 1;

// Counts the times the window is let paint.
class PaintCountingPilot : public QvPilot {
 public:
  void SetPaintsHeld(bool held) override {
    if (!held) ++paints;
    QvPilot::SetPaintsHeld(held);
  }
  int paints = 0;
};

class NoWindow : public files::PPDCnvtWindow {
 public:
  void SetFocus(const std::string&) override {}
  void Close() override {}
  int MainWindowState() const override { return 0; }
  void SetMainWindowState(int) override {}
};

// Between two files 1 ms of the virtual clock goes by, and a hand looks at the window.
class FilePump : public win32::EventPump {
 public:
  explicit FilePump(win32::VirtualClock& clock) : clock_(clock) {}
  void Pump() override {
    if (hand) hand();
    clock_.Advance(std::chrono::milliseconds(kMsPerFile));
  }
  std::function<void()> hand;

 private:
  win32::VirtualClock& clock_;
};

class ConversionWindow : public test::QtAppTest {
 protected:
  void SetUp() override {
    vbrt::SetRegionalNumberFormat(vbrt::NumberFormat{});
    win32::SetClock(&clock_);
    Globals_InitDefaults();
    gSavedMousePointer = 0;
    gXRayADCValid = false;
    gConvertOptions.fill(false);
    gDataFolder = dir_.path().string() + "/";
    gSampleName = "start";
    gFileName = gDataFolder + "start.pdz";
    previousDialog_ =
        files::SetFileDialogHandler([this](const files::FileDialogAsk&) { return dir_.file("run0000.pdz"); });
    win32::SetEventPump(&pump_);
    window_ = std::make_unique<PaintCountingPilot>();
  }
  void TearDown() override {
    pump_.hand = nullptr;
    window_.reset();
    win32::SetEventPump(nullptr);
    files::SetFileDialogHandler(std::move(previousDialog_));
    win32::SetClock(nullptr);
  }

  // Files whose readings differ from file to file: duration, temperature, counts, tube and name.
  std::string WriteFile(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "run%04d", i);
    pdz::Record header = pdz::Header(23, kChannels);
    header.f64(pdz::hdr::kDurationSec, 10.0 + i).i16(pdz::hdr::kDetectorTempRaw, static_cast<std::int16_t>(i));
    header.f32(pdz::hdr::kTube + pdz::tube::kHighVoltage, 30.0f + static_cast<float>(i) / 100.0f);
    header.u8(pdz::hdr::kInstName + 6, static_cast<std::uint8_t>('A' + i % 26));
    const std::string path = dir_.file(std::string(name) + ".pdz");
    pdz::InstrumentFile(header, pdz::Extended(static_cast<std::uint32_t>(i + 1)),
                        pdz::Counts(kChannels, 100u + static_cast<std::uint32_t>(i)))
        .writeTo(path);
    return path;
  }

  // The texts the window shows: its labels, the lab box, and every status panel with whether it
  // shows.
  std::map<std::string, std::string> Texts() const {
    std::map<std::string, std::string> texts;
    texts["TxtLab"] = window_->TxtLab->text().toStdString();
    texts["DLab1"] = window_->DLab1->text().toStdString();
    texts["LabWait"] = window_->LabWait->text().toStdString();
    for (const std::string& key : StatusBar1Keys()) {
      texts["1:" + key] = window_->statusbarMain1->PanelText(key) +
                          (window_->statusbarMain1->PanelVisible(key) ? " (shown)" : "") +
                          (window_->statusbarMain1->PanelPicture(key).isNull() ? "" : " (picture)");
    }
    for (const std::string& key : StatusBar2Keys()) { texts["2:" + key] = window_->StatusBarMain2().PanelText(key); }
    return texts;
  }

  test::TempDir dir_;
  test::ScriptedUi ui_;
  win32::VirtualClock clock_;
  FilePump pump_{clock_};
  NoWindow dialogWindow_;
  std::unique_ptr<PaintCountingPilot> window_;
  files::FileDialogHandler previousDialog_;
};

TEST_F(ConversionWindow, AThousandFilesSetTheLabelsAtEachPaintAndEndAsTheLastFileAlone) {
  std::string last;
  for (int i = 0; i < kFiles; ++i) last = WriteFile(i);
  window_->show();
  test::MemoryControls controls(files::PPDCnvtControls());
  files::PPDCnvt rules(controls, dialogWindow_);
  rules.Form_Load();
  controls.Click("Cmd1(0)");
  controls.SetValue("chkOutputs(2)", 1);
  ui_.dialogs().ExpectMsgBox("PDZ Conversion finished !", ui::kVbOk).WithFlags(ui::kVbOkOnly);

  // Between two files the window's texts are the same unless it was painted in between: what
  // changes is set when the window is painted, not when a file is loaded.
  window_->paints = 0;
  std::map<std::string, std::string> seen = Texts();
  int seenAtPaint = 0;
  int changes = 0;
  int unpainted = 0;
  pump_.hand = [&] {
    std::map<std::string, std::string> now = Texts();
    if (now == seen) return;
    ++changes;
    if (window_->paints == seenAtPaint) ++unpainted;
    seen = std::move(now);
    seenAtPaint = window_->paints;
  };
  controls.Click("Cmd1(3)");
  pump_.hand = nullptr;
  const int paints = window_->paints;
  const std::map<std::string, std::string> afterRun = Texts();

  // Drawn every 50 ms of the run and once at the end.
  EXPECT_LE(paints, kFiles * kMsPerFile / 50 + 2);
  EXPECT_GE(paints, 2);
  EXPECT_EQ(unpainted, 0) << "texts changed without a paint, " << changes << " changes in " << kFiles << " files";
  EXPECT_LE(changes, paints);
  EXPECT_GE(changes, paints - 2) << "every paint shows the files it passed over";

  // The last file loaded on its own, straight into the window.
  gFileName = last;
  files::LoadPdzFile();
  EXPECT_EQ(afterRun, Texts());
  EXPECT_EQ(afterRun.at("TxtLab"), "run0999");
  rules.Form_Unload();
}

}  // namespace
}  // namespace q5::app
