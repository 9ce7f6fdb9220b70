// Writing a slot as a PDZ file: version 23 in the instrument layout while the instrument mode is on,
// version 19 in the older layout otherwise.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/time.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/internal/pdz_layout.h"
#include "spectrum_library/internal/workspace.h"
#include "spectrum_library/pdz_file.h"

namespace quarnex {

namespace {

// The whole file is put together in memory and written at once: the bytes are the same as writing it
// piece by piece, and the temporary file sees one write.
struct FileImage {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
};

FileImage InstrumentImage(Slot& slot) {
  PDZ_Header& h = slot.header;
  h.FormatVersion = pdz::kVersion23;
  const std::size_t countBytes = static_cast<std::size_t>(EffectiveChannels(h)) * pdz::kCountBytes;
  FileImage image;
  image.size = pdz::kInstrumentCountsOffset + countBytes;
  image.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(image.size);
  std::uint8_t* out = image.bytes.get();
  out[0] = pdz::kInstrumentFormatNumber;
  out[1] = 1;  // one spectrum
  std::memcpy(out + pdz::kHeaderOffset, &h, sizeof h);
  std::memcpy(out + pdz::kExtendedOffset, &slot.extended, sizeof slot.extended);
  std::memcpy(out + pdz::kInstrumentCountsOffset, slot.counts.data(), countBytes);
  return image;
}

FileImage OlderImage(Slot& slot) {
  PDZ_Header& h = slot.header;
  const PDZ_ExtendedHeader& e = slot.extended;
  // The older layout has no extended header; the header keeps its essentials.
  h.FormatVersion = pdz::kVersion19;
  h.Tube.ExtActuals = h.Tube.Times2;
  const pdz::OlderCounts counts{e.RawCounts, e.ValidCounts, e.RawCounts_Accum, e.ValidCounts_Accum};
  std::memcpy(&h.AssayTime, &counts, sizeof counts);
  h.DurationSec = e.DurationTime;
  h.DetectorTempRaw = e.DetectorTemp;
  h.AmbientTempRaw = e.AmbientTemp;

  const std::size_t countBytes = static_cast<std::size_t>(EffectiveChannels(h)) * pdz::kCountBytes;
  FileImage image;
  image.size = std::max(pdz::kOlderPrefixBytes, pdz::kOlderCountsOffset + countBytes);
  image.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(image.size);
  std::uint8_t* out = image.bytes.get();
  std::memset(out, 0, std::min(image.size, pdz::kOlderPrefixBytes));
  const std::uint16_t marker = pdz::kOlderMarker;
  std::memcpy(out + pdz::kMarkerOffset, &marker, sizeof marker);
  std::memcpy(out + pdz::kHeaderOffset, &h, sizeof h);
  std::memcpy(out + pdz::kOlderCountsOffset, slot.counts.data(), countBytes);
  return image;
}

}  // namespace

}  // namespace quarnex

std::uint32_t WritePDZFile(std::uint32_t slot, const PDZ_Header* header, const char* path) {
  quarnex::Slot* target = quarnex::SlotAt(slot);
  if (target == nullptr || header == nullptr || path == nullptr) return q5::win32::kErrorInvalidParameter;
  // More channels than half a slot cannot be written (the slot holds no more), and a negative count
  // has no file layout.
  if (header->NumChannels < 0 || header->NumChannels > quarnex::kMaxChannels) {
    return q5::win32::kErrorInvalidParameter;
  }
  PDZ_Header_Update(slot, header);
  target->header.AssayTime = q5::win32::LocalNow();

  std::uint32_t err = 0;
  q5::win32::ReplacingFile file = q5::win32::ReplacingFile::Create(path, err);
  if (!file.IsOpen()) return err;
  const quarnex::FileImage image =
      quarnex::Workspace().q5Mode ? quarnex::InstrumentImage(*target) : quarnex::OlderImage(*target);
  // Leaving without Commit removes the temporary file; the file at `path` stays as it was.
  err = file.Output().Write(image.bytes.get(), image.size);
  if (err != 0) return err;
  return file.Commit();
}

std::uint32_t WritePDZ(const PDZ_Header* header, const char* path) { return WritePDZFile(0, header, path); }
