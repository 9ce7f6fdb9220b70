// Builds spectrum-match libraries (PMZ) and alloy libraries for tests, from the layouts as they are
// stated here, apart from the library's readers.
//
//   PMZ: @0 u16 0, @2 u16 record count, @4 u32 channel count, @8 u16 start channel s (from 1),
//        @10 u16 end channel e, @12 u32 0; from @16 records of u16 0, u32 0, a 33-byte ANSI name
//        (zero-padded) and e - s + 1 f32 values.
//   Alloy library: ANSI text lines, fields separated by ","; line 1 = 7 fields and 31 pairs of (an
//        element-line text, a skipped field); lines 2 and 3 skipped; then one grade per line:
//        group, second group, 2 skipped fields, grade name, a further text, flag, 31 pairs of
//        (minimum, maximum).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/byte_builder.h"

namespace q5::test::pmz {

struct Reference {
  std::string name;  // written as it stands, cut or zero-padded to 33 bytes
  std::vector<float> values;
};

struct MatchFile {
  std::uint16_t count = 0;  // written as the record count; Build uses references.size() when 0
  std::uint32_t channels = 1024;
  std::uint16_t start = 1;
  std::uint16_t end = 1;
  std::vector<Reference> references;
};

inline ByteBuilder Build(const MatchFile& f) {
  ByteBuilder out;
  out.u16(0).u16(f.count != 0 ? f.count : static_cast<std::uint16_t>(f.references.size()));
  out.u32(f.channels).u16(f.start).u16(f.end).u32(0);
  for (const Reference& r : f.references) {
    out.u16(0).u32(0);
    const std::string name = r.name.substr(0, 33);
    out.bytes(name).zeros(33 - name.size());
    for (float v : r.values) out.f32(v);
  }
  return out;
}

// Three references over channels 101 to 200, as the library keeps them for a 1024-channel spectrum.
inline MatchFile ThreeReferences(const std::vector<float>& a, const std::vector<float>& b,
                                 const std::vector<float>& c) {
  MatchFile f;
  f.channels = 1024;
  f.start = 101;
  f.end = 200;
  f.references = {{"Ref A", a}, {"Ref B", b}, {"Ref C", c}};
  return f;
}

// ---- Alloy library ----

inline constexpr int kAlloyColumns = 31;

// Line 1: seven leading fields, then each column's element text and a skipped field; columns not
// given are empty.
inline std::string AlloyHeading(const std::vector<std::string>& columns) {
  std::string line = "Group,Group2,Standard,UNS,Grade,Note,Flag";
  for (int c = 0; c < kAlloyColumns; ++c) {
    line += ",";
    if (c < static_cast<int>(columns.size())) line += columns[c];
    line += ",max";
  }
  return line + "\n";
}

struct AlloyGrade {
  std::string group;
  std::string group2;
  std::string name;
  std::string further;
  std::string flag;
  std::vector<std::pair<std::string, std::string>> ranges;  // (min, max) texts by column
};

inline std::string AlloyLine(const AlloyGrade& g) {
  std::string line = g.group + "," + g.group2 + ",x,y," + g.name + "," + g.further + "," + g.flag;
  for (int c = 0; c < kAlloyColumns; ++c) {
    const bool given = c < static_cast<int>(g.ranges.size());
    line += "," + (given ? g.ranges[c].first : std::string()) + "," + (given ? g.ranges[c].second : std::string());
  }
  return line + "\n";
}

inline std::string AlloyFile(const std::vector<std::string>& columns, const std::vector<AlloyGrade>& grades) {
  std::string text = AlloyHeading(columns) + "units,%\nsource,handbook\n";
  for (const AlloyGrade& g : grades) text += AlloyLine(g);
  return text;
}

}  // namespace q5::test::pmz
