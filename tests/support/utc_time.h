// Local time is UTC while the object lives, for tests whose texts show dates and times; the time zone
// before it (or none) is put back after.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace q5::test {

class UtcTime {
 public:
  UtcTime() {
    if (const char* tz = std::getenv("TZ")) previous_ = tz;
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }
  ~UtcTime() {
    if (previous_) {
      ::setenv("TZ", previous_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  UtcTime(const UtcTime&) = delete;
  UtcTime& operator=(const UtcTime&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace q5::test
