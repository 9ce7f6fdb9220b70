// What the end of a run saves and where, decided from what the stop finds and nothing else: the
// stop (stop.h) gathers the facts, asks for the plan, carries it out, and has the sentences of what
// came of it made here too. Nothing here touches a file, a port or a program-wide variable.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace q5::acq {

// What the stop finds when it decides (after the trigger has been dropped).
struct RunEndFacts {
  // How the stop came.
  bool fault = false;         // the link failed under the run
  bool stopEndsTest = false;  // the automatic trigger or an automatic sequence: any stop ends the test
  bool acquiring = false;     // a run is acquiring
  bool reachedEnd = false;    // the run reached its end by its time or its trigger
  // The run's set-up.
  bool testRunning = false;  // a timed test or a sequence is set up
  bool trigToSave = false;   // a trigger-saved run
  bool seqMode = false;
  bool seqAutoStart = false;
  bool seqTriggerHold = false;
  std::int32_t trigRunState = 0;  // 1: a trigger-held run of a sequence is under way
  std::int32_t runNumber = 1;     // of numRuns in a series
  std::int32_t numRuns = 1;
  // Packets taken after the dropped first, where the port tells (serial and Bluetooth links).
  bool packetsCounted = false;
  std::int32_t packets = 0;
  // The window's Autosave and file types (0 or 1), and whether a calibration collects result lines.
  std::uint8_t autoSave = 0;
  std::uint8_t pdz = 0;
  std::uint8_t txt = 0;
  std::uint8_t csv = 0;
  bool resultLines = false;
  // The order in force.
  bool ordered = false;                               // the run is one of the order in force
  bool unattended = false;                            // no person stops it: the exit marker closes the program
  std::function<bool(const std::string&)> orderMade;  // whether the order's runs saved this file
  // The run: its folder ("/" ended), its name, the seconds measured and ordered.
  std::string folder;
  std::string runName;
  double measuredSeconds = 0.0;
  double orderedSeconds = 0.0;
  // Whether a file of this path (exactly) is there now.
  std::function<bool(const std::string&)> fileThere;
};

// The most numbers an earlier test kept aside may take: ".earlier" to ".earlier-999".
inline constexpr int kMostEarlierNumbers = 999;

struct PlannedFile {
  enum class Kind { kPdz, kTxt, kCsv };
  Kind kind = Kind::kPdz;
  std::string path;
  // A file the order did not make holds the name (an ordered run only).
  bool inTheWay = false;
  // Where it is kept first, under the earlier test's number, one for all its files (0 and "" when
  // none is free).
  int keepNumber = 0;
  std::string keepAs;
};

struct RunEndPlan {
  // The test counts as ended: saved, its result line, the next run of a series.
  bool testDone = false;
  // The link failed under a trigger-held run: its release must find it stopped, not finished.
  bool failedRunStaysStopped = false;
  // RTS may stay raised (when the trigger is still held): the next run of a series follows.
  bool rtsMayStay = false;
  // Nothing was set up to end: only the series panel clears.
  bool nothingSetUp = false;
  // The run took no packet: nothing is saved, and the notice says so.
  bool emptyRun = false;
  // The autosave runs (it completes the spectrum's header even with no PDZ ticked).
  bool save = false;
  // An ordered run cut short by no person: saved as "<run>-cut", never under the ordered name.
  bool cut = false;
  std::string savedName;
  std::vector<PlannedFile> files;
  bool resultLine = false;
  // An ordered run ended before its time: the notice says how much it measured.
  bool endedShort = false;
  // The next run of a series starts.
  bool nextRun = false;
  // The last run of a trigger-held sequence: its end sound and the next sequence number.
  bool sequenceRunEnds = false;
  // gTestRunning afterwards (kept as it is when empty).
  std::optional<bool> testRunningAfter;
  // The files not written go to the notice (an ordered run: nobody may answer a box), else a box.
  bool failuresToNotice = false;
};

RunEndPlan RunEnd_Plan(const RunEndFacts& facts);

// The name an earlier "<stem><extension>" is kept under with number n: "<stem>.earlier<extension>"
// for 1, "<stem>.earlier-<n><extension>" after.
std::string EarlierName(const std::string& path, int n);

// What came of one planned file.
struct SavedFileOutcome {
  // The earlier file went there ("" when none was kept).
  std::string keptAs;
  // Why an earlier file in the way could not be kept aside ("" when it was, or none was there).
  std::string keepFailure;
  // The write's code: 0 written.
  std::uint32_t writeCode = 0;
};

// The notice's sentences of a run's end, in order: the empty run; for an ordered run, how long it
// measured when it ended short, each earlier test kept aside (or not, and what became of it), and
// the files not written, with which of them were. `outcomes` goes with plan.files.
std::vector<std::string> RunEnd_Sentences(const RunEndFacts& facts, const RunEndPlan& plan,
                                          const std::vector<SavedFileOutcome>& outcomes);

}  // namespace q5::acq
