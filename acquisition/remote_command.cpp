#include "acquisition/remote_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "acquisition/connect.h"
#include "acquisition/order_notice.h"
#include "app_setup/settings_file.h"
#include "app_setup/startup_steps.h"
#include "instrument_link/port_module.h"
#include "platform/vbrt/paths.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "platform/win32/text.h"
#include "program/globals.h"
#include "program/main_form.h"
#include "program/spectrum_utils.h"

namespace q5::acq {
namespace {

constexpr std::int64_t kLowestPort = 1;
constexpr std::int64_t kHighestPort = 255;
constexpr std::int64_t kLongestTestSec = 9999;
constexpr std::int64_t kHighestSeqNumber = 9999;
constexpr std::int16_t kSoundOff = -1;
constexpr std::size_t kReadChunkBytes = 64 * 1024;
// Far beyond every key's range, small enough that a further digit cannot overflow.
constexpr std::int64_t kNumberCap = 1'000'000'000'000;
constexpr const char* kNoAutoTriggerRefusal =
    "The order was refused: without AUTOTRIGGER=TRUE its runs would receive no spectrum, for the trigger "
    "taken back to start each run is not raised again.";

// What the watch saw of the file at the previous tick.
struct Seen {
  std::string path;
  std::int64_t size = 0;
  std::int64_t mtimeSec = 0;
  std::int64_t mtimeNsec = 0;
  bool operator==(const Seen&) const = default;
};
std::optional<Seen> gSeen;
// The failure last put into gCommErrorText for a file that could not be claimed.
std::string gClaimFailure;
// A remote command is being handled (its connect may show boxes, under which ticks run).
bool gBusy = false;

class BusyScope {
 public:
  BusyScope() { gBusy = true; }
  ~BusyScope() { gBusy = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A whole number written as blanks, an optional sign, digits, an optional "." with a fraction and
// blanks, rounded with halves to even; empty when the text is anything else. The regional settings
// play no part: the file comes from another program, which cannot know them.
std::optional<std::int64_t> RemoteNumber(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t whole = 0;
  std::size_t wholeDigits = 0;
  for (; i < n && IsDigit(text[i]); ++i, ++wholeDigits) { whole = std::min(whole * 10 + (text[i] - '0'), kNumberCap); }
  std::string_view fraction;
  if (i < n && text[i] == '.') {
    const std::size_t first = ++i;
    while (i < n && IsDigit(text[i])) ++i;
    fraction = text.substr(first, i - first);
  }
  if (wholeDigits == 0 && fraction.empty()) return std::nullopt;
  while (i < n && IsBlank(text[i])) ++i;
  if (i != n) return std::nullopt;
  if (!fraction.empty()) {
    // Decided on the digits themselves, so that 2.5 is exactly a half whatever a double makes of it.
    const bool aboveHalf =
        fraction[0] > '5' || (fraction[0] == '5' && fraction.find_first_not_of('0', 1) != std::string_view::npos);
    const bool half = fraction[0] == '5' && !aboveHalf;
    if (aboveHalf || (half && whole % 2 == 1)) whole = std::min(whole + 1, kNumberCap);
  }
  return negative ? -whole : whole;
}

std::optional<std::int64_t> NumberWithin(const std::string& value, bool tooLong, std::int64_t lo, std::int64_t hi) {
  if (tooLong) return std::nullopt;
  const std::optional<std::int64_t> number = RemoteNumber(value);
  if (!number || *number < lo || *number > hi) return std::nullopt;
  return number;
}

bool IsTrue(const std::string& value, bool tooLong) {
  if (tooLong || value.size() != 4) return false;
  std::string upper = value;
  std::transform(upper.begin(), upper.end(), upper.begin(), AsciiUpper);
  return upper == "TRUE";
}

bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// The runs' files go to the folder of this path, named after its last part: it must name a place
// the settings file can keep and that exists now, or every run would write nowhere.
bool FileNameAcceptable(const std::string& value) {
  if (value.empty() || value.front() != '/' || HasControlCharacter(value)) return false;
  const std::size_t slash = value.rfind('/');
  const std::string folder = value.substr(0, slash + 1);
  const std::string name = value.substr(slash + 1);
  if (name.empty()) return false;
  if (folder.size() >= app::kSettingsDataFolderField || name.size() >= app::kSettingsSampleNameField) return false;
  return win32::DirectoryExists(folder);
}

void ApplySound(std::size_t which, const std::string& value, bool tooLong) {
  if (tooLong || value.size() >= app::kSettingsSoundFileField) return;
  const std::string found = vbrt::ResolveFileIgnoringCase(value);
  if (win32::FileExists(found)) {
    app::gSoundFile[which] = found;
    app::gSoundDisabled[which] = 0;
  } else {
    app::gSoundDisabled[which] = kSoundOff;
  }
}

std::string SystemText(std::uint32_t code) {
  std::string text = win32::Utf16ToUtf8(win32::SystemMessage(code));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text.empty() ? "Error " + std::to_string(code) : text;
}

std::string ConfigName() { return std::string(app::kProgramTitle) + ".Config"; }

}  // namespace

void RemoteCommandReader::Feed(std::string_view bytes) {
  static constexpr char kByteOrderMark[] = {'\xEF', '\xBB', '\xBF'};
  for (const char c : bytes) {
    // A text editor's UTF-8 mark before the first key is no part of it.
    if (markBytes_ < sizeof kByteOrderMark) {
      if (c == kByteOrderMark[markBytes_]) {
        ++markBytes_;
        continue;
      }
      const std::size_t seen = markBytes_;
      markBytes_ = sizeof kByteOrderMark;
      Feed(std::string_view(kByteOrderMark, seen));
    }
    // CR LF, LF and a CR alone (an editor's old line ends) each end a line.
    if (c == '\n' && afterCr_) {
      afterCr_ = false;
      continue;
    }
    afterCr_ = c == '\r';
    if (c == '\n' || c == '\r') {
      EndLine();
      continue;
    }
    switch (part_) {
      case Part::kKey:
        if (c == '=') {
          part_ = Part::kValue;
        } else if (key_.size() < kMaxKeyBytes) {
          key_.push_back(c);
        } else {
          keyTooLong_ = true;
        }
        break;
      case Part::kValue:
        // One byte beyond the limit is kept, so a value of full length still has room for its CR.
        if (c == '=') {
          part_ = Part::kRest;
        } else if (value_.size() <= kMaxValueBytes) {
          value_.push_back(c);
        } else {
          valueTooLong_ = true;
        }
        break;
      case Part::kRest: break;
    }
  }
}

void RemoteCommandReader::Finish() { EndLine(); }

void RemoteCommandReader::EndLine() {
  if (part_ != Part::kKey && !keyTooLong_) {
    std::string key = key_;
    std::transform(key.begin(), key.end(), key.begin(), AsciiUpper);
    valueTooLong_ = valueTooLong_ || value_.size() > kMaxValueBytes;
    Apply(key, value_);
  }
  part_ = Part::kKey;
  key_.clear();
  value_.clear();
  keyTooLong_ = false;
  valueTooLong_ = false;
}

void RemoteCommandReader::Apply(const std::string& key, const std::string& value) {
  const bool tooLong = valueTooLong_;
  const std::uint8_t flag = IsTrue(value, tooLong) ? 1 : 0;
  if (key == "AUTOTRIGGER") {
    app::gAutoTrigger = flag != 0;
  } else if (key == "COMPORTNUM") {
    if (const auto port = NumberWithin(value, tooLong, kLowestPort, kHighestPort)) {
      app::gCommPort = static_cast<std::int16_t>(*port);
    }
  } else if (key == "DURATIONTIME") {
    // Any number up to the longest test: 0 or less is the way to say "arm nothing".
    if (const auto seconds = NumberWithin(value, tooLong, -kNumberCap, kLongestTestSec)) {
      armed_ = *seconds > 0;
      if (armed_) app::gTestTimeSec = static_cast<double>(*seconds);
    }
  } else if (key == "ENDSOUND") {
    ApplySound(1, value, tooLong);
  } else if (key == "FILENAME") {
    if (!tooLong && FileNameAcceptable(value)) {
      app::gFileName = value + ".PDZ";
      app::FilePath_Split();
    } else if (refusal_.empty()) {
      refusal_ = "The order was refused: FILENAME " + (tooLong ? value.substr(0, 64) + "..." : value) +
                 " names no folder the runs can be written to (an absolute path in an existing folder).";
    }
  } else if (key == "FILENAMEAUTOSEQ") {
    app::gNoSeqSuffix = flag == 0;
  } else if (key == "FILENAMESEQNUM") {
    if (const auto first = NumberWithin(value, tooLong, 0, kHighestSeqNumber)) {
      // The start steps the number before naming the run.
      app::gSeqNumber = static_cast<std::int32_t>(std::max<std::int64_t>(*first - 1, 0));
    }
  } else if (key == "OUTPUTCSV") {
    app::gAutoSaveCSV = flag;
  } else if (key == "OUTPUTPDZ") {
    app::gAutoSavePDZ = flag;
  } else if (key == "OUTPUTTXT") {
    app::gAutoSaveTXT = flag;
  } else if (key == "STARTSOUND") {
    ApplySound(0, value, tooLong);
  }
}

bool RemoteCommand_Apply(std::string_view text) {
  RemoteCommandReader reader;
  reader.Feed(text);
  reader.Finish();
  return reader.Armed();
}

namespace {

// What a remote-command file may change, kept so that a refused order changes nothing.
struct OrderSettings {
  bool autoTrigger = app::gAutoTrigger;
  std::int16_t commPort = app::gCommPort;
  double testTimeSec = app::gTestTimeSec;
  decltype(app::gSoundFile) soundFile = app::gSoundFile;
  decltype(app::gSoundDisabled) soundDisabled = app::gSoundDisabled;
  std::string fileName = app::gFileName;
  std::string dataFolder = app::gDataFolder;
  std::string sampleName = app::gSampleName;
  bool noSeqSuffix = app::gNoSeqSuffix;
  std::int32_t seqNumber = app::gSeqNumber;
  std::uint8_t autoSaveCsv = app::gAutoSaveCSV;
  std::uint8_t autoSavePdz = app::gAutoSavePDZ;
  std::uint8_t autoSaveTxt = app::gAutoSaveTXT;

