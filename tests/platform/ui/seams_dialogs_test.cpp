// The dialog seam: what the Qt boxes show and answer, the scripted boxes of the tests, and the
// libraries' boxes routed to both.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <utility>

#include "platform/ui/dialogs.h"
#include "platform/ui/library_boxes.h"
#include "platform/ui/modal_form.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/win32/clock.h"
#include "platform/win32/event_level.h"
#include "platform/win32/message_box.h"
#include "tests/support/qt_app_test.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_dir.h"

namespace q5::ui {
namespace {

// The patterns Qt takes from a name filter: the blank-separated words of its last parentheses.
QStringList PatternsOf(const QString& nameFilter) {
  static const QRegularExpression tail(QStringLiteral("\\(([^()]*)\\)$"));
  const auto match = tail.match(nameFilter);
  return match.hasMatch() ? match.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts) : QStringList();
}

bool AnyPatternMatches(const QStringList& patterns, const QString& name) {
  for (const QString& pattern : patterns) {
    // Case-sensitive on purpose: the file system is, so the pattern itself must cover every case.
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern));
    if (re.match(name).hasMatch()) return true;
  }
  return false;
}

TEST(SeamsFilter, ConvertsEachEntryToANameFilter) {
  struct Case {
    std::string vb;
    QStringList qt;
  };
  const Case cases[] = {
      {"", {}},
      {"PDZ data (*.pdz)|*.pdz", {"PDZ data (*.pdz) (*.[pP][dD][zZ])"}},
      {"Spectra|*.pdz;*.cfz|All Files (*.*)|*.*", {"Spectra (*.[pP][dD][zZ] *.[cC][fF][zZ])", "All Files (*.*) (*)"}},
      {"Waves| *.wav ; *.WAV ", {"Waves (*.[wW][aA][vV] *.[wW][aA][vV])"}},
      {"|*.txt", {"*.txt (*.[tT][xX][tT])"}},
      {"Runs|run_1?.d01", {"Runs ([rR][uU][nN]_1?.[dD]01)"}},
      // An entry without patterns offers nothing to pick; it is dropped, not shown empty.
      {"Text|*.txt|Dangling", {"Text (*.[tT][xX][tT])"}},
      {"Empty||Text|*.txt", {"Text (*.[tT][xX][tT])"}},
  };
  for (const Case& c : cases) EXPECT_EQ(QtNameFilters(c.vb), c.qt) << c.vb;
}

TEST(SeamsFilter, PatternsMatchNamesInAnyCase) {
  struct Case {
    std::string filter;
    QString name;
    bool shown;
  };
  // clang-format off
  const Case cases[] = {
      {"PDZ (*.pdz)|*.pdz", "x.pdz", true},      {"PDZ (*.pdz)|*.pdz", "X.PDZ", true},
      {"PDZ (*.pdz)|*.pdz", "x.Pdz", true},      {"PDZ (*.pdz)|*.pdz", "x.pdzz", false},
      {"PDZ (*.pdz)|*.pdz", "x.cfz", false},     {"PDZ (*.pdz)|*.pdz", "pdz", false},
      {"A|*.pdz;*.cfz", "y.CFZ", true},          {"All (*.*)|*.*", "README", true},
      {"All (*.*)|*.*", "a.b", true},            {"Runs|run?.d01", "RUN7.D01", true},
      {"Runs|run?.d01", "run77.d01", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    const QStringList filters = QtNameFilters(c.filter);
    ASSERT_EQ(filters.size(), 1) << c.filter;
    EXPECT_EQ(AnyPatternMatches(PatternsOf(filters[0]), c.name), c.shown) << c.filter << " / " << c.name.toStdString();
  }
}

TEST(SeamsAnswers, StandardButtonsMapToTheProgramsAnswers) {
  const std::pair<QMessageBox::StandardButton, int> cases[] = {
      {QMessageBox::Ok, kVbOk},       {QMessageBox::Cancel, kVbCancel}, {QMessageBox::Abort, kVbAbort},
      {QMessageBox::Retry, kVbRetry}, {QMessageBox::Ignore, kVbIgnore}, {QMessageBox::Yes, kVbYes},
      {QMessageBox::No, kVbNo},       {QMessageBox::NoButton, 0},       {QMessageBox::Save, 0},
  };
  for (const auto& [button, answer] : cases) EXPECT_EQ(VbAnswer(button), answer) << button;
}

TEST(SeamsAnswers, SafeAnswerBacksOutOfEachButtonSet) {
  const std::pair<int, int> cases[] = {
      {kVbOkOnly, kVbOk},
      {kVbOkCancel | kVbQuestion, kVbCancel},
      {kVbAbortRetryIgnore | kVbDefaultButton2, kVbAbort},
      {kVbYesNoCancel, kVbCancel},
      {kVbYesNo | kVbCritical, kVbNo},
      {kVbRetryCancel, kVbCancel},
  };
  for (const auto& [flags, answer] : cases) EXPECT_EQ(SafeAnswer(flags), answer) << flags;
}

// Without an application object the Qt boxes cannot exist: they back out instead of crashing.
TEST(SeamsQtDialogs, BackOutWithoutAnApplication) {
  ::unsetenv("Q5KORU_UNSCRIPTED_BOX");  // this test asks for boxes on purpose
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  QtDialogs dialogs;
  EXPECT_EQ(dialogs.MsgBox("Port is busy.", kVbYesNo), kVbNo);
  EXPECT_EQ(dialogs.InputBoxOrCancel("Name?"), std::nullopt);
  EXPECT_EQ(dialogs.FileDialog({}), "");
  EXPECT_EQ(dialogs.ColorDialog(0), std::nullopt);
  EXPECT_FALSE(dialogs.PrintDialog());
}

// An application on a platform on which dialogs open, without a screen; boxes opened on purpose.
class MinimalApplication {
 public:
  MinimalApplication() : app_(argc_, argv_) {}

 private:
  static bool Prepared() {
    ::unsetenv("Q5KORU_UNSCRIPTED_BOX");
    qputenv("QT_QPA_PLATFORM", "minimal");
    return true;
  }
  [[maybe_unused]] bool prepared_ = Prepared();
  int argc_ = 1;
  char name_[7] = "q5test";
  char* argv_[2] = {name_, nullptr};
  QApplication app_;
};

// A dialog is owned by the window it opens over. `open` opens one over a window that ends while it
// is open (a form unloaded by code, a window closed through the accessibility interface, which
// ignores modality): the dialog was over that window, and the window is gone.
void EndTheWindowWhileOpen(const std::function<void()>& open) {
  auto* window = new QWidget;
  window->show();
  QApplication::setActiveWindow(window);
  ASSERT_EQ(QApplication::activeWindow(), window);
  const QPointer<QWidget> windowAlive(window);
  bool dialogOverWindow = false;
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    dialogOverWindow = dialog != nullptr && dialog->parentWidget() == window;
    delete window;
    // Should the dialog have outlived its window, it is closed here so that the test ends.
    if (QWidget* left = QApplication::activeModalWidget()) left->close();
  });
  open();
  EXPECT_TRUE(dialogOverWindow);
  EXPECT_TRUE(windowAlive.isNull());
}

