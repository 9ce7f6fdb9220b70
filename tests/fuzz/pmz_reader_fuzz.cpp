// Any bytes as a spectrum-match library: read, then ranked against a spectrum A with counts over
// the whole slot.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/match_library.h"

namespace {

// The file lives in memory; the reader opens it by a path like any other.
struct MemoryFile {
  MemoryFile() : fd(::memfd_create("pmz", 0)), path("/proc/self/fd/" + std::to_string(fd)) {}
  bool Put(const std::uint8_t* data, std::size_t size) const {
    if (fd < 0 || ::ftruncate(fd, 0) != 0) return false;
    std::size_t done = 0;
    while (done < size) {
      const ssize_t put = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
      if (put <= 0) return false;
      done += static_cast<std::size_t>(put);
    }
    return true;
  }
  int fd;
  std::string path;
};

bool FillSpectrumA() {
  for (std::uint32_t channel = 1; channel <= 16384; ++channel)
    PDZSpec_Set(0, channel, (channel * 2654435761u) >> 20);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const MemoryFile file;
  static const bool filled = FillSpectrumA();
  (void)filled;
  if (!file.Put(data, size)) return 0;
  ReadPMZ(file.path.c_str());
  VARIANT out;
  VariantInit(&out);
  Calculate_Match(5, &out);
  VariantClear(&out);
  return 0;
}
