// The spectrum view's Qt-free arithmetic with any header and counts: the refresh after a change
// (display re-binning, gain modes, names, status texts), the display scale, the zoom, gain, pan and
// cursor rules and the readout texts. Nothing may crash, hang, read a display array outside its
// bounds or leave a view variable that is not a finite number.
//
// Input: the 192-byte header of slot A (shorter inputs are padded with zeros), then a block of view
// settings, then the counts of channels 1, 2, ... as 32-bit values.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "program/globals.h"
#include "program/library_binder.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/view_rules.h"
#include "spectrum_view/view_services.h"
#include "spectrum_view/zoom.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

using namespace q5::core;

// View settings read raw from the input after the header. Its floats may be NaN or infinite, so
// each one is checked before it reaches a view variable.
struct ViewSettings {
  float picWidth;
  float zoomSpan;
  float cursorX;
  float firstChan;
  float vertGain;
  float maxPeakHeight;
  float dragX, dragY, downX, downY;
  std::uint8_t slot;
  std::uint8_t calibrationOpen;
  std::uint8_t steps;  // which rules run after the refresh, one bit each
  std::uint8_t reserved;
};

// Copies at most sizeof(T) bytes and moves data and size past them. A short input fills only the
// leading bytes and leaves the rest zero. For example, with size 3 and a 4-byte T, three bytes are
// copied and size drops to 0.
template <typename T>
T Take(const std::uint8_t*& data, std::size_t& size) {
  T value{};
  const std::size_t n = size < sizeof(T) ? size : sizeof(T);
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

constexpr q5::fuzz::Rules kRules("view state broken");

// The rules every refresh and every round must leave behind. Any non-finite float or a display
// bound out of range fails the run.
void CheckViewVariables() {
  for (const float v : {gChanPerPixel, gFirstChan, gCursorChan, gCursorX, gVertGain, gZoomSpan, gZoomMin, gAxisScale}) {
    kRules.Require(std::isfinite(v), "a view variable is not a finite number");
  }
  kRules.Require(gFirstChan >= 0.0f, "first position below 0");
  kRules.Require(gNumChannels >= 0 && gNumChannels <= kMaxDisplayChannels, "display bound");
  kRules.Require(gDisplaySpectrum.size() >= 2 && gDisplaySpectrum2.size() >= 2, "display arrays");
}

// A non-finite number formatted into a readout would show as "nan" or "inf", so the three texts
// are searched for those.
void ReadoutTexts() {
  const q5::view::CursorReadout readout = q5::view::SpecCursor_Readout();
  if (readout.placed) kRules.Require(std::isfinite(readout.lineTop), "cursor line height");
  for (const std::string* text : {&readout.kev, &readout.chan, &readout.counts}) {
    kRules.Require(text->find("nan") == std::string::npos && text->find("inf") == std::string::npos, "readout text");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The energy table is read once per process through the static initializer. Its result is not
  // checked.
  static const bool tableLoaded = Q5_QUARNEX(ReadEnergyTable)(nullptr, nullptr) == 0;
  (void)tableLoaded;

  // Globals are reset for each input, so one input's view state cannot carry into the next.
  Globals_InitDefaults();
  PDZ_Header header = Take<PDZ_Header>(data, size);
  const ViewSettings view = Take<ViewSettings>(data, size);

  // Only bit 0 of the slot byte is used, choosing slot 0 or 1.
  gSpecIndex = static_cast<std::int16_t>(view.slot & 1);
  const auto slot = static_cast<std::uint32_t>(gSpecIndex);
  Q5_QUARNEX(PDZSpec_Resize)(slot, 1);
  gPDZHeader[slot] = header;
  Q5_QUARNEX(PDZ_Header_Update)(slot, &header);
  // With slot 1 chosen, slot 0 receives the same header as well.
  if (slot == 1) {
    gPDZHeader[0] = header;
    Q5_QUARNEX(PDZ_Header_Update)(0, &header);
  }
  SpectrumBuffers_Resize();
  // Counts are taken while four or more bytes remain, up to 16384 channels. With 10 bytes left,
  // channels 1 and 2 are set and the last 2 bytes are ignored.
  for (std::uint32_t channel = 1; size >= 4 && channel <= 16384; ++channel) {
    Q5_QUARNEX(PDZSpec_Set)(slot, channel, Take<std::uint32_t>(data, size));
  }
  gPdzLoaded = true;
  gEnergyCalOpen = (view.calibrationOpen & 1) != 0;
  // The absolute value modulo 4096 keeps the width in [0, 4096). For example, -5000 gives 904.
  if (std::isfinite(view.picWidth)) gPicWidth = std::fmod(std::fabs(view.picWidth), 4096.0f);
  if (std::isfinite(view.maxPeakHeight)) gMaxPeakHeight = view.maxPeakHeight;

  // The refresh steps run in this order before the first check of the view variables.
  q5::view::DisplayScale_Recalc();
  q5::view::Spectrum_AfterChange();
  q5::view::MaxCounts_Update();
  q5::view::View_Home();
  CheckViewVariables();
  ReadoutTexts();

  // Input values replace view variables only when finite. The first position must also not be
  // negative, which keeps the check on gFirstChan >= 0 meaningful.
  if (std::isfinite(view.cursorX)) gCursorX = view.cursorX;
  if (std::isfinite(view.zoomSpan)) gZoomSpan = view.zoomSpan;
  if (std::isfinite(view.vertGain)) gVertGain = view.vertGain;
  if (std::isfinite(view.firstChan) && view.firstChan >= 0.0f) gFirstChan = view.firstChan;
  // A steps byte of zero runs every rule.
  const int steps = view.steps == 0 ? 0xFF : view.steps;
  // Three rounds let each rule work on the state the earlier rounds left.
  for (int round = 0; round < 3; ++round) {
    if (steps & 1) q5::view::View_Expand();
    if (steps & 2) {
      q5::view::Zoom_Out();
      q5::view::SpecZoom_CalcStart();
    }
    if (steps & 4) {
      q5::view::VertGain_Up();
      q5::view::VertGain_Down();
    }
    if (steps & 8) {
      q5::view::CursorX_Left();
      q5::view::CursorX_Right();
    }
    if (steps & 16) {
      // The tracking rule runs once with the button down and once with it up.
      gSpecMouseDown = true;
      q5::view::SpecTrack_Rule(view.dragX, view.dragY, view.downX, view.downY);
      gSpecMouseDown = false;
      q5::view::SpecTrack_Rule(view.dragX, view.dragY, view.downX, view.downY);
    }
    if (steps & 32) q5::view::ScaleStrip_Zoom(view.downX, view.dragX);
    if (steps & 64) q5::view::View_FullWidth();
    if (steps & 128) {
      q5::view::VerticalGrid_Columns();
      const q5::view::ScaleTicks ticks = q5::view::EnergyScale_Ticks();
      kRules.Require(ticks.maxTicks >= 0 && ticks.maxTicks <= 100000, "tick count");
      float position = ticks.position;
      // At most 64 labels are formatted, even though the tick count may reach 100000.
      for (int t = 0; t < ticks.maxTicks && t < 64; ++t, position += ticks.step) q5::view::ScaleLabel_Text(position);
    }
    CheckViewVariables();
    ReadoutTexts();
    (void)q5::view::DisplayValueAt(gDisplaySpectrum, gFirstChan);
  }
  return 0;
}
