// The main window's File menu: Open, Save As and the PDZ preview panel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace q5::files {

// The PDZ preview panel as the File menu needs it; the main window installs it (the panel is a
// window of the toolkit). Missing parts do nothing, and a panel without Visible counts as hidden.
struct PreviewPanelHooks {
  std::function<void()> Show;  // loads the panel when needed and shows it, modeless
  std::function<bool()> Visible;
  std::function<void()> RefreshPDZFiles;  // lists its folder again
};
// Installs the hooks and answers those installed before.
PreviewPanelHooks SetPreviewPanelHooks(PreviewPanelHooks hooks);

inline constexpr std::int16_t kMnFileOpen = 0;
inline constexpr std::int16_t kMnFileSaveAs = 1;
inline constexpr std::int16_t kMnFileSpcPreview = 2;  // a hidden item
inline constexpr std::int16_t kMnFilePdzPreview = 3;

// The File menu's items:
// - Open: the open dialog for PDZ files; a chosen name whose last three characters are "pdz" in any
//   case is loaded into the current slot (an existing file named so in another case is the one
//   read); other names do nothing.
// - Save As: the save dialog for PDZ or CSV files. A name ending in "pdz" saves the current slot as
//   PDZ (then the preview panel, when it shows, lists its folder again), one ending in ".csv" the
//   results as CSV, both in any case; any other name gets a "File Not Saved" box and nothing is
//   written. When a file of that name exists, whatever the case of its name, "Replace File" asks
//   first; No leaves it as it was, Yes writes over that file under its own name. A write that fails
//   is told in a "PDZ Write Error" or "CSV Write Error" box with the path and the system's text.
// - Spc Preview and PDZ Preview: the preview panel.
// Other indexes do nothing.
void MnFile_Click(std::int16_t index);

// Asks whether the existing file `target` may be replaced ("Replace File", Yes and No, as Save As
// asks); true for Yes.
bool ReplaceFile_Confirm(const std::string& target);

}  // namespace q5::files
