#include "platform/ui/qt_dialogs.h"

#include <QGuiApplication>

#include <QApplication>
#include <QColorDialog>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/fonts.h"
#include "platform/ui/print_support.h"
#include "platform/ui/printer.h"
#include "platform/vbrt/paths.h"

namespace q5::ui {

namespace {

// Without an application object no widget can exist, and on the offscreen platform nobody sees or
// answers a box: one asked for then is written to stderr and backed out of, never a crash or a wait
// for ever. Tests set Q5KORU_UNSCRIPTED_BOX=fail: a box their script does not answer ends the test.
bool CanShowWidgets(const char* what, const std::string& text) {
  const bool application = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  if (application && QGuiApplication::platformName() != QLatin1String("offscreen")) return true;
  ReportUnanswered(std::string(what) + " (no display): " + text);
  return false;
}

QWidget* Owner() { return QApplication::activeWindow(); }

// Prompts are written with CR LF line ends; a label breaks lines at LF only.
QString BoxText(const std::string& text) {
  QString result = QString::fromStdString(text);
  result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return result;
}

// File names are native bytes; the toolkit's texts are Unicode.
QString PathToQt(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string PathFromQt(const QString& path) { return QFile::encodeName(path).toStdString(); }

struct ButtonSet {
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton order[3];  // left to right as the default-button flag counts them
};

ButtonSet ButtonsFor(int flags) {
  using B = QMessageBox;
  switch (flags & kVbButtonsMask) {
    case kVbOkCancel: return {B::Ok | B::Cancel, {B::Ok, B::Cancel, B::NoButton}};
    case kVbAbortRetryIgnore: return {B::Abort | B::Retry | B::Ignore, {B::Abort, B::Retry, B::Ignore}};
    case kVbYesNoCancel: return {B::Yes | B::No | B::Cancel, {B::Yes, B::No, B::Cancel}};
    case kVbYesNo: return {B::Yes | B::No, {B::Yes, B::No, B::NoButton}};
    case kVbRetryCancel: return {B::Retry | B::Cancel, {B::Retry, B::Cancel, B::NoButton}};
    default: return {B::Ok, {B::Ok, B::NoButton, B::NoButton}};
  }
}

QMessageBox::StandardButton StandardButtonFor(int answer) {
  switch (answer) {
    case kVbOk: return QMessageBox::Ok;
    case kVbCancel: return QMessageBox::Cancel;
    case kVbAbort: return QMessageBox::Abort;
    case kVbRetry: return QMessageBox::Retry;
    case kVbIgnore: return QMessageBox::Ignore;
    case kVbYes: return QMessageBox::Yes;
    case kVbNo: return QMessageBox::No;
    default: return QMessageBox::NoButton;
  }
}

QMessageBox::Icon IconFor(int flags) {
  switch (flags & kVbIconMask) {
    case kVbCritical: return QMessageBox::Critical;
    case kVbQuestion: return QMessageBox::Question;
    case kVbExclamation: return QMessageBox::Warning;
    case kVbInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

QString CaseInsensitivePattern(const QString& pattern) {
  if (pattern == QLatin1String("*.*")) return QStringLiteral("*");
  QString result;
  result.reserve(pattern.size() * 4);
  for (const QChar c : pattern) {
    const QChar lower = c.toLower();
    const QChar upper = c.toUpper();
    if (lower != upper) {
      result += QLatin1Char('[');
      result += lower;
      result += upper;
      result += QLatin1Char(']');
    } else {
      result += c;
    }
  }
  return result;
}

QStringList QtNameFilters(const std::string& vbFilter) {
  QStringList filters;
  if (vbFilter.empty()) return filters;
  const QStringList parts = QString::fromStdString(vbFilter).split(QLatin1Char('|'));
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'))) {
      const QString trimmed = pattern.trimmed();
      if (!trimmed.isEmpty()) patterns << CaseInsensitivePattern(trimmed);
    }
    if (patterns.isEmpty()) continue;
    QString description = parts[i].trimmed();
    if (description.isEmpty()) description = parts[i + 1].trimmed();
    // The dialog shows the description alone (HideNameFilterDetails strips the last parentheses).
    filters << description + QLatin1String(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters;
}

int VbAnswer(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Ok: return kVbOk;
    case QMessageBox::Cancel: return kVbCancel;
    case QMessageBox::Abort: return kVbAbort;
    case QMessageBox::Retry: return kVbRetry;
    case QMessageBox::Ignore: return kVbIgnore;
    case QMessageBox::Yes: return kVbYes;
    case QMessageBox::No: return kVbNo;
    default: return 0;
  }
}

std::unique_ptr<QMessageBox> MakeMessageBox(const std::string& prompt, int flags, const std::string& title,
                                            QWidget* parent) {
  auto box = std::make_unique<QMessageBox>(parent);
  box->setWindowTitle(QString::fromStdString(title));
  // A prompt is plain text: a file name such as "<none>.pdz" must not turn into markup.
  box->setTextFormat(Qt::PlainText);
  box->setText(BoxText(prompt));
  box->setIcon(IconFor(flags));
  const ButtonSet set = ButtonsFor(flags);
  box->setStandardButtons(set.buttons);
  const int defaultIndex = (flags & kVbDefaultButtonMask) >> 8;
  QMessageBox::StandardButton defaultButton = defaultIndex < 3 ? set.order[defaultIndex] : QMessageBox::NoButton;
  if (defaultButton == QMessageBox::NoButton) defaultButton = set.order[0];
  box->setDefaultButton(defaultButton);
  box->setEscapeButton(StandardButtonFor(SafeAnswer(flags)));
  return box;
}

std::unique_ptr<QInputDialog> MakeInputDialog(const std::string& prompt, const std::string& title,
                                              const std::string& defaultText, QWidget* parent) {
  auto dialog = std::make_unique<QInputDialog>(parent);
  dialog->setInputMode(QInputDialog::TextInput);
  dialog->setWindowTitle(QString::fromStdString(title));
  dialog->setLabelText(BoxText(prompt));
  dialog->setTextValue(QString::fromStdString(defaultText));
  if (auto* label = dialog->findChild<QLabel*>()) label->setTextFormat(Qt::PlainText);
  return dialog;
}

namespace {

// An open dialog that checks a chosen name the way the program looks files up: whatever the case
// of its last part. The toolkit's own check knows only the exact name and would refuse
// "SAVEAS1.PDZ" for the file saveas1.pdz before the program could find it.
class ProgramFileDialog : public QFileDialog {
 public:
  ProgramFileDialog(QWidget* parent, bool mustExist) : QFileDialog(parent), mustExist_(mustExist) {}

  void accept() override {
    if (mustExist_ && acceptMode() == AcceptOpen) {
      const QStringList files = selectedFiles();
      if (!files.isEmpty() && !QFileInfo(files.first()).isDir()) {
        const std::string resolved = vbrt::ResolveFileIgnoringCase(PathFromQt(files.first()));
        if (!QFileInfo(PathToQt(resolved)).isFile()) {
          const ModalLoop loop;
          QMessageBox::warning(this, windowTitle(),
                               QFileInfo(files.first()).fileName() +
                                   QStringLiteral("\nFile not found.\nCheck the file name and try again."));
          return;
        }
      }
    }
    QFileDialog::accept();
  }

 private:
  bool mustExist_;
};

// The first pattern of the entry of "desc|pattern|desc|pattern" that the dialog shows as `shown`
// (with or without its patterns, as QtNameFilters writes it); empty when no entry is shown so.
QString FilterPattern(const std::string& vbFilter, const QString& shown) {
  const QStringList filters = QtNameFilters(vbFilter);
  const QStringList parts = QString::fromStdString(vbFilter).split(QLatin1Char('|'));
  qsizetype entry = 0;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'))) {
      if (!pattern.trimmed().isEmpty()) patterns << pattern.trimmed();
    }
    if (patterns.isEmpty()) continue;  // QtNameFilters drops it too
    const QString& full = filters[entry++];
    if (full == shown || full.startsWith(shown + QLatin1String(" ("))) return patterns.first();
  }
  return {};
}

}  // namespace

std::string ChosenFile(const QFileDialog& dialog, const FileDialogRequest& request) {
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return {};
  std::string path = PathFromQt(chosen.first());
  if (path.empty()) return {};
  if (dialog.acceptMode() == QFileDialog::AcceptOpen) return vbrt::ResolveFileIgnoringCase(path);
  // A bare name takes the extension of the filter entry chosen, as the desktop's dialogs add it.
  const std::size_t slash = path.rfind('/');
  if (path.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos) return path;
  const std::string pattern = FilterPattern(request.filter, dialog.selectedNameFilter()).toStdString();
  if (pattern.size() > 2 && pattern.compare(0, 2, "*.") == 0 && pattern.find_first_of("*?[", 2) == std::string::npos) {
    path += pattern.substr(1);
  }
  return path;
}

std::unique_ptr<QFileDialog> MakeFileDialog(const FileDialogRequest& request, QWidget* parent) {
  const bool mustExist = request.mode == FileDialogMode::kOpen && (request.flags & kCdlOfnFileMustExist) != 0;
  std::unique_ptr<QFileDialog> dialog = std::make_unique<ProgramFileDialog>(parent, mustExist);
  // The toolkit's own dialog behaves the same on every desktop; the program asks about
  // overwriting a file itself, so the dialog must not ask first.
  dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite |
                     QFileDialog::HideNameFilterDetails);
  if (!request.title.empty()) dialog->setWindowTitle(QString::fromStdString(request.title));
  if (request.mode == FileDialogMode::kSave) {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
  } else {
    // The chosen name's existence is checked on accept, blind to case (ProgramFileDialog).
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::AnyFile);
  }
  const QStringList filters = QtNameFilters(request.filter);
  if (!filters.isEmpty()) {
    dialog->setNameFilters(filters);
    const qsizetype index =
        request.filterIndex >= 1 && request.filterIndex <= filters.size() ? request.filterIndex - 1 : 0;
    dialog->selectNameFilter(filters[index]);
  }
  if (!request.initialDir.empty()) dialog->setDirectory(PathToQt(request.initialDir));
  if (!request.fileName.empty()) dialog->selectFile(PathToQt(request.fileName));
  return dialog;
}

