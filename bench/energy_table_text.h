// Energy tables for the benchmarks: the table the program ships, and loading a table text through
// the library's own reader.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/win32/system.h"
#include "spectrum_library/energy_table.h"

namespace q5::bench {

// The shipped table's text ("" when it cannot be read). The program folder of a developer build
// lies beside the bench folder.
inline std::string ShippedTable() {
  const char* home = std::getenv("Q5KORU_HOME");
  const std::string folder = home != nullptr ? std::string(home) : q5::win32::ProgramFolder() + "/../bin";
  std::ifstream in(folder + "/ZELEnergyTableRevision.csv", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Loads a table from the text through the library's reader, in a folder of its own.
inline bool LoadTableText(const std::string& text) {
  std::string pattern = (std::filesystem::temp_directory_path() / "q5bench.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  const std::filesystem::path folder = pattern;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::ofstream(folder / "ZELEnergyTableRevision.csv", std::ios::binary) << text;
  std::filesystem::current_path(folder);
  const bool loaded = ReadEnergyTable(nullptr, nullptr) == 0;
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
  return loaded;
}

}  // namespace q5::bench
