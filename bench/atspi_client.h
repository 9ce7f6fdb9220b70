// An assistive client listening, for benchmarks that measure the program as a screen reader's user
// runs it: a private session bus, the accessibility bus launcher with its registry on it, and the
// listening client bench/atspi_listener.py (python3-gi, gir1.2-atspi-2.0, at-spi2-core), which says
// that a screen reader runs and registers for the events a screen reader follows. Made before the
// toolkit starts (the toolkit looks for a screen reader once, as it starts); the process then uses
// the private bus as its session bus. Every wait is bounded and its failure says what it waited for.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace q5::bench {

// A child process with its standard output read through a pipe.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { Stop(); }

  // False (with the reason in error) when the program could not be started.
  bool Start(const std::vector<std::string>& argv, std::string& error) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
      error = "no pipe for " + argv.front();
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int failed = ::posix_spawn(&pid_, args.front(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (failed != 0) {
      ::close(out[0]);
      pid_ = -1;
      error = "cannot start " + argv.front();
      return false;
    }
    out_ = out[0];
    return true;
  }

  // The next line the child writes, or nothing when none comes within the time.
  std::optional<std::string> ReadLine(std::chrono::milliseconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    for (;;) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      pollfd p{.fd = out_, .events = POLLIN, .revents = 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
      char chunk[256];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  void Signal(int signal) const {
    if (pid_ > 0) ::kill(pid_, signal);
  }

  // Asked to end, then ended: at most two seconds, then killed.
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    if (out_ >= 0) ::close(out_);
    out_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

class AtSpiClient {
 public:
  // The bus, the launcher and the client started; false with the reason in error() when any of
  // them is missing or does not answer.
  bool Start(const std::string& listenerScript) {
    if (!bus_.Start({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}, error_)) return false;
    const std::optional<std::string> address = bus_.ReadLine(std::chrono::seconds(10));
    if (!address || address->empty()) {
      error_ = "the private session bus gave no address within 10 s";
      return false;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
    ::unsetenv("AT_SPI_BUS_ADDRESS");
    for (const char* launcher : {"/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"}) {
      if (::access(launcher, X_OK) == 0) {
        if (!launcher_.Start({launcher, "--launch-immediately"}, error_)) return false;
        break;
      }
    }
    const char* python = std::getenv("Q5_BENCH_PYTHON");
    if (!client_.Start({python != nullptr ? python : "/usr/bin/python3", listenerScript}, error_)) return false;
    const std::optional<std::string> ready = client_.ReadLine(std::chrono::seconds(20));
    if (ready != "ready") {
      error_ =
          "the listening client did not come up within 20 s (python3-gi, gir1.2-atspi-2.0 and at-spi2-core "
          "installed?)";
      return false;
    }
    return true;
  }

  // The events the client has received so far, or -1 when it does not answer within two seconds.
  long long Received() {
    client_.Signal(SIGUSR1);
    const std::optional<std::string> line = client_.ReadLine(std::chrono::seconds(2));
    return line ? std::atoll(line->c_str()) : -1;
  }

  const std::string& error() const { return error_; }

 private:
  // Stopped in reverse order: the client, the launcher, the bus.
  ChildProcess bus_;
  ChildProcess launcher_;
  ChildProcess client_;
  std::string error_;
};

}  // namespace q5::bench
