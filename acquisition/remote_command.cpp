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
// the settings file can keep and that exists and can be written now, or every run would write
// nowhere (or wait on a box about it). Answers why not, "" when it can.
std::string FileNameFault(const std::string& value) {
  constexpr const char* kNoPlace =
      " names no folder the runs can be written to (an absolute path in an existing folder).";
  if (value.empty() || value.front() != '/' || HasControlCharacter(value)) return kNoPlace;
  const std::size_t slash = value.rfind('/');
  const std::string folder = value.substr(0, slash + 1);
  const std::string name = value.substr(slash + 1);
  if (name.empty()) return kNoPlace;
  if (folder.size() >= setup::kSettingsDataFolderField || name.size() >= setup::kSettingsSampleNameField)
    return kNoPlace;
  if (!win32::DirectoryExists(folder)) return kNoPlace;
  // The system's own answer: a folder without write permission, or on a read-only file system.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return ": the folder " + folder + " cannot be written: " + win32::SystemErrorText(win32::ErrorFromErrno(errno));
  }
  return {};
}

// What a value shows in a reason: printable, and not so long that the reason is lost behind it.
std::string Shown(const std::string& value) {
  constexpr std::size_t kShownBytes = 200;
  std::string shown = value.substr(0, kShownBytes);
  for (char& c : shown) {
    if (HasControlCharacter(std::string_view(&c, 1))) c = '?';
  }
  if (value.size() > kShownBytes) shown += "...";
  return shown;
}

std::string ConfigName() { return std::string(core::kProgramTitle) + ".Config"; }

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

void RemoteCommandReader::EndText() { EndLine(); }

void RemoteCommandReader::Finish() {
  EndText();
  Apply();
}

void RemoteCommandReader::EndLine() {
  if (part_ != Part::kKey && !keyTooLong_) {
    std::string key = key_;
    std::transform(key.begin(), key.end(), key.begin(), AsciiUpper);
    valueTooLong_ = valueTooLong_ || value_.size() > kMaxValueBytes;
    Take(key, value_);
  }
  part_ = Part::kKey;
  key_.clear();
  value_.clear();
  keyTooLong_ = false;
  valueTooLong_ = false;
}

void RemoteCommandReader::Refuse(const std::string& key, const std::string& value, const std::string& why) {
  // The first fault is the one to mend first.
  if (refusal_.empty()) refusal_ = "The order was refused: " + key + "=" + Shown(value) + why;
}

void RemoteCommandReader::Take(const std::string& key, const std::string& value) {
  const bool tooLong = valueTooLong_;
  const std::uint8_t flag = IsTrue(value, tooLong) ? 1 : 0;
  if (key == "AUTOTRIGGER") {
    pending_.autoTrigger = flag != 0;
  } else if (key == "COMPORTNUM") {
    if (const auto port = NumberWithin(value, tooLong, kLowestPort, kHighestPort)) {
      pending_.commPort = static_cast<std::int16_t>(*port);
    } else {
      Refuse(key, value, " is not a port number from 1 to 255.");
    }
  } else if (key == "DURATIONTIME") {
    // Any number up to the longest test: 0 or less is the way to say "arm nothing".
    if (const auto seconds = NumberWithin(value, tooLong, -kNumberCap, kLongestTestSec)) {
      armed_ = *seconds > 0;
      if (armed_) pending_.testTimeSec = static_cast<double>(*seconds);
    } else {
      Refuse(key, value, " is not a number of seconds up to 9999.");
    }
  } else if (key == "ENDSOUND") {
    TakeSound(1, key, value, tooLong);
  } else if (key == "FILENAME") {
    const std::string fault = tooLong ? std::string(" is too long to name a file.") : FileNameFault(value);
    if (fault.empty()) {
      pending_.fileName = value + ".PDZ";
    } else {
      Refuse(key, value, fault);
    }
  } else if (key == "FILENAMEAUTOSEQ") {
    pending_.noSeqSuffix = flag == 0;
  } else if (key == "FILENAMESEQNUM") {
    if (const auto first = NumberWithin(value, tooLong, 0, kHighestSeqNumber)) {
      // The start steps the number before naming the run.
      pending_.seqNumber = static_cast<std::int32_t>(std::max<std::int64_t>(*first - 1, 0));
    } else {
      Refuse(key, value, " is not a run number from 0 to 9999.");
    }
  } else if (key == "OUTPUTCSV") {
    pending_.autoSaveCsv = flag;
  } else if (key == "OUTPUTPDZ") {
    pending_.autoSavePdz = flag;
  } else if (key == "OUTPUTTXT") {
    pending_.autoSaveTxt = flag;
  } else if (key == "STARTSOUND") {
    TakeSound(0, key, value, tooLong);
  }
}

void RemoteCommandReader::TakeSound(std::size_t which, const std::string& key, const std::string& value, bool tooLong) {
  if (tooLong || value.size() >= setup::kSettingsSoundFileField) {
    Refuse(key, value,
           " is longer than a sound file's path may be (" + std::to_string(setup::kSettingsSoundFileField - 1) +
               " bytes).");
    return;
  }
  // A missing file switches the sound off rather than refuse the order: the run can do without it.
  const std::string found = vbrt::ResolveFileIgnoringCase(value);
  if (win32::FileExists(found)) {
    pending_.soundFile[which] = found;
    pending_.soundDisabled[which] = 0;
  } else {
    pending_.soundDisabled[which] = kSoundOff;
  }
}

