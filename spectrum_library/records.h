// The records that cross the boundary of the spectrum library: the spectrum header and extended
// header of a slot (stored byte for byte in PDZ files), the tube record, and the energy-table
// records. All integers little-endian; layouts are fixed and checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/oleaut/oleaut.h"
#include "platform/win32/time.h"

using SYSTEMTIME = q5::win32::SYSTEMTIME;

// Every field lies at its natural alignment, so the records need no packing.

// One layer of a tube filter: atomic number 1 to 96 (0 = no layer) and thickness in micrometres.
struct FilterLayer {
  std::int16_t Z;
  std::int16_t Thickness;
};

// The tube setting in force: the active preset's high voltage (kV) and anode current (µA), then
// the setting bytes.
struct XRayTubeSettings {
  float HVADC;
  float CurADC;
  std::uint8_t HV;
  std::uint8_t Current;
  std::uint8_t Toggle;
  std::uint8_t PulseLength;
  std::uint8_t PulsePeriod;
  std::uint8_t Filter;
  std::uint8_t ExtActuals;
  std::uint8_t Times2;
};

struct PDZ_Header {
  std::int16_t FormatVersion;         // 0x00  17 to 23; 0xFFFF while a read is under way
  std::int16_t Reserved02;            // 0x02
  std::int16_t NumChannels;           // 0x04  1 to 8192
  std::int16_t CentroidRange[2];      // 0x06
  std::int16_t ComptonCheckRange[2];  // 0x0A
  std::int16_t RayCheckRange[2];      // 0x0E
  std::int16_t BytesPerChannel;       // 0x12  2 or 4
  std::int16_t AccumulationMode;      // 0x14  0: packets replace the counts, else add
  std::uint16_t LBetaMask;            // 0x16
  std::int16_t IntensityRatioMode;    // 0x18  0 time, 1 Compton, 2 sum of windows
  std::int16_t GainMode;              // 0x1A  0 none, 1 shift, 2 auto, 3 temperature, 4 base peak
  std::int16_t DetectorTempRaw;       // 0x1C
  std::uint16_t AmbientTempRaw;       // 0x1E
  std::uint8_t UpperCopyInUse;        // 0x20
  std::uint8_t TubeUpdateFlagSaved;   // 0x21
  std::uint8_t TubeUpdateFlag;        // 0x22
  std::uint8_t AdvancedHeaderBytes;   // 0x23  0 or 4
  std::int32_t SystemFlags;           // 0x24
  double DurationSec;                 // 0x28
  double eVCh;                        // 0x30
  double StarteV;                     // 0x38
  double ChannelStart;                // 0x40
  double Compton_Start;               // 0x48  eV
  double Compton_End;                 // 0x50  eV
  double GainFactor;                  // 0x58
  double AgCentroid[2];               // 0x60
  FilterLayer FilterLayers[3];        // 0x70
  std::uint8_t ConversionMarks[4];    // 0x7C  [0] = 0xA5 after duration-to-live-time conversion
  std::int32_t MinCount;              // 0x80
  std::uint32_t Reserved84;           // 0x84
  std::int32_t Vacuum;                // 0x88
  std::uint32_t Reserved8C;           // 0x8C
  SYSTEMTIME AssayTime;               // 0x90  four u32 counts in version-19 files
  XRayTubeSettings Tube;              // 0xA0
  double ZeroIntercept;               // 0xB0
  char InstName[8];                   // 0xB8  zero-padded, unterminated at 8 characters
};

// clang-format off
struct PDZ_ExtendedHeader {
  std::uint8_t XilinxVer;              // 0x00
  std::uint8_t XilinxSubVer;           // 0x01
  std::uint8_t Status02[2];            // 0x02
  std::uint32_t Time0Ms;               // 0x04
  std::uint32_t RawCounts;             // 0x08
  std::uint32_t ValidCounts;           // 0x0C
  std::uint32_t ValidPercent;          // 0x10
  std::uint32_t PacketTimeMs;          // 0x14
  std::uint32_t Time2Ms;               // 0x18
  std::uint32_t Time3Ms;               // 0x1C
  std::uint32_t LiveTimeMs;            // 0x20
  std::uint8_t Status24[4];            // 0x24
  std::uint32_t Count5;                // 0x28
  std::uint8_t Status2C[78];           // 0x2C
  std::int16_t DetectorTemp;           // 0x7A  0.5 degree C
  std::uint16_t AmbientTemp;           // 0x7C  0.1 degree
  std::uint8_t PICMajor;               // 0x7E
  std::uint8_t PICMinor;               // 0x7F
  std::uint32_t RawCounts_Accum;       // 0x80
  std::uint32_t ValidCounts_Accum;     // 0x84
  std::uint32_t ValidPercent_Accum;    // 0x88
  std::uint32_t Count5_Accum;          // 0x8C
  float Time0_Accum;                   // 0x90
  float DurationTime;                  // 0x94
  float Time2_Accum;                   // 0x98
  float Time3_Accum;                   // 0x9C
  float AccumLiveTime;                 // 0xA0
};
// clang-format on

