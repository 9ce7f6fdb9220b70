// The PDZ preview panel SpcPreview ("PDZ Preview"): the PDZ files of one folder with their dates,
// sortable by either column; a click loads a file into the main window's current slot, "&Path"
// picks another folder, "&OK" closes the panel.
//
// The panel lies over the main window's client area (a child of it: it moves with the main window
// and is clipped by it) and leaves the main window usable. The user moves it by its caption strip
// and sizes it by the grip at its lower right corner; when the focus enters it, and when a move or
// a sizing ends, it is kept inside the main window. Its place, size, column widths and sort come
// back at the next opening and the next run through the preview settings of program/globals.h.
#pragma once

#include <QFrame>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/form.h"
#include "spectrum_view/pdz_preview.h"

class QLabel;
class QMenuBar;

namespace q5::ui {
class ListView;
class MenuTable;
}  // namespace q5::ui

namespace q5::viewforms {

class SpcPreview : public QFrame {
  Q_OBJECT

 public:
  explicit SpcPreview(QWidget* parent = nullptr);
  ~SpcPreview() override;

  // Opening: place and size from the settings (defaults where none are stored), the folder, the
  // list (which loads the current sample's file when it is listed), the column widths and the
  // saved sort.
  void Form_Load();
  // Keeps the panel inside the main window and the selected file in view.
  void Form_Activate();
  // Stores place, size, column widths and sort order into the settings.
  void Form_QueryUnload();

  // Lists the folder again; the current sample's file is selected, shown and loaded.
  void RefreshPDZFiles();
  // Header click: sort by that column, reversing its order when it is the sort column already.
  void lstviewPDZ_ColumnClick(int column);
  // Item click (items count from 1): loads that file.
  void lstviewPDZ_ItemClick(int index);
  // "&Path": the open dialog for PDZ files picks the folder; the list is made again, also after a
  // cancel.
  void MPath_Click();
  // "&OK": closes the panel, then the main window repaints itself.
  void MOk_Click();

  // The folder listed, without a final "/".
  const std::string& Folder() const { return folder_; }
  // The order each column sorts in when it is the sort column.
  const view::PreviewSort& Sort() const { return sort_; }
  // The panel's outer place and size in screen twips.
  view::PreviewBox ScreenBox() const;
  // The screen origin of the main window's client area in twips, measured when the panel docked and
  // again whenever it is kept inside (the main window may have moved since).
  float DockOffsetX = 0;
  float DockOffsetY = 0;

  ui::ListView* lstviewPDZ = nullptr;
  ui::MenuTable& Menus() { return *menus_; }
  QWidget* CaptionStrip() const;
  QWidget* SizeGrip() const { return grip_; }

 protected:
  // Form_Resize: caption strip, menu bar and list fill the panel's inner area.
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Caption;
  class Grip;

  view::PreviewHost Host();
  // Places the panel at a screen position with a size (twips).
  void PlaceScreen(const view::PreviewBox& box);
  // Sort key, order and header arrows from the sort state; the selected file stays in view.
  void ApplySort();

  QLabel* caption_ = nullptr;
  QMenuBar* menuBar_ = nullptr;
  QWidget* grip_ = nullptr;
  std::unique_ptr<ui::MenuTable> menus_;
  std::string folder_;
  view::PreviewSort sort_;
  // The listed files' real names; each item keeps its index here.
  std::vector<std::string> fileNames_;
};

// The one preview panel, made as a child of the main window's client area when first used.
ui::FormSlot<SpcPreview>& SpcPreviewForm();

// Loads the panel when it is not loaded, shows it modeless and runs its activation.
void SpcPreview_Show();
// The settings of a panel that is open (nothing when it is not), as its closing stores them.
void SpcPreview_StoreSettings();

}  // namespace q5::viewforms
