// Allocation of the system's tables, with failure injection so the out-of-memory paths can be tested.
#pragma once

#include <cstddef>

#include "platform/win32/api.h"

namespace q5::win32 {

// Zeroed memory, or null when there is none (or an injected failure is due). Free with Free.
Q5_WIN32_API void* AllocateZeroed(std::size_t bytes);
Q5_WIN32_API void Free(void* block);

// Tests: the next `successes` allocations succeed, every later one fails until Reset.
Q5_WIN32_API void FailAllocationsAfter(int successes);
Q5_WIN32_API void ResetAllocationFailures();

}  // namespace q5::win32
