/*
 * Tests how a COM port number becomes a device. ResolvePort reads the variable Q5KORU_COM<n>,
 * which may hold a tty path or "sim" with options. When that variable is unset, it falls back to
 * /dev/ttyS<n-1>, and only for positive n. PortNumberFromName turns Win32 port names back into
 * numbers. OpenPortDevice, PortDeviceText and PortOpenFailure report what was opened and why an
 * open failed. ParseLineSettings and BuildCommDCBA read line settings in both the key=value and
 * the comma form, and must agree on what they accept.
 */
#include "platform/comm/port_resolver.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/comm/comm_api.h"
#include "platform/comm/serial_device.h"
#include "platform/win32/errors.h"

namespace q5::comm {
namespace {

using Kind = PortTarget::Kind;

TEST(PortResolver, MapsPortNumbersThroughTheEnvironmentOnly) {
  struct Case {
    int port;
    const char* value;  // null: the variable is unset
    Kind kind;
    const char* path;
    const char* options;
  };
  // An unset variable with a positive port gives /dev/ttyS(n-1), so 12 gives ttyS11. A set value
  // must be a path from / or "sim", optionally followed by a colon and options. A bare name, a
  // longer word such as "simulator", or an empty value resolves to nothing.
  const Case kCases[] = {
      {1, nullptr, Kind::kTty, "/dev/ttyS0", ""},
      {12, nullptr, Kind::kTty, "/dev/ttyS11", ""},
      {3, "/dev/ttyUSB0", Kind::kTty, "/dev/ttyUSB0", ""},
      {4, "sim", Kind::kSimulator, "", ""},
      {5, "sim:trigger=latch,fw=9.5", Kind::kSimulator, "", "trigger=latch,fw=9.5"},
      {6, "ttyUSB0", Kind::kNone, "", ""},
      {7, "simulator", Kind::kNone, "", ""},
      {8, "", Kind::kNone, "", ""},
      {0, nullptr, Kind::kNone, "", ""},
      {-3, nullptr, Kind::kNone, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.port);
    // Each row is set or unset here, so it sees only its own value whatever an earlier test left
    // in the environment.
    std::string variable = "Q5KORU_COM" + std::to_string(c.port);
    if (c.value != nullptr) {
      ::setenv(variable.c_str(), c.value, 1);
    } else {
      ::unsetenv(variable.c_str());
    }
    PortTarget target = ResolvePort(c.port);
    EXPECT_EQ(target.kind, c.kind);
    EXPECT_EQ(target.path, c.path);
    EXPECT_EQ(target.options, c.options);
  }
}

TEST(PortResolver, AcceptsOnlyComDeviceNames) {
  EXPECT_EQ(PortNumberFromName("\\\\.\\COM1"), 1);
  EXPECT_EQ(PortNumberFromName("\\\\.\\COM255"), 255);
  EXPECT_EQ(PortNumberFromName("COM3"), 3);
  EXPECT_EQ(PortNumberFromName("\\\\.\\COM0"), -1);
  EXPECT_EQ(PortNumberFromName("\\\\.\\COM-1"), -1);
  EXPECT_EQ(PortNumberFromName("\\\\.\\COM1/../../etc/passwd"), -1);
  EXPECT_EQ(PortNumberFromName("\\\\.\\COM"), -1);
  EXPECT_EQ(PortNumberFromName("/dev/ttyS0"), -1);
}

// This program has no simulator, so a sim port fails with the file-not-found code.
TEST(PortResolver, SimulatorPortWithoutASimulatorDoesNotExist) {
  ::setenv("Q5KORU_COM4", "sim", 1);
  std::uint32_t err = 0;
  EXPECT_EQ(OpenPortDevice(4, err), nullptr);
  EXPECT_EQ(err, win32::kErrorFileNotFound);
}

TEST(PortResolver, AFailedOpenNamesItsDeviceAndTheSystemsReason) {
  struct Case {
    int port;
    const char* value;
    const char* device;
    const char* failure;
  };
  // A failure text is the device text, a colon and the system's reason. When the variable names no
  // device, the device text alone is the whole failure.
  const Case kCases[] = {
      {21, "/nonexistent/ttyQ5", "/nonexistent/ttyQ5", "/nonexistent/ttyQ5: No such file or directory"},
      {22, "/dev/null", "/dev/null", "/dev/null: not a serial port"},
      {23, "ttyUSB0", "Q5KORU_COM23=ttyUSB0 names no device (a path from / or sim)",
       "Q5KORU_COM23=ttyUSB0 names no device (a path from / or sim)"},
      {24, "sim:held=yes", "the simulated instrument (sim:held=yes)",
       "the simulated instrument (sim:held=yes): not available in this program"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    ::setenv(("Q5KORU_COM" + std::to_string(c.port)).c_str(), c.value, 1);
    // Failures are recorded only by an open attempt, so before one the text is empty.
    EXPECT_EQ(PortOpenFailure(c.port), "") << "nothing before an attempt";
    EXPECT_EQ(PortDeviceText(c.port), c.device);
    std::uint32_t err = 0;
    EXPECT_EQ(OpenPortDevice(c.port, err), nullptr);
    EXPECT_NE(err, 0u);
    EXPECT_EQ(PortOpenFailure(c.port), c.failure);
  }
}

TEST(LineSettingsText, ReadsBothFormsAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
    LineSettings want;
  };
  // Keys and parity letters are read without regard to case. The comma form needs exactly four
  // fields. Refused are data bits above 8, stop bits other than 1, 1.5 or 2, and a baud that is
  // zero, negative or too large to hold. A missing baud, an empty value and an unknown key are
  // refused too.
  const Case kCases[] = {
      {"baud=9600 parity=N data=8 stop=1", true, {9600, Parity::kNone, 8, StopBits::kOne}},
      {"baud=115200 parity=E data=8 stop=1", true, {115200, Parity::kEven, 8, StopBits::kOne}},
      {"9600,n,8,1", true, {9600, Parity::kNone, 8, StopBits::kOne}},
      {"57600,E,7,2", true, {57600, Parity::kEven, 7, StopBits::kTwo}},
      {"4800,O,5,1.5", true, {4800, Parity::kOdd, 5, StopBits::kOnePointFive}},
      {"BAUD=19200 PARITY=m DATA=8 STOP=1", true, {19200, Parity::kMark, 8, StopBits::kOne}},
      {"", false, {}},
      {"9600,N,8", false, {}},
      {"9600,N,8,1,x", false, {}},
      {"9600,X,8,1", false, {}},
      {"9600,N,9,1", false, {}},
      {"0,N,8,1", false, {}},
      {"-9600,N,8,1", false, {}},
      {"9600,N,8,3", false, {}},
      {"baud= parity=N", false, {}},
      {"parity=N data=8 stop=1", false, {}},
      {"baud=9600 speed=fast", false, {}},
      {"99999999999,N,8,1", false, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::optional<LineSettings> got = ParseLineSettings(c.text);
    ASSERT_EQ(got.has_value(), c.ok);
    if (c.ok) { EXPECT_EQ(*got, c.want); }
    Dcb dcb;
    // BuildCommDCBA must accept and refuse exactly what ParseLineSettings does, and leave the
    // invalid-parameter code on refusal.
    EXPECT_EQ(BuildCommDCBA(c.text, dcb), c.ok);
    if (!c.ok) { EXPECT_EQ(win32::GetLastError(), win32::kErrorInvalidParameter); }
  }
  EXPECT_EQ(FormatLineSettings({115200, Parity::kEven, 8, StopBits::kOne}), "115200,E,8,1");
  // Bits on the line per byte are one start bit, the data bits, a parity bit unless parity is
  // none, and the stop bits. That gives 1+8+0+1 = 10, and 11 with even parity.
  EXPECT_EQ(BitsPerByte({9600, Parity::kNone, 8, StopBits::kOne}), 10);
  EXPECT_EQ(BitsPerByte({9600, Parity::kEven, 8, StopBits::kOne}), 11);
}

}  // namespace
}  // namespace q5::comm
