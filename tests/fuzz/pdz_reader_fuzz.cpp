// Any bytes as a PDZ file, read into slot A and into slot B with the energy table loaded, so that
// every layout, the dual block, the results trailer and the version-17 calibration are reached.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/pdz_file.h"

namespace {

// The file lives in memory; the reader opens it by a path like any other.
struct MemoryFile {
  MemoryFile() : fd(::memfd_create("pdz", 0)), path("/proc/self/fd/" + std::to_string(fd)) {}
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

void TakeText(BSTR (*getter)(VARIANT*)) {
  VARIANT text;
  VariantInit(&text);
  getter(&text);
  VariantClear(&text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const MemoryFile file;
  // The table from the program folder; without it the reads still run, only the calibration is
  // shorter.
  static const std::uint32_t tableLoaded = ReadEnergyTable(nullptr, nullptr);
  (void)tableLoaded;
  if (!file.Put(data, size)) return 0;
  ReadPDZFile(0, file.path.c_str());
  ReadPDZFile(1, file.path.c_str());
  TakeText(PDZ_AlloyList);
  TakeText(PDZ_ResultsList);
  return 0;
}
