#include "platform/win32/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <string_view>
#include <utility>

#include "platform/win32/errors.h"

namespace q5::win32 {

namespace {

// Leaves the code as the thread's last error and answers it.
std::uint32_t Answer(std::uint32_t code) {
  SetLastError(code);
  return code;
}

std::uint32_t AnswerErrno(int err) { return Answer(ErrorFromErrno(err)); }

// The folder a path names its file in ("." for a bare name); trailing "/" belong to the name.
std::string ParentFolder(const std::string& path) {
  const std::size_t nameEnd = path.find_last_not_of('/');
  if (nameEnd == std::string::npos) return "/";
  const std::size_t slash = path.rfind('/', nameEnd);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Writes still allowed before injected failures start; negative: no injection.
std::atomic<long long> gWritesLeft{-1};

// True when this write is to fail; counts it against the allowance otherwise.
bool InjectedWriteFailureDue() {
  long long left = gWritesLeft.load();
  while (left > 0) {
    if (gWritesLeft.compare_exchange_weak(left, left - 1)) return false;
  }
  return left == 0;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The Win32 code for a failed open or create of `path`: a missing name is "file not found" only
// when its folder is there, else "path not found".
std::uint32_t OpenFailure(const std::string& path, int err) {
  if (err == ENOENT) return IsFolder(ParentFolder(path)) ? kErrorFileNotFound : kErrorPathNotFound;
  return ErrorFromErrno(err);
}

// regular, when given, tells whether the file opened is a regular file.
File OpenChecked(const std::string& path, int flags, std::uint32_t& err, bool* regular = nullptr) {
  if (path.empty()) {
    err = Answer(kErrorPathNotFound);
    return File();
  }
  int fd = -1;
  do { fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666); } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // errno stays as open left it: callers retry on EEXIST.
    const int saved = errno;
    err = Answer(OpenFailure(path, saved));
    errno = saved;
    return File();
  }
  File file(fd);
  // A folder opens for reading on Linux; the system expects "access denied" for it.
  struct stat info {};
  if (::fstat(fd, &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      err = Answer(kErrorAccessDenied);
      return File();
    }
    if (regular != nullptr) *regular = S_ISREG(info.st_mode);
  }
  err = Answer(kErrorSuccess);
  return file;
}

}  // namespace

// ---- File -----------------------------------------------------------------------------------------

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

File File::OpenRead(const std::string& path, std::uint32_t& err) {
  // Non-blocking only for the open, so that a FIFO without a writer cannot hang it.
  bool regular = false;
  File file = OpenChecked(path, O_RDONLY | O_NONBLOCK, err, &regular);
  // Regular files ignore the flag; only other kinds need it cleared.
  if (file.IsOpen() && !regular) {
    const int flags = ::fcntl(file.fd_, F_GETFL);
    if (flags >= 0) ::fcntl(file.fd_, F_SETFL, flags & ~O_NONBLOCK);
  }
  return file;
}

File File::CreateAlways(const std::string& path, std::uint32_t& err) {
  return OpenChecked(path, O_RDWR | O_CREAT | O_TRUNC, err);
}

File File::OpenAppend(const std::string& path, std::uint32_t& err) {
  // Non-blocking for the open: a FIFO of that name without a reader must not hang it.
  bool regular = false;
  File file = OpenChecked(path, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK, err, &regular);
  if (file.IsOpen() && !regular) {
    err = Answer(kErrorAccessDenied);
    return File();
  }
  return file;
}

std::uint32_t File::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) {
  if (fd_ < 0) return Answer(kErrorInvalidHandle);
  if (buffer == nullptr || n == 0) return Answer(kErrorInvalidParameter);
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return Answer(kErrorHandleEof);
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return AnswerErrno(errno);
    }
    if (got == 0) return Answer(kErrorHandleEof);
    done += static_cast<std::size_t>(got);
  }
  return Answer(kErrorSuccess);
}

std::uint32_t File::Read(void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  if (fd_ < 0) return Answer(kErrorInvalidHandle);
  if (n == 0) return Answer(kErrorSuccess);
  if (buffer == nullptr) return Answer(kErrorInvalidParameter);
  // One read: a regular file delivers all it has, and a pipe or device answers with what is there
  // now instead of waiting for the whole buffer. No bytes and no error is the end of the file.
  ssize_t r = -1;
  do { r = ::read(fd_, buffer, n); } while (r < 0 && errno == EINTR);
  if (r < 0) return AnswerErrno(errno);
  got = static_cast<std::size_t>(r);
  return Answer(kErrorSuccess);
}

std::uint32_t File::Seek(std::uint64_t offset) {
  if (fd_ < 0) return Answer(kErrorInvalidHandle);
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return Answer(kErrorInvalidParameter);
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return AnswerErrno(errno);
  return Answer(kErrorSuccess);
}

