/*
 * Lists a folder's PDZ files and loads or chooses them through services the main window installs.
 * It also keeps the preview's sort state and place in program-wide settings. The services live in
 * one function-local object, which is empty until SetPreviewServices fills it. A missing service
 * means nothing is loaded and a dialog counts as cancelled. Place and size are read with
 * PreviewGeometry_Open, kept reachable with PreviewGeometry_KeepInside and written back with
 * PreviewGeometry_Store. PreviewSort::Restore sets up the column orders before ColumnClick changes
 * them.
 */
#include "spectrum_view/pdz_preview.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/vbrt/format.h"
#include "platform/vbrt/paths.h"
#include "platform/vbrt/rounding.h"
#include "platform/win32/system.h"
#include "platform/win32/text.h"
#include "program/globals.h"
#include "program/spectrum_utils.h"

namespace q5::view {

using namespace q5::core;

namespace {

namespace fs = std::filesystem;

// The ending is compared after folding ASCII capitals only, so "X.PdZ" matches but other bytes
// must be equal.
constexpr char kPdzEnding[] = ".pdz";
constexpr std::size_t kPdzEndingLength = 4;
// These two values are passed unchanged to the installed dialog service as its mode and filter
// code.
constexpr std::int32_t kOpenDialog = 1;
constexpr std::int32_t kPdzFilter = 0x10;
// The default left stands this far left of the main window's right edge.
constexpr double kDefaultRightGap = 200;

// The object is created on first use and starts with both functions empty.
PreviewServices& Services() {
  static PreviewServices services;
  return services;
}

bool EndsWithPdz(const std::string& name) {
  if (name.size() < kPdzEndingLength) return false;
  const std::string_view ending(name.data() + name.size() - kPdzEndingLength, kPdzEndingLength);
  for (std::size_t i = 0; i < kPdzEndingLength; ++i) {
    const char c = ending[i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != kPdzEnding[i]) return false;
  }
  return true;
}

std::optional<std::int64_t> ModificationSeconds(const fs::directory_entry& entry) {
  std::error_code error;
  const fs::file_time_type written = entry.last_write_time(error);
  // A file whose time cannot be read gives no value.
  if (error) return std::nullopt;
  const auto system = std::chrono::file_clock::to_sys(written);
  // Flooring rounds toward earlier times, so a time half a second before 1970 gives -1.
  return std::chrono::floor<std::chrono::seconds>(system).time_since_epoch().count();
}

// A folder as the panel keeps it: without its final "/", except the root itself.
std::string WithoutFinalSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// An empty folder becomes "/"; "data" becomes "data/".
std::string WithFinalSlash(const std::string& folder) {
  return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

bool IsFolder(const std::string& path) {
  std::error_code error;
  // A missing path or a read error counts as no folder.
  return fs::is_directory(path, error);
}

// A stored 16-bit setting: the value rounded, or the previous one where it does not fit.
void StoreRounded(std::int16_t& setting, double value) {
  if (const std::optional<std::int16_t> rounded = vbrt::CInt(value)) setting = *rounded;
}

// One value of the opening place: the stored one, or the default, stored back when it fits.
double OpenValue(std::int16_t& setting, double fallback) {
  // A stored value of 0 or less takes the default. If the default does not fit 16 bits, it is
  // returned as it is and the setting stays unset, so the next opening computes it again.
  if (setting > 0) return setting;
  if (const std::optional<std::int16_t> rounded = vbrt::CInt(fallback)) {
    setting = *rounded;
    return *rounded;
  }
  return fallback;
}

}  // namespace

// Swaps in the new services and returns the old ones, so a caller can restore them later.
PreviewServices SetPreviewServices(PreviewServices services) { return std::exchange(Services(), std::move(services)); }

// --- listing ---------------------------------------------------------------------------------

std::string PdzFile_DateText(std::int64_t secondsSinceEpoch) {
  const auto time = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm local{};
  // A time the C library cannot convert gives an empty date text.
  if (::localtime_r(&time, &local) == nullptr) return {};
  const vbrt::DateTime when{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                            local.tm_hour,        local.tm_min,     local.tm_sec};
  return win32::Utf16ToUtf8(vbrt::Format(when, u"mm/dd/yyyy hh:mm:ss"));
}

std::vector<PdzListing> PdzFiles_List(const std::string& folder) {
  std::vector<PdzListing> files;
  std::error_code error;
  // A folder that cannot be opened sets the error and lists nothing.
  fs::directory_iterator it(folder, error);
  // An entry that cannot be read ends the walk: the names found so far stay listed.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const fs::directory_entry& entry = *it;
    std::error_code kindError;
    // An entry whose kind cannot be read counts as not a regular file and is skipped.
    if (!entry.is_regular_file(kindError)) continue;
    std::string name = entry.path().filename().string();
    // A file named only ".pdz" is skipped, because it would list with an empty text.
    if (name.size() <= kPdzEndingLength || !EndsWithPdz(name)) continue;
    // A file gone between the listing and the look at its time is not listed.
    const std::optional<std::int64_t> written = ModificationSeconds(entry);
    if (!written) continue;
    PdzListing listing;
    listing.text = name.substr(0, name.size() - kPdzEndingLength);
    listing.date = PdzFile_DateText(*written);
    listing.fileName = std::move(name);
    files.push_back(std::move(listing));
  }
  // The names compare byte by byte, so capitals sort first: "B.pdz" comes before "a.pdz".
  std::sort(files.begin(), files.end(),
            [](const PdzListing& a, const PdzListing& b) { return a.fileName < b.fileName; });
  return files;
}

std::string PreviewFolder_Open() {
  // The program folder is stored with a final "/", and the result drops that slash again.
  if (gDataFolder.empty() || !IsFolder(gDataFolder)) gDataFolder = WithFinalSlash(win32::ProgramFolder());
  return WithoutFinalSlash(gDataFolder);
}

void PreviewFile_Load(const std::string& folder, const std::string& fileName) {
  // The file by the name it has in the folder: on a case-sensitive file system "x.pdz" and "x.PDZ"
  // are different files.
  gFileName = vbrt::JoinPath(folder, fileName);
  FilePath_Split();
  // Without an installed load service the path is still set and split, but nothing is loaded.
  if (Services().PdzFile_LoadFailed) Services().PdzFile_LoadFailed();
}

bool PreviewFolder_Choose(std::string& folder) {
  // The folder is set before the dialog so that the dialog starts in it.
  gDataFolder = WithFinalSlash(folder);
  if (!Services().FileDialog_Show || Services().FileDialog_Show(kOpenDialog, kPdzFilter) != 0) return false;
  const vbrt::PathParts chosen = vbrt::SplitPath(gFileName);
  // The chosen path is read back from gFileName. A path with no folder part leaves the panel's
  // folder as it was.
  if (!chosen.folder.empty()) folder = WithoutFinalSlash(chosen.folder);
  return true;
}

// --- sorting ---------------------------------------------------------------------------------

std::int16_t ListViewFlipSort(std::int16_t order) { return order == 0 ? 1 : 0; }

void PreviewSort::Restore() {
  if (gPreviewSortColumn != kPreviewColumnName && gPreviewSortColumn != kPreviewColumnDate)
    gPreviewSortColumn = kPreviewColumnName;
  if (gPreviewSortOrder != kPreviewAscending && gPreviewSortOrder != kPreviewDescending)
    gPreviewSortOrder = kPreviewAscending;
  const auto column = static_cast<std::size_t>(gPreviewSortColumn);
  ColumnSortOrder[column] = gPreviewSortOrder;
  // For example, a saved column 1 with order 0 gives ColumnSortOrder {1, 0}.
  ColumnSortOrder[1 - column] = kPreviewDescending;
}

bool PreviewSort::ColumnClick(int column) {
  if (column != kPreviewColumnName && column != kPreviewColumnDate) return false;
  gPreviewSortColumn = column;
  const auto k = static_cast<std::size_t>(column);
  // Starting from {1, 0}, a click on column 1 gives {1, 1}; a click on column 0 instead gives {0,
  // 1}.
  ColumnSortOrder[k] = ListViewFlipSort(ColumnSortOrder[k]);
  ColumnSortOrder[1 - k] = kPreviewDescending;
  return true;
}

int PreviewSort::Column() const {
  // Any stored value other than the date column reads as the name column, so the index used by
  // Order stays 0 or 1.
  return gPreviewSortColumn == kPreviewColumnDate ? kPreviewColumnDate : kPreviewColumnName;
}

std::int16_t PreviewSort::Order() const { return ColumnSortOrder[static_cast<std::size_t>(Column())]; }

// --- place and size --------------------------------------------------------------------------

PreviewBox PreviewGeometry_Open(const PreviewHost& host, double panelWidth) {
  const PreviewBox& main = host.window;
  PreviewBox box;
  // For example, a main window 12000 wide and a panel 3555 wide give a default left of 12000 -
  // 3555 - 200 = 8245.
  box.left = OpenValue(gPreviewLeft, main.width - panelWidth - kDefaultRightGap);
  box.top = OpenValue(gPreviewTop, main.top + host.toolStripTop + 2 * host.toolStripHeight);
  box.width = OpenValue(gPreviewWidth, kPreviewDesignWidth);
  box.height = OpenValue(gPreviewHeight, kPreviewDesignHeight);
  return box;
}

PreviewBox PreviewGeometry_KeepInside(PreviewBox panel, const PreviewHost& host) {
  const PreviewBox& main = host.window;
  if (panel.left < host.clientLeft) panel.left = host.clientLeft;
  if (panel.top < main.top + host.toolStripTop + 2 * host.toolStripHeight) panel.top = host.clientTop;
  // A negative distance means the panel ends past the right edge. For example, a window spanning 0
  // to 10000 and a panel at 8000, 3000 wide give -1000, which moves the left to 7000.
  if (const double d = (main.left + main.width) - (panel.left + panel.width); d < 0) panel.left += d;
  if (const double d = (main.top + main.height) - (panel.top + panel.height); d < 0) panel.top += d;
  panel.height = std::max(panel.height, kPreviewMinimumSide);
  panel.width = std::max(panel.width, kPreviewMinimumSide);
  return panel;
}

std::array<std::int16_t, 2> PreviewColumnWidths_Open() {
  // Entries 1 and 2 hold the two columns. A stored 300 is raised to 500 and kept.
  for (std::size_t i = 1; i <= 2; ++i) gPreviewColWidth[i] = std::max(gPreviewColWidth[i], kPreviewMinimumColumnWidth);
  return {gPreviewColWidth[1], gPreviewColWidth[2]};
}

void PreviewGeometry_Store(const PreviewBox& panel, const std::array<double, 2>& columnWidths,
                           const PreviewSort& sort) {
  StoreRounded(gPreviewLeft, panel.left);
  StoreRounded(gPreviewTop, panel.top);
  StoreRounded(gPreviewWidth, panel.width);
  StoreRounded(gPreviewHeight, panel.height);
  StoreRounded(gPreviewColWidth[1], columnWidths[0]);
  StoreRounded(gPreviewColWidth[2], columnWidths[1]);
  // Only the order is stored here, because ColumnClick already writes the sort column to
  // gPreviewSortColumn.
  gPreviewSortOrder = sort.Order();
}

}  // namespace q5::view
