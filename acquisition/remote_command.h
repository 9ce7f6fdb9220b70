// The remote-command file Q5KORU.Config, through which another program orders a measurement.
//
// The file lies in the program folder, its name found whatever its case; the housekeeping tick's
// watch (order_watch.h) waits until it holds still, claims it and hands it to RemoteCommand_Read.
// It holds lines KEY=VALUE of 8-bit text: the key is the text before the first "=", upper-cased;
// the value the text up to a second "=" or the end of the line. A line ends at LF, CR LF or a CR
// alone; a UTF-8 byte-order mark before the first key is skipped. Neither is trimmed, so blanks
// around "=" make a key no one knows. Lines without "=" (an empty one too) and unknown keys are
// skipped; a later line for a key wins. A file is one order, taken whole or refused whole: a value
// that breaks its key's rule (a number that is none or lies outside its range, a path that cannot
// serve) refuses it, so that no line of it applies and nothing is armed, and the reason goes to
// gCommErrorText and the standing notice (order_notice.h). Keys:
//
//   AUTOTRIGGER, OUTPUTCSV, OUTPUTPDZ, OUTPUTTXT, FILENAMEAUTOSEQ   "TRUE" in any case, else false
//   COMPORTNUM       port number 1 to 255
//   DURATIONTIME     seconds, at most 9999; above 0 it is the test time and arms a measurement, 0 or
//                    less arms none (the last line decides)
//   FILENAMESEQNUM   up to 10000: the number the first run carries (0 and below count as 1)
//   FILENAME         folder and base name of the runs without extension: an absolute path in an
//                    existing folder that can be written, a non-empty name, no control characters,
//                    folder and name within the settings file's fields.
//   STARTSOUND, ENDSOUND   sound file within the settings field; a missing file switches the sound off
//
// Numbers are read the same everywhere, whatever the regional settings: blanks around, an optional
// sign, digits, an optional "." with a fraction, rounded to a whole number with halves to even.
//
// Every order file read, a refused one too, ends the order in force (order_in_force.h) and
// disconnects the instrument.
// Whoever can write the program folder can direct the runs' files into any folder this program may
// write: the folder must be writable by trusted users only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace q5::acq {

// Reads a remote-command file's lines as its bytes come, in pieces of any size, and applies the
// order they make at the end, all of it or (refused) none. A line of any length costs a bounded
// amount of memory.
class RemoteCommandReader {
 public:
  void Feed(std::string_view bytes);
  // Ends the text: the last line counts when it did not end with a line end. Applies nothing.
  void EndText();
  // Applies the order to the program-wide variables unless it was refused.
  void Apply();
  // EndText, then Apply.
  void Finish();
  // The order arms a measurement: its last DURATIONTIME line was above 0, and nothing refused it.
  bool Armed() const { return armed_ && refusal_.empty(); }
  // The automatic trigger as the order leaves it: its AUTOTRIGGER line, else the one in force.
  bool AutoTriggerInForce() const;
  // Why the order must be refused whole (the first line that breaks its key's rule); "" when not.
  const std::string& Refusal() const { return refusal_; }
  // Its runs will write a file: one of the three outputs is TRUE as the order leaves them, or a
  // calibration is loaded (each run then writes its result line to the workbook <name>.xlsx).
  bool NamesAFile() const;
  // Why an order that arms a measurement could not end in its files, "" when it can: no automatic
  // trigger where the stream follows the trigger line (every baud rate but 57600), no output, or no
  // FILENAME line while the name in force cannot be written.
  std::string ArmingFault() const;
  // Lines taken whose value ends in a blank, each said once.
  const std::vector<std::string>& Notes() const { return notes_; }

  // Values longer than this cannot meet any key's rule; only the booleans need to know that such a
  // value was there (it is not "TRUE").
  static constexpr std::size_t kMaxValueBytes = 4096;
  static constexpr std::size_t kMaxKeyBytes = 32;

 private:
  enum class Part { kKey, kValue, kRest };
  // What the order sets, each when a line gave it.
  struct Pending {
    std::optional<bool> autoTrigger;
    std::optional<std::int16_t> commPort;
    std::optional<double> testTimeSec;
    std::array<std::optional<std::string>, 2> soundFile;
    std::array<std::optional<std::int16_t>, 2> soundDisabled;
    std::optional<std::string> fileName;
    std::optional<bool> noSeqSuffix;
    std::optional<std::int32_t> seqNumber;
    std::optional<std::uint8_t> autoSaveCsv;
    std::optional<std::uint8_t> autoSavePdz;
    std::optional<std::uint8_t> autoSaveTxt;
  };
  void EndLine();
  void Take(const std::string& key, const std::string& value);
  void TakeSound(std::size_t which, const std::string& key, const std::string& value, bool tooLong);
  void Refuse(const std::string& key, const std::string& value, const std::string& why);

  Part part_ = Part::kKey;
  std::string key_;
  std::string value_;
  bool keyTooLong_ = false;
  bool valueTooLong_ = false;
  bool armed_ = false;
  Pending pending_;
  std::string refusal_;
  std::string autoTriggerLine_;  // the last AUTOTRIGGER line as the reasons show it
  std::vector<std::string> notes_;
  std::size_t markBytes_ = 0;  // bytes of a UTF-8 mark seen at the start; 3: past the start
  bool afterCr_ = false;
};

// The whole text of a remote-command file at once, applied (or refused) as one order; answers
// whether it armed a measurement.
bool RemoteCommand_Apply(std::string_view text);

// Reads the order, deletes its file, ends the order in force (its automatic sequence disarmed) and
// disconnects (stopping whatever runs before its names apply), whatever the file holds. Then it
// applies the order and, when it armed a measurement, connects again on gCommPort and arms an
// automatic sequence whose runs start on the trigger. A refused order, an order that arms a
// measurement without the automatic trigger in force (its runs could receive nothing) or without any
// file to write (no output TRUE, and no calibration loaded for the result workbook), and a file that
// cannot be opened or read to its end apply nothing: the reason goes to gCommErrorText and the
// standing notice. A connect that leaves the armed order without its port says so in the notice as
// well.
void RemoteCommand_Read(const std::string& path);

}  // namespace q5::acq
