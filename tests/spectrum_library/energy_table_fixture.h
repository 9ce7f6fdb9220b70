// Energy-table fixtures: a fresh current folder to load a hand-written table from, and rows of
// filler elements so that a row of interest lands at the entry of its atomic number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/energy_table.h"
#include "tests/support/temp_dir.h"

namespace q5::test {

inline constexpr char kTableName[] = "ZELEnergyTableRevision.csv";

// The test runs inside a fresh folder (each test is a process of its own).
class CurrentFolder {
 public:
  CurrentFolder() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path()); }
  ~CurrentFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  std::string file(const std::string& name) const { return dir_.file(name); }
  void write(const std::string& name, std::string_view text) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }

 private:
  TempDir dir_;
  std::filesystem::path previous_;
};

// Rows 1 to last: the given rows where present, else a filler element whose symbol is its number in
// two digits (never a real symbol) and which has no lines.
inline std::string TableRows(int last, const std::map<int, std::string>& rows) {
  std::string text;
  for (int z = 1; z <= last; ++z) {
    const auto found = rows.find(z);
    if (found != rows.end()) {
      text += found->second + "\n";
    } else {
      const std::string number = (z < 10 ? "0" : "") + std::to_string(z);
      text += std::to_string(z) + ",\"" + number + "\",\"Filler\",0\n";
    }
  }
  return text;
}

// Writes the table into the folder and loads it; answers ReadEnergyTable's result.
inline std::uint32_t LoadTable(const CurrentFolder& folder, std::string_view text) {
  folder.write(kTableName, text);
  VARIANT message;
  VARIANT system;
  VariantInit(&message);
  VariantInit(&system);
  const std::uint32_t result = ReadEnergyTable(&message, &system);
  VariantClear(&message);
  VariantClear(&system);
  return result;
}

inline std::u16string TextOf(const VARIANT& value) {
  return value.vt == VT_BSTR ? std::u16string(q5::oleaut::View(value.bstrVal)) : std::u16string(u"<not a text>");
}

// EnergyTable_Abrev / _Desc as a text, the returned VARIANT freed.
inline std::u16string TakeText(VARIANT value) {
  std::u16string text = TextOf(value);
  VariantClear(&value);
  return text;
}

}  // namespace q5::test
