// The loaded calibration set: reading coefficient files into it, building it in memory, and its
// getters.
#include "spectrum_library/calibration_file.h"

#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "platform/win32/text.h"
#include "spectrum_library/internal/calibration_set.h"
#include "spectrum_library/internal/cfz_format.h"
#include "spectrum_library/internal/conventions.h"
#include "spectrum_library/internal/sort_table.h"
#include "spectrum_library/internal/workspace.h"

namespace quarnex {

namespace {

// Built when the library is loaded, destroyed when it is unloaded.
CalibrationSet gCalibration;

constexpr std::int16_t kReadOk = 0;
constexpr std::int16_t kReadFailed = -1;
constexpr std::int32_t kCodesLowerBound = 1;

// Reads a calibration file into the calibration set; on success `lines` gets its element lines.
std::int16_t ReadCalibrationFile(const char* path, std::vector<ElementLine>& lines, std::uint16_t& ruleFlag) {
  CalibrationSet& live = Calibration();
  std::vector<std::uint8_t> bytes;
  // A file that cannot be loaded still empties the live calibration, so no older set survives a
  // failed read.
  if (cfz::LoadFile(path, bytes) != 0) {
    live.Clear();
    return kReadFailed;
  }
  // Parsing fills its own set, and the live one is touched only after it. Only the version and
  // Compton window that a failed parse had reached are carried over.
  cfz::ReadOutcome outcome = cfz::ParseCalibration(bytes, Workspace().slots[0].header);
  live.Clear();
  if (outcome.versionRead) live.version = outcome.set.version;
  if (outcome.comptonRead) {
    live.comptonStart = outcome.set.comptonStart;
    live.comptonEnd = outcome.set.comptonEnd;
  }
  if (!outcome.ok) return kReadFailed;

  // Reserving before any field is moved means a lack of memory leaves the live set cleared rather
  // than half filled. The push_back calls below then cannot reallocate or throw.
  try {
    lines.reserve(outcome.set.records.size());
  } catch (const std::bad_alloc&) { return kReadFailed; }
  CalibrationSet& read = outcome.set;
  live.elementCount = read.elementCount;
  live.normaliserKind = read.normaliserKind;
  live.tubeBlock = read.tubeBlock;
  live.records = std::move(read.records);
  live.backScatterFlag = read.backScatterFlag;
  live.backScatter = std::move(read.backScatter);
  live.lBetaRuleFlag = read.lBetaRuleFlag;
  // One line per record in record order, so the line count equals the element records read, which
  // the parser bounds to 32767.
  for (const EquationRecord& record : live.records) {
    lines.push_back(ElementLine{static_cast<std::int16_t>(record.z), static_cast<std::int16_t>(record.line)});
  }
  ruleFlag = live.lBetaRuleFlag;
  return kReadOk;
}

// The element codes as the caller's new array: Z in the low 16 bits, the line in the high 16.
SAFEARRAY* MakeCodes(const std::vector<ElementLine>& lines) {
  // The array is indexed from 1, so line k lands in the array's element k + 1.
  SAFEARRAY* array = SafeArrayCreateVector(VT_I4, kCodesLowerBound, static_cast<std::uint32_t>(lines.size()));
  if (array == nullptr) return nullptr;
  auto* codes = static_cast<std::int32_t*>(array->pvData);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::uint32_t code = static_cast<std::uint16_t>(lines[k].Z) |
                               static_cast<std::uint32_t>(static_cast<std::uint16_t>(lines[k].Line)) << 16;
    codes[k] = static_cast<std::int32_t>(code);
  }
  return array;
}

}  // namespace

CalibrationSet& Calibration() { return gCalibration; }

}  // namespace quarnex

using quarnex::Calibration;

