// Fixtures of the equation parser tests: a small synthetic spectrum A put into the spectrum data
// library through its exports, the shipped energy table, and both builds of the parser (ZELQ5Parser
// linked, VranParser bound from the program folder as the program binds it).
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "equation_parser/equation_parser.h"
#include "platform/oleaut/oleaut.h"
#include "platform/win32/system.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/records.h"

namespace q5::test {

using CalcParserFn = std::uint32_t (*)(const VARIANT*, const double*, VARIANT*);
using VersionFn = void (*)(VARIANT*);

// The measured quantities of the spectrum below, worked out by hand:
//   calibration 20 eV per channel from 0 eV at channel 0, 2048 channels, instrument mode off, so
//   channel c is count position c - 1;
//   FeKa1 (6403.9 eV): centre channel 320.2, half width FWHM 169.2 eV / 20 = 8.46, window 311.7 to
//     328.7; counts 100 at positions 315 to 324, all inside: 1000;
//   CrKa1 (5414.7 eV): centre 270.7, half width 8.05, window 262.7 to 278.8; counts 40 at positions
//     266 to 273: 320;
//   Compton window 1130 to 1860 eV = channels 56.5 to 93; counts 30 at positions 60 to 79: 600,
//     and the Compton term is a hundredth of that: 6;
//   accumulated live time 3 s, measurement duration 7 s.
inline constexpr double kFeKa1Counts = 1000.0;
inline constexpr double kCrKa1Counts = 320.0;
inline constexpr float kLiveTime = 3.0f;
inline constexpr float kDuration = 7.0f;

inline void FillPositions(std::uint32_t first, std::uint32_t last, std::uint32_t count) {
  for (std::uint32_t position = first; position <= last; ++position) PDZSpec_Set(0, position + 1, count);
}

// Loads the shipped energy table and puts the spectrum described above into slot A.
inline void LoadSpectrumA() {
  VARIANT message;
  VARIANT system;
  VariantInit(&message);
  VariantInit(&system);
  ASSERT_EQ(ReadEnergyTable(&message, &system), 0u) << "ZELEnergyTableRevision.csv in Q5KORU_HOME";
  VariantClear(&message);
  VariantClear(&system);

  PDZ_Header header{};
  header.FormatVersion = 23;
  header.NumChannels = 2048;
  header.eVCh = 20.0;
  header.StarteV = 0.0;
  header.ChannelStart = 0.0;
  header.Compton_Start = 1130.0;
  header.Compton_End = 1860.0;
  PDZ_Header_Update(0, &header);  // recalculates the line windows

  PDZ_ExtendedHeader extended{};
  extended.DurationTime = kDuration;
  PDZ_ExtendedHeader_Update(0, &extended);
  PDZAccumTime_Update(0, kLiveTime);

  FillPositions(60, 79, 30);
  FillPositions(266, 273, 40);
  FillPositions(315, 324, 100);
}

// VranParser, bound by name from the program folder.
class VranParser {
 public:
  VranParser() {
    handle_ = dlopen((win32::ProgramFolder() + "/libVranParser.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) return;
    calc_ = reinterpret_cast<CalcParserFn>(dlsym(handle_, "CalcParser"));
    version_ = reinterpret_cast<VersionFn>(dlsym(handle_, "Version_ZELParser"));
  }
  ~VranParser() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  VranParser(const VranParser&) = delete;
  VranParser& operator=(const VranParser&) = delete;

  bool loaded() const { return calc_ != nullptr && version_ != nullptr; }
  CalcParserFn calc() const { return calc_; }
  VersionFn version() const { return version_; }

 private:
  void* handle_ = nullptr;
  CalcParserFn calc_ = nullptr;
  VersionFn version_ = nullptr;
};

// An equation VARIANT that frees its text.
class Equation {
 public:
  explicit Equation(std::u16string_view text) {
    VariantInit(&v_);
    v_.vt = VT_BSTR;
    v_.bstrVal = oleaut::MakeBstr(text);
  }
  ~Equation() { VariantClear(&v_); }
  Equation(const Equation&) = delete;
  Equation& operator=(const Equation&) = delete;
  const VARIANT* get() const { return &v_; }

 private:
  VARIANT v_;
};

// What one call answered.
struct Answer {
  std::uint32_t code = 0;
  VARTYPE type = VT_EMPTY;
  double value = 0.0;
  std::u16string text;
};

inline Answer Evaluate(CalcParserFn calc, std::u16string_view equation, const double* values = nullptr) {
  Equation text(equation);
  VARIANT result;
  VariantInit(&result);
  Answer answer;
  answer.code = calc(text.get(), values, &result);
  answer.type = result.vt;
  if (result.vt == VT_R8) answer.value = result.dblVal;
  if (result.vt == VT_BSTR) answer.text = std::u16string(oleaut::View(result.bstrVal));
  VariantClear(&result);
  return answer;
}

inline std::u16string Widen(std::string_view text) { return std::u16string(text.begin(), text.end()); }

}  // namespace q5::test