// The box goes with its window and answers as a box backed out of.
TEST(SeamsQtDialogs, ABoxWhoseWindowEndsWhileItIsOpenBacksOut) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  MinimalApplication app;
  EndTheWindowWhileOpen([] { EXPECT_EQ(QtDialogs().MsgBox("Save the changes?", kVbYesNoCancel), kVbCancel); });
}

// The input box, the file dialog and the font dialog go with their window as the box does, and
// answer as cancelled.
TEST(SeamsQtDialogs, ADialogWhoseWindowEndsWhileItIsOpenIsCancelled) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  MinimalApplication app;
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"input box", [] { EXPECT_EQ(QtDialogs().InputBoxOrCancel("Name?"), std::nullopt); }},
      {"file dialog", [] { EXPECT_EQ(QtDialogs().FileDialog({.title = "Open"}), ""); }},
      {"font dialog", [] { EXPECT_EQ(QtDialogs().FontDialog({.name = "MS Sans Serif", .size = 8.25}), std::nullopt); }},
  };
  for (const auto& [what, open] : cases) {
    SCOPED_TRACE(what);
    EndTheWindowWhileOpen(open);
  }
}

// Every modal loop lets its events run a level deeper than its opener, as a port call's DoEvents
// does: work begun in the loop and boxes opened from it are told from what opened the loop.
TEST(SeamsQtDialogs, EachModalLoopRunsItsEventsALevelDeeper) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  MinimalApplication app;
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"message box", [] { QtDialogs().MsgBox("Port is busy."); }},
      {"input box", [] { QtDialogs().InputBoxOrCancel("Name?"); }},
      {"file dialog", [] { QtDialogs().FileDialog({.title = "Open"}); }},
      {"colour dialog", [] { QtDialogs().ColorDialog(0x0000FF); }},
      {"font dialog", [] { QtDialogs().FontDialog({.name = "MS Sans Serif", .size = 8.25}); }},
      {"printer set-up", [] { QtDialogs().PrinterSetup(); }},
      {"print dialog", [] { QtDialogs().PrintDialog("Print"); }},
      {"modal form",
       [] {
         ModalForm form;
         form.ShowModal(nullptr);
       }},
  };
  for (const auto& [what, open] : cases) {
    SCOPED_TRACE(what);
    std::optional<int> levelInside;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&levelInside] {
      QWidget* shown = QApplication::activeModalWidget();
      if (shown == nullptr || levelInside) return;
      levelInside = win32::EventLevel();
      shown->hide();
    });
    watch.start();
    open();
    watch.stop();
    EXPECT_EQ(levelInside, 1);
    EXPECT_EQ(win32::EventLevel(), 0);
  }
}

// Installs a box yield for one test and takes it away after.
class InstalledYield {
 public:
  explicit InstalledYield(BoxYield yield) : before_(SetBoxYield(std::move(yield))) {}
  ~InstalledYield() { SetBoxYield(std::move(before_)); }
  InstalledYield(const InstalledYield&) = delete;
  InstalledYield& operator=(const InstalledYield&) = delete;

 private:
  BoxYield before_;
};

// Ends a box still open after `ms`, so that a box that fails to close fails the test, not hangs it.
class OpenBoxGuard {
 public:
  explicit OpenBoxGuard(int ms) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (QWidget* left = QApplication::activeModalWidget()) {
        fired_ = true;
        left->close();
      }
    });
    timer_.start(ms);
  }
  bool fired() const { return fired_; }

 private:
  QTimer timer_;
  bool fired_ = false;
};

