// The common file dialog as the program's modules use it: what the dialog is asked to show for each
// mode and filter code, what a choice and a cancel leave in the program-wide paths, and the pause of
// the instrument's packet stream while the dialog is open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "file_commands/file_dialog.h"
#include "instrument_link/corvan_comm.h"
#include "instrument_link/pic_version_filters.h"
#include "platform/win32/clock.h"
#include "platform/win32/system.h"
#include "program/globals.h"
#include "simulator/sim_device.h"

namespace q5::files {
namespace {

using namespace core;

// Answers each dialog with the next path of its script ("" cancels) and keeps what it was asked.
class ScriptedFileDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    gDataFolder = "/data/runs/";
    gSampleName = "before";
    gFileName = "/before.pdz";
    previous_ = SetFileDialogHandler([this](const FileDialogAsk& ask) {
      asked.push_back(ask);
      if (answers.empty()) {
        ADD_FAILURE() << "unexpected file dialog " << ask.title;
        return std::string();
      }
      std::string path = answers.front();
      answers.erase(answers.begin());
      return path;
    });
  }
  void TearDown() override {
    SetFileDialogHandler(std::move(previous_));
    EXPECT_TRUE(answers.empty()) << "a dialog expected was not shown";
  }

  std::vector<std::string> answers;
  std::vector<FileDialogAsk> asked;

 private:
  FileDialogHandler previous_;
};

TEST_F(ScriptedFileDialog, OpenForPdzFilesSplitsTheChosenPath) {
  answers = {"/data/other/Alloy 7.PDZ"};
  EXPECT_EQ(FileDialog_Show(kFileDialogOpen, kFilterPdz), 0);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_FALSE(asked[0].save);
  EXPECT_EQ(asked[0].title, "Read File");
  EXPECT_EQ(asked[0].filter, "PDZ data (*.pdz)|*.pdz");
  EXPECT_EQ(asked[0].filterIndex, 1);
  EXPECT_EQ(asked[0].initialDir, "/data/runs/");
  EXPECT_EQ(asked[0].fileName, "");
  EXPECT_EQ(asked[0].flags, kFileMustExist);
  EXPECT_EQ(gFileName, "/data/other/Alloy 7.PDZ");
  EXPECT_EQ(gDataFolder, "/data/other/");
  EXPECT_EQ(gSampleName, "Alloy 7");
}

TEST_F(ScriptedFileDialog, CancelLeavesThePathsAsTheyWere) {
  answers = {""};
  EXPECT_EQ(FileDialog_Show(kFileDialogOpen, kFilterPdz), 1);
  EXPECT_EQ(gFileName, "/before.pdz");
  EXPECT_EQ(gDataFolder, "/data/runs/");
  EXPECT_EQ(gSampleName, "before");
}

TEST_F(ScriptedFileDialog, FiltersByCodeAndKeepsWhatTheLastUseSet) {
  struct Case {
    std::int32_t mode, code;
    const char* title;
    bool save;
    const char* filter;
    std::uint32_t flags;
  } cases[] = {
      {kFileDialogOpen, kFilterCoeff, "Read File", false, "Coeff data (*.CFZ;*.SRZ;*.PMZ)|*.CFZ;*.SRZ;*.PMZ",
       kFileMustExist},
      // A save never requires an existing file, whatever the last open asked.
      {kFileDialogSave, kFilterPdzOrCsv, "Save File", true, "PDZ data (*.pdz)|*.pdz|Spectrum (*.csv)|*.csv", 0},
      // A code without a filter keeps the last filter.
      {kFileDialogOpen, 0x20, "Read File", false, "PDZ data (*.pdz)|*.pdz|Spectrum (*.csv)|*.csv", kFileMustExist},
      {kFileDialogOpen, kFilterAlloyLib, "Read File", false, "AlloyLib (*.csv)|*.csv", kFileMustExist},
      {kFileDialogOpen, kFilterSpectrumCsv, "Read File", false, "Spectrum (*.csv)|*.csv", kFileMustExist},
      {kFileDialogOpen, kFilterTubeScript, "Read File", false, "ZEL Tube Script (*.csv)|*.csv", kFileMustExist},
      {kFileDialogSave, kFilterMatchStds, "Save File", true, "Match Stds (*.pmz)|*.pmz", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    answers = {"/data/x/y.csv"};
    asked.clear();
    EXPECT_EQ(FileDialog_Show(c.mode, c.code), 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, c.title);
    EXPECT_EQ(asked[0].save, c.save);
    EXPECT_EQ(asked[0].filter, c.filter);
    EXPECT_EQ(asked[0].flags, c.flags);
    EXPECT_EQ(gFileName, "/data/x/y.csv");
    // Only the PDZ filter splits the path.
    EXPECT_EQ(gSampleName, "before");
  }
}

TEST_F(ScriptedFileDialog, OtherModesShowNothing) {
  for (const std::int32_t mode : {0, 3, -1}) EXPECT_EQ(FileDialog_Show(mode, kFilterPdz), 1) << mode;
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(gFileName, "/before.pdz");
}

TEST_F(ScriptedFileDialog, EmptyDataFolderStartsInTheProgramFolder) {
  gDataFolder.clear();
  answers = {""};
  FileDialog_Show(kFileDialogOpen, kFilterPdz);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].initialDir, win32::ProgramFolder());
  EXPECT_EQ(gDataFolder, win32::ProgramFolder());
}

