#include "spectrum_library/counts.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/vbrt/rounding.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/internal/counts_internal.h"
#include "spectrum_library/internal/workspace.h"

namespace quarnex {

namespace {

constexpr std::uint32_t kNoPosition = 0xFFFFFFFFu;
// The only channel counts that halving and doubling convert between.
constexpr int kWideChannels = 2048;
constexpr int kNarrowChannels = 1024;
// Version-17 files carry no upper copy for SpecAddress to hand out.
constexpr std::int16_t kVersionWithoutUpperCopy = 17;

// The position of a channel counted from 1, or null when the slot or channel is out of range.
std::uint32_t* CountAt(std::uint32_t slot, std::uint32_t channel) {
  Slot* target = SlotAt(slot);
  if (target == nullptr || channel == 0 || channel > kSlotPositions) return nullptr;
  return &target->counts[channel - 1];
}

// A mean of two half counts is a multiple of a quarter; it becomes a whole count: quarters to the
// nearer whole, halves to the even whole. Anything else (counts beyond 2^24 lose their fractions in
// single precision) stays as it is.
float RoundMeanToWhole(float x) {
  const float n = std::trunc(x);
  const float r = x - n;
  if (r == 0.25f) return x - 0.25f;
  if (r == 0.75f) return x + 0.25f;
  if (r == 0.5f) return std::fmod(n, 2.0f) == 0.0f ? n : n + 1.0f;
  return x;
}

void CopySlot(const Slot& from, Slot& to) {
  const std::size_t positions = 2 * static_cast<std::size_t>(EffectiveChannels(from.header));
  std::copy_n(from.counts.begin(), positions, to.counts.begin());
  to.header = from.header;
  to.extended = from.extended;
}

}  // namespace

std::int64_t ZeroChannelPosition(const PDZ_Header& header) {
  return q5::vbrt::SaturatingCast<std::int32_t>(header.ChannelStart);
}

void RefreshUpperCopy(Slot& slot, std::int64_t first) {
  slot.header.UpperCopyInUse = slot.header.FormatVersion == kVersionWithoutUpperCopy ? 0 : 1;
  const std::int64_t n = EffectiveChannels(slot.header);
  // One value at a time in ascending order: where the source runs into the copy, the copy reads
  // what it has just written. That repeat at its end is part of what the upper copy holds, so no
  // block move may replace this loop.
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t source = first + i;
    const bool inside = source >= 0 && source < static_cast<std::int64_t>(kSlotPositions);
    slot.counts[static_cast<std::size_t>(n + i)] = inside ? slot.counts[static_cast<std::size_t>(source)] : 0;
  }
}

}  // namespace quarnex

using quarnex::EffectiveChannels;
using quarnex::SlotAt;
using quarnex::Workspace;

std::int32_t PDZSpec(std::uint32_t slot, std::uint32_t channel) {
  const std::uint32_t* count = quarnex::CountAt(slot, channel);
  return count != nullptr ? static_cast<std::int32_t>(*count) : 0;
}

std::uint32_t PDZSpec_Set(std::uint32_t slot, std::uint32_t channel, std::uint32_t count) {
  std::uint32_t* target = quarnex::CountAt(slot, channel);
  if (target == nullptr) return quarnex::kNoPosition;
  *target = count;
  return channel - 1;
}

void PDZSpec_Update(std::uint32_t slot, const std::uint16_t* counts, std::uint32_t count) {
  quarnex::Slot* target = SlotAt(slot);
  if (target == nullptr || counts == nullptr) return;
  const std::size_t n = std::min<std::size_t>(count, static_cast<std::size_t>(EffectiveChannels(target->header)));
  if (target->header.AccumulationMode != 0) {
    for (std::size_t i = 0; i < n; ++i) target->counts[i] += counts[i];
  } else {
    for (std::size_t i = 0; i < n; ++i) target->counts[i] = counts[i];
  }
  quarnex::RefreshUpperCopy(*target, quarnex::ZeroChannelPosition(target->header));
}

void PDZSpec_CopytoUpper(std::uint32_t slot, std::uint32_t first) {
  if (quarnex::Slot* target = SlotAt(slot)) quarnex::RefreshUpperCopy(*target, first);
}

