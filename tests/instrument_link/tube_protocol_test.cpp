// The tube exchange: exact frames of every command, resends and their timing in virtual time, the
// failure codes, board reads, and the busy guard against exchanges nested through the event pump.
#include <functional>

#include "instrument_link/data_convert.h"
#include "tests/instrument_link/tube_fixture.h"

namespace q5::link {
namespace {

using test::B;
using test::Bytes;
using test::kSimPort;

struct FrameCase {
  const char* name;
  std::function<void(XRayZEL&)> action;
  std::vector<Bytes> frames;
  bool acknowledged;  // gCommOK after the last exchange
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class TubeFrames : public test::TubeOnSimulator, public ::testing::WithParamInterface<FrameCase> {};

// The simulated controller checks every checksum itself (and refuses a wrong one), so an
// acknowledged write also shows the two sides agree on the sum.
TEST_P(TubeFrames, SendsExactBytesAndIsAnswered) {
  const FrameCase& c = GetParam();
  c.action(xray);
  EXPECT_EQ(framesSent(), c.frames);
  EXPECT_EQ(gCommOK, c.acknowledged);
  for (const sim::TraceEntry& e : instrument().trace()) {
    EXPECT_TRUE(e.complete);
    EXPECT_EQ(e.settings.baud, 9600u);
  }
}

XRayZEL::Table Tbl(std::initializer_list<int> v) {
  XRayZEL::Table t{};
  std::size_t i = 0;
  for (int x : v) t[i++] = static_cast<std::uint8_t>(x);
  return t;
}

Bytes FilterBlockFrame() {
  Bytes f = {0x3A, 0x32, 0xDC};
  for (int i = 1; i <= 47; ++i) f.push_back(static_cast<std::uint8_t>(i));
  f.push_back(0x6C);  // 1128 = 0x468, folded: 0x68 + 4
  return f;
}

const FrameCase kFrameCases[] = {
    {"ReadToggles", [](XRayZEL& x) { x.ReadToggles(); }, {B({0x3A, 0x32, 0xA1})}, true},
    {"UpdateActual", [](XRayZEL& x) { x.UpdateActual(false); }, {B({0x3A, 0x32, 0xAA})}, true},
    {"UpdateActualExtended", [](XRayZEL& x) { x.UpdateActual(true); }, {B({0x3A, 0x32, 0xAF})}, true},
    {"ReadEPROM", [](XRayZEL& x) { x.ReadEPROM(); }, {B({0x3A, 0x32, 0xB1})}, true},
    {"HvSettingsGet", [](XRayZEL& x) { x.High_VoltageSettings(); }, {B({0x3A, 0x32, 0xB3})}, true},
    {"CurSettingsGet", [](XRayZEL& x) { x.CurrentSettings(); }, {B({0x3A, 0x32, 0xB4})}, true},
    {"HvadcGet", [](XRayZEL& x) { x.HVADC(); }, {B({0x3A, 0x32, 0xB5})}, true},
    {"CuradcGet", [](XRayZEL& x) { XRayZEL::Table t; x.CurADC(t); }, {B({0x3A, 0x32, 0xB6})}, true},
    {"FiltParms", [](XRayZEL& x) { x.FiltParms(); }, {B({0x3A, 0x32, 0xB8})}, true},
    {"PulseLenGet", [](XRayZEL& x) { x.PulseLen(); }, {B({0x3A, 0x32, 0xBA})}, true},
    {"FiltersGet", [](XRayZEL& x) { x.Filters(); }, {B({0x3A, 0x32, 0xBB})}, true},
    {"FilterSpecsGet", [](XRayZEL& x) { x.FilterSpecs(); }, {B({0x3A, 0x32, 0xBC})}, true},
    {"WheelPipeRead", [](XRayZEL& x) { x.WheelPipe_Read(); }, {B({0x3A, 0x32, 0xBD})}, true},
    {"ModeSet", [](XRayZEL& x) { x.Mode(5); }, {B({0x3A, 0x32, 0xD1, 0, 0, 0, 0, 0, 0, 5, 5})}, true},
    {"SetPulsePeriod", [](XRayZEL& x) { x.SetPulsePeriod(0x14, 0x64, 0x234); },
     {B({0x3A, 0x32, 0xD2, 0, 0, 0x34, 0x02, 0, 0x14, 0x64, 0xAE})}, true},
    {"HvSettingsSet", [](XRayZEL& x) { x.High_VoltageSettings(Tbl({0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70})); },
     {B({0x3A, 0x32, 0xD3, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0xC1})}, true},
    {"CurSettingsSet", [](XRayZEL& x) { x.CurrentSettings(Tbl({1, 2, 3, 4, 5, 6, 7})); },
     {B({0x3A, 0x32, 0xD4, 1, 2, 3, 4, 5, 6, 7, 0x1C})}, true},
    {"PulseLenSet", [](XRayZEL& x) { x.PulseLen(Tbl({0xFF, 1, 0, 0, 0, 0, 0})); },
     {B({0x3A, 0x32, 0xDA, 0xFF, 1, 0, 0, 0, 0, 0, 0x01})}, true},
    {"FiltersSet", [](XRayZEL& x) { x.Filters(Tbl({1, 2, 3, 4, 5, 1, 1})); },
     {B({0x3A, 0x32, 0xDB, 1, 2, 3, 4, 5, 1, 1, 0x11})}, true},
    {"PowerToggleOn", [](XRayZEL& x) { x.PowerToggle(true); }, {B({0x3A, 0x32, 0xD5, 0x71})}, true},
    {"PowerToggleOff", [](XRayZEL& x) { x.PowerToggle(false); }, {B({0x3A, 0x32, 0xD5, 0x72})}, true},
    // Times2 (firmware 7): words of twice the tenths; the 0x00 before the checksum is not summed.
    {"HvadcSetTimes2", [](XRayZEL& x) { x.HVADC({40.0f, 10.0f, 0, 0, 0, 0, 0.05f}); },
     {B({0x3A, 0x32, 0xD6, 0x03, 0x20, 0x00, 0xC8, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x00, 0xEC})}, true},
    {"HvadcSetPlain",
     [](XRayZEL& x) {
       x.Times2(false);
       x.HVADC({40.0f, 0, 0, 0, 0, 0, 0});
     },
     {B({0x3A, 0x32, 0xD6, 0x01, 0x90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x91})}, true},
    // Flags in bit 7 of the high byte; 0.53 µA goes out as 106, not 105.
    {"CuradcSetTimes2", [](XRayZEL& x) { x.CurADC(Tbl({1, 0, 1, 0, 0, 0, 0}), {0.53f, 15.0f, 20.0f, 0, 0, 0, 0}); },
     {B({0x3A, 0x32, 0xD7, 0x80, 0x6A, 0x01, 0x2C, 0x8F, 0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x48})}, true},
    {"SetActVoltCur66", [](XRayZEL& x) { x.SetActVoltCur(6, 6); }, {B({0x3A, 0x32, 0xD8, 0x77})}, true},
    {"SetActVoltCur02", [](XRayZEL& x) { x.SetActVoltCur(0, 2); }, {B({0x3A, 0x32, 0xD8, 0x31})}, true},
    {"FilterSet", [](XRayZEL& x) { x.FilterSet(3); }, {B({0x3A, 0x32, 0xD9, 3})}, true},
    {"FilterSpecsSet",
     [](XRayZEL& x) {
       Bytes block;
       for (int i = 1; i <= 47; ++i) block.push_back(static_cast<std::uint8_t>(i));
       x.FilterSpecs(block);
     },
     {FilterBlockFrame()}, true},
    {"WheelPipeSend",
     [](XRayZEL& x) {
       x.LightPipeSensorDAC(0x321);
       x.FilterSensorDAC(0x234);
       x.IncidentAngle(45);
       x.TakeOffAngle(60);
       x.AnodeMaterial(45);
       x.BerylliumWindow(127);
       x.WheelPipe_Send();
     },
     {B({0x3A, 0x32, 0xDD, 0x21, 0x03, 0x34, 0x02, 0x2D, 0x3C, 0x2D, 0x7F, 0, 0, 0, 0, 0, 0, 0x00, 0x70})}, true},
    {"SendStart", [](XRayZEL& x) { x.SendStart(); }, {B({0x3A, 0x32, 0x52, 0x00})}, true},
    // Boards: a write answered "value b" through the exchange that wants 0x06 counts as unacknowledged.
    {"BackScatterGet", [](XRayZEL& x) { x.BackScatter(); }, {B({0x3A, 0x33, 0x32, 0x04})}, true},
    {"BackScatterSet", [](XRayZEL& x) { x.BackScatter(true); },
     {B({0x3A, 0x33, 0x32, 0x04}), B({0x3A, 0x33, 0x31, 0x04, 0x08})}, false},
    {"HandShakeGet", [](XRayZEL& x) { x.HandShake(); }, {B({0x3A, 0x34, 0x32, 0x0A})}, true},
    {"HandShakeSet", [](XRayZEL& x) { x.HandShake(true); },
     {B({0x3A, 0x34, 0x32, 0x0A, 0x00}), B({0x3A, 0x34, 0x31, 0x0A, 0x20})}, true},
    {"HandShakeSync", [](XRayZEL& x) { x.HandShake_Sync(); }, {B({0x3A, 0x33, 0x48})}, false},
    // Wants two bytes starting 0x06; the board's "value b" is resent until the tries are used up.
    {"ReadUBVersion", [](XRayZEL& x) { x.ReadUBVersion(); }, std::vector<Bytes>(5, B({0x3A, 0x34, 0x32, 0x0A})), false},
    {"GetTriggerState", [](XRayZEL& x) { bool l, p; x.GetTriggerState(l, p); }, {B({0x3A, 0x34, 0x32, 0x21})}, true},
    {"VacuumRead", [](XRayZEL& x) { x.VacuumRead(); }, {B({0x3A, 0x34, 0x32, 0x4B}), B({0x3A, 0x34, 0x32, 0x4A})}, true},
    {"TriggerDisable", [](XRayZEL& x) { x.Trigger_Disable(); }, {B({0x3A, 0x34, 0x31, 0x8C, 0x00})}, false},
    {"ToggleAutoTrigger", [](XRayZEL& x) { x.ToggleAutoTrigger(true); }, {B({0x3A, 0x31, 0x35, 0x80, 0x00})}, false},
    {"TriggerFlop", [](XRayZEL& x) { x.Trigger_Flop(true); }, {B({0x3A, 0x31, 0x35, 0x80, 0x00})}, false},
};

INSTANTIATE_TEST_SUITE_P(EveryCommand, TubeFrames, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

class TubeExchange : public test::TubeOnSimulator {};

// At 9600 baud a 3-byte frame takes 4 ms; each unanswered send waits three 30 ms windows (5 ms steps
// until more than 25 ms have passed), then the input is drained twice (20 ms quiet + 5 ms each).
constexpr std::int64_t kUnansweredCycleMs = 3 * 30 + 2 * 25 + 4;

TEST_F(TubeExchange, NoAnswerIsSentFiveTimesThenFailsTooFew) {
  instrument().setReplyFault(sim::ReplyFault::kSilent, 0);
  EXPECT_EQ(xray.Communicate(B({0x3A, 0x32, 0xB1}), 17), B({0x99, 0xFF}));
  EXPECT_FALSE(gCommOK);
  EXPECT_EQ(gCommErrCount, 1);
  const auto times = sendTimes();
  ASSERT_EQ(times.size(), 5u);
  for (std::size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], kUnansweredCycleMs);
  EXPECT_EQ(clock.sleeps.back(), 5u) << "the poll step grows only after an unacknowledged reply";
}

TEST_F(TubeExchange, NakIsSentFiveTimesWithGrowingPollStepThenFailsNoAck) {
  instrument().setReplyFault(sim::ReplyFault::kNak, 0);
  EXPECT_EQ(xray.Communicate(B({0x3A, 0x32, 0xB1}), 17), B({0x99, 0x60}));
  EXPECT_FALSE(gCommOK);
  EXPECT_EQ(gCommErrCount, 1);
  EXPECT_EQ(framesSent().size(), 5u);
  // Poll steps 5, 6.25, 7.8125, 9.765625, 12.20703125 ms, slept as whole milliseconds.
  std::vector<std::uint32_t> steps;
  for (std::uint32_t ms : clock.sleeps) {
    if (ms != 5 && ms != 4 && (steps.empty() || steps.back() != ms)) steps.push_back(ms);
  }
  EXPECT_EQ(steps, (std::vector<std::uint32_t>{6, 8, 10, 12}));
}

TEST_F(TubeExchange, ShortRepliesCountAsTooFewAndLaterSuccessIsTaken) {
  instrument().setReplyFault(sim::ReplyFault::kShort, 0);
  EXPECT_EQ(xray.Communicate(B({0x3A, 0x32, 0xB1}), 17), B({0x99, 0xFF}));
  EXPECT_FALSE(gCommOK) << "half a reply that starts with 0x06 is not an acknowledgement";
  EXPECT_EQ(framesSent().size(), 5u);

  instrument().clearTrace();
  instrument().setReplyFault(sim::ReplyFault::kCorrupt, 2);
  Bytes reply = xray.Communicate(B({0x3A, 0x32, 0xB1}), 17);
  EXPECT_TRUE(gCommOK);
  ASSERT_EQ(reply.size(), 17u);
  EXPECT_EQ(reply[0], 0x06);
  EXPECT_EQ(framesSent().size(), 3u);
}

// The three windows end 90 ms after the frame: a 17-byte reply (18 ms at 9600) that starts 60 ms
// late is still taken, one that starts 80 ms late never is, and its stale bytes are drained away
// before each resend.
TEST_F(TubeExchange, LateRepliesAreTakenInsideTheWindowsOnly) {
  open("tubefw=7,latency=60");
  Bytes reply = xray.Communicate(B({0x3A, 0x32, 0xB1}), 17);
  EXPECT_TRUE(gCommOK);
  EXPECT_EQ(reply.size(), 17u);
  EXPECT_EQ(framesSent().size(), 1u);

  open("tubefw=7,latency=80", false);
  EXPECT_EQ(xray.Communicate(B({0x3A, 0x32, 0xB1}), 17), B({0x99, 0xFF}));
  EXPECT_FALSE(gCommOK);
  EXPECT_EQ(framesSent().size(), 5u);
}

TEST_F(TubeExchange, ExpectingNothingReturnsAfterTheFirstWindow) {
  instrument().setReplyFault(sim::ReplyFault::kSilent, 0);
  const std::int64_t start = clock.TickMs();
  EXPECT_EQ(xray.Communicate(B({0x3A, 0x34, 0x31, 0x8C, 0x00}), 0), B({0x99, 0x99}));
  EXPECT_FALSE(gCommOK);
  EXPECT_EQ(gCommErrCount, 1);
  EXPECT_EQ(framesSent().size(), 1u);
  EXPECT_EQ(clock.TickMs() - start, 25 + 6 + 30) << "drain, frame, one window";
}

TEST(TubeWithoutPort, NothingIsSentAndNothingAnswers) {
  test::RecordingClock clock;
  XRayZEL xray;
  gCommErrCount = 0;
  EXPECT_EQ(xray.Communicate(B({0x3A, 0x32, 0xB1}), 17), B({0x99, 0x99}));
  EXPECT_FALSE(gCommOK);
  EXPECT_EQ(gCommErrCount, 1);
  gCommOK = true;
  EXPECT_EQ(xray.Communicate_WGoodRead(B({0x3A, 0x34, 0x32, 0x4B})), B({0, 0}));
  EXPECT_FALSE(gCommOK);
  EXPECT_FALSE(xray.ReadEPROM());
  EXPECT_EQ(xray.VacuumRead(), -1);
  EXPECT_FALSE(xray.PortOpen());
  EXPECT_EQ(xray.CommPort(), 0);
  EXPECT_TRUE(clock.sleeps.empty());
}

// Replies the instrument would not send, queued at once after each write.
class TubeScripted : public ::testing::Test {
 protected:
  void SetUp() override {
    port->CommPort(kSimPort);
    port->Settings("9600,N,8,1");
    port->PortOpen(true);
    ASSERT_TRUE(port->PortOpen());
    xray.Port(port);
  }
  void reply(const Bytes& bytes) { script->replies.push_back(Bytes_To_String(bytes)); }

