/*
 * Builds the expected count rate of each channel of the simulated spectrum and draws noisy counts
 * from it. EnergyLines::Parse turns the energy-table CSV into elements with their lines, and
 * LoadProgramTable feeds it the file from the program folder. The SpectrumSource constructor
 * gathers Gaussian peaks for the sample's elements and for the anode, adds a continuum, and scales
 * each part to its share of options.countRate. draw then turns rate_ into Poisson counts from one
 * generator seeded by the options.
 */
#include "simulator/spectrum_source.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numeric>

#include "platform/win32/system.h"

namespace q5::sim {

namespace {

constexpr const char* kTableFile = "ZELEnergyTableRevision.csv";
// Column of the first line's energy, after Z, symbol, name and density; it is also the fewest
// fields an element row may have.
constexpr int kFirstLineColumn = 4;
constexpr int kColumnsPerLine = 4;
constexpr double kTubeKeV = 40.0;  // end of the bremsstrahlung continuum
// No X-ray line lies above this energy, and no relative intensity above this one (the shipped table
// reaches 134 keV and 100): a line beyond either is not a line this reader can use, and a sum of
// such intensities could leave the range of a double.
constexpr double kLargestLineKeV = 1000.0;
constexpr double kLargestIntensity = 1e6;
constexpr double kBackgroundShare = 0.3;  // of all counts
// Share of all counts given to the anode's scattered lines when any of them lands in the channels.
constexpr double kScatterShare = 0.2;
// Detector resolution: FWHM^2 = electronic noise^2 + 2.355^2 x Fano x pair energy x E.
constexpr double kNoiseFwhmKeV = 0.09;
constexpr double kFanoPairKeV = 0.115 * 0.00365;

// Splits one CSV row; quoted fields may hold commas.
std::vector<std::string> SplitRow(std::string_view row) {
  // Starts with one field, so an empty row gives one empty field and each unquoted comma opens
  // another.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (char c : row) {
    // Quote marks are dropped; a doubled quote toggles twice and adds nothing.
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else if (c != '\r') {
      fields.back() += c;
    }
  }
  return fields;
}

bool ParseDouble(const std::string& text, double& value) {
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return false;
  const char* end = text.data() + text.size();
  auto [stop, ec] = std::from_chars(text.data() + start, end, value);
  return ec == std::errc() && std::isfinite(value);
}

}  // namespace

std::optional<EnergyLines> EnergyLines::Parse(std::string_view csv) {
  EnergyLines table;
  std::size_t pos = 0;
  while (pos < csv.size()) {
    // A last row without a newline ends at the text's end; pos then passes the size and the loop
    // stops.
    std::size_t end = csv.find('\n', pos);
    if (end == std::string_view::npos) end = csv.size();
    std::vector<std::string> fields = SplitRow(csv.substr(pos, end - pos));
    pos = end + 1;
    double z = 0;
    // Z must be a whole number 1..120, so heading rows and values such as 26.5 are skipped.
    if (fields.size() < kFirstLineColumn || !ParseDouble(fields[0], z) || z < 1 || z > 120 || z != std::floor(z)) {
      continue;  // the version and heading rows, and anything unreadable
    }
    TableElement element;
    element.z = static_cast<int>(z);
    element.symbol = fields[1];
    for (int line = 0; line < kTableLineCount; ++line) {
      std::size_t energyColumn = kFirstLineColumn + static_cast<std::size_t>(line) * kColumnsPerLine;
      std::size_t intensityColumn = energyColumn + 3;
      TableLine value;
      // A missing, unreadable or out-of-range line keeps keV 0, which the spectrum reads as no
      // line.
      if (intensityColumn < fields.size() && ParseDouble(fields[energyColumn], value.keV) &&
          ParseDouble(fields[intensityColumn], value.intensity) && value.keV > 0 && value.keV <= kLargestLineKeV &&
          value.intensity > 0 && value.intensity <= kLargestIntensity) {
        element.lines[static_cast<std::size_t>(line)] = value;
      }
    }
    table.elements_.push_back(std::move(element));
  }
  if (table.elements_.empty()) return std::nullopt;
  return table;
}

