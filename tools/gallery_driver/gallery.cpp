// The gallery: starts the program as Q5KORU starts it (its command line, its program folder from
// Q5KORU_HOME, COM1 from Q5KORU_COM1), then opens each window in turn as a user's clicks would and
// writes a PNG of each into the output folder. Dialogs that run a modal loop are pictured while they
// show and then closed; windows and panels that stand beside the main window are pictured with it.
//
//   q5_gallery <output folder> [program arguments...]
//
// The main window keeps its first size. The font set-up is the environment's (QT_FONT_DPI,
// FONTCONFIG_FILE), as tools/gallery sets it for each set. File dialogs answer a small coefficient
// file (iron and chromium) written beside the pictures for "Select Coef" and removed at the end. Prints one line per
// picture; exits 1 when a window could not be reached.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "main_window/qv_pilot.h"
#include "main_window/startup.h"
#include "platform/ui/modal_form.h"
#include "platform/ui/qt_dialogs.h"
#include "tests/support/cfz_fixture.h"

namespace {

QString gOutput;
std::string gCoefficients;
int gFailures = 0;

// The file dialog answers the coefficient file; every other dialog is the toolkit's own.
class GalleryDialogs : public q5::ui::QtDialogs {
 public:
  std::string FileDialog(const q5::ui::FileDialogRequest&) override { return gCoefficients; }
};

void Save(QWidget& widget, const QString& name) {
  QApplication::processEvents();
  const QString path = gOutput + "/" + name + ".png";
  if (widget.grab().save(path)) {
    std::printf("%s\n", path.toLocal8Bit().constData());
  } else {
    std::fprintf(stderr, "gallery: could not write %s\n", path.toLocal8Bit().constData());
    ++gFailures;
  }
}

q5::app::QvPilot* MainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* form = qobject_cast<q5::app::QvPilot*>(w)) return form;
  }
  return nullptr;
}

QWidget* Shown(const char* name) {
  for (QWidget* w : QApplication::allWidgets()) {
    if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
  }
  return nullptr;
}

// While a command runs, every window that comes up modal is pictured (named by its objectName, else
// by the item that opened it) and closed: a form of the program hidden, a dialog rejected.
class ModalPictures {
 public:
  explicit ModalPictures(QString prefix) : prefix_(std::move(prefix)) {
    poll_.setInterval(100);
    QObject::connect(&poll_, &QTimer::timeout, [this] { Take(); });
    poll_.start();
  }
  int taken() const { return taken_; }

 private:
  void Take() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == last_) return;
    last_ = modal;
    const QString name = modal->objectName().isEmpty() ? prefix_ + "_box" : modal->objectName();
    Save(*modal, name + (taken_ > 0 && modal->objectName().isEmpty() ? QString::number(taken_) : QString()));
    ++taken_;
    // The evaluation's options answered as the README's first try answers them, so that its lists
    // and status bar show results.
    if (modal->objectName() == QLatin1String("frmQUM")) {
      for (const char* name : {"chkQUM(0)", "chkQUM(1)", "chkQUM(2)"}) {
        if (auto* box = modal->findChild<QAbstractButton*>(name); box != nullptr && !box->isChecked()) box->click();
      }
      if (auto* ok = modal->findChild<QAbstractButton*>("cmdOK")) {
        last_ = nullptr;
        ok->click();
        return;
      }
    }
    if (auto* form = qobject_cast<q5::ui::ModalForm*>(modal)) {
      form->hide();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
    last_ = nullptr;
  }

  QString prefix_;
  QTimer poll_;
  QWidget* last_ = nullptr;
  int taken_ = 0;
};

void Trigger(q5::app::QvPilot& form, const char* item) {
  QAction* action = form.Menus().Action(item);
  if (action == nullptr) {
    std::fprintf(stderr, "gallery: no menu item %s\n", item);
    ++gFailures;
    return;
  }
  action->trigger();
  QApplication::processEvents();
}

// One item whose window comes up modal; at least one picture expected.
void Modal(q5::app::QvPilot& form, const char* item) {
  ModalPictures pictures(item);
  Trigger(form, item);
  if (pictures.taken() == 0) {
    std::fprintf(stderr, "gallery: %s showed no window\n", item);
    ++gFailures;
  }
}

// One item whose window or panel stands beside the main window: pictured on its own and with the
// main window, then closed by the same item or the given close.
void Beside(q5::app::QvPilot& form, const char* item, const char* window, const std::function<void()>& close) {
  Trigger(form, item);
  QWidget* shown = Shown(window);
  if (shown == nullptr) {
    std::fprintf(stderr, "gallery: %s did not show %s\n", item, window);
    ++gFailures;
    return;
  }
  Save(*shown, window);
  // A panel inside the main window shows with it; beside a window of its own the main window shows
  // what that window changes there (its scale, its status bar).
  Save(form, QString(shown->isWindow() ? "QvPilot_during_" : "QvPilot_with_") + window);
  close();
  QApplication::processEvents();
}

