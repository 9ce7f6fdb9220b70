// Builds PDZ spectrum files byte by byte for tests, from the file layouts as they are stated here,
// apart from the library's reader and writer and its record declarations: a mistake in either side
// then shows as a difference instead of being mirrored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/byte_builder.h"

namespace q5::test::pdz {

// Offsets of the 192-byte spectrum header.
namespace hdr {
inline constexpr std::size_t kSize = 192;
inline constexpr std::size_t kFormatVersion = 0x00;
inline constexpr std::size_t kReserved02 = 0x02;
inline constexpr std::size_t kNumChannels = 0x04;
inline constexpr std::size_t kCentroidRange = 0x06;
inline constexpr std::size_t kComptonCheckRange = 0x0A;
inline constexpr std::size_t kRayCheckRange = 0x0E;
inline constexpr std::size_t kBytesPerChannel = 0x12;
inline constexpr std::size_t kAccumulationMode = 0x14;
inline constexpr std::size_t kLBetaMask = 0x16;
inline constexpr std::size_t kIntensityRatioMode = 0x18;
inline constexpr std::size_t kGainMode = 0x1A;
inline constexpr std::size_t kDetectorTempRaw = 0x1C;
inline constexpr std::size_t kAmbientTempRaw = 0x1E;
inline constexpr std::size_t kUpperCopyInUse = 0x20;
inline constexpr std::size_t kTubeUpdateFlagSaved = 0x21;
inline constexpr std::size_t kTubeUpdateFlag = 0x22;
inline constexpr std::size_t kAdvancedHeaderBytes = 0x23;
inline constexpr std::size_t kSystemFlags = 0x24;
inline constexpr std::size_t kDurationSec = 0x28;
inline constexpr std::size_t kEvCh = 0x30;
inline constexpr std::size_t kStartEv = 0x38;
inline constexpr std::size_t kChannelStart = 0x40;
inline constexpr std::size_t kComptonStart = 0x48;
inline constexpr std::size_t kComptonEnd = 0x50;
inline constexpr std::size_t kGainFactor = 0x58;
inline constexpr std::size_t kAgCentroid = 0x60;
inline constexpr std::size_t kFilterLayers = 0x70;
inline constexpr std::size_t kMinCount = 0x80;
inline constexpr std::size_t kVacuum = 0x88;
inline constexpr std::size_t kAssayTime = 0x90;  // SYSTEMTIME, or four u32 counts in version 19
inline constexpr std::size_t kTube = 0xA0;       // 16-byte tube record
inline constexpr std::size_t kZeroIntercept = 0xB0;
inline constexpr std::size_t kInstName = 0xB8;
}  // namespace hdr

// Offsets inside the 16-byte tube record.
namespace tube {
inline constexpr std::size_t kSize = 16;
inline constexpr std::size_t kHighVoltage = 0;  // f32 kV
inline constexpr std::size_t kCurrent = 4;      // f32 µA
inline constexpr std::size_t kHv = 8;
inline constexpr std::size_t kCurrentSetting = 9;
inline constexpr std::size_t kFilter = 13;
inline constexpr std::size_t kExtActuals = 14;
inline constexpr std::size_t kTimes2 = 15;
}  // namespace tube

// Offsets of the 164-byte extended header.
namespace ext {
inline constexpr std::size_t kSize = 164;
inline constexpr std::size_t kXilinxVer = 0x00;
inline constexpr std::size_t kRawCounts = 0x08;
inline constexpr std::size_t kValidCounts = 0x0C;
inline constexpr std::size_t kPacketTimeMs = 0x14;
inline constexpr std::size_t kLiveTimeMs = 0x20;
inline constexpr std::size_t kStatus2C = 0x2C;
inline constexpr std::size_t kDetectorTemp = 0x7A;
inline constexpr std::size_t kAmbientTemp = 0x7C;
inline constexpr std::size_t kRawCountsAccum = 0x80;
inline constexpr std::size_t kValidCountsAccum = 0x84;
inline constexpr std::size_t kDurationTime = 0x94;
inline constexpr std::size_t kAccumLiveTime = 0xA0;
}  // namespace ext

// A fixed-size record in little-endian bytes, set field by field at its offsets.
class Record {
 public:
  explicit Record(std::size_t size) : bytes_(size, 0) {}

  Record& u8(std::size_t at, std::uint8_t v) { return put(at, v, 1); }
  Record& u16(std::size_t at, std::uint16_t v) { return put(at, v, 2); }
  Record& i16(std::size_t at, std::int16_t v) { return put(at, static_cast<std::uint16_t>(v), 2); }
  Record& u32(std::size_t at, std::uint32_t v) { return put(at, v, 4); }
  Record& i32(std::size_t at, std::int32_t v) { return put(at, static_cast<std::uint32_t>(v), 4); }
  Record& f32(std::size_t at, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return put(at, bits, 4);
  }
  Record& f64(std::size_t at, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return put(at, bits, 8);
  }
  Record& record(std::size_t at, const Record& inner) {
    for (std::size_t i = 0; i < inner.size(); ++i) bytes_.at(at + i) = inner.bytes()[i];
    return *this;
  }

