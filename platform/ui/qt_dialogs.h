// The dialogs as Qt Widgets show them. Each box is built by a factory that does not run it, so tests
// can look at what the user would see without a modal loop.
#pragma once

#include <QColor>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <memory>
#include <span>

#include "platform/ui/dialogs.h"
#include "platform/ui/picture_box.h"  // ColorFromRgb, RgbFromColor

class QPrinter;
class QWidget;

namespace q5::ui {

// One file-name pattern made blind to letter case, as the program's file names were: "*.pdz" ->
// "*.[pP][dD][zZ]"; "*.*" means every file (a name without a dot too) and becomes "*".
QString CaseInsensitivePattern(const QString& pattern);

// The filter "desc|pattern|desc|pattern" as Qt name filters, one per entry, each
// "desc (patterns)" with the patterns made blind to case and separated by blanks. An entry without
// a pattern is dropped; an entry without a description shows its patterns.
QStringList QtNameFilters(const std::string& vbFilter);

// The answer for a standard button; 0 for a button a message box never has.
int VbAnswer(QMessageBox::StandardButton button);

// The boxes, ready to run. An empty title stays empty here (the Dialogs front fills it).
std::unique_ptr<QMessageBox> MakeMessageBox(const std::string& prompt, int flags, const std::string& title,
                                            QWidget* parent = nullptr);
std::unique_ptr<QInputDialog> MakeInputDialog(const std::string& prompt, const std::string& title,
                                              const std::string& defaultText, QWidget* parent = nullptr);
// An open dialog made with kCdlOfnFileMustExist refuses, on accept, a name that no file has in any
// letter case; the dialog itself never checks the exact name.
std::unique_ptr<QFileDialog> MakeFileDialog(const FileDialogRequest& request, QWidget* parent = nullptr);
// The path an accepted dialog answers: opened, the file on disk whose name matches the chosen one
// ignoring case (the chosen one when none does); saved, a name without extension gets that of the
// filter entry chosen ("run" with "PDZ data (*.pdz)" chosen gives "run.pdz").
std::string ChosenFile(const QFileDialog& dialog, const FileDialogRequest& request);
// The font dialog opens on the font a name draws in here (a design font's stand-in, fonts.h), at its
// size and weight. Its answer keeps the stored name when the user kept the family it drew in.
std::unique_ptr<QFontDialog> MakeFontDialog(const FontChoice& initial, QWidget* parent = nullptr);
// One style of a font family as the font database lists it.
struct FontStyle {
  QString name;
  bool italic = false;
  int weight = 400;
};
// The style the font dialog opens on: the first upright style of `weight` among the family's
// styles, in their order; empty when the family has none.
QString UprightStyle(std::span<const FontStyle> styles, int weight);
FontChoice FontDialogAnswer(const FontChoice& initial, const QFont& chosen);

// Its message boxes give way to the box yield (dialogs.h): the one loop runner that every modal
// dialog here runs through polls it for message boxes only.
class QtDialogs : public Dialogs {
 public:
  // The printer dialogs work on printer; null: the session's printer. They need the print support
  // module: without it the set-up answers Cancel and the print dialog lets the print go on to fail.
  explicit QtDialogs(QPrinter* printer = nullptr) : printer_(printer) {}

  std::string FileDialog(const FileDialogRequest& request) override;
  std::optional<std::int32_t> ColorDialog(std::int32_t initialRgb) override;
  std::optional<FontChoice> FontDialog(const FontChoice& initial) override;
  bool PrinterSetup() override;

 protected:
  int ShowMsgBox(const std::string& prompt, int flags, const std::string& title) override;
  std::optional<std::string> ShowInputBox(const std::string& prompt, const std::string& title,
                                          const std::string& defaultText) override;
  bool ShowPrintDialog(const std::string& title) override;

 private:
  QPrinter* Printer() const;

  QPrinter* printer_;
};

}  // namespace q5::ui
