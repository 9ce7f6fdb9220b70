#include "platform/comm/tty_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

#include "platform/win32/errors.h"

namespace q5::comm {

namespace {

// Errno to the code a Windows serial driver gives. A port that someone holds is "access denied"
// there, not a sharing violation.
std::uint32_t CodeFromErrno(int e) {
  if (e == EBUSY || e == EWOULDBLOCK || e == EAGAIN) return win32::kErrorAccessDenied;
  return win32::ErrorFromErrno(e);
}

bool Fail(std::uint32_t& err, int e) {
  err = CodeFromErrno(e);
  return false;
}

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void NapMs(long ms) {
  timespec span{ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&span, &span) != 0 && errno == EINTR) {}
}

bool SpeedFor(std::uint32_t baud, speed_t& speed) {
  struct Rate {
    std::uint32_t baud;
    speed_t speed;
  };
  static constexpr Rate kRates[] = {
      {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
      {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
      {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
  };
  for (const Rate& rate : kRates) {
    if (rate.baud == baud) {
      speed = rate.speed;
      return true;
    }
  }
  return false;
}

}  // namespace

thread_local int gLastOpenErrno = 0;

int TtyDevice::lastOpenErrno() { return gLastOpenErrno; }

std::unique_ptr<TtyDevice> TtyDevice::open(const std::string& path, std::uint32_t& err) {
  gLastOpenErrno = 0;
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    gLastOpenErrno = errno;
    Fail(err, gLastOpenErrno);
    return nullptr;
  }
  auto giveUp = [&](int e) {
    gLastOpenErrno = e;
    ::close(fd);
    Fail(err, e);
    return nullptr;
  };
  if (!::isatty(fd)) return giveUp(ENOTTY);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return giveUp(errno);
  if (::ioctl(fd, TIOCEXCL) != 0) return giveUp(errno);

  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return giveUp(errno);
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  // A stale flow-control setting left by another program would stop our writes for good.
  tio.c_cflag &= ~CRTSCTS;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return giveUp(errno);

  std::unique_ptr<TtyDevice> device(new TtyDevice(fd));
  device->haveCounts_ = ::ioctl(fd, TIOCGICOUNT, &device->lastCounts_) == 0;
  return device;
}

TtyDevice::TtyDevice(int fd) : fd_(fd) { queue_.reserve(kInputQueueBytes); }

TtyDevice::~TtyDevice() {
  std::uint32_t ignored = 0;
  close(ignored);
}

bool TtyDevice::apply(const LineSettings& settings, std::uint32_t& err) {
  if (fd_ < 0) return Fail(err, EBADF);
  speed_t speed{};
  if (!SpeedFor(settings.baud, speed)) return Fail(err, EINVAL);
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) return Fail(err, errno);
  tio.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
  switch (settings.dataBits) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    case 8: tio.c_cflag |= CS8; break;
    default: return Fail(err, EINVAL);
  }
  switch (settings.stopBits) {
    case StopBits::kOne: break;
    case StopBits::kTwo: tio.c_cflag |= CSTOPB; break;
    // A UART sends 1.5 stop bits only with 5 data bits, where CSTOPB means exactly that.
    case StopBits::kOnePointFive:
      if (settings.dataBits != 5) return Fail(err, EINVAL);
      tio.c_cflag |= CSTOPB;
      break;
  }
  switch (settings.parity) {
    case Parity::kNone: break;
    case Parity::kOdd: tio.c_cflag |= PARENB | PARODD; break;
    case Parity::kEven: tio.c_cflag |= PARENB; break;
    case Parity::kMark: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case Parity::kSpace: tio.c_cflag |= PARENB | CMSPAR; break;
  }
  // Parity errors are counted, not used to drop or mark bytes: the program sees every byte.
  tio.c_iflag &= ~(INPCK | IXON | IXOFF | IXANY);
  if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return Fail(err, EINVAL);
  if (::tcsetattr(fd_, TCSANOW, &tio) != 0) {
    // A pseudo-terminal carries no parity or stop bits and drops them; when that leaves nothing to
    // change the call reports EINVAL. Speed and data bits in force mean the line is as asked.
    int e = errno;
    termios now{};
    if (e != EINVAL || ::tcgetattr(fd_, &now) != 0 || ::cfgetospeed(&now) != speed ||
        (now.c_cflag & CSIZE) != (tio.c_cflag & CSIZE)) {
      return Fail(err, e);
    }
  }
  return true;
}

bool TtyDevice::purge(std::uint32_t& err) {
  if (fd_ < 0) return Fail(err, EBADF);
  queue_.clear();
  if (::tcflush(fd_, TCIOFLUSH) != 0) return Fail(err, errno);
  return true;
}

