// The status bars and tube label: which slot's option word runs the evaluation, how long the
// evaluation is said to take, and header values that are no numbers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/vbrt/numbers.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/view_services.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/view_test.h"

namespace q5::view {
namespace {

using namespace q5::core;

class StatusBarsTest : public test::ViewTest {
 protected:
  static void SetHeader(std::uint32_t slot, std::int32_t word, double eVCh, double startEv) {
    PDZ_Header h{};
    h.FormatVersion = 23;
    h.NumChannels = 64;
    h.SystemFlags = word;
    h.eVCh = eVCh;
    h.StarteV = startEv;
    ViewTest::SetHeader(slot, h);
  }
};

TEST_F(StatusBarsTest, TheCurrentSlotsWordRunsTheEvaluationAndNoNumberShowsNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::int16_t current;
    std::int32_t wordA, wordB;
    double eVCh, startEv;
    const char *evch, *shift, *line;
  } cases[] = {
      // The word of the current slot decides, whatever the other slot's says.
      {1, 0, 0x80, 20.0, 0.0, "evch-Off:20.0000", "Shift:0.00000", "Line:?"},
      {1, 1, 0, 20.0, 1e-300, "evch:20.0000", "Shift:0.00000", ""},
      {0, -3, 0, 20.0, 0.0, "evch-Off:20.0000", "Shift:0.00000", "Line:?"},  // the sign alone: "Auto Gain"
      // A header value that is no number leaves its panel with the label alone.
      {0, 0, 0, nan, -inf, "evch:", "Shift:", ""},
      {0, 0, 0, inf, nan, "evch:", "Shift:", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.current << ", words " << c.wordA << " " << c.wordB << ", " << c.eVCh
                                    << " eV a channel from " << c.startEv);
    gStatusEvChSuffix.clear();
    gStatusLineText.clear();
    SetHeader(0, c.wordA, c.current == 0 ? c.eVCh : 10.0, c.current == 0 ? c.startEv : 7.0);
    SetHeader(1, c.wordB, c.current == 1 ? c.eVCh : 10.0, c.current == 1 ? c.startEv : 7.0);
    gSpecIndex = c.current;
    StatusBars_Update();
    EXPECT_EQ(form_.bar2["evch"], c.evch);
    EXPECT_EQ(form_.bar2["Shift"], c.shift);
    EXPECT_EQ(form_.bar2["Line"], c.line);
  }
}

// Wall time that passes midnight between the evaluation's start and end while the steady tick moves
// on by 1.25 s.
class MidnightClock : public win32::Clock {
 public:
  std::chrono::system_clock::time_point Now() override {
    const auto midnight = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17};
    return midnight + (calls_++ == 0 ? -std::chrono::milliseconds(500) : std::chrono::milliseconds(750));
  }
  std::int64_t TickMs() override { return ticks_++ == 0 ? 86'399'500 : 86'400'750; }
  void Sleep(std::uint32_t) override {}

 private:
  int calls_ = 0;
  int ticks_ = 0;
};

TEST_F(StatusBarsTest, AnEvaluationAcrossMidnightShowsItsRealLength) {
  MidnightClock clock;
  win32::SetClock(&clock);
  SetHeader(0, 1, 20.0, 0.0);
  StatusBars_Update();
  EXPECT_EQ(form_.bar2["RunTime"], "Time:1.25");
}

TEST_F(StatusBarsTest, TubeReadingsThatAreNoNumbersShowNothing) {
  XRayTubeSettings tube{};
  tube.HVADC = std::numeric_limits<float>::infinity();
  tube.CurADC = 15.0f;
  EXPECT_EQ(TubeSettings_Format(tube), "kV, 15.00\u00b5A");
  tube.HVADC = 40.0f;
  tube.CurADC = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(TubeSettings_Format(tube), "40.00kV, \u00b5A");
}

}  // namespace
}  // namespace q5::view
