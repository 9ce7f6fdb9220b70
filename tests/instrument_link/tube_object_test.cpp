// The tube controller object against the simulated controller: presets and calibrations read and
// written back bit-exact, the firmware-dependent decoding, actual readings, boards, vacuum, trigger
// and the port opening with its probe.
#include <cstdlib>

#include "instrument_link/data_convert.h"
#include "instrument_link/dpp_data.h"
#include "instrument_link/pic_version_filters.h"
#include "instrument_link/port_module.h"
#include "tests/instrument_link/tube_fixture.h"

namespace q5::link {
namespace {

using test::B;
using test::Bytes;
using test::kSimPort;

// Copies values in order into a zeroed Table, keeping only the low 8 bits of each. Entries not
// given stay 0.
XRayZEL::Table Tbl(std::initializer_list<int> v) {
  XRayZEL::Table t{};
  std::size_t i = 0;
  for (int x : v) t[i++] = static_cast<std::uint8_t>(x);
  return t;
}

// Each test starts on "tubefw=7" with the EPROM read, the trace cleared and gCommErrCount at 0.
class TubeObject : public test::TubeOnSimulator {};

// Reads every preset table, copies preset 2 into slot 6 and writes all of them back. The first six
// calibration pairs must come back unchanged, and slot 6's pair must equal preset 2's pair.
TEST_F(TubeObject, ChangingAPresetLeavesEveryUntouchedCalibrationWordAsItWas) {
  const sim::TubeState before = tube();
  XRayZEL::Table hv = xray.High_VoltageSettings();
  XRayZEL::Table cur = xray.CurrentSettings();
  XRayZEL::Calibration hvCal = xray.HVADC();
  XRayZEL::Table flags{};
  // flags is an out-parameter, filled with each setting's flag bit while the calibration values
  // are returned.
  XRayZEL::Calibration curCal = xray.CurADC(flags);
  XRayZEL::Table pulse = xray.PulseLen();
  XRayZEL::Table filters = xray.Filters();
  ASSERT_TRUE(gCommOK);
  EXPECT_EQ(hv, before.hvSetting);
  EXPECT_EQ(filters, before.filters);
  EXPECT_EQ(flags, Tbl({1, 1, 1, 0, 1, 0, 1}));
  // Values as shown: the Times2 controller's words halved.
  EXPECT_EQ(hvCal, (XRayZEL::Calibration{10.0f, 15.0f, 25.0f, 40.0f, 50.0f, 4.1f, 40.0f}));
  EXPECT_EQ(curCal, (XRayZEL::Calibration{5.0f, 10.0f, 0.53f, 15.0f, 20.0f, 2.5f, 10.0f}));

  // Preset 2 becomes slot 6 and everything goes back, as a change of tube setting does.
  hv[6] = hv[2];
  cur[6] = cur[2];
  hvCal[6] = hvCal[2];
  curCal[6] = curCal[2];
  flags[6] = flags[2];
  pulse[6] = pulse[2];
  filters[6] = filters[2];
  // The pulse and filter DAC values are sent back as the object holds them, so the tube's pulse
  // fields and filter DAC must stay as before.
  EXPECT_TRUE(xray.SetPulsePeriod(xray.PulseLength(), xray.PulsePeriod(), xray.FilterSensorDAC()));
  xray.HVADC(hvCal);
  xray.CurADC(flags, curCal);
  xray.High_VoltageSettings(hv);
  xray.CurrentSettings(cur);
  xray.PulseLen(pulse);
  xray.Filters(filters);
  EXPECT_TRUE(xray.SetActVoltCur(6, 6));
  EXPECT_EQ(gCommErrCount, 0);

  const sim::TubeState& after = tube();
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // Setting i occupies pair indices 2i and 2i+1. Preset 2 is at 4 and 5, and slot 6 is at 12 and
    // 13.
    EXPECT_EQ(after.hvPairs[2 * i], before.hvPairs[2 * i]);
    EXPECT_EQ(after.hvPairs[2 * i + 1], before.hvPairs[2 * i + 1]);
    EXPECT_EQ(after.curPairs[2 * i], before.curPairs[2 * i]);
    EXPECT_EQ(after.curPairs[2 * i + 1], before.curPairs[2 * i + 1]);
  }
  EXPECT_EQ(after.hvPairs[12], before.hvPairs[4]);
  EXPECT_EQ(after.hvPairs[13], before.hvPairs[5]);
  EXPECT_EQ(after.curPairs[12], before.curPairs[4]);
  EXPECT_EQ(after.curPairs[13], before.curPairs[5]);
  EXPECT_EQ(after.filterDac, before.filterDac);
  EXPECT_EQ(after.pulseLength, before.pulseLength);
  EXPECT_EQ(after.pulsePeriod, before.pulsePeriod);
  EXPECT_EQ(after.filters[6], before.filters[2]);