void PDZSpec_Clear(std::uint32_t slot) {
  quarnex::Slot* target = SlotAt(slot);
  if (target == nullptr) return;
  const std::size_t positions = 2 * static_cast<std::size_t>(EffectiveChannels(target->header));
  std::fill_n(target->counts.begin(), positions, 0u);
}

void PDZSpec_Resize(std::uint32_t slot, std::int16_t channels) {
  quarnex::Slot* target = SlotAt(slot);
  if (target == nullptr) return;
  // Storing the count the slot really holds keeps every reader of NumChannels (SpecAddress users
  // outside the library included) within the slot.
  const std::int16_t fitting = static_cast<std::int16_t>(std::clamp<int>(channels, 0, quarnex::kMaxChannels));
  target->header.NumChannels = fitting;
  Workspace().spectrumSizeValue = 2u * static_cast<std::uint32_t>(fitting);
  PDZSpec_Clear(slot);
}

std::uint32_t PDZSpec_Size(std::uint32_t /*slot*/) { return Workspace().spectrumSizeValue; }

std::uint32_t* PDZSpec_AtoB() {
  quarnex::CopySlot(*SlotAt(0), *SlotAt(1));
  return SlotAt(1)->counts.data();
}

void PDZSpec_BtoA() { quarnex::CopySlot(*SlotAt(1), *SlotAt(0)); }

std::int32_t CompressSpectrum(std::uint32_t slot, PDZ_Header* header) {
  quarnex::Slot* target = SlotAt(slot);
  if (target == nullptr || header == nullptr) return 0;
  PDZ_Header_Update(slot, header);
  if (target->header.NumChannels != quarnex::kWideChannels) return 0;
  auto& counts = target->counts;
  // In place: position i is written only after positions 2i and 2i + 1 were read.
  for (std::size_t i = 0; i < quarnex::kNarrowChannels; ++i) counts[i] = counts[2 * i] + counts[2 * i + 1];
  target->header.NumChannels = quarnex::kNarrowChannels;
  target->header.eVCh *= 2.0;
  *header = target->header;
  return 0;
}

std::int32_t ExpandSpectrum(std::uint32_t slot, PDZ_Header* header) {
  quarnex::Slot* target = SlotAt(slot);
  if (target == nullptr || header == nullptr) return 0;
  PDZ_Header_Update(slot, header);
  if (target->header.NumChannels != quarnex::kNarrowChannels) return 0;
  auto& counts = target->counts;
  // Single-precision work values, as the doubled spectrum has always been computed.
  std::array<float, quarnex::kWideChannels> t{};
  for (std::size_t i = 0; i < quarnex::kNarrowChannels; ++i) {
    t[2 * i + 1] = static_cast<float>(static_cast<double>(counts[i]) * 0.5);
  }
  for (std::size_t j = 0; j < quarnex::kWideChannels; j += 2) {
    const double before = j == 0 ? 0.0 : t[j - 1];
    const float mean = static_cast<float>((before + t[j + 1]) * 0.5);
    t[j] = quarnex::RoundMeanToWhole(mean);
  }
  for (std::size_t k = 0; k < quarnex::kWideChannels; ++k) counts[k] = q5::vbrt::SaturatingCast<std::uint32_t>(t[k]);
  target->header.NumChannels = quarnex::kWideChannels;
  target->header.eVCh *= 0.5;
  *header = target->header;
  return 0;
}

std::uint32_t* SpecAddress() {
  quarnex::Slot& a = *SlotAt(0);
  const std::size_t offset = a.header.UpperCopyInUse != 0 ? static_cast<std::size_t>(EffectiveChannels(a.header)) : 0;
  return a.counts.data() + offset;
}

double PDZSpec_CPSLive(std::uint32_t slot, std::uint32_t channel) {
  const std::uint32_t* count = quarnex::CountAt(slot, channel);
  if (count == nullptr) return 0.0;
  const PDZ_ExtendedHeader& e = SlotAt(slot)->extended;
  const double liveSeconds = static_cast<double>(e.DurationTime) * e.ValidCounts_Accum / e.RawCounts_Accum;
  return *count / liveSeconds;
}

double PDZSpec_CPSDuration(std::uint32_t slot, std::uint32_t channel) {
  const std::uint32_t* count = quarnex::CountAt(slot, channel);
  if (count == nullptr) return 0.0;
  return *count / static_cast<double>(SlotAt(slot)->extended.DurationTime);
}
