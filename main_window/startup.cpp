#include "main_window/startup.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "acquisition/acquisition_state.h"
#include "acquisition/connect.h"
#include "acquisition/order_notice.h"
#include "acquisition/stop.h"
#include "app_setup/settings_file.h"
#include "app_setup/startup_steps.h"
#include "file_commands/menu_commands.h"
#include "file_commands/pdz_load.h"
#include "instrument_link/data_convert.h"
#include "main_window/acquisition_commands.h"
#include "main_window/capture_about_menu.h"
#include "main_window/coef_menu.h"
#include "main_window/conversion_menu.h"
#include "main_window/display_commands.h"
#include "main_window/instrument_commands.h"
#include "main_window/menu_commands_wiring.h"
#include "main_window/peak_id_commands.h"
#include "main_window/preview_commands.h"
#include "main_window/qv_pilot.h"
#include "main_window/roi_commands.h"
#include "main_window/tube_commands.h"
#include "main_window/view_commands.h"
#include "main_window/wiring.h"
#include "platform/ui/application.h"
#include "platform/ui/fonts.h"
#include "platform/ui/form.h"
#include "platform/ui/mouse_pointer.h"
#include "platform/ui/twips.h"
#include "platform/vbrt/paths.h"
#include "platform/win32/clock.h"
#include "platform/win32/files.h"
#include "platform/win32/message_box.h"
#include "platform/win32/system.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/spectrum_utils.h"
#include "program/upper_services.h"
#include "spectrum_library/element_lines.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "spectrum_view/forms/ed_ptbl.h"
#include "spectrum_view/view_services.h"
#include "spectrum_view/zoom.h"

namespace q5::app {
using namespace q5::core;
namespace {

using setup::CommandLine_Join;
using setup::CommandLine_Parse;
using setup::CommandLine_SpectrumFile;
using setup::CommandLine_WindowState;
using setup::EndProgram;
using setup::EnergyAdjust_Init;
using setup::EnergyTable_ReadAhead;
using setup::Header_InitDefaults;
using setup::InstrumentMode_FromProgramName;
using setup::kBoxCritical;
using setup::kDefaultWindowRect;
using setup::Libraries_Check;
using setup::Settings_InitDisplayAndPort;
using setup::Settings_KeptAsFound;
using setup::Settings_Save;
using setup::Settings_SaveError;
using setup::TwipsRect;
using setup::WindowRect_Store;
using setup::WindowShowState;
using setup::WindowStateRequest;

constexpr std::int16_t kHourglass = 11;
constexpr int kMaxBaudIndex = 3;

WindowStateRequest gStartState = WindowStateRequest::Normal;

// The settings file: the settings code finds it whatever the case of its name.
std::string SettingsFilePath() { return vbrt::JoinPath(win32::ProgramFolder(), std::string(kProgramTitle) + ".Mca"); }

void StartupError(QvPilot& form) {
  win32::ShowMessageBox(
      "There was an error loading some of the required files.\r\nPlease check to see if all the required files exist.",
      "Startup error", kBoxCritical);
  bool openError = true;
  CloseShutDown(form, openError);
}

bool GainParametersRead() {
  const std::string path = vbrt::ResolveFileIgnoringCase(vbrt::JoinPath(win32::ProgramFolder(), "ZELParam.ini"));
  try {
    return Q5_QUARNEX(ReadZELParams)(path.c_str(), &gLBetaList, gGainLineTable.data()) != 0;
  } catch (const LibraryMissing&) { return false; }
}

// The window's outer rectangle in twips, as the settings keep it.
void PlaceWindow(QvPilot& form) {
  TwipsRect desktop{0, 0, 0, 0};
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableVirtualGeometry();
    desktop = TwipsRect{static_cast<int>(ui::PixelsToTwips(area.x())), static_cast<int>(ui::PixelsToTwips(area.y())),
                        static_cast<int>(ui::PixelsToTwips(area.width())),
                        static_cast<int>(ui::PixelsToTwips(area.height()))};
  }
  const TwipsRect rect =
      desktop.width > 0 ? WindowRect_Placement(desktop) : TwipsRect{gMainLeft, gMainTop, gMainWidth, gMainHeight};
  form.move(ui::TwipsToPixels(rect.left), ui::TwipsToPixels(rect.top));
  QSize size(ui::TwipsToPixels(rect.width), ui::TwipsToPixels(rect.height));
  // The default rectangle was drawn for another system's font: the first window is as large as the
  // installed font needs for its status bars and tube label, within the desktop.
  if (rect.width == kDefaultWindowRect.width && rect.height == kDefaultWindowRect.height) {
    size = form.FirstWindowSize(rect.width, rect.height);
    if (desktop.width > 0) {
      const int roomX = ui::TwipsToPixels(desktop.left + desktop.width) - form.x();
      const int roomY = ui::TwipsToPixels(desktop.top + desktop.height) - form.y();
      size = size.boundedTo(QSize(std::max(roomX, 1), std::max(roomY, 1)));
    }
  }
  form.resize(size);
}

}  // namespace