  // The controller now reports slot 6 (1-based 7), with preset 2's voltage and current.
  ASSERT_TRUE(xray.UpdateActual(true));
  EXPECT_EQ(xray.ActiveVolt(), 7);
  EXPECT_EQ(xray.ActiveCur(), 7);
  EXPECT_FLOAT_EQ(xray.ActualVoltage(), 25.0f);
  EXPECT_FLOAT_EQ(xray.ActualCurrent(), 0.53f);
  EXPECT_EQ(xray.ActiveFlt(), before.filters[2]);
}

// These values are the simulator's defaults for firmware 7, decoded by the extended read.
TEST_F(TubeObject, ExtendedActualReadingsDecode) {
  ASSERT_TRUE(xray.UpdateActual(true));
  EXPECT_EQ(xray.ActiveVolt(), 3);
  EXPECT_FLOAT_EQ(xray.ActualVoltage(), 25.0f);
  EXPECT_EQ(xray.ActualInputCurrent(), 500);
  EXPECT_EQ(xray.ActPulseLength(), 20);
  EXPECT_EQ(xray.FilamentCur(), 0x123);
  EXPECT_EQ(xray.ActualDACVolt(), 0x80);
  EXPECT_EQ(xray.ActualDACCur(), 0x40);
  EXPECT_FLOAT_EQ(xray.ActualINVolt(), 12.0f);
  EXPECT_FLOAT_EQ(xray.ActualTemp(), 25.3f);
  EXPECT_EQ(xray.ActualFlux(), 100);
  EXPECT_EQ(xray.ActualINCur(), 480);
  EXPECT_EQ(xray.Anode(), 300);
  EXPECT_EQ(xray.Cathode(), 250);
  EXPECT_EQ(xray.IRLED(), 75);
}

// Clearing the top bit of curPairs[12] changes setting 6's flag, and the CurADC read makes the
// object take up that flag. An active value of 0 reports as 7. The current is worked out as 1000 /
// 10 = 100, halved to 50.
TEST_F(TubeObject, ActiveNibbleZeroMeansSevenAndTakesSettingSixsFlag) {
  tube().curPairs[12] &= 0x7F;  // setting 6 in tenths
  XRayZEL::Table flags{};
  xray.CurADC(flags);
  tube().activeVolt = 0;
  tube().activeCur = 0;  // the simulator measures preset 0's word, 1000
  ASSERT_TRUE(xray.UpdateActual(false));
  EXPECT_EQ(xray.ActiveVolt(), 7);
  EXPECT_EQ(xray.ActiveCur(), 7);
  EXPECT_FLOAT_EQ(xray.ActualCurrent(), 50.0f) << "1000 in tenths, halved";
}

// After one good read, the input current overflows. The active numbers 5 and 2 are still taken,
// but the changed hvPairs[9] has no effect: the voltage stays 25, because the read stops at the
// bad word.
TEST_F(TubeObject, InputCurrentOverflowFailsButKeepsTheActiveNumbers) {
  ASSERT_TRUE(xray.UpdateActual(false));
  tube().inputCurrent = 0x8000;
  tube().activeVolt = 5;
  tube().activeCur = 2;
  tube().hvPairs[9] ^= 0xFF;
  EXPECT_FALSE(xray.UpdateActual(false));
  EXPECT_EQ(xray.ActiveVolt(), 5);
  EXPECT_EQ(xray.ActiveCur(), 2);
  EXPECT_FLOAT_EQ(xray.ActualVoltage(), 25.0f) << "the readings after the word are not taken";
}

// Once the instrument is silent, reads return the values already held and clear gCommOK. The
// firmware major from the last good EPROM read stays 7.
TEST_F(TubeObject, UnansweredReadsKeepStoredValues) {
  const XRayZEL::Table hv = xray.High_VoltageSettings();
  ASSERT_TRUE(xray.UpdateActual(false));
  instrument().setReplyFault(sim::ReplyFault::kSilent, 0);
  tube().hvSetting[0] = 99;
  EXPECT_EQ(xray.High_VoltageSettings(), hv);
  EXPECT_FALSE(gCommOK);
  EXPECT_FALSE(xray.UpdateActual(false));
  EXPECT_FLOAT_EQ(xray.ActualVoltage(), 25.0f);
  EXPECT_FALSE(xray.SetActVoltCur(1, 1));
  EXPECT_EQ(xray.ActiveVolt(), 3) << "an unacknowledged write stores nothing";
  EXPECT_FALSE(xray.ReadEPROM());
  EXPECT_EQ(xray.DACVersion_Major(), 7);
}

// None of these calls may reach the line: the trace must stay empty and gCommOK must end false.
// Index 7 and index -1 give a CalcCURADC of 0.
TEST_F(TubeObject, RefusesSettingsThatDoNotExist) {
  EXPECT_FALSE(xray.SetActVoltCur(7, 0));
  EXPECT_FALSE(xray.SetActVoltCur(0, 255));
  xray.FilterSet(0);
  xray.FilterSet(6);
  xray.FilterSpecs(Bytes(46, 1));
  EXPECT_FALSE(gCommOK);
  EXPECT_TRUE(framesSent().empty());
  EXPECT_EQ(xray.CalcCURADC(true, 7), 0.0f);
  EXPECT_EQ(xray.CalcCURADC(true, -1), 0.0f);
}

// Major byte 0x25 with Times2 off gives major 5 from the low nibble and turns Times2 on. At
// firmware 9, the version text gains minor and revision. The tube's new filterDac of 0x111 is
// ignored, and 0x234 is kept.
TEST_F(TubeObject, EpromBlockAndVersionTextFollowTheFirmware) {
  tube().majorByte = 0x25;  // early controllers: major in the low nibble
  xray.Times2(false);
  ASSERT_TRUE(xray.ReadEPROM());
  EXPECT_EQ(xray.DACVersion_Major(), 5);
  EXPECT_EQ(xray.DACVersion(), " 5");
  EXPECT_TRUE(xray.Times2());

  tube().majorByte = 7;
  ASSERT_TRUE(xray.ReadEPROM());
  EXPECT_EQ(xray.DACVersion(), " 7");
  EXPECT_EQ(xray.FilterSensorDAC(), 0x234);

  tube().majorByte = 9;
  tube().minor = 0x1A;
  tube().revision = 'c';
  tube().filterDac = 0x111;
  ASSERT_TRUE(xray.ReadEPROM());
  EXPECT_EQ(xray.DACVersion(), " 9. 1A.c");
  EXPECT_EQ(xray.FilterSensorDAC(), 0x234) << "from firmware 8 on the block carries no filter DAC";
  EXPECT_EQ(xray.PulseLength(), 20);
  EXPECT_EQ(xray.PulsePeriod(), 100);
}

// Firmware 6 with Times2 off, so nothing is halved. 8.5 is stored as 850 = 0x352 under the flag
// bit, giving 0x83, 0x52. 1250 = 0x4E2 loses bit 0x400 and becomes 0xE2 = 226, which reads back as
// 2.26.
TEST_F(TubeObject, CurrentCalibrationWordsAtFirmware6KeepTenBits) {
  open("tubefw=6");
  xray.Times2(false);
  xray.CurADC(Tbl({1, 1, 0, 0, 0, 0, 0}), {8.5f, 12.5f, 0, 0, 0, 0, 0});
  ASSERT_TRUE(gCommOK);
  EXPECT_EQ(tube().curPairs[0], 0x83);
  EXPECT_EQ(tube().curPairs[1], 0x52);
  EXPECT_EQ(tube().curPairs[2], 0x80) << "1250 keeps only its low 10 bits";
  EXPECT_EQ(tube().curPairs[3], 0xE2);
  XRayZEL::Table flags{};
  XRayZEL::Calibration back = xray.CurADC(flags);
  EXPECT_FLOAT_EQ(back[0], 8.5f);
  EXPECT_FLOAT_EQ(back[1], 2.26f);

  instrument().clearTrace();
  // Below firmware 7, the actual read sends a single frame.
  xray.UpdateActual(true);
  EXPECT_EQ(framesSent(), (std::vector<Bytes>{B({0x3A, 0x32, 0xAA})})) << "no extended readings below 7";
}

// The word 0x3E8 = 1000 under the flag bit reads as 10.0 at both firmware 6 and 7. CalcCURADC then
// halves it to 5.
TEST_F(TubeObject, CalibrationWordDecodesAlikeUnderBothMasks) {
  for (std::uint8_t firmware : {6, 7}) {
    SCOPED_TRACE(firmware);
    tube().majorByte = firmware;
    ASSERT_TRUE(xray.ReadEPROM());
    xray.Times2(false);
    tube().curPairs[0] = 0x83;
    tube().curPairs[1] = 0xE8;
    XRayZEL::Table flags{};
    EXPECT_FLOAT_EQ(xray.CurADC(flags)[0], 10.0f);
    EXPECT_FLOAT_EQ(xray.CalcCURADC(true, 0), 5.0f) << "always halved";
  }
}

// The read fills the wheel and light-pipe fields. A changed BerylliumWindow must then reach the
// tube unchanged when the block is sent.
TEST_F(TubeObject, WheelPipeBlockIsReadAndSentBack) {
  xray.WheelPipe_Read();
  EXPECT_EQ(xray.LightPipeSensorDAC(), 0x321);
  EXPECT_EQ(xray.IncidentAngle(), 45);
  EXPECT_EQ(xray.TakeOffAngle(), 60);
  EXPECT_EQ(xray.AnodeMaterial(), 45);
  EXPECT_EQ(xray.BerylliumWindow(), 127);
  xray.BerylliumWindow(300);
  xray.WheelPipe_Send();
  EXPECT_TRUE(gCommOK);
  EXPECT_EQ(tube().berylliumWindow, 300);
}

struct VacuumCase {
  std::uint16_t raw;
  std::int32_t expected;
  std::size_t frames;
};

// 16 × 256 + 255 = 4351 takes two frames. A high byte of 17 or more gives -1 after one frame, so
// the low byte is never asked for. A silent instrument also gives -1.
TEST_F(TubeObject, VacuumReadsHighByteFirstAndRefusesAHighByteAbove16) {
  for (const VacuumCase& c : {VacuumCase{16 * 256 + 255, 4351, 2}, VacuumCase{17 * 256, -1, 1}, VacuumCase{0, 0, 2},
                              VacuumCase{255 * 256 + 255, -1, 1}}) {
    SCOPED_TRACE(c.raw);
    instrument().clearTrace();
    instrument().boards().setVacuum(c.raw);
    EXPECT_EQ(xray.VacuumRead(), c.expected);
    EXPECT_EQ(framesSent().size(), c.frames);
  }
  instrument().setReplyFault(sim::ReplyFault::kSilent, 0);
  EXPECT_EQ(xray.VacuumRead(), -1);
}

// Only the one bit changes: 0x41 becomes 0x49 and then 0x41 again, and 0x03 becomes 0x23. When the
// instrument is silent, the setters write nothing, and the getters and GetTriggerState return
// false.
TEST_F(TubeObject, BoardBitsAreChangedAloneAndOnlyAfterAGoodRead) {
  instrument().boards().setBoard3(0x04, 0x41);
  xray.BackScatter(true);
  EXPECT_EQ(instrument().boards().board3(0x04), 0x49);
  EXPECT_TRUE(xray.BackScatter());
  xray.BackScatter(false);
  EXPECT_EQ(instrument().boards().board3(0x04), 0x41);

  instrument().boards().setBoard4(0x0A, 0x03);
  xray.HandShake(true);
  EXPECT_EQ(instrument().boards().board4(0x0A), 0x23);
  EXPECT_TRUE(xray.HandShake());

  instrument().clearTrace();
  instrument().setReplyFault(sim::ReplyFault::kSilent, 0);
  xray.BackScatter(true);
  xray.HandShake(false);
  EXPECT_FALSE(xray.BackScatter());
  bool logical = true;
  bool physical = true;
  EXPECT_FALSE(xray.GetTriggerState(logical, physical));
  EXPECT_TRUE(logical && physical) << "out-values untouched without an answer";
  for (const Bytes& frame : framesSent()) EXPECT_EQ(frame[2], '2') << "nothing written after a failed read";
}

// While the trigger is held, the logical state reads false and the physical state reads true.
// Trigger_Disable must reach the boards.
TEST_F(TubeObject, TriggerStateAndTriggerDisable) {
  bool logical = true;
  bool physical = true;
  instrument().setTriggerHeld(true, clock.TickMs());
  ASSERT_TRUE(xray.GetTriggerState(logical, physical));
  EXPECT_FALSE(logical);
  EXPECT_TRUE(physical);
  xray.Trigger_Disable();
  EXPECT_TRUE(instrument().boards().triggerDisabled());
}

// When CTS stays up, the first frame is followed by six retries with a different fourth byte,
// seven frames in all, and then the call returns false. A request for the state the line already
// has sends nothing.
TEST_F(TubeObject, ToggleAutoTriggerGivesUpAfterSevenFramesWhenTheLineWillNotFollow) {
  instrument().setTriggerHeld(true, clock.TickMs());  // level mode: CTS stays up while held
  EXPECT_FALSE(xray.ToggleAutoTrigger(false));
  std::vector<Bytes> expected = {B({0x3A, 0x31, 0x35, 0x00, 0x00})};
  for (int i = 0; i < 6; ++i) expected.push_back(B({0x3A, 0x31, 0x35, 0x80, 0x00}));
  EXPECT_EQ(framesSent(), expected);
  instrument().clearTrace();
  EXPECT_TRUE(xray.ToggleAutoTrigger(true)) << "already there: nothing sent";
  EXPECT_TRUE(framesSent().empty());
}

// On toggle hardware, CTS follows each request, so each direction takes only one frame.
TEST_F(TubeObject, ToggleAutoTriggerOnToggleHardware) {
  open("tubefw=7,trigger=toggle");
  EXPECT_TRUE(xray.ToggleAutoTrigger(true));
  EXPECT_TRUE(port->CTSHolding());
  EXPECT_TRUE(xray.ToggleAutoTrigger(false));
  EXPECT_FALSE(port->CTSHolding());
  EXPECT_EQ(framesSent().size(), 2u);
}

// Flops from one object are at least 1100 ms apart and less than 1180. A new object's first flop
// goes out within 40 ms, so the spacing is kept per object. With ctsdelay=3000 the line does not
// move, so the same frame is sent once more.
TEST_F(TubeObject, TriggerFlopsOfOneObjectAreAtLeast1100MillisecondsApart) {
  xray.Trigger_Flop(true);
  xray.Trigger_Flop(false);
  auto times = sendTimes();
  ASSERT_EQ(times.size(), 2u);
  EXPECT_GE(times[1] - times[0], 1100);
  EXPECT_LT(times[1] - times[0], 1100 + 80);
  EXPECT_FALSE(port->CTSHolding());

  // A line that does not move within the exchange gets the same frame once more, spaced alike.
  open("tubefw=7,ctsdelay=3000");
  XRayZEL fresh;
  fresh.Port(port);
  const std::int64_t start = clock.TickMs();
  fresh.Trigger_Flop(true);
  times = sendTimes();
  ASSERT_EQ(times.size(), 2u);
  EXPECT_LT(times[0] - start, 40) << "a new object's first flip is not delayed";
  EXPECT_GE(times[1] - times[0], 1100);
  EXPECT_EQ(framesSent()[0], framesSent()[1]);
}

// No simulator is attached until each test calls UseSimulator. Silent errors are off, so every
// report reaches the recorder.
class TubePortOpening : public ::testing::Test {
 protected:
  void SetUp() override {
    port->CommPort(kSimPort);
    port->Settings("9600,N,8,1");
    xray.Port(port);
    gSilentCommErrors = false;
  }
  test::RecordingClock clock;
  test::MessageBoxRecorder boxes;
  std::shared_ptr<CorvanComm> port = std::make_shared<CorvanComm>();
  XRayZEL xray;
};

// Opening sends exactly one probe frame and clears a gCommError that was set before.
TEST_F(TubePortOpening, ProbesForTheControllerWithTheCurrentCalibrationRead) {
  test::UseSimulator("");
  gCommError = true;
  xray.PortOpen(true);
  EXPECT_TRUE(xray.PortOpen());
  EXPECT_FALSE(gCommError);
  EXPECT_TRUE(boxes.boxes.empty());
  std::vector<Bytes> frames;
  for (const auto& e : sim::InstrumentOnPort(kSimPort)->trace()) {
    if (e.direction == sim::Direction::kToInstrument) frames.push_back(e.bytes);
  }
  EXPECT_EQ(frames, (std::vector<Bytes>{B({0x3A, 0x32, 0xB6})}));
}

TEST_F(TubePortOpening, NoAnswerOrAWrongAnswerClosesThePortWithAReport) {
  struct Case {
    const char* options;
    const char* text;
    std::size_t probes;
  };
  // Silence is tried three times before "No tube found". A NAK fails after one probe. Either way
  // the port ends closed with one box shown and gCommError false.
  for (const Case& c : {Case{"fault=silent", "No tube found, Closing the Port", 3},
                        Case{"fault=nak", "Invalid response from the tube, Closing the Port", 1}}) {
    SCOPED_TRACE(c.options);
    test::UseSimulator(c.options);
    boxes.boxes.clear();
    xray.PortOpen(true);
    EXPECT_FALSE(xray.PortOpen());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, c.text);
    EXPECT_EQ(boxes.boxes[0].title, "Port error");
    EXPECT_FALSE(gCommError);
    std::size_t probes = 0;
    for (const auto& e : sim::InstrumentOnPort(kSimPort)->trace()) {
      probes += e.direction == sim::Direction::kToInstrument;
    }
    EXPECT_EQ(probes, c.probes);
  }
}

