// The remote-command file: what its lines do to the program's settings, and how the housekeeping
// tick finds, waits for, claims and reads it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/acquisition_state.h"
#include "acquisition/housekeeping.h"
#include "acquisition/order_notice.h"
#include "acquisition/order_watch.h"
#include "acquisition/packet_poll.h"
#include "acquisition/remote_command.h"
#include "instrument_link/port_module.h"
#include "platform/ui/dialogs.h"
#include "program/globals.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/private_mount.h"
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
    core::SetMainForm(&form_);
    UseInstrument();
    ResetSettings();
  }
  // Settings as a user left them, so every change a file makes shows.
  static void ResetSettings() {
    core::gCommPort = 1;
    core::gTestTimeSec = 180;
    core::gSeqNumber = 50;
    core::gNoSeqSuffix = false;
    core::gAutoTrigger = false;
    core::gAutoSaveCSV = core::gAutoSavePDZ = core::gAutoSaveTXT = 0;
    core::gDataFolder = "/previous/";
    core::gSampleName = "Previous";
    core::gFileName.clear();
    core::gSoundFile = {"/previous/start.wav", "/previous/end.wav"};
    core::gSoundDisabled = {0, 0};
  }
  void TearDown() override {
    core::SetMainForm(nullptr);
    AcquisitionTest::TearDown();
  }

  std::string config() const { return program_.file("Q5KORU.Config"); }
  // The ticks that find an order and, once it has held still long enough, take it.
  void TakeOrder() {
    acq::CpsTime1_Timer();
    advance(1200);
    acq::CpsTime1_Timer();
  }
  std::string data(const std::string& name = "") const { return data_.path().string() + "/" + name; }
  // A folder in the data folder whose path with its closing "/" is that long.
  std::string FolderOfLength(std::size_t length) const {
    std::string folder = data();
    while (folder.size() + 101 < length) folder += std::string(100, 'd') + "/";
    folder += std::string(length - folder.size() - 1, 'e') + "/";
    fs::create_directories(folder);
    return folder;
  }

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
  bool refused = false;
  bool operator==(const Settings&) const = default;
};

void PrintTo(const Settings& s, std::ostream* os) {
  *os << "port " << s.port << ", time " << s.testTime << ", armed " << s.armed << ", seq " << s.seqNumber
      << ", noSuffix " << s.noSeqSuffix << ", autoTrigger " << s.autoTrigger << ", csv/pdz/txt " << s.csv << s.pdz
      << s.txt << ", refused " << s.refused;
}

TEST_F(RemoteCommandTest, EachLineSetsItsSettingByTheFileRules) {
  const Settings before;
  const auto with = [&](auto change) {
    Settings s = before;
    change(s);
    return s;
  };
  // A value that breaks its key's rule refuses the whole order: nothing of the file applies.
  const Settings refused = with([](Settings& s) { s.refused = true; });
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
      {"DURATIONTIME=60\nDURATIONTIME=10000", refused},
      {"DURATIONTIME=9999.4", with([](Settings& s) { s.testTime = 9999, s.armed = true; })},
      // The first run carries this number: 1 and 0 both give run 1.
      {"FILENAMESEQNUM=1", with([](Settings& s) { s.seqNumber = 0; })},
      {"FILENAMESEQNUM=0", with([](Settings& s) { s.seqNumber = 0; })},
      {"FILENAMESEQNUM=12", with([](Settings& s) { s.seqNumber = 11; })},
      // Up to 10000, whose kept number is 9999; below 1 the first run carries 1.
      {"FILENAMESEQNUM=10000", with([](Settings& s) { s.seqNumber = 9999; })},
      {"FILENAMESEQNUM=10001", refused},
      {"FILENAMESEQNUM=-1", with([](Settings& s) { s.seqNumber = 0; })},
      {"FILENAMESEQNUM=-40000", with([](Settings& s) { s.seqNumber = 0; })},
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
      {"COMPORTNUM=0.5", refused},    // rounds to 0, below the first port
      {"COMPORTNUM=255.5", refused},  // rounds to 256
      {"COMPORTNUM=40000", refused},
      {"COMPORTNUM=12,5", refused},
      {"COMPORTNUM=1e2", refused},
      {"COMPORTNUM=", refused},
      {"COMPORTNUM=99999999999999999999999999", refused},
      // A failed line refuses the lines before it too; an empty line or a line without "=" does not
      // end the file.
      {"COMPORTNUM=4\nCOMPORTNUM=four\nFILENAMESEQNUM=3", refused},
      {"COMPORTNUM=4\n\nno equals sign\nFILENAMESEQNUM=3", with([](Settings& s) { s.port = 4, s.seqNumber = 2; })},
      {"UNKNOWN=1\n=5\nCOMPORTNUM=6", with([](Settings& s) { s.port = 6; })},
  };
  for (const auto& c : kCases) {
    ResetSettings();
    acq::RemoteCommandReader reader;
    reader.Feed(c.text);
    reader.Finish();
    // clang-format off
    const Settings got{core::gCommPort,    core::gTestTimeSec,  reader.Armed(),
                       core::gSeqNumber,   core::gNoSeqSuffix,  core::gAutoTrigger,
                       core::gAutoSaveCSV, core::gAutoSavePDZ,  core::gAutoSaveTXT,
                       !reader.Refusal().empty()};
    // clang-format on
    EXPECT_EQ(got, c.expected) << c.text;
  }
}