bool TtyDevice::fill(std::uint32_t& err) {
  if (fd_ < 0) return Fail(err, EBADF);
  // A full queue leaves the rest in the kernel, where it waits for the next read; nothing is lost.
  while (queue_.size() < kInputQueueBytes) {
    std::uint8_t chunk[4096];
    std::size_t room = std::min(sizeof chunk, kInputQueueBytes - queue_.size());
    ssize_t got = ::read(fd_, chunk, room);
    if (got > 0) {
      queue_.insert(queue_.end(), chunk, chunk + got);
      continue;
    }
    if (got == 0) {
      // A tty whose other end is gone (an unplugged USB adapter, a closed pty master) answers every
      // read with end of file instead of an error; left alone, a lost device would look like a quiet
      // one and a run would wait on it. The hang-up makes it fail as a read error does.
      pollfd watch{fd_, POLLIN, 0};
      if (::poll(&watch, 1, 0) > 0 && (watch.revents & POLLHUP) != 0) return Fail(err, EIO);
      break;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    return Fail(err, errno);
  }
  return true;
}

long TtyDevice::available(std::uint32_t& err) {
  if (!fill(err)) return -1;
  return static_cast<long>(queue_.size());
}

long TtyDevice::read(std::span<std::uint8_t> into, std::uint32_t& err) {
  if (!fill(err)) return -1;
  std::size_t n = std::min(into.size(), queue_.size());
  std::copy_n(queue_.begin(), n, into.begin());
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
  return static_cast<long>(n);
}

bool TtyDevice::waitUntilSent(std::int64_t deadlineMs) {
  // tcdrain has no time limit; the output count is watched instead. A driver that cannot report it
  // counts as drained.
  while (true) {
    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return true;
    if (SteadyMs() >= deadlineMs) return false;
    NapMs(1);
  }
}

long TtyDevice::write(std::span<const std::uint8_t> bytes, std::uint32_t timeoutMs, std::uint32_t& err) {
  if (fd_ < 0) {
    Fail(err, EBADF);
    return -1;
  }
  const std::int64_t deadline = SteadyMs() + std::min(timeoutMs, kMaxWriteWaitMs);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t put = ::write(fd_, bytes.data() + sent, bytes.size() - sent);
    if (put > 0) {
      sent += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      Fail(err, errno);
      return -1;
    }
    std::int64_t left = deadline - SteadyMs();
    if (left <= 0) break;
    pollfd watch{fd_, POLLOUT, 0};
    if (::poll(&watch, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
      Fail(err, errno);
      return -1;
    }
  }
  waitUntilSent(deadline);
  return static_cast<long>(sent);
}

bool TtyDevice::escape(std::uint32_t code, std::uint32_t& err) {
  if (fd_ < 0) return Fail(err, EBADF);
  int bits = 0;
  int rc = 0;
  switch (code) {
    case kSetRts:
      bits = TIOCM_RTS;
      rc = ::ioctl(fd_, TIOCMBIS, &bits);
      break;
    case kClrRts:
      bits = TIOCM_RTS;
      rc = ::ioctl(fd_, TIOCMBIC, &bits);
      break;
    case kSetDtr:
      bits = TIOCM_DTR;
      rc = ::ioctl(fd_, TIOCMBIS, &bits);
      break;
    case kClrDtr:
      bits = TIOCM_DTR;
      rc = ::ioctl(fd_, TIOCMBIC, &bits);
      break;
    case kSetBreak: rc = ::ioctl(fd_, TIOCSBRK); break;
    case kClrBreak: rc = ::ioctl(fd_, TIOCCBRK); break;
    default: return Fail(err, EINVAL);
  }
  if (rc != 0) return Fail(err, errno);
  return true;
}

bool TtyDevice::modemStatus(std::uint32_t& status, std::uint32_t& err) {
  if (fd_ < 0) return Fail(err, EBADF);
  int lines = 0;
  if (::ioctl(fd_, TIOCMGET, &lines) != 0) return Fail(err, errno);
  status = 0;
  if (lines & TIOCM_CTS) status |= kMsCtsOn;
  if (lines & TIOCM_DSR) status |= kMsDsrOn;
  if (lines & TIOCM_RI) status |= kMsRingOn;
  if (lines & TIOCM_CD) status |= kMsRlsdOn;
  return true;
}

std::uint32_t TtyDevice::takeErrorFlags() {
  if (fd_ < 0 || !haveCounts_) return 0;
  serial_icounter_struct now{};
  if (::ioctl(fd_, TIOCGICOUNT, &now) != 0) return 0;
  std::uint32_t flags = 0;
  if (now.buf_overrun != lastCounts_.buf_overrun) flags |= kCeRxOver;
  if (now.overrun != lastCounts_.overrun) flags |= kCeOverrun;
  if (now.parity != lastCounts_.parity) flags |= kCeRxParity;
  if (now.frame != lastCounts_.frame) flags |= kCeFrame;
  if (now.brk != lastCounts_.brk) flags |= kCeBreak;
  lastCounts_ = now;
  return flags;
}

bool TtyDevice::close(std::uint32_t& err) {
  if (fd_ < 0) return Fail(err, EBADF);
  int fd = fd_;
  fd_ = -1;
  queue_.clear();
  // The exclusive flag belongs to the tty, not to this open; a tty that someone else keeps open
  // (the other side of a pseudo-terminal) would otherwise stay locked for everyone after us.
  ::ioctl(fd, TIOCNXCL);
  ::flock(fd, LOCK_UN);
  if (::close(fd) != 0 && errno != EINTR) return Fail(err, errno);
  return true;
}

}  // namespace q5::comm
