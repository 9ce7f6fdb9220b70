// Evaluating calibration equations as a caller of the parser does, against a 2048-channel spectrum A
// and the energy table the program ships: a typical weighted sum of element lines over the live
// time with a Compton term, and a single line per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/energy_table_text.h"
#include "equation_parser/equation_parser.h"
#include "platform/oleaut/oleaut.h"
#include "platform/win32/system.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"

namespace {

using q5::bench::LoadTableText;
using q5::bench::ShippedTable;

// Loads the table through the library's reader in a folder of its own, then fills spectrum A.
bool PrepareSpectrum() {
  const std::string table = ShippedTable();
  if (table.empty() || !LoadTableText(table)) return false;

  PDZ_Header header{};
  header.NumChannels = 2048;
  header.eVCh = 20.0;
  header.Compton_Start = 1130.0;
  header.Compton_End = 1860.0;
  PDZ_Header_Update(0, &header);
  PDZAccumTime_Update(0, 30.0f);
  for (std::uint32_t channel = 1; channel <= 2048; ++channel) PDZSpec_Set(0, channel, 100 + (channel * 7919) % 500);
  return true;
}

void Evaluate(benchmark::State& state, const char16_t* text) {
  if (!PrepareSpectrum()) {
    state.SkipWithError("no energy table");
    return;
  }
  VARIANT equation;
  VariantInit(&equation);
  equation.vt = VT_BSTR;
  equation.bstrVal = q5::oleaut::MakeBstr(text);
  VARIANT result;
  VariantInit(&result);
  for (auto _ : state) {
    benchmark::DoNotOptimize(CalcParser(&equation, nullptr, &result));
    benchmark::DoNotOptimize(result.dblVal);
  }
  if (result.vt != VT_R8) state.SkipWithError("the equation did not evaluate");
  VariantClear(&result);
  VariantClear(&equation);
}

void BM_CalibrationEquation(benchmark::State& state) {
  Evaluate(state, u"Fe = 0.0123*FeKa1/TIME+0.00045*CrKa1/TIME-0.0021*NiKa1/COMPTON+[0.5*MnKa1-12.5]/TIME+1.25");
}

void BM_LinePerSecond(benchmark::State& state) { Evaluate(state, u"FeKa1/TIME"); }

}  // namespace

BENCHMARK(BM_CalibrationEquation)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinePerSecond)->Unit(benchmark::kMicrosecond);