TEST_F(RemoteCommandTest, FileNameIsTakenOnlyWhenItNamesAPlaceTheRunsCanWrite) {
  // Folders whose path with its closing "/" is 419 bytes (the most the settings keep) and 420.
  const std::string longest = FolderOfLength(419);
  const std::string tooLong = FolderOfLength(420);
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
      EXPECT_EQ(core::gDataFolder, c.value.substr(0, slash + 1)) << c.value;
      EXPECT_EQ(core::gSampleName, c.value.substr(slash + 1)) << c.value;
      EXPECT_EQ(core::gFileName, c.value + ".PDZ") << c.value;
    } else {
      EXPECT_EQ(core::gDataFolder, "/previous/") << c.value;
      EXPECT_EQ(core::gSampleName, "Previous") << c.value;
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
      EXPECT_EQ(core::gCommPort, 9) << text << " " << piece;
      EXPECT_EQ(core::gSeqNumber, 6) << text << " " << piece;
      EXPECT_EQ(core::gTestTimeSec, 30) << text << " " << piece;
    }
  }
  // The beginning of a mark that does not go on is the first key's: that line is no known key.
  for (const std::string mark : {"\xEF", "\xEF\xBB", "\xEF\xBB\xBE"}) {
    for (std::size_t piece : {1u, 64u}) {
      ResetSettings();
      const std::string text = mark + "COMPORTNUM=9\nFILENAMESEQNUM=7\n";
      acq::RemoteCommandReader reader;
      for (std::size_t i = 0; i < text.size(); i += piece) reader.Feed(std::string_view(text).substr(i, piece));
      reader.Finish();
      EXPECT_EQ(core::gCommPort, 1) << mark.size() << " " << piece;
      EXPECT_EQ(core::gSeqNumber, 6) << mark.size() << " " << piece;
    }
  }
  // A mark anywhere else is part of the text.
  ResetSettings();
  acq::RemoteCommand_Apply(
      "COMPORTNUM=9\n\xEF\xBB\xBF"
      "FILENAMESEQNUM=7\n");
  EXPECT_EQ(core::gSeqNumber, 50);
}

// The runs' folder as it stands but not writable: its permissions for a user, a read-only file
// system for root (whom permissions do not stop). False when neither can be had here.
bool MakeUnwritable(const std::string& folder, std::optional<PrivateMount>& mount) {
  fs::create_directories(folder);
  if (::geteuid() != 0) {
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    return true;
  }
  mount.emplace(folder, "size=16k");
  return mount->Mounted() && mount->RemountReadOnly();
}

