// Builds sort (SRZ) files byte by byte for tests, from the file layouts as they are stated here,
// apart from the library's reader: a mistake on either side shows as a difference instead of being
// mirrored.
//
//   versions 12 and 50: @2 u16 version, @10 i16 element count n, @14 i16 grade count g, @18 i16 base
//     element (from 1), @40 n x (2 bytes, u16 Z, 2 bytes, u16 line kind (12) or line index (50)),
//     then g grades of 4 bytes, a 12-byte ANSI name and n x (2 bytes, f32 min, 2 bytes, f32 max);
//   version 51: @2 u16 version, @4 i16 n, @6 i16 g, @8 i16 base, @10 n x (u16 Z, u16 line index),
//     then g grades of a 10-byte text A, a 10-byte text B, a 40-byte ANSI name and
//     n x (f64 min, f64 max);
//   then the back-scatter part: u16 flag; when not 0 an i32 count m; when m >= 2, m entries of a
//   u32 code and m f64.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/byte_builder.h"

namespace q5::test::srz {

struct Element {
  std::uint16_t z = 0;
  std::uint16_t line = 0;  // line index; in version 12 the line kind (1 K, 2 L)
};

struct Grade {
  std::string name;                               // ANSI bytes, written as they stand (zero-padded)
  std::vector<std::pair<double, double>> ranges;  // (min, max) per element
  std::string textA;                              // version 51 only
  std::string textB;
};

// A grade without texts A and B.
inline Grade Named(std::string name, std::vector<std::pair<double, double>> ranges) {
  return Grade{std::move(name), std::move(ranges), "", ""};
}

struct BackScatter {
  std::uint16_t flag = 0;
  std::int32_t count = 0;            // written when flag is not 0
  std::vector<std::uint32_t> codes;  // m entries written when count >= 2
  std::vector<std::vector<double>> rows;
};

struct SortFile {
  std::uint16_t version = 51;
  std::int16_t base = 1;
  std::vector<Element> elements;
  std::vector<Grade> grades;
  BackScatter backScatter;
  bool withBackScatterPart = true;  // false: the file ends after the grades
  // Counts written in place of the list sizes when set (for hostile files).
  std::int16_t elementCountOverride = 0;
  std::int16_t gradeCountOverride = 0;
  bool overrideCounts = false;
};

inline void FixedText(ByteBuilder& out, const std::string& text, std::size_t bytes) {
  out.bytes(text.substr(0, bytes)).zeros(bytes > text.size() ? bytes - text.size() : 0);
}

inline ByteBuilder Build(const SortFile& f) {
  ByteBuilder out;
  const auto n = f.overrideCounts ? f.elementCountOverride : static_cast<std::int16_t>(f.elements.size());
  const auto g = f.overrideCounts ? f.gradeCountOverride : static_cast<std::int16_t>(f.grades.size());
  out.u16(0).u16(f.version);
  if (f.version == 51) {
    out.i16(n).i16(g).i16(f.base);
    for (const Element& e : f.elements) out.u16(e.z).u16(e.line);
  } else {
    out.padTo(10).i16(n).padTo(14).i16(g).padTo(18).i16(f.base).padTo(40);
    for (const Element& e : f.elements) out.u16(0).u16(e.z).u16(0).u16(e.line);
  }
  for (const Grade& grade : f.grades) {
    if (f.version == 51) {
      FixedText(out, grade.textA, 10);
      FixedText(out, grade.textB, 10);
      FixedText(out, grade.name, 40);
      for (const auto& [lo, hi] : grade.ranges) out.f64(lo).f64(hi);
    } else {
      out.zeros(4);
      FixedText(out, grade.name, 12);
      for (const auto& [lo, hi] : grade.ranges)
        out.u16(0).f32(static_cast<float>(lo)).u16(0).f32(static_cast<float>(hi));
    }
  }
  if (f.withBackScatterPart) {
    out.u16(f.backScatter.flag);
    if (f.backScatter.flag != 0) {
      out.i32(f.backScatter.count);
      for (std::size_t e = 0; e < f.backScatter.codes.size(); ++e) {
        out.u32(f.backScatter.codes[e]);
        for (double c : f.backScatter.rows[e]) out.f64(c);
      }
    }
  }
  return out;
}

// Version 51: Fe (base), Cr, Ni Ka1; three grades of stainless steels with texts A and B.
inline SortFile Stainless51() {
  SortFile f;
  f.version = 51;
  f.base = 1;
  f.elements = {{26, 0}, {24, 0}, {28, 0}};
  f.grades = {
      {"ss304", {{0, 0}, {240, 280}, {110, 150}}, "Text A1", "Text B1"},
      {"SS316", {{0, 0}, {200, 240}, {130, 190}}, "Text A2", "Text B2"},
      {"SS310", {{0, 0}, {350, 420}, {280, 330}}, "", ""},
  };
  return f;
}

// Version 50: the same elements in the older layout, names as the file keeps them ("SS316.PDZ").
inline SortFile Stainless50() {
  SortFile f = Stainless51();
  f.version = 50;
  f.grades[0] = Named("ss304.pdz", f.grades[0].ranges);
  f.grades[1] = Named("SS316.PDZ", f.grades[1].ranges);
  f.grades[2] = Named("SS310", f.grades[2].ranges);
  return f;
}

inline std::vector<std::uint8_t> Truncated(const ByteBuilder& file, std::size_t size) {
  std::vector<std::uint8_t> bytes = file.data();
  bytes.resize(size);
  return bytes;
}

}  // namespace q5::test::srz