namespace {

// Runs a dialog's loop and answers its result, or nullopt for a dialog that counts as backed out of
// without an answer of its own. The owner may end while the dialog is open (a form unloaded by code,
// a window closed through the accessibility interface, which ignores modality) and takes the dialog
// with it. A dialog run with a `watch` that may give way also gives way to the box yield
// (dialogs.h): its loop asks the yield every kBoxYieldPollMs, and once it is due the dialog is
// closed and *gaveWayTo holds that yield, for its `yielded` call once the caller has the dialog's
// texts. The loop is a modal loop (ModalLoop, dialogs.h): its events run a level deeper than its
// opener.
template <class Dialog>
std::optional<int> ExecWhileOwned(std::unique_ptr<Dialog>& dialog, const BoxYieldWatch* watch = nullptr,
                                  std::optional<BoxYield>* gaveWayTo = nullptr) {
  const QPointer<Dialog> alive(dialog.get());
  QTimer poll;
  if (watch != nullptr && watch->mayYield() && gaveWayTo != nullptr) {
    poll.setInterval(kBoxYieldPollMs);
    QObject::connect(&poll, &QTimer::timeout, [&poll, &alive, watch, gaveWayTo] {
      std::optional<BoxYield> due = watch->Due();
      if (!due || alive.isNull()) return;
      poll.stop();
      *gaveWayTo = std::move(due);
      alive->reject();
    });
    poll.start();
  }
  int result = 0;
  {
    const ModalLoop loop;
    result = dialog->exec();
  }
  poll.stop();
  if (alive.isNull()) {
    (void)dialog.release();  // gone with its owner
    return std::nullopt;
  }
  if (gaveWayTo != nullptr && gaveWayTo->has_value()) return std::nullopt;
  return result;
}

}  // namespace