  void Restore() const {
    app::gAutoTrigger = autoTrigger;
    app::gCommPort = commPort;
    app::gTestTimeSec = testTimeSec;
    app::gSoundFile = soundFile;
    app::gSoundDisabled = soundDisabled;
    app::gFileName = fileName;
    app::gDataFolder = dataFolder;
    app::gSampleName = sampleName;
    app::gNoSeqSuffix = noSeqSuffix;
    app::gSeqNumber = seqNumber;
    app::gAutoSaveCSV = autoSaveCsv;
    app::gAutoSavePDZ = autoSavePdz;
    app::gAutoSaveTXT = autoSaveTxt;
  }
};

}  // namespace

void RemoteCommand_Read(const std::string& path) {
  imgConnected_Click();
  const OrderSettings before{};

  std::uint32_t error = 0;
  win32::File file = win32::File::OpenRead(path, error);
  if (!file.IsOpen()) {
    link::gCommErrorText = FileFailure_Text(path, error);
    return;
  }
  RemoteCommandReader reader;
  std::vector<char> chunk(kReadChunkBytes);
  for (;;) {
    std::size_t got = 0;
    error = file.Read(chunk.data(), chunk.size(), got);
    if (error != 0) {
      // Half a command is not a command: the lines read stay applied, but nothing is armed.
      link::gCommErrorText = FileFailure_Text(path, error);
      return;
    }
    if (got == 0) break;
    reader.Feed(std::string_view(chunk.data(), got));
  }
  reader.Finish();
  file.Close();
  // The file lies under a name no one watches: should the delete fail, the next claim replaces it.
  win32::DeleteFile(path);

  std::string refusal = reader.Refusal();
  // Each run starts once the trigger has been taken back; without the automatic trigger nothing
  // raises it again (the PC trigger went with the disconnect), so the run would receive nothing.
  if (refusal.empty() && reader.Armed() && !app::gAutoTrigger) refusal = kNoAutoTriggerRefusal;
  if (!refusal.empty()) {
    // Runs under an earlier name in an earlier folder would overwrite that folder's tests.
    before.Restore();
    link::gCommErrorText = refusal;
    Notice_Show(refusal);
    return;
  }
  if (!reader.Armed()) return;
  app::gSeqAutoStart = true;
  UpdateCommNumber();
  imgNotConnected_Click();
  app::gRunNumber = 1;
  app::gMultipleRuns = false;
  app::gSeqMode = true;
  app::gTestRunning = !app::gTrigToSave;
}

std::string FileFailure_Text(const std::string& path, std::uint32_t code) { return path + ": " + SystemText(code); }

std::string RemoteCommand_ClaimedPath(const std::string& folder) {
  return vbrt::JoinPath(folder, "." + ConfigName() + "." + std::to_string(::getpid()) + ".claimed");
}

void RemoteCommand_Watch() {
  if (gBusy) return;
  const std::string folder = win32::ProgramFolder();
  const std::optional<std::string> found = vbrt::FindFileIgnoringCase(folder, ConfigName());
  struct stat info {};
  if (!found || ::stat(found->c_str(), &info) != 0) {
    gSeen.reset();
    gClaimFailure.clear();
    return;
  }
  const Seen now{*found, static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                 static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
  // A file that changed since the previous tick may still be being written.
  if (gSeen != now) {
    gSeen = now;
    return;
  }

  const std::string claimed = RemoteCommand_ClaimedPath(folder);
  if (::rename(found->c_str(), claimed.c_str()) != 0) {
    const int cause = errno;
    if (cause == ENOENT) {
      // Taken away between the look and the rename: nothing to act on.
      gSeen.reset();
      return;
    }
    const std::string failure = FileFailure_Text(*found, win32::ErrorFromErrno(cause));
    if (failure != gClaimFailure) {
      gClaimFailure = failure;
      link::gCommErrorText = failure;
    }
    return;
  }
  gSeen.reset();
  gClaimFailure.clear();

  const BusyScope busy;
  imgNotConnected_Click();
  RemoteCommand_Read(claimed);
}

}  // namespace q5::acq
