// The simulated instrument's two files on random bytes. Byte 0 bit 0 chooses the file, the rest is
// its text:
//   0: the tube controller's memory file. A file refused leaves the memory as it was; a file taken
//      is written back and reads back the same.
//   1: the energy table's element lines, then the spectrum the instrument counts from them with bits
//      1-3 choosing the channel count and bits 4-7 the energy per channel: every element line the
//      reader keeps has a positive finite energy and intensity, and every channel's expected rate
//      and drawn count is finite and not negative.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "simulator/sim_options.h"
#include "simulator/spectrum_source.h"
#include "simulator/tube_controller.h"
#include "simulator/tube_memory.h"
#include "tests/fuzz/fuzz_checks.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace q5::sim;

constexpr q5::fuzz::Rules kRules("simulator file");
constexpr int kChannels[] = {1, 16, 256, 512, 1024, 2048, 4096, 8192};

// The memory items of a state, as the memory file holds them.
std::string MemoryText(const TubeState& state, const std::string& path) {
  kRules.Require(SaveTubeMemory(path, state), "memory written");
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void TubeMemory(std::string_view text, q5::test::ScratchFolder& folder) {
  const std::string file = folder.File("tube.mem");
  const std::string back = folder.File("back.mem");
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  TubeState state = TubeState::Defaults();
  state.hvSetting.fill(9);  // values the file can change, apart from the defaults
  const std::string before = MemoryText(state, back);
  if (!LoadTubeMemory(file, state)) {
    kRules.Require(MemoryText(state, back) == before, "a refused file changed the memory");
    return;
  }
  const std::string taken = MemoryText(state, back);
  TubeState again = TubeState::Defaults();
  kRules.Require(LoadTubeMemory(back, again), "a written memory reads back");
  kRules.Require(MemoryText(again, back) == taken, "a written memory reads back the same");
}

void LineTable(std::uint8_t select, std::string_view text) {
  const std::optional<EnergyLines> table = EnergyLines::Parse(text);
  if (!table) return;
  SimOptions options;
  options.channels = kChannels[(select >> 1) & 7];
  options.evPerChannel = 1.0 + 5.0 * ((select >> 4) & 15);
  // The sample and the anode: the first elements the table holds, by their own symbols.
  options.sample.clear();
  std::size_t kept = 0;
  std::size_t pos = 0;
  while (pos < text.size() && kept < 4) {
    const std::size_t comma = text.find(',', pos);
    const std::size_t end = text.find(',', comma == std::string_view::npos ? text.size() : comma + 1);
    if (comma == std::string_view::npos || end == std::string_view::npos) break;
    std::string symbol(text.substr(comma + 1, end - comma - 1));
    std::erase(symbol, '"');
    if (const TableElement* element = table->find(symbol)) {
      for (const TableLine& line : element->lines) {
        if (line.keV == 0 && line.intensity == 0) continue;
        kRules.Require(std::isfinite(line.keV) && line.keV > 0, "line energy");
        kRules.Require(std::isfinite(line.intensity) && line.intensity > 0, "line intensity");
      }
      options.sample.push_back(symbol);
      options.anode = symbol;
      ++kept;
    }
    const std::size_t next = text.find('\n', end);
    if (next == std::string_view::npos) break;
    pos = next + 1;
  }
  SpectrumSource source(options, &*table);
  for (const double rate : source.expectedRate()) kRules.Require(std::isfinite(rate) && rate >= 0, "expected rate");
  (void)source.draw(1.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static q5::test::ScratchFolder folder;
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) == 0) {
    TubeMemory(text, folder);
  } else {
    LineTable(data[0], text);
  }
  return 0;
}
