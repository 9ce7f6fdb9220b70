// The evaluation's services to the program: the Compton window check and the evaluation's start-up.
#include "evaluation/eval_services.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/win32/message_box.h"
#include "program/globals.h"
#include "tests/support/box_recorder.h"
#include "tests/support/temp_dir.h"

namespace q5::eval {
namespace {

using namespace q5::core;

// The title and both prompts the check passes to the input box; the expected questions compare
// them character for character, so they must match the check's own text exactly.
constexpr const char* kTitle = "Compton not within the instrument range";
constexpr const char* kLowerPrompt = "Compton (Kev) lower range is greater then the number of channels";
constexpr const char* kUpperPrompt = "Compton (Kev) upper range is greater then the number of channels";

// One input box call as the check made it; the defaulted equality lets EXPECT_EQ compare whole
// vectors of questions.
struct Question {
  std::string prompt, title, defaultAnswer;
  bool operator==(const Question&) const = default;
};

// Lets GoogleTest print a Question readably when a comparison of recorded questions fails.
std::ostream& operator<<(std::ostream& out, const Question& q) {
  return out << "{" << q.prompt << " | " << q.title << " | " << q.defaultAnswer << "}";
}

// Answers the input boxes from a script and records what they asked; running out of answers fails.
class ScriptedInputBox {
 public:
  // The handler captures this, so the object must stay where it was built while the handler is
  // installed; the destructor removes it.
  explicit ScriptedInputBox(std::vector<std::string> answers) : answers_(std::move(answers)) {
    SetInputBoxHandler([this](std::string_view prompt, std::string_view title, std::string_view defaultAnswer) {
      asked.push_back({std::string(prompt), std::string(title), std::string(defaultAnswer)});
      // Past the script, a failure is recorded and an empty answer returned, which the check takes
      // as the default, so the run still ends.
      if (next_ >= answers_.size()) {
        ADD_FAILURE() << "unexpected input box: " << prompt;
        return std::string();
      }
      return answers_[next_++];
    });
  }
  // Removing the handler matters to later tests: the one without an input box relies on none being
  // left installed.
  ~ScriptedInputBox() { SetInputBoxHandler(nullptr); }

  // Every question in call order, including any asked after the answers ran out.
  std::vector<Question> asked;