// A box raised by unattended work, open when the yield comes due, closes at the next poll, answers as
// backed out of, and the yield hears its title and text once, after it closed.
TEST(SeamsBoxYield, AnOpenBoxGivesWayAtTheFirstPollOnceDue) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  MinimalApplication app;
  struct Case {
    int flags;
    std::string title;
    int backedOut;
    std::string titleHeard;
  };
  const Case cases[] = {
      {kVbAbortRetryIgnore | kVbCritical, "Port error", kVbAbort, "Port error"},
      {kVbOkOnly | kVbExclamation, "", kVbOk, kProgramTitle},
      {kVbYesNo | kVbQuestion | kVbDefaultButton1, "Instrument", kVbNo, "Instrument"},
      {kVbOkCancel | kVbDefaultButton1, "Save", kVbCancel, "Save"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    bool dueNow = false;
    int asksWhileNotDue = 0;
    int asksOnceDue = 0;
    std::vector<std::pair<std::string, std::string>> heard;
    bool boxShownWhenHeard = true;
    InstalledYield yield({.due =
                              [&] {
                                ++(dueNow ? asksOnceDue : asksWhileNotDue);
                                return dueNow;
                              },
                          .yielded =
                              [&](const std::string& title, const std::string& prompt) {
                                boxShownWhenHeard = QApplication::activeModalWidget() != nullptr;
                                heard.emplace_back(title, prompt);
                              }});
    // Due after the first poll has found the box open and the yield not due.
    bool openWhenDue = false;
    QTimer::singleShot(kBoxYieldPollMs + kBoxYieldPollMs / 2, [&] {
      openWhenDue = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
      dueNow = true;
    });
    OpenBoxGuard guard(20 * kBoxYieldPollMs);
    const UnattendedWork work;
    EXPECT_EQ(QtDialogs().MsgBox("The instrument could not be found.", c.flags, c.title), c.backedOut);
    EXPECT_FALSE(guard.fired());
    EXPECT_TRUE(openWhenDue);
    EXPECT_GE(asksWhileNotDue, 1);
    EXPECT_EQ(asksOnceDue, 1);
    EXPECT_EQ(heard,
              (std::vector<std::pair<std::string, std::string>>{{c.titleHeard, "The instrument could not be found."}}));
    EXPECT_FALSE(boxShownWhenHeard);
  }
}

// Without a yield, or with one never due, a box of unattended work stays until the person answers it.
TEST(SeamsBoxYield, ABoxStaysWhileNoYieldIsDue) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  MinimalApplication app;
  for (const bool installed : {false, true}) {
    SCOPED_TRACE(installed ? "a yield never due" : "no yield");
    int asks = 0;
    int heard = 0;
    std::optional<InstalledYield> yield;
    if (installed) {
      yield.emplace(BoxYield{.due =
                                 [&asks] {
                                   ++asks;
                                   return false;
                                 },
                             .yielded = [&heard](const std::string&, const std::string&) { ++heard; }});
    }
    // The person presses Retry after a few polls.
    QTimer::singleShot(3 * kBoxYieldPollMs + kBoxYieldPollMs / 2, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        box->button(QMessageBox::Retry)->click();
    });
    OpenBoxGuard guard(20 * kBoxYieldPollMs);
    const UnattendedWork work;
    EXPECT_EQ(QtDialogs().MsgBox("Port error", kVbAbortRetryIgnore), kVbRetry);
    EXPECT_FALSE(guard.fired());
    EXPECT_GE(asks, installed ? 3 : 0);
    EXPECT_EQ(heard, 0);
  }
}

// A box a person opened never gives way, though the yield is due the whole time: not when nothing
// else runs, nor when unattended work runs in the box's loop (a poll tick of a run under way) and
// is in progress at the yield's polls.
TEST(SeamsBoxYield, APersonsBoxNeverGivesWay) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  MinimalApplication app;
  for (const bool workInItsLoop : {false, true}) {
    SCOPED_TRACE(workInItsLoop ? "work in its loop" : "nothing else");
    int heard = 0;
    InstalledYield yield(
        {.due = [] { return true; }, .yielded = [&heard](const std::string&, const std::string&) { ++heard; }});
    // Work that holds on across several of the box's polls, letting events run as a port call does.
    QTimer tick;
    tick.setInterval(kBoxYieldPollMs / 3);
    int ticks = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      ++ticks;
      const UnattendedWork work;
      QElapsedTimer held;
      held.start();
      while (held.elapsed() < kBoxYieldPollMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    });
    if (workInItsLoop) tick.start();
    QTimer::singleShot(6 * kBoxYieldPollMs, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        box->button(QMessageBox::Yes)->click();
    });
    OpenBoxGuard guard(20 * kBoxYieldPollMs);
    EXPECT_EQ(QtDialogs().MsgBox("Replace File?", kVbYesNo), kVbYes);
    tick.stop();
    EXPECT_FALSE(guard.fired());
    EXPECT_EQ(heard, 0);
    if (workInItsLoop) EXPECT_GE(ticks, 3);
  }
}

class SeamsQtBoxes : public test::QtAppTest {};

// Nobody sees a box on the offscreen platform: it backs out at once rather than wait for ever.
TEST_F(SeamsQtBoxes, BackOutOnTheOffscreenPlatform) {
  ::unsetenv("Q5KORU_UNSCRIPTED_BOX");
  ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
  QtDialogs dialogs;
  EXPECT_EQ(dialogs.MsgBox("Port is busy.", kVbRetryCancel), kVbCancel);
  EXPECT_EQ(dialogs.InputBoxOrCancel("Name?"), std::nullopt);
  EXPECT_FALSE(dialogs.PrinterSetup());
}

// In the test launcher's environment an unscripted box ends the test.
TEST_F(SeamsQtBoxes, UnscriptedBoxFailsATest) {
  ::setenv("Q5KORU_UNSCRIPTED_BOX", "fail", 1);
  QtDialogs dialogs;
  EXPECT_DEATH(dialogs.MsgBox("Port is busy."), "nobody scripted");
}

