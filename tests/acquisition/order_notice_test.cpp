// The standing notice and its log: one line shown, one line logged per new notice with the clock's
// local time, the log kept below its bound by dropping its older half, and a log that cannot be
// written said once without disturbing the notice.
#include "acquisition/order_notice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/temp_dir.h"

namespace q5::acq {
namespace {

using Strings = std::vector<std::string>;

constexpr char kStamp[] = "2024-03-05 14:07:09\t";

class NoticeTest : public test::AcquisitionTest {
 protected:
  void SetUp() override {
    AcquisitionTest::SetUp();
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    using namespace std::chrono;
    advance(duration_cast<milliseconds>(sys_days{2024y / March / 5} + 14h + 7min + 9s - system_clock::time_point{})
                .count() -
            duration_cast<milliseconds>(clock_.Now().time_since_epoch()).count());
    Notice_Clear();
    NoticeLog_Start(dir_.path().string());
  }
  void TearDown() override {
    NoticeLog_Stop();
    Notice_Clear();
    win32::ResetWriteFailures();
    ::unsetenv("TZ");
    ::tzset();
    AcquisitionTest::TearDown();
  }

  std::string LogPath() const { return dir_.file("Q5KORU.log"); }
  std::string LogText() const {
    std::ifstream in(LogPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  Strings LogLines() const {
    Strings lines;
    const std::string text = LogText();
    std::size_t from = 0;
    for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
      lines.push_back(text.substr(from, end - from));
    }
    EXPECT_EQ(from, text.size()) << "the log ends in a whole line";
    return lines;
  }
  const std::string& Shown() { return form_.bar1[core::kNoticePanel]; }

  test::TempDir dir_;
};

TEST_F(NoticeTest, EachLineBreakBecomesABlankInTheNoticeAndItsLogLine) {
  const struct {
    const char* text;
    const char* line;
  } kCases[] = {
      {"one\r\ntwo", "one two"},
      {"one\rtwo\nthree", "one two three"},
      {"one\n\ntwo\r\n", "one  two "},
      {"tab\tstays", "tab\tstays"},
  };
  Strings expected;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    Notice_Show(c.text);
    EXPECT_EQ(Notice_Text(), c.line);
    EXPECT_EQ(Shown(), c.line);
    expected.push_back(kStamp + std::string(c.line));
  }
  EXPECT_EQ(LogLines(), expected);
}

TEST_F(NoticeTest, ANewNoticeIsLoggedOnceWhileItStandsAndClearingLogsNothing) {
  Notice_Show("A reason.");
  Notice_Show("A reason.");
  Notice_Clear();
  Notice_Clear();
  advance(61000);
  Notice_Show("A reason.");
  Notice_Show("Another.");
  EXPECT_EQ(LogLines(), (Strings{std::string(kStamp) + "A reason.", "2024-03-05 14:08:10\tA reason.",
                                 "2024-03-05 14:08:10\tAnother."}));
}

// Past its bound the log keeps its newer half from the first whole line on, the new line last; the
// lines after it are appended as before.
TEST_F(NoticeTest, TheLogDropsItsOlderHalfWhenALineTakesItPastItsBound) {
  constexpr int kLineBytes = 100;
  const auto filler = [](int n) {
    std::string line = "filler " + std::to_string(n) + " ";
    line.resize(kLineBytes - 1, 'x');
    return line;
  };
  const int lines = static_cast<int>(kNoticeLogMostBytes / kLineBytes);
  {
    std::ofstream out(LogPath(), std::ios::binary);
    for (int n = 0; n < lines; ++n) out << filler(n) << '\n';
  }
  ASSERT_LE(std::filesystem::file_size(LogPath()), kNoticeLogMostBytes);

  const std::string last = "The log grows past its bound with this line of the notice.";
  ASSERT_GT(std::filesystem::file_size(LogPath()) + std::string(kStamp).size() + last.size() + 1, kNoticeLogMostBytes);
  Notice_Show(last);

  const Strings kept = LogLines();
  const std::uint64_t size = std::filesystem::file_size(LogPath());
  EXPECT_LE(size, kNoticeLogMostBytes / 2 + kLineBytes);
  EXPECT_GE(size, kNoticeLogMostBytes / 2 - kLineBytes);
  ASSERT_GE(kept.size(), 2u);
  EXPECT_EQ(kept.back(), kStamp + last);
  // The newest fillers, whole and in order, up to the last.
  const int first = lines - static_cast<int>(kept.size() - 1);
  for (std::size_t i = 0; i + 1 < kept.size(); ++i) EXPECT_EQ(kept[i], filler(first + static_cast<int>(i))) << i;
  // No temporary file of the rewrite is left.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);

  Notice_Show("Next.");
  EXPECT_EQ(LogLines().size(), kept.size() + 1);
}

// A log that cannot be written leaves the notice as it is (the code that reads it back sees its own
// text) and says so once in the status bar, again only after a line has been written.
TEST_F(NoticeTest, ALogThatCannotBeWrittenIsSaidOnceAndChangesNoNotice) {
  const std::string folder = dir_.file("gone");
  NoticeLog_Start(folder);
  const std::string told = " (This notice could not be kept in " + folder +
                           "/Q5KORU.log: " + win32::SystemErrorText(win32::kErrorPathNotFound) + ")";
  Notice_Show("First.");
  EXPECT_EQ(Notice_Text(), "First.");
  EXPECT_EQ(Shown(), "First." + told);
  Notice_Show("Second.");
  EXPECT_EQ(Notice_Text(), "Second.");
  EXPECT_EQ(Shown(), "Second.");

  std::filesystem::create_directories(folder);
  Notice_Show("Third.");
  EXPECT_EQ(Shown(), "Third.");
  win32::FailWritesAfter(0);
  Notice_Show("Fourth.");
  win32::ResetWriteFailures();
  EXPECT_EQ(Shown(), "Fourth. (This notice could not be kept in " + folder +
                         "/Q5KORU.log: " + win32::SystemErrorText(win32::kErrorDiskFull) + ")");
  std::ifstream in(folder + "/Q5KORU.log", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(kStamp) + "Third.\n");
}

TEST_F(NoticeTest, NothingIsLoggedBeforeTheProgramStartsTheLog) {
  NoticeLog_Stop();
  EXPECT_EQ(NoticeLog_Path(), "");
  Notice_Show("Unlogged.");
  EXPECT_EQ(Shown(), "Unlogged.");
  EXPECT_FALSE(std::filesystem::exists(LogPath()));
}

}  // namespace
}  // namespace q5::acq
