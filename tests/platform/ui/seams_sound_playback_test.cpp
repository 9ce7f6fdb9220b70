// Wave files through the Qt sound, and the two tones the program ships for sequence runs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ui/qt_sound.h"
#include "tests/support/qt_app_test.h"
#include "tests/support/temp_dir.h"

namespace q5::ui {
namespace {

// Reads the whole file as raw bytes; if the file cannot be opened the stream yields nothing and
// the vector is empty, which the size check in the tone test then catches.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Reads an n-byte little-endian unsigned value starting at offset at, folding from the highest
// byte down. For example, bytes 0x44 0xAC give 0xAC44 = 44100. b.at throws std::out_of_range if
// the field runs past the end, and n must be at most 4 to fit the result.
std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b.at(at + i);
  return v;
}

const std::string kDataDir = PROJECT_DATA_DIR;
// Both tests read these two names from the data directory; the tone test expects exactly two,
// indexing samples[0] and samples[1].
const char* const kTones[] = {"SeqRuns_Start.wav", "SeqRuns_Stop.wav"};

class SeamsQtSoundPlayback : public test::QtAppTest {};

TEST_F(SeamsQtSoundPlayback, OnlyAWaveFileOnAnAudioOutputPlays) {
  test::TempDir dir;
  WriteAll(dir.file("notes.wav"), "these are words, not sound");
  WriteAll(dir.file("cut.wav"), "RIFF\x10\0\0\0");
  std::filesystem::create_directory(dir.file("folder.wav"));
  struct Case {
    std::string path;
    bool plays;
  } const cases[] = {
      {"", false},
      {dir.file("missing.wav"), false},
      {dir.file("folder.wav"), false},
      {dir.file("notes.wav"), false},
      {dir.file("cut.wav"), false},
      // A headless machine has no output: the tone is not heard and the caller is told so.
      {kDataDir + "/SeqRuns_Start.wav", QtSound::OutputPresent()},
      {kDataDir + "/SeqRuns_Stop.wav", QtSound::OutputPresent()},
  };
  QtSound sound;
  QElapsedTimer clock;
  clock.start();
  // Every case must return its expected result from PlaySoundAsync. Only the two shipped tones can
  // report true, and they do so only when an audio output is present.
  for (const Case& c : cases) EXPECT_EQ(sound.PlaySoundAsync(c.path), c.plays) << c.path;
  // The bound covers all seven calls together, so no single call may block for the length of a
  // tone.
  EXPECT_LT(clock.elapsed(), 5000) << "asking to play never waits for the sound";
  // The event loop runs on while (or instead of) the sound plays.
  while (clock.elapsed() < 400) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

TEST(SeamsSoundTones, ShippedTonesAreShortMonoPcmAndDiffer) {
  std::vector<std::vector<std::int16_t>> samples;
  for (const char* name : kTones) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> b = ReadAll(kDataDir + "/" + name);
    // 44 bytes is the plain header: the RIFF tag and size, "WAVE", a 16-byte "fmt " chunk with its
    // tag and size, then the "data" tag and size.
    ASSERT_GE(b.size(), 44u);
    ASSERT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    ASSERT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    // The RIFF size counts every byte after its own 8-byte tag and size field.
    EXPECT_EQ(Le(b, 4, 4), b.size() - 8) << "RIFF size";
    EXPECT_EQ(Le(b, 20, 2), 1u) << "PCM";
    EXPECT_EQ(Le(b, 22, 2), 1u) << "mono";
    const std::uint32_t rate = Le(b, 24, 4);
    EXPECT_EQ(Le(b, 34, 2), 16u) << "16-bit";
    ASSERT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    const std::uint32_t bytes = Le(b, 40, 4);
    ASSERT_EQ(bytes, b.size() - 44);
    // A 16-bit mono sample is 2 bytes, so bytes / 2 is the sample count. For example, 8820 bytes
    // at 22050 Hz gives 4410 samples, which is 200 ms.
    const double ms = 1000.0 * (bytes / 2) / rate;
    EXPECT_GE(ms, 100.0);
    EXPECT_LE(ms, 800.0);
    std::vector<std::int16_t> tone;
    int peak = 0;
    // at + 1 < size skips a trailing odd byte, so each sample read has both of its bytes.
    for (std::size_t at = 44; at + 1 < b.size(); at += 2) {
      // Reinterprets the unsigned 16-bit value as signed; for example, 0xFFFF becomes -1.
      tone.push_back(static_cast<std::int16_t>(Le(b, at, 2)));
      // Widening to int first lets abs(-32768) be represented.
      peak = std::max(peak, std::abs(int{tone.back()}));
    }
    EXPECT_GT(peak, 3000) << "audible";
    EXPECT_LT(peak, 32000) << "not clipped";
    // The first and last samples together must stay under 200 in magnitude, so the tone has no
    // click at either end.
    EXPECT_LT(std::abs(int{tone.front()}) + std::abs(int{tone.back()}), 200) << "starts and ends near silence";
    samples.push_back(tone);
  }
  // Compares the full sample sequences of the two tones, not just their lengths.
  EXPECT_NE(samples[0], samples[1]) << "start and end sound apart";
}

}  // namespace
}  // namespace q5::ui