// An order with a value that breaks its key's rule is refused whole: nothing of it applies, nothing
// is armed, the instrument is disconnected as for every order, no box waits for a person, and the
// reason, quoting the line, shows in the notice and the comm error text. One row per key, and every kind of FILENAME
// the runs cannot be written under.
TEST_F(RemoteCommandTest, AnOrderWithABadValueIsRefusedWhole) {
  const std::string longFolder = FolderOfLength(420);
  const std::string overLong = data(std::string(5000, 'v'));
  const std::string soundTooLong = data(std::string(281 - data().size(), 's'));
  std::optional<PrivateMount> mount;
  const bool unwritable = MakeUnwritable(data("locked"), mount);
  struct Case {
    std::string line;
    std::string shown;  // what of the line the reason shows
  };
  std::vector<Case> cases = {
      {"FILENAME=relative/Alloy", "FILENAME=\"relative/Alloy\" names no folder"},
      {"FILENAME=" + data("missing/Alloy"), "FILENAME=\"" + data("missing/Alloy") + "\" names no folder"},
      {"FILENAME=" + data(), "FILENAME=\"" + data() + "\" names no folder"},
      {"FILENAME=", "FILENAME=\"\" names no folder"},
      {"FILENAME=" + data("Al\tloy"), "FILENAME=\"" + data("Al?loy")},
      {"FILENAME=" + longFolder + "Alloy", "FILENAME=\"" + longFolder.substr(0, 150)},
      {"FILENAME=" + data(std::string(202, 'n')), "FILENAME=\"" + data("nnnn")},
      {"FILENAME=" + overLong, "FILENAME=\"" + overLong.substr(0, 150)},
      {"COMPORTNUM=0", "COMPORTNUM=\"0\" is not a port number from 1 to 255."},
      {"COMPORTNUM=300", "COMPORTNUM=\"300\" is not a port number"},
      {"DURATIONTIME=10000", "DURATIONTIME=\"10000\" is not a number of seconds up to 9999."},
      {"DURATIONTIME=99999999999999999999", "DURATIONTIME=\"99999999999999999999\" is not"},
      {"DURATIONTIME=abc", "DURATIONTIME=\"abc\" is not"},
      {"FILENAMESEQNUM=10001", "FILENAMESEQNUM=\"10001\" is not a run number up to 10000."},
      // A blank after the value is part of it, and the reason shows it.
      {"DURATIONTIME=5x ", "DURATIONTIME=\"5x \" is not"},
      {"STARTSOUND=" + soundTooLong, "STARTSOUND=\"" + soundTooLong.substr(0, 150)},
      {"ENDSOUND=" + soundTooLong, "ENDSOUND=\"" + soundTooLong.substr(0, 150)},
  };
  if (unwritable) {
    cases.push_back({"FILENAME=" + data("locked/Alloy"), "the folder " + data("locked/") + " cannot be written"});
  } else {
    std::cout << "[ NOTE     ] no read-only folder can be had here: that row is left out\n";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 120));
    acq::imgNotConnected_Click();
    ASSERT_TRUE(core::gConnected);
    ResetSettings();
    link::gCommErrorText.clear();
    WriteFile(config(), "DURATIONTIME=5\r\nOUTPUTPDZ=TRUE\r\nFILENAME=" + data("Alloy") + "\r\n" + c.line +
                            "\r\nCOMPORTNUM=3\r\n");
    TakeOrder();
    EXPECT_FALSE(fs::exists(config()));
    EXPECT_FALSE(fs::exists(acq::OrderFile_ClaimedPath(program_.path())));
    EXPECT_FALSE(core::gSeqAutoStart);
    // Every order file disconnects, a refused one too: no pull may run under the last order's name.
    EXPECT_FALSE(core::gConnected);
    EXPECT_EQ(core::gTestTimeSec, 180);
    EXPECT_EQ(core::gAutoSavePDZ, 0);
    EXPECT_EQ(core::gCommPort, 1);
    EXPECT_EQ(core::gDataFolder, "/previous/");
    EXPECT_EQ(core::gSampleName, "Previous");
    EXPECT_EQ(core::gSoundFile[0], "/previous/start.wav");
    EXPECT_EQ(core::gSoundDisabled[1], 0);
    EXPECT_EQ(link::gCommErrorText.rfind("The order was refused: ", 0), 0u) << link::gCommErrorText;
    EXPECT_NE(link::gCommErrorText.find(c.shown), std::string::npos) << link::gCommErrorText;
    EXPECT_LT(link::gCommErrorText.size(), 400u);
    EXPECT_EQ(form_.bar1[core::kNoticePanel], link::gCommErrorText);
  }
  // The reason stays until the next run starts.
  acq::cmdStart_Click();
  EXPECT_EQ(form_.bar1[core::kNoticePanel], "");
  form_.cmdStop_Click();
}

// A claimed file the system will not read to its end is an order refused like any other: nothing of
// the lines before the failure applies, and no claim is left behind.
TEST_F(RemoteCommandTest, AFileThatCannotBeReadIsRefusedAndItsClaimRemoved) {
  // Reading the process's own memory at address 0 fails after a successful open.
  fs::create_symlink("/proc/self/mem", config());
  TakeOrder();
  EXPECT_FALSE(fs::exists(fs::symlink_status(config())));
  EXPECT_FALSE(fs::exists(fs::symlink_status(acq::OrderFile_ClaimedPath(program_.path()))));
  EXPECT_FALSE(core::gSeqAutoStart);
  EXPECT_EQ(link::gCommErrorText.rfind("The order was refused: ", 0), 0u) << link::gCommErrorText;
  EXPECT_NE(link::gCommErrorText.find(acq::OrderFile_ClaimedPath(program_.path())), std::string::npos);
  EXPECT_EQ(form_.bar1[core::kNoticePanel], link::gCommErrorText);

  // The next order is taken as usual, and the notice of the last one goes with it.
  WriteFile(config(), "COMPORTNUM=3\n");
  TakeOrder();
  EXPECT_EQ(core::gCommPort, 3);
  EXPECT_EQ(form_.bar1[core::kNoticePanel], "");
}

