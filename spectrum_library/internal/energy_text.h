// Reading the fields of the energy table and the parameter file: numbers as the C run time reads
// them (leading blanks skipped, the longest leading number taken, no number gives 0), never through
// the process locale.
#pragma once

#include <cstdint>
#include <string_view>

namespace quarnex {

// The leading decimal number of a field ("6.4039", " -1e3x" -> -1000); 0 when there is none or it is
// not finite.
double LeadingNumber(std::string_view field);

// The leading integer of a field ("82LB" -> 82, "x" -> 0), saturated to the 64-bit range.
std::int64_t LeadingInteger(std::string_view field);

// ASCII comparison without regard to case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace quarnex
