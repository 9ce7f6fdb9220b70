// Items of sequential text files, read as the system's "Input #" reads them.
#include "platform/vbrt/input_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vbrt/rounding.h"

namespace q5::vbrt {
namespace {

std::vector<std::string> AllItems(std::string_view data) {
  InputItemReader reader(data);
  std::vector<std::string> items;
  while (auto item = reader.Next()) items.push_back(*item);
  EXPECT_FALSE(reader.Next().has_value()) << "an ended reader stays ended";
  return items;
}

TEST(InputItemReader, SplitsAtCommasAndLineEnds) {
  using Items = std::vector<std::string>;
  const struct {
    std::string_view data;
    Items items;
  } kCases[] = {
      {"a,b\r\nc\nd\re", {"a", "b", "c", "d", "e"}},
      {"  a  ,\tb\t ,  c  ", {"a", "b", "c"}},
      {"a,,b", {"a", "", "b"}},
      {",a", {"", "a"}},
      {"a,", {"a"}},
      {"a,b,,\r\n", {"a", "b", ""}},
      {"a,\r\n\r\n  \r\nb\r\n\r\n", {"a", "b"}},  // empty lines give no item
      {"a b  c", {"a b  c"}},                     // inner blanks stay
      {"", {}},
      {" \t\r\n\r\n", {}},
      // Quoted items.
      {"\"x, y\",z", {"x, y", "z"}},
      {"\"  TRUE\"", {"  TRUE"}},
      {"\"\",\"\"", {"", ""}},
      {"\"ab\"cd,e", {"ab", "e"}},  // text after the closing quote is dropped
      {"\"ab\"  ,e", {"ab", "e"}},
      {"\"ab\"\r\ne", {"ab", "e"}},
      {"\"line 1\r\nline 2\",x", {"line 1\r\nline 2", "x"}},
      {"\"no end, at all\r\n", {"no end, at all\r\n"}},
      {"x\"y\",z", {"x\"y\"", "z"}},  // a quote inside an item is an ordinary character
      {"caf\xe9,\x01\x7f", {"caf\xe9", "\x01\x7f"}},
      {std::string_view("a\0b,c", 5), {std::string("a\0b", 3), "c"}},
  };
  for (const auto& c : kCases) { EXPECT_EQ(AllItems(c.data), c.items) << '"' << c.data << '"'; }
}

TEST(InputNumber, TheNumberAtTheStartOfAnItem) {
  // clang-format off
  const struct {
    std::string_view item;
    double value;
  } kCases[] = {
      {"12", 12},      {"  3.5", 3.5},   {"-0.25", -0.25}, {"2.5E3", 2500},  {"1D-1", 0.1},
      {"1 2", 1},      {"\t7\t8", 7},    {"12abc", 12},    {"abc", 0},       {"", 0},
      {"1,5", 1},      {"&H10", 16},     {".5", 0.5},      {"1\r\n2", 1},    {"- 5", 0},
  };
  // clang-format on
  for (const auto& c : kCases) { EXPECT_EQ(InputNumber(c.item), c.value) << '"' << c.item << '"'; }
}

// A library file laid out one record per line, read item by item as its loader does.
TEST(InputItemReader, ReadsARecordFileByItemOrder) {
  const std::string_view file =
      "\"Reference lines\",3\r\n"
      "FeKa, 6403.8\r\n"
      "-CuKa,8047.8\r\n"
      "\"PbLa\" , 10551.5\r\n"
      "\"Flag\", \"TRUEx\"\r\n"
      "\"Flag\",\" TRUE\"\r\n"
      "\"Count\",40000\r\n"
      "End Of Data\r\n";
  InputItemReader reader(file);
  EXPECT_EQ(reader.Next(), "Reference lines");
  EXPECT_EQ(CInt(InputNumber(*reader.Next())), 3);
  const char* const kNames[] = {"FeKa", "-CuKa", "PbLa"};
  const double kEnergies[] = {6403.8, 8047.8, 10551.5};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(reader.Next(), kNames[i]);
    EXPECT_EQ(InputNumber(*reader.Next()), kEnergies[i]);
  }
  EXPECT_EQ(reader.Next(), "Flag");
  EXPECT_EQ(reader.Next()->substr(0, 4), "TRUE");
  EXPECT_EQ(reader.Next(), "Flag");
  EXPECT_EQ(reader.Next(), " TRUE");  // the quotes keep the blank
  EXPECT_EQ(reader.Next(), "Count");
  EXPECT_FALSE(CInt(InputNumber(*reader.Next())).has_value());  // beyond a 16-bit count
  EXPECT_EQ(reader.Next(), "End Of Data");
  EXPECT_FALSE(reader.Next().has_value());
}

}  // namespace
}  // namespace q5::vbrt
