#include "file_commands/file_menu.h"

#include <cctype>
#include <string>
#include <string_view>
#include <utility>

#include "file_commands/file_dialog.h"
#include "file_commands/pdz_load.h"
#include "file_commands/pdz_save.h"
#include "file_commands/result_export.h"
#include "platform/ui/dialogs.h"
#include "platform/vbrt/paths.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/text.h"
#include "program/globals.h"

namespace q5::files {

namespace {

PreviewPanelHooks& PreviewPanel() {
  static PreviewPanelHooks hooks;
  return hooks;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  const std::string_view tail = text.substr(text.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    const auto a = static_cast<unsigned char>(tail[i]);
    const auto b = static_cast<unsigned char>(ending[i]);
    if (std::toupper(a) != std::toupper(b)) return false;
  }
  return true;
}

// A PDZ name is known by its last three characters alone ("x.pdz", but also "xpdz"); the results
// file needs its dot.
bool IsPdzName(std::string_view path) { return EndsWithIgnoringCase(path, "PDZ"); }
bool IsCsvName(std::string_view path) { return EndsWithIgnoringCase(path, ".CSV"); }

void WriteError_Show(const char* title, const std::string& path, std::int32_t code) {
  ui::CurrentDialogs().MsgBox(
      "Error writing " + path + "\r\n" + win32::SystemErrorText(static_cast<std::uint32_t>(code)),
      ui::kVbOkOnly | ui::kVbCritical, title);
}

void MnFileOpen() {
  if (FileDialog_Show(kFileDialogOpen, kFilterPdz) != 0) return;
  if (!IsPdzName(core::gFileName)) return;
  core::gFileName = vbrt::ResolveFileIgnoringCase(core::gFileName);
  PdzFile_LoadFailed();
}

void MnFileSaveAs() {
  if (FileDialog_Show(kFileDialogSave, kFilterPdzOrCsv) != 0) return;
  const std::string chosen = core::gFileName;
  const bool pdz = IsPdzName(chosen);
  if (!pdz && !IsCsvName(chosen)) {
    ui::CurrentDialogs().MsgBox(chosen + "\r\nOnly PDZ (.pdz) and CSV (.csv) files can be saved.",
                                ui::kVbOkOnly | ui::kVbExclamation, "File Not Saved");
    return;
  }

  // A file named so in another case is the one replaced, under its own name: the folder must not
  // end up with both.
  const std::string target = vbrt::ResolveFileIgnoringCase(chosen);
  if (win32::FileExists(target) && !ReplaceFile_Confirm(target)) return;
  core::gFileName = target;

  if (pdz) {
    if (const std::int32_t code = PdzSave(core::gSpecIndex, 1); code != 0) {
      WriteError_Show("PDZ Write Error", target, code);
      return;
    }
    // The panel lists the folder again and loads the sample's file: after a failed write that would
    // be an older file over the spectrum that was not saved.
    const PreviewPanelHooks& panel = PreviewPanel();
    if (panel.Visible && panel.Visible() && panel.RefreshPDZFiles) panel.RefreshPDZFiles();
  } else if (const std::int32_t code = Csv_SaveResults_Resolved(); code != 0) {
    WriteError_Show("CSV Write Error", target, code);
  }
}

}  // namespace

PreviewPanelHooks SetPreviewPanelHooks(PreviewPanelHooks hooks) {
  return std::exchange(PreviewPanel(), std::move(hooks));
}

bool ReplaceFile_Confirm(const std::string& target) {
  return ui::CurrentDialogs().MsgBox(target + "\r\nThis file already exists. \r\n\r\nReplace existing file?",
                                     ui::kVbYesNo | ui::kVbExclamation, "Replace File") == ui::kVbYes;
}

void MnFile_Click(std::int16_t index) {
  switch (index) {
    case kMnFileOpen: MnFileOpen(); break;
    case kMnFileSaveAs: MnFileSaveAs(); break;
    case kMnFileSpcPreview:
    case kMnFilePdzPreview:
      if (PreviewPanel().Show) PreviewPanel().Show();
      break;
    default: break;
  }
}

}  // namespace q5::files
