/*
 * Splits sequential text data into items, one per call of Next, with pos_ the only state kept
 * between calls; InputNumber then reads a number from one item's text.
 */
#include "platform/vbrt/input_items.h"

#include "platform/vbrt/numbers.h"

namespace q5::vbrt {

namespace {

// Unlike Val's blanks, these leave line ends out, as line ends separate items.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

// CR LF, a lone CR and a lone LF each count as one line end; LF CR counts as two.
void InputItemReader::SkipLineEnd() {
  if (pos_ < data_.size() && data_[pos_] == '\r') ++pos_;
  if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
}

std::optional<std::string> InputItemReader::Next() {
  while (pos_ < data_.size() && (IsBlank(data_[pos_]) || IsLineEnd(data_[pos_]))) ++pos_;
  if (pos_ >= data_.size()) return std::nullopt;

  std::string item;
  // For `"a,b" x,c` the item is "a,b", the " x" after the closing quote is dropped and the comma
  // is consumed.
  if (data_[pos_] == '"') {
    const std::size_t close = data_.find('"', pos_ + 1);
    const std::size_t end = close == std::string_view::npos ? data_.size() : close;
    item.assign(data_.substr(pos_ + 1, end - pos_ - 1));
    pos_ = close == std::string_view::npos ? data_.size() : close + 1;
    while (pos_ < data_.size() && data_[pos_] != ',' && !IsLineEnd(data_[pos_])) ++pos_;
  } else {
    // Leading blanks were skipped above; only the blanks at the end are cut here.
    const std::size_t start = pos_;
    while (pos_ < data_.size() && data_[pos_] != ',' && !IsLineEnd(data_[pos_])) ++pos_;
    std::size_t end = pos_;
    while (end > start && IsBlank(data_[end - 1])) --end;
    item.assign(data_.substr(start, end - start));
  }
  // Consume the separator that ended the item: a comma, or one line end (CR LF counts as one).
  if (pos_ < data_.size()) {
    if (data_[pos_] == ',') {
      ++pos_;
    } else {
      SkipLineEnd();
    }
  }
  return item;
}

// The cut at the first blank is needed because Val skips blanks wherever they stand: "1 2" reads 1
// here, where Val alone would read 12.
double InputNumber(std::string_view item) {
  std::size_t start = 0;
  while (start < item.size() && IsBlank(item[start])) ++start;
  std::size_t end = start;
  while (end < item.size() && !IsBlank(item[end]) && !IsLineEnd(item[end])) ++end;
  return Val(item.substr(start, end - start));
}

}  // namespace q5::vbrt
