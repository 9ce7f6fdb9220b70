// Writes the energy table ZELEnergyTableRevision.csv from xraylib's line data.
//
// One row per element, Z 1 to 98 in order, in the four-field form: a version row 1,0,0, a heading
// row, then per element its number, symbol, name, density (g/cm3) and 18 line groups of energy (keV),
// low and high window extension (keV, always 0) and relative intensity. The strongest line of each
// series (K, L, M) is 100. A line is present exactly when xraylib has an energy for it; absent lines
// are 0,0,0,0. Where xraylib's data give a present line no intensity, a fallback chain supplies one
// (README.md); the generator prints which lines took which step.
//
// Usage: generate_energy_table <output path>
#include <xraylib/xraylib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int kLastZ = 98;
constexpr int kLineCount = 18;
// Excitation energy of the L and M intensities (keV): above the L1 edge of every element up to Z 98.
constexpr double kExcitationKeV = 50.0;
// The intensity field has two decimals: a present line weaker than this would read as 0, which no
// present line may have (intensity-weighted averages would leave it out), so it gets this value.
constexpr double kSmallestIntensity = 0.01;
// The reader keeps at most this many bytes of a line.
constexpr std::size_t kMaxLineBytes = 1023;

// xraylib's line codes for the table's 18 line indexes, in index order.
constexpr std::array<int, kLineCount> kLines = {KA1_LINE, KA2_LINE, KB1_LINE, KB2_LINE, KB3_LINE, LA1_LINE,
                                                LA2_LINE, LB1_LINE, LB2_LINE, LB3_LINE, LB4_LINE, LG1_LINE,
                                                LG2_LINE, LG3_LINE, LL_LINE,  MA1_LINE, MA2_LINE, MB_LINE};
constexpr std::array<const char*, kLineCount> kLineNames = {"Ka1", "Ka2", "Kb1", "Kb2", "Kb3", "La1",
                                                            "La2", "Lb1", "Lb2", "Lb3", "Lb4", "Lg1",
                                                            "Lg2", "Lg3", "Ll1", "Ma1", "Ma2", "Mb1"};

// The shell whose vacancy each line fills, in line-index order (the first level of its IUPAC name).
constexpr std::array<int, kLineCount> kShells = {K_SHELL,  K_SHELL,  K_SHELL,  K_SHELL,  K_SHELL,  L3_SHELL,
                                                 L3_SHELL, L2_SHELL, L3_SHELL, L1_SHELL, L1_SHELL, L2_SHELL,
                                                 L1_SHELL, L1_SHELL, L3_SHELL, M5_SHELL, M5_SHELL, M4_SHELL};

enum class Series { kK, kL, kM };
Series SeriesOf(int index) { return index < 5 ? Series::kK : (index < 15 ? Series::kL : Series::kM); }
bool SameSeries(int a, int b) { return SeriesOf(a) == SeriesOf(b); }

using Intensities = std::array<double, kLineCount>;

// clang-format off
constexpr std::array<const char*, kLastZ + 1> kNames = {
    "",           "Hydrogen",     "Helium",     "Lithium",    "Beryllium",  "Boron",
    "Carbon",     "Nitrogen",     "Oxygen",     "Fluorine",   "Neon",       "Sodium",
    "Magnesium",  "Aluminium",    "Silicon",    "Phosphorus", "Sulfur",     "Chlorine",
    "Argon",      "Potassium",    "Calcium",    "Scandium",   "Titanium",   "Vanadium",
    "Chromium",   "Manganese",    "Iron",       "Cobalt",     "Nickel",     "Copper",
    "Zinc",       "Gallium",      "Germanium",  "Arsenic",    "Selenium",   "Bromine",
    "Krypton",    "Rubidium",     "Strontium",  "Yttrium",    "Zirconium",  "Niobium",
    "Molybdenum", "Technetium",   "Ruthenium",  "Rhodium",    "Palladium",  "Silver",
    "Cadmium",    "Indium",       "Tin",        "Antimony",   "Tellurium",  "Iodine",
    "Xenon",      "Caesium",      "Barium",     "Lanthanum",  "Cerium",     "Praseodymium",
    "Neodymium",  "Promethium",   "Samarium",   "Europium",   "Gadolinium", "Terbium",
    "Dysprosium", "Holmium",      "Erbium",     "Thulium",    "Ytterbium",  "Lutetium",
    "Hafnium",    "Tantalum",     "Tungsten",   "Rhenium",    "Osmium",     "Iridium",
    "Platinum",   "Gold",         "Mercury",    "Thallium",   "Lead",       "Bismuth",
    "Polonium",   "Astatine",     "Radon",      "Francium",   "Radium",     "Actinium",
    "Thorium",    "Protactinium", "Uranium",    "Neptunium",  "Plutonium",  "Americium",
    "Curium",     "Berkelium",    "Californium"};