std::unique_ptr<QvPilot> MainWindow_Load(std::string_view commandLine) {
  const bool librariesReached = Libraries_Check();
  if (librariesReached) EnergyAdjust_Init();
  CommandLine_Parse(commandLine);
  auto form = std::make_unique<QvPilot>();
  Form_Initialize(*form);
  Form_Load(*form, librariesReached);
  return form;
}

void Form_Initialize(QvPilot& form) {
  form.SetMousePointer(kHourglass);
  form.mFormLoaded = false;
  acq::Form_Reset();
  files::MenuForm_Reset();
  gCR = "\r";
  gTab = "\t";
  gCrLf = "\r\n";
  gLineSeries = 0;
  gResultTableOpen = false;
  Globals_InitDefaults();
}

namespace {

// Runs a step from the event loop once the window has first been drawn on the screen (never, when
// it never is); goes with the window.
class AfterFirstExpose : public QObject {
 public:
  AfterFirstExpose(QWindow& window, std::function<void()> step) : QObject(&window), step_(std::move(step)) {
    window.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed() && step_) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, this, [this] {
        const std::function<void()> step = std::move(step_);
        deleteLater();
        step();
      });
    }
    return false;
  }

 private:
  std::function<void()> step_;
};

}  // namespace

void Form_Load(QvPilot& form, bool librariesReached) {
  // The load's refreshes lay the window out but leave the spectrum to the show, which draws it once
  // at the size the window shows in: drawn during the load, at the design size, it would be drawn
  // again as the window takes its place.
  form.HoldSpectrumDrawing(true);
  gStartState = gCmdArgs.empty() ? WindowStateRequest::Normal : CommandLine_WindowState();
  form.unloadHook = [&form](bool&) { Form_Unload(form); };
  // File > Exit unloads the main window, which ends the program through its unload.
  form.Menus().SetHandler("MnExit", [&form] { form.close(); });
  ViewCommands_Connect(form);
  RoiCommands_Connect(form);
  DisplayCommands_Connect(form);
  PreviewCommands_Connect(form);
  InstrumentCommands_Connect(form);
  PeakIdCommands_Connect(form);
  AcquisitionCommands_Connect(form);
  CaptureAboutMenu_Connect(form);
  MenuCommands_Connect(form);
  CoefMenu_Connect(form);
  ConversionMenu_Connect(form);

  // The selection is ignored by the overlay's click handler until the load has finished.
  form.comboboxOverLay->setCurrentIndex(0);

  form.SetMenuVisible("MnComm(1)", false);
  form.SetMenuVisible("M1FP", false);
  form.SetMenuVisible("MsSeq", true);
  gSeqTriggerHold = gTrigToSave = gNoSeqSuffix = gSeqAutoStart = false;
  gTrigRunState = gTrigStarted = 0;
  form.SetMenuVisible("MnComm(2)", false);
  form.SetMenuVisible("mnuZELTubeScript", false);
  gNumProcOptions = 5;
  form.SetMenuVisible("M1Qrt7", false);
  form.SetMenuVisible("M1Intensities", false);
  form.SetMenuVisible("M1Samples", false);
  form.cmdStop->setVisible(false);
  form.cmdStop->setEnabled(false);
  form.cmdStart->setVisible(false);
  form.cmdStart->setEnabled(false);
  form.imgConnected->setEnabled(false);
  form.imgConnected->setVisible(false);
  form.Menus_EnableAcquisition(false);
  for (int i = 1; i <= 5; ++i) form.SetMenuVisible("MnHelp(" + std::to_string(i) + ")", false);
  form.UpdateMenuBar_SortConc(-1);
  TubeCommands_Load(form);

  link::DataConvert_Init();

  // Without a library nothing further can be asked of it: the start-up ends here.
  if (!librariesReached || !GainParametersRead()) StartupError(form);

  gFileName = SettingsFilePath();
  Settings_InitDisplayAndPort();
  form.UpdateFPProcessSpectrum_MenuItems();

  const std::string commandFile = gCmdArgs.empty() ? std::string() : CommandLine_SpectrumFile();
  if (!commandFile.empty()) {
    // The folder of a relative name is the current one, as its existence was tested there.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(commandFile, error);
    gFileName = error ? commandFile : absolute.lexically_normal().string();
    FilePath_Split();
  }

  form.SetCursorLineColor(gDisplayColors[2]);
  gCursorX = 50.0f;
  gPkIdMoveMode = false;

  if (gBaudIndex < 0 || gBaudIndex > kMaxBaudIndex) gBaudIndex = 2;
  form.MnBaudRate_Click(gBaudIndex);

  // The last sample's file, whatever the case of its name (".PDZ" or the ".pdz" an autosave writes).
  gFileName = vbrt::ResolveFileIgnoringCase(gDataFolder + gSampleName + ".PDZ");
  // A last sample that cannot be read leaves the header a fresh start makes, instrument mode from
  // the program's name included: a header of another mode would refuse every packet the instrument
  // sends.
  if (!win32::FileExists(gFileName) || files::PdzFile_LoadFailed()) {
    InstrumentMode_FromProgramName();
    Header_InitDefaults();
  }

  form.CpsTime1_Timer();
  PlaceWindow(form);
  // The view starts home; the spectrum is drawn as the window shows, at the size it shows in.
  if (gPdzLoaded) view::View_HomeSet();
  form.SetMousePointer(gSavedMousePointer);
  form.mFormLoaded = true;
  form.HoldSpectrumDrawing(false);
}