std::int16_t ReadCoef(const char* path, std::int16_t* count, std::uint16_t* flag, SAFEARRAY** codes,
                      std::int16_t kind) {
  using namespace quarnex;
  // The caller's old array must go; a locked one cannot, and then nothing is read.
  if (codes != nullptr && *codes != nullptr && (*codes)->cLocks > 0) return kReadFailed;

  std::vector<ElementLine> lines;
  std::uint16_t ruleFlag = kLBetaRuleNone;
  // Kind 0 reads a calibration; every other kind goes through the sort table, whose element list
  // is copied out.
  if (kind == 0) {
    if (ReadCalibrationFile(path, lines, ruleFlag) != kReadOk) return kReadFailed;
  } else {
    if (!ReadSortFile(path, ruleFlag)) return kReadFailed;
    try {
      lines = Sorting().elements;
    } catch (const std::bad_alloc&) {
      Sorting().Clear();
      return kReadFailed;
    }
  }

  if (codes != nullptr) {
    if (*codes != nullptr) {
      // If the old array cannot be destroyed, failure is answered while the newly read set stays
      // loaded and *codes keeps the old array.
      if (SafeArrayDestroy(*codes) != S_OK) return kReadFailed;
      *codes = nullptr;
    }
    // With no lines *codes stays null rather than holding an empty array.
    if (!lines.empty()) {
      *codes = MakeCodes(lines);
      if (*codes == nullptr) {
        // No memory for the answer: nothing stays loaded.
        if (kind == 0) {
          Calibration().Clear();
        } else {
          Sorting().Clear();
        }
        return kReadFailed;
      }
    }
  }
  if (count != nullptr) *count = static_cast<std::int16_t>(lines.size());
  if (flag != nullptr) *flag = ruleFlag;
  return kReadOk;
}

std::uint16_t CFZVersion() { return Calibration().version; }

// Only version 152 answers 1; the reader already holds a 151 file as 152.
std::uint32_t IsCFZQ5Mode() { return Calibration().version == quarnex::cfz::kVersion152 ? 1 : 0; }

std::uint16_t CFZChemDivisiorIndex() { return static_cast<std::uint16_t>(Calibration().normaliserKind); }

double CFZCompton_Start() { return Calibration().comptonStart; }

double CFZCompton_End() { return Calibration().comptonEnd; }

XRayTubeSettings* CFZXRay_Settings(XRayTubeSettings* settings) {
  if (settings != nullptr) std::memcpy(settings, &Calibration().tubeBlock, sizeof *settings);
  return settings;
}

void LoadComptonLines(double start, double end) {
  quarnex::CalibrationSet& set = Calibration();
  set.comptonStart = start;
  set.comptonEnd = end;
  // Setting the version makes IsCFZQ5Mode answer 1 from here on, whatever file was read before.
  set.version = quarnex::cfz::kVersion152;
}

void* Update_LocalBS(std::uint32_t n, std::int32_t /*lastBackScatterIndex*/) {
  quarnex::CalibrationSet& set = Calibration();
  set.Clear();
  // Clearing first means a rejected n leaves the set empty. Bounding n to 32767 keeps n + 1 from
  // wrapping and the count inside its signed 16-bit field.
  if (n > static_cast<std::uint32_t>(std::numeric_limits<std::int16_t>::max())) return nullptr;
  try {
    // One record more than n is made, so Update_LocalElemCoef accepts k from 0 to n.
    set.records.resize(n + 1);
  } catch (const std::bad_alloc&) {
    set.Clear();
    return nullptr;
  }
  set.elementCount = static_cast<std::int16_t>(n);
  return set.records.data();
}

void Update_LocalElemCoef(std::uint32_t k, const std::uint32_t* code, const char* text, const double* coefficients) {
  using namespace quarnex;
  CalibrationSet& set = Calibration();
  // k is checked against the records actually made, so a call before any Update_LocalBS, or with k
  // above n, does nothing.
  if (k >= set.records.size() || code == nullptr || coefficients == nullptr) return;
  EquationRecord& record = set.records[k];
  record.z = static_cast<std::uint16_t>(*code & 0xFFFFu);
  record.line = static_cast<std::uint16_t>(*code >> 16);
  // The caller's array must hold kCoefficientCount doubles, which are copied byte for byte.
  std::memcpy(record.coefficients.data(), coefficients, sizeof(double) * kCoefficientCount);
  const std::string_view value = text == nullptr ? std::string_view() : std::string_view(text);
  record.text.assign(value);
  // Each call overwrites the set's single normaliser kind, so the text of the last record stored
  // decides it.
  set.normaliserKind = value.empty() ? kNormaliserOther : cfz::NormaliserOf(value);
}

std::int16_t Chem_Equ_Get(std::int16_t k, VARIANT* text) {
  using namespace quarnex;
  const CalibrationSet& set = Calibration();
  // A record that does not exist reads as one without text.
  const std::string_view value = k >= 1 && static_cast<std::size_t>(k) <= set.records.size()
                                     ? std::string_view(set.records[k - 1].text)
                                     : std::string_view();
  if (text != nullptr) SetText(text, q5::win32::AnsiToUtf16(value));
  // The kind is answered from the text even when no VARIANT is given.
  return cfz::NormaliserOf(value);
}
