/*
 * Maps the processing flags gProcFlags onto the checkbox array checkProcessFPSetup, where box i
 * stands for bit i. Form_Load sets the boxes from the word, and the two buttons set or clear every
 * box in use. Form_Unload rebuilds the word from the boxes and lets the main window update its
 * processing menu items, so nothing is stored before the unload.
 */
#include "evaluation/process_setup_model.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "program/globals.h"
#include "program/main_form.h"

namespace q5::eval {

namespace {

using ui::ControlKind;

constexpr char kOption[] = "checkProcessFPSetup";
constexpr char kSelectAll[] = "cmdSelectAll";
constexpr char kUnSelectAll[] = "cmdUnSelectAll";

// clang-format off
constexpr ui::ControlEntry kControls[] = {
    {.kind = ControlKind::kCheckBox, .name = kOption, .index = 0, .caption = "Smooth", .left = 120, .top = 120, .width = 1935, .height = 255},
    {.kind = ControlKind::kCheckBox, .name = kOption, .index = 1, .caption = "Escape Peak", .left = 120, .top = 480, .width = 1935, .height = 255},
    {.kind = ControlKind::kCheckBox, .name = kOption, .index = 2, .caption = "PileUp Removal", .left = 120, .top = 840, .width = 1935, .height = 255},
    {.kind = ControlKind::kCheckBox, .name = kOption, .index = 3, .caption = "Background Removal", .left = 120, .top = 1200, .width = 1935, .height = 255},
    {.kind = ControlKind::kCheckBox, .name = kOption, .index = 4, .caption = "Compton Peak", .left = 120, .top = 1560, .width = 1935, .height = 255},
    {.kind = ControlKind::kCheckBox, .name = kOption, .index = 5, .caption = "Deconvolute", .left = 120, .top = 1920, .width = 1935, .height = 255},
    {.kind = ControlKind::kCommandButton, .name = kSelectAll, .caption = "Select All", .left = 120, .top = 2400, .width = 1815, .height = 375},
    {.kind = ControlKind::kCommandButton, .name = kUnSelectAll, .caption = "UnSelect All", .left = 120, .top = 2880, .width = 1815, .height = 375},
};
// clang-format on

std::string Option(int index) { return ui::ControlName(kOption, index); }

// The highest box the options reach: gNumProcOptions comes from the main window's menu and may name
// more options than the form has boxes (or none).
int LastOption() { return std::clamp<int>(core::gNumProcOptions, -1, kProcessOptions - 1); }

// Touches only boxes 0 to LastOption(); with gNumProcOptions at -1 no box changes.
void SetAll(ui::FormControls& controls, int value) {
  for (int i = 0; i <= LastOption(); ++i) controls.SetValue(Option(i), value);
}

}  // namespace

std::span<const ui::ControlEntry> ProcessSetupControls() { return kControls; }

// The button handlers capture this, so the controls must not run them after the model is
// destroyed.
ProcessSetup::ProcessSetup(ui::FormControls& controls) : controls_(controls) {
  controls_.SetHandler(kSelectAll, [this] { cmdSelectAll_Click(); });
  controls_.SetHandler(kUnSelectAll, [this] { cmdUnSelectAll_Click(); });
}

void ProcessSetup::Form_Load() {
  // Only the low 16 bits are read. Example: gProcFlags 5 checks boxes 0 and 2.
  const auto flags = static_cast<std::uint16_t>(core::gProcFlags);
  for (int i = 0; i <= LastOption(); ++i) controls_.SetValue(Option(i), static_cast<int>((flags >> i) & 1U));
}

void ProcessSetup::cmdSelectAll_Click() { SetAll(controls_, 1); }

void ProcessSetup::cmdUnSelectAll_Click() { SetAll(controls_, 0); }

void ProcessSetup::Form_Unload() {
  // Bits past LastOption() come out 0, so flags for options without a box are cleared. Example:
  // checking boxes 1 and 3 gives 10.
  int flags = 0;
  for (int i = 0; i <= LastOption(); ++i) {
    if (controls_.Value(Option(i)) != 0) flags |= 1 << i;
  }
  core::gProcFlags = static_cast<std::int16_t>(flags);
  if (core::MainForm* form = core::CurrentMainForm()) form->UpdateFPProcessSpectrum_MenuItems();
}

}  // namespace q5::eval
