// Builds calibration (CFZ) files byte by byte for tests, from the layouts as they are stated here,
// apart from the library's reader and writer: a mistake on either side shows as a difference instead
// of being mirrored.
//
//   version 152: @2 u16 version, @4 u16 element count n, @6 u16 normaliser kind, @8 f64 Compton
//     start, @16 f64 Compton end, @24 16-byte tube record, @40 n x (4 bytes, u16 Z, u16 line,
//     u16 text length L, L bytes), then n x 49 f64;
//   version 151: as 152 without the tube record, records from @24 of 6 + L bytes (Z, line, L, text);
//   version 150: @2 u16 version, @6 u16 n, @10 u16 kind, @20 n x (2 bytes, u16 Z, 2 bytes, u16 line,
//     u16 L, L bytes), then n x 49 x (2 bytes, f32), then 6 bytes and any blanks (0x20);
//   version 101: as 150 with 8-byte records (2 bytes, u16 Z, 2 bytes, u16 line kind 1 K / 2 L);
//   then the back-scatter part: u16 flag; when not 0 an i32 count m; when m >= 2, m x (u16 Z,
//   u16 kept, m f64).
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/calibration_file.h"
#include "tests/support/byte_builder.h"

namespace q5::test::cfz {

inline constexpr int kCoefficients = 49;

struct Record {
  std::uint16_t z = 0;
  std::uint16_t line = 0;  // line index; in version 101 the line kind (1 K, 2 L)
  std::string text;        // written with its length (versions 150, 151, 152)
  std::array<double, kCoefficients> coefficients{};
};

struct BackScatterEntry {
  std::uint16_t z = 0;
  std::uint16_t kept = 0;
  std::vector<double> row;
};

struct BackScatter {
  std::uint16_t flag = 0;
  std::int32_t count = 0;                 // written when flag is not 0
  std::vector<BackScatterEntry> entries;  // written as they stand when count >= 2
};

struct CalibrationFile {
  std::uint16_t version = 152;
  std::uint16_t kind = 0;  // normaliser kind
  double comptonStart = 0.0;
  double comptonEnd = 0.0;
  std::array<std::uint8_t, 16> tube{};
  std::vector<Record> records;
  BackScatter backScatter;
  std::size_t blanks = 0;           // versions 101 and 150: blanks after the 6-byte gap
  bool withBackScatterPart = true;  // false: the file ends after the coefficients (and gap)
  bool countAlways = false;         // the count follows a zero flag too (as the library writes)
  int countOverride = -1;           // when 0 or more, written in place of the record count
};

inline std::vector<std::uint8_t> Build(const CalibrationFile& file) {
  ByteBuilder b;
  const bool q5 = file.version == 152 || file.version == 151;
  const auto count = static_cast<std::uint16_t>(file.countOverride >= 0 ? file.countOverride : file.records.size());
  b.u16(0).u16(file.version);
  if (q5) {
    b.u16(count).u16(file.kind).f64(file.comptonStart).f64(file.comptonEnd);
    if (file.version == 152) {
      for (std::uint8_t byte : file.tube) b.u8(byte);
      b.padTo(40);
    }
    for (const Record& record : file.records) {
      if (file.version == 152) b.zeros(4);
      b.u16(record.z).u16(record.line).u16(static_cast<std::uint16_t>(record.text.size())).bytes(record.text);
    }
    for (const Record& record : file.records) {
      for (double value : record.coefficients) b.f64(value);
    }
  } else {
    b.zeros(2).u16(count).zeros(2).u16(file.kind).padTo(20);
    for (const Record& record : file.records) {
      b.zeros(2).u16(record.z).zeros(2).u16(record.line);
      if (file.version != 101) b.u16(static_cast<std::uint16_t>(record.text.size())).bytes(record.text);
    }
    for (const Record& record : file.records) {
      for (double value : record.coefficients) b.zeros(2).f32(static_cast<float>(value));
    }
    b.zeros(6).fill(file.blanks, 0x20);
  }
  if (file.withBackScatterPart) {
    b.u16(file.backScatter.flag);
    if (file.backScatter.flag != 0 || file.countAlways) {
      b.i32(file.backScatter.count);
      if (file.backScatter.flag != 0 && file.backScatter.count >= 2) {
        for (const BackScatterEntry& entry : file.backScatter.entries) {
          b.u16(entry.z).u16(entry.kept);
          for (double value : entry.row) b.f64(value);
        }
      }
    }
  }
  return b.data();
}

inline void Write(const CalibrationFile& file, const std::string& path) {
  ByteBuilder b;
  b.bytes(Build(file));
  b.writeTo(path);
}

// Coefficients of an equation: the given leading values, the rest zero.
inline std::array<double, kCoefficients> Coefficients(std::initializer_list<double> leading) {
  std::array<double, kCoefficients> values{};
  std::size_t i = 0;
  for (double value : leading) values[i++] = value;
  return values;
}

// Two elements, iron Ka1 and chromium Ka1, with distinct coefficients; values exact in f32 so the
// older versions carry them unchanged.
inline CalibrationFile TwoElements(std::uint16_t version) {
  CalibrationFile file;
  file.version = version;
  file.kind = 1;
  file.comptonStart = 17500.0;
  file.comptonEnd = 18500.0;
  file.tube = {0, 0, 0x20, 0x41, 0, 0, 0x80, 0x3F, 40, 25, 1, 2, 3, 4, 5, 6};
  file.records = {
      Record{26, 0, "FeKa1*1.5", Coefficients({0.5, 0.25, 2.0, -1.0, 0.125})},
      Record{24, 0, "", Coefficients({-0.75, 4.0, 8.0, 0.0625, 3.5})},
  };
  return file;
}

inline BackScatter TwoByTwoMatrix() { return BackScatter{1, 2, {{26, 7, {1.0, 0.1}}, {24, 9, {0.2, 1.0}}}}; }

// ---- calling the library ----

// What ReadCoef answered.
struct ReadAnswer {
  std::int16_t result = 99;
  std::int16_t count = -99;
  std::uint16_t flag = 0x1234;
  bool codesNull = true;
  std::int32_t lowerBound = 0;
  std::vector<std::uint32_t> codes;
};

inline ReadAnswer Read(const std::string& path, std::int16_t kind = 0) {
  ReadAnswer answer;
  SAFEARRAY* codes = nullptr;
  answer.result = ReadCoef(path.c_str(), &answer.count, &answer.flag, &codes, kind);
  answer.codesNull = codes == nullptr;
  if (codes != nullptr) {
    SafeArrayGetLBound(codes, 1, &answer.lowerBound);
    const auto* values = static_cast<const std::uint32_t*>(codes->pvData);
    answer.codes.assign(values, values + codes->rgsabound[0].cElements);
    SafeArrayDestroy(codes);
  }
  return answer;
}

inline std::uint32_t Code(std::uint16_t z, std::uint16_t line) { return z | static_cast<std::uint32_t>(line) << 16; }

// Chem_Equ_Get's text and answer.
inline std::pair<std::u16string, std::int16_t> Equation(std::int16_t k) {
  VARIANT text;
  VariantInit(&text);
  const std::int16_t answer = Chem_Equ_Get(k, &text);
  std::u16string value = text.vt == VT_BSTR ? std::u16string(q5::oleaut::View(text.bstrVal)) : u"<not a text>";
  VariantClear(&text);
  return {value, answer};
}

inline std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace q5::test::cfz
