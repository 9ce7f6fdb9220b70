// Any bytes as a PDZ file, read into slot A and into slot B with the energy table loaded, so that
// every layout, the dual block, the results trailer and the version-17 calibration are reached. The
// group conversion's look at the file's instrument mode comes first: a file the reader takes must
// switch on the mode that look foretold.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "file_commands/group_conversion.h"
#include "platform/oleaut/oleaut.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/library_info.h"
#include "spectrum_library/pdz_file.h"
#include "tests/support/memory_file.h"

namespace {

void TakeText(BSTR (*getter)(VARIANT*)) {
  VARIANT text;
  VariantInit(&text);
  getter(&text);
  VariantClear(&text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const q5::test::MemoryFile file("pdz");
  // The table from the program folder; without it the reads still run, only the calibration is
  // shorter.
  static const std::uint32_t tableLoaded = ReadEnergyTable(nullptr, nullptr);
  (void)tableLoaded;
  if (!file.Put(data, size)) return 0;
  const int mode = q5::files::PdzFile_InstrumentMode(file.path());
  if (mode < -1 || mode > 1) std::abort();
  if (ReadPDZFile(0, file.path().c_str()) == 0 && mode != (Q5Mode_Get() != 0 ? 1 : 0)) {
    std::fprintf(stderr, "instrument mode: foretold %d, read %d\n", mode, Q5Mode_Get());
    std::abort();
  }
  ReadPDZFile(1, file.path().c_str());
  TakeText(PDZ_AlloyList);
  TakeText(PDZ_ResultsList);
  return 0;
}
