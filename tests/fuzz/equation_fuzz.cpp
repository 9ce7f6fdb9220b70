// Equation texts: any bytes as an equation for the parser, evaluated against a fixed spectrum A.
// The first byte chooses how the rest becomes the equation's text: even, ANSI bytes of the system
// code page; odd, UTF-16LE code units as they stand (lone surrogates and NULs included).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "equation_parser/equation_parser.h"
#include "platform/oleaut/oleaut.h"
#include "platform/win32/text.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"

namespace {

constexpr const char* kSymbols[] = {"H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne",
                                    "Na", "Mg", "Al", "Si", "P",  "S",  "Cl", "Ar", "K",  "Ca",
                                    "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn"};

// A folder of its own holding an energy table of the first 30 elements with K and L lines, made
// current for the whole run and removed at exit; slot A holds a 2048-channel spectrum.
class FuzzSpectrum {
 public:
  FuzzSpectrum() {
    std::string pattern = (std::filesystem::temp_directory_path() / "q5fuzz.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    std::filesystem::current_path(path_);
    std::ofstream table(path_ / "ZELEnergyTableRevision.csv", std::ios::binary);
    for (int z = 1; z <= 30; ++z) {
      const double ka = 0.0102 * (z - 1) * (z - 1);
      table << z << ",\"" << kSymbols[z - 1] << "\",\"Element\",1," << ka << ",100," << ka * 0.998 << ",50," << ka * 1.1
            << ",15,0,0,0,0," << ka * 0.1 << ",100";
      table << "\n";
    }
    table.close();
    if (ReadEnergyTable(nullptr, nullptr) != 0) std::abort();

    PDZ_Header header{};
    header.NumChannels = 2048;
    header.eVCh = 20.0;
    header.Compton_Start = 1130.0;
    header.Compton_End = 1860.0;
    PDZ_Header_Update(0, &header);
    PDZAccumTime_Update(0, 3.0f);
    for (std::uint32_t channel = 1; channel <= 2048; ++channel) PDZSpec_Set(0, channel, (channel * 7919) % 1000);
  }
  ~FuzzSpectrum() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzSpectrum spectrum;
  if (size == 0) return 0;
  std::u16string text;
  const auto* rest = reinterpret_cast<const char*>(data + 1);
  if (data[0] % 2 == 0) {
    text = q5::win32::AnsiToUtf16(std::string_view(rest, size - 1));
  } else {
    for (std::size_t i = 1; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
  }

  VARIANT equation;
  VariantInit(&equation);
  equation.vt = VT_BSTR;
  equation.bstrVal = q5::oleaut::MakeBstr(text);
  VARIANT result;
  VariantInit(&result);
  static const double values[64] = {1.5, 2.5, 3.5};
  const std::uint32_t code = CalcParser(&equation, values, &result);
  // Every answer is one the interface knows, with the result it goes with.
  const bool known = ((code == 0 || code == 4) && (result.vt == VT_R8 || result.vt == VT_BSTR)) ||
                     ((code == 1 || code == 5) && result.vt == VT_EMPTY);
  if (!known) std::abort();
  VariantClear(&result);
  VariantClear(&equation);
  return 0;
}
