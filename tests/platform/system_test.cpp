// Folders of the process and allocation with injected failures.
#include "platform/win32/system.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win32/alloc.h"
#include "tests/support/temp_dir.h"

namespace q5::win32 {
namespace {

namespace fs = std::filesystem;

// Trailing slashes come off Q5KORU_HOME, but "/" alone stays the root. SystemDirectory gives the
// same folder as ProgramFolder.
TEST(ProgramFolder, HomeVariableWinsWithoutTrailingSlash) {
  const struct {
    const char* home;
    const char* folder;
  } kCases[] = {
      {"/opt/q5koru", "/opt/q5koru"},
      {"/opt/q5koru/", "/opt/q5koru"},
      {"/opt/q5koru///", "/opt/q5koru"},
      {"/", "/"},
  };
  for (const auto& c : kCases) {
    ::setenv("Q5KORU_HOME", c.home, 1);
    EXPECT_EQ(ProgramFolder(), c.folder) << c.home;
    EXPECT_EQ(SystemDirectory(), c.folder) << c.home;
  }
}

// An empty Q5KORU_HOME counts as unset. Both fall back to the folder of the running executable,
// read here from /proc/self/exe.
TEST(ProgramFolder, ExecutableFolderWhenHomeIsUnsetOrEmpty) {
  const std::string exeFolder = fs::read_symlink("/proc/self/exe").parent_path().string();
  ::setenv("Q5KORU_HOME", "", 1);
  EXPECT_EQ(ProgramFolder(), exeFolder);
  ::unsetenv("Q5KORU_HOME");
  EXPECT_EQ(ProgramFolder(), exeFolder);
  EXPECT_EQ(SystemDirectory(), exeFolder);
}

// The executable's file name with no folder; the test binary is named platform_tests.
TEST(ExeBaseName, IsTheTestProgramsName) { EXPECT_EQ(ExeBaseName(), "platform_tests"); }

TEST(CurrentDirectory, AnyLength) {
  test::TempDir dir;
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  // Compared with the canonical path, since the temporary folder may lie behind a symbolic link.
  EXPECT_EQ(CurrentDirectory(), fs::canonical(dir.path()).string());
  // Deeper than PATH_MAX: built one step at a time, relative to the current folder.
  const std::string step(200, 'd');
  // 30 steps of 200 characters plus a slash each add 6030 characters, which the size check below
  // bounds at 6000.
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(::mkdir(step.c_str(), 0755), 0);
    ASSERT_EQ(::chdir(step.c_str()), 0);
  }
  const std::string deep = CurrentDirectory();
  EXPECT_GT(deep.size(), 6000u);
  EXPECT_EQ(deep.substr(0, fs::canonical(dir.path()).string().size()), fs::canonical(dir.path()).string());
  EXPECT_TRUE(deep.ends_with("/" + step + "/" + step));
  // Back to "/" so that later tests do not run inside the deep folder.
  ASSERT_EQ(::chdir("/"), 0);
}

// Blocks come back filled with zeros. A zero size still gives a non-null block, which is freed
// like any other, and Free accepts null.
TEST(Allocation, ZeroedBlocksUntilInjectedFailures) {
  auto* block = static_cast<unsigned char*>(AllocateZeroed(4096));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(block[i], 0) << i;
  Free(block);
  void* empty = AllocateZeroed(0);
  EXPECT_NE(empty, nullptr);
  Free(empty);
  Free(nullptr);

  // FailAllocationsAfter(2) lets two allocations succeed and fails every one after them, whatever
  // its size, until ResetAllocationFailures.
  FailAllocationsAfter(2);
  void* first = AllocateZeroed(16);
  void* second = AllocateZeroed(16);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(AllocateZeroed(16), nullptr);
  EXPECT_EQ(AllocateZeroed(1), nullptr);  // every later one fails too
  ResetAllocationFailures();
  void* third = AllocateZeroed(16);
  EXPECT_NE(third, nullptr);
  Free(first);
  Free(second);
  Free(third);

  // With 0 the very next allocation fails; the reset after it keeps the failures from reaching
  // later tests.
  FailAllocationsAfter(0);
  EXPECT_EQ(AllocateZeroed(8), nullptr);
  ResetAllocationFailures();
}

}  // namespace
}  // namespace q5::win32