std::uint32_t File::Position(std::uint64_t& offset) const {
  offset = 0;
  if (fd_ < 0) return Answer(kErrorInvalidHandle);
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return AnswerErrno(errno);
  offset = static_cast<std::uint64_t>(at);
  return Answer(kErrorSuccess);
}

std::uint32_t File::Size(std::uint64_t& size) const {
  size = 0;
  if (fd_ < 0) return Answer(kErrorInvalidHandle);
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return AnswerErrno(errno);
  size = static_cast<std::uint64_t>(info.st_size);
  return Answer(kErrorSuccess);
}

std::uint32_t File::Write(const void* buffer, std::size_t n) {
  if (fd_ < 0) return Answer(kErrorInvalidHandle);
  if (n == 0) return Answer(kErrorSuccess);
  if (buffer == nullptr) return Answer(kErrorInvalidParameter);
  if (InjectedWriteFailureDue()) return Answer(kErrorDiskFull);
  const auto* in = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t put = ::write(fd_, in + done, n - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return AnswerErrno(errno);
    }
    // No progress and no error: the device takes no more.
    if (put == 0) return Answer(kErrorDiskFull);
    done += static_cast<std::size_t>(put);
  }
  return Answer(kErrorSuccess);
}

std::uint32_t File::Close() {
  if (fd_ < 0) return Answer(kErrorInvalidHandle);
  const int fd = std::exchange(fd_, -1);
  // The descriptor is gone after close whatever it answers; EINTR is no failure of the data.
  if (::close(fd) != 0 && errno != EINTR) return AnswerErrno(errno);
  return Answer(kErrorSuccess);
}

std::uint32_t File::CreationTimeUtc(SYSTEMTIME& time) const {
  time = SYSTEMTIME{};
  if (fd_ < 0) return Answer(kErrorInvalidHandle);
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;
  struct statx info {};
  if (::statx(fd_, "", AT_EMPTY_PATH, STATX_BTIME | STATX_MTIME, &info) == 0) {
    const statx_timestamp& stamp = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    seconds = stamp.tv_sec;
    nanos = stamp.tv_nsec;
  } else {
    struct stat plain {};
    if (::fstat(fd_, &plain) != 0) return AnswerErrno(errno);
    seconds = plain.st_mtim.tv_sec;
    nanos = static_cast<std::uint32_t>(plain.st_mtim.tv_nsec);
  }
  // The clock's time points reach about 292 years either side of 1970; a stamp beyond is no date the
  // system can show.
  constexpr std::int64_t kMaxSeconds = 9'000'000'000;
  if (seconds > kMaxSeconds || seconds < -kMaxSeconds) return Answer(kErrorInvalidParameter);
  const auto when =
      std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos)));
  time = ToSystemTime(when, false);
  return Answer(kErrorSuccess);
}

// ---- ReplacingFile --------------------------------------------------------------------------------

namespace {

// The temporary file's name: "." + the target's name + ".tmp" + this many letters of kTempLetters.
constexpr char kTempLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kTempSuffixLetters = 6;
constexpr std::string_view kTempMark = ".tmp";

std::string TempPrefix(const std::string& name) { return "." + name + std::string(kTempMark); }

// The temporary files this process's writers hold open now, and the folders this process has
// looked for leftovers in. Never destroyed, so that a save made while the process ends still
// finds them.
struct OpenTemps {
  std::mutex lock;
  std::set<std::string> paths;
  std::set<std::string> sweptFolders;
};

OpenTemps& Temps() {
  static auto* temps = new OpenTemps;
  return *temps;
}

// False when another writer of this process holds that name already.
bool TempOpened(const std::string& temp) {
  std::lock_guard lock(Temps().lock);
  return Temps().paths.insert(temp).second;
}

void TempClosed(const std::string& temp) {
  std::lock_guard lock(Temps().lock);
  Temps().paths.erase(temp);
}

bool TempHeldOpen(const std::string& temp) {
  std::lock_guard lock(Temps().lock);
  return Temps().paths.count(temp) != 0;
}

// True the first time a folder is named, false ever after.
bool FirstLookInFolder(const std::string& folder) {
  std::lock_guard lock(Temps().lock);
  return Temps().sweptFolders.insert(folder).second;
}

// When this program loaded its file layer, less a margin for file systems that stamp from a coarse
// clock a tick behind the fine one.
const std::int64_t kLoadedAtSeconds = [] {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) - 2;
}();

