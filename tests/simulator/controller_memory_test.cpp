// The simulated tube controller's memory file: what the program writes survives a new instrument (a
// restart of the program), and a file that is not the controller's leaves the defaults.
#include <fstream>

#include <gtest/gtest.h>

#include "simulator/tube_memory.h"
#include "tests/simulator/sim_port.h"
#include "tests/support/temp_dir.h"

namespace q5::sim {
namespace {

using test::SimPort;
using Bytes = std::vector<std::uint8_t>;

// Adds bytes with end-around carry: a sum over 255 folds its carry back in. For example, 0xFF +
// 0x02 = 0x101 becomes 0x01 + 0x01 = 0x02.
std::uint8_t Sum(const std::string& frame, std::size_t first, std::size_t end) {
  std::uint8_t sum = 0;
  for (std::size_t i = first; i < end; ++i) {
    const int t = sum + static_cast<std::uint8_t>(frame[i]);
    sum = static_cast<std::uint8_t>((t & 0xFF) + (t >> 8));
  }
  return sum;
}

Bytes Ask(SimPort& port, const std::string& frame) {
  // Sends a frame, lets the simulated port run for 100, and returns every byte answered.
  port.write(frame);
  port.advance(100);
  return port.readAll();
}

TEST(ControllerMemory, WritesSurviveANewInstrumentAndTheFileIsReplacedWhole) {
  test::TempDir dir;
  const std::string file = dir.file("tube.mem");
  const std::string options = "memory=" + file;
  // A write frame: three leading bytes, 14 data bytes, a zero byte, then a checksum.
  std::string d6 = std::string("\x3A\x32\xD6", 3);
  const Bytes pairs = {0x01, 0x90, 0x00, 0x01, 0x03, 0xFF, 0x00, 0x52, 0x01, 0x00, 0x02, 0x9A, 0x00, 0x64};
  d6.append(pairs.begin(), pairs.end());
  d6.push_back('\0');
  // The checksum covers only the 14 data bytes (indices 3 to 16), not the leading bytes or the
  // zero byte.
  d6.push_back(static_cast<char>(Sum(d6, 3, 17)));
  {
    // The block scope destroys the first port, the first instrument, before the directory is
    // checked.
    SimPort port(options);
    port.setLine("9600,N,8,1");
    EXPECT_FALSE(std::filesystem::exists(file)) << "reads change nothing";
    EXPECT_EQ(Ask(port, std::string("\x3A\x32\xB5", 3)).size(), 17u);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(Ask(port, d6), (Bytes{0x06, 0xD6}));
    EXPECT_EQ(Ask(port, std::string("\x3A\x32\xD8\x77", 4)), (Bytes{0x06}));
    // A refused write (wrong checksum) is not kept.
    EXPECT_EQ(Ask(port, std::string("\x3A\x32\xD3\x01\x02\x03\x04\x05\x06\x07\x00", 11)), (Bytes{0x15, 0xD3}));
  }
  // After the writes, the folder holds exactly one entry, the memory file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file left";

  SimPort again(options);
  again.setLine("9600,N,8,1");
  const Bytes back = Ask(again, std::string("\x3A\x32\xB5", 3));
  ASSERT_EQ(back.size(), 17u);
  // Bytes 1 to 14 of the 17-byte reply are the 14 data bytes written before the restart.
  EXPECT_EQ(Bytes(back.begin() + 1, back.begin() + 15), pairs);
  // The value sent in the earlier four-byte frame comes back at index 9 of this reply.
  EXPECT_EQ(Ask(again, std::string("\x3A\x32\xAA", 3))[9], 0x77) << "the active setting too";
  // The instrument's hvSetting still equals the default after the restart.
  EXPECT_EQ(again.instrument().tube().state().hvSetting, TubeState::Defaults().hvSetting);
}

TEST(ControllerMemory, AFileThatIsNotTheControllersLeavesTheDefaults) {
  test::TempDir dir;
  const std::string file = dir.file("tube.mem");
  const std::string good = "Q5KORU simulated tube controller memory 1\nhvsettings 1 2 3 4 5 6 7\n";
  // The rejected texts: a wrong first line, empty text, six values, eight values, a value over
  // 255, a negative value, a double space, an unknown key, and a line cut short and followed by a
  // zero byte and a high byte.
  for (const std::string& text :
       {std::string("something else\nhvsettings 1 2 3 4 5 6 7\n"), std::string(""),
        std::string("Q5KORU simulated tube controller memory 1\nhvsettings 1 2 3 4 5 6\n"),
        std::string("Q5KORU simulated tube controller memory 1\nhvsettings 1 2 3 4 5 6 7 8\n"),
        std::string("Q5KORU simulated tube controller memory 1\nhvsettings 1 2 3 4 5 6 256\n"),
        std::string("Q5KORU simulated tube controller memory 1\nhvsettings 1 2 3 4 5 6 -7\n"),
        std::string("Q5KORU simulated tube controller memory 1\nhvsettings 1 2 3  4 5 6 7\n"),
        std::string("Q5KORU simulated tube controller memory 1\nvoltage 1\n"),
        good.substr(0, good.size() - 5) + std::string("\0\xFF", 2)}) {
    SCOPED_TRACE(text);
    std::ofstream(file, std::ios::binary) << text;
    TubeState state = TubeState::Defaults();
    // Each rejected load answers false and leaves hvSetting at its default.
    EXPECT_FALSE(LoadTubeMemory(file, state));
    EXPECT_EQ(state.hvSetting, TubeState::Defaults().hvSetting);
  }
  std::ofstream(file, std::ios::binary) << good;
  TubeState state = TubeState::Defaults();
  EXPECT_TRUE(LoadTubeMemory(file, state));
  EXPECT_EQ(state.hvSetting, (std::array<std::uint8_t, kTubePresets>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(state.curPairs, TubeState::Defaults().curPairs) << "items not in the file keep their values";
  // A missing file does not load, and saving into a folder that does not exist answers false.
  EXPECT_FALSE(LoadTubeMemory(dir.file("missing.mem"), state));
  EXPECT_FALSE(SaveTubeMemory(dir.file("no/such/folder.mem"), state));
}

}  // namespace
}  // namespace q5::sim