  std::uint8_t byteAt(std::size_t at) const { return bytes_.at(at); }
  std::size_t size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  Record& put(std::size_t at, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
    return *this;
  }
  std::vector<std::uint8_t> bytes_;
};

// A typical header: the given version and channel count, 20 eV per channel from 0 eV at channel 0,
// a tube record, an instrument name.
inline Record Header(std::int16_t version, std::int16_t channels) {
  Record h(hdr::kSize);
  h.i16(hdr::kFormatVersion, version).i16(hdr::kNumChannels, channels);
  h.i16(hdr::kCentroidRange, 200).i16(hdr::kCentroidRange + 2, 230);
  h.u16(hdr::kLBetaMask, 0x3F).i16(hdr::kGainMode, 2).i16(hdr::kIntensityRatioMode, 1);
  h.f64(hdr::kDurationSec, 30.0).f64(hdr::kEvCh, 20.0).f64(hdr::kComptonStart, 1130.0);
  h.f64(hdr::kComptonEnd, 1860.0).f64(hdr::kGainFactor, 1.5).f64(hdr::kZeroIntercept, 19.9);
  h.i16(hdr::kFilterLayers, 29).i16(hdr::kFilterLayers + 2, 100);
  h.i32(hdr::kMinCount, 500).i32(hdr::kVacuum, 12);
  h.record(hdr::kTube, Record(tube::kSize)
                           .f32(tube::kHighVoltage, 40.0f)
                           .f32(tube::kCurrent, 12.5f)
                           .u8(tube::kHv, 40)
                           .u8(tube::kCurrentSetting, 25)
                           .u8(tube::kFilter, 3));
  const char name[] = "XQ5-77";
  for (std::size_t i = 0; i + 1 < sizeof name; ++i) h.u8(hdr::kInstName + i, static_cast<std::uint8_t>(name[i]));
  return h;
}

// An extended header with a packet's worth of status and accumulated counts and times.
inline Record Extended(std::uint32_t seed = 1) {
  Record e(ext::kSize);
  e.u8(ext::kXilinxVer, 7).u32(ext::kRawCounts, 1000 * seed).u32(ext::kValidCounts, 900 * seed);
  e.u32(ext::kPacketTimeMs, 500).u32(ext::kLiveTimeMs, 450).u8(ext::kStatus2C, 0x5A);
  e.i16(ext::kDetectorTemp, -70).u16(ext::kAmbientTemp, 251);
  e.u32(ext::kRawCountsAccum, 50000 * seed).u32(ext::kValidCountsAccum, 45000 * seed);
  e.f32(ext::kDurationTime, 30.5f).f32(ext::kAccumLiveTime, 27.25f);
  return e;
}

// Counts seed, seed + 1, ... wrapping past u32.
inline std::vector<std::uint32_t> Counts(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint32_t> counts(n);
  for (std::size_t i = 0; i < n; ++i) counts[i] = seed + static_cast<std::uint32_t>(i) * 7u;
  return counts;
}

// A SYSTEMTIME in its 16 file bytes.
inline Record SystemTime(std::uint16_t year, std::uint16_t month, std::uint16_t dayOfWeek, std::uint16_t day,
                         std::uint16_t hour, std::uint16_t minute, std::uint16_t second, std::uint16_t ms) {
  Record t(16);
  const std::uint16_t fields[8] = {year, month, dayOfWeek, day, hour, minute, second, ms};
  for (int i = 0; i < 8; ++i) t.u16(2 * i, fields[i]);
  return t;
}

inline void AppendCounts(ByteBuilder& out, const std::vector<std::uint32_t>& counts) {
  for (std::uint32_t c : counts) out.u32(c);
}

// Instrument layout: format number 1, number of spectra, header, extended header, counts.
inline ByteBuilder InstrumentFile(const Record& header, const Record& extended,
                                  const std::vector<std::uint32_t>& counts, std::uint8_t spectra = 1) {
  ByteBuilder out;
  out.u8(1).u8(spectra).bytes(header.bytes()).bytes(extended.bytes());
  AppendCounts(out, counts);
  return out;
}

// The second spectrum of a dual file, appended after the first one's counts.
inline void AppendDualBlock(ByteBuilder& out, const Record& extended, const Record& tubeRecord,
                            const Record& filterLayers, const std::vector<std::uint32_t>& counts) {
  out.bytes(extended.bytes()).bytes(tubeRecord.bytes()).bytes(filterLayers.bytes());
  AppendCounts(out, counts);
}

// Older layout: u16 offset of the counts (230; 226 for version 18), header, zeros, counts.
inline ByteBuilder OlderFile(const Record& header, const std::vector<std::uint32_t>& counts,
                             std::uint16_t countsOffset = 230) {
  ByteBuilder out;
  out.u16(countsOffset).bytes(header.bytes()).padTo(countsOffset);
  AppendCounts(out, counts);
  return out;
}

// The header fields of a version-17 file, at the file offsets that version keeps them.
struct Version17 {
  double durationSec = 12.0;
  std::int16_t reserved02 = 0x1234;
  std::uint32_t reserved84 = 0xCAFEF00D;
  double eVCh = 19.5;
  double startKeV = 0.0;  // its lowest byte is what the header read takes as TubeUpdateFlag
  double channelStart = 0.0;
  std::int16_t intensityRatioMode = 1;
  double comptonStartKeV = 1.13;
  double comptonEndKeV = 1.86;
  std::uint16_t lBetaMask = 0x3F;
  double gainFactor = 0.25;
  double agCentroid0 = 215.0;
  double agCentroid1 = 240.0;
  std::int16_t centroidRange0 = 200;
  std::int16_t centroidRange1 = 230;
  std::int32_t minCount = 500;
  std::int16_t gainMode = 0xFF;
  std::int16_t comptonCheck0 = 200;
  std::int16_t comptonCheck1 = 202;
  std::int16_t rayCheck0 = 214;
  std::int16_t rayCheck1 = 216;
  std::int16_t numChannels = 4;
  std::uint8_t advancedHeaderBytes = 4;
  std::uint8_t tubeUpdateFlagSaved = 1;
  std::int16_t bytesPerChannel = 4;
  std::int16_t accumulationMode = 0;
  float tubeKv = 35.0f;
  float tubeUa = 8.0f;
};

// Version 17: marker 230, version at offset 2, fields at their own offsets, counts from 230 as
// 10-byte records {2 bytes, f64}.
inline ByteBuilder Version17File(const Version17& f, const std::vector<double>& counts) {
  Record head(230);
  head.u16(0, 230).i16(2, 17).f64(6, f.durationSec).i16(16, f.reserved02).u32(20, f.reserved84);
  head.f64(26, f.eVCh).f64(36, f.startKeV).f64(46, f.channelStart).i16(56, f.intensityRatioMode);
  head.f64(60, f.comptonStartKeV).f64(70, f.comptonEndKeV).u16(80, f.lBetaMask).f64(94, f.gainFactor);
  head.f64(104, f.agCentroid0).f64(114, f.agCentroid1).i16(124, f.centroidRange0).i16(128, f.centroidRange1);
  head.i32(132, f.minCount).i16(138, f.gainMode).i16(156, f.comptonCheck0).i16(160, f.comptonCheck1);
  head.i16(164, f.rayCheck0).i16(168, f.rayCheck1).i16(192, f.numChannels).u8(194, f.advancedHeaderBytes);
  head.u8(195, f.tubeUpdateFlagSaved).i16(218, f.bytesPerChannel).i16(220, f.accumulationMode);
  head.f32(222, f.tubeKv).f32(226, f.tubeUa);
  ByteBuilder out;
  out.bytes(head.bytes());
  for (double c : counts) out.u16(0xBEEF).f64(c);
  return out;
}

// The results trailer of instrument files.
class Trailer {
 public:
  Trailer() { out_.u32(0x11111111).u32(0x22222222); }

