/*
 * Builds the DPP setup dialog from the shared control design, connects its rules to those
 * controls, and keeps one slot for it. The first use of the slot also installs the access that
 * PPDInfo_SelectChannels reaches the controls through.
 */
#include "instrument_setup/forms/ppd_info_setup_form.h"

#include "platform/ui/twips.h"

namespace q5::instrforms {

using instr::kPPDInfoSetupCaption;
using instr::kPPDInfoSetupHeight;
using instr::kPPDInfoSetupName;
using instr::kPPDInfoSetupWidth;
using instr::PPDInfoSetupControls;
using instr::SetPPDInfoSetupAccess;

formPPDInfoSetup::formPPDInfoSetup()
    : controls_(*this, PPDInfoSetupControls()), rules_(controls_, [this] { Unload(); }) {
  setObjectName(kPPDInfoSetupName);
  setWindowTitle(kPPDInfoSetupCaption);
  setFixedSize(ui::FormTwipsToPixels(kPPDInfoSetupWidth), ui::FormTwipsToPixels(kPPDInfoSetupHeight));
}

ui::FormSlot<formPPDInfoSetup>& formPPDInfoSetupForm() {
  ui::FormSlot<formPPDInfoSetup>& slot = ui::SingleFormSlot<formPPDInfoSetup>(kPPDInfoSetupName);
  // A function-local static installs the access once per run, although the slot getter is called
  // on every opening.
  static const bool accessInstalled = [&slot] {
    SetPPDInfoSetupAccess([setup = &slot]() -> ui::FormControls* { return &setup->Get().Controls(); });
    return true;
  }();
  (void)accessInstalled;
  return slot;
}

}  // namespace q5::instrforms