// An order that arms a measurement without the automatic trigger is refused whole, with its reason
// and the line it read, where its runs could receive nothing: at every rate but 57600 baud RTS follows
// the trigger line, which the take-back that starts each run leaves low. At 57600 the stream flows
// whatever the trigger does, so such an order runs. AUTOTRIGGER=TRUE in any letter case is taken.
TEST_F(RemoteCommandTest, AnOrderWithoutTheAutomaticTriggerIsRefusedWhereItsRunsWouldReceiveNothing) {
  const std::string noLine =
      "The order was refused: without AUTOTRIGGER=TRUE (the order has no AUTOTRIGGER line) its runs would receive no "
      "spectrum at ";
  const std::string rest = " baud, where the stream follows the trigger taken back to start each run.";
  const struct {
    std::int16_t baud;
    const char* line;
    std::string refusal;  // "" when taken
  } kCases[] = {
      {0, "", noLine + "19200" + rest},
      {1, "", noLine + "38400" + rest},
      {2, "", ""},
      {3, "", noLine + "115200" + rest},
      {3, "AUTOTRIGGER=FALSE\r\n",
       "The order was refused: without AUTOTRIGGER=TRUE (the order's line reads "
       "AUTOTRIGGER=\"FALSE\") its runs would receive no spectrum at 115200" +
           rest},
      {3, "AUTOTRIGGER=TRUE \r\n",
       "The order was refused: without AUTOTRIGGER=TRUE (the order's line reads "
       "AUTOTRIGGER=\"TRUE \") its runs would receive no spectrum at 115200" +
           rest},
      {3, "AUTOTRIGGER=true\r\n", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.baud) + " " + c.line);
    ResetSettings();
    link::gBaudIndex = c.baud;
    core::gSeqAutoStart = false;
    acq::Notice_Clear();
    WriteFile(config(), "FILENAME=" + data("Alloy") + "\r\nDURATIONTIME=5\r\nOUTPUTPDZ=TRUE\r\n" + c.line);
    TakeOrder();
    const bool refused = !c.refusal.empty();
    EXPECT_FALSE(fs::exists(config()));
    EXPECT_EQ(core::gSeqAutoStart, !refused);
    EXPECT_EQ(core::gSampleName, refused ? "Previous" : "Alloy");
    EXPECT_EQ(core::gAutoSavePDZ, refused ? 0 : 1);
    // (after the sentence that names the order the last row armed)
    if (refused) EXPECT_TRUE(acq::Notice_Text().ends_with(c.refusal)) << acq::Notice_Text();
    acq::imgConnected_Click();
  }
  link::gBaudIndex = 3;
}

// An armed order must end in files: one that names no output, or whose runs would go to a name in
// force that cannot be written, is refused when read. A value that ends in a blank is taken as it
// stands and named in the notice.
TEST_F(RemoteCommandTest, AnArmedOrderThatCouldWriteNoFileIsRefusedWithItsReason) {
  const std::string base = "DURATIONTIME=5\r\nAUTOTRIGGER=TRUE\r\n";
  const struct {
    std::string lines;
    std::string notice;  // what the notice begins with
    bool armed;
    bool calibration = false;  // loaded: each run writes its result line to <FILENAME>.xlsx
  } kCases[] = {
      {base + "FILENAME=" + data("Alloy") + "\r\n",
       "The order was refused: it names no file for its runs (OUTPUTPDZ, OUTPUTTXT and OUTPUTCSV are not TRUE", false},
      {base + "FILENAME=" + data("Alloy") + "\r\nOUTPUTPDZ=FALSE\r\n", "Order for " + data("Alloy") + ": waiting", true,
       true},
      {base + "FILENAME=" + data("Alloy") + "\r\nOUTPUTPDZ=TRUE\r\nOUTPUTPDZ=FALSE\r\n",
       "The order was refused: it names", false},
      // The folder in force (ResetSettings: /previous/) is checked as a FILENAME line's would be.
      {base + "OUTPUTCSV=TRUE\r\n",
       "The order was refused: it has no FILENAME line, and the name in force \"/previous/Previous\" names no folder",
       false},
      {base + "OUTPUTTXT=TRUE\r\nFILENAME=" + data("tsn ") + "\r\n",
       "FILENAME=\"" + data("tsn ") + "\" ends in a blank, taken as part of its value. Order for " + data("tsn ") +
           ": waiting",
       true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.lines);
    ResetSettings();
    core::gSeqAutoStart = false;
    form_.menus["M1Conc"].enabled = c.calibration;
    WriteFile(config(), c.lines);
    TakeOrder();
    EXPECT_EQ(core::gSeqAutoStart, c.armed);
    EXPECT_EQ(acq::Notice_Text().rfind(c.notice, 0), 0u) << acq::Notice_Text();
    acq::imgConnected_Click();
  }
  form_.menus["M1Conc"].enabled = false;
}