// An element line: atomic number and line index 0 (Ka1) to 17 (Mb1).
struct ElementLine {
  std::int16_t Z;
  std::int16_t Line;
};

// One emission line of the energy table with its current window in channels.
struct EmissionLine {
  std::int16_t iStart;  // window start channel, rounded
  std::int16_t iEnd;
  std::int16_t iCenter;
  std::uint16_t Zero06;
  double Intensity;  // relative intensity
  double Energy;     // eV; 0 = no such line
  double WidthLow;   // eV added to the window start
  double WidthHigh;  // eV added to the window end
  double dblStart;
  double dblEnd;
  double dblCenter;
};

// One element of the energy table (entry Z = row Z of the file; entry 0 stays empty). The symbol
// and name are VARIANTs holding BSTRs owned by the table.
struct AtomicEntry {
  std::uint16_t Z;
  std::uint16_t Zero02;
  float Column4;
  VARIANT Symbol;
  VARIANT Name;
  std::uint8_t Zero56[8];
  EmissionLine Lines[18];
};

static_assert(sizeof(FilterLayer) == 4);
static_assert(sizeof(XRayTubeSettings) == 16);
static_assert(sizeof(PDZ_Header) == 192);
static_assert(offsetof(PDZ_Header, NumChannels) == 0x04 && offsetof(PDZ_Header, BytesPerChannel) == 0x12);
static_assert(offsetof(PDZ_Header, UpperCopyInUse) == 0x20 && offsetof(PDZ_Header, SystemFlags) == 0x24);
static_assert(offsetof(PDZ_Header, DurationSec) == 0x28 && offsetof(PDZ_Header, eVCh) == 0x30);
static_assert(offsetof(PDZ_Header, GainFactor) == 0x58 && offsetof(PDZ_Header, AgCentroid) == 0x60);
static_assert(offsetof(PDZ_Header, FilterLayers) == 0x70 && offsetof(PDZ_Header, ConversionMarks) == 0x7C);
static_assert(offsetof(PDZ_Header, MinCount) == 0x80 && offsetof(PDZ_Header, Vacuum) == 0x88);
static_assert(offsetof(PDZ_Header, AssayTime) == 0x90 && offsetof(PDZ_Header, Tube) == 0xA0);
static_assert(offsetof(PDZ_Header, ZeroIntercept) == 0xB0 && offsetof(PDZ_Header, InstName) == 0xB8);
static_assert(sizeof(PDZ_ExtendedHeader) == 164);
static_assert(offsetof(PDZ_ExtendedHeader, Time0Ms) == 0x04 && offsetof(PDZ_ExtendedHeader, LiveTimeMs) == 0x20);
static_assert(offsetof(PDZ_ExtendedHeader, Count5) == 0x28 && offsetof(PDZ_ExtendedHeader, DetectorTemp) == 0x7A);
static_assert(offsetof(PDZ_ExtendedHeader, PICMinor) == 0x7F && offsetof(PDZ_ExtendedHeader, RawCounts_Accum) == 0x80);
static_assert(offsetof(PDZ_ExtendedHeader, Count5_Accum) == 0x8C && offsetof(PDZ_ExtendedHeader, DurationTime) == 0x94);
static_assert(offsetof(PDZ_ExtendedHeader, AccumLiveTime) == 0xA0);
static_assert(sizeof(ElementLine) == 4);
static_assert(sizeof(EmissionLine) == 64 && offsetof(EmissionLine, Energy) == 16);
static_assert(offsetof(EmissionLine, dblCenter) == 56);
// The symbol and name VARIANTs take the 24-byte x64 form; the lines stay at offset 64.
static_assert(sizeof(AtomicEntry) == 1216 && offsetof(AtomicEntry, Symbol) == 8);
static_assert(offsetof(AtomicEntry, Name) == 32 && offsetof(AtomicEntry, Lines) == 64);

inline constexpr int kLineCount = 18;
