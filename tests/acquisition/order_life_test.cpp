// An order's life against what a person does at the window, on the simulated instrument in virtual
// time: each road is a person's act (or an order file) while an order is in force, and what follows
// from it: the files the next pull makes, the notice, and whether the next order is taken.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "acquisition/acquisition_state.h"
#include "acquisition/connect.h"
#include "acquisition/housekeeping.h"
#include "acquisition/order_in_force.h"
#include "acquisition/order_notice.h"
#include "acquisition/order_watch.h"
#include "acquisition/packet_poll.h"
#include "acquisition/seq_runs.h"
#include "acquisition/stop.h"
#include "acquisition/test_length.h"
#include "file_commands/file_dialog.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/pdz_file.h"
#include "tests/acquisition/poll_fixture.h"
#include "tests/support/memory_controls.h"
#include "tests/support/program_folder.h"
#include "tests/support/temp_dir.h"

namespace q5::test {
namespace {

namespace fs = std::filesystem;
using namespace q5::core;
using Names = std::set<std::string>;

constexpr PacketShape kInstrument2048{true, 2048, 2, 4};

// The Timed Assays dialog on controls kept in memory, answered by OK or Cancel.
class TimedAssays : public acq::TestLenWindow {
 public:
  explicit TimedAssays(bool ok) : rules_(controls_, *this) {
    rules_.Form_Load();
    controls_.Click(ok ? "OKButton" : "CancelButton");
  }
  int RunsBarValue() const override { return bar_; }
  void SetRunsBarValue(int value) override { bar_ = value; }
  bool RunsBarEnabled() const override { return false; }
  void SetRunsBarEnabled(bool) override {}
  void SetRunsBarHandler(std::function<void()>) override {}
  void SetFocus(const std::string&) override {}
  void CaretToEnd(const std::string&) override {}
  void Close() override { rules_.Form_Unload(); }

 private:
  MemoryControls controls_{acq::TestLenControls()};
  int bar_ = acq::kRunsMin;
  acq::TestLen rules_;
};

// The roads' acts drive the fixture, so its helpers are public.
class OrderLife : public PollTest {
 public:
  using PollTest::RunTimers;

  void SetUp() override {
    PollTest::SetUp();
    SetShape(kInstrument2048);
    form_.SetTimerInterval("CpsTime1", 1000);
    form_.SetTimerEnabled("CpsTime1", true);
    // The window's Autosave is on: a run that is not the order's saves under the sample's name.
    gAutoSave = 1;
    gAutoSavePDZ = 1;
    gAutoSaveTXT = 0;
    gAutoSaveCSV = 0;
    files::SetFileDialogHandler([this](const files::FileDialogAsk&) { return data_.file("window.pdz"); });
  }
  void TearDown() override {
    files::SetFileDialogHandler({});
    acq::CurrentHooks() = {};
    PollTest::TearDown();
  }

  std::string config() const { return program_.file("Q5KORU.Config"); }

  // An order as a controlling program writes it: under another name, then renamed into place.
  void Write(const std::string& lines) {
    std::ofstream(program_.file("order.tmp"), std::ios::binary) << lines;
    fs::rename(program_.file("order.tmp"), config());
  }
  std::string Lines(const std::string& name, int seconds) const {
    return "FILENAME=" + data_.file(name) + "\r\nDURATIONTIME=" + std::to_string(seconds) +
           "\r\nOUTPUTPDZ=TRUE\r\nAUTOTRIGGER=TRUE\r\nFILENAMEAUTOSEQ=FALSE\r\n";
  }
  // Writes the order and runs the ticks until it has been read.
  void Take(const std::string& lines) {
    Write(lines);
    RunTimers(10000, [this] { return !fs::exists(config()); });
    ASSERT_FALSE(fs::exists(config()));
  }

  Names Files() const {
    Names names;
    for (const auto& entry : fs::directory_iterator(data_.path())) names.insert(entry.path().filename().string());
    return names;
  }
  static float SavedDuration(const std::string& path) {
    EXPECT_EQ(Q5_QUARNEX(ReadPDZFile)(1, path.c_str()), 0u) << path;
    return Q5_QUARNEX(PDZDurationTime)(1);
  }

