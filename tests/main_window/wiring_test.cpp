// The program's one wiring: everything a lower layer calls upward is installed, the Qt side of the
// user-interface seams is in force, and the settings writer the calibrations call tells why it failed.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "app_setup/settings_file.h"
#include "evaluation/eval_services.h"
#include "evaluation/eval_windows.h"
#include "evaluation/pd_calb.h"
#include "evaluation/temp_cor.h"
#include "instrument_link/message_box_seam.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/qt_pointer.h"
#include "platform/ui/qt_sound.h"
#include "platform/win32/errors.h"
#include "program/globals.h"
#include "program/upper_services.h"
#include "tests/support/program_test.h"

namespace q5::app {
using namespace q5::core;
namespace {

using setup::Settings_SaveError;

// Adds nothing to test::ProgramTest; both tests run under whatever that fixture prepares.
class Wiring : public test::ProgramTest {};

TEST_F(Wiring, EveryProcedureCalledUpwardIsInstalled) {
  // Each setter installs its argument and answers the hooks it replaced, so passing an empty set
  // reads what the wiring put there.
  const eval::EvaluationViewHooks evaluation = eval::SetEvaluationViewHooks({});
  const eval::PdCalbViewHooks pdCalb = eval::SetPdCalbViewHooks({});
  const eval::TempCorViewHooks tempCor = eval::SetTempCorViewHooks({});
  // The upper services are only read here, not swapped.
  const UpperServices& upper = CurrentUpperServices();
  // clang-format off
  const std::pair<const char*, bool> installed[] = {
      {"evaluation: DisplayScale_Recalc", bool(evaluation.DisplayScale_Recalc)},
      {"evaluation: SpecZoom_CalcStart", bool(evaluation.SpecZoom_CalcStart)},
      {"evaluation: Spectrum_AfterChange", bool(evaluation.Spectrum_AfterChange)},
      {"PdCalb: comboboxOverLay_Click", bool(pdCalb.comboboxOverLay_Click)},
      {"PdCalb: View_Home", bool(pdCalb.View_Home)},
      {"PdCalb: Spectrum_AfterChange", bool(pdCalb.Spectrum_AfterChange)},
      {"FrmTempCor: comboboxOverLay_Click", bool(tempCor.comboboxOverLay_Click)},
      {"FrmTempCor: CurrentSpectrum_Clear", bool(tempCor.CurrentSpectrum_Clear)},
      {"FrmTempCor: View_Expand", bool(tempCor.View_Expand)},
      {"FrmTempCor: View_Home", bool(tempCor.View_Home)},
      {"upper: FileDialog_Show", bool(upper.FileDialog_Show)},
      {"upper: PdzFile_LoadFailed", bool(upper.PdzFile_LoadFailed)},
      {"upper: Settings_Save", bool(upper.Settings_Save)},
      {"the instrument link's boxes", link::CurrentMessageBoxSeam() != nullptr},
      {"Qt dialogs", dynamic_cast<ui::QtDialogs*>(&ui::CurrentDialogs()) != nullptr},
      {"Qt pointer", dynamic_cast<ui::QtScreenPointer*>(&ui::CurrentScreenPointer()) != nullptr},
      {"Qt sound", dynamic_cast<ui::QtSound*>(&ui::CurrentSound()) != nullptr},
  };
  // clang-format on
  for (const auto& [name, on] : installed) EXPECT_TRUE(on) << name;
  // The window openers are read the same way, one window at a time.
  for (const eval::EvalWindow window :
       {eval::EvalWindow::EdOptn, eval::EvalWindow::frmQUM, eval::EvalWindow::formProcessFPSetup,
        eval::EvalWindow::PdCalb, eval::EvalWindow::FrmTempCor}) {
    // An empty opener is swapped in only long enough to take the installed one out.
    std::function<void()> opener = eval::SetEvalWindowOpener(window, {});
    EXPECT_TRUE(opener) << static_cast<int>(window);
    // The opener goes straight back, so later code still opens this window as wired.
    eval::SetEvalWindowOpener(window, std::move(opener));
  }
}

TEST_F(Wiring, AFailedSettingsWriteLeavesItsCodeAsTheLastError) {
  // The calibrations' Save tells the user the system's text for the thread's last error.
  gFileName.clear();
  // Zeroed first, so a nonzero last error afterwards can only come from the failed save.
  win32::SetLastError(0);
  // gFileName was just cleared, and the save is expected to fail with no file name.
  EXPECT_FALSE(CurrentUpperServices().Settings_Save());
  EXPECT_NE(Settings_SaveError(), 0u);
  // The code the save keeps for itself and the thread's last error must agree, so the text shown
  // to the user matches the failure.
  EXPECT_EQ(win32::GetLastError(), Settings_SaveError());
}

}  // namespace
}  // namespace q5::app
