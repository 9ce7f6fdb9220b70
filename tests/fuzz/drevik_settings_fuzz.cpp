// Settings reader of Drevik: any bytes as ZELQ5LE.INI, with the gain lines converted through an
// energy table, then a gain search on a small spectrum with the settings read.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "energy_adjust/drevik.h"
#include "platform/win32/message_box.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "tests/support/scratch_folder.h"

namespace {

// Every key at its default value, read before each input so that inputs do not build on each other.
constexpr char kDefaults[] =
    "NominalGain: 19.9\nAutoGainThreshold: 100\nAutoGainEnable: no\nGainControlLines:\n"
    "AutoShiftThreshold: 50\nAutoShiftEnable: no\nZeroShift: 4\nUseAperture: no\nAutoGainIterations: 100\n"
    "AutoGainIncrement: 0.002\nSmoothDataEnable: no\nUseWeightedAve: yes\n";

constexpr int kChannels = 1024;

// The scratch folder of the run with an energy table of 98 elements with K and L lines, loaded into
// Quarnex and copied by Drevik once.
const q5::test::ScratchFolder& FolderWithTable() {
  static const q5::test::ScratchFolder folder;
  static const bool loaded = [] {
    std::ofstream table(folder.File("ZELEnergyTableRevision.csv"), std::ios::binary);
    for (int z = 1; z <= 98; ++z) {
      table << z << ",\"S" << z << "\",\"Element\",1," << z * 0.2 << ",100," << z * 0.199 << ",50";
      for (int line = 2; line < 9; ++line) table << "," << z * 0.05 + line << "," << 100 - line;
      table << "\n";
    }
    table.close();
    if (ReadEnergyTable(nullptr, nullptr) != 0) return false;
    ReadEnergyTable_Adj();
    q5::win32::SetMessageBoxHandler([](std::string_view, std::string_view, std::uint32_t) { return q5::win32::kIdOk; });
    return true;
  }();
  if (!loaded) std::abort();
  return folder;
}

// A spectrum of a few peaks over a slope, so that trials score.
void LoadSpectrum() {
  PDZ_Header header{};
  header.NumChannels = kChannels;
  header.eVCh = 20.0;
  PDZ_Header_Set(&header);
  for (std::uint32_t c = 1; c <= kChannels; ++c) {
    const std::uint32_t peak = (c % 97 < 5) ? 400 * (5 - c % 97) : 0;
    PDZSpec_Set(0, c, 2000 - c + peak);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const q5::test::ScratchFolder& folder = FolderWithTable();
  const std::string defaults = folder.Write("defaults.ini", kDefaults, sizeof kDefaults - 1);
  if (ReadINI(defaults.c_str()) != 1) std::abort();
  ReadINI(folder.Write("ZELQ5LE.INI", data, size).c_str());

  // The trial count and step only decide how long the search runs; inputs that set them are read
  // but not searched with.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (text.find("AutoGainIterations") == std::string_view::npos &&
      text.find("AutoGainIncrement") == std::string_view::npos) {
    LoadSpectrum();
    AutoGain();
  }
  return 0;
}
