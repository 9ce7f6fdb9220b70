// What a run's end saves and where, from what the stop finds: ordered or not, cut by the exit marker,
// a person's Stop, a link fault, Autosave and the file types, earlier files in the way; and the
// notice's sentences of what came of the save.
#include "acquisition/stop_plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/vbrt/numbers.h"
#include "platform/win32/errors.h"

namespace q5::acq {
namespace {

using Strings = std::vector<std::string>;
using Kind = PlannedFile::Kind;

// A timed run of 10 s under way in /d/, measured 4 s so far, PDZ and TXT ticked, a calibration
// loaded, a serial port that took packets.
RunEndFacts Running(const std::set<std::string>& present = {}) {
  // Each field below is set so that, with no change, the facts describe a person's Stop of a
  // window run; no end was reached, so the cases add reachedEnd or stopEndsTest to make a save
  // happen.
  RunEndFacts f;
  f.acquiring = true;
  f.testRunning = true;
  f.packetsCounted = true;
  // Three packets make the run non-empty; the empty-run cases set this to 0 or -1 and then expect
  // no file, no result line and no sentence about time.
  f.packets = 3;
  // Autosave on; for a window run 0 means no file is written while the result line stays, but an
  // ordered run saves its files even with 0.
  f.autoSave = 1;
  f.pdz = 1;
  f.txt = 1;
  // This stands for the loaded calibration: CsvOnlyWithoutCalibration clears it and expects
  // plan.resultLine to be false.
  f.resultLines = true;
  f.folder = "/d/";
  f.runName = "X";
  // These two numbers feed the notice, "stopped after 4.0 of the ordered 10 seconds": under the
  // default number format the measured time shows one decimal and the ordered time none.
  f.measuredSeconds = 4.0;
  f.orderedSeconds = 10.0;
  // The lambda holds its own copy of the set, so each RunEndFacts keeps its own answers; a path
  // counts as there only if it matches a set entry exactly, so cases list full paths such as
  // "/d/X.pdz".
  f.fileThere = [present](const std::string& path) { return present.count(path) != 0; };
  return f;
}

// A run of the order in force: an automatic sequence, any stop of which ends the test.
RunEndFacts Ordered(const std::set<std::string>& present = {}) {
  RunEndFacts f = Running(present);
  // Ordered() alone sets no reachedEnd, so it reads as a person's Stop of the ordered run: the
  // cases expect both files, endedShort true and testRunningAfter true.
  f.ordered = true;
  f.seqMode = true;
  f.seqAutoStart = true;
  f.stopEndsTest = true;
  return f;
}

// One expected result for one set of facts, compared field by field with the plan from
// RunEnd_Plan.
struct PlanCase {
  const char* name;
  RunEndFacts facts;
  Strings files;   // saved, in order
  // An empty vector here stands for "" for every saved file; the test builds that list to match
  // the number of files.
  Strings keepAs;  // per file, "" for none
  bool resultLine;
  bool endedShort;
  // nullopt means the plan must leave the test-running state alone, as in NothingSetUp and the
  // trigger-release case; a value must match the plan's value exactly.
  std::optional<bool> testRunningAfter;
};

// gtest uses this to print a case by its name in failure output instead of dumping the struct's
// bytes.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

// The facts are taken by value, so each case changes its own copy; a lambda with no captures turns
// into this function pointer, which lets each case stay a single expression inside Values.
RunEndFacts With(RunEndFacts f, void (*change)(RunEndFacts&)) {
  change(f);
  return f;
}

class RunEndPlans : public testing::TestWithParam<PlanCase> {};

TEST_P(RunEndPlans, SaveTheFilesUnderTheNamesTheRunsEndCallsFor) {
  const PlanCase& c = GetParam();
  const RunEndPlan plan = RunEnd_Plan(c.facts);
  Strings files;
  Strings keepAs;
  // Paths and keep-aside names are collected in the plan's order, so a case also fails if files
  // come out in another order.
  for (const PlannedFile& file : plan.files) {
    files.push_back(file.path);
    keepAs.push_back(file.keepAs);
    // In these cases a file is in the way exactly when it gets a keep-aside name: a window run, or
    // the order's own file, is replaced without one. The separate test below covers the one case
    // where inTheWay holds with no name.
    EXPECT_EQ(file.inTheWay, !file.keepAs.empty()) << file.path;
  }
  EXPECT_EQ(files, c.files);
  // Strings(files.size()) gives one empty name per file, so cases with no earlier files can leave
  // keepAs as {}.
  EXPECT_EQ(keepAs, c.keepAs.empty() ? Strings(files.size()) : c.keepAs);
  EXPECT_EQ(plan.resultLine, c.resultLine);
  EXPECT_EQ(plan.endedShort, c.endedShort);
  EXPECT_EQ(plan.testRunningAfter, c.testRunningAfter);
  // Only ordered runs report their save failures through the notice; in every case here a window
  // run must leave failuresToNotice false.
  EXPECT_EQ(plan.failuresToNotice, c.facts.ordered);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Stops, RunEndPlans,
    testing::Values(
        PlanCase{"TimeUsedUp", With(Running(), [](RunEndFacts& f) { f.reachedEnd = true; }),
                 {"/d/X.pdz", "/d/X.txt"}, {}, true, false, false},
        PlanCase{"PersonsStopWithoutTriggerModeSavesNothing", Running(), {}, {}, false, false, false},
        PlanCase{"PersonsStopUnderTheAutomaticTriggerSaves", With(Running(), [](RunEndFacts& f) { f.stopEndsTest = true; }),
                 {"/d/X.pdz", "/d/X.txt"}, {}, true, false, false},
        PlanCase{"AutosaveOffSavesNoFileButKeepsTheResultLine",
                 With(Running(), [](RunEndFacts& f) { f.reachedEnd = true; f.autoSave = 0; }), {}, {}, true, false, false},
        PlanCase{"CsvOnlyWithoutCalibration",
                 With(Running(), [](RunEndFacts& f) { f.reachedEnd = true; f.pdz = 0; f.txt = 0; f.csv = 1; f.resultLines = false; }),
                 {"/d/X.csv"}, {}, false, false, false},
        PlanCase{"LinkFaultSavesNothing",
                 With(Running(), [](RunEndFacts& f) { f.reachedEnd = true; f.stopEndsTest = true; f.fault = true; }),
                 {}, {}, false, false, false},
        PlanCase{"LinkFaultInAnAutomaticSequenceWaitsForTheNextPull",
                 With(Ordered(), [](RunEndFacts& f) { f.fault = true; }), {}, {}, false, false, true},
        PlanCase{"EmptyRunSavesNothing",
                 With(Running(), [](RunEndFacts& f) { f.reachedEnd = true; f.packets = 0; }), {}, {}, false, false, false},
        PlanCase{"NothingSetUp", With(Running(), [](RunEndFacts& f) { f.testRunning = false; f.acquiring = false; }),
                 {}, {}, false, false, std::nullopt},
        PlanCase{"NextRunOfASeries",
                 With(Running(), [](RunEndFacts& f) { f.reachedEnd = true; f.numRuns = 3; }),
                 {"/d/X.pdz", "/d/X.txt"}, {}, true, false, true},
        PlanCase{"TriggerHeldSequenceStoppedByAPersonWaits",
                 With(Running(), [](RunEndFacts& f) { f.seqMode = true; f.seqTriggerHold = true; f.trigRunState = 1; }),
                 {}, {}, false, false, true},
        PlanCase{"TriggerReleaseWithATriggerToSaveLeavesTheSetUp",
                 With(Running(), [](RunEndFacts& f) { f.reachedEnd = true; f.testRunning = false; f.trigToSave = true; }),
                 {"/d/X.pdz", "/d/X.txt"}, {}, true, false, std::nullopt},
        // An ordered run saves whatever Autosave says; its full time gives no sentence.
        PlanCase{"OrderedAtItsTime",
                 With(Ordered(), [](RunEndFacts& f) { f.reachedEnd = true; f.autoSave = 0; }),
                 {"/d/X.pdz", "/d/X.txt"}, {}, true, false, true},
        PlanCase{"OrderedStoppedByAPerson", Ordered(), {"/d/X.pdz", "/d/X.txt"}, {}, true, true, true},
        PlanCase{"OrderedCutByTheExitMarker", With(Ordered(), [](RunEndFacts& f) { f.unattended = true; }),
                 {"/d/X-cut.pdz", "/d/X-cut.txt"}, {}, false, true, true},
        PlanCase{"OrderedAtItsTimeWhileTheExitMarkerWaits",
                 With(Ordered(), [](RunEndFacts& f) { f.unattended = true; f.reachedEnd = true; }),
                 {"/d/X.pdz", "/d/X.txt"}, {}, true, false, true},
        PlanCase{"WindowRunUnderTheExitMarkerIsNoCut",
                 With(Running(), [](RunEndFacts& f) { f.unattended = true; f.stopEndsTest = true; }),
                 {"/d/X.pdz", "/d/X.txt"}, {}, true, false, false},
        PlanCase{"OrderedEmptyRunSaysNothingOfItsTime",
                 With(Ordered(), [](RunEndFacts& f) { f.packets = -1; }), {}, {}, false, false, true},
        // Earlier files in the way.
        PlanCase{"EarlierTestKeptAside", Ordered({"/d/X.pdz", "/d/X.txt"}),
                 {"/d/X.pdz", "/d/X.txt"}, {"/d/X.earlier.pdz", "/d/X.earlier.txt"}, true, true, true},
        PlanCase{"SecondEarlierTestTakesTheNextNumber", Ordered({"/d/X.pdz", "/d/X.earlier.pdz"}),
                 {"/d/X.pdz", "/d/X.txt"}, {"/d/X.earlier-2.pdz", ""}, true, true, true},
        // One number for all files of the earlier test: the first free for every type the run writes.
        PlanCase{"OneNumberForTheEarlierTestsFiles",
                 With(Ordered({"/d/X.pdz", "/d/X.txt", "/d/X.earlier.pdz", "/d/X.earlier-2.txt", "/d/X.earlier-3.csv"}),
                      [](RunEndFacts& f) { f.csv = 1; }),
                 {"/d/X.pdz", "/d/X.txt", "/d/X.csv"}, {"/d/X.earlier-4.pdz", "/d/X.earlier-4.txt", ""}, true, true, true},
        PlanCase{"TheOrdersOwnFileIsReplaced",
                 With(Ordered({"/d/X.pdz", "/d/X.txt"}), [](RunEndFacts& f) { f.orderMade = [](const std::string& path) { return path == "/d/X.pdz"; }; }),
                 {"/d/X.pdz", "/d/X.txt"}, {"", "/d/X.earlier.txt"}, true, true, true},
        PlanCase{"CutRunKeepsAsideWhatHoldsItsCutName",
                 With(Ordered({"/d/X.pdz", "/d/X-cut.pdz"}), [](RunEndFacts& f) { f.unattended = true; }),
                 {"/d/X-cut.pdz", "/d/X-cut.txt"}, {"/d/X-cut.earlier.pdz", ""}, false, true, true},
        PlanCase{"WindowRunReplacesWhatIsThere",
                 With(Running({"/d/X.pdz"}), [](RunEndFacts& f) { f.reachedEnd = true; }),
                 {"/d/X.pdz", "/d/X.txt"}, {}, true, false, false}),
    [](const testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(RunEndPlan, NoFreeEarlierNameLeavesTheFileInTheWayUnkept) {
  RunEndFacts f = Ordered();
  f.fileThere = [](const std::string& path) {
    // Every ".earlier" name counts as taken and /d/X.pdz is there, while /d/X.txt is not. The PDZ
    // is in the way with no free number left, so the plan gives keepNumber 0 and an empty keepAs.
    return path.find(".earlier") != std::string::npos || path == "/d/X.pdz";
  };
  const RunEndPlan plan = RunEnd_Plan(f);
  // Two files because Ordered() ticks PDZ and TXT; ASSERT stops here so files[0] is never read
  // from a shorter list.
  ASSERT_EQ(plan.files.size(), 2u);
  EXPECT_TRUE(plan.files[0].inTheWay);
  EXPECT_EQ(plan.files[0].keepNumber, 0);
  EXPECT_EQ(plan.files[0].keepAs, "");
}

TEST(RunEndPlan, ASecondStopOfTheSameEndedRunIsNoNewEnd) {
  // The trigger-held sequence's run: its last stop ends the sequence's run (sound, next number).
  RunEndFacts f = Running();
  f.reachedEnd = true;
  f.seqMode = true;
  f.seqTriggerHold = true;
  f.trigRunState = 1;
  EXPECT_TRUE(RunEnd_Plan(f).sequenceRunEnds);
  // The same ended run, now with a link fault. The plan must not report a second sequence end; it
  // reports the failed run as staying stopped, with rtsMayStay false.
  f.fault = true;
  const RunEndPlan failed = RunEnd_Plan(f);
  EXPECT_FALSE(failed.sequenceRunEnds);
  EXPECT_TRUE(failed.failedRunStaysStopped);
  EXPECT_FALSE(failed.rtsMayStay);
}

// --- the notice's sentences -------------------------------------------------------------------------

struct SentenceCase {
  const char* name;
  RunEndFacts facts;
  // The outcomes are paired with plan.files by position, so their count must equal the number of
  // planned files, which is zero for the empty run.
  std::vector<SavedFileOutcome> outcomes;  // for /d/X.pdz (or /d/X-cut.pdz), then the TXT
  Strings sentences;
};

void PrintTo(const SentenceCase& c, std::ostream* os) { *os << c.name; }

// The expected texts come from the same system lookup the notice uses, so they match whatever
// wording the system gives for these codes.
const std::string kFull = win32::SystemErrorText(win32::kErrorDiskFull);
const std::string kReadOnly = win32::SystemErrorText(win32::kErrorWriteProtect);

class RunEndNotices : public testing::TestWithParam<SentenceCase> {
 protected:
  // The regional number format is reset to its default before each case, so "4.0" and "10" come
  // out the same whatever an earlier test set.
  void SetUp() override { vbrt::SetRegionalNumberFormat(vbrt::NumberFormat{}); }
};

TEST_P(RunEndNotices, SayWhatCameOfTheSave) {
  const SentenceCase& c = GetParam();
  const RunEndPlan plan = RunEnd_Plan(c.facts);
  // ASSERT keeps RunEnd_Sentences from getting a list of outcomes whose length differs from the
  // plan's files.
  ASSERT_EQ(plan.files.size(), c.outcomes.size());
  // The whole list is compared, so the count and order of sentences both matter; an empty expected
  // list means the notice says nothing.
  EXPECT_EQ(RunEnd_Sentences(c.facts, plan, c.outcomes), c.sentences);
}

// A default outcome, with no keep-aside name, no keep-aside error text and error code 0, stands
// for a file written with nothing in its way.
const SavedFileOutcome kWritten{};
// Nothing is kept aside and the write fails with the disk-full code; when every file fails this
// way, the cut run's sentence drops "and saved as" and a could-not-be-saved sentence lists each
// path with the system text.
const SavedFileOutcome kDiskFull{"", "", win32::kErrorDiskFull};

INSTANTIATE_TEST_SUITE_P(
    Sentences, RunEndNotices,
    testing::Values(SentenceCase{"OrderedAtItsTimeSaysNothing",
                                 With(Ordered(), [](RunEndFacts& f) { f.reachedEnd = true; }),
                                 {kWritten, kWritten},
                                 {}},
                    SentenceCase{"StoppedByAPerson",
                                 Ordered(),
                                 {kWritten, kWritten},
                                 {"The run X was stopped after 4.0 of the ordered 10 seconds."}},
                    SentenceCase{"CutAndSaved",
                                 With(Ordered(), [](RunEndFacts& f) { f.unattended = true; }),
                                 {kWritten, kWritten},
                                 {"The run X was stopped after 4.0 of the ordered 10 seconds and saved as X-cut."}},
                    SentenceCase{"CutAndNothingWrittenClaimsNoSave",
                                 With(Ordered(), [](RunEndFacts& f) { f.unattended = true; }),
                                 {kDiskFull, kDiskFull},
                                 {"The run X was stopped after 4.0 of the ordered 10 seconds.",
                                  "The run X could not be saved: /d/X-cut.pdz: " + kFull + " /d/X-cut.txt: " + kFull}},
                    SentenceCase{"SavedInPartNamesWhatWasWritten",
                                 With(Ordered(), [](RunEndFacts& f) { f.reachedEnd = true; }),
                                 {kWritten, kDiskFull},
                                 {"The run X was saved as /d/X.pdz, but not as /d/X.txt: " + kFull}},
                    SentenceCase{"KeptAside",
                                 With(Ordered({"/d/X.pdz"}), [](RunEndFacts& f) { f.reachedEnd = true; }),
                                 {{"/d/X.earlier.pdz", "", 0}, kWritten},
                                 {"An earlier /d/X.pdz was kept as /d/X.earlier.pdz."}},
                    SentenceCase{"NotKeptAsideAndReplaced",
                                 With(Ordered({"/d/X.pdz"}), [](RunEndFacts& f) { f.reachedEnd = true; }),
                                 {{"", kReadOnly, 0}, kWritten},
                                 {"An earlier /d/X.pdz could not be kept aside (" + kReadOnly + ") and was replaced."}},
                    // The folder turned read-only between the check and the save: the earlier file is intact.
                    SentenceCase{
                        "NotKeptAsideAndNotReplaced",
                        With(Ordered({"/d/X.pdz"}), [](RunEndFacts& f) { f.reachedEnd = true; }),
                        {{"", kReadOnly, win32::kErrorWriteProtect}, {"", "", win32::kErrorWriteProtect}},
                        {"An earlier /d/X.pdz could not be kept aside (" + kReadOnly + ") and stays as it was.",
                         "The run X could not be saved: /d/X.pdz: " + kReadOnly + " /d/X.txt: " + kReadOnly}},
                    // A window run's failures go to the box, not the notice.
                    SentenceCase{"WindowRunSaysNothing",
                                 With(Running(), [](RunEndFacts& f) { f.reachedEnd = true; }),
                                 {kDiskFull, kWritten},
                                 {}},
                    SentenceCase{"EmptyRun",
                                 With(Ordered(),
                                      [](RunEndFacts& f) {
                                        // Reaching the end with zero packets gives a plan with no
                                        // files, so no outcomes are passed, and the one sentence
                                        // says that nothing was saved.
                                        f.reachedEnd = true;
                                        f.packets = 0;
                                      }),
                                 {},
                                 {"The run received no spectrum from the instrument: nothing was saved."}}),
    [](const testing::TestParamInfo<SentenceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace q5::acq
