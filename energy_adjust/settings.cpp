/*
 * Reads the settings file into the one process-wide settings object and turns gain-line items into
 * energies through a private copy of the energy table. ReadSettingsFile gathers bytes into lines
 * across chunks, ApplySettingsLine splits each line into key and value, and the kKeys table maps
 * the key to the field it sets. Gain-line items are converted when their line is read, so the
 * energy table must already be copied and UseWeightedAve set by then; otherwise each item becomes
 * 0. LeadingNumber and LeadingInteger parse values without locale and give 0 where no number is
 * found.
 */
#include "energy_adjust/settings.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "platform/vbrt/rounding.h"
#include "platform/win32/files.h"

namespace drevik {

namespace {

// The heaviest element a gain line may name.
constexpr int kMaxGainLineZ = 98;
// Line index offsets of a gain-line item: an 'L' selects the L series (La1), a 'B' the beta line.
constexpr int kLSeriesOffset = 5;
constexpr int kBetaOffset = 2;
// FWHM (eV) of the detector at energy E: sqrt(kFwhmSlope x E + kFwhmNoise).
constexpr double kFwhmSlope = 2.41609375;
// At E = 6400 eV the FWHM is sqrt(2.41609375 x 6400 + 6724) = sqrt(22187), about 149 eV.
constexpr double kFwhmNoise = 6724.0;
// Sigma^2 of the smoothing kernel is 9 channels^2: exp(-x^2 / (2 x 9)).
constexpr double kKernelTwoSigmaSquared = 18.0;

// A key ends at its first separator, so "NominalGain : 20" keeps the blank in the key "NominalGain
// " and matches nothing. "NominalGain: 20 (eV)" gives the value "20 ".
constexpr std::string_view kSeparators = ":(\r\n";
// A line may span two chunks, because the line buffer outlives each read.
constexpr std::size_t kReadChunk = 16384;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view TrimStart(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view Trim(std::string_view text) {
  text = TrimStart(text);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Only `text` is folded to upper case, so `upper` must already be written in capitals.
bool EqualsUpper(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (Upper(text[i]) != upper[i]) return false;
  }
  return true;
}

bool Flag(std::string_view value) { return EqualsUpper(value, "TRUE") || EqualsUpper(value, "YES"); }

// The leading integer of a gain-line item (blanks and a sign allowed; no digits give 0), and where
// its digits end.
std::int32_t LeadingInteger(std::string_view text, std::size_t& end) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  double value = 0.0;  // saturates instead of overflowing on a long run of digits
  while (i < text.size() && IsDigit(text[i])) value = value * 10.0 + (text[i++] - '0');
  end = i;
  return q5::vbrt::SaturatingCast<std::int32_t>(negative ? -value : value);
}

// Replaces the whole list. "26,29B," gives two items and drops the empty tail. "26,,29" gives
// three, and the middle empty item becomes energy 0.
void SetGainLines(std::string_view value, AutoGainSettings& settings) {
  settings.GainControlLines.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = value.find(',', start);
    const std::string_view item =
        value.substr(start, comma == std::string_view::npos ? value.size() - start : comma - start);
    // The piece after the last comma counts only when it holds something.
    if (comma == std::string_view::npos && item.empty()) break;
    // Items beyond the list's capacity are ignored.
    if (settings.GainControlLines.size() < kMaxGainLines) {
      settings.GainControlLines.push_back(GainLineEnergy(item, settings.UseWeightedAve));
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

// Key names are compared exactly, including case.
struct Key {
  std::string_view name;
  void (*apply)(std::string_view value, AutoGainSettings& settings);
};

// In the order the settings are listed.
constexpr Key kKeys[] = {
    {"NominalGain", [](std::string_view v, AutoGainSettings& s) { s.NominalGain = LeadingNumber(v); }},
    {"AutoGainThreshold", [](std::string_view v, AutoGainSettings& s) { s.AutoGainThreshold = LeadingNumber(v); }},
    {"AutoGainEnable", [](std::string_view v, AutoGainSettings& s) { s.AutoGainEnable = Flag(v); }},
    {"GainControlLines", [](std::string_view v, AutoGainSettings& s) { SetGainLines(v, s); }},
    {"AutoShiftThreshold", [](std::string_view v, AutoGainSettings& s) { s.AutoShiftThreshold = LeadingNumber(v); }},
    {"AutoShiftEnable", [](std::string_view v, AutoGainSettings& s) { s.AutoShiftEnable = Flag(v); }},
    {"ZeroShift", [](std::string_view v, AutoGainSettings& s) { s.ZeroShift = LeadingNumber(v); }},
    {"UseAperture", [](std::string_view v, AutoGainSettings& s) { s.UseAperture = Flag(v); }},
    {"AutoGainIterations",
     [](std::string_view v, AutoGainSettings& s) {
       s.AutoGainIterations = q5::vbrt::SaturatingCast<std::int32_t>(LeadingNumber(v));
     }},
    {"AutoGainIncrement", [](std::string_view v, AutoGainSettings& s) { s.AutoGainIncrement = LeadingNumber(v); }},
    {"SmoothDataEnable", [](std::string_view v, AutoGainSettings& s) { s.SmoothDataEnable = Flag(v); }},
    {"UseWeightedAve", [](std::string_view v, AutoGainSettings& s) { s.UseWeightedAve = Flag(v); }},
};

// Starts with one empty entry, so index 0 exists and element Z sits at index Z even before any
// table is copied.
std::vector<CopiedEntry>& MutableTableCopy() {
  static std::vector<CopiedEntry> copy(1);
  return copy;
}

}  // namespace

AutoGainSettings& Settings() {
  static AutoGainSettings settings;
  return settings;
}

const std::vector<CopiedEntry>& EnergyTableCopy() { return MutableTableCopy(); }

void CopyEnergyTable(const AtomicEntry* table, std::uint32_t count) {
  std::vector<CopiedEntry>& copy = MutableTableCopy();
  // Clearing first means a null table leaves only entry 0, and every later gain item then converts
  // to 0.
  copy.assign(1, CopiedEntry{});
  if (table == nullptr) return;
  // Reads table[1] to table[count], so the table must hold count + 1 entries with entry 0 unused.
  copy.resize(std::size_t{count} + 1);
  for (std::uint32_t z = 1; z <= count; ++z) {
    for (int line = 0; line < kLineCount; ++line) {
      copy[z][line] = {table[z].Lines[line].Energy, table[z].Lines[line].Intensity};
    }
  }
}

void BuildGaussKernel(AutoGainSettings& settings) {
  double sum = 0.0;
  // The weights before normalising are 1 at x = 0 and exp(-9/18), about 0.61, at x = 3. Dividing
  // by their sum makes the 19 weights total 1.
  for (int x = -kKernelHalfWidth; x <= kKernelHalfWidth; ++x) sum += std::exp(-x * x / kKernelTwoSigmaSquared);
  for (int x = -kKernelHalfWidth; x <= kKernelHalfWidth; ++x) {
    settings.Kernel[x + kKernelHalfWidth] = std::exp(-x * x / kKernelTwoSigmaSquared) / sum;
  }
}

// The sign is taken off before from_chars and applied afterwards. " -1.5e3x" gives -1500, and "2e"
// gives 2 because the bare 'e' is left out.
double LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t start = i;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  // A lone sign or "." has no digits and gives 0.
  if (digits == 0) return 0.0;
  // An exponent counts only with at least one digit.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data() + start, text.data() + i, value, std::chars_format::general);
  // A value out of the double range makes from_chars report an error, so it gives 0.
  if (error != std::errc{} || end != text.data() + i || !std::isfinite(value)) return 0.0;
  return negative ? -value : value;
}

double GainLineEnergy(std::string_view item, bool weightedAverage) {
  const std::vector<CopiedEntry>& table = EnergyTableCopy();
  std::size_t numberEnd = 0;
  const std::int32_t z = LeadingInteger(item, numberEnd);
  // 99 and anything the copied table does not reach both give 0.
  if (z < 1 || z > kMaxGainLineZ || static_cast<std::size_t>(z) >= table.size()) return 0.0;

  int line = 0;
  const std::string_view tail = item.substr(numberEnd);
  bool series = false;
  bool beta = false;
  // L and B count wherever they stand after the number, in either case, so "82bl" equals "82LB".
  // Other characters are ignored.
  for (char c : tail) {
    series = series || Upper(c) == 'L';
    beta = beta || Upper(c) == 'B';
  }
  if (series) line += kLSeriesOffset;
  if (beta) line += kBetaOffset;

  const CopiedLine& first = table[z][line];
  const CopiedLine& second = table[z][line + 1];
  double energy = first.Energy;
  if (weightedAverage) {
    const double fwhm = std::sqrt(kFwhmSlope * first.Energy + kFwhmNoise);
    const double intensity = first.Intensity + second.Intensity;
    // The two lines are merged only when they lie within half a FWHM of each other and their
    // intensities do not sum to zero.
    if (std::fabs(first.Energy - second.Energy) <= fwhm / 2.0 && intensity != 0.0) {
      energy = (first.Energy * first.Intensity + second.Energy * second.Intensity) / intensity;
    }
  }
  // A table value that is not a number cannot place a line.
  return std::isfinite(energy) ? energy : 0.0;
}

// With no separator the value is empty, so "AutoGainEnable" alone sets false and "NominalGain"
// alone sets 0.
bool ApplySettingsLine(std::string_view line, AutoGainSettings& settings) {
  line = Trim(line);
  const std::size_t cut = line.find_first_of(kSeparators);
  const std::string_view key = line.substr(0, cut);
  // A line that starts with a separator has an empty key and is skipped.
  if (key.empty()) return false;
  std::string_view value;
  if (cut != std::string_view::npos) {
    const std::string_view rest = TrimStart(line.substr(cut + 1));
    value = rest.substr(0, rest.find_first_of(kSeparators));
  }
  for (const Key& entry : kKeys) {
    if (entry.name == key) {
      entry.apply(value, settings);
      return true;
    }
  }
  return false;
}

SettingsRead ReadSettingsFile(const std::string& path, AutoGainSettings& settings) {
  std::uint32_t error = 0;
  q5::win32::File file = q5::win32::File::OpenRead(path, error);
  if (!file.IsOpen()) return SettingsRead::kOpenFailed;

  bool matched = false;
  std::string line;
  std::vector<char> chunk(kReadChunk);
  for (;;) {
    std::size_t got = 0;
    // A failed read returns at once. Lines already applied stay applied, and the partial line is
    // dropped.
    if (file.Read(chunk.data(), chunk.size(), got) != 0) return SettingsRead::kReadFailed;
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) {
      if (chunk[i] != '\n') {
        line.push_back(chunk[i]);
        continue;
      }
      // ApplySettingsLine is written first so that it still runs after an earlier line has
      // matched.
      if (!line.empty()) matched = ApplySettingsLine(line, settings) || matched;
      line.clear();
    }
  }
  // The last line counts without a line feed. A CR left from CRLF files is removed by Trim.
  if (!line.empty()) matched = ApplySettingsLine(line, settings) || matched;
  return matched ? SettingsRead::kRead : SettingsRead::kNoKey;
}

}  // namespace drevik
