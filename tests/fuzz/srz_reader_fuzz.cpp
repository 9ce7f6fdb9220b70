// Any bytes as a sort file: read through ReadCoef, every grade's texts and ranges fetched, and a
// measurement graded against it with exactly as many values as the file has elements.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/calibration_file.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/sort_file.h"
#include "tests/support/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const q5::test::MemoryFile file("srz");
  static const std::uint32_t tableLoaded = ReadEnergyTable(nullptr, nullptr);
  (void)tableLoaded;
  if (!file.Put(data, size)) return 0;
  std::int16_t count = 0;
  std::uint16_t flag = 0;
  SAFEARRAY* codes = nullptr;
  if (ReadCoef(file.path().c_str(), &count, &flag, &codes, 1) != 0) count = 0;
  if (codes != nullptr) SafeArrayDestroy(codes);

  VARIANT text;
  VariantInit(&text);
  const std::uint32_t grades = SRZNumSamples();
  for (std::uint32_t g = 0; g <= grades + 1 && g < 64; ++g) {
    for (std::uint32_t field = 0; field <= 4; ++field) SRZChemName(g, field, &text);
    SRZPDZName(g, &text);
    for (std::uint32_t e = 0; e <= static_cast<std::uint32_t>(count) + 1 && e < 64; ++e) {
      double lo = 0, hi = 0;
      SRZRangeWindow(g, e, &lo, &hi);
    }
  }
  // Exactly as many values as elements, so that reading one more shows under the sanitizer.
  const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 1;
  const auto values = std::make_unique<double[]>(n);
  for (std::size_t i = 0; i < n; ++i) values[i] = 100.0 + 37.0 * static_cast<double>(i);
  VARIANT score;
  VariantInit(&score);
  CalcSort(values.get(), &score, &text);
  VariantClear(&score);
  VariantClear(&text);
  return 0;
}