  test::RecordingClock clock;
  std::shared_ptr<test::Script> script = std::make_shared<test::Script>();
  test::ScriptedBackend backend{script};
  std::shared_ptr<CorvanComm> port = std::make_shared<CorvanComm>();
  XRayZEL xray;
};

TEST_F(TubeScripted, BusyFirstBytesEndTheExchangeWithoutResend) {
  for (int first : {0x0D, 0xDD}) {
    script->writes.clear();
    Bytes busy(17, 0);
    busy[0] = static_cast<std::uint8_t>(first);
    reply(busy);
    const std::int64_t start = clock.TickMs();
    EXPECT_EQ(xray.Communicate(B({0x3A, 0x32, 0xB1}), 17), busy);
    EXPECT_FALSE(gCommOK);
    EXPECT_EQ(script->writes.size(), 1u);
    // Queued before the first window started: nothing changes, so the window runs its 25 ms out.
    EXPECT_EQ(clock.TickMs() - start, 25 + 30);
  }
}

TEST_F(TubeScripted, BoardReadsAreAcceptedOnTheLetterBAlone) {
  reply(B({0x42}));        // one byte: not a reply
  reply(B({0x06, 0x00}));  // no "b"
  reply(B({0xFF, 'b', 1}));
  const std::int64_t start = clock.TickMs();
  EXPECT_EQ(xray.Communicate_WGoodRead(B({0x3A, 0x34, 0x32, 0x4B})), B({0xFF, 'b', 1}));
  EXPECT_TRUE(gCommOK);
  EXPECT_EQ(script->writes.size(), 3u);
  EXPECT_EQ(clock.TickMs() - start, 12 + 24 + 36);

  script->writes.clear();
  EXPECT_EQ(xray.Communicate_WGoodRead(B({0x3A, 0x34, 0x32, 0x4B})), B({0, 0}));
  EXPECT_FALSE(gCommOK);
  EXPECT_EQ(script->writes.size(), 3u);
}

// Exchanges started from inside the event pump while one waits for its reply: they fail at once,
// and the outer exchange completes as if nothing had happened.
class NestedPump final : public win32::EventPump {
 public:
  explicit NestedPump(std::function<void()> inside) : inside_(std::move(inside)) { win32::SetEventPump(this); }
  ~NestedPump() override { win32::SetEventPump(nullptr); }
  void Pump() override {
    if (running_) return;
    running_ = true;
    inside_();
    running_ = false;
  }

