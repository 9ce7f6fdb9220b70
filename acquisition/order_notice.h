// The one place the measurement tells a person why an order or a run ended without its file: a
// refused order, a run that received no spectrum, a trigger that cannot be taken back, a port that
// left the order undone. The text stays where it is seen, whatever the window's state, until the
// next order or run replaces or clears it.
//
// Each notice is also kept in the notice log, "Q5KORU.log" in the folder the program gave
// (NoticeLog_Start), so that a reason replaced a moment later can still be read: one line per
// notice, "YYYY-MM-DD HH:MM:SS", a tab, the text, in local time by the process clock. A notice shown
// again while it stands is not logged again; clearing logs nothing. The log stays below
// kNoticeLogMostBytes: a line that takes it past drops its older half (whole lines), the rest
// rewritten through a temporary file. A line costs one open, write and close of the log, whatever
// its size. A log that cannot be written never stops what the notice is about: the first line that
// fails says so after its text in the status bar, once, until a line is written again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace q5::acq {

inline constexpr std::uint64_t kNoticeLogMostBytes = 256 * 1024;

// Shows `text` as the standing notice, on one line (each line break, CR LF, CR or LF, becomes a
// blank); an empty text clears it.
void Notice_Show(const std::string& text);
// The sentences of a notice in order, joined by blanks, the empty ones left out.
std::string Notice_Sentences(const std::vector<std::string>& sentences);
// Clears the standing notice (the next order is taken or the next run starts).
void Notice_Clear();
// Which notice stands now: it changes with every change of the text, so that the code that showed a
// notice can take it back later only while it still stands (never by comparing its words).
std::uint64_t Notice_Shown();
// Clears the notice while the one Notice_Shown answered `shown` for still stands (0: none was kept).
void Notice_TakeBack(std::uint64_t shown);
// The notice shown now ("" when none), without what the status bar adds about the log.
const std::string& Notice_Text();

// The text gCommErrorText and the notice take for a file the housekeeping tick could not handle (an
// order file, the exit marker): its path and the system's text for the Win32 code.
std::string FileFailure_Text(const std::string& path, std::uint32_t code);

// From now on the notices are logged in `folder` (the program folder; no trailing "/").
void NoticeLog_Start(const std::string& folder);
// No more logging (a process that goes on after the program: tests).
void NoticeLog_Stop();
// The log's path ("" while nothing is logged).
std::string NoticeLog_Path();

}  // namespace q5::acq
