// Energy table reader: any bytes as ZELEnergyTableRevision.csv in the current folder, then every
// consumer of the table (windows, getters, line names, weighted energies) and the caller-table path.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "spectrum_library/calibration.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/element_lines.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "tests/support/scratch_folder.h"

namespace {

void UseTable(const std::uint8_t* data, std::size_t size) {
  PDZ_Header header{};
  header.eVCh = 20.0;
  header.ChannelStart = 1.0;
  PDZ_Header_Update(0, &header);
  WindowWidthPercent_Set(size % 101);
  const std::uint32_t count = EnergyTable_TotalEntries();
  for (std::uint32_t z = 0; z <= count + 1; ++z) {
    VARIANT symbol = EnergyTable_Abrev(z);
    VARIANT name = EnergyTable_Desc(z);
    VariantClear(&symbol);
    VariantClear(&name);
    for (std::uint16_t line = 0; line <= 18; ++line) {
      CalcWeightedAverage(static_cast<std::int16_t>(z), line);
      EnergyTable_iStart(z, line);
      CalculateRange(EnergyTable_dblStart(z, line), EnergyTable_dblEnd(z, line), SpecAddress());
    }
  }
  // The first bytes of the input as a line name.
  char text[8] = {};
  for (std::size_t i = 0; i < sizeof text - 1 && i < size; ++i) text[i] = static_cast<char>(data[i]);
  std::int32_t z = 0;
  std::int32_t line = 0;
  String2EnergyLine(text, &z, &line);
  VARIANT out;
  VariantInit(&out);
  EnergyLinetoString(static_cast<std::int16_t>(z), static_cast<std::int16_t>(line), &out);
  VariantClear(&out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const q5::test::ScratchFolder folder;
  const std::string path = folder.Write("ZELEnergyTableRevision.csv", data, size);

  VARIANT message;
  VARIANT system;
  VariantInit(&message);
  VariantInit(&system);
  if (ReadEnergyTable(&message, &system) == 0) UseTable(data, size);
  VariantClear(&message);
  VariantClear(&system);

  // The same bytes into a small caller table.
  static AtomicEntry table[4];
  if (ReadEnergy(path.c_str(), table, 4) == 0) {
    UseTable(data, size);
    LoadAtomicTBLPTR(nullptr, 0);
    for (AtomicEntry& entry : table) {
      VariantClear(&entry.Symbol);
      VariantClear(&entry.Name);
    }
  }
  return 0;
}
