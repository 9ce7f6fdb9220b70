// Any bytes as a calibration file: read, every equation text fetched, the chemistry run over it and
// the calibration written again in both layouts and read back.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/calibration_file.h"
#include "spectrum_library/chemistry.h"
#include "spectrum_library/library_info.h"
#include "tests/support/memory_file.h"

namespace {

// A folder for the written files, removed at exit.
struct OutputFolder {
  OutputFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cfzfuzz.XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) folder = pattern;
    path = folder + "/out.cfz";
  }
  ~OutputFolder() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
  std::string path;
};

std::int16_t Read(const std::string& path, std::int16_t& count) {
  std::uint16_t flag = 0;
  SAFEARRAY* codes = nullptr;
  const std::int16_t result = ReadCoef(path.c_str(), &count, &flag, &codes, 0);
  if (codes != nullptr) SafeArrayDestroy(codes);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const q5::test::MemoryFile file("cfz");
  static const OutputFolder output;
  if (!file.Put(data, size)) return 0;
  std::int16_t count = 0;
  if (Read(file.path(), count) != 0) return 0;

  VARIANT value;
  VariantInit(&value);
  for (std::int16_t k = 0; k <= std::min<std::int16_t>(count, 100) + 1; ++k) Chem_Equ_Get(k, &value);
  // The caller's array holds the element count.
  std::vector<double> out(static_cast<std::size_t>(count) + 1);
  CalcChemistry(0, out.data());
  ChemistrySigmaValues(&value);
  VariantClear(&value);

  for (std::int16_t mode : {1, 0}) {
    Q5Mode_Set(mode);
    if (WriteCFZWError(output.path.c_str(), nullptr) == 0) Read(output.path, count);
  }
  return 0;
}