// Destroying another XRayZEL that shares the port must leave it open and usable. Only the owner's
// close frees it, after which the port reports as available.
TEST_F(TubePortOpening, ReleasingTheObjectLeavesTheSharedPortToItsOwner) {
  test::UseSimulator("");
  {
    XRayZEL other;
    other.Port(port);
    other.PortOpen(true);
    EXPECT_TRUE(port->PortOpen());
    EXPECT_EQ(other.CommPort(), kSimPort);
    EXPECT_EQ(other.PortSettings(), "9600,N,8,1");
  }
  EXPECT_TRUE(port->PortOpen());
  EXPECT_GE(port->InBufferCount(), 0);
  port->PortOpen(false);
  EXPECT_TRUE(port->COMAvailable(kSimPort));
}

// The program's objects held in statics at the end of the process, the port open: the statics go in
// any order, and the one owner closes the handle once (this ended in a double free).
TEST_F(TubePortOpening, ObjectsLeftInStaticsAtTheEndOfTheProcessCloseThePortOnce) {
  test::UseSimulator("");
  // The body runs in a child process. Exit code 3 means the port never opened. Once port.reset
  // drops the fixture's reference, the globals are the last owners, so std::exit destroys them in
  // whatever order the statics go. Exit code 0 shows that the handle was closed without a crash.
  EXPECT_EXIT(
      {
        gComm = port;
        gXRay = std::make_shared<XRayZEL>();
        gXRay->Port(port);
        gDPP = std::make_shared<DPPData>();
        gDPP->Port(port);
        gDPP->OpenPort(true);
        if (!port->PortOpen()) std::_Exit(3);
        port.reset();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace q5::link
