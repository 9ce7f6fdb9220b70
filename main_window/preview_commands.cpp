#include "main_window/preview_commands.h"

#include "file_commands/file_dialog.h"
#include "main_window/logic/pdz_load.h"
#include "main_window/qv_pilot.h"
#include "platform/ui/dialogs.h"
#include "spectrum_view/forms/spc_preview.h"
#include "spectrum_view/pdz_preview.h"

namespace q5::app {

namespace {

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
  view::SetPreviewServices({.PdzFile_LoadFailed = [] { return PdzFile_LoadFailed(); },
                            .FileDialog_Show = [](std::int32_t mode, std::int32_t code) {
                              return files::FileDialog_Show(mode, code);
                            }});
  form.Menus().SetHandler("MnFile(2)", [] { MnFilePreview_Click(); });
  form.Menus().SetHandler("MnFile(3)", [] { MnFilePreview_Click(); });
}

void MnFilePreview_Click() { viewforms::SpcPreview_Show(); }

void PreviewPanel_StoreSettings() { viewforms::SpcPreview_StoreSettings(); }

}  // namespace q5::app