TEST_F(SeamsQtBoxes, MessageBoxShowsTheButtonsIconAndDefaultAsked) {
  using B = QMessageBox;
  struct Case {
    int flags;
    B::StandardButtons buttons;
    B::Icon icon;
    B::StandardButton defaultButton;
    B::StandardButton escapeButton;
  };
  const Case cases[] = {
      {kVbOkOnly, B::Ok, B::NoIcon, B::Ok, B::Ok},
      {kVbOkCancel | kVbQuestion, B::Ok | B::Cancel, B::Question, B::Ok, B::Cancel},
      {kVbAbortRetryIgnore | kVbCritical | kVbDefaultButton2, B::Abort | B::Retry | B::Ignore, B::Critical, B::Retry,
       B::Abort},
      {kVbYesNoCancel | kVbExclamation | kVbDefaultButton3, B::Yes | B::No | B::Cancel, B::Warning, B::Cancel,
       B::Cancel},
      {kVbYesNo | kVbInformation | kVbDefaultButton2, B::Yes | B::No, B::Information, B::No, B::No},
      {kVbRetryCancel | kVbCritical, B::Retry | B::Cancel, B::Critical, B::Retry, B::Cancel},
      // A third default button on a two-button box falls back to the first.
      {kVbYesNo | kVbDefaultButton3, B::Yes | B::No, B::NoIcon, B::Yes, B::No},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    const auto box = MakeMessageBox("text", c.flags, "Title");
    EXPECT_EQ(box->standardButtons(), c.buttons);
    EXPECT_EQ(box->icon(), c.icon);
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->standardButton(box->defaultButton()), c.defaultButton);
    ASSERT_NE(box->escapeButton(), nullptr);
    EXPECT_EQ(box->standardButton(box->escapeButton()), c.escapeButton);
  }
}

TEST_F(SeamsQtBoxes, MessageBoxTextIsPlainWithLineBreaks) {
  const auto box = MakeMessageBox("File <none>.pdz\r\nnot found.\rRetry?", kVbOkOnly, "Read File");
  EXPECT_EQ(box->windowTitle(), "Read File");
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  EXPECT_EQ(box->text(), "File <none>.pdz\nnot found.\nRetry?");
}

TEST_F(SeamsQtBoxes, InputDialogStartsWithTheDefaultText) {
  const auto dialog = MakeInputDialog("Sample name:", "Save", "S-01");
  EXPECT_EQ(dialog->windowTitle(), "Save");
  EXPECT_EQ(dialog->labelText(), "Sample name:");
  EXPECT_EQ(dialog->textValue(), "S-01");
  EXPECT_EQ(dialog->inputMode(), QInputDialog::TextInput);
}

TEST_F(SeamsQtBoxes, FileDialogFollowsTheRequest) {
  test::TempDir dir;
  FileDialogRequest save;
  save.mode = FileDialogMode::kSave;
  save.title = "Save File";
  save.filter = "PDZ data (*.pdz)|*.pdz|All (*.*)|*.*";
  save.filterIndex = 2;
  save.initialDir = dir.path().string();
  save.fileName = "run1.pdz";
  const auto saving = MakeFileDialog(save);
  EXPECT_EQ(saving->windowTitle(), "Save File");
  EXPECT_EQ(saving->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(saving->fileMode(), QFileDialog::AnyFile);
  // The program asks about overwriting itself; a second question from the dialog would be one too many.
  EXPECT_TRUE(saving->testOption(QFileDialog::DontConfirmOverwrite));
  EXPECT_TRUE(saving->testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(saving->nameFilters(), QtNameFilters(save.filter));
  // The user sees the entry's own description, without the patterns made for the file system.
  EXPECT_EQ(saving->selectedNameFilter(), "All (*.*)");
  EXPECT_EQ(saving->directory().absolutePath().toStdString(), dir.path().string());

  FileDialogRequest open;
  open.title = "Read File";
  open.filter = save.filter;
  open.filterIndex = 7;  // beyond the entries: the first is shown
  open.flags = kCdlOfnFileMustExist;
  const auto opening = MakeFileDialog(open);
  EXPECT_EQ(opening->acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(opening->selectedNameFilter(), "PDZ data (*.pdz)");
}

// Opening checks the chosen name as the program finds files, whatever the case of its last part;
// a name no file has in any case is refused inside the dialog.
TEST_F(SeamsQtBoxes, OpenFindsTheFileWhateverTheCaseOfItsName) {
  test::TempDir dir;
  std::ofstream(dir.file("saveas1.pdz")) << "x";
  FileDialogRequest open;
  open.title = "Read File";
  open.filter = "PDZ data (*.pdz)|*.pdz";
  open.initialDir = dir.path().string();
  open.flags = kCdlOfnFileMustExist;
  const struct {
    const char* typed;
    bool accepted;
    std::string answer;
  } kCases[] = {
      {"SAVEAS1.PDZ", true, dir.file("saveas1.pdz")},
      {"saveas1.pdz", true, dir.file("saveas1.pdz")},
      {"SaveAs1.Pdz", true, dir.file("saveas1.pdz")},
      {"saveas2.pdz", false, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    const auto dialog = MakeFileDialog(open);
    dialog->selectFile(QString::fromStdString(dir.file(c.typed)));
    QString refusal;
    int refusalLevel = -1;
    // A refusal is a box over the dialog, a modal loop of its own: read it and close it.
    QTimer::singleShot(0, [&refusal, &refusalLevel] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        refusal = box->text();
        refusalLevel = win32::EventLevel();
        box->close();
      }
    });
    // The user's OK: the dialog's own accept, as its button runs it.
    QMetaObject::invokeMethod(dialog.get(), "accept", Qt::DirectConnection);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->result() == QDialog::Accepted, c.accepted);
    if (c.accepted) {
      EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
      EXPECT_EQ(ChosenFile(*dialog, open), c.answer);
    } else {
      EXPECT_TRUE(refusal.contains("File not found")) << refusal.toStdString();
      EXPECT_EQ(refusalLevel, 1);
    }
  }
}

// A bare name saved takes the extension of the filter entry chosen; a name with an extension, or an
// entry without one extension, keeps the name as typed.
TEST_F(SeamsQtBoxes, SaveAddsTheChosenFiltersExtensionToABareName) {
  test::TempDir dir;
  FileDialogRequest save;
  save.mode = FileDialogMode::kSave;
  save.title = "Save File";
  save.filter = "PDZ data (*.pdz)|*.pdz|CSV results (*.csv)|*.CSV;*.txt|All (*.*)|*.*";
  save.initialDir = dir.path().string();
  const struct {
    const char* typed;
    int entry;
    const char* saved;
  } kCases[] = {
      {"saveas1", 1, "saveas1.pdz"}, {"saveas1", 2, "saveas1.CSV"},   {"saveas1", 3, "saveas1"},
      {"run.csv", 1, "run.csv"},     {"run.01.pdz", 1, "run.01.pdz"}, {"my run", 1, "my run.pdz"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.typed) + " with entry " + std::to_string(c.entry));
    save.filterIndex = c.entry;
    const auto dialog = MakeFileDialog(save);
    dialog->selectFile(QString::fromStdString(dir.file(c.typed)));
    EXPECT_EQ(ChosenFile(*dialog, save), dir.file(c.saved));
  }
}

