#include "platform/win32/alloc.h"

#include <atomic>
#include <cstdlib>

namespace q5::win32 {

namespace {

// Allocations still allowed before injected failures start; negative: no injection.
std::atomic<long long> gRemaining{-1};

// True when this allocation is to fail; counts it against the allowance otherwise.
bool InjectedFailureDue() {
  long long left = gRemaining.load();
  while (left > 0) {
    if (gRemaining.compare_exchange_weak(left, left - 1)) return false;
  }
  return left == 0;
}

}  // namespace

void* AllocateZeroed(std::size_t bytes) {
  if (InjectedFailureDue()) return nullptr;
  // A zero-byte request still gives a block of its own, so null always means "no memory".
  return std::calloc(1, bytes == 0 ? 1 : bytes);
}

void Free(void* block) { std::free(block); }

void FailAllocationsAfter(int successes) { gRemaining.store(successes < 0 ? 0 : successes); }

void ResetAllocationFailures() { gRemaining.store(-1); }

}  // namespace q5::win32