 private:
  std::function<void()> inside_;
  bool running_ = false;
};

TEST_F(TubeExchange, NestedExchangesFailAtOnceAndLeaveTheOuterOneAlone) {
  int nested = 0;
  bool allRefusedAtOnce = true;
  NestedPump pump([&] {
    ++nested;
    const std::int64_t before = clock.TickMs();
    EXPECT_TRUE(xray.PortOpen());  // and reading it does not free the outer exchange's flag
    Bytes inner = xray.Communicate(B({0x3A, 0x32, 0xB3}), 9);
    Bytes board = xray.Communicate_WGoodRead(B({0x3A, 0x34, 0x32, 0x4B}));
    allRefusedAtOnce = allRefusedAtOnce && inner.empty() && board == B({0, 0}) && clock.TickMs() == before;
  });
  Bytes reply = xray.Communicate(B({0x3A, 0x32, 0xB1}), 17);
  EXPECT_GT(nested, 10);
  EXPECT_TRUE(allRefusedAtOnce);
  ASSERT_EQ(reply.size(), 17u);
  EXPECT_EQ(reply[0], 0x06);
  EXPECT_TRUE(gCommOK) << "the outer exchange's outcome is its own";
  EXPECT_EQ(framesSent(), (std::vector<Bytes>{B({0x3A, 0x32, 0xB1})}));
  // Afterwards the object exchanges again.
  EXPECT_EQ(xray.Communicate(B({0x3A, 0x32, 0xB3}), 9).size(), 9u);
}

// Every decoder refuses a reply shorter than its layout (under the sanitizer, also without reading
// past it), and takes one of exactly that length.
TEST(TubeReplyDecoders, RefuseEveryPrefixShorterThanTheirLayout) {
  const Bytes full(64, 0x11);
  auto span = [&](std::size_t n) { return std::span<const std::uint8_t>(full.data(), n); };
  ActualContext plain{7, true, false, {}};
  ActualContext extended{7, true, true, {}};
  struct Case {
    const char* name;
    std::size_t needs;
    std::function<bool(std::size_t)> decodes;
  };
  const Case cases[] = {
      {"eprom", 16, [&](std::size_t n) { return DecodeEprom(span(n)).has_value(); }},
      {"actual", 16,
       [&](std::size_t n) {
         ActualReadings r;
         return DecodeActual(span(n), plain, r) == ActualResult::kOk;
       }},
      {"actualExtended", 28,
       [&](std::size_t n) {
         ActualReadings r;
         return DecodeActual(span(n), extended, r) == ActualResult::kOk;
       }},
      {"table", 8, [&](std::size_t n) { return DecodeTable(span(n)).has_value(); }},
      {"hv", 15, [&](std::size_t n) { return DecodeHvCalibration(span(n), true).has_value(); }},
      {"current", 15, [&](std::size_t n) { return DecodeCurrentCalibration(span(n), 7, true).has_value(); }},
      {"filterSpecs", 48, [&](std::size_t n) { return DecodeFilterSpecs(span(n)).has_value(); }},
      {"filterParams", 6, [&](std::size_t n) { return DecodeFilterParams(span(n)).has_value(); }},
      {"toggles", 2, [&](std::size_t n) { return DecodeToggles(span(n)).has_value(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t n = 0; n < c.needs; ++n) EXPECT_FALSE(c.decodes(n)) << n;
    EXPECT_TRUE(c.decodes(c.needs));
  }
}

TEST(TubeReplyDecoders, WheelPipeBlockNeedsItsMarkerTwice) {
  Bytes reply = B({0x06, 0x21, 0x03, 0x34, 0x02, 45, 60, 45, 150, 0x2C, 0x01, 0, 0, 0, 0, 0, 150, 0x00});
  WheelPipeBlock block;
  ASSERT_TRUE(DecodeWheelPipe(reply, block));
  EXPECT_EQ(block.lightPipeDac, 0x321);
  EXPECT_EQ(block.filterDac, 0x234);
  EXPECT_EQ(block.berylliumWindow, 300);

  WheelPipeBlock untouched;
  untouched.berylliumWindow = 7;
  reply[16] = 149;
  EXPECT_FALSE(DecodeWheelPipe(reply, untouched));
  EXPECT_EQ(untouched.berylliumWindow, 7);
  // Sixteen bytes (the length the exchange waits for) end before byte 16: taken without that test.
  EXPECT_TRUE(DecodeWheelPipe(std::span<const std::uint8_t>(reply.data(), 16), untouched));
  // Ending inside the window: the window keeps its value.
  untouched.berylliumWindow = 7;
  EXPECT_TRUE(DecodeWheelPipe(std::span<const std::uint8_t>(reply.data(), 10), untouched));
  EXPECT_EQ(untouched.berylliumWindow, 7);
  reply[8] = 0;
  EXPECT_FALSE(DecodeWheelPipe(reply, untouched));
  EXPECT_FALSE(DecodeWheelPipe({}, untouched));
}

// Event handlers that run while the exchange waits may empty the input queue under it: the exchange
// then has too few bytes and sends again, instead of decoding what is not there.
TEST_F(TubeExchange, AReplyTakenAwayByAnEventHandlerIsAskedForAgain) {
  bool stolen = false;
  NestedPump pump([&] {
    if (!stolen && port->InBufferCount() >= 17) {
      stolen = true;
      port->CommRead();
    }
  });
  Bytes reply = xray.Communicate(B({0x3A, 0x32, 0xB1}), 17);
  EXPECT_TRUE(stolen);
  EXPECT_TRUE(gCommOK);
  ASSERT_EQ(reply.size(), 17u);
  EXPECT_EQ(reply[0], 0x06);
  EXPECT_EQ(framesSent().size(), 2u);
}

}  // namespace
}  // namespace q5::link
