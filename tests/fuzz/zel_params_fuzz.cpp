// Parameter file reader: any bytes as ZELParam.ini against a fixed energy table, then the L-beta rule
// with the list it read.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "spectrum_library/element_lines.h"
#include "spectrum_library/energy_table.h"
#include "tests/support/scratch_folder.h"

namespace {

// The scratch folder of the run with an energy table of 90 elements with K and L lines, loaded.
const q5::test::ScratchFolder& FolderWithTable() {
  static const q5::test::ScratchFolder folder;
  static const bool loaded = [] {
    std::ofstream table(folder.File("ZELEnergyTableRevision.csv"), std::ios::binary);
    for (int z = 1; z <= 90; ++z) {
      table << z << ",\"S" << z << "\",\"Element\",1," << z * 0.2 << ",100," << z * 0.19 << ",50";
      for (int line = 2; line < 8; ++line) table << "," << z * 0.05 + line << "," << 100 - line;
      table << "\n";
    }
    table.close();
    return ReadEnergyTable(nullptr, nullptr) == 0;
  }();
  if (!loaded) std::abort();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = FolderWithTable().Write("ZELParam.ini", data, size);

  static SAFEARRAY* list = nullptr;
  static ElementLine gains[101];
  if (ReadZELParams(path.c_str(), &list, gains) != 0) {
    SAFEARRAY* pairs = SafeArrayCreateVector(VT_I4, 0, 100);
    auto* lines = static_cast<ElementLine*>(pairs->pvData);
    for (int k = 0; k < 100; ++k) lines[k] = {gains[k + 1].Z, static_cast<std::int16_t>(5 + k % 10)};
    LBeta_Line_Check(&pairs, static_cast<std::int16_t>(size * 7919));
    SafeArrayDestroy(pairs);
  }
  ReadZELParams(path.c_str(), nullptr, gains);
  SafeArrayDestroy(list);
  list = nullptr;
  return 0;
}
