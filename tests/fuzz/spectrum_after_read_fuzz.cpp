// What runs on a spectrum once it is read: any bytes as a PDZ file, read into slot A by the program's
// own load, then the group conversion's work on it (compressed or expanded, live time, written again
// as PDZ, text spectrum and CSV results into a folder of the run), the temperature calibration's
// file read and peak search at cursor positions over the spectrum, the automatic gain search and the
// experimental evaluation. Nothing may crash or hang; a conversion reports every file it could
// not write, and a spectrum it wrote reads back.
//
// Input: byte 0 chooses the steps (bit 0 compress, bit 1 expand, bit 2 live time, bit 3 the
// evaluation with every switch on; bits 4-7 move the cursor positions of the peak search), the rest
// is the PDZ file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app_setup/startup_steps.h"
#include "energy_adjust/drevik.h"
#include "evaluation/eval_services.h"
#include "evaluation/temp_cor.h"
#include "file_commands/file_dialog.h"
#include "file_commands/group_conversion.h"
#include "file_commands/pdz_load.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/mouse_pointer.h"
#include "platform/ui/sound.h"
#include "platform/win32/message_box.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/upper_services.h"
#include "spectrum_library/element_lines.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/pdz_file.h"
#include "spectrum_view/overlay.h"
#include "spectrum_view/view_services.h"
#include "spectrum_view/zoom.h"
#include "tests/fuzz/fuzz_checks.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/memory_controls.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace q5::core;
using q5::setup::EnergyAdjust_Init;
namespace fs = std::filesystem;

constexpr std::int32_t kEverySwitch = -254;
constexpr char kFinished[] = "PDZ Conversion finished !";

constexpr q5::fuzz::Rules kRules("after the read");

// Every box answered as a person backing out would; input boxes take their proposal. The last
// message is kept.
class Answers : public q5::ui::Dialogs {
 public:
  std::string FileDialog(const q5::ui::FileDialogRequest&) override { return {}; }
  std::optional<std::int32_t> ColorDialog(std::int32_t) override { return std::nullopt; }
  std::optional<q5::ui::FontChoice> FontDialog(const q5::ui::FontChoice&) override { return std::nullopt; }
  bool PrinterSetup() override { return false; }
  std::string last;

 protected:
  int ShowMsgBox(const std::string& prompt, int flags, const std::string&) override {
    last = prompt;
    return q5::ui::SafeAnswer(flags);
  }
  std::optional<std::string> ShowInputBox(const std::string&, const std::string&,
                                          const std::string& proposal) override {
    return proposal;
  }
  bool ShowPrintDialog(const std::string&) override { return false; }
};

class Silence : public q5::ui::Sound {
 public:
  bool PlaySoundAsync(const std::string&) override { return false; }
  void Beep(int, int) override {}
};

class Pointer : public q5::ui::ScreenPointer {
 public:
  int MousePointer() const override { return pointer_; }
  bool SetMousePointer(int pointer) override {
    pointer_ = pointer;
    return true;
  }

 private:
  int pointer_ = 0;
};

class ConversionWindow : public q5::files::PPDCnvtWindow {
 public:
  void SetFocus(const std::string&) override {}
  void Close() override {}
  int MainWindowState() const override { return 0; }
  void SetMainWindowState(int) override {}
};

struct Run {
  q5::test::ScratchFolder folder;
  fs::path input;
  q5::test::FakeMainForm form;
  Answers answers;
  Silence silence;
  Pointer pointer;
  std::string picked;
};