// clang-format on

// Numbers are written without the process locale.
std::string Fixed(double value, int decimals) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, result.ptr);
}

// Up to six decimals without trailing zeros and without an exponent ("0.000084", "7.874", "2").
std::string Plain(double value) {
  std::string text = Fixed(value, 6);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// xraylib answers 0 for a line or value it has no data for; errors are not needed beyond that.
double Energy(int z, int line) { return LineEnergy(z, line, nullptr); }
bool Present(int z, int index) { return Energy(z, kLines[index]) > 0.0; }

// Raw strength of a line: radiative rate for K lines (their ratios do not depend on the
// excitation), the fluorescence cross section with cascades for L and M lines.
double Strength(int z, int index) {
  if (!Present(z, index)) return 0.0;
  if (SeriesOf(index) == Series::kK) return RadRate(z, kLines[index], nullptr);
  return CS_FluorLine_Kissel(z, kLines[index], kExcitationKeV, nullptr);
}

// Intensities relative to the strongest line of each series, 0 where the strength is 0.
Intensities RelativeWithinSeries(const Intensities& strength) {
  double strongest[3] = {0.0, 0.0, 0.0};
  for (int i = 0; i < kLineCount; ++i) {
    double& top = strongest[static_cast<int>(SeriesOf(i))];
    if (strength[i] > top) top = strength[i];
  }
  Intensities relative{};
  for (int i = 0; i < kLineCount; ++i) {
    const double top = strongest[static_cast<int>(SeriesOf(i))];
    relative[i] = top > 0.0 ? 100.0 * strength[i] / top : 0.0;
  }
  return relative;
}

// The normal computation for every element, index 0 unused.
std::vector<Intensities> NormalIntensities() {
  std::vector<Intensities> table(kLastZ + 1);
  for (int z = 1; z <= kLastZ; ++z) {
    Intensities strength{};
    for (int i = 0; i < kLineCount; ++i) strength[i] = Strength(z, i);
    table[z] = RelativeWithinSeries(strength);
  }
  return table;
}

// First fallback: the line's radiative rate times its shell's fluorescence yield, relative to the
// largest such product among the present lines of its series. It leaves out how often each shell
// is ionised, so it only stands in where the cross section is missing.
double RateTimesYield(int z, int index) {
  if (!Present(z, index)) return 0.0;
  return RadRate(z, kLines[index], nullptr) * FluorYield(z, kShells[index], nullptr);
}

double RateTimesYieldIntensity(int z, int index) {
  double top = 0.0;
  for (int i = 0; i < kLineCount; ++i) {
    if (SameSeries(i, index)) top = std::max(top, RateTimesYield(z, i));
  }
  return top > 0.0 ? 100.0 * RateTimesYield(z, index) / top : 0.0;
}

// Last fallback: the line's relative intensity in the nearest element whose normal computation
// gives it one. On equal distance the heavier element is taken: a line that lacks data is at the
// light end of where it exists (its upper shell is just filling), so the heavier neighbour is the
// one with the line fully formed.
std::optional<int> NearestWithIntensity(const std::vector<Intensities>& normal, int z, int index) {
  for (int distance = 1; distance < kLastZ; ++distance) {
    for (int other : {z + distance, z - distance}) {
      if (other >= 1 && other <= kLastZ && normal[other][index] > 0.0) return other;
    }
  }
  return std::nullopt;
}

std::string Symbol(int z) {
  char* symbol = AtomicNumberToSymbol(z, nullptr);
  std::string text = symbol != nullptr ? symbol : "";
  xrlFree(symbol);
  return text;
}

std::string LineName(int z, int index) { return Symbol(z) + " " + kLineNames[index]; }

// The lines that took each step beyond the normal computation, for the report.
struct FallbackReport {
  std::vector<std::string> rateTimesYield;
  std::vector<std::string> nearestElement;
  std::vector<std::string> raisedToSmallest;
};

// The intensity written for a present line; nothing when no step of the chain gives one.
std::optional<double> LineIntensity(const std::vector<Intensities>& normal, int z, int index, FallbackReport& report) {
  double intensity = normal[z][index];
  if (intensity <= 0.0) {
    intensity = RateTimesYieldIntensity(z, index);
    if (intensity > 0.0) report.rateTimesYield.push_back(LineName(z, index));
  }
  if (intensity <= 0.0) {
    const std::optional<int> other = NearestWithIntensity(normal, z, index);
    if (!other) return std::nullopt;
    intensity = normal[*other][index];
    report.nearestElement.push_back(LineName(z, index) + " (from " + Symbol(*other) + ")");
  }
  if (intensity < kSmallestIntensity) {
    report.raisedToSmallest.push_back(LineName(z, index));
    intensity = kSmallestIntensity;
  }
  return intensity;
}

std::string Heading() {
  std::string row = "atomic#,symbol,name,density";
  for (const char* name : kLineNames) {
    const std::string n = name;
    row += "," + n + " E," + n + " lo," + n + " hi," + n + " I";
  }
  return row;
}

std::optional<std::string> ElementRow(const std::vector<Intensities>& normal, int z, FallbackReport& report) {
  std::string row =
      std::to_string(z) + ",\"" + Symbol(z) + "\",\"" + kNames[z] + "\"," + Plain(ElementDensity(z, nullptr));
  for (int i = 0; i < kLineCount; ++i) {
    if (!Present(z, i)) {
      row += ",0,0,0,0";
      continue;
    }
    const std::optional<double> intensity = LineIntensity(normal, z, i, report);
    if (!intensity) {
      std::cerr << LineName(z, i) << " has an energy but no element gives its line an intensity\n";
      return std::nullopt;
    }
    row += "," + Fixed(Energy(z, kLines[i]), 4) + ",0,0," + Fixed(*intensity, 2);
  }
  return row;
}

void PrintStep(const char* step, const std::vector<std::string>& lines) {
  std::cout << step << ":";
  if (lines.empty()) std::cout << " none";
  for (const std::string& line : lines) std::cout << "\n  " << line;
  std::cout << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: generate_energy_table <output path>\n";
    return 2;
  }
  const std::vector<Intensities> normal = NormalIntensities();
  FallbackReport report;
  std::string text = "Version,1,0,0\n" + Heading() + "\n";
  for (int z = 1; z <= kLastZ; ++z) {
    const std::optional<std::string> row = ElementRow(normal, z, report);
    if (!row) return 1;
    // The reader would cut a longer line and lose the rest of the element's lines.
    if (row->size() > kMaxLineBytes) {
      std::cerr << "row of Z " << z << " is " << row->size() << " bytes long\n";
      return 1;
    }
    text += *row + "\n";
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "cannot write " << argv[1] << "\n";
    return 1;
  }
  PrintStep("radiative rate times fluorescence yield", report.rateTimesYield);
  PrintStep("nearest element with the line", report.nearestElement);
  PrintStep("raised to 0.01", report.raisedToSmallest);
  return 0;
}