TEST_F(RemoteCommandTest, SoundLinesSwitchEachSoundOnWithItsFileOrOff) {
  WriteFile(data("Beep.wav"), "RIFF");
  const std::string deep = data(std::string(200, 's')) + "/";
  fs::create_directory(deep);
  const std::string overLong = deep + std::string(281 - deep.size(), 'x');
  WriteFile(overLong, "RIFF");

  acq::RemoteCommand_Apply("STARTSOUND=" + data("BEEP.WAV") + "\nENDSOUND=" + data("missing.wav"));
  EXPECT_EQ(core::gSoundFile[0], data("Beep.wav"));  // found whatever the case of its name
  EXPECT_EQ(core::gSoundDisabled[0], 0);
  EXPECT_EQ(core::gSoundFile[1], "/previous/end.wav");
  EXPECT_EQ(core::gSoundDisabled[1], -1);

  // A path the settings file cannot keep is not taken, though the file exists.
  acq::RemoteCommand_Apply("ENDSOUND=" + overLong);
  EXPECT_EQ(core::gSoundFile[1], "/previous/end.wav");
  EXPECT_EQ(core::gSoundDisabled[1], -1);
}

TEST_F(RemoteCommandTest, LinesSplitAcrossPiecesReadAsInOnePiece) {
  const std::string text = "COMPORTNUM=9\r\nFILENAMESEQNUM=7\r\nDURATIONTIME=30\r";
  for (std::size_t piece : {1u, 2u, 5u}) {
    ResetSettings();
    acq::RemoteCommandReader reader;
    for (std::size_t i = 0; i < text.size(); i += piece) reader.Feed(std::string_view(text).substr(i, piece));
    reader.Finish();
    EXPECT_TRUE(reader.Armed()) << piece;
    EXPECT_EQ(core::gCommPort, 9) << piece;
    EXPECT_EQ(core::gSeqNumber, 6) << piece;
    EXPECT_EQ(core::gTestTimeSec, 30) << piece;
  }
}

// A file written in place is read only once it has held still long enough: an order written in two
// halves a second apart, at the quick ticks between a sequence's runs, is read whole.
TEST_F(RemoteCommandTest, AFileIsReadOnlyOnceItHeldStillLongEnough) {
  WriteFile(config(), "COMPORTNUM=3\n");
  for (int tick = 0; tick < 4; ++tick) {
    acq::CpsTime1_Timer();
    advance(250);
  }
  EXPECT_TRUE(fs::exists(config()));
  EXPECT_EQ(core::gCommPort, 1);

  // The second half, a second after the first: the ticks wait again.
  WriteFile(config(), "COMPORTNUM=3\nDURATIONTIME=0\nFILENAMESEQNUM=8\n");
  for (int tick = 0; tick < 4; ++tick) {
    acq::CpsTime1_Timer();
    advance(250);
  }
  EXPECT_TRUE(fs::exists(config()));
  EXPECT_EQ(core::gCommPort, 1);

  acq::CpsTime1_Timer();
  advance(250);
  acq::CpsTime1_Timer();
  EXPECT_FALSE(fs::exists(config()));
  EXPECT_EQ(core::gCommPort, 3);
  EXPECT_EQ(core::gSeqNumber, 7);
  // DURATIONTIME=0: nothing armed, the instrument left disconnected.
  EXPECT_FALSE(core::gSeqAutoStart);
  EXPECT_FALSE(core::gConnected);
  EXPECT_TRUE(form_.ControlVisible("imgNotConnected"));
  // Nothing of it is left in the folder under any name.
  EXPECT_FALSE(fs::exists(acq::OrderFile_ClaimedPath(program_.path())));
}

TEST_F(RemoteCommandTest, AFileWhoseNameDiffersInCaseIsFoundToo) {
  const std::string lower = program_.file("q5koru.config");
  WriteFile(lower, "COMPORTNUM=3\n");
  TakeOrder();
  EXPECT_FALSE(fs::exists(lower));
  EXPECT_EQ(core::gCommPort, 3);
}

TEST_F(RemoteCommandTest, AnArmingFileConnectsAndArmsAnAutomaticSequence) {
  UseInstrument();
  WriteFile(config(), "FILENAME=" + data("Alloy") + "\r\nDURATIONTIME=120\r\nFILENAMEAUTOSEQ=FALSE\r\n" +
                          "FILENAMESEQNUM=1\r\nOUTPUTPDZ=TRUE\r\nAUTOTRIGGER=TRUE\r\n");
  TakeOrder();

  EXPECT_FALSE(fs::exists(config()));
  EXPECT_TRUE(core::gConnected);
  EXPECT_TRUE(form_.ControlVisible("imgConnected"));
  EXPECT_TRUE(core::gSeqAutoStart);
  EXPECT_TRUE(core::gSeqMode);
  EXPECT_FALSE(core::gMultipleRuns);
  EXPECT_EQ(core::gRunNumber, 1);
  EXPECT_TRUE(core::gTestRunning);
  EXPECT_EQ(core::gTestTimeSec, 120);
  EXPECT_EQ(core::gDataFolder, data());
  EXPECT_EQ(core::gSampleName, "Alloy");
  EXPECT_TRUE(core::gNoSeqSuffix);
  EXPECT_EQ(core::gSeqNumber, 0);
  EXPECT_EQ(core::gAutoSavePDZ, 1);
}

