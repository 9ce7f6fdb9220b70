// The libraries' message box with no handler installed: said on stderr and, as nobody saw it,
// answered as a box backed out of.
#include "platform/win32/message_box.h"

#include <gtest/gtest.h>

#include <string>

namespace q5::win32 {
namespace {

TEST(LibraryMessageBox, UnseenBoxAnswersAsBackedOutOf) {
  SetMessageBoxHandler(nullptr);
  const struct {
    std::uint32_t flags;
    int answer;
  } kCases[] = {
      {kMbOk, kIdOk},
      {kMbOk | kMbIconError, kIdOk},
      {kMbOkCancel, kIdCancel},
      {kMbYesNoCancel | kMbIconExclamation, kIdCancel},
      {kMbRetryCancel, kIdCancel},
      {kMbYesNo, kIdNo},
      {kMbAbortRetryIgnore, kIdAbort},
      // The default-button, modality and foreground bits change nothing.
      {kMbYesNo | 0x100u | 0x1000u | 0x10000u, kIdNo},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.flags);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessageBox("Overwrite?", "Drevik", c.flags), c.answer);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Drevik: Overwrite?\n");
  }
}

}  // namespace
}  // namespace q5::win32
