// The evaluation's libraries: any bytes as ZELQrt7.INI and SAMPLES.INI, loaded over a valid pair as a
// reload would, then one evaluation with every switch on, on what the load left. Nothing may crash or
// hang, no count may end outside its table, the result is 0 or -1, and a library that loads has an eV
// per channel and a resolution that are finite numbers above 0.
//
// Input: the line library, then a 0x00 byte and the sample library; without a 0x00 byte there is no
// sample library.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "evaluation/eval_services.h"
#include "evaluation/qum_tables.h"
#include "platform/win32/message_box.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "tests/fuzz/fuzz_checks.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace q5::core;
namespace eval = q5::eval;

constexpr std::int16_t kChannels = 2048;
constexpr std::int32_t kEverySwitch = -254;

constexpr std::string_view kValidLines =
    "\"Reference\", 3\n\"Fe Ka1\", 6403.84\n\"Cu Ka1\", 8047.78\n\"Rh Ka1\", 20216.1\n"
    "\"Names\", 3\n\"Fe K\"\n\"Cu K\"\n\"Rh K\"\n"
    "\"Main\", 3\n\"Fe Ka\", 2, 6403.84, 6403.84, 100, 6390.84, 50\n\"Cu Ka\", 2, 8047.78, 8047.78, 100, 8027.83, 51\n"
    "\"Rh Ka\", 1, 20216.1, 20216.1, 100\n"
    "\"Partner\", 3\n\"Fe Kb\", 1, 7057.98, 7057.98, 17\n\"Cu Kb\", 1, 8905.29, 8905.29, 17\n\"Rh Kb\", 1, -1, 1, 16\n"
    "\"Linked\", 1\n\"Rh Kb1\", 1, 22723.6, 22723.6, 16\n"
    "\"Steps\", 3, 1, 3, 1\n"
    "\"P1\", 20\n\"P2\", 100\n\"P3\", 50\n\"P4\", 100\n\"P5\", 10\n\"P6\", 150\n\"P7\", 0.12\n\"P8\", 60\n"
    "\"P9\", 1000\n\"P10\", 30000\n\"P11\", 1\n\"P12\", 0\n\"P13\", TRUE\n\"P14\", 4\n"
    "End Of Data\n";
constexpr std::string_view kValidSamples =
    "\"Samples\", 2, \"rows\"\n\"Steel\", 2, 0, 90, 10, 1, 0.2\n\"Copper\", 2, 0, 0, 0, 88, 10\nEnd Of Data\n";

constexpr q5::fuzz::Rules kRules("evaluation libraries");

// The run's program folder for the library files. The spectrum library is bound first, from the
// build's program folder, so the binder keeps it when the program folder moves to the scratch one.
const q5::test::ScratchFolder& Folder() {
  static const q5::test::ScratchFolder folder;
  static const bool ready = [] {
    Q5_QUARNEX(ReadEnergyTable)(nullptr, nullptr);
    const std::string home = std::filesystem::path(folder.File("x")).parent_path().string();
    ::setenv("Q5KORU_HOME", home.c_str(), 1);
    q5::win32::SetMessageBoxHandler([](std::string_view, std::string_view, std::uint32_t) { return q5::win32::kIdOk; });
    return true;
  }();
  (void)ready;
  return folder;
}

void WriteFile(const char* name, std::string_view bytes) { Folder().Write(name, bytes.data(), bytes.size()); }

// A few lines over a slope in slot A, 20 eV a channel, every switch on.
void LoadSpectrum() {
  PDZ_Header h{};
  h.FormatVersion = 23;
  h.NumChannels = kChannels;
  h.BytesPerChannel = 4;
  h.eVCh = 20.0;
  h.StarteV = 10.0;
  h.ChannelStart = 1.0;
  h.SystemFlags = kEverySwitch;
  Q5_QUARNEX(PDZ_Header_Update)(0, &h);
  gPDZHeader[0] = h;
  Q5_QUARNEX(PDZSpec_Resize)(0, kChannels);
  const double lines[] = {6403.84, 7057.98, 8047.78, 8905.29, 20216.1, 22723.6};
  for (std::uint32_t p = 1; p <= 2u * kChannels; ++p) {
    double value = p <= static_cast<std::uint32_t>(kChannels) ? 2000.0 - 0.5 * p : 0.0;
    for (const double energy : lines) {
      const double x = (p - 1 - energy / 20.0) / 3.2;
      value += 5000.0 * std::exp(-0.5 * x * x);
    }
    Q5_QUARNEX(PDZSpec_Set)(0, p, static_cast<std::uint32_t>(value));
  }
}

void CheckTables() {
  kRules.Require(eval::gEvalNumGroupA >= 0 && eval::gEvalNumGroupA <= eval::kMaxEntries, "main count");
  kRules.Require(eval::gEvalNumGroupB >= 0 && eval::gEvalNumGroupB <= eval::kMaxEntries, "partner count");
  kRules.Require(eval::gEvalNumGroupC >= 0 && eval::gEvalNumGroupC <= eval::kMaxEntries, "linked count");
  kRules.Require(eval::gEvalNumGroupMax >= 0 && eval::gEvalNumGroupMax <= eval::kMaxEntries, "larger count");
  kRules.Require(eval::gEvalIntList6[0] >= 0 && eval::gEvalIntList6[0] <= eval::kMaxFitSteps, "fit step count");
  kRules.Require(eval::gEvalNumSamples >= 0 && eval::gEvalNumSamples <= eval::kMaxSamples, "sample count");
  for (int s = 1; s <= eval::gEvalNumSamples; ++s) {
    const double pairs = eval::gEvalSampleLib[static_cast<std::size_t>(s)][0][0];
    kRules.Require(pairs >= 0 && pairs <= eval::kMaxSamplePairs, "sample pair count");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static q5::test::FakeMainForm form;
  Folder();
  form.listBoxes["SampleList"].visible = true;

  WriteFile("ZELQrt7.INI", kValidLines);
  WriteFile("SAMPLES.INI", kValidSamples);
  kRules.Require(eval::QUM_Init() == 0, "the valid pair does not load");

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  WriteFile("ZELQrt7.INI", input.substr(0, split));
  if (split == std::string_view::npos) {
    std::filesystem::remove(Folder().File("SAMPLES.INI"));
  } else {
    WriteFile("SAMPLES.INI", input.substr(split + 1));
  }
  LoadSpectrum();
  const std::int16_t result = eval::QUM_Init();
  kRules.Require(result == 0 || result == -1, "result");
  CheckTables();
  // A library that loads gives the evaluation a scale and a width to compute with.
  if (result == 0) {
    kRules.Require(std::isfinite(eval::gEvalEvPerChan) && eval::gEvalEvPerChan > 0, "eV per channel loaded");
    kRules.Require(std::isfinite(eval::gEvalSigma5894) && eval::gEvalSigma5894 > 0, "resolution loaded");
  }
  // The word may have been switched off by a missing file; the evaluation runs on whatever the load
  // left, as a refresh during the box would.
  gPDZHeader[0].SystemFlags = kEverySwitch;
  eval::QUM_Evaluate();
  return 0;
}
