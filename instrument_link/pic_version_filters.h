// Two facts the program asks of the instrument itself at connect: the DPP's PIC firmware version
// (shown in the tube dialog) and the tube controller's filter table (whose layers go into every
// saved spectrum header). With the program-wide DPP and tube objects these use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "instrument_link/dpp_data.h"
#include "instrument_link/xray_tube_globals.h"
#include "instrument_link/xray_zel.h"

namespace q5::link {

// Made at connect, released at disconnect.
extern std::shared_ptr<DPPData> gDPP;
extern std::shared_ptr<XRayZEL> gXRay;
// The DPP's PIC firmware version, "9.05" from its registers or "9.5" from the last status packet.
extern std::string gPICVersion;

// The spectrum library's version text of slot 0's last DPP status packet. The program binds the
// library by name and installs the call here; until then the text counts as empty.
void SetLibraryPicVersion(std::function<std::string()> source);

// Runs DPP_ReadPICVersion; the argument is not used and the answer is always True.
bool DPP_GetPICVersion(std::int32_t unused);
// While connected in the byte order the registers use (not the Motorola format) the DPP itself is
// asked (registers 0xF4 and 0xF5); else, or when it does not answer, the library's text is taken.
void DPP_ReadPICVersion();

// The table of a 47-byte filter block: 5 filters x 3 layers x {atomic number, thickness low byte,
// thickness high byte}. A layer with an atomic number outside 1..96 is empty; a high byte of 128 or
// more counts as 0. Bytes missing from a short block count as 0.
FilterTable FilterTableFromBlock(std::span<const std::uint8_t> block);
// Fills gFilterSpecs from the tube controller's filter block. When the controller does not answer,
// the table is rebuilt from the block the object holds, and the answer is False.
bool XRay_LoadFilterSpecs();

}  // namespace q5::link
