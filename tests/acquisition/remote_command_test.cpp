// The remote-command file: what its lines do to the program's settings, and how the housekeeping
// tick finds, waits for, claims and reads it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/acquisition_state.h"
#include "acquisition/housekeeping.h"
#include "acquisition/order_notice.h"
#include "acquisition/remote_command.h"
#include "instrument_link/port_module.h"
#include "program/globals.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/program_folder.h"
#include "tests/support/temp_dir.h"

namespace q5::test {
namespace {

namespace fs = std::filesystem;

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class RemoteCommandTest : public AcquisitionTest {
 protected:
  void SetUp() override {
    AcquisitionTest::SetUp();
    app::SetMainForm(&form_);
    UseInstrument();
    ResetSettings();
  }
  // Settings as a user left them, so every change a file makes shows.
  static void ResetSettings() {
    app::gCommPort = 1;
    app::gTestTimeSec = 180;
    app::gSeqNumber = 50;
    app::gNoSeqSuffix = false;
    app::gAutoTrigger = false;
    app::gAutoSaveCSV = app::gAutoSavePDZ = app::gAutoSaveTXT = 0;
    app::gDataFolder = "/previous/";
    app::gSampleName = "Previous";
    app::gFileName.clear();
    app::gSoundFile = {"/previous/start.wav", "/previous/end.wav"};
    app::gSoundDisabled = {0, 0};
  }
  void TearDown() override {
    app::SetMainForm(nullptr);
    AcquisitionTest::TearDown();
  }

  std::string config() const { return program_.file("Q5KORU.Config"); }
  std::string data(const std::string& name = "") const { return data_.path().string() + "/" + name; }

  ProgramFolderCopy program_;
  TempDir data_;
};

// What a file's lines leave in the settings.
struct Settings {
  std::int16_t port = 1;
  double testTime = 180;
  bool armed = false;
  std::int32_t seqNumber = 50;
  bool noSeqSuffix = false;
  bool autoTrigger = false;
  int csv = 0, pdz = 0, txt = 0;
  bool operator==(const Settings&) const = default;
};

void PrintTo(const Settings& s, std::ostream* os) {
  *os << "port " << s.port << ", time " << s.testTime << ", armed " << s.armed << ", seq " << s.seqNumber
      << ", noSuffix " << s.noSeqSuffix << ", autoTrigger " << s.autoTrigger << ", csv/pdz/txt " << s.csv << s.pdz
      << s.txt;
}

TEST_F(RemoteCommandTest, EachLineSetsItsSettingByTheFileRules) {
  const Settings before;
  const auto with = [&](auto change) {
    Settings s = before;
    change(s);
    return s;
  };
  const struct {
    std::string text;
    Settings expected;
  } kCases[] = {
      // Keys are upper-cased; blanks around "=" make a key no one knows.
      {"durationtime=120", with([](Settings& s) { s.testTime = 120, s.armed = true; })},
      {"DURATIONTIME = 120", before},
      {"DURATIONTIME=0\nCOMPORTNUM=3", with([](Settings& s) { s.port = 3; })},
      // The last valid DURATIONTIME decides whether the file arms a run.
      {"DURATIONTIME=60\nDURATIONTIME=0", with([](Settings& s) { s.testTime = 60; })},
      {"DURATIONTIME=60\nDURATIONTIME=-5", with([](Settings& s) { s.testTime = 60; })},
      {"DURATIONTIME=60\nDURATIONTIME=10000", with([](Settings& s) { s.testTime = 60, s.armed = true; })},
      {"DURATIONTIME=9999.4", with([](Settings& s) { s.testTime = 9999, s.armed = true; })},
      // The first run carries this number: 1 and 0 both give run 1.
      {"FILENAMESEQNUM=1", with([](Settings& s) { s.seqNumber = 0; })},
      {"FILENAMESEQNUM=0", with([](Settings& s) { s.seqNumber = 0; })},
      {"FILENAMESEQNUM=12", with([](Settings& s) { s.seqNumber = 11; })},
      {"FILENAMESEQNUM=10000", before},
      {"FILENAMEAUTOSEQ=FALSE", with([](Settings& s) { s.noSeqSuffix = true; })},
      {"FILENAMEAUTOSEQ=tRuE", before},
      {"AUTOTRIGGER=true", with([](Settings& s) { s.autoTrigger = true; })},
      {"AUTOTRIGGER=TRUE ", before},
      // A second "=" ends the value; a CR before the line end is dropped.
      {"OUTPUTCSV=True\r\nOUTPUTPDZ=yes\r\nOUTPUTTXT=TRUE=whatever\r\n",
       with([](Settings& s) { s.csv = 1, s.txt = 1; })},
      // Numbers whatever the region: blanks, sign, "." fraction, halves to even.
      {"COMPORTNUM= 12.5 ", with([](Settings& s) { s.port = 12; })},
      {"COMPORTNUM=13.5", with([](Settings& s) { s.port = 14; })},
      {"COMPORTNUM=2.501", with([](Settings& s) { s.port = 3; })},
      {"COMPORTNUM=+7", with([](Settings& s) { s.port = 7; })},
      {"COMPORTNUM=0.5", before},    // rounds to 0, below the first port
      {"COMPORTNUM=255.5", before},  // rounds to 256
      {"COMPORTNUM=40000", before},
      {"COMPORTNUM=12,5", before},
      {"COMPORTNUM=1e2", before},
      {"COMPORTNUM=", before},
      {"COMPORTNUM=99999999999999999999999999", before},
      // A failed line keeps the value before it and the rest of the file applies; an empty line or a
      // line without "=" does not end the file.
      {"COMPORTNUM=4\nCOMPORTNUM=four\n\nno equals sign\nFILENAMESEQNUM=3",
       with([](Settings& s) { s.port = 4, s.seqNumber = 2; })},
      {"UNKNOWN=1\n=5\nCOMPORTNUM=6", with([](Settings& s) { s.port = 6; })},
  };
  for (const auto& c : kCases) {
    ResetSettings();
    const bool armed = acq::RemoteCommand_Apply(c.text);
    // clang-format off
    const Settings got{app::gCommPort,   app::gTestTimeSec,  armed,
                       app::gSeqNumber,  app::gNoSeqSuffix,  app::gAutoTrigger,
                       app::gAutoSaveCSV, app::gAutoSavePDZ, app::gAutoSaveTXT};
    // clang-format on
    EXPECT_EQ(got, c.expected) << c.text;
  }
}

TEST_F(RemoteCommandTest, FileNameIsTakenOnlyWhenItNamesAPlaceTheRunsCanWrite) {
  // Folders whose path with its closing "/" is 419 bytes (the most the settings keep) and 420.
  const auto folderOfLength = [&](std::size_t length) {
    std::string folder = data();
    while (folder.size() + 101 < length) folder += std::string(100, 'd') + "/";
    folder += std::string(length - folder.size() - 1, 'e') + "/";
    fs::create_directories(folder);
    return folder;
  };
  const std::string longest = folderOfLength(419);
  const std::string tooLong = folderOfLength(420);
  const struct {
    std::string value;
    bool taken;
  } kCases[] = {
      {data("Alloy"), true},
      {data("run.01"), true},
      {"Alloy", false},      // no folder
      {"sub/Alloy", false},  // relative, though sub/ exists in the current folder
      {data("missing/Alloy"), false},
      {data(), false},  // no name
      {data("Al\tloy"), false},
      {data("Al\x7Floy"), false},
      {data(std::string(201, 'n')), true},
      {data(std::string(202, 'n')), false},
      {longest + "Alloy", true},
      {tooLong + "Alloy", false},
  };
  // Only the relative-ness refuses "sub/Alloy": the folder is there as seen from here.
  const fs::path previousFolder = fs::current_path();
  fs::create_directory(data("sub"));
  fs::current_path(data_.path());
  for (const auto& c : kCases) {
    ResetSettings();
    acq::RemoteCommand_Apply("FILENAME=" + c.value + "\r\n");
    if (c.taken) {
      const std::size_t slash = c.value.rfind('/');
      EXPECT_EQ(app::gDataFolder, c.value.substr(0, slash + 1)) << c.value;
      EXPECT_EQ(app::gSampleName, c.value.substr(slash + 1)) << c.value;
      EXPECT_EQ(app::gFileName, c.value + ".PDZ") << c.value;
    } else {
      EXPECT_EQ(app::gDataFolder, "/previous/") << c.value;
      EXPECT_EQ(app::gSampleName, "Previous") << c.value;
    }
  }
  fs::current_path(previousFolder);
}

// An editor's file: a UTF-8 mark before the first key, and line ends of CR alone, CR LF or LF.
TEST_F(RemoteCommandTest, AnEditorsMarkAndLineEndsDoNotLoseLines) {
  const std::string kCases[] = {
      "\xEF\xBB\xBF"
      "COMPORTNUM=9\r\nFILENAMESEQNUM=7\r\nDURATIONTIME=30\r\n",
      "COMPORTNUM=9\rFILENAMESEQNUM=7\rDURATIONTIME=30\r",
      "\xEF\xBB\xBF"
      "COMPORTNUM=9\rFILENAMESEQNUM=7\nDURATIONTIME=30",
  };
  for (const std::string& text : kCases) {
    for (std::size_t piece : {1u, 2u, 64u}) {
      ResetSettings();
      acq::RemoteCommandReader reader;
      for (std::size_t i = 0; i < text.size(); i += piece) reader.Feed(std::string_view(text).substr(i, piece));
      reader.Finish();
      EXPECT_TRUE(reader.Armed()) << text << " " << piece;
      EXPECT_EQ(app::gCommPort, 9) << text << " " << piece;
      EXPECT_EQ(app::gSeqNumber, 6) << text << " " << piece;
      EXPECT_EQ(app::gTestTimeSec, 30) << text << " " << piece;
    }
  }
  // A mark anywhere else is part of the text.
  ResetSettings();
  acq::RemoteCommand_Apply(
      "COMPORTNUM=9\n\xEF\xBB\xBF"
      "FILENAMESEQNUM=7\n");
  EXPECT_EQ(app::gSeqNumber, 50);
}

// An order whose FILENAME is unusable is refused whole: nothing of it applies, nothing is armed or
// connected, and the reason shows in the second status bar and the comm error text.
TEST_F(RemoteCommandTest, AnOrderWithAnUnusableFileNameIsRefusedWhole) {
  for (const std::string& name : {std::string("relative/Alloy"), data("missing/Alloy"), data("")}) {
    ResetSettings();
    link::gCommErrorText.clear();
    form_.bar2["Multi"].clear();
    WriteFile(config(), "DURATIONTIME=5\r\nOUTPUTPDZ=TRUE\r\nFILENAME=" + name + "\r\nCOMPORTNUM=3\r\n");
    acq::CpsTime1_Timer();
    acq::CpsTime1_Timer();
    EXPECT_FALSE(fs::exists(config())) << name;
    EXPECT_FALSE(app::gSeqAutoStart) << name;
    EXPECT_FALSE(app::gConnected) << name;
    EXPECT_EQ(app::gTestTimeSec, 180) << name;
    EXPECT_EQ(app::gAutoSavePDZ, 0) << name;
    EXPECT_EQ(app::gCommPort, 1) << name;
    EXPECT_EQ(app::gDataFolder, "/previous/") << name;
    EXPECT_EQ(app::gSampleName, "Previous") << name;
    EXPECT_NE(link::gCommErrorText.find("refused"), std::string::npos) << link::gCommErrorText;
    EXPECT_NE(link::gCommErrorText.find(name), std::string::npos) << link::gCommErrorText;
    EXPECT_EQ(form_.bar2["Multi"], link::gCommErrorText);
  }
}

// An order that arms a measurement without the automatic trigger is refused whole with its reason:
// the trigger taken back to start each run would not be raised again, so its runs would receive
// nothing. AUTOTRIGGER=TRUE in any letter case is taken.
TEST_F(RemoteCommandTest, AnOrderWithoutTheAutomaticTriggerIsRefusedWhole) {
  const struct {
    const char* line;
    bool refused;
  } kCases[] = {
      {"", true},
      {"AUTOTRIGGER=FALSE\r\n", true},
      {"AUTOTRIGGER=yes\r\n", true},
      {"AUTOTRIGGER=true\r\n", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    ResetSettings();
    app::gSeqAutoStart = false;
    acq::Notice_Clear();
    WriteFile(config(), "FILENAME=" + data("Alloy") + "\r\nDURATIONTIME=5\r\nOUTPUTPDZ=TRUE\r\n" + c.line);
    acq::CpsTime1_Timer();
    acq::CpsTime1_Timer();
    EXPECT_FALSE(fs::exists(config()));
    EXPECT_EQ(app::gSeqAutoStart, !c.refused);
    EXPECT_EQ(app::gConnected, !c.refused);
    EXPECT_EQ(app::gSampleName, c.refused ? "Previous" : "Alloy");
    EXPECT_EQ(app::gAutoSavePDZ, c.refused ? 0 : 1);
    if (c.refused) {
      EXPECT_EQ(acq::Notice_Text(),
                "The order was refused: without AUTOTRIGGER=TRUE its runs would receive no spectrum, for the trigger "
                "taken back to start each run is not raised again.");
    }
    acq::imgConnected_Click();
  }
}

TEST_F(RemoteCommandTest, SoundLinesSwitchEachSoundOnWithItsFileOrOff) {
  WriteFile(data("Beep.wav"), "RIFF");
  const std::string deep = data(std::string(200, 's')) + "/";
  fs::create_directory(deep);
  const std::string overLong = deep + std::string(281 - deep.size(), 'x');
  WriteFile(overLong, "RIFF");

  acq::RemoteCommand_Apply("STARTSOUND=" + data("BEEP.WAV") + "\nENDSOUND=" + data("missing.wav"));
  EXPECT_EQ(app::gSoundFile[0], data("Beep.wav"));  // found whatever the case of its name
  EXPECT_EQ(app::gSoundDisabled[0], 0);
  EXPECT_EQ(app::gSoundFile[1], "/previous/end.wav");
  EXPECT_EQ(app::gSoundDisabled[1], -1);

  // A path the settings file cannot keep is not taken, though the file exists.
  acq::RemoteCommand_Apply("ENDSOUND=" + overLong);
  EXPECT_EQ(app::gSoundFile[1], "/previous/end.wav");
  EXPECT_EQ(app::gSoundDisabled[1], -1);
}

TEST_F(RemoteCommandTest, LinesSplitAcrossPiecesReadAsInOnePiece) {
  const std::string text = "COMPORTNUM=9\r\nFILENAMESEQNUM=7\r\nDURATIONTIME=30\r";
  for (std::size_t piece : {1u, 2u, 5u}) {
    ResetSettings();
    acq::RemoteCommandReader reader;
    for (std::size_t i = 0; i < text.size(); i += piece) reader.Feed(std::string_view(text).substr(i, piece));
    reader.Finish();
    EXPECT_TRUE(reader.Armed()) << piece;
    EXPECT_EQ(app::gCommPort, 9) << piece;
    EXPECT_EQ(app::gSeqNumber, 6) << piece;
    EXPECT_EQ(app::gTestTimeSec, 30) << piece;
  }
}

TEST_F(RemoteCommandTest, AFileIsReadOnlyOnceItHeldStillForATick) {
  WriteFile(config(), "COMPORTNUM=3\n");
  acq::CpsTime1_Timer();
  EXPECT_TRUE(fs::exists(config()));
  EXPECT_EQ(app::gCommPort, 1);

  // Still being written: the next tick waits again.
  WriteFile(config(), "COMPORTNUM=3\nDURATIONTIME=0\n");
  acq::CpsTime1_Timer();
  EXPECT_TRUE(fs::exists(config()));
  EXPECT_EQ(app::gCommPort, 1);

  acq::CpsTime1_Timer();
  EXPECT_FALSE(fs::exists(config()));
  EXPECT_EQ(app::gCommPort, 3);
  // DURATIONTIME=0: nothing armed, the instrument left disconnected.
  EXPECT_FALSE(app::gSeqAutoStart);
  EXPECT_FALSE(app::gConnected);
  EXPECT_TRUE(form_.ControlVisible("imgNotConnected"));
  // Nothing of it is left in the folder under any name.
  EXPECT_FALSE(fs::exists(acq::RemoteCommand_ClaimedPath(program_.path())));
}

TEST_F(RemoteCommandTest, AFileWhoseNameDiffersInCaseIsFoundToo) {
  const std::string lower = program_.file("q5koru.config");
  WriteFile(lower, "COMPORTNUM=3\n");
  acq::CpsTime1_Timer();
  acq::CpsTime1_Timer();
  EXPECT_FALSE(fs::exists(lower));
  EXPECT_EQ(app::gCommPort, 3);
}

TEST_F(RemoteCommandTest, AnArmingFileConnectsAndArmsAnAutomaticSequence) {
  UseInstrument();
  WriteFile(config(), "FILENAME=" + data("Alloy") + "\r\nDURATIONTIME=120\r\nFILENAMEAUTOSEQ=FALSE\r\n" +
                          "FILENAMESEQNUM=1\r\nOUTPUTPDZ=TRUE\r\nAUTOTRIGGER=TRUE\r\n");
  acq::CpsTime1_Timer();
  acq::CpsTime1_Timer();

  EXPECT_FALSE(fs::exists(config()));
  EXPECT_TRUE(app::gConnected);
  EXPECT_TRUE(form_.ControlVisible("imgConnected"));
  EXPECT_TRUE(app::gSeqAutoStart);
  EXPECT_TRUE(app::gSeqMode);
  EXPECT_FALSE(app::gMultipleRuns);
  EXPECT_EQ(app::gRunNumber, 1);
  EXPECT_TRUE(app::gTestRunning);
  EXPECT_EQ(app::gTestTimeSec, 120);
  EXPECT_EQ(app::gDataFolder, data());
  EXPECT_EQ(app::gSampleName, "Alloy");
  EXPECT_TRUE(app::gNoSeqSuffix);
  EXPECT_EQ(app::gSeqNumber, 0);
  EXPECT_EQ(app::gAutoSavePDZ, 1);
}

TEST_F(RemoteCommandTest, AFileThatCannotBeClaimedIsLeftAloneAndReportedOnce) {
  // Something of our own stands in the way of the rename.
  const std::string claimed = acq::RemoteCommand_ClaimedPath(program_.path());
  fs::create_directory(claimed);
  WriteFile(claimed + "/inside", "x");
  WriteFile(config(), "COMPORTNUM=3\n");

  for (int tick = 0; tick < 3; ++tick) acq::CpsTime1_Timer();
  EXPECT_TRUE(fs::exists(config()));
  EXPECT_EQ(app::gCommPort, 1);
  EXPECT_EQ(link::gCommErrorText, config() + ": Access is denied.");
  acq::CpsTime1_Timer();
  EXPECT_EQ(form_.ToolTip("imgNotConnected"), config() + ": Access is denied.");

  // The same failure is not put again over a later error.
  link::gCommErrorText = "Comm port 1 error";
  acq::CpsTime1_Timer();
  EXPECT_EQ(link::gCommErrorText, "Comm port 1 error");

  // Once the way is clear the file is acted on.
  fs::remove_all(claimed);
  acq::CpsTime1_Timer();
  EXPECT_EQ(app::gCommPort, 3);
}

TEST_F(RemoteCommandTest, TicksInsideALinkOperationLeaveTheFilesForALaterTick) {
  int shutDowns = 0;
  acq::CurrentHooks().closeShutDown = [&] { ++shutDowns; };
  WriteFile(config(), "COMPORTNUM=3\n");
  WriteFile(program_.file("Q5KORU.Exit"), "");
  {
    const acq::LinkOperation pollInProgress;
    for (int tick = 0; tick < 3; ++tick) acq::CpsTime1_Timer();
    EXPECT_TRUE(fs::exists(config()));
    EXPECT_TRUE(fs::exists(program_.file("Q5KORU.Exit")));
    EXPECT_EQ(shutDowns, 0);
    EXPECT_FALSE(form_.Caption().empty());  // the clock goes on
  }
  acq::CpsTime1_Timer();
  acq::CpsTime1_Timer();
  EXPECT_FALSE(fs::exists(config()));
  EXPECT_EQ(app::gCommPort, 3);
  EXPECT_FALSE(fs::exists(program_.file("Q5KORU.Exit")));
  EXPECT_EQ(shutDowns, 1);
}

TEST_F(RemoteCommandTest, TicksUnderTheConnectOfARemoteCommandDoNotHandleAnotherOne) {
  // No device behind the port: the connect ends in the "INVALID PORT NUMBER" box. Ticks run at its
  // first wait, as they would under the box.
  ::setenv("Q5KORU_COM1", "/nonexistent/tty", 1);
  for (int connect = 0; connect < 2; ++connect) {
    ui_.dialogs()
        .ExpectMsgBox("Comm port 1 error\n/nonexistent/tty: No such file or directory", ui::kVbOk)
        .WithTitle("INVALID PORT NUMBER");
  }
  WriteFile(config(), "FILENAMESEQNUM=5\n");
  bool handRan = false;
  pumpHand = [&] {
    handRan = true;
    WriteFile(config(), "FILENAMESEQNUM=9\n");
    for (int tick = 0; tick < 3; ++tick) acq::CpsTime1_Timer();
    EXPECT_TRUE(fs::exists(config()));
  };
  acq::CpsTime1_Timer();
  acq::CpsTime1_Timer();
  ASSERT_TRUE(handRan);
  EXPECT_EQ(app::gSeqNumber, 4);
  EXPECT_TRUE(fs::exists(config()));

  // The second file waits its turn.
  acq::CpsTime1_Timer();
  acq::CpsTime1_Timer();
  EXPECT_EQ(app::gSeqNumber, 8);
  EXPECT_FALSE(fs::exists(config()));
}

}  // namespace
}  // namespace q5::test
