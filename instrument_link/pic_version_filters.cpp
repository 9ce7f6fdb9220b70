/*
 * Holds the shared DPP and X-ray objects and the PIC version text, and fills the filter table. The
 * version comes from the DPP's two version registers or from an installed library source, chosen
 * by connection state and byte order. The filter table is decoded from the X-ray object's block at
 * three bytes per layer.
 */
#include "instrument_link/pic_version_filters.h"

#include "instrument_link/port_module.h"

namespace q5::link {

std::shared_ptr<DPPData> gDPP;
std::shared_ptr<XRayZEL> gXRay;
std::string gPICVersion;

namespace {

constexpr std::uint8_t kLowestElement = 1;
constexpr std::uint8_t kHighestElement = 96;
constexpr std::uint8_t kThicknessHighLimit = 128;
constexpr std::size_t kBytesPerLayer = 3;

std::function<std::string()>& LibraryPicVersion() {
  // Stays empty until SetLibraryPicVersion installs a source, and until then LibraryText gives "".
  static std::function<std::string()> source;
  return source;
}

std::string LibraryText() {
  const auto& source = LibraryPicVersion();
  return source ? source() : std::string();
}

std::string TwoDigits(std::uint8_t value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

// "major.minor" from the DPP's registers, the minor with two digits; the part of a register that
// does not answer is left out.
std::string RegisterText(DPPData& dpp) {
  // Major 3 and minor 7 give "3.07"; a failed major read with minor 7 gives ".07".
  std::string text;
  DppRegisterReply major = dpp.Read_DPPCommand(kDppPicMajorRegister);
  if (!major.failed()) text = std::to_string(major.value());
  DppRegisterReply minor = dpp.Read_DPPCommand(kDppPicMinorRegister);
  if (!minor.failed()) text += "." + TwoDigits(minor.value());
  return text;
}

}  // namespace

void SetLibraryPicVersion(std::function<std::string()> source) { LibraryPicVersion() = std::move(source); }

// The argument is ignored, and the answer is always true.
bool DPP_GetPICVersion(std::int32_t) {
  DPP_ReadPICVersion();
  return true;
}

void DPP_ReadPICVersion() {
  // The library's text comes from the last status packet in slot 0, which may be a loaded file's,
  // so a connected DPP is asked first.
  const bool connected = gDPP && gDPP->OpenPort();
  if (connected && gMotorolaFormat == 0) {
    gPICVersion = RegisterText(*gDPP);
    if (gPICVersion.empty()) gPICVersion = LibraryText();
    return;
  }
  gPICVersion = LibraryText();
  // The registers are asked here only when the library text is empty, even if the port is closed.
  if (gPICVersion.empty() && gDPP) gPICVersion = RegisterText(*gDPP);
}

FilterTable FilterTableFromBlock(std::span<const std::uint8_t> block) {
  // Bytes past the end of the block read as 0, so layers the block does not reach come out empty.
  auto at = [&](std::size_t k) -> std::uint8_t { return k < block.size() ? block[k] : 0; };
  FilterTable table{};
  std::size_t k = 0;
  for (auto& filter : table) {
    for (FilterLayer& layer : filter) {
      const std::uint8_t z = at(k);
      const std::uint8_t lo = at(k + 1);
      const std::uint8_t hi = at(k + 2);
      if (z >= kLowestElement && z <= kHighestElement) {
        layer.Z = z;
        // A high byte of 128 or more counts as 0: lo 44 with hi 1 gives 300, and with hi 129 gives
        // 44.
        layer.Thickness = static_cast<std::int16_t>((hi >= kThicknessHighLimit ? 0 : hi) * 256 + lo);
      } else {
        layer = FilterLayer{0, 0};
      }
      k += kBytesPerLayer;
    }
  }
  return table;
}

bool XRay_LoadFilterSpecs() {
  if (!gXRay) return false;
  const auto block = gXRay->FilterSpecs();
  // The answer is gCommOK as it stands once FilterSpecs returns; the table is rebuilt either way.
  const bool answered = gCommOK;
  gFilterSpecs = FilterTableFromBlock(block);
  return answered;
}

}  // namespace q5::link
