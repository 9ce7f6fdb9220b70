// The evaluation's two libraries, QUM_Init and the option test.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "evaluation/eval_services.h"
#include "evaluation/option_word.h"
#include "evaluation/qum.h"
#include "evaluation/qum_tables.h"
#include "platform/vbrt/input_items.h"
#include "platform/vbrt/paths.h"
#include "platform/vbrt/rounding.h"
#include "platform/win32/message_box.h"
#include "platform/win32/system.h"
#include "program/globals.h"
#include "program/main_form.h"

namespace q5::eval {

using namespace q5::core;

namespace {

constexpr const char* kLineLibraryName = "ZELQrt7.INI";
constexpr const char* kSampleLibraryName = "SAMPLES.INI";
constexpr const char* kTerminator = "End Of Data";
constexpr std::uint32_t kMbCritical = 16;
// The largest valid library is well under 1 MiB; anything far beyond is not a library, and a file
// that keeps growing must not stall the program.
constexpr std::uintmax_t kMaxLibraryBytes = 16u * 1024u * 1024u;
constexpr int kIntListRowTwips = 200;
constexpr int kIntListMostRows = 40;
constexpr int kSampleListTwips = 2300;
constexpr int kParameterCount = 14;

void MissingFile_Box(const std::string& path) {
  win32::ShowMessageBox("The " + path + " is\nmissing.  Please load the file and try again", "Missing File",
                        kMbCritical);
}

// `item`, when given, names the value that was refused and why, on a line of its own.
void LoadFailure_Box(const std::string& path, const std::string& item = {}) {
  win32::ShowMessageBox(path + " load failure" + (item.empty() ? "" : "\n" + item), "Load Failure", kMbCritical);
}

// The whole file, or nothing when it cannot be read or is larger than any library.
std::optional<std::string> ReadLibraryFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kMaxLibraryBytes) return std::nullopt;
  }
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool IsRadixDigit(char c, int radix) {
  if (c >= '0' && c <= '7') return true;
  if (radix == 8) return false;
  if (c == '8' || c == '9') return true;
  return radix == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// Whether the item starts with a number as the item reader takes it: a sign, then a digit or a point
// and a digit, or a "&H"/"&O" number; blanks before it are skipped.
bool StartsWithNumber(std::string_view item) {
  std::size_t i = 0;
  while (i < item.size() && (item[i] == ' ' || item[i] == '\t')) ++i;
  const std::string_view rest = item.substr(i);
  if (rest.size() >= 3 && rest[0] == '&') {
    const char kind = rest[1];
    if (kind == 'H' || kind == 'h') return IsRadixDigit(rest[2], 16);
    if (kind == 'O' || kind == 'o') return IsRadixDigit(rest[2], 8);
    return false;
  }
  std::size_t at = 0;
  if (at < rest.size() && (rest[at] == '+' || rest[at] == '-')) ++at;
  if (at < rest.size() && rest[at] >= '0' && rest[at] <= '9') return true;
  return at + 1 < rest.size() && rest[at] == '.' && rest[at + 1] >= '0' && rest[at + 1] <= '9';
}

// Whether the item, blanks aside, is a number written plainly: a finite decimal number that reads
// as itself. Anything else ("NaN", "inf", "1e999", "abc", "12abc", "&H10") reads by the item
// reader's rules as some other number, often 0.
bool IsPlainNumber(std::string_view item) {
  while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
  while (!item.empty() && (item.back() == ' ' || item.back() == '\t' || item.back() == '\r' || item.back() == '\n')) {
    item.remove_suffix(1);
  }
  if (!item.empty() && item.front() == '+') item.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
  return ec == std::errc() && end == item.data() + item.size() && std::isfinite(value);
}

// The file's own text of each real value whose item was no plain number, by the value's place.
using UnplainTexts = std::map<const double*, std::string>;

// The items of one library file. Every read answers false for a read error: no further item, a
// whole number that is not a number or does not fit in 16 bits, a count beyond its table.
class LibraryItems {
 public:
  explicit LibraryItems(std::string_view bytes) : reader_(bytes) {}

  bool Text(std::string& out) {
    std::optional<std::string> item = reader_.Next();
    if (!item) return false;
    out = std::move(*item);
    return true;
  }
  bool Skip() {
    std::string ignored;
    return Text(ignored);
  }
  bool Real(double& out) {
    std::string item;
    if (!Text(item)) return false;
    out = vbrt::InputNumber(item);
    if (IsPlainNumber(item)) {
      unplain_.erase(&out);
    } else {
      unplain_[&out] = std::move(item);
    }
    return true;
  }
  bool Whole(std::int16_t& out) {
    std::string item;
    if (!Text(item) || !StartsWithNumber(item)) return false;
    const std::optional<std::int16_t> value = vbrt::CInt(vbrt::InputNumber(item));
    if (!value) return false;
    out = *value;
    return true;
  }
  // A count of records that must fit its table: 0..limit.
  bool Count(std::int16_t& out, int limit) {
    std::int16_t value = 0;
    if (!Whole(value) || value < 0 || value > limit) return false;
    out = value;
    return true;
  }
  bool Terminator() {
    std::string item;
    return Text(item) && item == kTerminator;
  }
  const UnplainTexts& Unplain() const { return unplain_; }

 private:
  vbrt::InputItemReader reader_;
  UnplainTexts unplain_;
};

// One group section: label, count, then the entries (name, pair count, reference value, pairs).
bool ReadGroupSection(LibraryItems& items, GroupTable& table, std::int16_t& count) {
  if (!items.Skip() || !items.Count(count, kMaxEntries)) return false;
  for (int i = 1; i <= count; ++i) {
    std::int16_t pairs = 0;
    if (!items.Skip() || !items.Count(pairs, kMaxPairs)) return false;
    auto& entry = table[static_cast<std::size_t>(i)];
    if (!items.Real(entry[0][0])) return false;
    for (int j = 1; j <= pairs; ++j) {
      auto& pair = entry[static_cast<std::size_t>(j)];
      if (!items.Real(pair[0]) || !items.Real(pair[1])) return false;
    }
  }
  return true;
}

// Parameter 13 switches the sample library on only for a value spelled "TRUE" in capitals at its
// very start; a quoted value keeps its blanks, so " TRUE" in quotes is off.
bool IsTrueWord(const std::string& item) { return item.compare(0, 4, "TRUE") == 0; }

// The parameters as the file gives them, before any conversion; element p is parameter p.
using RawParameters = std::array<double, kParameterCount + 1>;

bool ReadParameters(LibraryItems& items, RawParameters& raw) {
  for (int p = 1; p <= kParameterCount; ++p) {
    if (!items.Skip()) return false;
    if (p == 13) {
      std::string word;
      if (!items.Text(word)) return false;
      gEvalP13Flag = IsTrueWord(word);
      continue;
    }
    double& value = raw[static_cast<std::size_t>(p)];
    if (!items.Real(value)) return false;
    switch (p) {
      case 1: gEvalEvPerChan = value; break;
      case 2: gEvalP2 = value; break;
      case 3: gEvalP3 = value; break;
      case 4: gEvalP4Sq = value * value; break;
      case 5: gEvalOffset = value; break;
      case 6: gEvalSigma5894 = value / 2.31; break;
      case 7: gEvalFano = value; break;
      case 8: gEvalP8Sigma = value / 2.31; break;
      case 9: gEvalP9 = value; break;
      case 10: gEvalP10 = value; break;
      case 11: gEvalP11 = vbrt::SaturatingCast<std::int16_t>(vbrt::RoundHalfEven(value)); break;
      case 12: gEvalP12 = vbrt::SaturatingCast<std::int16_t>(vbrt::RoundHalfEven(value)); break;
      default: {
        const double x = value < 1.0 ? 1.0 : value;
        gEvalVarFloor = static_cast<float>(0.25 / (x * x));
        break;
      }
    }
  }
  return true;
}

// Sections 1 to 7 and the terminator of the line library into the tables, as far as they read.
bool ReadLineLibrary(LibraryItems& items, RawParameters& raw) {
  // Reference lines: a name starting with "-" disables its record, and the enabled ones close up.
  std::int16_t records = 0;
  if (!items.Skip() || !items.Whole(records) || records < 0) return false;
  gEvalNumRefLines = records;
  int disabled = 0;
  for (int r = 1; r <= records; ++r) {
    std::string name;
    if (!items.Text(name)) return false;
    if (!name.empty() && name[0] == '-') {
      if (!items.Skip()) return false;
      ++disabled;
      --gEvalNumRefLines;
      continue;
    }
    const int index = r - disabled;
    if (index > kMaxRefLines) return false;
    if (!items.Real(gEvalRefEnergy[static_cast<std::size_t>(index)])) return false;
  }

  std::int16_t names = 0;
  if (!items.Skip() || !items.Count(names, kMaxLineNames)) return false;
  for (int i = 1; i <= names; ++i) {
    if (!items.Text(gEvalLineName[static_cast<std::size_t>(i)])) return false;
  }

  if (!ReadGroupSection(items, gEvalLineGroupA, gEvalNumGroupA)) return false;
  if (!ReadGroupSection(items, gEvalLineGroupB, gEvalNumGroupB)) return false;
  gEvalNumGroupMax = gEvalNumGroupB >= gEvalNumGroupA ? gEvalNumGroupB : gEvalNumGroupA;
  if (!ReadGroupSection(items, gEvalLineGroupC, gEvalNumGroupC)) return false;

  std::int16_t steps = 0;
  if (!items.Skip() || !items.Count(steps, kMaxFitSteps)) return false;
  gEvalIntList6[0] = steps;
  for (int i = 1; i <= steps; ++i) {
    if (!items.Whole(gEvalIntList6[static_cast<std::size_t>(i)])) return false;
  }

  gEvalP13Flag = false;
  if (!ReadParameters(items, raw)) return false;
  return items.Terminator();
}

// ---- Values the evaluation can compute with ----------------------------------------------------
//
// The evaluation divides every energy and width by the eV per channel, squares the widths in
// channels, squares the eV per channel against a variance in channels, and sums an entry's relative
// intensities over the positions of its shape. A value is refused when it, or what that arithmetic
// makes of it, is no finite number: with it every result would be infinite or not a number, however
// plain the value looks (an eV per channel of 1e300 squares to infinity).

// The most channels a spectrum spans, and the positions of one line shape.
constexpr double kMostPositions = kMaxChannels;
constexpr double kShapePositions = kShapeOffsetMax - kShapeOffsetMin + 1;
// The energy the resolution is given at and the energy of one electron-hole pair, in eV.
constexpr double kResolutionEnergy = 5894;
constexpr double kPairEnergy = 3.62;
// The library gives widths as full widths; the evaluation keeps standard deviations.
constexpr double kFullWidthPerSigma = 2.31;

constexpr char kAboveZero[] = "must be a finite number above 0";
constexpr char kFinite[] = "must be a finite number";
constexpr char kOutOfScale[] = "gives no finite number at this eV per channel";

std::string NumberText(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

class ValueCheck {
 public:
  // Values are taken by their place, where the file's own text of an unplain item is found.
  ValueCheck(const double& evPerChannel, const UnplainTexts& unplain) : g_(evPerChannel), unplain_(unplain) {}

  // The first refused value, named with its reason; empty while every value is usable.
  const std::string& Refused() const { return refused_; }

  void Require(bool ok, const std::string& item, const double& value, const char* reason) {
    if (ok || !refused_.empty()) return;
    const auto text = unplain_.find(&value);
    const std::string shown = text == unplain_.end()
                                  ? NumberText(value)
                                  : "\"" + text->second + "\" in the file, which reads as " + NumberText(value);
    refused_ = item + " is " + shown + ": it " + reason + ".";
  }
  void EvPerChannel(const std::string& item) {
    Require(std::isfinite(g_) && g_ > 0, item, g_, kAboveZero);
    const double span = g_ * kMostPositions;
    Require(std::isfinite(span * span), item, g_, "is too large for the evaluation to compute with");
    const double perEv = 1 / g_;
    Require(std::isfinite(perEv * perEv), item, g_, "is too small for the evaluation to compute with");
  }
  // An energy in eV: finite, and finite as a channel.
  void Energy(const std::string& item, const double& value) {
    Require(std::isfinite(value), item, value, kFinite);
    Require(std::isfinite(value / g_), item, value, kOutOfScale);
  }
  // A full width in eV: finite (above 0 when `positive`), and finite squared in channels.
  void Width(const std::string& item, const double& value, bool positive) {
    Require(std::isfinite(value) && (!positive || value > 0), item, value, positive ? kAboveZero : kFinite);
    const double channels = value / kFullWidthPerSigma / g_;
    Require(std::isfinite(channels * channels), item, value, kOutOfScale);
  }
  void Fano(const std::string& item, const double& value) {
    Require(std::isfinite(value), item, value, kFinite);
    Require(std::isfinite(kPairEnergy * value / g_ * kResolutionEnergy / g_), item, value, kOutOfScale);
  }
  // One group entry: its reference value, its pairs, and the sum of its relative intensities. A
  // composite partner (reference value below 0) holds link indexes and weights, no energies.
  void Entry(const std::string& item, const GroupTable::value_type& entry, bool composite) {
    const double& reference = entry[0][0];
    Require(std::isfinite(reference), item + ", reference value", reference, kFinite);
    if (!composite) Energy(item + ", reference energy", reference);
    double sum = 0;
    bool ended = false;
    for (int j = 1; j <= kMaxPairs; ++j) {
      const auto& pair = entry[static_cast<std::size_t>(j)];
      const std::string name = item + ", pair " + std::to_string(j);
      if (composite) {
        Require(std::isfinite(pair[0]), name + " link", pair[0], kFinite);
        Require(std::isfinite(pair[1]), name + " weight", pair[1], kFinite);
      } else {
        Energy(name + " energy", pair[0]);
        Require(std::isfinite(pair[1]), name + " intensity", pair[1], kFinite);
      }
      if (pair[1] == 0) ended = true;
      if (!ended) sum += std::fabs(pair[1]);
    }
    Require(std::isfinite(sum * kShapePositions), item + ", sum of relative intensities", sum,
            "is too large for the evaluation to add up");
  }

 private:
  const double& g_;
  const UnplainTexts& unplain_;
  std::string refused_;
};

// Names the first value of the line library the evaluation cannot compute with, or nothing.
std::string RefusedLineLibraryValue(const RawParameters& raw, const UnplainTexts& unplain) {
  ValueCheck check(raw[1], unplain);
  check.EvPerChannel("eV per channel (parameter 1)");
  check.Energy("energy offset (parameter 5)", raw[5]);
  check.Width("resolution (parameter 6)", raw[6], true);
  check.Fano("Fano factor (parameter 7)", raw[7]);
  check.Width("sharpened width (parameter 8)", raw[8], false);
  check.Energy("window start (parameter 9)", raw[9]);
  check.Energy("window end (parameter 10)", raw[10]);
  const int refs = std::clamp<int>(gEvalNumRefLines, 0, kMaxRefLines);
  for (int r = 1; r <= refs; ++r) {
    check.Energy("reference line " + std::to_string(r), gEvalRefEnergy[static_cast<std::size_t>(r)]);
  }
  const struct {
    const char* name;
    const GroupTable& table;
    std::int16_t count;
    bool partners;
  } groups[] = {{"main entry ", gEvalLineGroupA, gEvalNumGroupA, false},
                {"partner entry ", gEvalLineGroupB, gEvalNumGroupB, true},
                {"linked entry ", gEvalLineGroupC, gEvalNumGroupC, false}};
  for (const auto& group : groups) {
    const int count = std::clamp<int>(group.count, 0, kMaxEntries);
    for (int i = 1; i <= count; ++i) {
      const auto& entry = group.table[static_cast<std::size_t>(i)];
      check.Entry(group.name + std::to_string(i), entry, group.partners && entry[0][0] < 0);
    }
  }
  return check.Refused();
}

// The header, the samples (percentages as fractions) and the terminator of the sample library.
bool ReadSampleLibrary(LibraryItems& items) {
  std::int16_t samples = 0;
  if (!items.Skip() || !items.Count(samples, kMaxSamples)) return false;
  gEvalNumSamples = samples;
  if (!items.Skip()) return false;
  for (int s = 1; s <= samples; ++s) {
    auto& sample = gEvalSampleLib[static_cast<std::size_t>(s)];
    std::int16_t pairs = 0;
    if (!items.Text(gEvalSampleName[static_cast<std::size_t>(s)])) return false;
    if (!items.Count(pairs, kMaxSamplePairs)) return false;
    sample[0][0] = pairs;
    if (!items.Real(sample[0][1])) return false;
    for (int k = 1; k <= pairs; ++k) {
      auto& pair = sample[static_cast<std::size_t>(k)];
      double first = 0, second = 0;
      if (!items.Real(first)) return false;
      pair[0] = first / 100;
      if (!items.Real(second)) return false;
      pair[1] = second / 100;
    }
  }
  return items.Terminator();
}

// The pair count a sample was stored with, within the table whatever an earlier load left.
int SamplePairs(const SampleTable::value_type& sample) {
  const double n = sample[0][0];
  if (!(n > 0)) return 0;
  return n > kMaxSamplePairs ? kMaxSamplePairs : static_cast<int>(n);
}

// Each sample's positive values become shares of their sum; zero and negative values stay.
void NormaliseSamples() {
  for (int s = 1; s <= gEvalNumSamples; ++s) {
    auto& sample = gEvalSampleLib[static_cast<std::size_t>(s)];
    const int n = SamplePairs(sample);
    double sum = 0;
    for (int k = 1; k <= n; ++k) {
      for (const double value : sample[static_cast<std::size_t>(k)]) {
        if (value > 0) sum += value;
      }
    }
    if (!(sum > 0)) continue;
    for (int k = 1; k <= n; ++k) {
      for (double& value : sample[static_cast<std::size_t>(k)]) {
        if (value > 0) value /= sum;
      }
    }
  }
}

// A separation given as 0 becomes the distance to the nearest other sample, at most 2n. The other
// sample is read at the positions of this one, beyond its own pair count too. A term whose variance
// is not positive (values above 1 left by an earlier failed load) is left out.
void ComputeSeparations() {
  const double floor = gEvalVarFloor;
  for (int s = 1; s <= gEvalNumSamples; ++s) {
    auto& sample = gEvalSampleLib[static_cast<std::size_t>(s)];
    if (sample[0][1] != 0) continue;
    const int n = SamplePairs(sample);
    double best = 2.0 * sample[0][0];
    for (int t = 1; t <= gEvalNumSamples; ++t) {
      if (t == s) continue;
      const auto& other = gEvalSampleLib[static_cast<std::size_t>(t)];
      double d = 0;
      for (int k = 1; k <= n; ++k) {
        for (std::size_t c = 0; c < 2; ++c) {
          const double a = sample[static_cast<std::size_t>(k)][c];
          const double b = other[static_cast<std::size_t>(k)][c];
          if (!(a >= 0) || !(b >= 0)) continue;
          const double variance = a * (1 - a) + floor;
          if (!(variance > 0)) continue;
          d += (b - a) * (b - a) / variance;
        }
      }
      if (d < best) best = d;
    }
    sample[0][1] = best;
  }
}

// The list of intensities gets one row per result row, and a last one for the ratio.
int IntListTwips() {
  const int rows = gEvalNumGroupMax + gEvalNumGroupC;
  return rows > kIntListMostRows ? kIntListRowTwips * kIntListMostRows + kIntListRowTwips * 3 / 2
                                 : rows * kIntListRowTwips + kIntListRowTwips * 3 / 2;
}

}  // namespace

std::int16_t QUM_LoadLineLibrary() {
  gEvalLineGroupA = GroupTable{};
  gEvalLineGroupB = GroupTable{};
  gEvalLineGroupC = GroupTable{};

  const std::string folder = win32::ProgramFolder();
  const std::string path = vbrt::JoinPath(folder, kLineLibraryName);
  const std::optional<std::string> found = vbrt::FindFileIgnoringCase(folder, kLineLibraryName);
  if (!found) {
    // Off before the box: the status-bar refresh keeps running while the box waits.
    gPDZHeader[0].SystemFlags = 0;
    MissingFile_Box(path);
    return -1;
  }
  const std::optional<std::string> bytes = ReadLibraryFile(*found);
  bool loaded = false;
  RawParameters raw{};
  UnplainTexts unplain;
  if (bytes) {
    LibraryItems items(*bytes);
    loaded = ReadLineLibrary(items, raw);
    unplain = items.Unplain();
  }
  if (!loaded) {
    LoadFailure_Box(path);
    return -1;
  }
  if (const std::string refused = RefusedLineLibraryValue(raw, unplain); !refused.empty()) {
    // The tables now hold that value: no evaluation runs on them until a library loads cleanly.
    gEvalReady = false;
    LoadFailure_Box(path, refused);
    return -1;
  }
  if (MainForm* form = CurrentMainForm()) form->SetListBoxHeight("IntList", IntListTwips());
  return 0;
}

std::int16_t QUM_LoadSampleLibrary() {
  if (!gEvalP13Flag) return 0;
  const std::string folder = win32::ProgramFolder();
  const std::string path = vbrt::JoinPath(folder, kSampleLibraryName);
  const std::optional<std::string> found = vbrt::FindFileIgnoringCase(folder, kSampleLibraryName);
  if (!found) {
    MissingFile_Box(path);
    return -1;
  }
  const std::optional<std::string> bytes = ReadLibraryFile(*found);
  bool loaded = false;
  if (bytes) {
    LibraryItems items(*bytes);
    loaded = ReadSampleLibrary(items);
  }
  if (!loaded) {
    LoadFailure_Box(path);
    return -1;
  }
  NormaliseSamples();
  ComputeSeparations();
  return 0;
}

std::int16_t QUM_Init() {
  std::int16_t result = QUM_LoadLineLibrary();
  if (result == 0) result = QUM_LoadSampleLibrary();
  if (result != 0) return result;
  if (MainForm* form = CurrentMainForm()) {
    form->SetListBoxVisible("SampleList", false);
    form->SetListBoxHeight("SampleList", kSampleListTwips);
  }
  QUM_BuildKernels();
  gEvalReady = true;
  return 0;
}

bool QUM_OptionIsSet(std::int16_t n) { return OptionWord_IsSet(gPDZHeader[0].SystemFlags, n); }

}  // namespace q5::eval
