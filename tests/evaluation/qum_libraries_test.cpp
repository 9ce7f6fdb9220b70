// The evaluation's libraries: what the two loaders put into the tables, what they tell the user when
// a file is missing or unreadable, what QUM_Init does to the main window, and the option test.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "evaluation/eval_services.h"
#include "evaluation/qum.h"
#include "evaluation/qum_tables.h"
#include "program/globals.h"
#include "tests/support/box_recorder.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/program_folder.h"

namespace q5::eval {
namespace {

using namespace q5::core;

// A line library of a dozen lines; each section can be replaced by a case.
struct LineLibrary {
  // Each section starts with a quoted label and an item count. The loader numbers the reference
  // entries from 1, so these three energies land in gEvalRefEnergy[1] to [3].
  std::string refs = "\"Reference lines\", 3\n\"Fe Ka1\", 6403.84\n\"Cu Ka1\", 8047.78\n\"Rh Ka1\", 20216.1\n";
  std::string names = "\"Names\", 2\n\"Fe K\"\n\"Cu K\"\n";
  // A main entry reads name, pair count, a reference energy, then that many energy and
  // relative-intensity pairs. The reference energy fills row 0 of the entry's group table and pair
  // j fills row j, so Fe Ka uses rows 1 and 2 and Cu Ka only row 1.
  std::string mains =
      "\"Main\", 2\n\"Fe Ka\", 2, 6403.84, 6403.84, 100, 6390.84, 50\n\"Cu Ka\", 1, 8047.78, 8047.78, 100\n";
  std::string partners = "\"Partner\", 1\n\"Fe Kb\", 1, 7057.98, 7057.98, 17\n";
  std::string linked = "\"Linked\", 1\n\"Rh\", 1, 20216.1, 20216.1, 100\n";
  // The fit step list puts its count first and the codes after it on the same line.
  // gEvalIntList6[0] receives the count 3 and slots 1 to 3 receive the codes.
  std::string steps = "\"Fit steps\", 3, 1, 3, 2\n";
  // clang-format off
  std::array<std::string, 14> parameters = {"20",  "100",   "50", "-3", "10", "150",  "0.12",
                                            "60",  "1000", "30000", "1", "0",  "TRUE", "0.5"};
  // clang-format on
  std::string terminator = "End Of Data\n";

  // The sections are joined in this fixed order, then the fourteen parameter lines, then the
  // terminator. A case can therefore swap one section without disturbing the others.
  std::string Text() const {
    std::string text = refs + names + mains + partners + linked + steps;
    for (std::size_t p = 0; p < parameters.size(); ++p) {
      // Values are written unquoted after the labels P1 to P14. A case that wants a quoted value,
      // as one P13 case does, puts the quotes into the array entry itself.
      text += "\"P" + std::to_string(p + 1) + "\", " + parameters[p] + "\n";
    }
    return text + terminator;
  }
};

// The samples header carries the count and a third item. Each sample line is name, pair count,
// separation, then the pairs, which the loader divides by 100.
std::string Samples(const std::string& count, const std::vector<std::string>& samples,
                    const std::string& terminator = "End Of Data\n") {
  std::string text = "\"Samples\", " + count + ", \"rows\"\n";
  for (const std::string& sample : samples) text += sample + "\n";
  // The default terminator matches the line library's. The failure tests pass a misspelt one, or
  // an empty string to leave it out.
  return text + terminator;
}

// Each test gets its own program folder copy, a recorder for message boxes, and a fake main form
// whose list boxes QUM_Init sizes and hides.
class QumLibrariesTest : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& bytes) const {
    // Binary mode keeps the bytes exactly, so line ends and the non-ASCII name bytes reach the
    // loader unchanged.
    std::ofstream(folder_.file(name), std::ios::binary) << bytes;
  }
  void WriteLibraries(const LineLibrary& lines, const std::string& samples) const {
    // These two names are the files QUM_Init reads from the program folder. LinePath and
    // SamplePath build the same paths for the expected box texts.
    Write("ZELQrt7.INI", lines.Text());
    Write("SAMPLES.INI", samples);
  }
  std::string LinePath() const { return folder_.file("ZELQrt7.INI"); }
  std::string SamplePath() const { return folder_.file("SAMPLES.INI"); }
  std::vector<test::RecordedBox>& boxes() { return recorder_.boxes; }
  // Asserts exactly one box, then clears the list, so each case of a loop starts with no recorded
  // boxes. Flags 16 is the Win32 error-icon style with a plain OK button.
  void ExpectOneBox(const std::string& title, const std::string& text) {
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, title);
    EXPECT_EQ(boxes()[0].text, text);
    EXPECT_EQ(boxes()[0].flags, 16u);
    boxes().clear();
  }
  // Indexes the sample table as sample s counted from 1, row k and column c. Row 0 holds the pair
  // count in column 0 and the separation in column 1; rows 1 onwards hold the pairs.
  double Sample(int s, int k, int c) const {
    return gEvalSampleLib[static_cast<std::size_t>(s)][static_cast<std::size_t>(k)][static_cast<std::size_t>(c)];
  }

  test::ProgramFolderCopy folder_;
  test::BoxRecorder recorder_;
  test::FakeMainForm form_;
};

// Steel has two pairs and separation 0, which the loader replaces by a computed distance. Brass
// has one pair and separation 0.3, which is kept.
const std::string kTwoSamples = Samples("2", {"\"Steel\", 2, 0, 50, -1, 20, 10", "\"Brass\", 1, 0.3, 10, 30"});

