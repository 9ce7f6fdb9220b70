// How deep window events run inside other work. DoEvents, and a modal box's own loop, each add a
// level while the events they let through run, so work that notes the level it began at can tell
// what it does itself from what the events run inside its waits do (a click handled in the middle
// of a port exchange).
#pragma once

#include "platform/win32/api.h"

namespace q5::win32 {

// 0 in the window's own loop; one more inside each DoEvents and each NestedEvents in force.
Q5_WIN32_API int EventLevel();

// Held while a loop other than the window's own lets events run (a modal box's).
class Q5_WIN32_API NestedEvents {
 public:
  NestedEvents();
  ~NestedEvents();
  NestedEvents(const NestedEvents&) = delete;
  NestedEvents& operator=(const NestedEvents&) = delete;
};

}  // namespace q5::win32