bool RemoteCommandReader::AutoTriggerInForce() const { return pending_.autoTrigger.value_or(core::gAutoTrigger); }

void RemoteCommandReader::Apply() {
  if (!refusal_.empty()) return;
  const Pending& p = pending_;
  if (p.autoTrigger) core::gAutoTrigger = *p.autoTrigger;
  if (p.commPort) core::gCommPort = *p.commPort;
  if (p.testTimeSec) core::gTestTimeSec = *p.testTimeSec;
  for (std::size_t which = 0; which < p.soundFile.size(); ++which) {
    if (p.soundFile[which]) core::gSoundFile[which] = *p.soundFile[which];
    if (p.soundDisabled[which]) core::gSoundDisabled[which] = *p.soundDisabled[which];
  }
  if (p.fileName) {
    core::gFileName = *p.fileName;
    core::FilePath_Split();
  }
  if (p.noSeqSuffix) core::gNoSeqSuffix = *p.noSeqSuffix;
  if (p.seqNumber) core::gSeqNumber = *p.seqNumber;
  if (p.autoSaveCsv) core::gAutoSaveCSV = *p.autoSaveCsv;
  if (p.autoSavePdz) core::gAutoSavePDZ = *p.autoSavePdz;
  if (p.autoSaveTxt) core::gAutoSaveTXT = *p.autoSaveTxt;
}

bool RemoteCommand_Apply(std::string_view text) {
  RemoteCommandReader reader;
  reader.Feed(text);
  reader.Finish();
  return reader.Armed();
}

namespace {

constexpr const char* kOrderWaitingText = "Order waiting: a run is under way.";

// Feeds the whole file to the reader; answers 0 or the Win32 code of the failed open or read.
std::uint32_t ReadWhole(const std::string& path, RemoteCommandReader& reader) {
  std::uint32_t error = 0;
  win32::File file = win32::File::OpenRead(path, error);
  if (!file.IsOpen()) return error;
  std::vector<char> chunk(kReadChunkBytes);
  for (;;) {
    std::size_t got = 0;
    error = file.Read(chunk.data(), chunk.size(), got);
    if (error != 0) return error;
    if (got == 0) return 0;
    reader.Feed(std::string_view(chunk.data(), got));
  }
}

// An order not carried out: nothing of it applies, its file goes (a controlling program writes a
// mended one), and the reason stays where it is seen.
void Order_Refuse(const std::string& path, const std::string& reason) {
  // The file lies under a name no one watches: should the delete fail, the next claim replaces it.
  win32::DeleteFile(path);
  link::gCommErrorText = reason;
  Notice_Show(reason);
}

}  // namespace

void RemoteCommand_Read(const std::string& path) {
  // A new order: what the last one or the last run left to say is over.
  Notice_Clear();
  RemoteCommandReader reader;
  if (const std::uint32_t error = ReadWhole(path, reader); error != 0) {
    // Half a command is not a command.
    Order_Refuse(path, "The order was refused: " + FileFailure_Text(path, error));
    return;
  }
  reader.EndText();
  if (!reader.Refusal().empty()) {
    Order_Refuse(path, reader.Refusal());
    return;
  }
  // Each run starts once the trigger has been taken back; without the automatic trigger nothing
  // raises it again (the PC trigger went with the disconnect), so the run would receive nothing.
  if (reader.Armed() && !reader.AutoTriggerInForce()) {
    Order_Refuse(path, kNoAutoTriggerRefusal);
    return;
  }
  win32::DeleteFile(path);

  // Whatever the window shows as running stops before the order's names apply, so nothing it saves
  // passes for the ordered measurement.
  imgConnected_Click();
  reader.Apply();
  if (!reader.Armed()) return;
  core::gSeqAutoStart = true;
  UpdateCommNumber();
  imgNotConnected_Click();
  core::gRunNumber = 1;
  core::gMultipleRuns = false;
  core::gSeqMode = true;
  core::gTestRunning = !core::gTrigToSave;
  // The box has been answered, and the order's run would wait for a port that is not open.
  if (!core::gPortOpen && !ConnectFailure_Text().empty()) Notice_Show("The order cannot run: " + ConnectFailure_Text());
}

std::string FileFailure_Text(const std::string& path, std::uint32_t code) {
  return path + ": " + win32::SystemErrorText(code);
}

bool RemoteCommand_Waiting() { return vbrt::FindFileIgnoringCase(win32::ProgramFolder(), ConfigName()).has_value(); }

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
    // Taken back by whoever wrote it: nothing waits any more.
    if (Notice_Text() == kOrderWaitingText) Notice_Clear();
    return;
  }
  const Seen now{*found, static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                 static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
  // A file that changed since the previous tick may still be being written.
  const bool still = gSeen == now;
  gSeen = now;
  // An order never cuts a run: it waits until the run has ended (and saved), and says so meanwhile.
  if (core::gAcquiring) {
    if (Notice_Text() != kOrderWaitingText) Notice_Show(kOrderWaitingText);
    return;
  }
  if (!still) return;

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
  RemoteCommand_Read(claimed);
}

}  // namespace q5::acq
