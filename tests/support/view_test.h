// The common ground of the Qt-free view tests: the regional number settings pinned to the defaults,
// a virtual clock, the program's start values, a recording main window, and the two ways a test puts
// a spectrum into a slot (the header into the library and the program's copy, counts by channel).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/vbrt/numbers.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"
#include "tests/support/fake_main_form.h"

namespace q5::test {

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vbrt::SetRegionalNumberFormat(vbrt::NumberFormat{});
    win32::SetClock(&clock_);
    core::Globals_InitDefaults();
  }
  void TearDown() override { win32::SetClock(nullptr); }

  // The header in the library's slot and in the program's copy, as after a load.
  static void SetHeader(std::uint32_t slot, const PDZ_Header& header) {
    core::gPDZHeader[slot] = header;
    Q5_QUARNEX(PDZ_Header_Update)(slot, &header);
  }
  // Counts from channel `first` on.
  static void SetCounts(std::uint32_t slot, const std::vector<std::uint32_t>& counts, std::uint32_t first = 1) {
    for (std::size_t i = 0; i < counts.size(); ++i)
      Q5_QUARNEX(PDZSpec_Set)(slot, first + static_cast<std::uint32_t>(i), counts[i]);
  }

  FakeMainForm form_;
  win32::VirtualClock clock_;
};

}  // namespace q5::test