TEST_F(QumLibrariesTest, LoadsBothLibrariesIntoTheTables) {
  WriteLibraries(LineLibrary{}, kTwoSamples);
  // The sample list is made visible first, so the later check shows that a successful QUM_Init
  // hides it.
  form_.listBoxes["SampleList"].visible = true;
  // No load has run yet in this test, so the evaluation starts not ready.
  EXPECT_FALSE(gEvalReady);

  // QUM_Init returns 0 on success and -1 on each failure in these tests, so callers only need to
  // compare against 0.
  EXPECT_EQ(QUM_Init(), 0);
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(gEvalReady);

  EXPECT_EQ(gEvalNumRefLines, 3);
  EXPECT_EQ(gEvalRefEnergy[1], 6403.84);
  EXPECT_EQ(gEvalRefEnergy[3], 20216.1);
  EXPECT_EQ(gEvalLineName[1], "Fe K");
  EXPECT_EQ(gEvalLineName[2], "Cu K");
  EXPECT_EQ(gEvalNumGroupA, 2);
  EXPECT_EQ(gEvalNumGroupB, 1);
  EXPECT_EQ(gEvalNumGroupC, 1);
  // The group maximum here equals the main count 2, the larger of the main and partner counts.
  EXPECT_EQ(gEvalNumGroupMax, 2);
  EXPECT_EQ(gEvalLineGroupA[1][0][0], 6403.84);
  EXPECT_EQ(gEvalLineGroupA[1][2][0], 6390.84);
  EXPECT_EQ(gEvalLineGroupA[1][2][1], 50);
  EXPECT_EQ(gEvalLineGroupA[1][3][1], 0);  // the pair list ends at the first 0
  // Cu Ka's single pair (8047.78, 100) sits in row 1 of entry 2.
  EXPECT_EQ(gEvalLineGroupA[2][1][1], 100);
  EXPECT_EQ(gEvalLineGroupB[1][1][0], 7057.98);
  EXPECT_EQ(gEvalLineGroupC[1][0][0], 20216.1);
  // Slot 0 holds the count 3 and slots 1 to 3 hold the codes in file order.
  EXPECT_EQ(gEvalIntList6[0], 3);
  EXPECT_EQ(gEvalIntList6[1], 1);
  EXPECT_EQ(gEvalIntList6[2], 3);
  EXPECT_EQ(gEvalIntList6[3], 2);

  // P1 to P14 land in order: 20 eV per channel, 100 and 50 as read, P4 stored as its square, P5 as
  // the offset.
  EXPECT_EQ(gEvalEvPerChan, 20);
  EXPECT_EQ(gEvalP2, 100);
  EXPECT_EQ(gEvalP3, 50);
  EXPECT_EQ(gEvalP4Sq, 9);  // -3 squared
  EXPECT_EQ(gEvalOffset, 10);
  // Resolution 150 and sharpened width 60 are both stored divided by 2.31.
  EXPECT_DOUBLE_EQ(gEvalSigma5894, 150 / 2.31);
  EXPECT_EQ(gEvalFano, 0.12);
  EXPECT_DOUBLE_EQ(gEvalP8Sigma, 60 / 2.31);
  EXPECT_EQ(gEvalP9, 1000);
  EXPECT_EQ(gEvalP10, 30000);
  EXPECT_EQ(gEvalP11, 1);
  EXPECT_EQ(gEvalP12, 0);
  EXPECT_TRUE(gEvalP13Flag);
  // P14 of 0.5 gives a floor of 0.25, and P14 of 10 gives 0.0025 in the edge cases. Both fit (1 /
  // (2 × P14))², held as a 32-bit float.
  EXPECT_EQ(gEvalVarFloor, 0.25f);  // 0.5 is raised to 1

  // The first sample: (50, -1), (20, 10) as fractions, normalised by their positive sum 0.8; its
  // separation from the other sample, whose first pair is (0.25, 0.75) and whose second reads 0.
  EXPECT_EQ(gEvalNumSamples, 2);
  EXPECT_EQ(gEvalSampleName[1], "Steel");
  EXPECT_EQ(Sample(1, 0, 0), 2);
  // 50, 20 and 10 become 0.5, 0.2 and 0.1, with sum 0.8, giving 0.625, 0.25 and 0.125. The -1
  // becomes -0.01 and is not divided by the sum.
  EXPECT_DOUBLE_EQ(Sample(1, 1, 0), 0.625);
  EXPECT_DOUBLE_EQ(Sample(1, 1, 1), -0.01);
  EXPECT_DOUBLE_EQ(Sample(1, 2, 0), 0.25);
  EXPECT_DOUBLE_EQ(Sample(1, 2, 1), 0.125);
  const double floor = 0.25f;
  auto term = [floor](double a, double b) { return (b - a) * (b - a) / (a * (1 - a) + floor); };
  // The expected distance holds one term per positive fraction of Steel, each against the value at
  // the same place in Brass. That is 0.625 against 0.25, then 0.25 and 0.125 against the zeros of
  // Brass's absent second pair; the variance uses Steel's value.
  EXPECT_DOUBLE_EQ(Sample(1, 0, 1), term(0.625, 0.25) + term(0.25, 0) + term(0.125, 0));
  // Brass's 10 and 30 become 0.1 and 0.3, with sum 0.4, so 0.25 and 0.75.
  EXPECT_DOUBLE_EQ(Sample(2, 1, 0), 0.25);
  EXPECT_DOUBLE_EQ(Sample(2, 1, 1), 0.75);
  EXPECT_EQ(Sample(2, 0, 1), 0.3);  // a separation from the file is kept

  // The intensity list has a row per result row and one more; the sample list is hidden.
  EXPECT_EQ(form_.ListBoxHeight("IntList"), 900);  // (2 + 1 + 1.5) x 200
  EXPECT_FALSE(form_.ListBoxVisible("SampleList"));
  EXPECT_EQ(form_.ListBoxHeight("SampleList"), 2300);
}

