// Calibration files that cannot be read: each answers -1, leaves no calibration in force and leaves
// the caller's outputs alone, whatever its bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "spectrum_library/calibration_file.h"
#include "spectrum_library/chemistry.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/window_counts.h"
#include "tests/support/cfz_fixture.h"
#include "tests/support/temp_dir.h"

namespace q5::test::cfz {
namespace {

// Wraps a built file in a ByteBuilder so a case can patch it or write it out.
ByteBuilder Bytes(const CalibrationFile& file) {
  ByteBuilder b;
  b.bytes(Build(file));
  return b;
}

// Keeps the first size bytes of the built file; a size of 0 gives an empty file.
ByteBuilder Cut(const CalibrationFile& file, std::size_t size) {
  std::vector<std::uint8_t> bytes = Build(file);
  bytes.resize(size);
  ByteBuilder b;
  b.bytes(bytes);
  return b;
}

// A two-element 152 file whose back-scatter block declares count coefficients per entry and
// carries as many entries as asked, each with count values; the cases pair too few entries or
// sizes near the integer limits with that declared count.
CalibrationFile WithBackScatter(std::int32_t count, std::size_t entries) {
  CalibrationFile file = TwoElements(152);
  file.backScatter.flag = 1;
  file.backScatter.count = count;
  for (std::size_t e = 0; e < entries; ++e) {
    file.backScatter.entries.push_back({26, 0, std::vector<double>(static_cast<std::size_t>(count), 1.0)});
  }
  return file;
}

struct BadCase {
  const char* name;
  ByteBuilder bytes;
};

std::vector<BadCase> BadFiles() {
  // 152 layout of TwoElements: 40-byte head, records of 6 + 4 + L bytes, then 2 x 392 coefficient bytes.
  const std::size_t coefficientsAt = 40 + (10 + 9) + 10;
  CalibrationFile unknown = TwoElements(152);
  unknown.version = 99;
  CalibrationFile tooMany = TwoElements(152);
  tooMany.countOverride = 0x8000;
  CalibrationFile moreThanHeld = TwoElements(152);
  moreThanHeld.countOverride = 300;
  CalibrationFile longText = TwoElements(150);
  longText.records[1].text = "ROI";
  ByteBuilder textPastEnd = Bytes(longText);
  // Patched after building, so the length is one the builder would not write: 0xFFFF bytes run
  // past the file's end.
  textPastEnd.putU16At(20 + 10 + 9 + 8, 0xFFFF);  // second record's text length
  CalibrationFile old = TwoElements(150);

  return {
      {"unknown version", Bytes(unknown)},
      {"empty file", ByteBuilder()},
      {"shorter than its version", Cut(TwoElements(152), 3)},
      {"cut inside the head", Cut(TwoElements(152), 30)},
      {"cut inside the records", Cut(TwoElements(152), 45)},
      {"cut inside the coefficients", Cut(TwoElements(152), coefficientsAt + 400)},
      {"cut inside version-150 coefficients", Cut(old, 20 + 2 * 19 + 300)},
      {"count beyond 16 bits signed", Bytes(tooMany)},
      {"count beyond the records held", Bytes(moreThanHeld)},
      {"text length past the end", textPastEnd},
      {"back-scatter entries missing", Bytes(WithBackScatter(3, 2))},
      {"back-scatter count near 2^31", Bytes(WithBackScatter(0x7FFFFFFF, 0))},
      {"back-scatter size wrapping 32 bits", Bytes(WithBackScatter(65536, 1))},
  };
}

TEST(CfzBadInput, EveryBadFileAnswersMinusOneAndLeavesNothingLoaded) {
  TempDir dir;
  // A good file with a back-scatter matrix is read before each bad one, so a failed read must also
  // clear what that read put in force.
  CalibrationFile good = TwoElements(152);
  good.backScatter = TwoByTwoMatrix();
  Write(good, dir.file("good.cfz"));

  for (const BadCase& c : BadFiles()) {
    SCOPED_TRACE(c.name);
    SAFEARRAY* codes = nullptr;
    std::int16_t count = 0;
    std::uint16_t flag = 0;
    ASSERT_EQ(ReadCoef(dir.file("good.cfz").c_str(), &count, &flag, &codes, 0), 0);
    SAFEARRAY* const held = codes;

    c.bytes.writeTo(dir.file("bad.cfz"));
    // Sentinels: a failed read must leave count, flag and the array handle as they were; the
    // handle the good read gave is then destroyed.
    count = -7;
    flag = 7;
    EXPECT_EQ(ReadCoef(dir.file("bad.cfz").c_str(), &count, &flag, &codes, 0), -1);
    EXPECT_EQ(count, -7);
    EXPECT_EQ(flag, 7);
    EXPECT_EQ(codes, held);
    SafeArrayDestroy(codes);

    // Nothing of either file is in force.
    EXPECT_EQ(Equation(1), std::make_pair(std::u16string(), std::int16_t{2}));
    XRayTubeSettings tube;
    // Filled with 0xAA so only a call that writes every byte as zero matches the zeroed settings.
    std::memset(&tube, 0xAA, sizeof tube);
    CFZXRay_Settings(&tube);
    const XRayTubeSettings zero{};
    EXPECT_EQ(std::memcmp(&tube, &zero, sizeof tube), 0);
    EXPECT_EQ(CalcChemistry(0, nullptr), 0u);
    std::int32_t index = 5;
    EXPECT_EQ(BSCounts(&index, "FeKa1"), -1);
  }
}

TEST(CfzBadInput, AFailedReadKeepsTheVersionAndWindowItReached) {
  TempDir dir;
  CalibrationFile unknown = TwoElements(152);
  unknown.version = 99;
  Write(unknown, dir.file("v99.cfz"));
  // Parts read before the failure stay: an unknown version remains as 99, and a file cut at 300
  // bytes keeps the Q5 mode and the Compton window 17500 to 18500.
  EXPECT_EQ(Read(dir.file("v99.cfz")).result, -1);
  EXPECT_EQ(CFZVersion(), 99);

  Cut(TwoElements(152), 300).writeTo(dir.file("cut.cfz"));
  EXPECT_EQ(Read(dir.file("cut.cfz")).result, -1);
  EXPECT_EQ(IsCFZQ5Mode(), 1u);
  EXPECT_EQ(CFZCompton_Start(), 17500.0);
  EXPECT_EQ(CFZCompton_End(), 18500.0);

  // A file too short for a version reads the zero bytes behind it: the good file's version is gone.
  for (std::size_t size : {0, 3}) {
    Write(TwoElements(152), dir.file("good.cfz"));
    ASSERT_EQ(Read(dir.file("good.cfz")).result, 0);
    Cut(TwoElements(101), size).writeTo(dir.file("short.cfz"));
    EXPECT_EQ(Read(dir.file("short.cfz")).result, -1);
    EXPECT_EQ(CFZVersion(), size == 0 ? 0 : 101) << size;  // three bytes: the low byte of 101 and a zero
    EXPECT_EQ(IsCFZQ5Mode(), 0u) << size;
  }
}

TEST(CfzBadInput, UnreadablePathsAnswerMinusOne) {
  TempDir dir;
  // A missing file, a folder and a null path each answer -1, and none of them leaves a version
  // behind.
  EXPECT_EQ(Read(dir.file("missing.cfz")).result, -1);
  EXPECT_EQ(Read(dir.path().string()).result, -1) << "a folder";
  EXPECT_EQ(ReadCoef(nullptr, nullptr, nullptr, nullptr, 0), -1);
  EXPECT_EQ(CFZVersion(), 0);
}

}  // namespace
}  // namespace q5::test::cfz