// Whether a name is one Create makes for some target: "." + a name + ".tmp" + six of kTempLetters.
bool IsTempName(std::string_view name) {
  constexpr std::size_t kTail = kTempMark.size() + kTempSuffixLetters;
  if (name.size() < 2 + kTail || name.front() != '.') return false;
  if (name.substr(name.size() - kTail, kTempMark.size()) != kTempMark) return false;
  const std::string_view letters(kTempLetters, sizeof kTempLetters - 1);
  const std::string_view suffix = name.substr(name.size() - kTempSuffixLetters);
  return std::all_of(suffix.begin(), suffix.end(), [&](char c) { return letters.find(c) != std::string_view::npos; });
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `name` in the folder of `dirFd` still names the file open as `fd`.
bool NameStillOpen(int dirFd, const char* name, int fd) {
  struct stat named {
  }, held{};
  return ::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0 && SameFile(named, held);
}

// Removes one candidate leftover when no writer holds it (see ReplacingFile). The lock taken here is
// kept until the name is gone, so a writer that locks its new file after this point finds its name
// gone and picks another.
void RemoveIfLeftover(const std::string& folder, int dirFd, const char* name) {
  struct stat info {};
  if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return;
  if (info.st_mtim.tv_sec >= kLoadedAtSeconds || TempHeldOpen(folder + name)) return;
  // A file kept from reading by its permissions still takes a lock through a descriptor for writing.
  const int flags = O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  int fd = ::openat(dirFd, name, O_RDONLY | flags);
  if (fd < 0 && errno == EACCES) fd = ::openat(dirFd, name, O_WRONLY | flags);
  if (fd < 0) return;
  struct stat held {};
  if (::fstat(fd, &held) == 0 && SameFile(held, info) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      NameStillOpen(dirFd, name, fd)) {
    ::unlinkat(dirFd, name, 0);
  }
  ::close(fd);
}

// Looks once in this process's life through a folder for the temporary files that a program
// stopped before its rename (killed) left there, and removes them. Nothing else is touched; a file
// that cannot be removed stays, and the save goes on.
void RemoveLeftoverTemps(const std::string& folder) {
  if (!FirstLookInFolder(folder)) return;
  const int saved = errno;
  if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
      if (IsTempName(entry->d_name)) RemoveIfLeftover(folder, ::dirfd(dir), entry->d_name);
    }
    ::closedir(dir);
  }
  errno = saved;
}

// A second descriptor of a new temporary file that holds its lock, or an error code. Answers 0 with
// no descriptor when a sweep took the file first (its name is gone or going): the caller picks
// another name.
std::uint32_t LockNewTemp(const File& file, const std::string& temp, File& holder) {
  const int fd = ::fcntl(file.Descriptor(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return ErrorFromErrno(errno);
  holder = File(fd);
  // A file system without locks (ENOLCK and the like) lets no sweep take the file either.
  const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  if (taken || !NameStillOpen(AT_FDCWD, temp.c_str(), fd)) holder = File();
  return kErrorSuccess;
}

}  // namespace

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : file_(std::move(other.file_)),
      holder_(std::move(other.holder_)),
      target_(std::move(other.target_)),
      temp_(std::move(other.temp_)) {
  other.target_.clear();
  other.temp_.clear();
}

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept {
  if (this != &other) {
    Abandon();
    file_ = std::move(other.file_);
    holder_ = std::move(other.holder_);
    target_ = std::exchange(other.target_, {});
    temp_ = std::exchange(other.temp_, {});
  }
  return *this;
}

ReplacingFile::~ReplacingFile() { Abandon(); }

ReplacingFile ReplacingFile::Create(const std::string& target, std::uint32_t& err) {
  ReplacingFile out;
  if (target.empty() || target.back() == '/') {
    err = Answer(target.empty() ? kErrorPathNotFound : kErrorInvalidParameter);
    return out;
  }
  // A link is replaced where it points, so the link itself stays.
  std::string path = target;
  struct stat existing {};
  bool exists = ::lstat(target.c_str(), &existing) == 0;
  if (exists && S_ISLNK(existing.st_mode)) {
    if (char* resolved = ::realpath(target.c_str(), nullptr)) {
      path = resolved;
      std::free(resolved);
    }
    exists = ::stat(path.c_str(), &existing) == 0;
  }
  // A folder standing where the file goes (or where its link points) would only fail at the
  // rename; refuse it now.
  if (exists && S_ISDIR(existing.st_mode)) {
    err = Answer(kErrorAccessDenied);
    return out;
  }
  // Creating a file anew over one that may not be written is refused, as the system refuses it; the
  // replacement keeps the old file's permissions and owner.
  if (exists && ::access(path.c_str(), W_OK) != 0) {
    err = Answer(ErrorFromErrno(errno));
    return out;
  }
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  RemoveLeftoverTemps(folder);
  // A hidden name beside the target. O_EXCL with mode 0666 lets the umask apply as for any new file.
  // One generator per thread: seeding one from the system for every file costs more than the
  // name is worth.
  thread_local std::minstd_rand pick(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = folder + TempPrefix(name);
    for (std::size_t i = 0; i < kTempSuffixLetters; ++i)
      temp.push_back(kTempLetters[pick() % (sizeof kTempLetters - 1)]);
    // Held before it exists, so that no other save of this process takes it for a leftover; a name
    // another save holds is passed over.
    if (!TempOpened(temp)) continue;
    File file = OpenChecked(temp, O_RDWR | O_CREAT | O_EXCL, err);
    if (!file.IsOpen()) {
      const int failure = errno;
      TempClosed(temp);
      if (failure == EEXIST) continue;
      errno = failure;
      return out;
    }
    File holder;
    if (const std::uint32_t code = LockNewTemp(file, temp, holder); code != kErrorSuccess) {
      ::unlink(temp.c_str());
      TempClosed(temp);
      err = Answer(code);
      return out;
    }
    if (!holder.IsOpen()) {
      // Another program's sweep holds it and removes it.
      TempClosed(temp);
      continue;
    }
    if (exists && S_ISREG(existing.st_mode)) {
      const int fd = file.Descriptor();
      // A file we may not give away stays ours; its permissions are kept either way.
      if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) errno = 0;
      if (::fchmod(fd, existing.st_mode & 07777) != 0) errno = 0;
    }
    out.file_ = std::move(file);
    out.holder_ = std::move(holder);
    out.target_ = path;
    out.temp_ = std::move(temp);
    err = Answer(kErrorSuccess);
    return out;
  }
  err = Answer(kErrorAccessDenied);
  return out;
}

