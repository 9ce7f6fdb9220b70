// Files with Win32 results: the codes callers see for each failure, the bytes that reach the disk,
// the replace-only-when-complete rule, and line reading by the rules of the system's text files.
#include "platform/win32/files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/errors.h"
#include "tests/support/byte_builder.h"
#include "tests/support/private_mount.h"
#include "tests/support/temp_dir.h"

namespace q5::win32 {
namespace {

namespace fs = std::filesystem;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

void WriteText(const std::string& path, std::string_view text) { test::ByteBuilder().bytes(text).writeTo(path); }

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

constexpr uid_t kNobody = 65534;
constexpr int kCouldNotDrop = 250;

// Runs the check as a user without privileges, so that file permissions hold for it: as root in a
// child process that drops to "nobody" first (the folder is opened to every user for it), otherwise
// in this process. Answers the check's result, or kCouldNotDrop when the child kept its rights.
int AsUnprivileged(const fs::path& folder, const std::function<int()>& check) {
  if (::geteuid() != 0) return check();
  fs::permissions(folder, fs::perms::all);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0 ||
        ::geteuid() == 0) {
      ::_exit(kCouldNotDrop);
    }
    ::_exit(check());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

using test::PrivateMount;

TEST(OpenRead, AnswersTheWin32CodeOfEachFailure) {
  test::TempDir dir;
  WriteText(dir.file("data.bin"), "abc");
  fs::create_directory(dir.file("folder"));
  const std::string longName(300, 'n');
  const struct {
    std::string path;
    std::uint32_t code;
  } kCases[] = {
      {dir.file("data.bin"), 0},
      {dir.file("missing.bin"), kErrorFileNotFound},
      {dir.file("no_folder/data.bin"), kErrorPathNotFound},
      {dir.file("data.bin/inner.bin"), kErrorPathNotFound},  // a file used as a folder
      {dir.file("folder"), kErrorAccessDenied},
      {dir.file(longName), kErrorFilenameTooLong},
      {"", kErrorPathNotFound},
  };
  for (const auto& c : kCases) {
    SetLastError(12345);
    std::uint32_t err = 12345;
    File file = File::OpenRead(c.path, err);
    EXPECT_EQ(err, c.code) << c.path;
    EXPECT_EQ(GetLastError(), c.code) << c.path;
    EXPECT_EQ(file.IsOpen(), c.code == 0) << c.path;
  }
}

TEST(OpenRead, NoReadPermissionIsAccessDenied) {
  test::TempDir dir;
  WriteText(dir.file("secret"), "x");
  fs::permissions(dir.file("secret"), fs::perms::none);
  // 0: refused with the access code; 1: opened; 2: refused with another code.
  const int result = AsUnprivileged(dir.path(), [&] {
    std::uint32_t err = 0;
    if (File::OpenRead(dir.file("secret"), err).IsOpen()) return 1;
    return err == kErrorAccessDenied ? 0 : 2;
  });
  EXPECT_EQ(result, 0);
}

TEST(OpenRead, TooManyOpenFilesIsCode4) {
  test::TempDir dir;
  WriteText(dir.file("data.bin"), "abc");
  std::vector<File> open;
  rlimit limit{64, 64};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  std::uint32_t err = 0;
  for (int i = 0; i < 100 && err == 0; ++i) open.push_back(File::OpenRead(dir.file("data.bin"), err));
  EXPECT_EQ(err, kErrorTooManyOpenFiles);
  EXPECT_EQ(GetLastError(), kErrorTooManyOpenFiles);
}

TEST(OpenRead, DescriptorIsClosedOnExec) {
  test::TempDir dir;
  WriteText(dir.file("data.bin"), "abc");
  std::uint32_t err = 0;
  File read = File::OpenRead(dir.file("data.bin"), err);
  File made = File::CreateAlways(dir.file("made.bin"), err);
  EXPECT_TRUE(::fcntl(read.Descriptor(), F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(::fcntl(made.Descriptor(), F_GETFD) & FD_CLOEXEC);
}

TEST(CreateAlways, EmptiesAnExistingFileAndFollowsTheUmask) {
  test::TempDir dir;
  WriteText(dir.file("old.bin"), "previous contents");
  ::umask(027);
  std::uint32_t err = 99;
  File file = File::CreateAlways(dir.file("old.bin"), err);
  ASSERT_EQ(err, 0u);
  ASSERT_EQ(file.Write("new", 3), 0u);
  ASSERT_EQ(file.Close(), 0u);
  EXPECT_EQ(Contents(dir.file("old.bin")), "new");

  File fresh = File::CreateAlways(dir.file("fresh.bin"), err);
  ASSERT_EQ(err, 0u);
  struct stat info {};
  ASSERT_EQ(::stat(dir.file("fresh.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(CreateAlways, AnswersTheWin32CodeOfEachFailure) {
  test::TempDir dir;
  fs::create_directory(dir.file("folder"));
  WriteText(dir.file("plain"), "x");
  const struct {
    std::string path;
    std::uint32_t code;
  } kCases[] = {
      {dir.file("no_folder/new.bin"), kErrorPathNotFound},
      {dir.file("plain/new.bin"), kErrorPathNotFound},
      {dir.file("folder"), kErrorAccessDenied},
      {dir.file(std::string(256, 'n')), kErrorFilenameTooLong},
  };
  for (const auto& c : kCases) {
    std::uint32_t err = 0;
    EXPECT_FALSE(File::CreateAlways(c.path, err).IsOpen()) << c.path;
    EXPECT_EQ(err, c.code) << c.path;
    EXPECT_EQ(GetLastError(), c.code) << c.path;
  }
}

TEST(CreateAlways, ReadOnlyFileSystemIsWriteProtected) {
  test::TempDir dir;
  PrivateMount mount(dir.path().string(), "size=64k");
  if (!mount.Mounted() || !mount.RemountReadOnly()) GTEST_SKIP() << "no private mounts here";
  std::uint32_t err = 0;
  EXPECT_FALSE(File::CreateAlways(dir.file("new.bin"), err).IsOpen());
  EXPECT_EQ(err, kErrorWriteProtect);
}

TEST(Write, FullDiskAnswersDiskFull) {
  std::uint32_t err = 99;
  File full = File::CreateAlways("/dev/full", err);
  ASSERT_EQ(err, 0u);
  EXPECT_EQ(full.Write("x", 1), kErrorDiskFull);
  EXPECT_EQ(GetLastError(), kErrorDiskFull);

  test::TempDir dir;
  PrivateMount mount(dir.path().string(), "size=16k");
  if (!mount.Mounted()) GTEST_SKIP() << "no private mounts here";
  File file = File::CreateAlways(dir.file("big.bin"), err);
  ASSERT_EQ(err, 0u);
  const std::vector<char> block(64 * 1024, 'z');
  EXPECT_EQ(file.Write(block.data(), block.size()), kErrorDiskFull);
}

TEST(ReadAt, ReadsExactlyOrAnswersEndOfFile) {
  test::TempDir dir;
  test::ByteBuilder().bytes("0123456789").writeTo(dir.file("digits"));
  std::uint32_t err = 0;
  File file = File::OpenRead(dir.file("digits"), err);
  ASSERT_EQ(err, 0u);

  char buffer[8] = {};
  EXPECT_EQ(file.ReadAt(3, buffer, 4), 0u);
  EXPECT_EQ(std::string(buffer, 4), "3456");
  EXPECT_EQ(file.ReadAt(6, buffer, 4), 0u);  // up to the last byte
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(file.ReadAt(7, buffer, 4), kErrorHandleEof);  // three bytes are there, four asked
  EXPECT_EQ(GetLastError(), kErrorHandleEof);
  EXPECT_EQ(file.ReadAt(10, buffer, 1), kErrorHandleEof);
  EXPECT_EQ(file.ReadAt(~std::uint64_t{0}, buffer, 1), kErrorHandleEof);
  EXPECT_EQ(file.ReadAt(0, buffer, 0), kErrorInvalidParameter);

  // ReadAt does not move the sequential position.
  std::size_t got = 0;
  EXPECT_EQ(file.Read(buffer, 2, got), 0u);
  EXPECT_EQ(std::string(buffer, got), "01");

  File closed;
  EXPECT_EQ(closed.ReadAt(0, buffer, 1), kErrorInvalidHandle);
  EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
}

TEST(ReadAt, ReadErrorOfTheDescriptorIsMapped) {
  test::TempDir dir;
  WriteText(dir.file("data"), "abc");
  File writeOnly(::open(dir.file("data").c_str(), O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(writeOnly.IsOpen());
  char buffer[3];
  EXPECT_EQ(writeOnly.ReadAt(0, buffer, 3), kErrorInvalidHandle);  // EBADF
  std::size_t got = 7;
  EXPECT_EQ(writeOnly.Read(buffer, 3, got), kErrorInvalidHandle);
  EXPECT_EQ(got, 0u);
}

TEST(File, WritesSeeksAndReadsBack) {
  test::TempDir dir;
  std::uint32_t err = 0;
  File file = File::CreateAlways(dir.file("out.bin"), err);
  ASSERT_EQ(err, 0u);
  ASSERT_EQ(file.Write("hello world", 11), 0u);
  ASSERT_EQ(file.Write(nullptr, 0), 0u);
  std::uint64_t value = 0;
  EXPECT_EQ(file.Position(value), 0u);
  EXPECT_EQ(value, 11u);
  EXPECT_EQ(file.Size(value), 0u);
  EXPECT_EQ(value, 11u);
  ASSERT_EQ(file.Seek(6), 0u);
  char buffer[16];
  std::size_t got = 0;
  EXPECT_EQ(file.Read(buffer, sizeof buffer, got), 0u);
  EXPECT_EQ(std::string(buffer, got), "world");
  EXPECT_EQ(file.Read(buffer, sizeof buffer, got), 0u);  // at the end: success, nothing read
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(file.Close(), 0u);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.Close(), kErrorInvalidHandle);
  EXPECT_EQ(file.Write("x", 1), kErrorInvalidHandle);
  EXPECT_EQ(Contents(dir.file("out.bin")), "hello world");
}

TEST(File, ReadFromAPipeAnswersWhatIsThere) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  File reader(ends[0]);
  File writer(ends[1]);
  ASSERT_EQ(writer.Write("abc", 3), 0u);
  ::alarm(5);  // a read that waits for the whole buffer would hang here
  char buffer[100];
  std::size_t got = 0;
  EXPECT_EQ(reader.Read(buffer, sizeof buffer, got), 0u);
  ::alarm(0);
  EXPECT_EQ(std::string(buffer, got), "abc");
  writer.Close();
  EXPECT_EQ(reader.Read(buffer, sizeof buffer, got), 0u);
  EXPECT_EQ(got, 0u);
}

TEST(File, MovingHandsOverTheDescriptor) {
  test::TempDir dir;
  WriteText(dir.file("a"), "A");
  WriteText(dir.file("b"), "B");
  std::uint32_t err = 0;
  File a = File::OpenRead(dir.file("a"), err);
  File b = File::OpenRead(dir.file("b"), err);
  const int fdA = a.Descriptor();
  const int fdB = b.Descriptor();
  b = std::move(a);
  EXPECT_FALSE(a.IsOpen());
  EXPECT_EQ(b.Descriptor(), fdA);
  EXPECT_EQ(::fcntl(fdB, F_GETFD), -1);  // the descriptor b held is closed
  File c(std::move(b));
  char byte = 0;
  EXPECT_EQ(c.ReadAt(0, &byte, 1), 0u);
  EXPECT_EQ(byte, 'A');
}

TEST(CreationTimeUtc, IsTodayInUtcWhateverTheTimeZone) {
  // Far from UTC, with minutes, so a converted time cannot pass for UTC.
  ::setenv("TZ", "XST-5:45", 1);
  ::tzset();
  test::TempDir dir;
  // The system's fine clock, to the millisecond: time() reads a coarser clock than the one that may
  // stamp the file, and near a second's end the two name different seconds.
  using std::chrono::milliseconds;
  const auto nowMs = [] {
    return std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  };
  const std::int64_t before = nowMs();
  std::uint32_t err = 0;
  File file = File::CreateAlways(dir.file("stamp"), err);
  ASSERT_EQ(err, 0u);
  SYSTEMTIME stamp{};
  ASSERT_EQ(file.CreationTimeUtc(stamp), 0u);
  const std::int64_t after = nowMs();

  std::tm shown{};
  shown.tm_year = stamp.wYear - 1900;
  shown.tm_mon = stamp.wMonth - 1;
  shown.tm_mday = stamp.wDay;
  shown.tm_hour = stamp.wHour;
  shown.tm_min = stamp.wMinute;
  shown.tm_sec = stamp.wSecond;
  ASSERT_LT(stamp.wMilliseconds, 1000);
  const std::int64_t asUtcMs = std::int64_t{::timegm(&shown)} * 1000 + stamp.wMilliseconds;
  // A file system may stamp from a clock a tick behind the fine one; never from one ahead of it.
  EXPECT_GE(asUtcMs, before - 1000);
  EXPECT_LE(asUtcMs, after);
  EXPECT_EQ(stamp.wDayOfWeek, shown.tm_wday);

  File closed;
  EXPECT_EQ(closed.CreationTimeUtc(stamp), kErrorInvalidHandle);
}

TEST(ReplacingFile, TargetChangesOnlyAtCommit) {
  test::TempDir dir;
  WriteText(dir.file("settings.ini"), "old");
  std::uint32_t err = 99;
  ReplacingFile writer = ReplacingFile::Create(dir.file("settings.ini"), err);
  ASSERT_EQ(err, 0u);
  ASSERT_TRUE(writer.IsOpen());
  ASSERT_EQ(writer.Output().Write("new contents", 12), 0u);
  EXPECT_EQ(Contents(dir.file("settings.ini")), "old");
  EXPECT_EQ(Names(dir.path()).size(), 2u);  // the target and one temporary file beside it

  EXPECT_EQ(writer.Commit(), 0u);
  EXPECT_EQ(Contents(dir.file("settings.ini")), "new contents");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"settings.ini"});
  EXPECT_EQ(writer.Commit(), kErrorInvalidHandle);  // once only
}

TEST(ReplacingFile, ReplacementKeepsPermissionsAndLinks) {
  test::TempDir dir;
  WriteText(dir.file("private.pdz"), "old");
  ASSERT_EQ(::chmod(dir.file("private.pdz").c_str(), 0600), 0);
  WriteText(dir.file("real.pdz"), "old");
  fs::create_symlink("real.pdz", dir.file("link.pdz"));

  for (const char* name : {"private.pdz", "link.pdz"}) {
    std::uint32_t err = 99;
    ReplacingFile writer = ReplacingFile::Create(dir.file(name), err);
    ASSERT_EQ(err, 0u) << name;
    ASSERT_EQ(writer.Output().Write("new", 3), 0u);
    ASSERT_EQ(writer.Commit(), 0u) << name;
  }
  struct stat info {};
  ASSERT_EQ(::stat(dir.file("private.pdz").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(Contents(dir.file("private.pdz")), "new");
  // The link still stands and the file it points at took the new contents.
  EXPECT_TRUE(fs::is_symlink(dir.file("link.pdz")));
  EXPECT_EQ(Contents(dir.file("real.pdz")), "new");
}

TEST(ReplacingFile, WriteProtectedTargetIsRefused) {
  test::TempDir dir;
  WriteText(dir.file("locked.pdz"), "old");
  ASSERT_EQ(::chmod(dir.file("locked.pdz").c_str(), 0444), 0);
  // 0: refused with the access code and closed; 1: a writer opened; 2: refused with another code.
  const int result = AsUnprivileged(dir.path(), [&] {
    std::uint32_t err = 0;
    ReplacingFile writer = ReplacingFile::Create(dir.file("locked.pdz"), err);
    if (writer.IsOpen()) return 1;
    return err == kErrorAccessDenied ? 0 : 2;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Contents(dir.file("locked.pdz")), "old");
}

TEST(ReplacingFile, WriterDroppedWithoutCommitLeavesTheOldFile) {
  test::TempDir dir;
  WriteText(dir.file("spectrum.pdz"), "good file");
  std::uint32_t err = 0;
  {
    ReplacingFile writer = ReplacingFile::Create(dir.file("spectrum.pdz"), err);
    ASSERT_EQ(err, 0u);
    writer.Output().Write("half", 4);
    FailWritesAfter(0);
    EXPECT_EQ(writer.Output().Write("rest", 4), kErrorDiskFull);
    ResetWriteFailures();
  }
  EXPECT_EQ(GetLastError(), kErrorDiskFull) << "the clean-up keeps the failed write's code";
  EXPECT_EQ(Contents(dir.file("spectrum.pdz")), "good file");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"spectrum.pdz"});

  ReplacingFile abandoned = ReplacingFile::Create(dir.file("spectrum.pdz"), err);
  abandoned.Output().Write("half", 4);
  abandoned.Abandon();
  EXPECT_FALSE(abandoned.IsOpen());
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"spectrum.pdz"});
}

// Stamps a file an hour back, as one an earlier run of a program left.
void Backdate(const std::string& path) {
  const timespec hourAgo{std::time(nullptr) - 3600, 0};
  const timespec times[2] = {hourAgo, hourAgo};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A program killed at the rename leaves its complete temporary file; the first save into that
// folder removes it and the leftovers of every other target there, and nothing that is not exactly
// such a leftover.
TEST(ReplacingFile, FirstSaveIntoAFolderRemovesOnlyLeftovers) {
  test::TempDir dir;
  WriteText(dir.file("alloy.pdz"), "old");
  struct Entry {
    const char* name;
    bool removed;
    bool fresh = false;  // written since this program started
  };
  // clang-format off
  const Entry kEntries[] = {
      {".alloy.pdz.tmpAb3xY9", true},   {".alloy.pdz.tmpzzzzzz", true},  {".other.pdz.tmpAb3xY9", true},
      {".Alloy.pdz.tmpAb3xY9", true},   {"..tmp.tmp012345", true},
      {".alloy.pdz.tmpFresh1", false, true},
      {".tmpAb3xY9", false},            {".alloy.pdz.tmp", false},       {".alloy.pdz.tmpAb3xY", false},
      {".alloy.pdz.tmpAb3xY9Z", false}, {".alloy.pdz.tmpAb-xY9", false}, {"alloy.pdz.tmpAb3xY9", false},
      {".alloy.pdz.tmpAb3xY9.pdz", false}, {".alloy.pdz.TMPAb3xY9", false}, {".alloy.pdzXtmpAb3xY9", false},
  };
  // clang-format on
  for (const Entry& e : kEntries) {
    WriteText(dir.file(e.name), "leftover");
    if (!e.fresh) Backdate(dir.file(e.name));
  }
  // Not regular files: a folder and a link of the pattern stay too.
  fs::create_directory(dir.file(".alloy.pdz.tmpFolder"));
  fs::create_symlink("alloy.pdz", dir.file(".alloy.pdz.tmpLinkTo"));
  Backdate(dir.file(".alloy.pdz.tmpFolder"));
  Backdate(dir.file(".alloy.pdz.tmpLinkTo"));

  std::uint32_t err = 99;
  ReplacingFile writer = ReplacingFile::Create(dir.file("alloy.pdz"), err);
  ASSERT_EQ(err, 0u);
  for (const Entry& e : kEntries) EXPECT_EQ(fs::exists(dir.file(e.name)), !e.removed) << e.name;
  EXPECT_TRUE(fs::is_directory(dir.file(".alloy.pdz.tmpFolder")));
  EXPECT_TRUE(fs::is_symlink(dir.file(".alloy.pdz.tmpLinkTo")));
  EXPECT_EQ(Contents(dir.file("alloy.pdz")), "old") << "the target itself is kept until the rename";

  // Later saves into the folder read it no more.
  WriteText(dir.file(".alloy.pdz.tmpLater1"), "leftover");
  Backdate(dir.file(".alloy.pdz.tmpLater1"));
  // A second save of the same target in this program leaves the first one's file alone.
  ReplacingFile second = ReplacingFile::Create(dir.file("alloy.pdz"), err);
  ASSERT_EQ(err, 0u);
  EXPECT_TRUE(fs::exists(dir.file(".alloy.pdz.tmpLater1")));
  ASSERT_EQ(writer.Output().Write("first", 5), 0u);
  ASSERT_EQ(second.Output().Write("second", 6), 0u);
  EXPECT_EQ(writer.Commit(), 0u);
  EXPECT_EQ(second.Commit(), 0u);
  EXPECT_EQ(Contents(dir.file("alloy.pdz")), "second");
}

// Runs `save` in a child process; answers its id, with `ready` closed once the child's writer is
// open. The child ends at the first byte or the end of `go`.
pid_t SaveInChild(const std::function<int(int go)>& save, int& ready) {
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    ::_exit(save(ends[1]));
  }
  ::close(ends[1]);
  ready = ends[0];
  return child;
}

// A temporary file a running save holds is never taken for a leftover, whether that save runs in
// another process or in this one; one of a killed save is.
TEST(ReplacingFile, SweepLeavesTemporariesOfRunningSaves) {
  test::TempDir dir;
  const std::string target = dir.file("alloy.pdz");
  WriteText(target, "old");
  int toChild[2];
  ASSERT_EQ(::pipe(toChild), 0);
  // 0: the child's writer committed after the parent's save.
  auto childSave = [&](bool killed) {
    return [&, killed](int readyEnd) {
      ::close(toChild[1]);
      std::uint32_t err = 0;
      ReplacingFile writer = ReplacingFile::Create(target, err);
      if (!writer.IsOpen() || writer.Output().Write(killed ? "killed" : "child", killed ? 6 : 5) != 0) return 1;
      // As old as a leftover of an earlier program: only its lock keeps it.
      const timespec hourAgo{std::time(nullptr) - 3600, 0};
      const timespec times[2] = {hourAgo, hourAgo};
      if (::futimens(writer.Output().Descriptor(), times) != 0) return 2;
      if (killed) ::raise(SIGKILL);
      ::close(readyEnd);
      char go = 0;
      if (::read(toChild[0], &go, 1) != 1) return 3;
      return writer.Commit() == 0 ? 0 : 4;
    };
  };
  // A writer of this process whose folder is named another way, so that it is open at the first
  // save into "dir/".
  std::uint32_t err = 99;
  ReplacingFile own = ReplacingFile::Create(dir.file("./other.pdz"), err);
  ASSERT_EQ(err, 0u);
  ASSERT_EQ(own.Output().Write("own", 3), 0u);

  int ready = -1;
  const pid_t running = SaveInChild(childSave(false), ready);
  ASSERT_GT(running, 0);
  char none = 0;
  ASSERT_EQ(::read(ready, &none, 1), 0);  // the child's writer is open
  ::close(ready);
  int killedReady = -1;
  const pid_t killed = SaveInChild(childSave(true), killedReady);
  ASSERT_GT(killed, 0);
  ::close(toChild[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFSIGNALED(status));
  ::close(killedReady);
  // The temporary files by what their writers wrote so far.
  const auto byContents = [&] {
    std::vector<std::string> found;
    for (const std::string& name : Names(dir.path())) {
      if (name != "alloy.pdz") found.push_back(Contents(dir.file(name)));
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  ASSERT_EQ(byContents(), (std::vector<std::string>{"child", "killed", "own"}));
  // The own writer's file, as old as a leftover too.
  for (const std::string& name : Names(dir.path())) {
    if (name.starts_with(".other.pdz.tmp")) Backdate(dir.file(name));
  }

  ReplacingFile parent = ReplacingFile::Create(target, err);
  ASSERT_EQ(err, 0u);
  EXPECT_EQ(byContents(), (std::vector<std::string>{"", "child", "own"})) << "only the killed save's file went";

  ASSERT_EQ(parent.Output().Write("parent", 6), 0u);
  EXPECT_EQ(parent.Commit(), 0u);
  EXPECT_EQ(Contents(target), "parent");
  EXPECT_EQ(own.Commit(), 0u);
  EXPECT_EQ(Contents(dir.file("other.pdz")), "own");
  ASSERT_EQ(::write(toChild[1], "g", 1), 1);
  ::close(toChild[1]);
  ASSERT_EQ(::waitpid(running, &status, 0), running);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's commit failed: " << status;
  EXPECT_EQ(Contents(target), "child");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"alloy.pdz", "other.pdz"}));
}

TEST(ReplacingFile, MovedWriterKeepsItsTemporaryFile) {
  test::TempDir dir;
  std::uint32_t err = 0;
  ReplacingFile first = ReplacingFile::Create(dir.file("a.txt"), err);
  ReplacingFile second;
  second = std::move(first);
  first = ReplacingFile();  // the moved-from writer must not remove what it handed over
  ASSERT_EQ(second.Output().Write("moved", 5), 0u);
  ReplacingFile third(std::move(second));
  EXPECT_EQ(third.Commit(), 0u);
  EXPECT_EQ(Contents(dir.file("a.txt")), "moved");
}

TEST(ReplacingFile, NewFileFollowsTheUmask) {
  test::TempDir dir;
  ::umask(022);
  std::uint32_t err = 0;
  ReplacingFile writer = ReplacingFile::Create(dir.file("new.cfz"), err);
  ASSERT_EQ(writer.Commit(), 0u);
  struct stat info {};
  ASSERT_EQ(::stat(dir.file("new.cfz").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(ReplacingFile, CreateFailures) {
  test::TempDir dir;
  fs::create_directory(dir.file("folder"));
  const struct {
    std::string target;
    std::uint32_t code;
  } kCases[] = {
      {dir.file("missing/out.pdz"), kErrorPathNotFound},
      {dir.file("folder"), kErrorAccessDenied},
      {"", kErrorPathNotFound},
  };
  for (const auto& c : kCases) {
    std::uint32_t err = 0;
    ReplacingFile writer = ReplacingFile::Create(c.target, err);
    EXPECT_FALSE(writer.IsOpen()) << c.target;
    EXPECT_EQ(err, c.code) << c.target;
    EXPECT_EQ(GetLastError(), c.code) << c.target;
  }
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"folder"});
}

TEST(ReplacingFile, FailedRenameRemovesTheTemporaryFile) {
  test::TempDir dir;
  std::uint32_t err = 0;
  ReplacingFile writer = ReplacingFile::Create(dir.file("out.pdz"), err);
  ASSERT_EQ(err, 0u);
  writer.Output().Write("data", 4);
  // A folder takes the target's name before the commit: the rename cannot replace it.
  fs::create_directory(dir.file("out.pdz"));
  WriteText(dir.file("out.pdz/inside"), "kept");
  EXPECT_EQ(writer.Commit(), kErrorAccessDenied);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.pdz"});
  EXPECT_EQ(Contents(dir.file("out.pdz/inside")), "kept");
}

TEST(ReplacingFile, FullDiskKeepsTheOldFile) {
  test::TempDir dir;
  PrivateMount mount(dir.path().string(), "size=16k");
  if (!mount.Mounted()) GTEST_SKIP() << "no private mounts here";
  WriteText(dir.file("data.pmz"), "the good one");
  std::uint32_t err = 0;
  ReplacingFile writer = ReplacingFile::Create(dir.file("data.pmz"), err);
  ASSERT_EQ(err, 0u);
  const std::vector<char> block(64 * 1024, 'z');
  EXPECT_EQ(writer.Output().Write(block.data(), block.size()), kErrorDiskFull);
  writer.Abandon();
  EXPECT_EQ(GetLastError(), kErrorDiskFull) << "the clean-up keeps the write's code";
  EXPECT_EQ(Contents(dir.file("data.pmz")), "the good one");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"data.pmz"});
}

TEST(FileNames, ExistsAndDelete) {
  test::TempDir dir;
  WriteText(dir.file("file"), "x");
  fs::create_directory(dir.file("folder"));
  fs::create_symlink(dir.file("file"), dir.file("link"));
  fs::create_symlink(dir.file("gone"), dir.file("dangling"));

  EXPECT_TRUE(FileExists(dir.file("file")));
  EXPECT_TRUE(FileExists(dir.file("link")));
  EXPECT_FALSE(FileExists(dir.file("dangling")));
  EXPECT_FALSE(FileExists(dir.file("folder")));
  EXPECT_FALSE(FileExists(dir.file("missing")));
  EXPECT_FALSE(FileExists(""));
  EXPECT_TRUE(DirectoryExists(dir.file("folder")));
  EXPECT_FALSE(DirectoryExists(dir.file("file")));
  EXPECT_FALSE(DirectoryExists(dir.file("missing")));

  EXPECT_EQ(DeleteFile(dir.file("missing")), kErrorFileNotFound);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  EXPECT_EQ(DeleteFile(dir.file("nowhere/file")), kErrorPathNotFound);
  EXPECT_EQ(DeleteFile(dir.file("folder")), kErrorAccessDenied);
  EXPECT_EQ(DeleteFile(dir.file("file")), 0u);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_FALSE(fs::exists(dir.file("file")));
}

// ---- LineReader ----------------------------------------------------------------------------------

struct Reading {
  std::vector<std::string> lines;
  std::uint32_t error = 0;
};

Reading ReadAll(const std::string& bytes) {
  test::TempDir dir;
  test::ByteBuilder().bytes(bytes).writeTo(dir.file("text"));
  std::uint32_t err = 0;
  File file = File::OpenRead(dir.file("text"), err);
  EXPECT_EQ(err, 0u);
  LineReader reader(file);
  Reading out;
  std::string line;
  while (reader.Next(line)) out.lines.push_back(line);
  EXPECT_EQ(line, "");
  // Once ended, it stays ended.
  EXPECT_FALSE(reader.Next(line));
  out.error = reader.Error();
  return out;
}

using Lines = std::vector<std::string>;

TEST(LineReader, SplitsByTheTextFileRules) {
  const struct {
    std::string bytes;
    Lines lines;
  } kCases[] = {
      {"", {}},
      {"one\ntwo\n", {"one", "two"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\r\ntwo", {"one", "two"}},  // the last line needs no LF
      {"last\r", {"last"}},
      {"a\rb\r\rc\n", {"abc"}},         // every CR goes, not only the one before LF
      {"one\n\ntwo\n", {"one"}},        // an empty line ends the file
      {"one\r\n\r\ntwo\r\n", {"one"}},  // a line of CRs only is empty
      {"\nfirst\n", {}},
      {"\r", {}},
      {"x\n\n", {"x"}},
      {std::string("nul\0byte\n", 9), {std::string("nul\0byte", 8)}},
      {"\xe9t\xe9\n", {"\xe9t\xe9"}},  // bytes pass as they are
  };
  for (const auto& c : kCases) {
    const Reading got = ReadAll(c.bytes);
    EXPECT_EQ(got.lines, c.lines) << testing::PrintToString(c.bytes);
    EXPECT_EQ(got.error, 0u);
  }
}

TEST(LineReader, LongLinesKeepTheirFirst1023Bytes) {
  const std::string exact(1023, 'a');
  const std::string over(1024, 'b');
  std::string huge(20000, 'c');
  huge[1022] = 'X';
  huge[1023] = 'Y';  // the first byte dropped
  // CRs do not count towards the limit: they are gone before the line is measured.
  std::string withCrs;
  for (int i = 0; i < 1100; ++i) withCrs += "d\r";

  const Reading got = ReadAll(exact + "\n" + over + "\r\n" + huge + "\n" + withCrs + "\nend");
  ASSERT_EQ(got.lines.size(), 5u);
  EXPECT_EQ(got.lines[0], exact);
  EXPECT_EQ(got.lines[1], std::string(1023, 'b'));
  EXPECT_EQ(got.lines[2], std::string(1022, 'c') + "X");
  EXPECT_EQ(got.lines[3], std::string(1023, 'd'));
  EXPECT_EQ(got.lines[4], "end");
}

TEST(LineReader, LinesAcrossTheReadBlocks) {
  // Lines of every length from 1 to 60 wrap across many 8 KiB reads; a CR LF pair is split at
  // some block edge and the text must come out whole.
  std::string bytes;
  Lines expected;
  for (int round = 0; round < 20; ++round) {
    for (int length = 1; length <= 60; ++length) {
      std::string line;
      for (int i = 0; i < length; ++i) line.push_back(static_cast<char>('a' + (round + i) % 26));
      expected.push_back(line);
      bytes += line + ((length % 3 == 0) ? "\n" : "\r\n");
    }
  }
  ASSERT_GT(bytes.size(), 3u * 8192u);
  EXPECT_EQ(ReadAll(bytes).lines, expected);

  // A CR as the last byte of the first block and its LF as the first byte of the next.
  std::string edge(8191, 'e');
  edge += "\r\nnext\n";
  EXPECT_EQ(ReadAll(edge).lines, (Lines{std::string(1023, 'e'), "next"}));
}

TEST(LineReader, ReadErrorEndsWithTheCode) {
  File closed;
  LineReader reader(closed);
  std::string line = "stale";
  EXPECT_FALSE(reader.Next(line));
  EXPECT_EQ(line, "");
  EXPECT_EQ(reader.Error(), kErrorInvalidHandle);

  // A folder's descriptor reads with EISDIR.
  test::TempDir dir;
  File folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder.IsOpen());
  LineReader fromFolder(folder);
  EXPECT_FALSE(fromFolder.Next(line));
  EXPECT_EQ(fromFolder.Error(), kErrorAccessDenied);
}

}  // namespace
}  // namespace q5::win32
