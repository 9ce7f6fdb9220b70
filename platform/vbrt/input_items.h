// Items of a sequential text file, read in the order they stand as the system's "Input #" reads them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace q5::vbrt {

// Items are separated by commas and line ends (CR LF, LF or CR alike), so a reader goes by the
// order of the items and not by lines:
// - blanks (space, tab) and line ends before an item are skipped: empty lines give no item, while a
//   comma right after the previous separator gives an empty item ("a,,b" is "a", "", "b");
// - an item that begins with a double quote runs to the next double quote, commas and line ends
//   included, and its quotes are removed; what stands between the closing quote and the next comma
//   or line end is dropped; without a closing quote the item runs to the end of the data;
// - any other item runs to the next comma or line end, without the blanks at its end.
// The bytes are taken as they are (8-bit text); no byte is special beyond those named.
class InputItemReader {
 public:
  // `data` must outlive the reader.
  explicit InputItemReader(std::string_view data) : data_(data) {}

  // The next item, or nothing when the data holds no further item (the system's "input past end
  // of file"); once nothing, always nothing.
  std::optional<std::string> Next();

 private:
  void SkipLineEnd();

  std::string_view data_;
  std::size_t pos_ = 0;
};

// The number an item stands for: the number at its start (leading blanks skipped, the first blank
// or line end after it ends it), read as Val reads, with a point as the decimal separator whatever the regional
// settings; an item without a leading number reads 0. Counts and other whole numbers go through
// CInt/CLng, whose empty result is the overflow of the system's integer read.
double InputNumber(std::string_view item);

}  // namespace q5::vbrt
