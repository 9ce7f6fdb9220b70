// What the PDZ tests share: the slot as a caller sees it through the exports, fixture files on disk,
// a fixed clock, and a small energy table for the version-17 calibration.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/oleaut/oleaut.h"
#include "platform/win32/clock.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "spectrum_library/pdz_file.h"
#include "tests/support/pdz_fixture.h"
#include "tests/support/temp_dir.h"

namespace q5::test::pdz {

inline std::vector<std::uint8_t> HeaderBytes(std::uint32_t slot) {
  PDZ_Header h{};
  PDZ_Header_Read(slot, &h);
  std::vector<std::uint8_t> bytes(sizeof h);
  std::memcpy(bytes.data(), &h, sizeof h);
  return bytes;
}

inline PDZ_Header SlotHeader(std::uint32_t slot) {
  PDZ_Header h{};
  PDZ_Header_Read(slot, &h);
  return h;
}

inline std::vector<std::uint8_t> ExtendedBytes(std::uint32_t slot) {
  PDZ_ExtendedHeader e{};
  PDZ_ExtendedHeader_Read(slot, &e);
  std::vector<std::uint8_t> bytes(sizeof e);
  std::memcpy(bytes.data(), &e, sizeof e);
  return bytes;
}

inline PDZ_ExtendedHeader SlotExtended(std::uint32_t slot) {
  PDZ_ExtendedHeader e{};
  PDZ_ExtendedHeader_Read(slot, &e);
  return e;
}

// The first n counts of a slot.
inline std::vector<std::uint32_t> SlotCounts(std::uint32_t slot, std::size_t n) {
  std::vector<std::uint32_t> counts(n);
  for (std::size_t c = 0; c < n; ++c)
    counts[c] = static_cast<std::uint32_t>(PDZSpec(slot, static_cast<std::uint32_t>(c + 1)));
  return counts;
}

inline std::u16string TextOf(BSTR (*getter)(VARIANT*)) {
  VARIANT v;
  VariantInit(&v);
  getter(&v);
  std::u16string text(v.bstrVal, SysStringLen(v.bstrVal));
  VariantClear(&v);
  return text;
}

inline PDZ_Header ToHeader(const Record& image) {
  PDZ_Header h{};
  std::memcpy(&h, image.bytes().data(), sizeof h);
  return h;
}

inline std::string WriteFile(const TempDir& dir, const std::vector<std::uint8_t>& bytes,
                             const std::string& name = "spectrum.pdz") {
  ByteBuilder().bytes(bytes).writeTo(dir.file(name));
  return dir.file(name);
}

inline std::string WriteFile(const TempDir& dir, const ByteBuilder& file, const std::string& name = "spectrum.pdz") {
  return WriteFile(dir, file.data(), name);
}

// Local time is UTC and the clock stands at 2024-03-05 14:07:09.250 (a Tuesday).
class FixedClock {
 public:
  FixedClock()
      : clock_(std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} + std::chrono::hours{14} +
               std::chrono::minutes{7} + std::chrono::seconds{9} + std::chrono::milliseconds{250}) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    win32::SetClock(&clock_);
  }
  ~FixedClock() { win32::SetClock(nullptr); }
  static Record Now() { return SystemTime(2024, 3, 2, 5, 14, 7, 9, 250); }

 private:
  win32::VirtualClock clock_;
};

// An energy table of entries 0 to `count` with the Ka1 lines of Al, Ca, Fe and Te where the count
// reaches them; Al Ka1's window starts at `aluminiumStart`. Installed while the object lives.
class TestEnergyTable {
 public:
  static constexpr double kAl = 1486.7, kCa = 3691.7, kFe = 6403.84, kTe = 27472.3;

  TestEnergyTable(std::uint32_t count, std::int16_t aluminiumStart) : entries_(count + 1) {
    for (std::uint32_t z = 1; z <= count; ++z) entries_[z].Z = static_cast<std::uint16_t>(z);
    Set(13, kAl);
    Set(20, kCa);
    Set(26, kFe);
    Set(52, kTe);
    if (count >= 13) entries_[13].Lines[0].iStart = aluminiumStart;
    LoadAtomicTBLPTR(entries_.data(), static_cast<std::uint32_t>(entries_.size()));
    dwAtomicEntries_Count = count;
  }
  ~TestEnergyTable() { LoadAtomicTBLPTR(nullptr, 0); }

 private:
  void Set(std::uint32_t z, double energy) {
    if (z < entries_.size()) entries_[z].Lines[0].Energy = energy;
  }
  std::vector<AtomicEntry> entries_;
};

}  // namespace q5::test::pdz
