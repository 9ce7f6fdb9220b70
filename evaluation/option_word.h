// The evaluation's option word, SystemFlags of the program's slot-A header: the sign is "Auto Gain",
// bits 1 to 7 of the absolute value are the other switches, bit 0 belongs to the other-options
// dialog's automatic zero shift and is never tested here. Any 32-bit word can come from a file, so
// the absolute value is taken in 64 bits.
#pragma once

#include <array>
#include <cstdint>

namespace q5::eval {

inline bool OptionWord_AutoGain(std::int32_t word) { return word < 0; }

// Bit n of the absolute value; n outside 0..31 is never set.
inline bool OptionWord_IsSet(std::int32_t word, int n) {
  if (n < 0 || n > 31) return false;
  const std::int64_t magnitude = word < 0 ? -static_cast<std::int64_t>(word) : static_cast<std::int64_t>(word);
  return (magnitude & (std::int64_t{1} << n)) != 0;
}

// The word the eight boxes stand for (box 0 "Auto Gain", box i bit i): the sum of 2^i over the boxes
// 1..7 that are set, negated when box 0 is set, and -1 for "Auto Gain" alone.
inline std::int32_t OptionWord_FromSwitches(const std::array<bool, 8>& boxes) {
  std::int32_t word = 0;
  for (int i = 1; i <= 7; ++i) {
    if (boxes[static_cast<std::size_t>(i)]) word += std::int32_t{1} << i;
  }
  if (boxes[0]) word = word == 0 ? -1 : -word;
  return word;
}

// The boxes a word shows: box 0 for a negative word, box i for bit i.
inline std::array<bool, 8> OptionWord_Switches(std::int32_t word) {
  std::array<bool, 8> boxes{};
  boxes[0] = OptionWord_AutoGain(word);
  for (int i = 1; i <= 7; ++i) boxes[static_cast<std::size_t>(i)] = OptionWord_IsSet(word, i);
  return boxes;
}

}  // namespace q5::eval
