// Writing the loaded calibration as a version-152 (Q5Mode on) or version-101 (Q5Mode off) file.
#include <cstring>
#include <new>
#include <span>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "spectrum_library/calibration_file.h"
#include "spectrum_library/internal/cfz_format.h"
#include "spectrum_library/internal/conventions.h"
#include "spectrum_library/internal/workspace.h"

namespace quarnex::cfz {

namespace {

// Lines Ka1 to Kb3 are K lines; every later index is written as an L line (M lines have no kind of
// their own in a version-101 file).
constexpr std::uint16_t kLastKLine = 4;

// ByteSink only appends to the vector it refers to and owns nothing, so the vector must outlive
// the sink; every write grows the buffer at its end.
class ByteSink {
 public:
  explicit ByteSink(std::vector<std::uint8_t>& out) : out_(out) {}

  template <typename T>
  void Put(T value) {
    // Put writes the value's in-memory bytes, so the width comes from the template argument and
    // the byte order from the host: Put<std::uint16_t>(n) writes 2 bytes even when n is an int.
    std::uint8_t bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out_.insert(out_.end(), bytes, bytes + sizeof value);
  }
  void Zeros(std::size_t count) { out_.insert(out_.end(), count, 0); }
  void Raw(const void* data, std::size_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out_.insert(out_.end(), bytes, bytes + count);
  }

 private:
  std::vector<std::uint8_t>& out_;
};

// Each entry takes 2 + 2 + 8 x count bytes: z, kept, then one double per entry of the set, a short
// row padded with 0.0 and a long one cut. With 3 entries, a row of 2 values gets 0.0 as its third.
void PutBackScatter(ByteSink& sink, const CalibrationSet& set) {
  sink.Put<std::uint16_t>(set.backScatterFlag);
  // The count of entries held; a file with fewer than 2 holds none.
  sink.Put<std::int32_t>(static_cast<std::int32_t>(set.backScatter.size()));
  // The flag and the count are written before this test, so a zero flag still leaves both in the
  // file, followed by no entries.
  if (set.backScatterFlag == 0) return;
  for (const BackScatterEntry& entry : set.backScatter) {
    sink.Put<std::uint16_t>(entry.z);
    sink.Put<std::uint16_t>(entry.kept);
    for (std::size_t i = 0; i < set.backScatter.size(); ++i)
      sink.Put<double>(i < entry.row.size() ? entry.row[i] : 0.0);
  }
}

}  // namespace

std::vector<std::uint8_t> SerializeCalibration(const CalibrationSet& set, bool q5Mode, const XRayTubeSettings& tube) {
  std::vector<std::uint8_t> out;
  ByteSink sink(out);
  const int n = set.UsableElements();
  // std::span::first needs n within the records held, so UsableElements must not exceed
  // set.records.size().
  const auto records = std::span<const EquationRecord>(set.records).first(static_cast<std::size_t>(n));
  // Both layouts start with these two zero bytes.
  sink.Zeros(2);
  if (q5Mode) {
    sink.Put<std::uint16_t>(kVersion152);
    sink.Put<std::uint16_t>(static_cast<std::uint16_t>(n));
    sink.Put<std::uint16_t>(static_cast<std::uint16_t>(set.normaliserKind));
    sink.Put<double>(set.comptonStart);
    sink.Put<double>(set.comptonEnd);
    // The tube settings go out as their raw object bytes, so the layout of XRayTubeSettings
    // becomes the file's layout.
    sink.Raw(&tube, sizeof tube);
    // Each record takes 10 bytes: 4 zero bytes, z, line and a zero text length.
    for (const EquationRecord& record : records) {
      sink.Zeros(4);
      sink.Put<std::uint16_t>(record.z);
      sink.Put<std::uint16_t>(record.line);
      sink.Put<std::uint16_t>(0);  // the text is not written
    }
    // All coefficients follow all records, in record order, as doubles.
    for (const EquationRecord& record : records) {
      for (double value : record.coefficients) sink.Put<double>(value);
    }
  } else {
    sink.Put<std::uint16_t>(kVersion101);
    sink.Zeros(2);
    sink.Put<std::uint16_t>(static_cast<std::uint16_t>(n));
    sink.Zeros(2);
    sink.Put<std::uint16_t>(static_cast<std::uint16_t>(set.normaliserKind));
    // The header so far takes 12 bytes (zero, version, zero, n, zero, kind), so this padding
    // brings the records to kOldRecordsOffset.
    sink.Zeros(kOldRecordsOffset - 12);
    for (const EquationRecord& record : records) {
      sink.Zeros(2);
      sink.Put<std::uint16_t>(record.z);
      sink.Zeros(2);
      // Only the line kind is stored: indices 0 to 4 give K, and any later one, e.g. 7, gives L.
      sink.Put<std::uint16_t>(record.line <= kLastKLine ? kLineKindK : kLineKindL);
    }
    for (const EquationRecord& record : records) {
      for (double value : record.coefficients) {
        // Each coefficient takes 6 bytes, and narrowing to float drops what single precision
        // cannot hold.
        sink.Zeros(2);
        sink.Put<float>(static_cast<float>(value));
      }
    }
    // The gap that the reader of these versions steps over before the back-scatter part.
    sink.Zeros(kOldBackScatterGap);
  }
  // The back-scatter part ends both layouts.
  PutBackScatter(sink, set);
  return out;
}

}  // namespace quarnex::cfz

namespace {

constexpr std::uint32_t kWriteOutOfMemory = 0xFFFE;

std::uint32_t WriteCalibration(const char* path) {
  using namespace quarnex;
  if (path == nullptr) return q5::win32::kErrorInvalidParameter;
  CalibrationSet& set = Calibration();
  SpectrumWorkspace& workspace = Workspace();
  // The mode is read once, so the layout written and the version recorded below agree.
  const bool q5Mode = workspace.q5Mode;
  std::vector<std::uint8_t> bytes;
  try {
    // Serializing before the file is created means an allocation failure touches no file.
    bytes = cfz::SerializeCalibration(set, q5Mode, workspace.slots[0].header.Tube);
  } catch (const std::bad_alloc&) { return kWriteOutOfMemory; }
  std::uint32_t err = 0;
  q5::win32::ReplacingFile file = q5::win32::ReplacingFile::Create(path, err);
  // Create may fail without setting a code, so a fixed handle error is answered then.
  if (!file.IsOpen()) return err != 0 ? err : q5::win32::kErrorInvalidHandle;
  err = file.Output().Write(bytes.data(), bytes.size());
  if (err != 0) return err;  // the temporary file goes with `file`
  err = file.Commit();
  if (err != 0) return err;
  // The version changes only after a successful commit, so a failed write leaves the loaded
  // calibration as it was.
  set.version = q5Mode ? cfz::kVersion152 : cfz::kVersion101;
  return 0;
}

}  // namespace

std::uint32_t WriteCFZWError(const char* path, VARIANT* message) {
  const std::uint32_t err = WriteCalibration(path);
  if (err != 0) quarnex::SystemMessageText(err, message);
  return err;
}

std::uint32_t WriteCFZ(const char* path, VARIANT* message) { return WriteCFZWError(path, message); }