TEST_F(RemoteCommandTest, AFileThatCannotBeClaimedIsLeftAloneAndReportedOnce) {
  // Something of our own stands in the way of the rename.
  const std::string claimed = acq::OrderFile_ClaimedPath(program_.path());
  fs::create_directory(claimed);
  WriteFile(claimed + "/inside", "x");
  WriteFile(config(), "COMPORTNUM=3\n");

  for (int tick = 0; tick < 3; ++tick) {
    acq::CpsTime1_Timer();
    advance(1000);
  }
  EXPECT_TRUE(fs::exists(config()));
  EXPECT_EQ(core::gCommPort, 1);
  EXPECT_EQ(link::gCommErrorText, config() + ": Access is denied.");
  EXPECT_EQ(acq::Notice_Text(), link::gCommErrorText);
  acq::CpsTime1_Timer();
  EXPECT_EQ(form_.ToolTip("imgNotConnected"), config() + ": Access is denied.");

  // The same failure is not put again over a later error.
  link::gCommErrorText = "Comm port 1 error";
  acq::CpsTime1_Timer();
  EXPECT_EQ(link::gCommErrorText, "Comm port 1 error");

  // Once the way is clear the file is acted on.
  fs::remove_all(claimed);
  acq::CpsTime1_Timer();
  EXPECT_EQ(core::gCommPort, 3);

  // The next order, there before a tick found the folder empty, meets the same obstacle: said again.
  fs::create_directory(claimed);
  WriteFile(claimed + "/inside", "x");
  WriteFile(config(), "COMPORTNUM=4\n");
  link::gCommErrorText.clear();
  for (int tick = 0; tick < 3; ++tick) {
    acq::CpsTime1_Timer();
    advance(1000);
  }
  EXPECT_TRUE(fs::exists(config()));
  EXPECT_EQ(link::gCommErrorText, config() + ": Access is denied.");
}

// Whatever lets ticks run while an order is read (a window told of the order's change that lets
// events run) finds the watch at rest: a newer order is not read inside the first one's read.
TEST_F(RemoteCommandTest, ANewerOrderIsNotReadInsideTheReadOfTheFirst) {
  bool nested = false;
  acq::CurrentHooks().orderChanged = [&] {
    // Once the first order's file is claimed and gone: its read is under way.
    if (nested || fs::exists(config()) || fs::exists(acq::OrderFile_ClaimedPath(program_.path()))) return;
    nested = true;
    WriteFile(config(), "COMPORTNUM=4\n");
    acq::OrderFile_Watch();
    advance(1200);
    acq::OrderFile_Watch();
  };
  // An order that arms, so its read tells the window of the change.
  WriteFile(config(), "FILENAME=" + data("Alloy") + "\nDURATIONTIME=120\nOUTPUTPDZ=TRUE\nAUTOTRIGGER=TRUE\n");
  TakeOrder();
  ASSERT_TRUE(nested);
  EXPECT_TRUE(fs::exists(config()));
  EXPECT_EQ(core::gCommPort, 1);
  EXPECT_TRUE(core::gSeqAutoStart);
  TakeOrder();
  EXPECT_FALSE(fs::exists(config()));
  EXPECT_EQ(core::gCommPort, 4);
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
  TakeOrder();
  EXPECT_FALSE(fs::exists(config()));
  EXPECT_EQ(core::gCommPort, 3);
  EXPECT_FALSE(fs::exists(program_.file("Q5KORU.Exit")));
  EXPECT_EQ(shutDowns, 1);
}

// No device behind the port: an order's connect ends in the "INVALID PORT NUMBER" box, once per
// order, and what the box left undone stays in the notice after it. Ticks run under the box (at the
// connect's first wait, as they would under a real one) and leave the next order for later.
TEST_F(RemoteCommandTest, AnOrderWhosePortFailsGivesOneBoxAndSaysWhyAfterIt) {
  ::setenv("Q5KORU_COM1", "/nonexistent/tty", 1);
  for (int order = 0; order < 2; ++order) {
    ui_.dialogs()
        .ExpectMsgBox("Comm port 1 error\n/nonexistent/tty: No such file or directory", ui::kVbOk)
        .WithTitle("INVALID PORT NUMBER");
  }
  const std::string order = "DURATIONTIME=5\nAUTOTRIGGER=TRUE\nOUTPUTPDZ=TRUE\nFILENAME=" + data("Alloy") + "\n";
  WriteFile(config(), order + "FILENAMESEQNUM=5\n");
  bool handRan = false;
  pumpHand = [&] {
    handRan = true;
    WriteFile(config(), order + "FILENAMESEQNUM=9\n");
    for (int tick = 0; tick < 3; ++tick) acq::CpsTime1_Timer();
    EXPECT_TRUE(fs::exists(config()));
  };
  TakeOrder();
  ASSERT_TRUE(handRan);
  EXPECT_EQ(core::gSeqNumber, 4);
  EXPECT_TRUE(fs::exists(config()));
  const std::string undone = "The order cannot run: Comm port 1 error: /nonexistent/tty: No such file or directory";
  EXPECT_EQ(form_.bar1[core::kNoticePanel], undone);

  // The second order waits its turn and gives its own one box.
  TakeOrder();
  EXPECT_EQ(core::gSeqNumber, 8);
  EXPECT_FALSE(fs::exists(config()));
  EXPECT_EQ(form_.bar1[core::kNoticePanel],
            "The order for " + data("Alloy") + " ended before its run started (a newer order came first). " + undone);
}

