#include "acquisition/stop_plan.h"

#include <algorithm>

#include "platform/win32/errors.h"
#include "spectrum_view/view_text.h"

namespace q5::acq {
namespace {

constexpr const char* kEmptyRunText = "The run received no spectrum from the instrument: nothing was saved.";

std::string Extension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(dot) : std::string();
}

// The first number under which every file the run writes has a free ".earlier" name, so one earlier
// test keeps one number for all its files; 0 when none is.
int EarlierNumber(const std::vector<PlannedFile>& files, const std::function<bool(const std::string&)>& fileThere) {
  for (int n = 1; n <= kMostEarlierNumbers; ++n) {
    const bool free = std::none_of(files.begin(), files.end(),
                                   [&](const PlannedFile& file) { return fileThere(EarlierName(file.path, n)); });
    if (free) return n;
  }
  return 0;
}

std::string Joined(const std::vector<std::string>& paths) {
  std::string text;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) text += i + 1 == paths.size() ? " and " : ", ";
    text += paths[i];
  }
  return text;
}

}  // namespace

std::string EarlierName(const std::string& path, int n) {
  const std::string extension = Extension(path);
  const std::string stem = path.substr(0, path.size() - extension.size());
  return stem + ".earlier" + (n == 1 ? std::string() : "-" + std::to_string(n)) + extension;
}

RunEndPlan RunEnd_Plan(const RunEndFacts& f) {
  RunEndPlan plan;
  // In the automatic modes any stop of a running test is its end; never one the link failed under.
  plan.testDone = !f.fault && ((f.stopEndsTest && f.acquiring) || f.reachedEnd);
  plan.failedRunStaysStopped = f.fault && f.trigRunState == 1;
  plan.rtsMayStay = !f.fault && f.testRunning && f.runNumber < f.numRuns;
  plan.failuresToNotice = f.ordered;
  if (!f.testRunning && !f.trigToSave) {
    plan.nothingSetUp = true;
    return plan;
  }
  if (!plan.testDone) {
    // Stopped by a person: a trigger-held sequence waits for the next trigger (an automatic one for
    // the next pull, when the link failed).
    plan.testRunningAfter = f.seqTriggerHold || (f.fault && f.seqAutoStart);
    return plan;
  }
  // The poll drops the first packet of a run: a run that took none after it measured nothing, and
  // all-zero files would pass for a measurement.
  plan.emptyRun = f.packetsCounted && f.packets <= 0;
  plan.cut = f.ordered && !f.reachedEnd && f.unattended;
  plan.savedName = plan.cut ? f.runName + "-cut" : f.runName;
  // An ordered run saves the files its order names whatever the window's Autosave tick says.
  plan.save = !plan.emptyRun && (f.autoSave != 0 || f.ordered);
  if (plan.save) {
    const std::string base = f.folder + plan.savedName;
    if (f.pdz == 1) plan.files.push_back({PlannedFile::Kind::kPdz, base + ".pdz"});
    if (f.txt == 1) plan.files.push_back({PlannedFile::Kind::kTxt, base + ".txt"});
    if (f.csv == 1) plan.files.push_back({PlannedFile::Kind::kCsv, base + ".csv"});
  }
  if (f.ordered && f.fileThere) {
    // A file in the way that the order did not make (an earlier order's, a run from the window) is
    // kept aside; the order's own runs under one name replace each other.
    bool anyInTheWay = false;
    for (PlannedFile& file : plan.files) {
      const bool made = f.orderMade && f.orderMade(file.path);
      file.inTheWay = !made && f.fileThere(file.path);
      anyInTheWay = anyInTheWay || file.inTheWay;
    }
    if (const int n = anyInTheWay ? EarlierNumber(plan.files, f.fileThere) : 0; n > 0) {
      for (PlannedFile& file : plan.files) {
        if (!file.inTheWay) continue;
        file.keepNumber = n;
        file.keepAs = EarlierName(file.path, n);
      }
    }
  }
  // The result line names the ordered run: a cut one has none.
  plan.resultLine = !plan.emptyRun && !plan.cut && f.resultLines;
  plan.endedShort = f.ordered && !plan.emptyRun && !f.reachedEnd;
  if (f.runNumber < f.numRuns) {
    plan.nextRun = true;
    plan.testRunningAfter = true;
  } else {
    if (!f.trigToSave) plan.testRunningAfter = f.seqMode || f.seqAutoStart;
    plan.sequenceRunEnds = f.trigRunState == 1;
  }
  return plan;
}

std::vector<std::string> RunEnd_Sentences(const RunEndFacts& facts, const RunEndPlan& plan,
                                          const std::vector<SavedFileOutcome>& outcomes) {
  std::vector<std::string> sentences;
  if (plan.emptyRun) sentences.emplace_back(kEmptyRunText);
  std::vector<std::string> written;
  std::string failures;
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < plan.files.size() && i < outcomes.size(); ++i) {
    const PlannedFile& file = plan.files[i];
    const SavedFileOutcome& outcome = outcomes[i];
    if (outcome.writeCode == 0) {
      written.push_back(file.path);
    } else {
      failures += " " + file.path + ": " + win32::SystemErrorText(outcome.writeCode);
    }
    if (!outcome.keptAs.empty()) {
      kept.push_back("An earlier " + file.path + " was kept as " + outcome.keptAs + ".");
    } else if (!outcome.keepFailure.empty()) {
      // Replaced only when the run's file was written over it.
      kept.push_back("An earlier " + file.path + " could not be kept aside (" + outcome.keepFailure + ") and " +
                     (outcome.writeCode == 0 ? "was replaced." : "stays as it was."));
    }
  }
  if (!facts.ordered) return sentences;
  if (plan.endedShort) {
    const bool savedCut = plan.cut && !written.empty();
    sentences.push_back("The run " + facts.runName + " was stopped after " + view::NumText(facts.measuredSeconds, 1) +
                        " of the ordered " + view::NumText(facts.orderedSeconds, 0) + " seconds" +
                        (savedCut ? " and saved as " + plan.savedName + "." : "."));
  }
  sentences.insert(sentences.end(), kept.begin(), kept.end());
  if (plan.failuresToNotice && !failures.empty()) {
    sentences.push_back(written.empty() ? "The run " + facts.runName + " could not be saved:" + failures
                                        : "The run " + facts.runName + " was saved as " + Joined(written) +
                                              ", but not as" + failures);
  }
  return sentences;
}

}  // namespace q5::acq