 private:
  std::vector<std::string> answers_;
  std::size_t next_ = 0;
};

// 2048 channels of 20 eV: the spectrum reaches 40960 eV.
void SetRecord(std::size_t slot, double start, double end, double eVCh = 20.0) {
  // Resetting the whole record first keeps fields from an earlier case out of the next one.
  gPDZHeader[slot] = PDZ_Header{};
  gPDZHeader[slot].NumChannels = 2048;
  gPDZHeader[slot].eVCh = eVCh;
  gPDZHeader[slot].Compton_Start = start;
  gPDZHeader[slot].Compton_End = end;
}

TEST(ComptonRangeCheck, AsksForEndsBeyondTheSpectrumAndTakesDefaults) {
  // 2048 channels × 20 eV = 40960 eV; only an end strictly above this is asked about.
  const double range = 2048 * 20.0;
  // clang-format off
  const struct {
    const char* what;
    double start, end;
    // Answers are keV texts taken in order; the box's default text is the current end in keV, "50"
    // for 50000 eV.
    std::vector<std::string> answers;
    // The defaults are range / 2.25 ≈ 18204.4 eV for the start and range / 1.75 ≈ 23405.7 eV for
    // the end. "12.5" keV becomes 12500 eV, and " 2.5 keV" reads its leading number as 2500 eV.
    // "45" keV is still above 40960 eV, so it comes back as the next default. "abc" and "&H10"
    // count as no number and keep the default "50".
    double expectedStart, expectedEnd;
    std::vector<Question> expectedQuestions;
  } cases[] = {
      {"both inside", 1130, 1860, {}, 1130, 1860, {}},
      {"start equal to the range passes", range, 1860, {}, range, 1860, {}},
      {"values of 0 or less found in the record stay", -5, 0, {}, -5, 0, {}},
      {"empty answers take the defaults", 50000, 60000, {"", ""}, range / 2.25, range / 1.75,
       {{kLowerPrompt, kTitle, "50"}, {kUpperPrompt, kTitle, "60"}}},
      {"an answer still too large is asked again with itself as default", 1130, 60000, {"45", "12.5"}, 1130, 12500,
       {{kUpperPrompt, kTitle, "60"}, {kUpperPrompt, kTitle, "45"}}},
      {"an answer of 0 or less takes the default", 1130, 60000, {"45", "-3"}, 1130, range / 1.75,
       {{kUpperPrompt, kTitle, "60"}, {kUpperPrompt, kTitle, "45"}}},
      {"an answer of 0 takes the default", 50000, 1860, {"0"}, range / 2.25, 1860, {{kLowerPrompt, kTitle, "50"}}},
      {"a text that is no number is asked again", 50000, 1860, {"abc", " 2.5 keV"}, 2500, 1860,
       {{kLowerPrompt, kTitle, "50"}, {kLowerPrompt, kTitle, "50"}}},
      {"a number with blanks inside is a number", 50000, 1860, {"- 3"}, range / 2.25, 1860,
       {{kLowerPrompt, kTitle, "50"}}},
      {"a hexadecimal text is no decimal number", 50000, 1860, {"&H10", ""}, range / 2.25, 1860,
       {{kLowerPrompt, kTitle, "50"}, {kLowerPrompt, kTitle, "50"}}},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Names the failing case in any message from this iteration.
    SCOPED_TRACE(c.what);
    // A fresh box per case keeps each case's questions apart; it is destroyed, and its handler
    // removed, at the end of the iteration.
    ScriptedInputBox box(c.answers);
    // The check works on the record at gSpecIndex.
    gSpecIndex = 0;
    SetRecord(0, c.start, c.end);
    Compton_Range_Check();
    EXPECT_DOUBLE_EQ(gPDZHeader[0].Compton_Start, c.expectedStart);
    EXPECT_DOUBLE_EQ(gPDZHeader[0].Compton_End, c.expectedEnd);
    EXPECT_EQ(box.asked, c.expectedQuestions);
  }
}

// Slot 0 is out of range as well but must stay untouched. Slot 1 has only its end above 40960 eV,
// so one empty answer is enough and gives 40960 / 1.75.
TEST(ComptonRangeCheck, WorksOnTheCurrentSlotOnly) {
  ScriptedInputBox box({""});
  SetRecord(0, 50000, 60000);
  SetRecord(1, 1130, 60000);
  gSpecIndex = 1;
  Compton_Range_Check();
  EXPECT_DOUBLE_EQ(gPDZHeader[1].Compton_End, 2048 * 20.0 / 1.75);
  EXPECT_DOUBLE_EQ(gPDZHeader[0].Compton_Start, 50000);
  EXPECT_DOUBLE_EQ(gPDZHeader[0].Compton_End, 60000);
}

// A negative eV per channel gives a range of -40960, and NaN or infinity gives no usable range;
// each leaves the window as stored.
TEST(ComptonRangeCheck, ARangeBelowZeroOrNotFiniteAsksNothingAndKeepsTheWindow) {
  // A calibration with its peaks swapped stores a negative eV per channel: no answer could fit, so
  // nothing is asked. A range of 0 works as any other: the defaults are 0 and fit.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double eVCh;
    std::vector<std::string> answers;
    double expectedStart, expectedEnd;
    std::size_t questions;
  } cases[] = {
      {-20.0, {}, 1130, 60000, 0},
      {nan, {}, 1130, 60000, 0},
      {inf, {}, 1130, 60000, 0},
      {0.0, {"5", "", "-1"}, 0, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.eVCh);
    ScriptedInputBox box(c.answers);
    gSpecIndex = 0;
    // With a range of 0, a start of 50000 is asked about: "5" keV is still too large, "" takes the
    // default 0 / 2.25 = 0, and the end's "-1" takes 0 / 1.75 = 0, making three questions.
    SetRecord(0, c.eVCh == 0.0 ? 50000 : 1130, 60000, c.eVCh);
    Compton_Range_Check();
    EXPECT_DOUBLE_EQ(gPDZHeader[0].Compton_Start, c.expectedStart);
    EXPECT_DOUBLE_EQ(gPDZHeader[0].Compton_End, c.expectedEnd);
    EXPECT_EQ(box.asked.size(), c.questions);
  }
}

// The start alternates "70" (too large, so it becomes the next default) and "abc" (keeps that
// default); the end gets "99" ten times.
TEST(ComptonRangeCheck, TheTenthUnsettledQuestionTakesTheDefault) {
  // Answers still too large or without a number never settle an end: each end is asked ten times.
  std::vector<std::string> answers;
  for (int i = 0; i < 5; ++i) answers.insert(answers.end(), {"70", "abc"});
  for (int i = 0; i < 10; ++i) answers.push_back("99");
  ScriptedInputBox box(answers);
  gSpecIndex = 0;
  SetRecord(0, 50000, 60000);
  Compton_Range_Check();
  const double range = 2048 * 20.0;
  EXPECT_DOUBLE_EQ(gPDZHeader[0].Compton_Start, range / 2.25);
  EXPECT_DOUBLE_EQ(gPDZHeader[0].Compton_End, range / 1.75);
  // ASSERT rather than EXPECT, so the indexed reads below stay within the vector.
  ASSERT_EQ(box.asked.size(), 20u);
  // The tenth start question follows the ninth answer "70", so "70" is its default.
  EXPECT_EQ(box.asked[9], (Question{kLowerPrompt, kTitle, "70"})) << "asked again with the last number";
  EXPECT_EQ(box.asked[10], (Question{kUpperPrompt, kTitle, "60"}));
  EXPECT_EQ(box.asked[19], (Question{kUpperPrompt, kTitle, "99"}));
}

// No handler is installed here, so neither end can be asked and both take the defaults.
TEST(ComptonRangeCheck, WithoutAnInputBoxTakesTheDefaults) {
  SetRecord(0, 50000, 60000);
  Compton_Range_Check();
  EXPECT_DOUBLE_EQ(gPDZHeader[0].Compton_Start, 2048 * 20.0 / 2.25);
  EXPECT_DOUBLE_EQ(gPDZHeader[0].Compton_End, 2048 * 20.0 / 1.75);
}

class QumInitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("Q5KORU_HOME", home_.path().c_str(), 1);
    // Distinct marks on slots 0 and 1 show which slot's SystemFlags QUM_Init clears and which it
    // leaves.
    gPDZHeader[0].SystemFlags = -6;
    gPDZHeader[1].SystemFlags = 12;
  }
  // A line library that asks for the sample library, and a sample library, of the smallest sizes.
  void Place(const std::string& name) const {
    std::ofstream file(home_.file(name));
    // A name starting with S or s gets the sample library's content; any other name gets the line
    // library's.
    const bool sampleLibrary = name[0] == 'S' || name[0] == 's';
    if (sampleLibrary) {
      file << "\"Samples\", 1, \"\"\n\"Fe\", 1, 0, 90, 10\nEnd Of Data\n";
      return;
    }
    file << "\"Reference\", 1\n\"Fe Ka1\", 6403.84\n\"Names\", 1\n\"Fe K\"\n"
         << "\"Main\", 1\n\"Fe Ka\", 1, 6403.84, 6403.84, 100\n\"Partner\", 0\n\"Linked\", 0\n\"Steps\", 1, 2\n";
    // Fourteen "P" lines, written in this order after the steps line.
    const char* values[] = {"20", "100",  "50",    "100", "10", "150",  "0.12",
                            "60", "1000", "30000", "1",   "0",  "TRUE", "4"};
    for (const char* value : values) file << "\"P\", " << value << "\n";
    file << "End Of Data\n";
  }

  test::TempDir home_;
  test::BoxRecorder recorder;
  std::vector<test::RecordedBox>& boxes = recorder.boxes;
};

