// Drevik's AutoGain as the packet poll runs it on every refresh: one call on a 2048-channel spectrum
// with the default settings and the three gain lines of the example file (Fe, Cu, Mo Ka1), the gain
// adopted and pushed to Quarnex each time. The budget is 1 % of the 440 ms tick: 4.4 ms.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "energy_adjust/drevik.h"
#include "platform/win32/system.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/element_lines.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "tests/support/synthetic_spectrum.h"

namespace {

constexpr int kChannels = 2048;
constexpr double kTrueGain = 20.05;
constexpr std::int16_t kLineElements[] = {26, 29, 42};  // Fe, Cu, Mo: Ka1 merged with Ka2

std::string ProgramFolder() {
  const char* home = std::getenv("Q5KORU_HOME");
  return home != nullptr ? std::string(home) : q5::win32::ProgramFolder() + "/../bin";
}

// The shipped energy table into Quarnex and Drevik, then the settings read from a folder of its own.
bool Prepare(const std::string& settings) {
  std::string pattern = (std::filesystem::temp_directory_path() / "q5bench.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  const std::filesystem::path folder = pattern;
  std::error_code error;
  std::filesystem::copy_file(ProgramFolder() + "/ZELEnergyTableRevision.csv", folder / "ZELEnergyTableRevision.csv",
                             error);
  std::ofstream(folder / "ZELQ5LE.INI", std::ios::binary) << settings;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  bool ready = !error && ReadEnergyTable(nullptr, nullptr) == 0;
  ReadEnergyTable_Adj();
  ready = ready && ReadINI((folder / "ZELQ5LE.INI").c_str()) == 1;
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder, error);
  return ready;
}

void LoadSpectrum() {
  PDZ_Header header{};
  header.NumChannels = kChannels;
  header.eVCh = 20.0;
  PDZ_Header_Set(&header);
  std::vector<q5::test::GaussianPeak> peaks;
  for (std::int16_t z : kLineElements) {
    peaks.push_back({CalcWeightedAverage(z, 0) / kTrueGain + 4.0 / 19.9 - 0.5, 1000.0});
  }
  q5::test::StoreCounts(0, q5::test::GaussianSpectrum(kChannels, peaks, 20.0));
}

void RunAutoGain(benchmark::State& state, const std::string& settings) {
  // Quarnex has an AutoGain of its own: bind Drevik's on Drevik's handle, as the program does.
  void* drevik = dlopen((ProgramFolder() + "/libDrevik.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  auto* autoGain = drevik != nullptr ? reinterpret_cast<void (*)()>(dlsym(drevik, "AutoGain")) : nullptr;
  if (autoGain == nullptr || !Prepare(settings)) {
    state.SkipWithError("no Drevik, energy table or settings");
    return;
  }
  LoadSpectrum();
  autoGain();
  if (std::abs(PDZ_eVCh() - kTrueGain) > 0.002) {
    state.SkipWithError("the search did not find the gain");
    return;
  }
  for (auto _ : state) {
    autoGain();
    benchmark::DoNotOptimize(PDZ_eVCh());
  }
}

void BM_AutoGain_DefaultSettings(benchmark::State& state) { RunAutoGain(state, "GainControlLines: 26,29,42\n"); }

// Every optional step on: smoothing, aperture weighting and the zero-shift pass.
void BM_AutoGain_AllSteps(benchmark::State& state) {
  RunAutoGain(state,
              "GainControlLines: 26,29,42\nSmoothDataEnable: yes\nUseAperture: yes\nAutoShiftEnable: yes\n"
              "AutoGainThreshold: 50\n");
}

}  // namespace

BENCHMARK(BM_AutoGain_DefaultSettings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AutoGain_AllSteps)->Unit(benchmark::kMicrosecond);
