/*
 * Connects the File menu, the preview panel and the program's file dialog to modules that have no
 * Qt of their own. PreviewCommands_Connect gives the file modules a dialog handler and panel
 * hooks, and gives the view the PDZ load-failure check and the dialog call.
 */
#include "main_window/preview_commands.h"

#include <cstdint>
#include <string>

#include "file_commands/file_dialog.h"
#include "file_commands/file_menu.h"
#include "file_commands/pdz_load.h"
#include "main_window/qv_pilot.h"
#include "platform/ui/dialogs.h"
#include "spectrum_view/forms/spc_preview.h"
#include "spectrum_view/pdz_preview.h"

namespace q5::app {

namespace {

// Copies each field of the module's request into the platform's; save picks the save mode,
// anything else the open mode.
std::string ProgramFileDialog(const files::FileDialogAsk& ask) {
  ui::FileDialogRequest request;
  request.mode = ask.save ? ui::FileDialogMode::kSave : ui::FileDialogMode::kOpen;
  request.title = ask.title;
  request.filter = ask.filter;
  request.filterIndex = ask.filterIndex;
  request.initialDir = ask.initialDir;
  request.fileName = ask.fileName;
  request.flags = ask.flags;
  return ui::CurrentDialogs().FileDialog(request);
}

}  // namespace

void PreviewCommands_Connect(QvPilot& form) {
  files::SetFileDialogHandler(ProgramFileDialog);
  view::SetPreviewServices(
      {.PdzFile_LoadFailed = [] { return files::PdzFile_LoadFailed(); },
       .FileDialog_Show = [](std::int32_t mode, std::int32_t code) { return files::FileDialog_Show(mode, code); }});
  files::SetPreviewPanelHooks({.Show = [] { MnFilePreview_Click(); },
                               .Visible =
                                   [] {
                                     // Peek does not load the panel: an unloaded panel counts as
                                     // not visible.
                                     const viewforms::SpcPreview* panel = viewforms::SpcPreviewForm().Peek();
                                     return panel != nullptr && panel->isVisible();
                                   },
                               .RefreshPDZFiles =
                                   [] {
                                     // Only a loaded panel is refreshed; otherwise nothing
                                     // happens.
                                     if (viewforms::SpcPreview* panel = viewforms::SpcPreviewForm().Peek())
                                       panel->RefreshPDZFiles();
                                   }});
  // Both ends are included; each handler keeps its own index.
  for (std::int16_t index = files::kMnFileOpen; index <= files::kMnFilePdzPreview; ++index)
    form.Menus().SetHandler("MnFile(" + std::to_string(index) + ")", [index] { files::MnFile_Click(index); });
}

void MnFilePreview_Click() { viewforms::SpcPreview_Show(); }

void PreviewPanel_StoreSettings() { viewforms::SpcPreview_StoreSettings(); }

}  // namespace q5::app
