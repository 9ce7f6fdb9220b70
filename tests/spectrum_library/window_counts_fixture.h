// Shared set-up of the window-count, intensity and back-scatter tests: a small energy table (Cr, Fe,
// Ni, Cu at their own atomic numbers), slot headers, windows placed by hand so that every expected
// value can be worked out from the counts, and version-152 calibration files built byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "spectrum_library/calibration.h"
#include "spectrum_library/calibration_file.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "tests/spectrum_library/energy_table_fixture.h"
#include "tests/support/byte_builder.h"

namespace q5::test {

inline constexpr std::int16_t kCr = 24;
inline constexpr std::int16_t kFe = 26;
inline constexpr std::int16_t kNi = 28;
inline constexpr std::int16_t kCu = 29;
inline constexpr std::int16_t kKa1 = 0;
inline constexpr std::int16_t kKb1 = 2;

struct SlotSetup {
  std::int16_t channels = 1024;
  std::uint8_t upperCopy = 0;
  std::int16_t ratioMode = 0;
  double comptonStartEv = 0.0;
  double comptonEndEv = 0.0;
};

// Pushes a header into the slot; slot 0's calibration is 20 eV per channel from channel 0 at 0 eV,
// so an energy E lies at channel E / 20.
inline void SetSlot(std::uint32_t slot, const SlotSetup& setup) {
  PDZ_Header header{};
  header.FormatVersion = 23;
  header.NumChannels = setup.channels;
  header.UpperCopyInUse = setup.upperCopy;
  header.IntensityRatioMode = setup.ratioMode;
  header.eVCh = 20.0;
  header.Compton_Start = setup.comptonStartEv;
  header.Compton_End = setup.comptonEndEv;
  PDZ_Header_Update(slot, &header);
}

inline void SetLiveTime(std::uint32_t slot, float seconds) {
  PDZ_ExtendedHeader extended{};
  extended.AccumLiveTime = seconds;
  PDZ_ExtendedHeader_Update(slot, &extended);
}

// Places a line's window by hand (after the last header push, which recalculates the windows).
inline void SetWindow(std::int16_t z, std::int16_t line, double start, double end) {
  AtomicArray[z].Lines[line].dblStart = start;
  AtomicArray[z].Lines[line].dblEnd = end;
}

class WindowCountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string rows = TableRows(30, {{kCr, "24,\"Cr\",\"Chromium\",0,5.4147,100,5.4058,50"},
                                            {kFe, "26,\"Fe\",\"Iron\",0,6.403,100,6.3908,50,7.058,17"},
                                            {kNi, "28,\"Ni\",\"Nickel\",0,7.478,100"},
                                            {kCu, "29,\"Cu\",\"Copper\",0,8.048,100"}});
    ASSERT_EQ(LoadTable(folder_, rows), 0u);
    Q5Mode_Set(1);
    SetSlot(0, {});
  }

  CurrentFolder folder_;
};

// One line of a version-152 calibration file.
struct CalibrationLine {
  std::uint16_t z = 0;
  std::uint16_t line = 0;
  std::vector<double> coefficients;  // the first ones of its 49; the rest zero
};

// One back-scatter entry: its element and its row (one coefficient per entry).
struct BackScatterRow {
  std::uint16_t z = 0;
  std::vector<double> row;
};

// A version-152 calibration file: header, records without text, 49 coefficients per record, then
// the back-scatter flag and, with rows, their count and the rows.
inline std::vector<std::uint8_t> CalibrationFile152(const std::vector<CalibrationLine>& lines, std::uint16_t kind,
                                                    const std::vector<BackScatterRow>& backScatter = {},
                                                    double comptonStartEv = 0.0, double comptonEndEv = 0.0) {
  ByteBuilder b;
  b.u16(0).u16(152).u16(static_cast<std::uint16_t>(lines.size())).u16(kind);
  b.f64(comptonStartEv).f64(comptonEndEv);
  b.zeros(16);
  for (const CalibrationLine& line : lines) b.u32(0).u16(line.z).u16(line.line).u16(0);
  for (const CalibrationLine& line : lines) {
    for (std::size_t c = 0; c < 49; ++c) b.f64(c < line.coefficients.size() ? line.coefficients[c] : 0.0);
  }
  b.u16(backScatter.empty() ? 0 : 1);
  if (!backScatter.empty()) {
    b.i32(static_cast<std::int32_t>(backScatter.size()));
    for (const BackScatterRow& entry : backScatter) {
      b.u16(entry.z).u16(0);
      for (double value : entry.row) b.f64(value);
    }
  }
  return b.data();
}

// Writes the file into the folder and reads it as a calibration; answers ReadCoef's result.
inline std::int16_t LoadCalibration(const CurrentFolder& folder, const std::vector<std::uint8_t>& bytes) {
  const std::string path = folder.file("test.cfz");
  folder.write("test.cfz", std::string(bytes.begin(), bytes.end()));
  std::int16_t count = 0;
  std::uint16_t flag = 0;
  SAFEARRAY* codes = nullptr;
  const std::int16_t result = ReadCoef(path.c_str(), &count, &flag, &codes, 0);
  if (codes != nullptr) SafeArrayDestroy(codes);
  return result;
}

}  // namespace q5::test