  Trailer& count(std::uint8_t n) {
    out_.u8(n);
    return *this;
  }
  // An alloy item: u32 byte length, UTF-16 text, f32 value.
  Trailer& alloy(std::u16string_view name, float value) {
    text(name);
    out_.f32(value);
    return *this;
  }
  // A result item: u8 code, u32 byte length, UTF-16 text, a byte nobody reads, two f32 values.
  Trailer& result(std::uint8_t code, std::u16string_view name, float first, float second) {
    out_.u8(code);
    text(name);
    out_.u8(0xEE).f32(first).f32(second);
    return *this;
  }
  // A text part: u32 byte length and UTF-16 text.
  Trailer& text(std::u16string_view value) {
    out_.u32(static_cast<std::uint32_t>(value.size() * 2)).utf16(value);
    return *this;
  }
  Trailer& value(float v) {
    out_.f32(v);
    return *this;
  }
  // A text part whose length field says `length` whatever bytes follow.
  Trailer& rawText(std::uint32_t length, const std::vector<std::uint8_t>& bytes) {
    out_.u32(length).bytes(bytes);
    return *this;
  }

  const ByteBuilder& builder() const { return out_; }
  const std::vector<std::uint8_t>& bytes() const { return out_.data(); }

 private:
  ByteBuilder out_;
};

inline std::vector<std::uint8_t> Truncated(const ByteBuilder& file, std::size_t n) {
  return std::vector<std::uint8_t>(file.data().begin(), file.data().begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace q5::test::pdz
