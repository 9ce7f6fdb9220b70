/*
 * Holds the rules of the QUM procedures window: the check boxes of the design table, loaded from
 * and stored back into the SystemFlags of record 0 of gPDZHeader through the option-word helpers,
 * plus the Rebuild and Reload buttons. OK writes the word, updates the header record, hides the
 * intensities menu and list when ReShape is off, refreshes the spectrum view and then calls the
 * close callback. The constructor binds all three button handlers.
 */
#include "evaluation/frm_qum_model.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "evaluation/eval_services.h"
#include "evaluation/option_word.h"
#include "evaluation/qum_tables.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "spectrum_library/header_records.h"

namespace q5::eval {

namespace {

using ui::ControlKind;

constexpr char kSwitch[] = "chkQUM";
constexpr char kRebuild[] = "ReBuildData";
constexpr char kReload[] = "LoadELUT";
constexpr char kOK[] = "cmdOK";
// Index of the ReShape switch, chkQUM(2), as tested in the stored option word.
constexpr int kReShape = 2;

// clang-format off
constexpr ui::ControlEntry kControls[] = {
    {.kind = ControlKind::kCheckBox, .name = kSwitch, .index = 0, .caption = "Auto Gain", .left = 75, .top = 0, .width = 1095, .height = 255},
    {.kind = ControlKind::kCheckBox, .name = kSwitch, .index = 1, .caption = "Auto Shift", .left = 75, .top = 360, .width = 1095, .height = 255},
    {.kind = ControlKind::kCheckBox, .name = kSwitch, .index = 2, .caption = "ReShape", .left = 75, .top = 720, .width = 1095, .height = 255},
    {.kind = ControlKind::kCheckBox, .name = kSwitch, .index = 3, .caption = "No Bckgnd", .left = 75, .top = 1080, .width = 1215, .height = 255},
    {.kind = ControlKind::kCheckBox, .name = kSwitch, .index = 4, .caption = "No Lines", .left = 75, .top = 1440, .width = 1215, .height = 255},
    {.kind = ControlKind::kCheckBox, .name = kSwitch, .index = 5, .caption = "Add Bckgnd", .left = 75, .top = 1800, .width = 1215, .height = 255},
    {.kind = ControlKind::kCheckBox, .name = kSwitch, .index = 6, .caption = "Neg Lines", .left = 75, .top = 2160, .width = 1215, .height = 255},
    {.kind = ControlKind::kCheckBox, .name = kSwitch, .index = 7, .caption = "Auto RR", .left = 120, .top = 2520, .width = 1215, .height = 255},
    {.kind = ControlKind::kCommandButton, .name = kRebuild, .caption = "Rebuild", .left = 1320, .top = 120, .width = 855, .height = 285},
    {.kind = ControlKind::kCommandButton, .name = kReload, .caption = "Reload", .left = 1440, .top = 960, .width = 735, .height = 285},
    {.kind = ControlKind::kCommandButton, .name = kOK, .caption = "OK", .left = 1440, .top = 2520, .width = 735, .height = 285},
};
// clang-format on

std::string Switch(int index) { return ui::ControlName(kSwitch, index); }

}  // namespace

std::span<const ui::ControlEntry> QUMControls() { return kControls; }

QUMProcedures::QUMProcedures(ui::FormControls& controls, std::function<void()> close)
    : controls_(controls), close_(std::move(close)) {
  controls_.SetHandler(kOK, [this] { cmdOK_Click(); });
  controls_.SetHandler(kReload, [this] { LoadELUT_Click(); });
  controls_.SetHandler(kRebuild, [this] { ReBuildData_Click(); });
}

void QUMProcedures::Form_Load() {
  // Box i shows switch i of the option word, so the chkQUM indices must follow the word's switch
  // order.
  const std::array<bool, kQUMSwitches> boxes = eval::OptionWord_Switches(core::gPDZHeader[0].SystemFlags);
  for (int i = 0; i < kQUMSwitches; ++i)
    controls_.SetValue(Switch(i), ui::BoxValue(boxes[static_cast<std::size_t>(i)]));
}

void QUMProcedures::cmdOK_Click() {
  std::array<bool, kQUMSwitches> boxes{};
  // A grayed box counts as set: only a clear one is off.
  for (int i = 0; i < kQUMSwitches; ++i) boxes[static_cast<std::size_t>(i)] = controls_.Value(Switch(i)) != ui::kClear;
  // The word is built from the boxes alone, so it keeps no bit of the old SystemFlags beyond what
  // the switches give.
  const std::int32_t word = eval::OptionWord_FromSwitches(boxes);
  core::gPDZHeader[0].SystemFlags = word;
  // The update call gets a pointer to record 0 after its flags have already changed.
  Q5_QUARNEX(PDZ_Header_Update)(0, &core::gPDZHeader[0]);
  if (!eval::OptionWord_IsSet(word, kReShape)) {
    // The results show the menu again when they next run with "ReShape"; the list stays hidden until
    // the user shows it with that menu.
    if (core::MainForm* form = core::CurrentMainForm()) {
      form->SetMenuVisible("M1Intensities", false);
      form->SetListBoxVisible("IntList", false);
    }
  }
  if (const auto& refresh = eval::EvaluationView().Spectrum_AfterChange) refresh();
  // Closing comes last, after the record and the view are updated; with no close callback, OK
  // stores the switches but leaves the window open.
  if (close_) close_();
}

void QUMProcedures::LoadELUT_Click() {
  // The loaders show their own boxes; whatever they left is what the next evaluation works on.
  (void)eval::QUM_Init();
}

void QUMProcedures::ReBuildData_Click() {
  PDZ_Header& record0 = core::gPDZHeader[0];
  // ChannelStart is the offset in channels plus 0.5: for example, an offset of 100 at 20 per
  // channel gives 5.5, and a zero per-channel value skips the division and gives 0.5.
  record0.ChannelStart = eval::gEvalEvPerChan == 0.0 ? 0.5 : eval::gEvalOffset / eval::gEvalEvPerChan + 0.5;
  if (const auto& refresh = eval::EvaluationView().Spectrum_AfterChange) refresh();
  // Both follow-up steps are skipped without error when no refresh is set or no main form is
  // installed.
  if (core::MainForm* form = core::CurrentMainForm()) form->Form_Resize();
}

}  // namespace q5::eval