// The dialog itself lists the files of every case: the filter survives Qt's own parsing.
TEST_F(SeamsQtBoxes, FileDialogListsUpperCaseNames) {
  test::TempDir dir;
  for (const char* name : {"a.pdz", "B.PDZ", "c.Pdz", "d.cfz", "e.pdz.bak"}) std::ofstream(dir.file(name)) << "x";
  FileDialogRequest request;
  request.filter = "PDZ data (*.pdz)|*.pdz";
  request.initialDir = dir.path().string();
  const auto dialog = MakeFileDialog(request);
  auto* model = dialog->findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  const QModelIndex folder = model->index(QString::fromStdString(dir.path().string()));
  bool loaded = false;
  QObject::connect(model, &QFileSystemModel::directoryLoaded, [&loaded] { loaded = true; });
  QElapsedTimer waited;
  waited.start();
  while (!loaded && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_TRUE(loaded);
  // The rows of a loaded folder arrive through queued updates: all five files as rows when the
  // filter shows rejected files disabled, the three it accepts when it hides the others.
  const int rows = model->nameFilterDisables() ? 5 : 3;
  waited.restart();
  while (model->rowCount(folder) < rows && waited.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  ASSERT_EQ(model->rowCount(folder), rows);
  std::set<std::string> offered;
  for (int row = 0; row < model->rowCount(folder); ++row) {
    const QModelIndex item = model->index(row, 0, folder);
    // A file the filter rejects is either hidden or shown disabled.
    if (model->flags(item) & Qt::ItemIsEnabled) offered.insert(model->fileName(item).toStdString());
  }
  EXPECT_EQ(offered, (std::set<std::string>{"a.pdz", "B.PDZ", "c.Pdz"}));
}

// --- the scripted dialogs ---

class SeamsScripted : public ::testing::Test {
 protected:
  SeamsScripted() {
    dialogs.SetFailureHook([this](const std::string& message) { heard.push_back(message); });
  }
  ScriptedDialogs dialogs;
  std::vector<std::string> heard;
};

TEST_F(SeamsScripted, AnswersTheExpectedBoxesInOrderAndRecordsThem) {
  dialogs.ExpectMsgBox("Overwrite run1.pdz?", kVbNo).WithTitle("Save File").WithFlags(kVbYesNo | kVbQuestion);
  dialogs.ExpectInputBox(TextMatch::Containing("sample"), "S-01");
  dialogs.ExpectFileDialog("Read File", "/data/run1.pdz");
  dialogs.ExpectColorDialog(0x00FF00);
  dialogs.ExpectFontDialog(FontChoice{"Arial", 12, true});
  dialogs.ExpectPrinterSetup(false);
  dialogs.ExpectPrintDialog(true);

  EXPECT_EQ(dialogs.MsgBox("Overwrite run1.pdz?", kVbYesNo | kVbQuestion, "Save File"), kVbNo);
  EXPECT_EQ(dialogs.InputBox("Name of the sample:", "", "x"), "S-01");
  FileDialogRequest request;
  request.title = "Read File";
  request.filter = "PDZ data (*.pdz)|*.pdz";
  EXPECT_EQ(dialogs.FileDialog(request), "/data/run1.pdz");
  EXPECT_EQ(dialogs.ColorDialog(0x0000FF), 0x00FF00);
  EXPECT_EQ(dialogs.FontDialog({"Courier", 8, false}), (FontChoice{"Arial", 12, true}));
  EXPECT_FALSE(dialogs.PrinterSetup());
  EXPECT_TRUE(dialogs.PrintDialog());

  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(dialogs.pending().empty());
  const auto& calls = dialogs.calls();
  ASSERT_EQ(calls.size(), 7u);
  // An empty title is the program's title, as the user sees it.
  EXPECT_EQ(calls[1].title, "Q5KORU");
  EXPECT_EQ(calls[1].defaultText, "x");
  EXPECT_EQ(calls[2].file.filter, "PDZ data (*.pdz)|*.pdz");
  EXPECT_EQ(calls[3].color, 0x0000FF);
  EXPECT_EQ(calls[4].font.name, "Courier");
}

TEST_F(SeamsScripted, InputBoxCancelIsEmptyButDistinguishable) {
  dialogs.ExpectInputBox(TextMatch::Any(), std::nullopt);
  dialogs.ExpectInputBox(TextMatch::Any(), std::string());
  dialogs.ExpectInputBox(TextMatch::Any(), std::nullopt);
  EXPECT_EQ(dialogs.InputBoxOrCancel("a"), std::nullopt);
  EXPECT_EQ(dialogs.InputBoxOrCancel("b"), std::string());
  EXPECT_EQ(dialogs.InputBox("c", "", "default"), "");
}

TEST_F(SeamsScripted, AnUnexpectedBoxFailsAndBacksOut) {
  // Nothing expected at all.
  EXPECT_EQ(dialogs.MsgBox("Continue?", kVbYesNo), kVbNo);
  EXPECT_EQ(dialogs.MsgBox("Retry?", kVbRetryCancel), kVbCancel);
  EXPECT_EQ(dialogs.FileDialog({}), "");
  EXPECT_EQ(dialogs.ColorDialog(5), std::nullopt);
  EXPECT_EQ(dialogs.FontDialog({}), std::nullopt);
  EXPECT_FALSE(dialogs.PrintDialog());
  ASSERT_EQ(heard.size(), 6u);
  EXPECT_NE(heard[0].find("Continue?"), std::string::npos) << heard[0];
  EXPECT_EQ(dialogs.calls().size(), 6u);
  EXPECT_EQ(dialogs.failures(), heard);
}

TEST_F(SeamsScripted, ABoxOfAnotherKindLeavesTheExpectationWaiting) {
  dialogs.ExpectFileDialog("Save File", "/tmp/a.pdz");
  EXPECT_EQ(dialogs.MsgBox("Saved.", kVbOkOnly), kVbOk);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NE(heard[0].find("file dialog"), std::string::npos) << heard[0];
  FileDialogRequest request;
  request.title = "Save File";
  EXPECT_EQ(dialogs.FileDialog(request), "/tmp/a.pdz");
  EXPECT_EQ(heard.size(), 1u);
}

TEST_F(SeamsScripted, AMismatchFailsAndAnswersTheSafeDefault) {
  struct Case {
    const char* what;
    std::function<void(ScriptedDialogs&)> expect;
    std::function<void(ScriptedDialogs&)> ask;
  };
  const Case cases[] = {
      {"other prompt", [](ScriptedDialogs& d) { d.ExpectMsgBox("Delete?", kVbYes); },
       [](ScriptedDialogs& d) { EXPECT_EQ(d.MsgBox("Delete all?", kVbYesNo), kVbNo); }},
      {"prompt part missing", [](ScriptedDialogs& d) { d.ExpectMsgBox(TextMatch::Containing("COM3"), kVbRetry); },
       [](ScriptedDialogs& d) { EXPECT_EQ(d.MsgBox("COM2 is busy", kVbRetryCancel), kVbCancel); }},
      {"other title", [](ScriptedDialogs& d) { d.ExpectMsgBox("Done.", kVbOk).WithTitle("Export"); },
       [](ScriptedDialogs& d) { EXPECT_EQ(d.MsgBox("Done.", kVbOkCancel), kVbCancel); }},
      {"other flags", [](ScriptedDialogs& d) { d.ExpectMsgBox("Done.", kVbOk).WithFlags(kVbOkOnly | kVbCritical); },
       [](ScriptedDialogs& d) { EXPECT_EQ(d.MsgBox("Done.", kVbOkOnly | kVbInformation), kVbOk); }},
      {"input prompt", [](ScriptedDialogs& d) { d.ExpectInputBox("Name:", "x"); },
       [](ScriptedDialogs& d) { EXPECT_EQ(d.InputBoxOrCancel("Title:"), std::nullopt); }},
      {"file title", [](ScriptedDialogs& d) { d.ExpectFileDialog("Read File", "/a.pdz"); },
       [](ScriptedDialogs& d) {
         FileDialogRequest request;
         request.title = "Save File";
         EXPECT_EQ(d.FileDialog(request), "");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedDialogs local;
    int failures = 0;
    local.SetFailureHook([&failures](const std::string&) { ++failures; });
    c.expect(local);
    c.ask(local);
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(local.pending().empty());  // the mismatched expectation is used up
  }
}

// A scripted box raised by unattended work, held open, moves the clock in force and pumps events as a
// real box's loop would, and gives way to the box yield at the first poll once it is due, as the Qt
// box does; a box the yield never reaches is answered as scripted once its time is over.
TEST(SeamsScriptedBoxYield, AHeldBoxGivesWayOnceTheYieldIsDue) {
  struct Case {
    const char* what;
    std::optional<std::int64_t> dueFromMs;
    int answer;
    std::int64_t closedAtMs;
    int heard;
  };
  const Case cases[] = {
      {"due after 1 s", 1000, kVbAbort, 1000, 1},
      {"due between polls", 1100, kVbAbort, 1250, 1},
      {"never due", std::nullopt, kVbRetry, 3100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    win32::VirtualClock clock;
    win32::SetClock(&clock);
    struct CountingPump final : win32::EventPump {
      void Pump() override { ++pumped; }
      int pumped = 0;
    } pump;
    win32::SetEventPump(&pump);
    std::vector<std::pair<std::string, std::string>> heard;
    InstalledYield yield({.due = [&] { return c.dueFromMs && clock.TickMs() >= *c.dueFromMs; },
                          .yielded = [&heard](const std::string& title,
                                              const std::string& prompt) { heard.emplace_back(title, prompt); }});
    ScriptedDialogs dialogs;
    dialogs.ExpectMsgBox("Port error", kVbRetry).OpenFor(std::chrono::milliseconds(3100));
    const UnattendedWork work;
    EXPECT_EQ(dialogs.MsgBox("Port error", kVbAbortRetryIgnore, "Link"), c.answer);
    EXPECT_EQ(clock.TickMs(), c.closedAtMs);
    EXPECT_EQ(pump.pumped, (c.closedAtMs + kBoxYieldPollMs - 1) / kBoxYieldPollMs);
    EXPECT_EQ(heard, (std::vector<std::pair<std::string, std::string>>(c.heard, {"Link", "Port error"})));
    EXPECT_TRUE(dialogs.failures().empty());
    win32::SetEventPump(nullptr);
    win32::SetClock(nullptr);
  }
}

// Whether a box may give way is decided as it opens, by who opened it: only a box that unattended
// work raised itself yields. A box opened by events that the work's waits let run (a person's menu
// command handled inside a port call) is the person's, and so is a box opened outside any work,
// even while work runs in its loop, as a poll tick does under a box a person opened during a run.
TEST(SeamsScriptedBoxYield, OnlyABoxRaisedByUnattendedWorkGivesWay) {
  enum class Opener { kNoWork, kWork, kEventInsideWorksWait, kNoWorkButWorkInItsLoop };
  struct Case {
    const char* what;
    Opener opener;
    bool yields;
  };
  const Case cases[] = {
      {"outside any work", Opener::kNoWork, false},
      {"by the work itself", Opener::kWork, true},
      {"by an event inside the work's wait", Opener::kEventInsideWorksWait, false},
      {"outside work, work running in its loop", Opener::kNoWorkButWorkInItsLoop, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    win32::VirtualClock clock;
    win32::SetClock(&clock);
    ScriptedDialogs dialogs;
    int answer = 0;
    const auto open = [&] { answer = dialogs.MsgBox("Replace File?", kVbYesNo, "Save As"); };
    struct HandPump final : win32::EventPump {
      void Pump() override {
        if (hand) std::exchange(hand, nullptr)();
        if (work) {
          // Work begun in the box's loop, in progress when the box asks the yield next.
          active.emplace();
          work = false;
        }
      }
      std::function<void()> hand;
      bool work = false;
      std::optional<UnattendedWork> active;
    } pump;
    win32::SetEventPump(&pump);
    int heard = 0;
    InstalledYield yield(
        {.due = [] { return true; }, .yielded = [&heard](const std::string&, const std::string&) { ++heard; }});
    dialogs.ExpectMsgBox("Replace File?", kVbYes).OpenFor(std::chrono::milliseconds(2000));
    switch (c.opener) {
      case Opener::kNoWork: open(); break;
      case Opener::kWork: {
        const UnattendedWork work;
        open();
        break;
      }
      case Opener::kEventInsideWorksWait: {
        const UnattendedWork work;
        pump.hand = open;
        win32::DoEvents();
        break;
      }
      case Opener::kNoWorkButWorkInItsLoop:
        pump.work = true;
        open();
        break;
    }
    pump.active.reset();
    EXPECT_EQ(answer, c.yields ? kVbNo : kVbYes);
    EXPECT_EQ(heard, c.yields ? 1 : 0);
    EXPECT_TRUE(dialogs.failures().empty());
    win32::SetEventPump(nullptr);
    win32::SetClock(nullptr);
  }
}

// What waits for unattended work runs once the outermost work has ended, in the order given, and at
// once when none is in force; events let run inside the work's waits know they are inside them.
TEST(SeamsUnattendedWork, WhatWaitsForTheWorkRunsAfterTheOutermostEnds) {
  struct HandPump final : win32::EventPump {
    void Pump() override {
      if (hand) std::exchange(hand, nullptr)();
    }
    std::function<void()> hand;
  } pump;
  win32::SetEventPump(&pump);
  std::vector<std::string> ran;
  EXPECT_FALSE(InsideUnattendedWait());
  AfterUnattendedWork([&] { ran.push_back("at once"); });
  EXPECT_EQ(ran, std::vector<std::string>{"at once"});
  {
    const UnattendedWork outer;
    EXPECT_TRUE(UnattendedWorkHere());
    EXPECT_FALSE(InsideUnattendedWait());
    bool insideWait = false;
    bool hereInWait = true;
    pump.hand = [&] {
      insideWait = InsideUnattendedWait();
      hereInWait = UnattendedWorkHere();
      AfterUnattendedWork([&] { ran.push_back("first"); });
    };
    win32::DoEvents();
    EXPECT_TRUE(insideWait);
    EXPECT_FALSE(hereInWait);
    {
      const UnattendedWork inner;
      AfterUnattendedWork([&] { ran.push_back("second"); });
    }
    EXPECT_EQ(ran.size(), 1u) << "the inner work's end is not the outermost";
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"at once", "first", "second"}));
  EXPECT_FALSE(UnattendedWorkHere());
  win32::SetEventPump(nullptr);
}

// A command chosen inside the waits of unattended work waits for the work begun in the loop it was
// chosen in, and runs once that work has ended; the work's own doing, and a command chosen in a
// modal loop opened inside the waits (a form that holds the work up already), run at once.
TEST(SeamsUnattendedWork, ACommandWaitsForTheWorkBegunInTheLoopItWasChosenIn) {
  struct HandPump final : win32::EventPump {
    void Pump() override {
      if (hand) std::exchange(hand, nullptr)();
    }
    std::function<void()> hand;
  } pump;
  win32::SetEventPump(&pump);
  const auto inWait = [&pump](std::function<void()> events) {
    pump.hand = std::move(events);
    win32::DoEvents();
  };
  using Log = std::vector<std::string>;
  struct Case {
    const char* what;
    std::function<void(const std::function<void()>& choose, Log& log)> around;
    bool waits;
    Log order;
  };
  const Case cases[] = {
      {"no work", [](const auto& choose, Log&) { choose(); }, false, {"action"}},
      {"the work's own doing",
       [](const auto& choose, Log& log) {
         const UnattendedWork work;
         choose();
         log.push_back("work ending");
       },
       false,
       {"action", "work ending"}},
      {"inside the work's wait",
       [&](const auto& choose, Log& log) {
         const UnattendedWork work;
         inWait(choose);
         log.push_back("work ending");
       },
       true,
       {"work ending", "action"}},
      {"inside the wait of work nested in another's wait",
       [&](const auto& choose, Log& log) {
         const UnattendedWork outer;
         inWait([&] {
           const UnattendedWork inner;
           inWait(choose);
           log.push_back("inner ending");
         });
         log.push_back("outer ending");
       },
       true,
       {"inner ending", "outer ending", "action"}},
      {"in a modal loop opened inside the work's wait",
       [&](const auto& choose, Log& log) {
         const UnattendedWork work;
         inWait([&] {
           const ModalLoop loop;
           choose();
           log.push_back("loop ending");
         });
         log.push_back("work ending");
       },
       false,
       {"action", "loop ending", "work ending"}},
      {"inside the wait of work begun in that modal loop",
       [&](const auto& choose, Log& log) {
         const UnattendedWork outer;
         inWait([&] {
           const ModalLoop loop;
           {
             const UnattendedWork inner;
             inWait(choose);
             log.push_back("inner ending");
           }
           log.push_back("loop ending");
         });
         log.push_back("outer ending");
       },
       true,
       {"inner ending", "action", "loop ending", "outer ending"}},
      {"inside the wait of work begun in a modal loop opened outside any work",
       [&](const auto& choose, Log& log) {
         const ModalLoop loop;
         const UnattendedWork work;
         inWait(choose);
         log.push_back("work ending");
       },
       true,
       {"work ending", "action"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Log log;
    std::optional<bool> waits;
    // As a command chosen then is run: kept for the work's end while it waits, else at once.
    c.around(
        [&] {
          waits = ChosenCommandWaits();
          const auto action = [&log] { log.push_back("action"); };
          if (*waits) {
            AfterUnattendedWork(action);
          } else {
            action();
          }
        },
        log);
    EXPECT_EQ(waits, c.waits);
    EXPECT_EQ(log, c.order);
    EXPECT_EQ(win32::EventLevel(), 0);
  }
  win32::SetEventPump(nullptr);
}

TEST(SeamsScriptedUi, InstallsTheScriptAndRestoresWhatWasBefore) {
  Dialogs* const before = &CurrentDialogs();
  {
    test::ScriptedUi ui;
    ui.dialogs().ExpectMsgBox("Hello", kVbOk);
    EXPECT_EQ(&CurrentDialogs(), &ui.dialogs());
    EXPECT_EQ(CurrentDialogs().MsgBox("Hello"), kVbOk);
  }
  EXPECT_EQ(&CurrentDialogs(), before);
}

TEST(SeamsScriptedUi, FailsTheTestForUnexpectedAndUnusedBoxes) {
  EXPECT_NONFATAL_FAILURE(
      {
        test::ScriptedUi ui;
        CurrentDialogs().MsgBox("Surprise!");
      },
      "Surprise!");
  EXPECT_NONFATAL_FAILURE(
      {
        test::ScriptedUi ui;
        ui.dialogs().ExpectMsgBox("Never asked", kVbOk);
      },
      "was never shown");
}

// --- the libraries' boxes ---

TEST(SeamsLibraryBoxes, LibraryBoxesAreScriptedLikeTheProgramsOwn) {
  test::ScriptedUi ui;
  ui.dialogs()
      .ExpectMsgBox("Cannot open ZELQ5LE.INI", kVbRetry)
      .WithTitle("Drevik")
      .WithFlags(kVbRetryCancel | kVbCritical);
  ui.dialogs().ExpectMsgBox("Done", kVbOk).WithTitle("Q5KORU").WithFlags(kVbOkOnly);
  // Win32 bits without a counterpart here (system modal, set foreground) are not part of the box.
  EXPECT_EQ(win32::ShowMessageBox("Cannot open ZELQ5LE.INI", "Drevik", 0x5u | 0x10u | 0x1000u | 0x10000u), 4);
  EXPECT_EQ(win32::ShowMessageBox("Done", "", win32::kMbOk), win32::kIdOk);
}

TEST(SeamsLibraryBoxes, InstallingAnswersTheHandlerItReplaces) {
  int earlier = 0;
  win32::SetMessageBoxHandler([&earlier](std::string_view, std::string_view, std::uint32_t) {
    ++earlier;
    return 2;
  });
  auto replaced = InstallLibraryBoxBridge();
  ScriptedDialogs dialogs;
  dialogs.ExpectMsgBox("x", kVbIgnore);
  SetDialogs(&dialogs);
  EXPECT_EQ(win32::ShowMessageBox("x", "t", 2), kVbIgnore);
  SetDialogs(nullptr);
  win32::SetMessageBoxHandler(std::move(replaced));
  EXPECT_EQ(win32::ShowMessageBox("y", "t", 0), 2);
  EXPECT_EQ(earlier, 1);
  win32::SetMessageBoxHandler(nullptr);
}

}  // namespace
}  // namespace q5::ui