// Each case loads only the line library, through QUM_LoadLineLibrary. It must succeed without a
// box before its check runs.
TEST_F(QumLibrariesTest, LineLibraryEdgeCases) {
  const struct {
    const char* what;
    std::function<void(LineLibrary&)> change;
    std::function<void()> check;
  } cases[] = {
      {"a disabled reference record closes up",
       [](LineLibrary& l) { l.refs = "\"R\", 5\n\"A\", 1000\n\"-B\", 2000\n\"C\", 3000\n\"D\", 4000\n\"E\", 5000\n"; },
       [] {
         // Five records with the third disabled by its leading minus leave four, and C and E close
         // up into slots 2 and 4.
         EXPECT_EQ(gEvalNumRefLines, 4);
         EXPECT_EQ(gEvalRefEnergy[2], 3000);
         EXPECT_EQ(gEvalRefEnergy[4], 5000);
       }},
      {"P13 in small letters is off", [](LineLibrary& l) { l.parameters[12] = "true"; },
       [] { EXPECT_FALSE(gEvalP13Flag); }},
      {"P13 quoted with a blank before it is off", [](LineLibrary& l) { l.parameters[12] = "\" TRUE\""; },
       [] { EXPECT_FALSE(gEvalP13Flag); }},
      {"P13 unquoted with blanks before it is on", [](LineLibrary& l) { l.parameters[12] = "   TRUE"; },
       [] { EXPECT_TRUE(gEvalP13Flag); }},
      {"P13 with further letters is on", [](LineLibrary& l) { l.parameters[12] = "TRUEST"; },
       [] { EXPECT_TRUE(gEvalP13Flag); }},
      {"P13 False", [](LineLibrary& l) { l.parameters[12] = "False"; }, [] { EXPECT_FALSE(gEvalP13Flag); }},
      {"P14 of 10", [](LineLibrary& l) { l.parameters[13] = "10"; },
       [] { EXPECT_EQ(gEvalVarFloor, static_cast<float>(0.0025)); }},
      {"P11 and P12 round halves to even and saturate",
       [](LineLibrary& l) {
         l.parameters[10] = "2.5";
         l.parameters[11] = "-1e9";
       },
       [] {
         EXPECT_EQ(gEvalP11, 2);
         EXPECT_EQ(gEvalP12, -32768);
       }},
      {"real items without a number read 0", [](LineLibrary& l) { l.parameters[1] = "abc"; },
       [] { EXPECT_EQ(gEvalP2, 0); }},
      {"whole numbers round half to even", [](LineLibrary& l) { l.steps = "\"S\", 2.5, 3.5, -0.5\n"; },
       [] {
         // The count 2.5 rounds to 2, so only two codes are read: 3.5 becomes 4 and -0.5 becomes
         // 0.
         EXPECT_EQ(gEvalIntList6[0], 2);
         EXPECT_EQ(gEvalIntList6[1], 4);
         EXPECT_EQ(gEvalIntList6[2], 0);
       }},
      {"names keep their bytes", [](LineLibrary& l) { l.names = "\"N\", 1\n\"\xC4rger, \xB5\"\n"; },
       [] { EXPECT_EQ(gEvalLineName[1], "\xC4rger, \xB5"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LineLibrary library;
    // Every case starts with P13 off, so only cases that change P13 test the flag itself.
    library.parameters[12] = "False";
    c.change(library);
    Write("ZELQrt7.INI", library.Text());
    EXPECT_EQ(QUM_LoadLineLibrary(), 0);
    EXPECT_TRUE(boxes().empty());
    c.check();
  }
}

// Entries of `count` one-line entries in one section.
std::string Entries(const std::string& label, int count) {
  std::string text = "\"" + label + "\", " + std::to_string(count) + "\n";
  // Each entry has one pair at 1000 times its index with intensity 1, so any count up to 100 loads
  // cleanly.
  for (int i = 1; i <= count; ++i) text += "\"e\", 1, " + std::to_string(1000 * i) + ", 1000, 1\n";
  return text;
}

TEST_F(QumLibrariesTest, IntensityListHeightFollowsTheResultRows) {
  // clang-format off
  const struct {
    // The cases fit a height of (min(larger of mains and partners, plus linked, 40) + 1.5) × 200.
    // For example, 10, 5, 0 gives 11.5 × 200 = 2300; 30, 0, 9 gives 40.5 × 200 = 8100; any total
    // above 40 stops at 8300.
    int mains, partners, linked, twips;
  } cases[] = {{10, 5, 0, 2300},  {25, 30, 12, 8300}, {30, 0, 9, 8100},
               {0, 0, 0, 300},    {41, 0, 0, 8300},   {100, 100, 100, 8300}};
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mains << " " << c.partners << " " << c.linked);
    LineLibrary library;
    library.mains = Entries("M", c.mains);
    library.partners = Entries("P", c.partners);
    library.linked = Entries("L", c.linked);
    Write("ZELQrt7.INI", library.Text());
    EXPECT_EQ(QUM_LoadLineLibrary(), 0);
    EXPECT_EQ(form_.ListBoxHeight("IntList"), c.twips);
  }
}

TEST_F(QumLibrariesTest, UnreadableLineLibraryIsALoadFailureAndKeepsWhatWasRead) {
  LineLibrary good;
  good.parameters[12] = "False";
  const std::string kValid = good.Text();
  const struct {
    const char* what;
    std::function<void(LineLibrary&)> change;
  } cases[] = {
      {"terminator with a small o", [](LineLibrary& l) { l.terminator = "End of Data\n"; }},
      {"no terminator", [](LineLibrary& l) { l.terminator.clear(); }},
      {"terminator with a blank in quotes", [](LineLibrary& l) { l.terminator = "\"End Of Data \"\n"; }},
      {"items missing before the end", [](LineLibrary& l) { l.mains = "\"Main\", 3\n\"e\", 1, 5, 5, 1\n"; }},
      {"a main count above 100", [](LineLibrary& l) { l.mains = Entries("M", 101); }},
      {"a partner count above 100", [](LineLibrary& l) { l.partners = Entries("P", 101); }},
      {"a linked count above 100", [](LineLibrary& l) { l.linked = Entries("L", 101); }},
      {"a name count above 200", [](LineLibrary& l) { l.names = "\"N\", 201\n"; }},
      {"a fit step count above 50", [](LineLibrary& l) { l.steps = "\"S\", 51\n"; }},
      {"a pair count above 10", [](LineLibrary& l) { l.mains = "\"M\", 1\n\"e\", 11, 5\n"; }},
      {"more than 100 enabled reference lines",
       [](LineLibrary& l) {
         // A count of 102 with one disabled record gives 101 enabled lines, one more than the
         // table holds.
         l.refs = "\"R\", 102\n\"-off\", 1\n";
         for (int i = 0; i < 101; ++i) l.refs += "\"r\", 1\n";
       }},
      {"a negative reference count", [](LineLibrary& l) { l.refs = "\"R\", -1\n"; }},
      {"a negative main count", [](LineLibrary& l) { l.mains = "\"M\", -2\n"; }},
      {"a negative pair count", [](LineLibrary& l) { l.mains = "\"M\", 1\n\"e\", -1, 5\n"; }},
      {"a count that is no number", [](LineLibrary& l) { l.mains = "\"M\", many\n"; }},
      {"an empty count", [](LineLibrary& l) { l.mains = "\"M\",,\n"; }},
      {"a count beyond 16 bits", [](LineLibrary& l) { l.names = "\"N\", 40000\n"; }},
      {"a fit step code that is no number", [](LineLibrary& l) { l.steps = "\"S\", 2, 1, x\n"; }},
      {"a fit step code beyond 16 bits", [](LineLibrary& l) { l.steps = "\"S\", 1, 32767.5\n"; }},
      {"a parameter without its value", [](LineLibrary& l) { l.parameters[4].clear(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case first loads the valid file so the evaluation is ready. It then clears the list
    // boxes and marks slot 0's word with -6; the bad load must leave both untouched.
    Write("ZELQrt7.INI", kValid);
    ASSERT_EQ(QUM_Init(), 0);
    form_.listBoxes.clear();
    gPDZHeader[0].SystemFlags = -6;

    LineLibrary bad = good;
    c.change(bad);
    Write("ZELQrt7.INI", bad.Text());
    EXPECT_EQ(QUM_Init(), -1);
    ExpectOneBox("Load Failure", LinePath() + " load failure");
    EXPECT_EQ(gPDZHeader[0].SystemFlags, -6);
    EXPECT_TRUE(form_.listBoxes.empty());  // neither list box is touched
    // However far the counts in the file run past their limits, the stored group counts stay
    // within 0 to 100 and the fit step count within 0 to 50.
    EXPECT_LE(gEvalNumGroupA, 100);
    EXPECT_LE(gEvalNumGroupB, 100);
    EXPECT_LE(gEvalNumGroupC, 100);
    EXPECT_GE(gEvalNumGroupA, 0);
    EXPECT_LE(gEvalIntList6[0], 50);
    EXPECT_GE(gEvalIntList6[0], 0);
  }

  // What was read before the fault stays: here everything up to the fit step list.
  LineLibrary late = good;
  // The steps line fails at its second code, after the count 2 and the first code 1 are stored.
  // Every section before it was already loaded.
  late.steps = "\"S\", 2, 1, x\n";
  Write("ZELQrt7.INI", late.Text());
  EXPECT_EQ(QUM_LoadLineLibrary(), -1);
  EXPECT_EQ(gEvalNumGroupA, 2);
  EXPECT_EQ(gEvalLineGroupA[1][2][0], 6390.84);
  EXPECT_EQ(gEvalIntList6[0], 2);
  EXPECT_EQ(gEvalIntList6[1], 1);
}

// These files parse. The loader then checks the values the evaluation computes with and names the
// refused one on a second line of the box.
TEST_F(QumLibrariesTest, ValuesNoResultCanComeFromAreRefusedByName) {
  LineLibrary good;
  good.parameters[12] = "False";
  const struct {
    const char* what;
    std::function<void(LineLibrary&)> change;
    std::string item;
  } cases[] = {
      {"eV per channel 0 with resolution 0",
       [](LineLibrary& l) {
         // With both values 0, the box names only eV per channel.
         l.parameters[0] = "0";
         l.parameters[5] = "0";
       },
       "eV per channel (parameter 1) is 0: it must be a finite number above 0."},
      // What no number is written as reads as 0; the box says what the file holds.
      {"eV per channel without a number", [](LineLibrary& l) { l.parameters[0] = "abc"; },
       "eV per channel (parameter 1) is \"abc\" in the file, which reads as 0: it must be a finite number above 0."},
      {"eV per channel NaN", [](LineLibrary& l) { l.parameters[0] = "NaN"; },
       "eV per channel (parameter 1) is \"NaN\" in the file, which reads as 0: it must be a finite number above 0."},
      {"resolution inf", [](LineLibrary& l) { l.parameters[5] = "inf"; },
       "resolution (parameter 6) is \"inf\" in the file, which reads as 0: it must be a finite number above 0."},
      {"eV per channel 1e999, beyond any number", [](LineLibrary& l) { l.parameters[0] = "1e999"; },
       "eV per channel (parameter 1) is \"1e999\" in the file, which reads as 0: it must be a finite number above "
       "0."},
      {"a negative eV per channel", [](LineLibrary& l) { l.parameters[0] = "-20"; },
       "eV per channel (parameter 1) is -20: it must be a finite number above 0."},
      {"eV per channel 1e300, whose square is no number", [](LineLibrary& l) { l.parameters[0] = "1e300"; },
       "eV per channel (parameter 1) is 1e+300: it is too large for the evaluation to compute with."},
      {"resolution 0", [](LineLibrary& l) { l.parameters[5] = "0"; },
       "resolution (parameter 6) is 0: it must be a finite number above 0."},
      {"a negative resolution", [](LineLibrary& l) { l.parameters[5] = "-150"; },
       "resolution (parameter 6) is -150: it must be a finite number above 0."},
      {"eV per channel 1e-300, whose channels are no numbers", [](LineLibrary& l) { l.parameters[0] = "1e-300"; },
       "eV per channel (parameter 1) is 1e-300: it is too small for the evaluation to compute with."},
      {"a resolution beyond squaring in channels", [](LineLibrary& l) { l.parameters[5] = "1e300"; },
       "resolution (parameter 6) is 1e+300: it gives no finite number at this eV per channel."},
      {"a sharpened width beyond squaring", [](LineLibrary& l) { l.parameters[7] = "1e300"; },
       "sharpened width (parameter 8) is 1e+300: it gives no finite number at this eV per channel."},
      {"a Fano factor beyond the model", [](LineLibrary& l) { l.parameters[6] = "1e307"; },
       "Fano factor (parameter 7) is 1e+307: it gives no finite number at this eV per channel."},
      {"an energy offset beyond a channel",
       [](LineLibrary& l) {
         // 1e300 divided by 1e-10 eV per channel leaves no finite channel number, so the offset is
         // refused. At 20 eV per channel it would not be.
         l.parameters[0] = "1e-10";
         l.parameters[4] = "1e300";
       },
       "energy offset (parameter 5) is 1e+300: it gives no finite number at this eV per channel."},
      {"a window start beyond a channel",
       [](LineLibrary& l) {
         l.parameters[0] = "1e-10";
         l.parameters[8] = "1e300";
       },
       "window start (parameter 9) is 1e+300: it gives no finite number at this eV per channel."},
      {"a window end beyond a channel",
       [](LineLibrary& l) {
         l.parameters[0] = "1e-10";
         l.parameters[9] = "1e300";
       },
       "window end (parameter 10) is 1e+300: it gives no finite number at this eV per channel."},
      {"a relative intensity 1e308, infinite in the sums",
       [](LineLibrary& l) { l.mains = "\"Main\", 1\n\"Fe Ka\", 2, 6403.84, 6403.84, 1e308, 6390.84, 50\n"; },
       "main entry 1, sum of relative intensities is 1e+308: it is too large for the evaluation to add up."},
      {"a partner line energy beyond a channel",
       [](LineLibrary& l) {
         l.parameters[0] = "1e-10";
         l.partners = "\"Partner\", 1\n\"Fe Kb\", 1, 7057.98, 1e300, 17\n";
       },
       "partner entry 1, pair 1 energy is 1e+300: it gives no finite number at this eV per channel."},
      {"a linked reference energy beyond a channel",
       [](LineLibrary& l) {
         l.parameters[0] = "1e-10";
         l.linked = "\"Linked\", 1\n\"Rh\", 1, 1e300, 20216.1, 100\n";
       },
       "linked entry 1, reference energy is 1e+300: it gives no finite number at this eV per channel."},
      {"a reference line beyond a channel",
       [](LineLibrary& l) {
         l.parameters[0] = "1e-10";
         l.refs = "\"R\", 2\n\"Fe\", 6403.84\n\"Cu\", 1e300\n";
       },
       "reference line 2 is 1e+300: it gives no finite number at this eV per channel."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write("ZELQrt7.INI", good.Text());
    ASSERT_EQ(QUM_Init(), 0);
    // Each case starts ready, from a good load, so the later check shows the refusal clears
    // readiness.
    ASSERT_TRUE(gEvalReady);
    form_.listBoxes.clear();

    LineLibrary bad = good;
    c.change(bad);
    Write("ZELQrt7.INI", bad.Text());
    EXPECT_EQ(QUM_Init(), -1);
    ExpectOneBox("Load Failure", LinePath() + " load failure\n" + c.item);
    // Nothing is evaluated on the refused values, though the tables hold them as read.
    EXPECT_FALSE(gEvalReady);
    EXPECT_TRUE(form_.listBoxes.empty());
  }
}

// These values pass because every derived number stays finite. Each case must load without a box
// and leave the evaluation ready.
TEST_F(QumLibrariesTest, UnusualValuesThatStillGiveNumbersLoad) {
  const struct {
    const char* what;
    std::function<void(LineLibrary&)> change;
  } cases[] = {
      {"a small eV per channel", [](LineLibrary& l) { l.parameters[0] = "0.001"; }},
      {"a large eV per channel", [](LineLibrary& l) { l.parameters[0] = "1e100"; }},
      {"a narrow resolution", [](LineLibrary& l) { l.parameters[5] = "1e-3"; }},
      {"a sharpened width of 0 or below", [](LineLibrary& l) { l.parameters[7] = "-60"; }},
      {"a Fano factor of 0", [](LineLibrary& l) { l.parameters[6] = "0"; }},
      {"a negative offset and window",
       [](LineLibrary& l) {
         l.parameters[4] = "-500";
         l.parameters[8] = "-1";
       }},
      {"line energies far outside the spectrum",
       [](LineLibrary& l) { l.mains = "\"Main\", 1\n\"e\", 1, 1e308, -1e308, 1\n"; }},
      {"a negative line energy", [](LineLibrary& l) { l.refs = "\"R\", 2\n\"Fe\", 6403.84\n\"odd\", -5\n"; }},
      {"large and negative relative intensities",
       [](LineLibrary& l) { l.mains = "\"Main\", 1\n\"Fe Ka\", 2, 6403.84, 6403.84, 1e300, 6390.84, -50\n"; }},
      {"a composite partner's link and weight",
       [](LineLibrary& l) { l.partners = "\"Partner\", 1\n\"Rh Kb\", 1, -1, 1, 16\n"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LineLibrary library;
    library.parameters[12] = "False";
    c.change(library);
    Write("ZELQrt7.INI", library.Text());
    EXPECT_EQ(QUM_Init(), 0);
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(gEvalReady);
    boxes().clear();
  }
}

TEST_F(QumLibrariesTest, EveryTableFillsToItsLimit) {
  LineLibrary library;
  // 100 enabled reference lines; disabled ones do not count against the table.
  library.refs = "\"R\", 102\n\"-a\", 1\n";
  // Energies run from 1 to 100, so the last enabled line's energy equals its slot number. The
  // disabled records at both ends are skipped.
  for (int i = 1; i <= 100; ++i) library.refs += "\"r\", " + std::to_string(i) + "\n";
  library.refs += "\"-b\", 1\n";
  library.names = "\"N\", 200\n";
  for (int i = 1; i <= 200; ++i) library.names += "\"n" + std::to_string(i) + "\"\n";
  // One main entry with ten pairs, the pair limit; pair j has energy 5000 + j.
  library.mains = "\"M\", 1\n\"e\", 10, 5000";
  for (int j = 1; j <= 10; ++j) library.mains += ", " + std::to_string(5000 + j) + ", " + std::to_string(j);
  library.mains += "\n";
  library.steps = "\"S\", 50";
  for (int i = 1; i <= 50; ++i) library.steps += ", " + std::to_string(i);
  library.steps += "\n";
  // Every sample carries separation 0.5, which is kept, so no distance is computed.
  std::vector<std::string> samples(300, "\"s\", 1, 0.5, 10, 10");
  samples[299] = "\"last\", 50, 0.5";
  // The last sample has the full 50 pairs (1, k). After division these are 0.01 and k/100, with
  // positive sum (50 + 1275) / 100, so pair 50's second value is 0.5 / 13.25.
  for (int k = 1; k <= 50; ++k) samples[299] += ", 1, " + std::to_string(k);
  WriteLibraries(library, Samples("300", samples));

  ASSERT_EQ(QUM_Init(), 0);
  EXPECT_EQ(gEvalNumRefLines, 100);
  EXPECT_EQ(gEvalRefEnergy[100], 100);
  EXPECT_EQ(gEvalLineName[200], "n200");
  EXPECT_EQ(gEvalLineGroupA[1][10][0], 5010);
  EXPECT_EQ(gEvalIntList6[50], 50);
  EXPECT_EQ(gEvalNumSamples, 300);
  EXPECT_EQ(gEvalSampleName[300], "last");
  EXPECT_DOUBLE_EQ(Sample(300, 50, 1), 50.0 / (50 + 50 * 51 / 2));
}

TEST_F(QumLibrariesTest, TheExampleLibrariesLoad) {
  auto example = [](const std::string& name) {
    std::ifstream in(std::string(PROJECT_DATA_DIR) + "/" + name, std::ios::binary);
    // Reads the whole example file as bytes. A file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  Write("ZELQrt7.INI", example("ZELQrt7.INI.example"));
  Write("SAMPLES.INI", example("SAMPLES.INI.example"));
  ASSERT_EQ(QUM_Init(), 0);
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(gEvalNumRefLines, 4);
  // Four result rows in all: the larger of the main and partner counts plus the linked count.
  EXPECT_EQ(gEvalNumGroupMax + gEvalNumGroupC, 4);
  EXPECT_EQ(gEvalEvPerChan, 20);
  EXPECT_EQ(gEvalOffset / gEvalEvPerChan + 0.5, 1.0);  // the simulated instrument's zero channel
  EXPECT_TRUE(gEvalP13Flag);
  EXPECT_EQ(gEvalNumSamples, 4);
}

TEST_F(QumLibrariesTest, ALibraryAbove16MiBIsALoadFailure) {
  LineLibrary library;
  library.parameters[12] = "False";
  std::string text = library.Text();
  // Newlines after the terminator bring the file to exactly 16 MiB, which still loads. One byte
  // more is refused with the plain load failure box.
  Write("ZELQrt7.INI", text + std::string(16 * 1024 * 1024 - text.size(), '\n'));
  EXPECT_EQ(QUM_Init(), 0);
  Write("ZELQrt7.INI", text + std::string(16 * 1024 * 1024 - text.size() + 1, '\n'));
  EXPECT_EQ(QUM_Init(), -1);
  ExpectOneBox("Load Failure", LinePath() + " load failure");
}

TEST_F(QumLibrariesTest, ReloadClearsTheGroupTablesAndOverwritesTheRest) {
  LineLibrary first;
  first.parameters[12] = "False";
  // The first load stores three names. The second stores one name and one main entry, so slots 2
  // and 3 keep b and c, while the main table is cleared before it is filled.
  first.names = "\"N\", 3\n\"a\"\n\"b\"\n\"c\"\n";
  Write("ZELQrt7.INI", first.Text());
  ASSERT_EQ(QUM_LoadLineLibrary(), 0);

  LineLibrary second = first;
  second.names = "\"N\", 1\n\"z\"\n";
  second.mains = "\"M\", 1\n\"e\", 1, 5, 5, 1\n";
  Write("ZELQrt7.INI", second.Text());
  ASSERT_EQ(QUM_LoadLineLibrary(), 0);
  EXPECT_EQ(gEvalLineName[1], "z");
  EXPECT_EQ(gEvalLineName[2], "b");
  EXPECT_EQ(gEvalLineGroupA[1][1][0], 5);
  EXPECT_EQ(gEvalLineGroupA[1][2][0], 0);
  EXPECT_EQ(gEvalLineGroupA[2][0][0], 0);
}

TEST_F(QumLibrariesTest, MissingFilesShowTheirBoxes) {
  // Slot 0 holds -254 so the handler can see it cleared; slot 1's 12 must survive.
  gPDZHeader[0].SystemFlags = -254;
  gPDZHeader[1].SystemFlags = 12;
  std::vector<std::int32_t> wordDuringBox;
  // Records each box into the same list and also notes slot 0's word at the moment the box is
  // shown, answering OK.
  win32::SetMessageBoxHandler([&](std::string_view text, std::string_view title, std::uint32_t flags) {
    wordDuringBox.push_back(gPDZHeader[0].SystemFlags);
    boxes().push_back({std::string(text), std::string(title), flags});
    return win32::kIdOk;
  });
  // No library has been written in this test, so the line library is reported missing and the load
  // stops after one box.
  EXPECT_EQ(QUM_Init(), -1);
  ExpectOneBox("Missing File", "The " + LinePath() + " is\nmissing.  Please load the file and try again");
  EXPECT_EQ(wordDuringBox, std::vector<std::int32_t>{0});  // switched off before the box
  EXPECT_EQ(gPDZHeader[1].SystemFlags, 12);
  EXPECT_FALSE(gEvalReady);

  // The sample library is looked for only while parameter 13 asks for it.
  gPDZHeader[0].SystemFlags = -254;
  // The default library has P13 TRUE, so the sample file is now looked for and its absence
  // reported. Slot 0's word stays -254 this time.
  Write("ZELQrt7.INI", LineLibrary{}.Text());
  EXPECT_EQ(QUM_Init(), -1);
  ExpectOneBox("Missing File", "The " + SamplePath() + " is\nmissing.  Please load the file and try again");
  EXPECT_EQ(gPDZHeader[0].SystemFlags, -254);
  EXPECT_FALSE(gEvalReady);
  EXPECT_FALSE(form_.listBoxes.count("SampleList"));

  LineLibrary noSamples;
  noSamples.parameters[12] = "False";
  // With P13 False the sample file is not looked for, and the load succeeds without it.
  Write("ZELQrt7.INI", noSamples.Text());
  EXPECT_EQ(QUM_Init(), 0);
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(gEvalReady);

  // Once ready, a failed load leaves the evaluation ready on what it left.
  Write("ZELQrt7.INI", "garbage");
  EXPECT_EQ(QUM_Init(), -1);
  EXPECT_TRUE(gEvalReady);
}

TEST_F(QumLibrariesTest, SampleLibraryEdgeCases) {
  const struct {
    const char* what;
    std::string samples;
    std::function<void()> check;
  } cases[] = {
      {"a single sample's separation is 2n", Samples("1", {"\"One\", 3, 0, 10, 20, 30, 40, 50, 60"}),
       [] { EXPECT_EQ(gEvalSampleLib[1][0][1], 6); }},
      {"a negative separation stays", Samples("2", {"\"A\", 1, -2, 10, 10", "\"B\", 1, 0, 10, 30"}),
       [] {
         // A keeps its given -2. B's distance to A is two equal terms, 0.0625 over 0.1875 plus the
         // floor, from B's 0.25 and 0.75 against A's 0.5 and 0.5.
         EXPECT_EQ(gEvalSampleLib[1][0][1], -2);
         EXPECT_DOUBLE_EQ(gEvalSampleLib[2][0][1], 2 * 0.0625 / (0.1875 + 0.25));
       }},
      {"a sample without positive values stays", Samples("1", {"\"Z\", 2, 0, 0, -5, 0, 0"}),
       [] {
         // The only nonzero value, -0.05, stays undivided since there is no positive sum. With no
         // other sample the separation is 2 × 2 pairs.
         EXPECT_EQ(gEvalSampleLib[1][1][1], -0.05);
         EXPECT_EQ(gEvalSampleLib[1][0][1], 4);
       }},
      {"the nearest of several samples gives the separation",
       Samples("3", {"\"A\", 1, 0, 50, 50", "\"B\", 1, 0, 40, 60", "\"C\", 1, 0, 10, 90"}),
       [] {
         const double floor = 0.25f;
         // A against B is 0.5 against 0.4 and against 0.6, each 0.01 / (0.25 + floor). C lies
         // further away, so the nearest distance is kept.
         const double ab = 2 * 0.01 / (0.25 + floor);
         EXPECT_DOUBLE_EQ(gEvalSampleLib[1][0][1], ab);
         // B's own values 0.4 and 0.6 both give the variance 0.24.
         EXPECT_DOUBLE_EQ(gEvalSampleLib[2][0][1], 0.01 / (0.24 + floor) + 0.01 / (0.24 + floor));
       }},
      {"a pair count rounds half to even", Samples("1", {"\"H\", 2.5, 0, 10, 20, 30, 40"}),
       [] { EXPECT_EQ(gEvalSampleLib[1][0][0], 2); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the sample table so values left by an earlier case cannot satisfy a later check.
    gEvalSampleLib = SampleTable{};
    WriteLibraries(LineLibrary{}, c.samples);
    EXPECT_EQ(QUM_Init(), 0);
    EXPECT_TRUE(boxes().empty());
    c.check();
  }
}

TEST_F(QumLibrariesTest, DistanceTermsWithoutAPositiveVarianceAreLeftOut) {
  // A floor that is 0 as a 32-bit float: a value of 0 then has no variance.
  LineLibrary library;
  // P14 of 1e30 makes the floor underflow to 0 as a 32-bit float.
  library.parameters[13] = "1e30";
  WriteLibraries(library, Samples("2", {"\"A\", 1, 0, 100, 0", "\"B\", 1, 0, 50, 50"}));
  ASSERT_EQ(QUM_Init(), 0);
  ASSERT_EQ(gEvalVarFloor, 0.0f);
  EXPECT_EQ(gEvalSampleLib[1][0][1], 0);  // both terms of A have a(1 - a) = 0
  // B's values 0.5 and 0.5 against A's 1 and 0 give 0.25 / 0.25 twice.
  EXPECT_DOUBLE_EQ(gEvalSampleLib[2][0][1], 0.25 / 0.25 + 0.25 / 0.25);
}

TEST_F(QumLibrariesTest, UnreadableSampleLibraryIsALoadFailure) {
  const struct {
    const char* what;
    std::string samples;
  } cases[] = {
      {"terminator with a small o", Samples("1", {"\"A\", 1, 0, 50, 50"}, "End of Data\n")},
      {"no terminator", Samples("1", {"\"A\", 1, 0, 50, 50"}, "")},
      {"more than 300 samples", Samples("301", {})},
      {"a negative sample count", Samples("-1", {})},
      {"a pair count above 50", Samples("1", {"\"A\", 51, 0"})},
      {"a pair count that is no number", Samples("1", {"\"A\", two, 0, 50, 50"})},
      {"items missing before the end", Samples("2", {"\"A\", 1, 0, 50, 50"}, "")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteLibraries(LineLibrary{}, c.samples);
    EXPECT_EQ(QUM_Init(), -1);
    ExpectOneBox("Load Failure", SamplePath() + " load failure");
    // Every sample read failure leaves the evaluation not ready and shows the plain load failure
    // box for the sample path.
    EXPECT_FALSE(gEvalReady);
  }
  // A failed load is neither normalised nor separated: what was read stays as read.
  WriteLibraries(LineLibrary{}, Samples("1", {"\"A\", 1, 0, 50, 150"}, ""));
  EXPECT_EQ(QUM_Init(), -1);
  EXPECT_EQ(gEvalSampleLib[1][1][0], 0.5);
  EXPECT_EQ(gEvalSampleLib[1][1][1], 1.5);
  EXPECT_EQ(gEvalSampleLib[1][0][1], 0);
}

TEST(QumOptionIsSet, ReadsBitsOfTheAbsoluteValueOfTheProgramsSlotAWord) {
  const struct {
    std::int32_t word;
    std::array<bool, 8> set;  // switches 0..7
  } cases[] = {
      {6, {false, true, true, false, false, false, false, false}},
      {-6, {false, true, true, false, false, false, false, false}},
      {-254, {false, true, true, true, true, true, true, true}},
      {-1, {true, false, false, false, false, false, false, false}},
      {4, {false, false, true, false, false, false, false, false}},
      {-4, {false, false, true, false, false, false, false, false}},
      {0, {}},
      {std::numeric_limits<std::int32_t>::min(), {}},
  };
  // Slot 1 holds 254, which has switches 1 to 7 set. An answer drawn from slot 1 would therefore
  // show up in the cases that expect those switches off.
  gPDZHeader[1].SystemFlags = 254;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    gPDZHeader[0].SystemFlags = c.word;
    // -254 has magnitude 254, binary 11111110, so switches 1 to 7 are set. The most negative int32
    // reads with no switch set.
    for (std::int16_t n = 0; n <= 7; ++n) EXPECT_EQ(QUM_OptionIsSet(n), c.set[static_cast<std::size_t>(n)]) << n;
  }
}

}  // namespace
}  // namespace q5::eval
