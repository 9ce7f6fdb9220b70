#include "main_window/acquisition_commands.h"

#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include "acquisition/acquisition_state.h"
#include "acquisition/connect.h"
#include "acquisition/forms/frm_seq_runs.h"
#include "acquisition/forms/frm_test_len.h"
#include "acquisition/housekeeping.h"
#include "acquisition/packet_poll.h"
#include "acquisition/stop.h"
#include "instrument_setup/forms/frm_xray.h"
#include "main_window/qv_pilot.h"
#include "main_window/startup.h"
#include "platform/ui/chosen_command.h"
#include "spectrum_view/forms/ed_rtbl.h"

namespace q5::app {

void AcquisitionCommands_Connect(QvPilot& form) {
  QObject::connect(form.imgNotConnected, &QToolButton::clicked, &form, [] { acq::imgNotConnected_Click(); });
  QObject::connect(form.imgConnected, &QToolButton::clicked, &form, [] { acq::imgConnected_Click(); });
  QObject::connect(form.cmdStart, &QPushButton::clicked, &form, [] { acq::cmdStart_Click(); });
  form.cmdStopHook = [] { acq::cmdStop_Click(); };
  for (int i = 0; i < 3; ++i) {
    form.Menus().SetHandler(ui::MenuTable::ItemName("MnComm", i),
                            [i] { acq::MnComm_Click(static_cast<std::int16_t>(i)); });
  }
  form.Menus().SetHandler("MsTimed", [] { acq::MsTimed_Click(); });
  form.Menus().SetHandler("MsSeq", [] { acq::MsSeq_Click(); });
  form.syncTimerHook = [] { acq::SyncTimer_Timer(); };
  form.cpsTime1Hook = [] { acq::CpsTime1_Timer(); };
  form.timerOpenPortHook = [] { acq::timerOpenPort_Timer(); };

  acqdialogs::TestLen_InstallHooks(&form);
  acqdialogs::SeqRuns_InstallHooks(&form);
  acq::Hooks& hooks = acq::CurrentHooks();
  hooks.setTubePCTriggerBox = [](int value) {
    instrforms::frmXRayForm().Get().Controls().SetValue("chkPCTrigger", value);
  };
  hooks.resultTableLoad = [] {
    if (viewforms::EdRTblForm().IsLoaded()) viewforms::EdRTblForm().Get().RTabLoad();
  };
  // A click on Start inside a connect, a trigger take-back or a poll tick would raise RTS and change
  // the line under the exchange: Start is not offered while one is under way.
  hooks.linkBusy = [window = QPointer<QvPilot>(&form)](bool) {
    if (window) window->StartButton_Refresh();
  };
  // An order armed, waiting, held or ended changes whether Start is offered.
  hooks.orderChanged = [window = QPointer<QvPilot>(&form)] {
    if (window) window->StartButton_Refresh();
  };
  hooks.fromWindowLoop = [](std::function<void()> action) { ui::RunChosenCommand(std::move(action)); };
  hooks.closeShutDown = [&form] {
    bool openError = false;
    CloseShutDown(form, openError);
  };
}

}  // namespace q5::app