TEST(FileDialogWithoutProgram, EveryDialogCountsAsCancelled) {
  const FileDialogHandler previous = SetFileDialogHandler({});
  gFileName = "/kept.pdz";
  EXPECT_EQ(FileDialog_Show(kFileDialogOpen, kFilterPdz), 1);
  EXPECT_EQ(gFileName, "/kept.pdz");
  SetFileDialogHandler(previous);
}

// The DPP on the simulated instrument behind a serial port.
class FileDialogOverLink : public ::testing::Test {
 protected:
  static constexpr int kPort = 6;

  void SetUp() override {
    win32::SetClock(&clock_);
    sim::InstallSimulator();
    ::setenv(("Q5KORU_COM" + std::to_string(kPort)).c_str(), "sim", 1);
    port_->CommPort(kPort);
    link::gDPP = std::make_shared<link::DPPData>();
    link::gDPP->Port(port_);
    link::gDPP->Settings("115200,N,8,1");
    link::gDPP->OpenPort(true);
    ASSERT_TRUE(link::gDPP->OpenPort());
    port_->RTSEnable(true);
    ASSERT_TRUE(Instrument().rts());
  }
  void TearDown() override {
    SetFileDialogHandler({});
    link::gDPP.reset();
    port_.reset();
    gCommType = 0;
    win32::SetClock(nullptr);
  }
  sim::Instrument& Instrument() { return *sim::InstrumentOnPort(kPort); }

  // The instrument's RTS line while each dialog shows, and the port's own RTS state.
  std::vector<std::pair<bool, bool>> RtsDuringDialogs(std::int32_t mode) {
    std::vector<std::pair<bool, bool>> seen;
    SetFileDialogHandler([&](const FileDialogAsk&) {
      seen.emplace_back(Instrument().rts(), port_->RTSEnable());
      return std::string();
    });
    FileDialog_Show(mode, kFilterPdz);
    return seen;
  }

  win32::VirtualClock clock_;
  std::shared_ptr<link::CorvanComm> port_ = std::make_shared<link::CorvanComm>();
};

using Seen = std::vector<std::pair<bool, bool>>;

TEST_F(FileDialogOverLink, PacketStreamPausesWhileTheDialogIsOpen) {
  gCommType = 0;
  EXPECT_EQ(RtsDuringDialogs(kFileDialogOpen), (Seen{{false, false}}));
  EXPECT_TRUE(Instrument().rts()) << "RTS comes back after the dialog";
  EXPECT_TRUE(port_->RTSEnable());

  // RTS that was low stays low.
  port_->RTSEnable(false);
  EXPECT_EQ(RtsDuringDialogs(kFileDialogSave), (Seen{{false, false}}));
  EXPECT_FALSE(Instrument().rts());
}

TEST_F(FileDialogOverLink, OtherConnectionsAndClosedPortsAreLeftAlone) {
  gCommType = 1;
  EXPECT_EQ(RtsDuringDialogs(kFileDialogOpen), (Seen{{true, true}}));
  EXPECT_TRUE(Instrument().rts());
  gCommType = 0;
  link::gDPP->OpenPort(false);
  ASSERT_EQ(RtsDuringDialogs(kFileDialogOpen).size(), 1u);
  EXPECT_TRUE(port_->RTSEnable()) << "a closed port keeps the state it had";

  // A link connected while the dialog is open keeps the RTS its connect set.
  port_->RTSEnable(false);
  SetFileDialogHandler([&](const FileDialogAsk&) {
    link::gDPP->OpenPort(true);
    port_->RTSEnable(true);
    return std::string();
  });
  FileDialog_Show(kFileDialogOpen, kFilterPdz);
  EXPECT_TRUE(port_->RTSEnable());
  EXPECT_TRUE(Instrument().rts());
}

}  // namespace
}  // namespace q5::files