void MainWindow_Show(QvPilot& form) {
  switch (gStartState) {
    case WindowStateRequest::Minimized: form.showMinimized(); break;
    case WindowStateRequest::Maximized: form.showMaximized(); break;
    case WindowStateRequest::Normal: form.show(); break;
  }
  // The periodic table and the tube dialog are made hidden on their first use, so that nothing of
  // them holds up the first frame or the events after it. The table stands where it would stand had
  // it been made as the window is first on the screen: docked at its place and kept inside the
  // window through every size since.
  if (QWindow* window = form.windowHandle()) new AfterFirstExpose(*window, [] { viewforms::EdPTbl_PlaceFromNow(); });
}

void Form_Unload(QvPilot& form) {
  bool openError = false;
  CloseShutDown(form, openError);
}

namespace {

// The instrument let go as the program's end lets it go: the timers stopped, the instrument
// disconnected (a running test stops first, with the packet poll), then the port object goes.
void Instrument_LetGo(QvPilot& form) {
  form.CpsTime1->SetEnabled(false);
  acq::imgConnected_Click();
  form.SyncTimer->SetEnabled(false);
  gAcquiring = false;
  link::gDPP.reset();
  link::gXRay.reset();
  link::gSilentCommErrors = true;
  gComm.reset();
}

}  // namespace

