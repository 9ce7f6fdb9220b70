// The real writer: the writer module writes the workbook at the path it is given, so it writes to a
// hidden name beside the target, and that file takes the target's name only when the module says the
// whole workbook was written.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/system.h"
#include "platform/workbook/workbook.h"
#include "platform/workbook/xlsx_writer.h"

namespace q5::workbook {

namespace {

using win32::ErrorFromErrno;

RenameStep& Rename() {
  static RenameStep step;
  return step;
}

int RenameFile(const char* from, const char* to) { return Rename() ? Rename()(from, to) : ::rename(from, to); }

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The Win32 code of a failed create: a missing name is a missing folder.
std::uint32_t CreateFailure(const std::string& path, int err) {
  if (err == ENOENT) return IsFolder(FolderOf(path)) ? win32::kErrorFileNotFound : win32::kErrorPathNotFound;
  return ErrorFromErrno(err);
}

// The hidden file a workbook is written into; it goes with this unless its name was taken back.
// Its descriptor holds an advisory lock from just after the create until the file is renamed or
// removed, as win32::ReplacingFile's temporary files do: the first save of a program into a folder
// removes the files of this pattern that no running save holds (leftovers of killed saves). The
// writer module rewrites the file in place by its name, so the lock stays on it.
class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() {
    if (!temp.empty()) ::unlink(temp.c_str());
    if (fd >= 0) ::close(fd);
  }
  std::string temp;
  int fd = -1;
};

// Whether the file open as `fd` is locked for this writer (where the file system has locks) and
// still has the name `temp`: a sweep of another program may have taken it in the moment between
// its create and its lock.
bool LockedUnderItsName(int fd, const std::string& temp) {
  struct stat open {};
  struct stat named {};
  // A file system without locks (ENOLCK and the like) lets no sweep take the file either.
  const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  return !taken && ::fstat(fd, &open) == 0 && ::lstat(temp.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// Reserves a new hidden name beside `target`; answers 0 or the Win32 code of the failure.
std::uint32_t ReserveTemp(const std::string& target, PendingFile& pending) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::minstd_rand pick(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = folder + "." + name + ".tmp";
    for (int i = 0; i < 6; ++i) temp.push_back(kLetters[pick() % (sizeof kLetters - 1)]);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno != EEXIST) return CreateFailure(temp, errno);
      continue;
    }
    if (!LockedUnderItsName(fd, temp)) {
      // The sweep that holds or took it removes it.
      ::close(fd);
      continue;
    }
    pending.fd = fd;
    pending.temp = std::move(temp);
    return win32::kErrorSuccess;
  }
  return win32::kErrorAccessDenied;
}

// The writer module's entry, loaded on the first call; null when the module or the library it needs
// is missing, and then workbooks are not available.
XlsxWriteEntry WriterModule() {
  static const XlsxWriteEntry entry = []() -> XlsxWriteEntry {
    const std::string path = win32::ProgramFolder() + "/" + kXlsxWriterModule;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    return reinterpret_cast<XlsxWriteEntry>(::dlsym(handle, kXlsxWriterEntry));
  }();
  return entry;
}

class XlsxWorkbook final : public Workbook {
 public:
  std::uint32_t SaveAs(const std::string& path) override {
    if (Closed()) return win32::kErrorInvalidHandle;
    if (path.empty()) return win32::kErrorPathNotFound;
    if (path.back() == '/' || IsFolder(path)) return win32::kErrorAccessDenied;
    // A link is replaced where it points, so the link stays.
    std::string target = path;
    struct stat existing {};
    bool exists = ::lstat(path.c_str(), &existing) == 0;
    if (exists && S_ISLNK(existing.st_mode)) {
      if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
      }
      exists = ::stat(target.c_str(), &existing) == 0;
    }
    if (exists && ::access(target.c_str(), W_OK) != 0) return ErrorFromErrno(errno);

    PendingFile pending;
    if (const std::uint32_t code = ReserveTemp(target, pending); code != win32::kErrorSuccess) return code;
    if (const std::uint32_t code = Write(pending.temp); code != win32::kErrorSuccess) return code;
    if (exists && S_ISREG(existing.st_mode)) {
      // The workbook that replaces a file keeps its permissions.
      if (::chmod(pending.temp.c_str(), existing.st_mode & 07777) != 0) errno = 0;
    }
    if (RenameFile(pending.temp.c_str(), target.c_str()) != 0) return ErrorFromErrno(errno);
    pending.temp.clear();
    return win32::kErrorSuccess;
  }

  explicit XlsxWorkbook(XlsxWriteEntry write) : write_(write) {}

 private:
  std::uint32_t Write(const std::string& file) const {
    const std::vector<Sheet>& sheets = Sheets();
    return write_(sheets.data(), sheets.size(), file.c_str());
  }

  XlsxWriteEntry write_;
};

}  // namespace

std::unique_ptr<Workbook> NewXlsxWorkbook() {
  const XlsxWriteEntry write = WriterModule();
  if (write == nullptr) return nullptr;
  return std::make_unique<XlsxWorkbook>(write);
}

void SetXlsxRenameStep(RenameStep step) { Rename() = std::move(step); }

}  // namespace q5::workbook
