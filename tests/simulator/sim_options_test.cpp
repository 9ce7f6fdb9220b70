/*
 * Checks the text form of the simulator's options. ParseSimOptions turns a comma-separated list of
 * key=value items into a SimOptions, or returns no value and leaves a message in its error
 * argument naming the item at fault. The last test goes through the port layer: an environment
 * variable Q5KORU_COM<n> holding "sim:" plus the options routes an open of COM n to the simulator.
 * A bad option then fails the open with ERROR_INVALID_PARAMETER and a failure text that quotes the
 * parser's message.
 */
#include "simulator/sim_options.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "platform/comm/port_resolver.h"
#include "platform/win32/errors.h"
#include "simulator/sim_device.h"
#include "tests/support/temp_dir.h"

namespace q5::sim {
namespace {

// Items may come in any order: channels=512 comes before layout=standard and is still kept, so the
// layout fills in only what the text does not set itself.
TEST(SimOptionsText, LayoutSetsDefaultsThatOtherItemsChangeInAnyOrder) {
  std::string error;
  std::optional<SimOptions> o = ParseSimOptions("channels=512,layout=standard,trigger=toggle,pic=7.12", error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->layout, PacketLayout::kStandard);
  EXPECT_EQ(o->channels, 512);
  EXPECT_EQ(o->bytesPerChannel, 2);
  EXPECT_EQ(o->trigger, TriggerMode::kToggle);
  EXPECT_EQ(o->picMajor, 7);
  EXPECT_EQ(o->picMinor, 12);
  // 512 channels at 2 bytes each give 1024 count bytes, on top of the 20 + 4 other bytes of the
  // standard layout.
  EXPECT_EQ(o->packetBytes(), 20 + 4 + 1024);

  // An empty text is valid and gives every default; its 4232-byte packet is the same size that
  // layout=instrument gives in the instrument tests.
  o = ParseSimOptions("", error);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->trigger, TriggerMode::kLevel) << "level is the default trigger mode";
  EXPECT_EQ(o->packetBytes(), 4232);
  // sample takes element symbols joined by '+', kept in that order as separate strings.
  o = ParseSimOptions("layout=motorola,sample=Ti+Cr,anode=W", error);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->packetBytes(), 2068);
  EXPECT_EQ(o->sample, (std::vector<std::string>{"Ti", "Cr"}));

  // These keys fill fields with other names; held takes yes and becomes a bool.
  o = ParseSimOptions("stopafter=5,goneafter=7,badpacket=length,badevery=3,held=yes", error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->stopAfterPackets, 5);
  EXPECT_EQ(o->goneAfterPackets, 7);
  EXPECT_EQ(o->packetFault, PacketFault::kLength);
  EXPECT_EQ(o->packetFaultEvery, 3);
  EXPECT_TRUE(o->heldAtPowerOn);

  // ev is read as a double and compared exactly, so the text's value is stored without rounding.
  o = ParseSimOptions("ev=19.95,ambient=500", error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->evPerChannel, 19.95);
  EXPECT_EQ(o->ambientTemp, 500);
  EXPECT_EQ(ParseSimOptions("", error)->ambientTemp, 250) << "25.0 unless asked";
}

// The bounds pair with accepted values elsewhere: ambient=65535 and pullafter=600000 pass, while
// 65536 and 600001 are refused. Texts with no '=' at all, such as "trigger", are refused too.
TEST(SimOptionsText, RefusesUnknownKeysAndBadValuesNamingThem) {
  // clang-format off
  const char* kBad[] = {"trigger=sometimes", "layout=round", "channels=0", "channels=20000", "bpc=3",
                        "adv=5",             "period=0",     "pic=9",      "pic=300.1",      "sample=Fe+iron",
                        "ev=abc",            "rate=-1",      "colour=red", "trigger",        "length=1",
                        "stopafter=-1",      "goneafter=x",  "badpacket=odd", "badevery=0",   "held=maybe",
                        "ambient=65536",     "ambient=-1",   "ambient=x",  "pullafter=0",  "pullafter=600001",
                        "pullafter=soon",    "pullfile=",    "pullfile=go", "pullfile=/tmp/"};
  // clang-format on
  for (const char* text : kBad) {
    std::string error;
    EXPECT_FALSE(ParseSimOptions(text, error)) << text;
    // The message names the item at fault.
    std::string key(text, std::strcspn(text, "="));
    // strcspn gives the length up to the first '=', or the whole length when there is none, so the
    // key is "trigger" for both "trigger=sometimes" and "trigger".
    EXPECT_NE(error.find(key), std::string::npos) << text << ": " << error;
  }
  // A pull file can only appear in a folder that is there.
  test::TempDir dir;
  std::string error;
  // Only the folder of the pull file is checked: for gone/pull the message names gone, not the
  // file.
  EXPECT_FALSE(ParseSimOptions("pullfile=" + dir.file("gone/pull"), error));
  EXPECT_EQ(error, "pullfile folder does not exist: " + dir.file("gone"));
  // A file that does not exist yet is accepted when its folder does.
  const std::optional<SimOptions> parsed = ParseSimOptions("pullfile=" + dir.file("pull") + ",pullafter=600000", error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->pullFile, dir.file("pull"));
  EXPECT_EQ(parsed->pullAfterMs, 600000);
}

// What the port boxes show of a port that does not open names the option, not only the code's text.
TEST(SimOptionsText, APortWithABadOptionSaysWhichInItsFailure) {
  InstallSimulator();
  constexpr int kPort = 12;
  // repull=500 has a valid value but needs trigger=latch, so a rule across items also makes the
  // open fail.
  for (const auto& [text, reason] :
       {std::pair{"trigger=sometimes", "bad value for trigger: sometimes"},
        std::pair{"colour=red", "unknown option: colour"}, std::pair{"repull=500", "repull needs trigger=latch"}}) {
    ::setenv(("Q5KORU_COM" + std::to_string(kPort)).c_str(), (std::string("sim:") + text).c_str(), 1);
    std::uint32_t err = 0;
    // OpenPortDevice gives null on failure and puts the Win32 code in err; PortOpenFailure then
    // gives the text for that port, which wraps the parser's message.
    EXPECT_EQ(comm::OpenPortDevice(kPort, err), nullptr) << text;
    EXPECT_EQ(err, win32::kErrorInvalidParameter);
    EXPECT_EQ(comm::PortOpenFailure(kPort),
              std::string("the simulated instrument (sim:") + text + "): bad simulator option: " + reason);
  }
}

}  // namespace
}  // namespace q5::sim