void CloseShutDown(QvPilot& form, bool& bOpenError) {
  Instrument_LetGo(form);
  // Result lines not yet written go to the workbook before the settings are saved.
  acq::ResultLines_ExportPending();

  // A window that never finished loading still has its design rectangle: the stored one stays.
  if (form.mFormLoaded) {
    // The place is the frame's and the size the window's own, as the start-up applies them
    // (move places the frame, resize sizes the window), so a rectangle survives any number of runs.
    const QPoint place = form.pos();
    const QSize size = form.size();
    const WindowShowState state = form.isMinimized()   ? WindowShowState::Minimized
                                  : form.isMaximized() ? WindowShowState::Maximized
                                                       : WindowShowState::Normal;
    WindowRect_Store(state, ui::PixelsToTwips(place.x()), ui::PixelsToTwips(place.y()), ui::PixelsToTwips(size.width()),
                     ui::PixelsToTwips(size.height()));
  }
  // A preview panel still open keeps its last place: the other windows unload after the write.
  PreviewPanel_StoreSettings();
  if (!bOpenError) {
    gFileName = SettingsFilePath();
    // The session's changes are lost with a failed write: say so once before the program ends.
    if (!Settings_Save() && !Settings_KeptAsFound()) SettingsWriteFailure_Show(gFileName, Settings_SaveError());
  }
  view::PeakID_Clear(0);
  ui::FormRegistry::Instance().UnloadAllExcept(&form);
  EndProgram(0);
}

void MainStartValues_Set() {
  gSavedMousePointer = static_cast<std::int16_t>(ui::CurrentScreenPointer().MousePointer());
  gShowElementLabels = true;
  gConvertBusy = false;
  gUserElementList = false;
  gOverlayNormalize = false;
  gNumChannels = 1;
}

int Main(int argc, char** argv) {
  // The command line is the program's alone: the toolkit gets none of it, so no text of the user's
  // is taken for a toolkit option.
  const std::string commandLine = CommandLine_Join(argc, argv);
  // The name the program was started by (a link named KORU32 counts, not only the file it names).
  if (argc > 0 && argv[0] != nullptr) {
    std::string name = argv[0];
    if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    SetProgramBaseName(name);
  }
  int toolkitArgc = 1;
  char* toolkitArgv[] = {argc > 0 ? argv[0] : const_cast<char*>(kProgramTitle), nullptr};
  // What needs no window runs beside the toolkit's own start (its plugins, the display's
  // connection): the font configuration is read, the program's libraries are opened and the energy
  // table is loaded. All is done before the first widget, so its first text and the library check
  // find them ready.
  std::jthread preload([] {
    ui::FontConfiguration_Load();
    EnergyTable_ReadAhead();
  });
  ui::Application application(toolkitArgc, toolkitArgv);
  preload.join();
  QApplication::setApplicationName(kProgramTitle);
  Wiring_Install();
  // The notices of orders and runs are kept in the program folder for whoever looks later.
  acq::NoticeLog_Start(win32::ProgramFolder());
  // The window lives as long as the process: the program ends inside CloseShutDown.
  static_cast<void>(Program_Start(commandLine).release());
  return QApplication::exec();
}

std::unique_ptr<QvPilot> Program_Start(std::string_view commandLine) {
  MainStartValues_Set();
  std::unique_ptr<QvPilot> form = MainWindow_Load(commandLine);
  MainWindow_Show(*form);
  return form;
}

void Program_Stop(std::unique_ptr<QvPilot>& form) {
  if (!form) return;
  // After CloseShutDown the instrument is let go already: a second disconnect would find nothing.
  if (gConnected || gComm) Instrument_LetGo(*form);
  ui::FormRegistry::Instance().UnloadAllExcept(nullptr);
  form.reset();
}

}  // namespace q5::app