QPrinter* QtDialogs::Printer() const { return printer_ != nullptr ? printer_ : SessionPrinter(); }

int QtDialogs::ShowMsgBox(const std::string& prompt, int flags, const std::string& title) {
  // Whether the box may give way is its opener's: decided before anything runs in its loop.
  const BoxYieldWatch watch;
  if (!CanShowWidgets("message box", title + ": " + prompt)) return SafeAnswer(flags);
  std::unique_ptr<QMessageBox> box = MakeMessageBox(prompt, flags, title, Owner());
  std::optional<BoxYield> gaveWayTo;
  if (!ExecWhileOwned(box, &watch, &gaveWayTo)) {
    if (gaveWayTo && gaveWayTo->yielded) gaveWayTo->yielded(title, prompt);
    return SafeAnswer(flags);
  }
  const int answer = VbAnswer(box->standardButton(box->clickedButton()));
  return answer != 0 ? answer : SafeAnswer(flags);
}

std::optional<std::string> QtDialogs::ShowInputBox(const std::string& prompt, const std::string& title,
                                                   const std::string& defaultText) {
  if (!CanShowWidgets("input box", title + ": " + prompt)) return std::nullopt;
  std::unique_ptr<QInputDialog> dialog = MakeInputDialog(prompt, title, defaultText, Owner());
  if (ExecWhileOwned(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog->textValue().toStdString();
}

std::string QtDialogs::FileDialog(const FileDialogRequest& request) {
  if (!CanShowWidgets("file dialog", request.title)) return {};
  std::unique_ptr<QFileDialog> dialog = MakeFileDialog(request, Owner());
  if (ExecWhileOwned(dialog) != QDialog::Accepted) return {};
  return ChosenFile(*dialog, request);
}

std::optional<std::int32_t> QtDialogs::ColorDialog(std::int32_t initialRgb) {
  if (!CanShowWidgets("colour dialog", {})) return std::nullopt;
  auto dialog = std::make_unique<QColorDialog>(ColorFromRgb(initialRgb), Owner());
  dialog->setOption(QColorDialog::DontUseNativeDialog);
  if (ExecWhileOwned(dialog) != QDialog::Accepted) return std::nullopt;
  const QColor chosen = dialog->selectedColor();
  if (!chosen.isValid()) return std::nullopt;
  return RgbFromColor(chosen);
}

QString UprightStyle(std::span<const FontStyle> styles, int weight) {
  for (const FontStyle& style : styles) {
    if (!style.italic && style.weight == weight) return style.name;
  }
  return {};
}

std::unique_ptr<QFontDialog> MakeFontDialog(const FontChoice& initial, QWidget* parent) {
  QFont font(InstalledFamily(initial.name));
  if (initial.size > 0) font.setPointSizeF(initial.size);
  font.setBold(initial.bold);
  // The dialog selects its style by name: the family's own upright style of that weight ("Book" is
  // DejaVu Sans's regular one), not the family's first.
  std::vector<FontStyle> styles;
  for (const QString& own : QFontDatabase::styles(font.family())) {
    styles.push_back({own, QFontDatabase::italic(font.family(), own), QFontDatabase::weight(font.family(), own)});
  }
  const QString upright = UprightStyle(styles, font.weight());
  font.setStyleName(upright.isEmpty() ? QFontDatabase::styleString(font) : upright);
  auto dialog = std::make_unique<QFontDialog>(parent);
  dialog->setOption(QFontDialog::DontUseNativeDialog);
  dialog->setCurrentFont(font);
  return dialog;
}

FontChoice FontDialogAnswer(const FontChoice& initial, const QFont& chosen) {
  const bool sameFamily = chosen.family().compare(InstalledFamily(initial.name), Qt::CaseInsensitive) == 0;
  return FontChoice{sameFamily ? initial.name : chosen.family().toStdString(), chosen.pointSizeF(), chosen.bold()};
}

std::optional<FontChoice> QtDialogs::FontDialog(const FontChoice& initial) {
  if (!CanShowWidgets("font dialog", initial.name)) return std::nullopt;
  std::unique_ptr<QFontDialog> dialog = MakeFontDialog(initial, Owner());
  if (ExecWhileOwned(dialog) != QDialog::Accepted) return std::nullopt;
  return FontDialogAnswer(initial, dialog->selectedFont());
}

bool QtDialogs::PrinterSetup() {
  // Without print support there is no printer to set up: nothing changes, as after Cancel.
  const PrintSupport* support = PrintSupportModule();
  if (support == nullptr) {
    std::fprintf(stderr, "printer set-up (no print support): %s\n", PrintSupportModulePath().c_str());
    return false;
  }
  // The printer is made only once a dialog can show: it needs the application object.
  if (!CanShowWidgets("printer set-up", {})) return false;
  const ModalLoop loop;
  return support->pageSetupDialog(*Printer(), Owner());
}

bool QtDialogs::ShowPrintDialog(const std::string& title) {
  // Without print support there is nothing to choose; the print goes on and fails where it first
  // needs the printer, and the caller reports that as for a printer that refuses to start. Answering
  // Cancel would make the print vanish without a word.
  const PrintSupport* support = PrintSupportModule();
  if (support == nullptr) {
    std::fprintf(stderr, "print dialog (no print support): %s: %s\n", PrintSupportModulePath().c_str(), title.c_str());
    return true;
  }
  if (!CanShowWidgets("print dialog", title)) return false;
  const ModalLoop loop;
  return support->printDialog(*Printer(), Owner(), QString::fromStdString(title));
}

}  // namespace q5::ui
