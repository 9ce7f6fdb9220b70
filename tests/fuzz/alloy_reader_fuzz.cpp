// Any bytes as an alloy library: read, then the chemistry matched against it with the energy table
// loaded and a calibration of three elements in force.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/calibration.h"
#include "spectrum_library/calibration_file.h"
#include "spectrum_library/chemistry.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/match_library.h"
#include "spectrum_library/window_counts.h"
#include "tests/support/memory_file.h"

namespace {

// Spectrum A with its largest count in the iron window, and a constant chemistry of Fe, Cr, Ni.
bool Prepare() {
  ReadEnergyTable(nullptr, nullptr);
  PDZ_Header header{};
  header.NumChannels = 2048;
  header.eVCh = 20.0;
  PDZ_Header_Update(0, &header);
  Calc_Peak();
  PDZSpec_Set(0, 320, 1000);
  const std::int16_t z[3] = {26, 24, 28};
  Update_LocalBS(3, -1);
  ElementLine lines[3];
  for (std::uint32_t k = 0; k < 3; ++k) {
    const std::uint32_t code = static_cast<std::uint32_t>(z[k]);
    double coefficients[49] = {};
    coefficients[6] = 10.0 * (k + 1);
    Update_LocalElemCoef(k, &code, "TIME", coefficients);
    lines[k] = {z[k], 0};
  }
  double out[3];
  CalcWindowCounts(3, lines, out);
  CalcChemistry(0, out);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const q5::test::MemoryFile file("alloy");
  static const bool prepared = Prepare();
  (void)prepared;
  if (!file.Put(data, size)) return 0;
  ReadAlloyLib(file.path().c_str());
  VARIANT out;
  VariantInit(&out);
  ChemistryMatch(&out);
  ChemistryMatch_AutoPeak(&out);
  VariantClear(&out);
  return 0;
}
