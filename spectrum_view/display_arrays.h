// Bounded access to the two display arrays. The arrays of the two slots may differ in size (each is
// sized while its slot is current), so every read goes through DisplayAt, which answers 0 outside
// the array's own bounds, and a position that is not a finite number never becomes an index.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "program/globals.h"

namespace q5::view {

inline std::int32_t DisplayAt(const std::vector<std::int32_t>& display, std::int64_t index) {
  if (index < 0 || static_cast<std::uint64_t>(index) >= display.size()) return 0;
  return display[static_cast<std::size_t>(index)];
}

// The element at a display position with its fraction cut off (towards zero).
inline std::int32_t DisplayAt(const std::vector<std::int32_t>& display, double position) {
  if (!std::isfinite(position) || position < 0.0 || position >= static_cast<double>(display.size())) return 0;
  return display[static_cast<std::size_t>(position)];
}

// The display array of a slot (0 = A, anything else = B).
inline std::vector<std::int32_t>& DisplayArray(int slot) {
  return slot == 0 ? core::gDisplaySpectrum : core::gDisplaySpectrum2;
}

}  // namespace q5::view
