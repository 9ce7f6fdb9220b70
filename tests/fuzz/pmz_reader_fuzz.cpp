// Any bytes as a spectrum-match library: read, then ranked against a spectrum A with counts over
// the whole slot.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/match_library.h"
#include "tests/support/memory_file.h"

namespace {

bool FillSpectrumA() {
  for (std::uint32_t channel = 1; channel <= 16384; ++channel) PDZSpec_Set(0, channel, (channel * 2654435761u) >> 20);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const q5::test::MemoryFile file("pmz");
  static const bool filled = FillSpectrumA();
  (void)filled;
  if (!file.Put(data, size)) return 0;
  ReadPMZ(file.path().c_str());
  VARIANT out;
  VariantInit(&out);
  Calculate_Match(5, &out);
  VariantClear(&out);
  return 0;
}
