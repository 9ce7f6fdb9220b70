// A small tmpfs in a mount namespace of this test process only (each test runs in its own process).
// Gives file-system failures that a root user cannot provoke otherwise: a full disk, a read-only one.
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <string>

namespace q5::test {

class PrivateMount {
 public:
  PrivateMount(const std::string& where, const char* options) : where_(where) {
    if (::unshare(CLONE_NEWNS) != 0) return;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, options) == 0;
  }
  ~PrivateMount() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  PrivateMount(const PrivateMount&) = delete;
  PrivateMount& operator=(const PrivateMount&) = delete;

  bool Mounted() const { return mounted_; }
  bool RemountReadOnly() { return ::mount(nullptr, where_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

 private:
  std::string where_;
  bool mounted_ = false;
};

}  // namespace q5::test
