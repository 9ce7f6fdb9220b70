// Files with Win32 error results. Every function answers 0 or the Win32 code of the failing step
// and leaves that code as the thread's last error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win32/api.h"
#include "platform/win32/time.h"

namespace q5::win32 {

// An open file; closes itself. Not copyable.
class Q5_WIN32_API File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // An existing file for reading. err: 2 missing file, 3 missing or non-folder directory
  // component, 5 no access or a folder, 206 name too long, 4 too many open files.
  static File OpenRead(const std::string& path, std::uint32_t& err);
  // A new or emptied file for reading and writing (mode 0666 less umask); err as OpenRead plus 19
  // read-only file system and 112 disk full.
  static File CreateAlways(const std::string& path, std::uint32_t& err);
  // A regular file, made when missing, every write of which goes to its end; err as CreateAlways, and
  // 5 for a name that is no regular file.
  static File OpenAppend(const std::string& path, std::uint32_t& err);

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

  // Reads exactly n > 0 bytes at offset: 6 without an open file, 38 when fewer bytes are there.
  std::uint32_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n);
  // Reads up to n bytes from the current position; got tells how many.
  std::uint32_t Read(void* buffer, std::size_t n, std::size_t& got);
  // Absolute position.
  std::uint32_t Seek(std::uint64_t offset);
  std::uint32_t Position(std::uint64_t& offset) const;
  std::uint32_t Size(std::uint64_t& size) const;
  // Writes all n bytes; a short write answers 112.
  std::uint32_t Write(const void* buffer, std::size_t n);
  // Closes; answers what the close reported (a delayed write error shows here).
  std::uint32_t Close();
  // Birth time of the file in UTC fields (no time-zone conversion), or its modification time when
  // the file system keeps no birth time.
  std::uint32_t CreationTimeUtc(SYSTEMTIME& time) const;

 private:
  int fd_ = -1;
};

// Writes a file that replaces another only when it is complete: the bytes go to a temporary file in
// the target's folder, and Commit renames it over the target. A writer destroyed without Commit
// removes its temporary file, so the old file stays as it was. The temporary file is named "." + the
// target's name + ".tmp" + six letters or digits, and its writer holds an exclusive advisory lock
// (flock) on it from just after it is created until it is renamed or removed; a new file whose name a
// sweep (below) took before the lock is passed over for another name.
//
// A program stopped before the rename (killed) leaves its temporary file. The first Create into a
// folder in this process's life (folders told apart by the name the save gives them, after a link
// to the target is followed) reads that folder once and removes every leftover in it: a regular
// file whose name has exactly that pattern (for any target), last modified more than two seconds
// before this program loaded its file layer, not held by a writer of this process, and whose lock
// this sweep takes without waiting (so no writer of any process holds it); the sweep keeps that
// lock until the name is gone. A file it cannot open, or on a file system without such locks, stays.
// Later saves into that folder read no folder: the cost of Create and Commit does not grow with the
// files beside the target. A leftover of a program killed while this one runs goes at the next
// program's first save into that folder. Another program's file of the same pattern that it neither
// locks nor touched since this program started is taken for a leftover too.
class Q5_WIN32_API ReplacingFile {
 public:
  ReplacingFile() = default;
  ReplacingFile(ReplacingFile&& other) noexcept;
  ReplacingFile& operator=(ReplacingFile&& other) noexcept;
  ~ReplacingFile();

  // err as File::CreateAlways for the target's folder and name.
  static ReplacingFile Create(const std::string& target, std::uint32_t& err);

  File& Output() { return file_; }
  bool IsOpen() const { return file_.IsOpen(); }
  // Closes and renames over the target. On failure the temporary file is removed and the
  // target untouched.
  std::uint32_t Commit();
  // Drops the temporary file; the thread's last error stays as the failing step left it.
  void Abandon();

 private:
  File file_;
  File holder_;  // a second descriptor of the temporary file: holds its lock through the rename
  std::string target_;
  std::string temp_;
};

// Reads text lines by the rules of the system's text files: LF ends a line, every CR is dropped, a
// line keeps at most 1023 bytes (the rest of that physical line is dropped), and an empty line ends
// the file.
class Q5_WIN32_API LineReader {
 public:
  explicit LineReader(File& file) : file_(file) {}
  // False at the end of the file, at an empty line, or on a read error (see Error()).
  bool Next(std::string& line);
  std::uint32_t Error() const { return error_; }

  static constexpr std::size_t kMaxLineBytes = 1023;

 private:
  bool Fill();

  File& file_;
  char buffer_[8192];
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  bool ended_ = false;
  std::uint32_t error_ = 0;
};

Q5_WIN32_API bool FileExists(const std::string& path);       // a regular file (or a link to one)
Q5_WIN32_API bool DirectoryExists(const std::string& path);  // a folder
// Removes a file; answers the Win32 code of the failure.
Q5_WIN32_API std::uint32_t DeleteFile(const std::string& path);

// Tests: the next `successes` calls of File::Write succeed, every later one answers 112 (disk full)
// and writes nothing, until Reset. Reaches every writer built on File, the libraries' included.
Q5_WIN32_API void FailWritesAfter(int successes);
Q5_WIN32_API void ResetWriteFailures();

}  // namespace q5::win32