// A box nobody answers gives way to a newer order or the exit marker: answered as backed out of, its
// text in the notice, and the order or the marker served at the ticks that follow.
TEST_F(RemoteCommandTest, ABoxNobodyAnswersGivesWayToANewerOrderOrTheExitMarker) {
  acq::UnattendedBoxes_Install();
  ::setenv("Q5KORU_COM1", "/nonexistent/tty", 1);
  const std::string order = "DURATIONTIME=5\nAUTOTRIGGER=TRUE\nOUTPUTPDZ=TRUE\nFILENAME=" + data("Alloy") + "\n";
  int shutDowns = 0;
  acq::CurrentHooks().closeShutDown = [&] { ++shutDowns; };
  for (const bool exitMarker : {false, true}) {
    SCOPED_TRACE(exitMarker ? "exit marker" : "order");
    ui_.dialogs()
        .ExpectMsgBox("Comm port 1 error\n/nonexistent/tty: No such file or directory", ui::kVbOk)
        .WithTitle("INVALID PORT NUMBER")
        .OpenFor(std::chrono::hours(1));
    WriteFile(config(), order + "FILENAMESEQNUM=5\n");
    std::int64_t written = 0;
    const std::size_t boxesBefore = ui_.dialogs().calls().size();
    pumpWhen = [this, boxesBefore] { return ui_.dialogs().calls().size() > boxesBefore; };
    pumpHand = [&] {
      WriteFile(exitMarker ? program_.file("Q5KORU.Exit") : config(), order + "FILENAMESEQNUM=9\n");
      written = now();
    };
    TakeOrder();
    ASSERT_NE(written, 0);
    EXPECT_LE(now() - written, 250);
    EXPECT_EQ(core::gSeqNumber, 4);
    EXPECT_TRUE(acq::Notice_Text().ends_with(
        "The order cannot run: Comm port 1 error: /nonexistent/tty: No such file or directory"))
        << acq::Notice_Text();
    if (exitMarker) {
      advance(1000);
      acq::CpsTime1_Timer();
      EXPECT_EQ(shutDowns, 1);
    } else {
      ui_.dialogs().ExpectMsgBox("Comm port 1 error\n/nonexistent/tty: No such file or directory", ui::kVbOk);
      advance(1000);
      TakeOrder();
      EXPECT_EQ(core::gSeqNumber, 8);
    }
  }
  ui::SetBoxYield({});
}

// An order that arrives while a run is under way never cuts it: it waits, says so, and is taken at
// the first tick after the run has ended; a run without a time bound keeps it waiting.
TEST_F(RemoteCommandTest, AnOrderWaitsWhileARunIsUnderWay) {
  core::gAcquiring = true;
  WriteFile(config(), "COMPORTNUM=3\n");
  for (int tick = 0; tick < 5; ++tick) {
    acq::CpsTime1_Timer();
    advance(1000);
  }
  EXPECT_TRUE(fs::exists(config()));
  EXPECT_EQ(core::gCommPort, 1);
  EXPECT_EQ(form_.bar1[core::kNoticePanel], "Order waiting: a run is under way.");

  core::gAcquiring = false;
  acq::CpsTime1_Timer();
  EXPECT_FALSE(fs::exists(config()));
  EXPECT_EQ(core::gCommPort, 3);
  EXPECT_EQ(form_.bar1[core::kNoticePanel], "");

  // Taken back while it waited: nothing waits any more.
  core::gAcquiring = true;
  WriteFile(config(), "COMPORTNUM=4\n");
  acq::CpsTime1_Timer();
  EXPECT_EQ(form_.bar1[core::kNoticePanel], "Order waiting: a run is under way.");
  fs::remove(config());
  acq::CpsTime1_Timer();
  EXPECT_EQ(form_.bar1[core::kNoticePanel], "");
  EXPECT_EQ(core::gCommPort, 3);
}

