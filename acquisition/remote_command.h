// The remote-command file Q5KORU.Config, through which another program orders a measurement.
//
// The file lies in the program folder, its name found whatever its case. It holds lines KEY=VALUE of
// 8-bit text: the key is the text before the first "=", upper-cased; the value the text up to a
// second "=" or the end of the line. A line ends at LF, CR LF or a CR alone; a UTF-8 byte-order mark
// before the first key is skipped. Neither is trimmed, so blanks around
// "=" make a key no one knows. Lines without "=" (an empty one too) and unknown keys are skipped; a
// line whose value breaks its key's rule is skipped and the earlier value stays. Keys:
//
//   AUTOTRIGGER, OUTPUTCSV, OUTPUTPDZ, OUTPUTTXT, FILENAMEAUTOSEQ   "TRUE" in any case, else false
//   COMPORTNUM       port number 1 to 255
//   DURATIONTIME     seconds, at most 9999; above 0 it is the test time and arms a measurement, 0 or
//                    less arms none (the last valid line decides)
//   FILENAMESEQNUM   0 to 9999: the number the first run carries (0 counts as 1)
//   FILENAME         folder and base name of the runs without extension: an absolute path in an
//                    existing folder, a non-empty name, no control characters, folder and name within
//                    the settings file's fields. Any other FILENAME refuses the whole order: no line
//                    of the file applies, nothing is armed, and the reason goes to gCommErrorText and
//                    the second status bar.
//   STARTSOUND, ENDSOUND   sound file within the settings field; a missing file switches the sound off
//
// Numbers are read the same everywhere, whatever the regional settings: blanks around, an optional
// sign, digits, an optional "." with a fraction, rounded to a whole number with halves to even.
//
// The housekeeping tick acts on the file only once its size and modification time held still from
// one tick to the next, and first claims it by renaming it to a private name in the same folder, so
// a file still being written is not read and a file is never acted on twice. A controlling program
// should still write the file under another name and rename it to Q5KORU.Config when complete.
// Whoever can write the program folder can direct the runs' files into any folder this program may
// write: the folder must be writable by trusted users only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace q5::acq {

// Applies a remote-command file's lines to the program-wide variables as its bytes come, in pieces
// of any size: each line takes effect when its line end (or Finish) arrives. A line of any length
// costs a bounded amount of memory.
class RemoteCommandReader {
 public:
  void Feed(std::string_view bytes);
  // Applies the last line when the text did not end with a line end.
  void Finish();
  // The last valid DURATIONTIME line was above 0.
  bool Armed() const { return armed_; }
  // Why the order must be refused whole (a FILENAME the runs cannot be written under); "" when not.
  const std::string& Refusal() const { return refusal_; }

  // Values longer than this cannot meet any key's rule; only the booleans need to know that such a
  // value was there (it is not "TRUE").
  static constexpr std::size_t kMaxValueBytes = 4096;
  static constexpr std::size_t kMaxKeyBytes = 32;

 private:
  enum class Part { kKey, kValue, kRest };
  void EndLine();
  void Apply(const std::string& key, const std::string& value);

  Part part_ = Part::kKey;
  std::string key_;
  std::string value_;
  bool keyTooLong_ = false;
  bool valueTooLong_ = false;
  bool armed_ = false;
  std::string refusal_;
  std::size_t markBytes_ = 0;  // bytes of a UTF-8 mark seen at the start; 3: past the start
  bool afterCr_ = false;
};

// The whole text of a remote-command file at once; answers whether it armed a measurement.
bool RemoteCommand_Apply(std::string_view text);

// Disconnects, applies the file's lines, deletes it and, when it armed a measurement, connects again
// on gCommPort and arms an automatic sequence whose runs start on the trigger. An order that arms a
// measurement without the automatic trigger in force is refused whole, as a bad FILENAME is: its runs
// could receive nothing. A file that cannot be opened or read to its end arms nothing, stays where it
// is and puts its name and the system's text into gCommErrorText (lines read before a failed read
// stay applied).
void RemoteCommand_Read(const std::string& path);

// The housekeeping tick's look at the program folder: a Q5KORU.Config that held still since the
// previous look is claimed, the instrument connected and the claimed file read. Does nothing while
// another remote command is being handled (its boxes let ticks run). A file that cannot be claimed
// is left alone; its name and the system's text go into gCommErrorText once.
void RemoteCommand_Watch();

// The private name a remote-command file of that folder is claimed under before it is read.
std::string RemoteCommand_ClaimedPath(const std::string& folder);

// The text gCommErrorText takes for a file the housekeeping tick could not handle: its path and the
// system's text for the Win32 code.
std::string FileFailure_Text(const std::string& path, std::uint32_t code);

}  // namespace q5::acq
