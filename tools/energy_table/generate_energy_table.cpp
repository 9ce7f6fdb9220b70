// Writes the energy table ZELEnergyTableRevision.csv from xraylib's line data.
//
// One row per element, Z 1 to 98 in order, in the four-field form: a version row 1,0,0, a heading
// row, then per element its number, symbol, name, density (g/cm3) and 18 line groups of energy (keV),
// low and high window extension (keV, always 0) and relative intensity. The strongest line of each
// series (K, L, M) is 100. Absent lines are 0,0,0,0.
//
// Usage: generate_energy_table <output path>
#include <xraylib/xraylib.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>

namespace {

constexpr int kLastZ = 98;
constexpr int kLineCount = 18;
// Excitation energy of the L and M intensities (keV): above the L1 edge of every element up to Z 98.
constexpr double kExcitationKeV = 50.0;
// A line weaker than this (percent of its series' strongest) is left out of the table.
constexpr double kMinIntensity = 0.005;
// The reader keeps at most this many bytes of a line.
constexpr std::size_t kMaxLineBytes = 1023;

// xraylib's line codes for the table's 18 line indexes, in index order.
constexpr std::array<int, kLineCount> kLines = {KA1_LINE, KA2_LINE, KB1_LINE, KB2_LINE, KB3_LINE, LA1_LINE,
                                                LA2_LINE, LB1_LINE, LB2_LINE, LB3_LINE, LB4_LINE, LG1_LINE,
                                                LG2_LINE, LG3_LINE, LL_LINE,  MA1_LINE, MA2_LINE, MB_LINE};
constexpr std::array<const char*, kLineCount> kLineNames = {"Ka1", "Ka2", "Kb1", "Kb2", "Kb3", "La1",
                                                            "La2", "Lb1", "Lb2", "Lb3", "Lb4", "Lg1",
                                                            "Lg2", "Lg3", "Ll1", "Ma1", "Ma2", "Mb1"};

enum class Series { kK, kL, kM };
Series SeriesOf(int index) { return index < 5 ? Series::kK : (index < 15 ? Series::kL : Series::kM); }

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

// Numbers are written without the process locale.
std::string Fixed(double value, int decimals) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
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

// Raw strength of a line: radiative rate for K lines (their ratios do not depend on the
// excitation), the fluorescence cross section with cascades for L and M lines.
double Strength(int z, int index) {
  if (Energy(z, kLines[index]) <= 0.0) return 0.0;
  if (SeriesOf(index) == Series::kK) return RadRate(z, kLines[index], nullptr);
  return CS_FluorLine_Kissel(z, kLines[index], kExcitationKeV, nullptr);
}

std::string Symbol(int z) {
  char* symbol = AtomicNumberToSymbol(z, nullptr);
  std::string text = symbol != nullptr ? symbol : "";
  xrlFree(symbol);
  return text;
}

std::string Heading() {
  std::string row = "atomic#,symbol,name,density";
  for (const char* name : kLineNames) {
    const std::string n = name;
    row += "," + n + " E," + n + " lo," + n + " hi," + n + " I";
  }
  return row;
}

std::string ElementRow(int z) {
  std::array<double, kLineCount> strength{};
  double strongest[3] = {0.0, 0.0, 0.0};
  for (int i = 0; i < kLineCount; ++i) {
    strength[i] = Strength(z, i);
    double& top = strongest[static_cast<int>(SeriesOf(i))];
    if (strength[i] > top) top = strength[i];
  }
  std::string row =
      std::to_string(z) + ",\"" + Symbol(z) + "\",\"" + kNames[z] + "\"," + Plain(ElementDensity(z, nullptr));
  for (int i = 0; i < kLineCount; ++i) {
    const double top = strongest[static_cast<int>(SeriesOf(i))];
    const double intensity = top > 0.0 ? 100.0 * strength[i] / top : 0.0;
    if (intensity < kMinIntensity) {
      row += ",0,0,0,0";
    } else {
      row += "," + Fixed(Energy(z, kLines[i]), 4) + ",0,0," + Fixed(intensity, 2);
    }
  }
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: generate_energy_table <output path>\n";
    return 2;
  }
  std::string text = "Version,1,0,0\n" + Heading() + "\n";
  for (int z = 1; z <= kLastZ; ++z) {
    const std::string row = ElementRow(z);
    // The reader would cut a longer line and lose the rest of the element's lines.
    if (row.size() > kMaxLineBytes) {
      std::cerr << "row of Z " << z << " is " << row.size() << " bytes long\n";
      return 1;
    }
    text += row + "\n";
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
