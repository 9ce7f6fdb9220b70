#include "instrument_setup/tube_data_load.h"

#include <memory>

#include "instrument_link/dpp_data.h"
#include "instrument_link/pic_version_filters.h"
#include "instrument_link/port_module.h"
#include "instrument_link/xray_tube_globals.h"
#include "instrument_setup/tube_preset_table.h"
#include "program/globals.h"
#include "program/main_form.h"

namespace q5::instr {

namespace {

constexpr std::uint8_t kFilterFirmware = 7;
constexpr const char* kTubeRate = "9600,N,8,1";
constexpr const char* kFastBaudItem = "115200";

bool ExtendedActualsChecked() {
  const core::MainForm* form = core::CurrentMainForm();
  return form != nullptr && form->MenuChecked("mnuZELExtActuals");
}

// The actual readings and the active preset they report (1-based) as the setting in force.
bool TakeActiveSetting(link::XRayZEL& xray) {
  if (!xray.UpdateActual(ExtendedActualsChecked())) return false;
  // A number outside the controller's presets names no setting to take.
  const int active = xray.ActiveCur();
  if (active < 1 || active > kTubePresets) return false;
  core::gXRaySettingIndex = active - 1;
  XRayPresets().UpdateActive();
  return true;
}

}  // namespace

bool Check_Load_Tube_Data() {
  link::gDPPOpenState = true;
  // Held here: a disconnect run by an event inside an exchange releases the globals, not these.
  const std::shared_ptr<link::XRayZEL> xray = link::gXRay;
  const std::shared_ptr<link::DPPData> dpp = link::gDPP;
  if (!xray || !dpp) return false;
  dpp->Port(link::gComm);
  xray->Port(link::gComm);
  if (link::BaudItemCaption(link::gBaudIndex) != kFastBaudItem) xray->PortSettings(kTubeRate);

  if (!xray->PortOpen()) return false;
  link::gXRayADCValid = false;
  link::DPP_GetPICVersion(0);
  if (!link::gDPPOpenState || !xray->PortOpen()) return false;

  if (!XRayPresets().XRayTube_ReadAndLoad()) return false;
  if (!TakeActiveSetting(*xray)) return false;
  if (xray->DACVersion_Major() >= kFilterFirmware && !link::XRay_LoadFilterSpecs()) return false;
  return true;
}

bool TubePresets_ReadBack() {
  const std::shared_ptr<link::XRayZEL> xray = link::gXRay;
  const bool answered = xray && XRayPresets().XRayTube_ReadAndLoad() && TakeActiveSetting(*xray);
  if (!answered) {
    XRayPresets().MarkUnknown();
    link::gXRayADCValid = false;
  }
  return answered;
}

}  // namespace q5::instr
