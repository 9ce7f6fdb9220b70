#include "app_setup/settings_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>

#include "app_setup/startup_steps.h"
#include "instrument_link/port_module.h"
#include "platform/vbrt/numbers.h"
#include "platform/vbrt/paths.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/message_box.h"
#include "platform/win32/system.h"
#include "platform/win32/text.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "program/spectrum_utils.h"
#include "program/version.h"
#include "spectrum_library/calibration.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "spectrum_view/view_services.h"

namespace q5::setup {

using namespace q5::core;

namespace {

// Field positions, 1-based as the format counts them.
constexpr std::size_t kPosVersion = 1;
constexpr std::size_t kPosMarker = 5;
constexpr std::size_t kPosMaxPeakHeight = 41;
constexpr std::size_t kPosPreviewLeft = 45;
constexpr std::size_t kPosPreviewTop = 47;
constexpr std::size_t kPosPreviewWidth = 49;
constexpr std::size_t kPosPreviewHeight = 51;
constexpr std::size_t kPosPreviewColWidth = 53;
constexpr std::size_t kPosPreviewSortColumn = 57;
constexpr std::size_t kPosPreviewSortOrder = 61;
constexpr std::size_t kPosColors = 105;
constexpr std::size_t kPosFonts = 141;
constexpr std::size_t kPosFontsEnd = 268;  // last byte a font record may use
constexpr std::size_t kPosProcFlags = 269;
constexpr std::size_t kPosPlotStyle = 271;
constexpr std::size_t kPosLBetaRule = 279;
constexpr std::size_t kPosMainRect = 281;
constexpr std::size_t kPosAutoSaveTXT = 289;
constexpr std::size_t kPosAutoSavePDZ = 290;
constexpr std::size_t kPosAutoSaveCSV = 292;
constexpr std::size_t kPosAutoSave = 293;
constexpr std::size_t kPosTestTime = 294;
constexpr std::size_t kPosDataFolder = 302;
constexpr std::size_t kDataFolderField = kSettingsDataFolderField;
constexpr std::size_t kPosElementCount = 723;
constexpr std::size_t kPosElementLines = 725;
constexpr int kMaxElementLines = 30;
constexpr std::size_t kPosOlderZ = 341;
constexpr std::size_t kPosOlderLine = 437;
constexpr int kMaxOlderElementLines = 48;  // the atomic numbers end where the line indexes begin
constexpr std::size_t kPosSoundDisabled = 846;
constexpr std::size_t kPosSoundFile[2] = {850, 1131};
constexpr std::size_t kSoundFileField = kSettingsSoundFileField;
constexpr std::size_t kSoundBlankBytes = 564;  // the writer blanks 850 up to 1413
constexpr std::size_t kPosGridMode = 1413;
constexpr std::size_t kPosWarningBeep = 1415;
constexpr std::size_t kPosGridModeOlder = 1189;
constexpr std::size_t kPosWarningBeepOlder = 1337;
constexpr std::size_t kPosSampleName = 1417;
constexpr std::size_t kSampleNameField = kSettingsSampleNameField;
constexpr std::size_t kSampleNameBlankBytes = 203;  // reaches 1619, which the element range overwrites
constexpr std::size_t kPosElementRange = 1619;
constexpr std::size_t kPosCalEnergy1 = 1665;
constexpr std::size_t kPosCalEnergy2 = 1669;
constexpr std::size_t kPosBaudIndex = 1673;
constexpr std::size_t kPosCommPort = 1675;
constexpr std::size_t kPosCommType = 1677;
constexpr std::size_t kPosMotorola = 1679;
constexpr std::size_t kPosParity = 1681;

constexpr std::int16_t kLastLineIndex = 17;
constexpr std::int16_t kMaxPortNumber = 255;  // what the port prompt accepts
constexpr float kPeakHeightMin = 0.5f, kPeakHeightMax = 1.5f, kPeakHeightDefault = 0.9f;
constexpr double kTestTimeMin = 1.0, kTestTimeMax = 9999.0, kTestTimeDefault = 180.0;
constexpr std::int16_t kFontSizeMin = 4, kFontSizeMax = 72, kFontSizeDefault = 9;
constexpr std::int16_t kVbTrue = -1;

// Reads little-endian values of a complete image by 1-based position.
class ImageReader {
 public:
  explicit ImageReader(std::span<const std::uint8_t> image) : bytes_(kSettingsFileBytes, 0) {
    std::copy_n(image.begin(), std::min(image.size(), bytes_.size()), bytes_.begin());
  }
  std::uint8_t U8(std::size_t pos) const { return bytes_[pos - 1]; }
  std::uint16_t U16(std::size_t pos) const { return static_cast<std::uint16_t>(bytes_[pos - 1] | (bytes_[pos] << 8)); }
  std::int16_t I16(std::size_t pos) const { return static_cast<std::int16_t>(U16(pos)); }
  std::int32_t I32(std::size_t pos) const { return static_cast<std::int32_t>(Bits(pos, 4)); }
  float F32(std::size_t pos) const {
    const auto bits = static_cast<std::uint32_t>(Bits(pos, 4));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  double F64(std::size_t pos) const {
    const std::uint64_t bits = Bits(pos, 8);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  // The text of a field up to its first NUL. A field without one was not written by the writer,
  // which always leaves room for the NUL: it reads as empty.
  std::string Text(std::size_t pos, std::size_t field) const {
    const auto first = bytes_.begin() + static_cast<std::ptrdiff_t>(pos - 1);
    const auto last = first + static_cast<std::ptrdiff_t>(field);
    const auto nul = std::find(first, last, std::uint8_t{0});
    if (nul == last) return {};
    return std::string(first, nul);
  }
  std::string Bytes(std::size_t pos, std::size_t n) const {
    const auto first = bytes_.begin() + static_cast<std::ptrdiff_t>(pos - 1);
    return std::string(first, first + static_cast<std::ptrdiff_t>(n));
  }

 private:
  std::uint64_t Bits(std::size_t pos, int n) const {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | bytes_[pos - 1 + static_cast<std::size_t>(i)];
    return v;
  }
  std::vector<std::uint8_t> bytes_;
};

// Writes little-endian values into an image by 1-based position.
class ImageWriter {
 public:
  explicit ImageWriter(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  void U8(std::size_t pos, std::uint8_t v) { bytes_[pos - 1] = v; }
  void U16(std::size_t pos, std::uint16_t v) { Bits(pos, v, 2); }
  void I16(std::size_t pos, std::int16_t v) { Bits(pos, static_cast<std::uint16_t>(v), 2); }
  void I32(std::size_t pos, std::int32_t v) { Bits(pos, static_cast<std::uint32_t>(v), 4); }
  void F32(std::size_t pos, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Bits(pos, bits, 4);
  }
  void F64(std::size_t pos, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Bits(pos, bits, 8);
  }
  void Zeros(std::size_t pos, std::size_t n) {
    std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos - 1), n, std::uint8_t{0});
  }
  void Bytes(std::size_t pos, const std::string& text) {
    std::copy(text.begin(), text.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(pos - 1));
  }
  // A text field: blanked over `blank` bytes, then the text when it is shorter than the field; a
  // longer one is not written, so that nothing spills into the next field.
  void Text(std::size_t pos, std::size_t field, std::size_t blank, const std::string& text) {
    Zeros(pos, blank);
    if (text.size() < field) Bytes(pos, text);
  }

 private:
  void Bits(std::size_t pos, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_[pos - 1 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  std::vector<std::uint8_t>& bytes_;
};

bool IsBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

// The calibration energy a stored f32 stands for: the number its shortest text of at most 7
// significant digits names, so that a stored 6.4 reads as 6.4 and not as the nearest f32.
std::optional<double> EnergyFromF32(float stored) {
  if (!std::isfinite(stored)) return std::nullopt;
  const std::string text = vbrt::ShortestText(stored);
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return static_cast<double>(stored);
  return value;
}

double StoredEnergy(float stored, double fallback) {
  const std::optional<double> value = EnergyFromF32(stored);
  return value && *value > 0.0 ? *value : fallback;
}

// The energy as the file will keep it, so that a default survives a save and a load unchanged.
double AsStoredEnergy(double keV) {
  const std::optional<double> value = EnergyFromF32(static_cast<float>(keV));
  return value ? *value : 0.0;
}

void ParseFonts(const ImageReader& in, SettingsValues& out) {
  std::size_t pos = kPosFonts;
  bool intact = true;
  std::size_t index = 0;
  for (DisplayFont& font : out.DisplayFonts) {
    font = DefaultDisplayFont();
    const std::size_t later = static_cast<std::size_t>(kDisplayItems) - 1 - index++;
    if (!intact) continue;
    // A record must lie whole within the font block and leave room for the records after it, each
    // at least with an empty name, as every file written holds them; past a record that does not,
    // the following ones are unknown (and a save could not keep its name beside them).
    const std::size_t length = in.U16(pos);
    if (pos + 2 + length + 4 - 1 + 6 * later > kPosFontsEnd) {
      intact = false;
      continue;
    }
    const std::string name = in.Bytes(pos + 2, length);
    const std::int16_t size = in.I16(pos + 2 + length);
    const std::int16_t bold = in.I16(pos + 4 + length);
    pos += 6 + length;
    if (IsBlank(name)) continue;
    font.Name = name;
    font.Size = (size >= kFontSizeMin && size <= kFontSizeMax) ? size : kFontSizeDefault;
    font.Bold = bold != 0 ? kVbTrue : 0;
  }
}

void ParseElementLines(const ImageReader& in, const SettingsReadRules& rules, SettingsValues& out) {
  const std::int16_t stored = in.I16(kPosElementCount);
  const int limit = rules.MarkerOK ? kMaxElementLines : kMaxOlderElementLines;
  const int count = std::clamp<int>(stored, 0, limit);
  out.ElementLines.clear();
  for (int i = 0; i < count; ++i) {
    ElementLine line{};
    if (rules.MarkerOK) {
      line.Z = in.I16(kPosElementLines + 4 * static_cast<std::size_t>(i));
      line.Line = in.I16(kPosElementLines + 4 * static_cast<std::size_t>(i) + 2);
    } else {
      // The older layout kept the line index plus one.
      line.Z = in.I16(kPosOlderZ + 2 * static_cast<std::size_t>(i));
      line.Line = static_cast<std::int16_t>(in.I16(kPosOlderLine + 2 * static_cast<std::size_t>(i)) - 1);
    }
    // An entry outside the energy table would make every later lookup of it read outside the table.
    if (line.Z < 1 || static_cast<std::uint32_t>(line.Z) > rules.MaxAtomicNumber) continue;
    if (line.Line < 0 || line.Line > kLastLineIndex) continue;
    out.ElementLines.push_back(line);
  }
}

// Folders in memory end in "/", so that a folder and a file name join by simple concatenation.
std::string AsFolder(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  return folder;
}

std::int16_t ZeroOrOne(std::int16_t v) { return v != 0 ? 1 : 0; }
std::uint8_t AtMostOne(std::uint8_t v) { return v > 1 ? 1 : v; }

// The first kSettingsFileBytes bytes of the file; nullopt when it cannot be read. size tells the
// file's whole length.
std::optional<std::vector<std::uint8_t>> ReadImage(const std::string& path, std::uint64_t& size) {
  std::uint32_t err = 0;
  win32::File file = win32::File::OpenRead(path, err);
  if (err != 0 || !file.IsOpen()) return std::nullopt;
  if (file.Size(size) != 0) return std::nullopt;
  std::vector<std::uint8_t> image(static_cast<std::size_t>(std::min<std::uint64_t>(size, kSettingsFileBytes)));
  if (!image.empty() && file.ReadAt(0, image.data(), image.size()) != 0) return std::nullopt;
  return image;
}

SettingsRenameFunction& SettingsRename() {
  static SettingsRenameFunction rename = &std::rename;
  return rename;
}

// Set when a file the program could not use could not be set aside either: it stays where it is,
// and the shut-down must not write the defaults over it.
bool& KeepUnusableFile() {
  static bool keep = false;
  return keep;
}

// The first of "<name>.bad", "<name>.bad.1", "<name>.bad.2", ... that names nothing yet.
std::string FreeSetAsideName(const std::string& path) {
  std::string bad = path + ".bad";
  std::error_code ec;
  for (int n = 1;
       n < 100000 && std::filesystem::symlink_status(bad, ec).type() != std::filesystem::file_type::not_found; ++n) {
    bad = path + ".bad." + std::to_string(n);
  }
  return bad;
}

// A file the program cannot use is kept for the user to look at, never destroyed: a file set aside
// earlier keeps its name too. When it cannot be moved the user is told once, and it stays untouched.
void SetAside(const std::string& path) {
  const std::string bad = FreeSetAsideName(path);
  errno = 0;
  if (SettingsRename()(path.c_str(), bad.c_str()) == 0) return;
  const int cause = errno != 0 ? errno : EIO;
  KeepUnusableFile() = true;
  const std::string reason = win32::Utf16ToUtf8(win32::SystemMessage(win32::ErrorFromErrno(cause)));
  win32::ShowMessageBox("The settings file " + path + " cannot be used and could not be renamed to " + bad + ":\n" +
                            reason + "\nThe program runs on its default settings and leaves the file as it is.",
                        kProgramTitle, win32::kMbIconExclamation);
}

void UseDefaults() {
  Settings_Defaults();
  DisplayColors_SetDefaults();
}

std::pair<double, double> DefaultCalEnergies() {
  // The table holds electron volts; the calibration takes keV.
  return {AsStoredEnergy(Q5_QUARNEX(EnergyTable_dblEnergy)(26, 0) / 1000.0),
          AsStoredEnergy(Q5_QUARNEX(EnergyTable_dblEnergy)(79, 0) / 1000.0)};
}

std::string DefaultSoundFile(int item) {
  const std::string name = std::string("SeqRuns_") + (item == 0 ? "Start" : "Stop") + ".wav";
  const std::string folder = win32::ProgramFolder();
  return vbrt::ResolveFileIgnoringCase(vbrt::JoinPath(folder, name));
}

}  // namespace

DisplayFont DefaultDisplayFont() { return DisplayFont{"Terminal", kFontSizeDefault, kVbTrue}; }

SettingsValues ParseSettings(std::span<const std::uint8_t> image, const SettingsReadRules& rules) {
  const ImageReader in(image);
  SettingsValues out;

  const float peak = in.F32(kPosMaxPeakHeight);
  out.MaxPeakHeight = (peak >= kPeakHeightMin && peak <= kPeakHeightMax) ? peak : kPeakHeightDefault;
  out.PreviewLeft = in.I16(kPosPreviewLeft);
  out.PreviewTop = in.I16(kPosPreviewTop);
  out.PreviewWidth = in.I16(kPosPreviewWidth);
  out.PreviewHeight = in.I16(kPosPreviewHeight);
  out.PreviewColWidth = {in.I16(kPosPreviewColWidth), in.I16(kPosPreviewColWidth + 2)};
  out.PreviewSortColumn = in.I32(kPosPreviewSortColumn);
  out.PreviewSortOrder = in.I16(kPosPreviewSortOrder);
  // Colours are RGB values; anything above them is no colour the program draws with.
  for (int i = 0; i < kDisplayItems; ++i) {
    out.DisplayColors[static_cast<std::size_t>(i)] = in.I32(kPosColors + 4 * static_cast<std::size_t>(i)) & 0x00FFFFFF;
  }
  ParseFonts(in, out);

  // Every option bit set, when nothing or more than the options is stored.
  const int options = std::clamp<int>(rules.NumProcOptions, 0, 14);
  const int allOptions = (1 << (options + 1)) - 1;
  const std::int16_t flags = in.I16(kPosProcFlags);
  out.ProcFlags = static_cast<std::int16_t>((flags <= 0 || flags > allOptions) ? allOptions : flags);
  out.PlotStyle = in.I16(kPosPlotStyle) != 0;
  out.LBetaRule = in.I16(kPosLBetaRule) == kVbTrue;
  out.MainLeft = in.I16(kPosMainRect);
  out.MainTop = in.I16(kPosMainRect + 2);
  out.MainWidth = in.I16(kPosMainRect + 4);
  out.MainHeight = in.I16(kPosMainRect + 6);
  out.AutoSaveTXT = AtMostOne(in.U8(kPosAutoSaveTXT));
  out.AutoSavePDZ = AtMostOne(in.U8(kPosAutoSavePDZ));
  out.AutoSaveCSV = AtMostOne(in.U8(kPosAutoSaveCSV));
  out.AutoSave = AtMostOne(in.U8(kPosAutoSave));
  const double testTime = in.F64(kPosTestTime);
  out.TestTimeSec = (testTime >= kTestTimeMin && testTime <= kTestTimeMax) ? testTime : kTestTimeDefault;
  out.DataFolder = AsFolder(in.Text(kPosDataFolder, kDataFolderField));

  ParseElementLines(in, rules, out);

  if (rules.Version == kSettingsVersionOlder) {
    out.SoundFieldsRead = false;
    out.GridMode = in.I16(kPosGridModeOlder);
    out.WarningBeep = in.I16(kPosWarningBeepOlder);
  } else {
    out.SoundFieldsRead = true;
    for (std::size_t i = 0; i < 2; ++i) {
      const std::int16_t off = in.I16(kPosSoundDisabled + 2 * i);
      out.SoundDisabled[i] = off == 0 ? 0 : kVbTrue;
      out.SoundFile[i] = in.Text(kPosSoundFile[i], kSoundFileField);
    }
    out.GridMode = in.I16(kPosGridMode);
    out.WarningBeep = in.I16(kPosWarningBeep);
  }
  if (out.GridMode < 0 || out.GridMode > 3) out.GridMode = 0;

  out.SampleName = in.Text(kPosSampleName, kSampleNameField);
  const std::int16_t low = in.I16(kPosElementRange);
  const std::int16_t high = in.I16(kPosElementRange + 2);
  out.ElementRange = {static_cast<std::int16_t>((low >= 1 && low <= 57) ? low : 25),
                      static_cast<std::int16_t>((high >= 1 && high <= 57) ? high : 30)};
  out.CalEnergy1 = StoredEnergy(in.F32(kPosCalEnergy1), rules.DefaultCalEnergy1);
  out.CalEnergy2 = StoredEnergy(in.F32(kPosCalEnergy2), rules.DefaultCalEnergy2);

  const std::int16_t baud = in.I16(kPosBaudIndex);
  out.BaudIndex = (baud >= 0 && baud <= 3) ? baud : 2;
  const std::int16_t port = in.I16(kPosCommPort);
  out.CommPort = (port >= 1 && port <= kMaxPortNumber) ? port : 1;
  const std::int16_t type = in.I16(kPosCommType);
  out.CommType = (type >= 0 && type <= 2) ? type : 0;
  out.MotorolaFormat = ZeroOrOne(in.I16(kPosMotorola));
  out.EvenParity = ZeroOrOne(in.I16(kPosParity));
  return out;
}

std::vector<std::uint8_t> BuildSettingsImage(const SettingsValues& values, std::span<const std::uint8_t> oldImage,
                                             const std::string& programFolder) {
  std::vector<std::uint8_t> bytes(kSettingsFileBytes, 0);
  std::copy_n(oldImage.begin(), std::min(oldImage.size(), bytes.size()), bytes.begin());
  ImageWriter out(bytes);

  out.I16(kPosVersion, gSettingsVersion);
  out.F32(kPosMarker, kSettingsMarkerValue);
  out.F32(kPosMaxPeakHeight, values.MaxPeakHeight);
  out.I16(kPosPreviewLeft, values.PreviewLeft);
  out.I16(kPosPreviewTop, values.PreviewTop);
  out.I16(kPosPreviewWidth, values.PreviewWidth);
  out.I16(kPosPreviewHeight, values.PreviewHeight);
  out.I16(kPosPreviewColWidth, values.PreviewColWidth[0]);
  out.I16(kPosPreviewColWidth + 2, values.PreviewColWidth[1]);
  out.I32(kPosPreviewSortColumn, values.PreviewSortColumn);
  out.I16(kPosPreviewSortOrder, values.PreviewSortOrder);
  for (int i = 0; i < kDisplayItems; ++i) {
    out.I32(kPosColors + 4 * static_cast<std::size_t>(i), values.DisplayColors[static_cast<std::size_t>(i)]);
  }

  // The nine records share a block that ends before the processing bits: a name is written only when
  // it leaves room for the records after it, each at least with an empty name. An empty name reads as
  // the default font, so when the names do not all fit, the records of the default font are written
  // empty to make room for the others (a file read in with blank names keeps its other names).
  std::size_t needed = 0;
  for (const DisplayFont& font : values.DisplayFonts) needed += 6 + font.Name.size();
  const bool crowded = kPosFonts + needed - 1 > kPosFontsEnd;
  const DisplayFont standard = DefaultDisplayFont();
  std::size_t pos = kPosFonts;
  for (int i = 0; i < kDisplayItems; ++i) {
    const DisplayFont& font = values.DisplayFonts[static_cast<std::size_t>(i)];
    const bool asDefault =
        crowded && font.Name == standard.Name && font.Size == standard.Size && font.Bold == standard.Bold;
    const std::size_t later = static_cast<std::size_t>(kDisplayItems - 1 - i) * 6;
    const bool fits = pos + 6 + font.Name.size() + later - 1 <= kPosFontsEnd;
    const std::string name = fits && !asDefault ? font.Name : std::string();
    out.U16(pos, static_cast<std::uint16_t>(name.size()));
    out.Bytes(pos + 2, name);
    out.I16(pos + 2 + name.size(), font.Size);
    out.I16(pos + 4 + name.size(), font.Bold);
    pos += 6 + name.size();
  }

  out.I16(kPosProcFlags, values.ProcFlags);
  out.I16(kPosPlotStyle, values.PlotStyle ? kVbTrue : 0);
  out.I16(kPosLBetaRule, values.LBetaRule ? kVbTrue : 0);
  out.I16(kPosMainRect, values.MainLeft);
  out.I16(kPosMainRect + 2, values.MainTop);
  out.I16(kPosMainRect + 4, values.MainWidth);
  out.I16(kPosMainRect + 6, values.MainHeight);
  out.U8(kPosAutoSaveTXT, values.AutoSaveTXT);
  out.U8(kPosAutoSavePDZ, values.AutoSavePDZ);
  out.U8(kPosAutoSaveCSV, values.AutoSaveCSV);
  out.U8(kPosAutoSave, values.AutoSave);
  out.F64(kPosTestTime, values.TestTimeSec);

  // A folder on the floppy drive cannot be kept; the program folder stands in for it.
  std::string folder = values.DataFolder;
  if (folder.size() >= 2 && (folder[0] == 'A' || folder[0] == 'a') && folder[1] == ':') folder = programFolder + "/";
  out.Text(kPosDataFolder, kDataFolderField, kDataFolderField, folder);

  const std::size_t lines = std::min<std::size_t>(values.ElementLines.size(), kMaxElementLines);
  out.I16(kPosElementCount, static_cast<std::int16_t>(lines));
  for (std::size_t i = 0; i < lines; ++i) {
    out.I16(kPosElementLines + 4 * i, values.ElementLines[i].Z);
    out.I16(kPosElementLines + 4 * i + 2, values.ElementLines[i].Line);
  }

  out.I16(kPosSoundDisabled, values.SoundDisabled[0]);
  out.I16(kPosSoundDisabled + 2, values.SoundDisabled[1]);
  out.Zeros(kPosSoundFile[0], kSoundBlankBytes);
  for (std::size_t i = 0; i < 2; ++i) out.Text(kPosSoundFile[i], kSoundFileField, 0, values.SoundFile[i]);
  out.I16(kPosGridMode, values.GridMode);
  out.I16(kPosWarningBeep, values.WarningBeep);

  out.Text(kPosSampleName, kSampleNameField, kSampleNameBlankBytes, values.SampleName);
  out.I16(kPosElementRange, values.ElementRange[0]);
  out.I16(kPosElementRange + 2, values.ElementRange[1]);
  out.F32(kPosCalEnergy1, static_cast<float>(values.CalEnergy1));
  out.F32(kPosCalEnergy2, static_cast<float>(values.CalEnergy2));
  out.I16(kPosBaudIndex, values.BaudIndex);
  out.I16(kPosCommPort, values.CommPort);
  out.I16(kPosCommType, values.CommType);
  out.I16(kPosMotorola, values.MotorolaFormat);
  out.I16(kPosParity, values.EvenParity);
  return bytes;
}

SettingsValues Settings_Capture() {
  SettingsValues v;
  v.MaxPeakHeight = gMaxPeakHeight;
  v.PreviewLeft = gPreviewLeft;
  v.PreviewTop = gPreviewTop;
  v.PreviewWidth = gPreviewWidth;
  v.PreviewHeight = gPreviewHeight;
  v.PreviewColWidth = {gPreviewColWidth[1], gPreviewColWidth[2]};
  v.PreviewSortColumn = gPreviewSortColumn;
  v.PreviewSortOrder = gPreviewSortOrder;
  v.DisplayColors = gDisplayColors;
  v.DisplayFonts = gDisplayFonts;
  v.ProcFlags = gProcFlags;
  v.PlotStyle = gPlotStyle;
  v.LBetaRule = gLBetaRule;
  v.MainLeft = gMainLeft;
  v.MainTop = gMainTop;
  v.MainWidth = gMainWidth;
  v.MainHeight = gMainHeight;
  v.AutoSaveTXT = gAutoSaveTXT;
  v.AutoSavePDZ = gAutoSavePDZ;
  v.AutoSaveCSV = gAutoSaveCSV;
  v.AutoSave = gAutoSave;
  v.TestTimeSec = gTestTimeSec;
  v.DataFolder = gDataFolder;
  const std::size_t held = gElementLines.empty() ? 0 : gElementLines.size() - 1;
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max<int>(gNumElementLines, 0)), held);
  for (std::size_t i = 1; i <= count; ++i) v.ElementLines.push_back(gElementLines[i]);
  v.SoundFieldsRead = true;
  v.SoundDisabled = gSoundDisabled;
  v.SoundFile = gSoundFile;
  v.GridMode = gGridMode;
  v.WarningBeep = gWarningBeep;
  v.SampleName = gSampleName;
  v.ElementRange = gElementRange;
  v.CalEnergy1 = gCalEnergy1;
  v.CalEnergy2 = gCalEnergy2;
  v.BaudIndex = gBaudIndex;
  v.CommPort = gCommPort;
  v.CommType = gCommType;
  v.MotorolaFormat = gMotorolaFormat;
  v.EvenParity = gEvenParity;
  return v;
}

void Settings_Apply(const SettingsValues& v) {
  gMaxPeakHeight = v.MaxPeakHeight;
  gPreviewLeft = v.PreviewLeft;
  gPreviewTop = v.PreviewTop;
  gPreviewWidth = v.PreviewWidth;
  gPreviewHeight = v.PreviewHeight;
  gPreviewColWidth[1] = v.PreviewColWidth[0];
  gPreviewColWidth[2] = v.PreviewColWidth[1];
  gPreviewSortColumn = v.PreviewSortColumn;
  gPreviewSortOrder = v.PreviewSortOrder;
  gDisplayColors = v.DisplayColors;
  gDisplayFonts = v.DisplayFonts;
  gProcFlags = v.ProcFlags;
  gPlotStyle = v.PlotStyle;
  gLBetaRule = v.LBetaRule;
  gMainLeft = v.MainLeft;
  gMainTop = v.MainTop;
  gMainWidth = v.MainWidth;
  gMainHeight = v.MainHeight;
  gAutoSaveTXT = v.AutoSaveTXT;
  gAutoSavePDZ = v.AutoSavePDZ;
  gAutoSaveCSV = v.AutoSaveCSV;
  gAutoSave = v.AutoSave;
  gTestTimeSec = v.TestTimeSec;
  gDataFolder = v.DataFolder;

  gNumElementLines = static_cast<std::int16_t>(v.ElementLines.size());
  if (gNumElementLines > 0) {
    ElementLineArrays_Resize();
    const std::size_t needed = v.ElementLines.size() + 1;
    if (gElementLines.size() < needed) gElementLines.resize(needed);
    if (gWindowCounts.size() < needed + 1) gWindowCounts.resize(needed + 1);
    if (gIntensities.size() < needed + 1) gIntensities.resize(needed + 1);
    std::copy(v.ElementLines.begin(), v.ElementLines.end(), gElementLines.begin() + 1);
  }

  if (v.SoundFieldsRead) {
    gSoundDisabled = v.SoundDisabled;
    gSoundFile = v.SoundFile;
  }
  gGridMode = v.GridMode;
  gWarningBeep = v.WarningBeep;
  gSampleName = v.SampleName;
  gElementRange = v.ElementRange;
  gCalEnergy1 = v.CalEnergy1;
  gCalEnergy2 = v.CalEnergy2;
  gBaudIndex = v.BaudIndex;
  gCommPort = v.CommPort;
  gCommType = v.CommType;
  gMotorolaFormat = v.MotorolaFormat;
  gEvenParity = v.EvenParity;
}

void Settings_ReadBody(std::span<const std::uint8_t> image) {
  SettingsReadRules rules;
  rules.Version = gSettingsFileVersion;
  rules.MarkerOK = gSettingsMarkerOK;
  rules.MaxAtomicNumber = Q5_QUARNEX(EnergyTable_TotalEntries)();
  rules.NumProcOptions = gNumProcOptions;
  std::tie(rules.DefaultCalEnergy1, rules.DefaultCalEnergy2) = DefaultCalEnergies();
  Settings_Apply(ParseSettings(image, rules));

  for (int i = 0; i < 2; ++i) {
    std::string& file = gSoundFile[static_cast<std::size_t>(i)];
    const std::string found = vbrt::ResolveFileIgnoringCase(file);
    file = (!found.empty() && win32::FileExists(found)) ? found : DefaultSoundFile(i);
  }

  MainForm* form = CurrentMainForm();
  if (form != nullptr) form->SetMenuCaption("MnComm(0)", "COMM " + std::to_string(gCommPort));
  if (gNumElementLines > 0) view::ElementLineCombo_Fill();
}

void Settings_Load() {
  if (gFileName.empty()) return;
  const std::string path = vbrt::ResolveFileIgnoringCase(gFileName);
  std::uint64_t size = 0;
  const std::optional<std::vector<std::uint8_t>> image = ReadImage(path, size);
  if (!image) {
    UseDefaults();
    return;
  }
  const bool hasVersion = image->size() >= 2;
  if (hasVersion) gSettingsFileVersion = ImageReader(*image).I16(kPosVersion);
  const bool knownVersion =
      hasVersion && (gSettingsFileVersion == gSettingsVersion || gSettingsFileVersion == gSettingsVersion - 1);
  if (!knownVersion || size < kSettingsFileBytes) {
    SetAside(path);
    UseDefaults();
    return;
  }
  gSettingsMarkerOK = ImageReader(*image).F32(kPosMarker) == gSettingsMarker;
  Settings_ReadBody(*image);
  RoiWindowsFlag_Clear();
}

SettingsRenameFunction SetSettingsRename(SettingsRenameFunction rename) {
  return std::exchange(SettingsRename(), rename != nullptr ? rename : &std::rename);
}

namespace {

std::uint32_t& SaveError() {
  static std::uint32_t error = win32::kErrorSuccess;
  return error;
}

bool SaveFailed(std::uint32_t error) {
  SaveError() = error;
  return false;
}

}  // namespace

std::uint32_t Settings_SaveError() { return SaveError(); }

bool Settings_KeptAsFound() { return KeepUnusableFile(); }

bool Settings_Save() {
  SaveError() = win32::kErrorSuccess;
  if (gFileName.empty()) return SaveFailed(win32::kErrorPathNotFound);
  // The user was told at the start why this file is kept as it is.
  if (KeepUnusableFile()) return SaveFailed(win32::kErrorAccessDenied);
  const std::string path = vbrt::ResolveFileIgnoringCase(gFileName);
  // Bytes that no field covers keep what the old file had there.
  std::uint64_t size = 0;
  std::optional<std::vector<std::uint8_t>> old = ReadImage(path, size);
  if (!old || old->size() < kSettingsFileBytes) old.reset();
  const std::vector<std::uint8_t> image = BuildSettingsImage(
      Settings_Capture(), old ? std::span<const std::uint8_t>(*old) : std::span<const std::uint8_t>(),
      win32::ProgramFolder());

  std::uint32_t err = 0;
  win32::ReplacingFile out = win32::ReplacingFile::Create(path, err);
  if (err != 0 || !out.IsOpen()) return SaveFailed(err != 0 ? err : win32::kErrorInvalidHandle);
  // On a failed write or rename the old file stays as it was.
  if (const std::uint32_t written = out.Output().Write(image.data(), image.size()); written != 0)
    return SaveFailed(written);
  if (const std::uint32_t committed = out.Commit(); committed != 0) return SaveFailed(committed);
  return true;
}

void InstrumentMode_FromProgramName() { Q5_QUARNEX(Q5Mode_Set)(ProgramBaseName() == "KORU32" ? 0 : kVbTrue); }

void Settings_Defaults() {
  std::tie(gCalEnergy1, gCalEnergy2) = DefaultCalEnergies();
  gEnergyOffsetKeV = 0.0;
  gMaxPeakZ = -1;

  InstrumentMode_FromProgramName();
  const std::int16_t baud = Q5_QUARNEX(Q5Mode_Get)() != 0 ? 3 : 2;
  MainForm* form = CurrentMainForm();
  if (form != nullptr) {
    form->MnBaudRate_Click(baud);
  } else {
    gBaudIndex = baud;
  }

  gMotorolaFormat = 0;
  gEvenParity = 0;
  gAutoSaveTXT = gAutoSavePDZ = gAutoSaveCSV = gAutoSave = 1;
  gLBetaRule = true;
  gTestTimeSec = kTestTimeDefault;
  gElementRange = {25, 30};
  gMaxPeakHeight = kPeakHeightDefault;
  gWarningBeep = 1;
  gDisplayFonts.fill(DefaultDisplayFont());
  if (form != nullptr) form->SetSpectrumFont(gDisplayFonts[0]);
  gMainLeft = 210;
  gMainTop = 45;
  gMainWidth = 9180;
  gMainHeight = 6000;
  // Port 0 names no port: the first connect would fail and the Stop button would not work.
  gCommPort = 1;
}

void Settings_InitDisplayAndPort() {
  gSettingsMarker = kSettingsMarkerValue;
  if (!gFileName.empty() && win32::FileExists(vbrt::ResolveFileIgnoringCase(gFileName))) {
    Settings_Load();
  } else {
    UseDefaults();
    // The default port is a real one, so the menu names it as a stored one would.
    if (MainForm* form = CurrentMainForm()) form->SetMenuCaption("MnComm(0)", "COMM " + std::to_string(gCommPort));
  }
  link::Comm_Create();
  const std::int16_t baud = (gBaudIndex >= 0 && gBaudIndex <= 3) ? gBaudIndex : std::int16_t{2};
  link::gComm->Settings(link::BaudItemCaption(baud) + (gEvenParity != 0 ? ",E,8,1" : ",N,8,1"));
}

void Header_InitDefaults() {
  const std::int16_t slot = gSpecIndex == 1 ? 1 : 0;
  PDZ_Header& h = gPDZHeader[static_cast<std::size_t>(slot)];
  h.IntensityRatioMode = 2;
  h.Compton_Start = 1130.0;
  h.Compton_End = 1860.0;
  h.LBetaMask = 63;
  h.StarteV = 0.0;
  h.ChannelStart = 0.0;
  h.CentroidRange[0] = 200;
  h.CentroidRange[1] = 230;
  h.GainMode = 0;
  h.GainFactor = 0.0;
  h.ZeroIntercept = 0.0;
  h.ComptonCheckRange[0] = 200;
  h.ComptonCheckRange[1] = 202;
  h.RayCheckRange[0] = 214;
  h.RayCheckRange[1] = 216;
  h.AgCentroid[0] = 215.0;
  h.AgCentroid[1] = 240.0;
  if (Q5_QUARNEX(Q5Mode_Get)() != 0) {
    h.NumChannels = 2048;
    h.eVCh = 20.0;
  } else {
    h.NumChannels = 1024;
    h.eVCh = 40.0;
  }
  h.MinCount = 500;
  h.AdvancedHeaderBytes = 4;
  h.BytesPerChannel = 2;
  h.AccumulationMode = 1;
  h.SystemFlags = 0;
  h.Tube.Times2 = 255;

  if (MainForm* form = CurrentMainForm()) {
    form->SetMenuChecked("mnuZELExtActuals", true);
    form->SetMenuChecked("mnuZELTimes2", true);
  }
  Q5_QUARNEX(PDZ_Header_Update)(static_cast<std::uint32_t>(slot), &h);
  gPdzLoaded = true;
  SpectrumBuffers_Resize();
  EnergyOffset_Update();
  view::DisplayScale_Recalc();
  view::TubeLabel_Update();
  Q5_QUARNEX(Calc_Peak)();
}

void RoiWindowsFlag_Clear() { gShowRoiWindows = false; }

}  // namespace q5::setup