void TypeInto(QWidget& box, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&box, &press);
  }
}

void Walk() {
  q5::app::QvPilot* form = MainWindow();
  if (form == nullptr) {
    std::fprintf(stderr, "gallery: the main window did not open\n");
    std::remove(gCoefficients.c_str());
    std::_Exit(1);
  }
  static GalleryDialogs dialogs;
  q5::ui::SetDialogs(&dialogs);
  QApplication::processEvents();
  Save(*form, "QvPilot");

  // Setup
  Modal(*form, "MuDisp");
  Beside(*form, "MuVisual", "EdVisl", [&] { Trigger(*form, "MuVisual"); });
  if (QWidget* w = Shown("EdVisl")) w->hide();
  Modal(*form, "M1Option");
  Modal(*form, "MnGCvnt");
  Beside(*form, "MnEnergyCal", "PdCalb", [&] {
    if (QWidget* w = Shown("PdCalb")) w->close();
  });
  Beside(*form, "MnTempCal", "FrmTempCor", [&] {
    if (QWidget* w = Shown("FrmTempCor")) w->close();
  });
  Modal(*form, "MuPPDInfo");

  // The peak identification bar and its periodic table.
  Trigger(*form, "M1PeakID");
  Save(*form, "QvPilot_with_PeakIdBar");
  form->CmdPTbl->click();
  QApplication::processEvents();
  if (QWidget* table = Shown("EdPTbl")) {
    Save(*table, "EdPTbl");
    Save(*form, "QvPilot_with_EdPTbl");
    table->hide();
  } else {
    std::fprintf(stderr, "gallery: the periodic table did not show\n");
    ++gFailures;
  }
  Trigger(*form, "M1PeakID");

  // The preview of the spectrum files beside the one shown.
  Beside(*form, "MnFile(3)", "SpcPreview", [&] {
    if (QWidget* w = Shown("SpcPreview")) w->close();
  });

  // With coefficients: the intensity table and the results.
  Trigger(*form, "MnSelectCoef");
  Modal(*form, "MuGetRoi");
  Modal(*form, "M1Conc");

  // The instrument: connected from the keyboard, the red disc with the keys pressed by the space bar;
  // the green disc keeps them.
  if (auto* image = form->findChild<QAbstractButton*>("imgNotConnected")) {
    // The keys are in the window the window system makes active; a bare X server has no manager
    // that would make it so after the dialogs closed.
    form->activateWindow();
    for (int i = 0; i < 50 && !form->isActiveWindow(); ++i) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(20);
    }
    image->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    Save(*form, "QvPilot_keys_at_the_disc");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(image, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(image, &release);
  }
  QApplication::processEvents();
  Save(*form, "QvPilot_connected");
  Modal(*form, "mnuZELTube");
  Modal(*form, "MsTimed");
  Modal(*form, "MsSeq");

  // The evaluation, unlocked by its word: its options window, its lists and second status bar.
  {
    ModalPictures pictures("TxtLab");
    TypeInto(*form->TxtLab, "QRT7");
  }
  QApplication::processEvents();
  Save(*form, "QvPilot_evaluation");
  Trigger(*form, "M1Intensities");
  Trigger(*form, "M1Samples");
  Save(*form, "QvPilot_evaluation_lists");
  Trigger(*form, "M1Intensities");
  Trigger(*form, "M1Samples");

  Modal(*form, "MnAbout");

  // The coefficient file was the file dialogs' answer only: no picture.
  std::remove(gCoefficients.c_str());
  std::fflush(stdout);
  std::_Exit(gFailures == 0 ? 0 : 1);
}

void ScheduleWalk() {
  QTimer::singleShot(1000, [] { Walk(); });
}

}  // namespace

// Runs as the program's application object is made: the walk starts once its window loop runs.
Q_COREAPP_STARTUP_FUNCTION(ScheduleWalk)

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: q5_gallery <output folder> [program arguments]\n");
    return 2;
  }
  gOutput = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(gOutput);
  gCoefficients = std::string(argv[1]) + "/gallery.cfz";
  q5::test::cfz::Write(q5::test::cfz::TwoElements(152), gCoefficients);
  // The program as started by its own name, with the rest of the command line.
  std::vector<char*> programArgv;
  static char programName[] = "Q5KORU";
  programArgv.push_back(programName);
  for (int i = 2; i < argc; ++i) programArgv.push_back(argv[i]);
  programArgv.push_back(nullptr);
  return q5::app::Main(static_cast<int>(programArgv.size()) - 1, programArgv.data());
}
