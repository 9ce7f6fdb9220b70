// The tube data the connect reads once the port is open, and the read-back the tube dialog does when
// an upload failed.
#pragma once

namespace q5::instr {

// Shares the port object with the DPP and tube objects, puts the port at the tube's rate (9600,N,8,1
// unless the checked baud item is "115200", which keeps the port's own settings), reads the DPP
// firmware version, the tube presets (XRayTube_ReadAndLoad), the actual readings (the extended ones
// while "Extended Actuals" is checked), makes the controller's active preset gXRaySettingIndex and
// the tube setting in force, and from firmware 7 reads the filter table. True only when every one of
// these exchanges was answered; a failure stops at once and never takes a preset index from readings
// that did not come.
bool Check_Load_Tube_Data();

// After a failed upload: the presets, the actual readings and the active preset, read back from the
// controller as the connect reads them. When any of them is not answered the presets are marked as
// not known and gXRayADCValid is cleared. True when all were answered.
bool TubePresets_ReadBack();

}  // namespace q5::instr