std::uint32_t ReplacingFile::Commit() {
  if (!file_.IsOpen() || temp_.empty()) return Answer(kErrorInvalidHandle);
  // No flush to the disk before the rename: the new file is complete before it takes the target's
  // name, which is what keeps a good file from a failed write; a flush would triple the cost of
  // every save and guards only against a power cut in the seconds after it. The holder keeps the
  // lock through the rename, so no other program's sweep takes the file in between.
  std::uint32_t code = file_.Close();
  if (code == kErrorSuccess && ::rename(temp_.c_str(), target_.c_str()) != 0) code = ErrorFromErrno(errno);
  if (code != kErrorSuccess) {
    Abandon();
    return Answer(code);
  }
  holder_.Close();
  TempClosed(temp_);
  temp_.clear();
  target_.clear();
  return Answer(kErrorSuccess);
}

void ReplacingFile::Abandon() {
  // A writer abandoned after a failed step leaves that step's code as the last error: the clean-up's
  // own close would otherwise answer "success" over a full disk.
  const std::uint32_t firstError = GetLastError();
  const int saved = errno;
  if (file_.IsOpen()) file_.Close();
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    TempClosed(temp_);
  }
  // The lock goes only with the name.
  if (holder_.IsOpen()) holder_.Close();
  errno = saved;
  SetLastError(firstError);
  temp_.clear();
  target_.clear();
}

// ---- LineReader -----------------------------------------------------------------------------------

bool LineReader::Fill() {
  if (eof_) return false;
  std::size_t got = 0;
  const std::uint32_t code = file_.Read(buffer_, sizeof buffer_, got);
  if (code != kErrorSuccess) {
    error_ = code;
    return false;
  }
  if (got == 0) {
    eof_ = true;
    return false;
  }
  pos_ = 0;
  end_ = got;
  return true;
}

bool LineReader::Next(std::string& line) {
  line.clear();
  if (ended_) return false;
  for (;;) {
    if (pos_ == end_ && !Fill()) {
      ended_ = true;
      // The last line may lack its LF; an error loses the line being read.
      return error_ == kErrorSuccess && !line.empty();
    }
    const char* begin = buffer_ + pos_;
    const char* stop = static_cast<const char*>(std::memchr(begin, '\n', end_ - pos_));
    const std::size_t span = stop == nullptr ? end_ - pos_ : static_cast<std::size_t>(stop - begin);
    for (std::size_t i = 0; i < span; ++i) {
      if (begin[i] != '\r' && line.size() < kMaxLineBytes) line.push_back(begin[i]);
    }
    pos_ += span;
    if (stop != nullptr) {
      ++pos_;
      // An empty line ends the file for every reader of the system's text files.
      if (line.empty()) {
        ended_ = true;
        return false;
      }
      return true;
    }
  }
}

// ---- Names ----------------------------------------------------------------------------------------

bool FileExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DirectoryExists(const std::string& path) { return !path.empty() && IsFolder(path); }

void FailWritesAfter(int successes) { gWritesLeft.store(successes < 0 ? 0 : successes); }

void ResetWriteFailures() { gWritesLeft.store(-1); }

std::uint32_t DeleteFile(const std::string& path) {
  if (path.empty()) return Answer(kErrorPathNotFound);
  if (::unlink(path.c_str()) != 0) return Answer(OpenFailure(path, errno));
  return Answer(kErrorSuccess);
}

}  // namespace q5::win32