// The program folder of the run: the libraries bound from the build's program folder first, then
// the folder of the run with the energy table, parameter file and the example evaluation libraries
// and energy-scale settings, read as the start-up reads them.
Run& Setup() {
  static Run run;
  static const bool ready = [] {
    for (const Library library : {Library::Quarnex, Library::ZELQ5Parser, Library::Drevik}) {
      if (!LibraryAvailable(library)) kRules.Fail("libraries");
    }
    const char* build = std::getenv("Q5KORU_HOME");
    if (build == nullptr) kRules.Fail("Q5KORU_HOME");
    const fs::path home = fs::path(run.folder.File("x")).parent_path();
    for (const char* name : {"ZELQrt7.INI", "SAMPLES.INI", "ZELQ5LE.INI"}) {
      fs::copy_file(fs::path(build) / (std::string(name) + ".example"), home / name);
    }
    for (const char* name : {"ZELParam.ini", "ZELEnergyTableRevision.csv"}) {
      fs::copy_file(fs::path(build) / name, home / name);
    }
    ::setenv("Q5KORU_HOME", home.c_str(), 1);
    run.input = home / "in";
    fs::create_directory(run.input);

    q5::ui::SetDialogs(&run.answers);
    q5::ui::SetSound(&run.silence);
    q5::ui::SetScreenPointer(&run.pointer);
    q5::win32::SetMessageBoxHandler([](std::string_view, std::string_view, std::uint32_t) { return q5::win32::kIdOk; });
    q5::files::SetFileDialogHandler([](const q5::files::FileDialogAsk&) { return run.picked; });
    SetUpperServices({.FileDialog_Show =
                          [](std::int32_t, std::int32_t) {
                            gFileName = run.picked;
                            return std::int16_t{0};
                          },
                      .PdzFile_LoadFailed = [] { return q5::files::PdzFile_LoadFailed(); },
                      .Settings_Save = [] { return true; }});
    q5::view::CalibrationViewHooks_Install();

    Globals_InitDefaults();
    if (Q5_QUARNEX(ReadEnergyTable)(nullptr, nullptr) != 0) kRules.Fail("energy table");
    const std::string params = (home / "ZELParam.ini").string();
    if (Q5_QUARNEX(ReadZELParams)(params.c_str(), &gLBetaList, gGainLineTable.data()) == 0)
      kRules.Fail("parameter file");
    EnergyAdjust_Init();
    if (!gEnergyAdjIniOK) kRules.Fail("energy-scale settings");
    gPDZHeader[0].SystemFlags = kEverySwitch;
    if (q5::eval::QUM_Init() != 0) kRules.Fail("evaluation libraries");
    return true;
  }();
  (void)ready;
  return run;
}

// The program's state as a fresh start leaves it, with three element lines for the result table.
void Fresh() {
  Globals_InitDefaults();
  gWarningBeep = 0;
  gSpecIndex = 0;
  gPicWidth = 600;
  gNumElementLines = 3;
  gElementLines.assign(4, ElementLine{});
  gElementLines[1] = {26, 0};
  gElementLines[2] = {29, 0};
  gElementLines[3] = {30, 0};
}

void Convert(Run& run, std::uint8_t select, const std::string& path) {
  q5::test::MemoryControls controls(q5::files::PPDCnvtControls());
  ConversionWindow window;
  q5::files::PPDCnvt conversion(controls, window);
  conversion.Form_Load();
  run.picked = path;
  controls.Click("Cmd1(0)");
  if (select & 1) controls.SetValue("OptCompressSpec(0)", 1);
  if (select & 2) controls.SetValue("OptCompressSpec(1)", 1);
  if (select & 4) controls.SetValue("ChkRplcDurLive", 1);
  for (int output : {q5::files::kOutputTxt, q5::files::kOutputCsv, q5::files::kOutputPdz}) {
    controls.SetValue(q5::ui::ControlName("chkOutputs", output), 1);
  }
  run.answers.last.clear();
  controls.Click("Cmd1(3)");
  kRules.Require(run.answers.last == kFinished, "a conversion that could not write a file");
  conversion.Form_Unload();

  // A spectrum the conversion wrote reads back.
  const fs::path written = run.input / "sample.xPDZ";
  if (fs::exists(written)) kRules.Require(Q5_QUARNEX(ReadPDZFile)(1, written.c_str()) == 0, "the written spectrum");
}

void TemperaturePeaks(Run& run, std::uint8_t select, const std::string& path) {
  q5::eval::FrmTempCor dialog;
  dialog.Form_Load();
  run.picked = path;
  dialog.cmdReadPDZ_Click(0);
  if (gPdzLoaded) {
    const float channels = static_cast<float>(gPDZHeader[0].NumChannels);
    for (int box = 0; box < 4; ++box) {
      // Spread over the spectrum and a little beyond both ends.
      gFirstChan = channels * (static_cast<float>(box) * 0.3f + static_cast<float>(select >> 4) / 16.0f) - 8.0f;
      if (gFirstChan < 0.0f) gFirstChan = 0.0f;
      gCursorX = 0.0f;
      gChanPerPixel = 1.0f;
      dialog.cmdReadPeak_Click(box);
    }
  }
  // The close reads the file once more; nothing new to see there, and the run's time goes to inputs.
  gLastPdzFile.clear();
  dialog.cmdOK_Click();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Run& run = Setup();
  if (size < 1) return 0;
  const std::uint8_t select = data[0];

  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(run.input)) fs::remove(entry.path(), ignored);
  const std::string path = (run.input / "sample.pdz").string();
  run.folder.Write("in/sample.pdz", data + 1, size - 1);

  Fresh();
  Convert(run, select, path);
  Fresh();
  TemperaturePeaks(run, select, path);
  Q5_DREVIK(AutoGain)();
  if (select & 8) {
    gPDZHeader[0].SystemFlags = kEverySwitch;
    q5::eval::QUM_Evaluate();
  }
  return 0;
}
