// The real writer: libxlsxwriter writes the workbook at the path it is given, so it writes to a
// hidden name beside the target, and that file takes the target's name only when the library says
// the whole workbook was written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>

#include "platform/win32/errors.h"
#include "platform/workbook/workbook.h"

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
class PendingFile {
 public:
  ~PendingFile() {
    if (!temp.empty()) ::unlink(temp.c_str());
  }
  std::string temp;
};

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
    if (fd >= 0) {
      ::close(fd);
      pending.temp = std::move(temp);
      return win32::kErrorSuccess;
    }
    if (errno != EEXIST) return CreateFailure(temp, errno);
  }
  return win32::kErrorAccessDenied;
}

// The code for a close the library reports as failed: what the system said, else a full disk
// (the library's write and zip errors are failed writes of the file).
std::uint32_t CloseFailure(lxw_error error, int err) {
  if (error == LXW_ERROR_MEMORY_MALLOC_FAILED) return win32::kErrorNotEnoughMemory;
  if (err != 0) return ErrorFromErrno(err);
  return win32::kErrorDiskFull;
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

 private:
  std::uint32_t Write(const std::string& file) const {
    lxw_workbook* book = workbook_new(file.c_str());
    if (book == nullptr) return win32::kErrorNotEnoughMemory;
    for (const Sheet& sheet : Sheets()) {
      // A name the format does not take (too long, or with []:*?/\) leaves the sheet its default.
      lxw_worksheet* page = nullptr;
      if (workbook_validate_sheet_name(book, sheet.name.c_str()) == LXW_NO_ERROR) {
        page = workbook_add_worksheet(book, sheet.name.c_str());
      }
      if (page == nullptr) page = workbook_add_worksheet(book, nullptr);
      if (page == nullptr) break;
      for (const auto& [column, width] : sheet.widths) {
        const auto at = static_cast<lxw_col_t>(column - 1);
        worksheet_set_column(page, at, at, width, nullptr);
      }
      for (const auto& [row, cells] : sheet.rows) {
        for (const auto& [column, text] : cells) {
          worksheet_write_string(page, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(column - 1),
                                 text.c_str(), nullptr);
        }
      }
    }
    errno = 0;
    const lxw_error error = workbook_close(book);
    const int err = errno;
    if (error != LXW_NO_ERROR) return CloseFailure(error, err);
    return win32::kErrorSuccess;
  }
};

}  // namespace

std::unique_ptr<Workbook> NewXlsxWorkbook() { return std::make_unique<XlsxWorkbook>(); }

void SetXlsxRenameStep(RenameStep step) { Rename() = std::move(step); }

}  // namespace q5::workbook