std::optional<EnergyLines> EnergyLines::LoadProgramTable() {
  std::ifstream in(win32::ProgramFolder() + "/" + kTableFile, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Parse(text);
}

const TableElement* EnergyLines::find(std::string_view symbol) const {
  for (const TableElement& element : elements_) {
    if (element.symbol == symbol) return &element;
  }
  return nullptr;
}

SpectrumSource::SpectrumSource(const SimOptions& options, const EnergyLines* table)
    : evPerChannel_(options.evPerChannel),
      rate_(static_cast<std::size_t>(options.channels), 0.0),
      noise_(options.seed) {
  // Continuum: Kramers' shape E (E0 - E), cut off below 1 keV by the detector window.
  std::vector<double> background(rate_.size(), 0.0);
  // At 20 eV per channel, channel 1000 is 20 keV and gets 20 x 20 x (1 - e^-19), about 400;
  // channels at or below 1 keV and from 40 keV up stay 0.
  for (std::size_t ch = 0; ch < rate_.size(); ++ch) {
    double keV = static_cast<double>(ch) * evPerChannel_ / 1000.0;
    if (keV > 1.0 && keV < kTubeKeV) background[ch] = keV * (kTubeKeV - keV) * (1.0 - std::exp(-(keV - 1.0)));
  }

  std::vector<double> lines(rate_.size(), 0.0);
  std::vector<double> scatter(rate_.size(), 0.0);
  // addPeak adds into rate_, so rate_ serves as scratch: sample peaks are gathered there and
  // swapped into lines, then anode peaks are gathered and swapped into scatter.
  if (table != nullptr) {
    rate_.assign(rate_.size(), 0.0);
    for (const std::string& symbol : options.sample) {
      if (const TableElement* element = table->find(symbol)) {
        for (const TableLine& line : element->lines) {
          if (line.keV > 0) addPeak(line.keV, line.intensity);
        }
      }
    }
    lines.swap(rate_);
    rate_.assign(lines.size(), 0.0);
    if (const TableElement* anode = table->find(options.anode)) {
      for (const TableLine& line : anode->lines) {
        if (line.keV > 0) addPeak(line.keV, line.intensity);
      }
    }
    scatter.swap(rate_);
    rate_.assign(lines.size(), 0.0);
  }

  auto total = [](const std::vector<double>& part) { return std::accumulate(part.begin(), part.end(), 0.0); };
  const double lineTotal = total(lines);
  const double scatterTotal = total(scatter);
  const double backgroundTotal = total(background);
  double lineShare = lineTotal > 0 ? 1.0 - kBackgroundShare - (scatterTotal > 0 ? kScatterShare : 0.0) : 0.0;
  double scatterShare = scatterTotal > 0 ? kScatterShare : 0.0;
  double backgroundShare = 1.0 - lineShare - scatterShare;
  for (std::size_t ch = 0; ch < rate_.size(); ++ch) {
    double value = 0.0;
    if (lineTotal > 0) value += lines[ch] / lineTotal * lineShare;
    if (scatterTotal > 0) value += scatter[ch] / scatterTotal * scatterShare;
    if (backgroundTotal > 0) value += background[ch] / backgroundTotal * backgroundShare;
    rate_[ch] = value * options.countRate;
  }
}

double SpectrumSource::channelOf(double keV) const { return keV * 1000.0 / evPerChannel_; }

void SpectrumSource::addPeak(double keV, double weight) {
  // At 8 keV, FWHM^2 = 0.0081 + 5.546 x 0.00041975 x 8, about 0.0267, so FWHM is about 0.163 keV
  // and sigma about 3.47 channels at 20 eV per channel.
  const double fwhm = std::sqrt(kNoiseFwhmKeV * kNoiseFwhmKeV + 2.355 * 2.355 * kFanoPairKeV * keV);
  const double sigma = fwhm / 2.355 * 1000.0 / evPerChannel_;  // in channels
  const double centre = channelOf(keV);
  // Dividing by sigma sqrt(2 pi) makes the peak's channel sum about weight.
  const double norm = weight / (sigma * std::sqrt(2.0 * 3.14159265358979323846));
  // The peak's window of five sigmas each side, within the channels (in doubles first: a window far
  // beyond them would not fit a long).
  const double channels = static_cast<double>(rate_.size());
  const double from = std::floor(centre - 5 * sigma);
  const double to = std::ceil(centre + 5 * sigma);
  // For the 8 keV peak, centre 400: from = 382, to = 418.
  if (!(from < channels && to >= 0)) return;
  const auto first = static_cast<long>(std::max(from, 0.0));
  const auto last = static_cast<long>(std::min(to, channels - 1));
  for (long ch = first; ch <= last; ++ch) {
    double d = (static_cast<double>(ch) - centre) / sigma;
    rate_[static_cast<std::size_t>(ch)] += norm * std::exp(-0.5 * d * d);
  }
}

std::vector<std::uint32_t> SpectrumSource::draw(double seconds) {
  std::vector<std::uint32_t> counts(rate_.size(), 0);
  for (std::size_t ch = 0; ch < rate_.size(); ++ch) {
    double mean = rate_[ch] * seconds;
    // Channels with no expected counts stay 0 and do not advance the generator.
    if (mean <= 0) continue;
    std::poisson_distribution<std::uint32_t> poisson(mean);
    // noise_ keeps its state between calls, so successive draws differ while one seed repeats the
    // same series.
    counts[ch] = poisson(noise_);
  }
  return counts;
}

}  // namespace q5::sim
