#include "acquisition/order_notice.h"

#include <cstdio>
#include <string_view>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/time.h"
#include "program/main_form.h"
#include "program/version.h"

namespace q5::acq {
namespace {

std::string& NoticeText() {
  static std::string text;
  return text;
}

// Counts the changes of the standing notice, so that whoever showed one can tell whether it still
// stands without reading its words.
std::uint64_t& NoticeSerial() {
  static std::uint64_t serial = 1;
  return serial;
}

struct NoticeLog {
  std::string path;
  // The last line could not be written, and the status bar has said so.
  bool failureTold = false;
};

NoticeLog& Log() {
  static NoticeLog log;
  return log;
}

// Every line break as one blank.
std::string OneLine(const std::string& text) {
  std::string line;
  line.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    line += c == '\r' || c == '\n' ? ' ' : c;
  }
  return line;
}

std::string TimeStamp() {
  const win32::SYSTEMTIME t = win32::LocalNow();
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{t.wYear}, unsigned{t.wMonth},
                unsigned{t.wDay}, unsigned{t.wHour}, unsigned{t.wMinute}, unsigned{t.wSecond});
  return text;
}

// Keeps the newer half of a log of `size` bytes, from the first whole line on. Answers 0 or the code
// of the failing step; the log is then as it was.
std::uint32_t Log_DropOlderHalf(const std::string& path, std::uint64_t size) {
  std::uint32_t err = 0;
  win32::File in = win32::File::OpenRead(path, err);
  if (!in.IsOpen()) return err;
  std::string text(static_cast<std::size_t>(size), '\0');
  if (size > 0 && (err = in.ReadAt(0, text.data(), text.size())) != 0) return err;
  in.Close();
  const std::size_t lineEnd = text.find('\n', text.size() / 2);
  const std::string_view kept =
      lineEnd == std::string::npos ? std::string_view() : std::string_view(text).substr(lineEnd + 1);
  win32::ReplacingFile out = win32::ReplacingFile::Create(path, err);
  if (!out.IsOpen()) return err;
  if ((err = out.Output().Write(kept.data(), kept.size())) != 0) return err;
  return out.Commit();
}

// Appends one line; answers 0 or the code of the failing step.
std::uint32_t Log_Append(const std::string& path, const std::string& text) {
  const std::string line = TimeStamp() + "\t" + text + "\n";
  std::uint32_t err = 0;
  win32::File file = win32::File::OpenAppend(path, err);
  if (!file.IsOpen()) return err;
  if ((err = file.Write(line.data(), line.size())) != 0) return err;
  std::uint64_t size = 0;
  if ((err = file.Size(size)) != 0) return err;
  if ((err = file.Close()) != 0) return err;
  return size > kNoticeLogMostBytes ? Log_DropOlderHalf(path, size) : 0;
}

// What the status bar adds to a notice the log could not keep: said once, until a line is written.
std::string Log_Keep(const std::string& text) {
  NoticeLog& log = Log();
  if (log.path.empty()) return {};
  const std::uint32_t err = Log_Append(log.path, text);
  if (err == 0) {
    log.failureTold = false;
    return {};
  }
  if (log.failureTold) return {};
  log.failureTold = true;
  return " (This notice could not be kept in " + log.path + ": " + win32::SystemErrorText(err) + ")";
}

}  // namespace

void Notice_Show(const std::string& text) {
  std::string line = OneLine(text);
  const bool changed = line != NoticeText();
  if (changed) ++NoticeSerial();
  NoticeText() = std::move(line);
  std::string shown = NoticeText();
  if (changed && !shown.empty()) shown += Log_Keep(shown);
  // The first status bar shows whether or not the instrument is connected and the evaluation is
  // unlocked.
  if (core::MainForm* form = core::CurrentMainForm()) form->UpdateStatusBar1_Set(core::kNoticePanel, shown);
}

void Notice_Clear() { Notice_Show(""); }

const std::string& Notice_Text() { return NoticeText(); }

std::uint64_t Notice_Shown() { return NoticeSerial(); }

void Notice_TakeBack(std::uint64_t shown) {
  if (shown != 0 && NoticeSerial() == shown) Notice_Clear();
}

std::string FileFailure_Text(const std::string& path, std::uint32_t code) {
  return path + ": " + win32::SystemErrorText(code);
}

std::string Notice_Sentences(const std::vector<std::string>& sentences) {
  std::string text;
  for (const std::string& sentence : sentences) {
    if (sentence.empty()) continue;
    if (!text.empty()) text += " ";
    text += sentence;
  }
  return text;
}

void NoticeLog_Start(const std::string& folder) {
  Log() = {};
  Log().path = folder + "/" + core::kProgramTitle + ".log";
}

void NoticeLog_Stop() { Log() = {}; }

std::string NoticeLog_Path() { return Log().path; }

}  // namespace q5::acq
