#include "acquisition/remote_command.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include "acquisition/connect.h"
#include "acquisition/order_in_force.h"
#include "acquisition/order_notice.h"
#include "app_setup/settings_file.h"
#include "app_setup/startup_steps.h"
#include "instrument_link/port_module.h"
#include "platform/vbrt/paths.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/text.h"
#include "program/globals.h"
#include "program/main_form.h"
#include "program/spectrum_utils.h"

namespace q5::acq {
namespace {

constexpr std::int64_t kLowestPort = 1;
constexpr std::int64_t kHighestPort = 255;
constexpr std::int64_t kLongestTestSec = 9999;
// The first run carries the number n (n - 1 is kept, at least 0): beyond this the kept number would
// leave 0..9999.
constexpr std::int64_t kHighestFirstRun = 10000;
constexpr std::int16_t kSoundOff = -1;
constexpr std::size_t kReadChunkBytes = 64 * 1024;
// Far beyond every key's range, small enough that a further digit cannot overflow.
constexpr std::int64_t kNumberCap = 1'000'000'000'000;
// At this rate the DPP sends whatever the trigger does (RTS stays raised).
constexpr const char* kStreamKeptRaisedBaud = "57600";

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

// A line as the reasons show it: the value in quotes, so a blank at its end shows.
std::string Quoted(const std::string& key, const std::string& value) { return key + "=\"" + Shown(value) + "\""; }

bool EndsInBlank(const std::string& value) { return !value.empty() && IsBlank(value.back()); }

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
  if (refusal_.empty()) refusal_ = "The order was refused: " + Quoted(key, value) + why;
}

void RemoteCommandReader::Take(const std::string& key, const std::string& value) {
  const bool tooLong = valueTooLong_;
  const std::uint8_t flag = IsTrue(value, tooLong) ? 1 : 0;
  // Numbers may stand between blanks; any other value keeps its blanks, which a person should see.
  const bool numberKey = key == "COMPORTNUM" || key == "DURATIONTIME" || key == "FILENAMESEQNUM";
  if (!numberKey && EndsInBlank(value) && !tooLong) {
    const std::string note = Quoted(key, value) + " ends in a blank, taken as part of its value.";
    if (std::find(notes_.begin(), notes_.end(), note) == notes_.end()) notes_.push_back(note);
  }
  if (key == "AUTOTRIGGER") {
    pending_.autoTrigger = flag != 0;
    autoTriggerLine_ = Quoted(key, value);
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
    if (const auto first = NumberWithin(value, tooLong, -kNumberCap, kHighestFirstRun)) {
      // The start steps the number before naming the run.
      pending_.seqNumber = static_cast<std::int32_t>(std::max<std::int64_t>(*first - 1, 0));
    } else {
      Refuse(key, value, " is not a run number up to 10000.");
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

bool RemoteCommandReader::NamesAFile() const {
  // With a calibration loaded every finished run adds its result line to the workbook <name>.xlsx.
  const core::MainForm* form = core::CurrentMainForm();
  if (form != nullptr && form->MenuEnabled("M1Conc")) return true;
  return pending_.autoSavePdz.value_or(core::gAutoSavePDZ) == 1 ||
         pending_.autoSaveTxt.value_or(core::gAutoSaveTXT) == 1 ||
         pending_.autoSaveCsv.value_or(core::gAutoSaveCSV) == 1;
}

std::string RemoteCommandReader::ArmingFault() const {
  if (!Armed()) return {};
  // Each run starts once the trigger has been taken back; where RTS follows the trigger line, nothing
  // but the automatic trigger raises the stream again, so the runs would receive nothing.
  const std::string rate = link::BaudItemCaption(core::gBaudIndex);
  if (!AutoTriggerInForce() && rate != kStreamKeptRaisedBaud) {
    return "The order was refused: without AUTOTRIGGER=TRUE" +
           (autoTriggerLine_.empty() ? std::string(" (the order has no AUTOTRIGGER line)")
                                     : " (the order's line reads " + autoTriggerLine_ + ")") +
           " its runs would receive no spectrum at " + rate +
           " baud, where the stream follows the trigger taken back to start each run.";
  }
  if (!NamesAFile()) {
    return "The order was refused: it names no file for its runs (OUTPUTPDZ, OUTPUTTXT and OUTPUTCSV are not TRUE, "
           "in the order or from an earlier one, and no calibration is loaded for a result workbook).";
  }
  if (!pending_.fileName) {
    // The folder in force must serve as a FILENAME line's folder would.
    const std::string inForce = core::gDataFolder + core::gSampleName;
    if (const std::string fault = FileNameFault(inForce); !fault.empty()) {
      return "The order was refused: it has no FILENAME line, and the name in force \"" + Shown(inForce) + "\"" + fault;
    }
  }
  return {};
}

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

}  // namespace

void RemoteCommand_Read(const std::string& path) {
  // A new order: what the last one or the last run left to say is over.
  Notice_Clear();
  RemoteCommandReader reader;
  std::string refusal;
  if (const std::uint32_t error = ReadWhole(path, reader); error != 0) {
    // Half a command is not a command.
    refusal = "The order was refused: " + FileFailure_Text(path, error);
  } else {
    reader.EndText();
    refusal = reader.Refusal().empty() ? reader.ArmingFault() : reader.Refusal();
  }
  // The file lies under a name no one watches: should the delete fail, the next claim replaces it.
  win32::DeleteFile(path);

  // Every order file ends the order in force and disconnects, a refused one too: the next pull of the
  // trigger must not save a run under the last order's name. Whatever the window shows as running
  // stops before the new order's names apply, so nothing it saves passes for the ordered measurement.
  const std::string ended = Order_End(OrderEnd::kOrderFile);
  imgConnected_Click();
  if (!refusal.empty()) {
    // Nothing of it applies; the reason stays where it is seen.
    link::gCommErrorText = refusal;
    Notice_Show(Notice_Sentences({ended, refusal}));
    return;
  }
  reader.Apply();
  const std::string notes = Notice_Sentences(reader.Notes());
  if (!reader.Armed()) {
    Notice_Show(Notice_Sentences({ended, notes}));
    return;
  }
  core::gSeqAutoStart = true;
  Order_Change({OrderEvent::Kind::kArmed, core::gDataFolder + core::gSampleName});
  UpdateCommNumber();
  imgNotConnected_Click();
  core::gRunNumber = 1;
  core::gMultipleRuns = false;
  core::gSeqMode = true;
  core::gTestRunning = !core::gTrigToSave;
  // The box has been answered, and the order's run would wait for a port that is not open.
  std::string state;
  if (!core::gPortOpen && !ConnectFailure_Text().empty()) {
    state = "The order cannot run: " + ConnectFailure_Text();
  } else if (core::gPortOpen) {
    state = Order_WaitingForTriggerSentence(core::gDataFolder + core::gSampleName);
  }
  Notice_Show(Notice_Sentences({ended, notes, state}));
}

}  // namespace q5::acq