// A second order renamed over the first before the first was read: only the second is read, and the
// notice says the first was replaced, when seen and again with the read.
TEST_F(RemoteCommandTest, AnOrderReplacedBeforeItWasReadIsSaid) {
  const std::string staging = program_.file("order.tmp");
  WriteFile(staging, "COMPORTNUM=3\n");
  fs::rename(staging, config());
  acq::CpsTime1_Timer();
  advance(500);
  WriteFile(staging, "COMPORTNUM=4\n");
  fs::rename(staging, config());
  acq::CpsTime1_Timer();
  const std::string replaced =
      "The order file " + config() + " was replaced by another before it was read: only the later one is read.";
  EXPECT_EQ(acq::Notice_Text(), replaced);
  EXPECT_TRUE(fs::exists(config()));
  advance(1200);
  acq::CpsTime1_Timer();
  EXPECT_FALSE(fs::exists(config()));
  EXPECT_EQ(core::gCommPort, 4);
  EXPECT_EQ(acq::Notice_Text(), replaced);

  // The same file written on in place is the same order: nothing to say.
  WriteFile(config(), "COMPORTNUM=5\n");
  acq::CpsTime1_Timer();
  advance(500);
  std::ofstream(config(), std::ios::binary | std::ios::app) << "FILENAMESEQNUM=3\n";
  acq::CpsTime1_Timer();
  advance(1200);
  acq::CpsTime1_Timer();
  EXPECT_EQ(core::gCommPort, 5);
  EXPECT_EQ(acq::Notice_Text(), "");
}

// An order and the exit marker found at one tick: the order is read first (once it held still),
// then the program closes. An order that never holds still delays the close by seconds, not for ever.
TEST_F(RemoteCommandTest, AnOrderFoundWithTheExitMarkerIsReadFirst) {
  std::vector<std::int16_t> portAtShutDown;
  acq::CurrentHooks().closeShutDown = [&] { portAtShutDown.push_back(core::gCommPort); };
  WriteFile(config(), "COMPORTNUM=3\n");
  WriteFile(program_.file("Q5KORU.Exit"), "");
  for (int tick = 0; tick < 6 && portAtShutDown.empty(); ++tick) {
    acq::CpsTime1_Timer();
    advance(500);
  }
  EXPECT_EQ(portAtShutDown, std::vector<std::int16_t>{3});
  EXPECT_FALSE(fs::exists(config()));

  // Written on at every tick: the marker waits at most five seconds.
  portAtShutDown.clear();
  WriteFile(program_.file("Q5KORU.Exit"), "");
  const std::int64_t start = now();
  for (int tick = 0; tick < 40 && portAtShutDown.empty(); ++tick) {
    WriteFile(config(), "COMPORTNUM=4\n" + std::string(static_cast<std::size_t>(tick), '#') + "\n");
    acq::CpsTime1_Timer();
    advance(250);
  }
  EXPECT_EQ(portAtShutDown, std::vector<std::int16_t>{3});
  EXPECT_LE(now() - start, 6000);
  acq::CurrentHooks().closeShutDown = {};
}

// The stillness rule on a clock of today: a file's time lies a little in the past when a tick first
// sees it (written as the clock goes), and it is read only once it has not changed for 1.2 s.
TEST_F(RemoteCommandTest, AFileIsReadOnlyOnceItHeldStillOnAClockOfToday) {
  win32::VirtualClock today(std::chrono::system_clock::now());
  win32::SetClock(&today);
  struct Restore {
    win32::VirtualClock& clock;
    ~Restore() { win32::SetClock(&clock); }
  } restore{clock_};
  // Written now (by the clock), as a program on this machine writes it.
  const auto write = [&](const std::string& text) {
    WriteFile(config(), text);
    const auto since = today.Now().time_since_epoch() - std::chrono::milliseconds(100);
    const timespec when{
        static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count()),
        static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() % 1'000'000'000)};
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, config().c_str(), times, 0), 0);
  };
  write("COMPORTNUM=3\n");
  acq::CpsTime1_Timer();
  EXPECT_TRUE(fs::exists(config()));
  // Written on in slow pieces: each change starts the wait again.
  for (const char* text : {"COMPORTNUM=3\nFILE", "COMPORTNUM=3\nFILENAMESEQNUM=8\n"}) {
    today.Advance(std::chrono::milliseconds(900));
    write(text);
    acq::CpsTime1_Timer();
    EXPECT_TRUE(fs::exists(config())) << text;
    EXPECT_EQ(core::gCommPort, 1);
  }
  today.Advance(std::chrono::milliseconds(900));
  acq::CpsTime1_Timer();
  EXPECT_TRUE(fs::exists(config()));
  today.Advance(std::chrono::milliseconds(400));
  acq::CpsTime1_Timer();
  EXPECT_FALSE(fs::exists(config()));
  EXPECT_EQ(core::gCommPort, 3);
  EXPECT_EQ(core::gSeqNumber, 7);
}

}  // namespace
}  // namespace q5::test