// Only the sample library is present, so the box names the line library. Flags 16 is the Win32
// stop-icon style. SystemFlags of slot 0 is cleared while slot 1 keeps 12.
TEST_F(QumInitTest, MissingLineLibrarySwitchesTheEvaluationOff) {
  Place("SAMPLES.INI");
  EXPECT_NE(QUM_Init(), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Missing File");
  EXPECT_EQ(boxes[0].text, "The " + home_.file("ZELQrt7.INI") + " is\nmissing.  Please load the file and try again");
  EXPECT_EQ(boxes[0].flags, 16u);
  EXPECT_EQ(gPDZHeader[0].SystemFlags, 0);
  EXPECT_EQ(gPDZHeader[1].SystemFlags, 12);
}

// When only the sample library is missing, the box names it and slot 0's SystemFlags keeps its -6.
TEST_F(QumInitTest, MissingSampleLibraryKeepsTheOptionWord) {
  Place("ZELQrt7.INI");
  EXPECT_NE(QUM_Init(), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "The " + home_.file("SAMPLES.INI") + " is\nmissing.  Please load the file and try again");
  EXPECT_EQ(gPDZHeader[0].SystemFlags, -6);
}

// Lower-case and mixed-case file names are still found, and no box is shown.
TEST_F(QumInitTest, LibrariesAreFoundWhateverTheCaseOfTheirNames) {
  Place("zelqrt7.ini");
  Place("Samples.ini");
  EXPECT_EQ(QUM_Init(), 0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(gPDZHeader[0].SystemFlags, -6);
}

// A line library holding nothing but its end marker exists yet fails to load: QUM_Init returns -1
// and shows a "Load Failure" box rather than "Missing File".
TEST_F(QumInitTest, ALibraryThatDoesNotReadIsALoadFailure) {
  std::ofstream(home_.file("ZELQrt7.INI")) << "End Of Data\n";
  Place("SAMPLES.INI");
  EXPECT_EQ(QUM_Init(), -1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Load Failure");
  EXPECT_EQ(boxes[0].text, home_.file("ZELQrt7.INI") + " load failure");
  EXPECT_EQ(boxes[0].flags, 16u);
  EXPECT_EQ(gPDZHeader[0].SystemFlags, -6);
}

}  // namespace
}  // namespace q5::eval
