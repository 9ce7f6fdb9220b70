// The PDZ preview's rules that need no widget: the listing of a folder's PDZ files, the loading of
// one of them into the main window, the choice of the folder, the sort state of the two columns,
// and the panel's place over the main window with the settings that keep it between runs.
//
// Places and sizes are screen twips. The panel lies inside the main window's client area; a screen
// position p stands at p minus the client area's screen origin inside it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace q5::view {

// --- the main window's services --------------------------------------------------------------

// What the panel asks of the main window: the load of gFileName into the current slot (answers
// True when no spectrum is loaded afterwards) and the common file dialog (mode, filter code;
// answers 1 when nothing was chosen). The program installs them; without them nothing is loaded and
// every dialog counts as cancelled.
struct PreviewServices {
  std::function<bool()> PdzFile_LoadFailed;
  std::function<std::int16_t(std::int32_t mode, std::int32_t code)> FileDialog_Show;
};
// Installs the services and answers those installed before.
PreviewServices SetPreviewServices(PreviewServices services);

// --- listing ---------------------------------------------------------------------------------

// One PDZ file of the folder as the list shows it.
struct PdzListing {
  std::string text;      // the file's name without its last four characters
  std::string date;      // its modification time, local, "mm/dd/yyyy hh:mm:ss" by the regional separators
  std::string fileName;  // the name as it stands in the folder
};

// The regular files of the folder whose names end in ".pdz" in any letter case and are longer than
// that ending, in the order of their names. Only names and modification times are read: no file is
// opened. A folder that is missing or cannot be read lists nothing.
std::vector<PdzListing> PdzFiles_List(const std::string& folder);

// The date text of a modification time (seconds since 1970), in local time.
std::string PdzFile_DateText(std::int64_t secondsSinceEpoch);

// The folder the panel opens in: gDataFolder, or, when that is empty or no folder, the program
// folder (gDataFolder then follows it). Answered without a final "/" (except for "/" itself).
std::string PreviewFolder_Open();

// A click on a listed file: gFileName := the file in the folder by its real name, gDataFolder and
// gSampleName follow it, and the main window loads it into the current slot (it tells the user
// itself when the file cannot be read).
void PreviewFile_Load(const std::string& folder, const std::string& fileName);

// "&Path": the open dialog for PDZ files starts in the folder (gDataFolder := folder & "/"); when a
// file is chosen its folder becomes the panel's. Answers whether one was chosen.
bool PreviewFolder_Choose(std::string& folder);

// --- sorting ---------------------------------------------------------------------------------

inline constexpr int kPreviewColumnName = 0;
inline constexpr int kPreviewColumnDate = 1;
inline constexpr std::int16_t kPreviewAscending = 0;
inline constexpr std::int16_t kPreviewDescending = 1;

// 1 for 0, 0 for any other value.
std::int16_t ListViewFlipSort(std::int16_t order);

// The order each column sorts in when it is the sort column; the sort column is gPreviewSortColumn.
struct PreviewSort {
  std::array<std::int16_t, 2> ColumnSortOrder{kPreviewAscending, kPreviewAscending};

  // The saved sort at opening: gPreviewSortColumn and gPreviewSortOrder outside 0..1 become 0; the
  // saved column sorts in the saved order, the other would start descending.
  void Restore();
  // A click on a column header: it becomes the sort column and its order reverses; the other
  // column's order is set to descending, so that a click on it sorts it ascending. Other columns
  // are ignored (answers false).
  bool ColumnClick(int column);
  // The sort column and its order.
  int Column() const;
  std::int16_t Order() const;
};

// --- place and size --------------------------------------------------------------------------

inline constexpr double kPreviewDesignWidth = 3555;  // twips
inline constexpr double kPreviewDesignHeight = 4440;
inline constexpr double kPreviewMinimumSide = 720;
inline constexpr std::int16_t kPreviewMinimumColumnWidth = 500;

struct PreviewBox {
  double left = 0, top = 0, width = 0, height = 0;

  bool operator==(const PreviewBox&) const = default;
};

// What the place rules need of the main window, in screen twips.
struct PreviewHost {
  PreviewBox window;      // the main window's outer rectangle
  double clientLeft = 0;  // the screen origin of its client area (the dock offsets)
  double clientTop = 0;
  double toolStripTop = 0;  // the tool strip ZPictool inside the client area
  double toolStripHeight = 0;
};

// The place the panel opens at: the stored one; each value of 0 or less takes its default (left:
// the main window's width - panelWidth - 200; top: the main window's top plus the tool strip's top
// plus twice its height; the design width and height), which is stored back rounded. A value that
// does not fit the 16-bit setting is used but not stored.
PreviewBox PreviewGeometry_Open(const PreviewHost& host, double panelWidth);

// The panel kept reachable, in this order, each rule on the place the one before left: left of the
// client area goes to its left edge; above the bottom of the tool strip's room goes to the client
// area's top; beyond the main window's right or bottom edge is pushed back inside; a side below
// 720 twips becomes 720.
PreviewBox PreviewGeometry_KeepInside(PreviewBox panel, const PreviewHost& host);

// The column widths the panel opens with: the stored ones, at least 500 twips (stored so).
std::array<std::int16_t, 2> PreviewColumnWidths_Open();

// The settings of a panel that closes: its place, size, column widths and sort order, each rounded;
// a value that does not fit its 16 bits keeps the one stored before.
void PreviewGeometry_Store(const PreviewBox& panel, const std::array<double, 2>& columnWidths, const PreviewSort& sort);

}  // namespace q5::view