  // A pull, held for a second; then the ticks until no run is under way (at most `ms`).
  void PullAndWait(std::int64_t ms) {
    instrument().setTriggerHeld(true, now());
    RunTimers(1000);
    instrument().setTriggerHeld(false, now());
    RunTimers(ms, [] { return !gAcquiring; });
  }

  ProgramFolderCopy program_;
  TempDir data_;
};

// {the person's act or an order file} while an order waits for its trigger -> what the act leaves in
// the notice, the files the following pull makes, and the next order taken. Only an act that sets up
// new runs (Timed Assays' OK, the sequence set-up) or an order file ends the order; Cancel changes
// nothing. An ended order's name never takes a later run's files unprotected.
TEST_F(OrderLife, WhatAPersonDoesEndsTheOrderOnlyWhenItSetsUpNewRuns) {
  const std::string x = data_.file("X");
  const std::string waiting = "Order for " + x + ": waiting for the trigger to start its run.";
  const struct {
    const char* name;
    std::function<void(OrderLife&)> act;
    std::string notice;  // how the notice begins after the act
    Names files;         // besides the earlier X.pdz, after a pull
    bool earlierKept;    // the earlier X.pdz was kept aside
  } kRoads[] = {
      {"Timed Assays, Cancel",
       [](OrderLife&) {
         acq::CurrentHooks().showTestLength = [] { TimedAssays cancel(false); };
         acq::MsTimed_Click();
       },
       waiting,
       {"X.pdz", "X.earlier.pdz"},
       true},
      {"Timed Assays, OK",
       [](OrderLife& t) {
         acq::CurrentHooks().showTestLength = [] { TimedAssays ok(true); };
         acq::MsTimed_Click();
         // The window's own test measures once pulled, and saves under the name chosen.
         ASSERT_TRUE(gAcquiring);
         t.PullAndWait(15000);
       },
       "The order for " + x + " ended: a test was set up in the window.",
       {"X.pdz", "window.pdz"},
       false},
      {"sequence set-up",
       [](OrderLife&) { acq::MsSeq_Click(); },
       "The order for " + x + " ended: a sequence was set up in the window.",
       {"X.pdz"},
       false},
      {"a sequence dialog opened before the order, closed by Done",
       [](OrderLife& t) {
         MemoryControls controls(acq::SeqRunsControls());
         acq::SeqRuns dialog(controls, {}, {});
         dialog.cmdbtnDone_Click();
         t.RunTimers(1000);
       },
       "The order for " + x + " ended: a sequence was set up in the window.",
       {"X.pdz"},
       false},
      {"a refused order file",
       [](OrderLife& t) {
         t.Take("DURATIONTIME=5\r\nCOMPORTNUM=0\r\n");
         acq::imgNotConnected_Click();
       },
       "The order for " + x + " ended before its run started (a newer order came first). The order was refused",
       {"X.pdz"},
       false},
      {"an order file that arms nothing",
       [](OrderLife& t) {
         t.Take("DURATIONTIME=0\r\n");
         acq::imgNotConnected_Click();
       },
       "The order for " + x + " ended before its run started (a newer order came first).",
       {"X.pdz"},
       false},
  };
  acq::CurrentHooks().closeShutDown = [] { acq::imgConnected_Click(); };
  for (const auto& road : kRoads) {
    SCOPED_TRACE(road.name);
    for (const auto& entry : fs::directory_iterator(data_.path())) fs::remove(entry.path());
    std::ofstream(data_.file("X.pdz"), std::ios::binary) << "an earlier test";
    // (the last road's next order does not run)
    acq::Order_End(acq::OrderEnd::kWindowReset);
    UseInstrument("trigger=latch,period=1000");
    Take(Lines("X", 4));
    RunTimers(2000);
    ASSERT_EQ(acq::Notice_Text(), waiting);

    road.act(*this);
    EXPECT_EQ(acq::Notice_Text().rfind(road.notice, 0), 0u) << acq::Notice_Text();
    ASSERT_TRUE(gConnected);
    PullAndWait(30000);
    EXPECT_FALSE(gAcquiring);
    // The exit marker cuts nothing left over.
    std::ofstream(program_.file("Q5KORU.Exit")) << "";
    RunTimers(3000);
    EXPECT_EQ(Files(), road.files);
    if (road.earlierKept) {
      EXPECT_GE(SavedDuration(data_.file("X.pdz")), 4.0f);
    } else {
      std::ifstream earlier(data_.file("X.pdz"), std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier test");
    }

    // The next order is taken.
    Write(Lines("next", 4));
    RunTimers(5000, [this] { return !fs::exists(config()); });
    EXPECT_FALSE(fs::exists(config()));
    acq::imgConnected_Click();
    acq::CurrentHooks().showTestLength = {};
  }
}

// A trigger held for good keeps no newer order waiting, and Start is offered exactly when a run can
// start as the order says: not before the take-back has been tried, not while the trigger stays held,
// and again once the window's sequence set-up has ended the order.
TEST_F(OrderLife, StartIsOfferedWhenARunCanStartAndAHeldTriggerKeepsNoOrderWaiting) {
  int told = 0;
  acq::CurrentHooks().orderChanged = [&] { ++told; };
  UseInstrument("trigger=level,held=yes");
  Write(Lines("held", 3));
  // The tick that reads the order arms it; the take-back is tried at the next.
  RunTimers(5000, [] { return gSeqAutoStart && gConnected; });
  ASSERT_TRUE(gSeqAutoStart);
  EXPECT_FALSE(acq::Start_Offered());
  EXPECT_GT(told, 0);
  RunTimers(3000);
  EXPECT_FALSE(gAcquiring);
  EXPECT_FALSE(acq::Start_Offered());
  EXPECT_EQ(acq::Notice_Text().rfind("The run cannot start: the trigger stays held", 0), 0u) << acq::Notice_Text();

  // A newer order is taken at once.
  Write(Lines("newer", 3));
  const std::int64_t written = now();
  RunTimers(10000, [this] { return !fs::exists(config()); });
  EXPECT_FALSE(fs::exists(config()));
  EXPECT_LE(now() - written, 4000);

  // The person sets up a sequence (Timed > "Auto...", then Done): the order ends, Start is offered.
  RunTimers(3000);
  EXPECT_FALSE(acq::Start_Offered());
  told = 0;
  acq::MsSeq_Click();
  EXPECT_TRUE(acq::Start_Offered());
  EXPECT_GT(told, 0);
  RunTimers(2000);
  EXPECT_TRUE(acq::Start_Offered());
  acq::imgConnected_Click();
}

// A trigger pulled while the order waits: a newer order found before the tick has taken the trigger
// back waits for that run, and says so.
TEST_F(OrderLife, ANewerOrderFoundRightAfterAPullWaitsForThatRun) {
  UseInstrument("trigger=latch");
  Take(Lines("first", 3));
  RunTimers(2000);
  ASSERT_NE(acq::Order_Current(), nullptr);
  ASSERT_EQ(acq::Order_Current()->phase, acq::OrderPhase::kWaiting);
  Write(Lines("second", 3));
  acq::OrderFile_Watch();
  advance(2000);
  instrument().setTriggerHeld(true, now());
  // (the pull reaches the line after its delay)
  advance(100);
  acq::OrderFile_Watch();
  EXPECT_TRUE(fs::exists(config()));
  EXPECT_EQ(acq::Notice_Text(),
            "Order waiting: the trigger of the order in force has been pulled, and its run starts first.");
  RunTimers(2000, [] { return gAcquiring; });
  EXPECT_TRUE(gAcquiring);
  EXPECT_EQ(gRunName, "first");
  acq::imgConnected_Click();
}

}  // namespace
}  // namespace q5::test
