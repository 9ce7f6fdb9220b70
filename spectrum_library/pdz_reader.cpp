// Reading a PDZ file into a slot: every version from 17 on, single and dual, with the results
// trailer of instrument files.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/time.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/internal/conventions.h"
#include "spectrum_library/internal/energy_calibration.h"
#include "spectrum_library/internal/energy_lookup.h"
#include "spectrum_library/internal/pdz_layout.h"
#include "spectrum_library/internal/windows.h"
#include "spectrum_library/internal/workspace.h"
#include "spectrum_library/pdz_file.h"

namespace quarnex {

namespace {

using q5::win32::File;
namespace v17 = pdz::v17;

constexpr std::uint32_t kVersionRefused = 0xFFFF;
// A PDZ file of 2048 channels is 8.5 KB, a dual file of 8192 channels 65 KB. Kept below the size
// the allocator serves by mapping pages, which would cost two more system calls.
constexpr std::size_t kPrefetchBytes = 64 * 1024;
// Each trailer text goes through a 1024-byte buffer that keeps room for a UTF-16 terminator.
constexpr std::uint32_t kTrailerTextBytes = 1022;
// The list texts keep room for their terminator.
constexpr std::size_t kListTextLimit = kTrailerTextChars - 1;

// Aluminium Ka1 starts the peak search of the version-17 calibration; the elements up to tellurium
// are the candidates for the peak.
constexpr int kCalibrationFirstZ = 13;
constexpr int kCalibrationLastZ = 52;
constexpr int kCalibrationSearchEnd = 1100;  // channels below this are searched
constexpr double kCalibrationMatchEv = 140.0;
constexpr double kCalibrationDefaultEvCh = 20.0;
constexpr int kKa1 = 0;

// Positioned reads (exactly n bytes at an absolute offset, 38 when the file ends first), served from
// one read of the file's head where that covers them. System calls dominate the cost of reading a
// PDZ file, so a file that fits the head costs a single read.
class PdzSource {
 public:
  explicit PdzSource(File& file) : file_(file), head_(std::make_unique_for_overwrite<std::uint8_t[]>(kPrefetchBytes)) {
    ssize_t got = 0;
    do { got = ::pread(file_.Descriptor(), head_.get(), kPrefetchBytes, 0); } while (got < 0 && errno == EINTR);
    // A read that fails leaves every read to the file itself, which reports the error.
    if (got < 0) return;
    headSize_ = static_cast<std::uint64_t>(got);
    // A regular file's read comes short only at its end.
    wholeFile_ = headSize_ < kPrefetchBytes;
  }

  std::uint32_t ReadAt(std::uint64_t offset, void* out, std::size_t n) {
    if (offset <= headSize_ && n <= headSize_ - offset) {
      std::memcpy(out, head_.get() + offset, n);
      return 0;
    }
    if (wholeFile_) return q5::win32::kErrorHandleEof;
    return file_.ReadAt(offset, out, n);
  }

  // Copies what the file holds of n bytes at offset; answers the count copied.
  std::size_t ReadAvailable(std::uint64_t offset, void* out, std::size_t n) {
    auto* bytes = static_cast<std::uint8_t*>(out);
    std::size_t copied = 0;
    if (offset < headSize_) {
      copied = static_cast<std::size_t>(std::min<std::uint64_t>(n, headSize_ - offset));
      std::memcpy(bytes, head_.get() + offset, copied);
    }
    if (wholeFile_) return copied;
    while (copied < n) {
      const ssize_t got = ::pread(file_.Descriptor(), bytes + copied, n - copied, static_cast<off_t>(offset + copied));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      copied += static_cast<std::size_t>(got);
    }
    return copied;
  }

  template <typename T>
  std::uint32_t ReadValue(std::uint64_t offset, T& field) {
    T value;
    const std::uint32_t err = ReadAt(offset, &value, sizeof value);
    if (err == 0) field = value;
    return err;
  }

  // The file's creation time in UTC fields; zero when the system gives none.
  q5::win32::SYSTEMTIME CreationTime() const {
    q5::win32::SYSTEMTIME time{};
    if (file_.CreationTimeUtc(time) != 0) time = q5::win32::SYSTEMTIME{};
    return time;
  }

 private:
  File& file_;
  std::unique_ptr<std::uint8_t[]> head_;
  std::uint64_t headSize_ = 0;
  bool wholeFile_ = false;
};

// Version-17 files keep the header fields at offsets of their own. Fields outside this list keep
// what the 192-byte header read left in them.
std::uint32_t ReadVersion17Fields(PdzSource& source, PDZ_Header& h) {
  std::uint32_t err = 0;
  auto read = [&](std::uint64_t offset, auto& field) {
    if (err == 0) err = source.ReadValue(offset, field);
  };
  read(v17::kDurationSec, h.DurationSec);
  read(v17::kReserved02, h.Reserved02);
  read(v17::kReserved84, h.Reserved84);
  read(v17::kEvCh, h.eVCh);
  read(v17::kStartKeV, h.StarteV);
  if (err == 0) h.StarteV *= 1000.0;
  read(v17::kChannelStart, h.ChannelStart);
  read(v17::kIntensityRatioMode, h.IntensityRatioMode);
  read(v17::kComptonStartKeV, h.Compton_Start);
  if (err == 0) h.Compton_Start *= 1000.0;
  read(v17::kComptonEndKeV, h.Compton_End);
  if (err == 0) h.Compton_End *= 1000.0;
  read(v17::kLBetaMask, h.LBetaMask);
  read(v17::kGainFactor, h.GainFactor);
  read(v17::kAgCentroid0, h.AgCentroid[0]);
  read(v17::kAgCentroid1, h.AgCentroid[1]);
  read(v17::kCentroidRange0, h.CentroidRange[0]);
  read(v17::kCentroidRange1, h.CentroidRange[1]);
  read(v17::kMinCount, h.MinCount);
  read(v17::kGainMode, h.GainMode);
  read(v17::kComptonCheckRange0, h.ComptonCheckRange[0]);
  read(v17::kComptonCheckRange1, h.ComptonCheckRange[1]);
  read(v17::kRayCheckRange0, h.RayCheckRange[0]);
  read(v17::kRayCheckRange1, h.RayCheckRange[1]);
  read(v17::kNumChannels, h.NumChannels);
  read(v17::kAdvancedHeaderBytes, h.AdvancedHeaderBytes);
  read(v17::kTubeUpdateFlagSaved, h.TubeUpdateFlagSaved);
  if (err != 0) return err;
  if (h.GainMode == 0xFF) h.GainMode = 1;
  if (h.AdvancedHeaderBytes != 0 && h.AdvancedHeaderBytes != 4) h.AdvancedHeaderBytes = 0;
  // TubeUpdateFlag is whatever the header read put there (a byte of the version-17 StarteV).
  if (h.TubeUpdateFlag == 0xFF) h.TubeUpdateFlag = 1;
  // Older version-17 files end their header early; these two are optional.
  if (source.ReadValue(v17::kBytesPerChannel, h.BytesPerChannel) == 0) {
    source.ReadValue(v17::kAccumulationMode, h.AccumulationMode);
  }
  h.Tube.HVADC = 0.0f;
  h.Tube.CurADC = 0.0f;
  if (h.TubeUpdateFlag != 0) {
    read(v17::kTubeHighVoltage, h.Tube.HVADC);
    read(v17::kTubeCurrent, h.Tube.CurADC);
  }
  // The header bytes of the switches hold part of the version-17 StarteV; left as they are they
  // would start the experimental evaluation on load.
  h.SystemFlags = 0;
  return err;
}

// Files before version 20 carry no extended header; the header holds its essentials.
void FillExtendedFromHeader(const PDZ_Header& h, PDZ_ExtendedHeader& e) {
  pdz::OlderCounts counts;
  std::memcpy(&counts, &h.AssayTime, sizeof counts);
  e.RawCounts = counts.rawCounts;
  e.ValidCounts = counts.validCounts;
  e.RawCounts_Accum = counts.rawCountsAccum;
  e.ValidCounts_Accum = counts.validCountsAccum;
  e.PacketTimeMs = 1000;
  e.LiveTimeMs = 1000;
  e.DurationTime = static_cast<float>(h.DurationSec);
  e.AmbientTemp = h.AmbientTempRaw;
  e.DetectorTemp = h.DetectorTempRaw;
}

void FixUpHeader(PDZ_Header& h) {
  if (h.FormatVersion >= pdz::kVersion19) {
    h.AdvancedHeaderBytes = 4;
    h.AccumulationMode = 1;
    h.BytesPerChannel = 2;
  }
  h.UpperCopyInUse = 0;
  if (h.Tube.ExtActuals != 0 && h.Tube.ExtActuals != 0xFF) h.Tube.ExtActuals = 0;
  if (h.Tube.Times2 != 0 && h.Tube.Times2 != 0xFF) h.Tube.Times2 = 0;
  if (h.Tube.Filter < 1 || h.Tube.Filter > 5) h.Tube.Filter = 1;
}

// Version-17 counts are doubles; a value no u32 can hold must not become undefined behaviour.
std::uint32_t CountFromDouble(double value) {
  if (!(value > 0.0)) return 0;  // NaN too
  if (value >= 4294967296.0) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(value);
}

// A file that ends early keeps the whole records before its end, and the read answers its error.
std::uint32_t ReadVersion17Counts(PdzSource& source, std::uint32_t* counts, int n) {
  if (n == 0) return 0;
  const std::size_t bytes = static_cast<std::size_t>(n) * v17::kCountRecordBytes;
  auto records = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
  std::uint32_t err = source.ReadAt(v17::kCounts, records.get(), bytes);
  if (err != 0) {
    n = static_cast<int>(source.ReadAvailable(v17::kCounts, records.get(), bytes) / v17::kCountRecordBytes);
  }
  for (int c = 0; c < n; ++c) {
    double value;
    std::memcpy(&value, records.get() + c * v17::kCountRecordBytes + v17::kCountValueOffset, sizeof value);
    counts[c] = CountFromDouble(value);
  }
  return err;
}

// Version-17 files carry no usable calibration: the strongest peak above aluminium is taken as the
// Ka1 line of the element it lies closest to, and the gain set from it.
void CalibrateVersion17(Slot& slot) {
  PDZ_Header& h = slot.header;
  const int n = EffectiveChannels(h);
  // Every count one channel down; position n is the cleared first position of the upper copy.
  for (int c = 0; c < n; ++c) slot.counts[c] = slot.counts[c + 1];

  h.StarteV = 0.0;
  h.eVCh = kCalibrationDefaultEvCh;
  const EmissionLine* aluminium = LineOf(kCalibrationFirstZ, kKa1);
  if (aluminium == nullptr) {
    RecalculateWindows();
    return;
  }
  // The window may lie below channel 0 under the previous calibration.
  const int first = std::max<int>(aluminium->iStart, 0);
  int peak = first;
  for (int c = first; c < kCalibrationSearchEnd; ++c) {
    if (slot.counts[c] > slot.counts[peak]) peak = c;
  }

  RecalculateWindows();
  const double energy = ChannelToEnergy(peak);
  // An element missing from the table, or without a Ka1 line, matches nothing.
  double lineEnergy = 0.0;
  for (int z = kCalibrationFirstZ; z < kCalibrationLastZ && lineEnergy == 0.0; ++z) {
    const double candidate = LineEnergy(z, kKa1);
    if (candidate > 0.0 && std::fabs(candidate - energy) <= kCalibrationMatchEv) lineEnergy = candidate;
  }
  if (lineEnergy == 0.0) lineEnergy = LineEnergy(kCalibrationLastZ, kKa1);
  if (lineEnergy > 0.0) {
    const double evCh = lineEnergy / (peak - h.ChannelStart);
    // A peak at or below the zero channel gives no gain; 20 eV per channel stays.
    if (std::isfinite(evCh) && evCh > 0.0) h.eVCh = evCh;
  }
  RecalculateWindows();
}

// ---- Results trailer ------------------------------------------------------------------------------

// Appends up to the list text's limit.
void AppendLimited(std::u16string& list, std::u16string_view more) {
  if (list.size() >= kListTextLimit) return;
  list.append(more.substr(0, kListTextLimit - list.size()));
}

void AppendField(std::u16string& list, std::u16string_view field) {
  AppendLimited(list, u",");
  AppendLimited(list, field);
}

std::u16string Ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

std::u16string Decimal(unsigned value) { return Ascii(std::to_string(value)); }

// printf's "%g" or "%f" of the value, without the process locale.
std::u16string FormatFloat(float value, std::chars_format format) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), format, 6);
  return Ascii(std::string_view(buffer, result.ptr - buffer));
}

// The trailer ends quietly at the first read that fails or comes short.
class TrailerReader {
 public:
  TrailerReader(PdzSource& source, std::uint64_t position) : source_(source), position_(position) {}

  template <typename T>
  bool Value(T& out) {
    if (source_.ReadValue(position_, out) != 0) return false;
    position_ += sizeof out;
    return true;
  }

  // A u32 byte length, then that many bytes of UTF-16 text. At most 1022 bytes are read (an odd last
  // byte dropped); the rest is skipped, and a skip past the end fails the next read.
  bool Text(std::u16string& out) {
    std::uint32_t length = 0;
    if (!Value(length)) return false;
    out.clear();
    lastLength_ = length;
    const std::uint32_t take = std::min(length, kTrailerTextBytes);
    if (take > 0) {
      char16_t buffer[kTrailerTextBytes / 2] = {};
      if (source_.ReadAt(position_, buffer, take) != 0) return false;
      // The text ends at its first zero character, as in the buffer it was read into.
      const std::u16string_view text(buffer, take / 2);
      out.assign(text.substr(0, text.find(u'\0')));
    }
    position_ += length;
    return true;
  }

  bool Skip() {
    std::uint32_t length = 0;
    if (!Value(length)) return false;
    position_ += length;
    return true;
  }

 private:
  PdzSource& source_;
  std::uint64_t position_;
  std::uint32_t lastLength_ = 0;

 public:
  // The byte length the last text was stored with.
  std::uint32_t LastLength() const { return lastLength_; }
};

// A text and its comma join the list only when the file stored a text (length above 0).
void AppendText(std::u16string& list, const std::u16string& text, const TrailerReader& in) {
  if (in.LastLength() > 0) AppendField(list, text);
}

void ReadTrailer(PdzSource& source, std::uint64_t position) {
  SpectrumWorkspace& ws = Workspace();
  TrailerReader in(source, position);
  std::uint32_t skipped = 0;
  if (!in.Value(skipped) || !in.Value(skipped)) return;

  std::uint8_t alloys = 0;
  if (!in.Value(alloys)) return;
  ws.alloyListText = Decimal(alloys);
  std::u16string text;
  for (int i = 0; i < alloys; ++i) {
    float value = 0.0f;
    if (!in.Text(text)) return;
    AppendText(ws.alloyListText, text, in);
    if (!in.Value(value)) return;
    AppendField(ws.alloyListText, FormatFloat(value, std::chars_format::general));
  }

  std::uint8_t results = 0;
  if (!in.Value(results)) return;
  ws.resultsListText = Decimal(results);
  for (int i = 0; i < results; ++i) {
    std::uint8_t code = 0;
    std::uint8_t unused = 0;
    float first = 0.0f;
    float second = 0.0f;
    if (!in.Value(code)) return;
    AppendField(ws.resultsListText, Decimal(code));
    if (!in.Text(text)) return;
    AppendText(ws.resultsListText, text, in);
    if (!in.Value(unused) || !in.Value(first)) return;
    AppendField(ws.resultsListText, FormatFloat(first, std::chars_format::fixed));
    if (!in.Value(second)) return;
    AppendField(ws.resultsListText, FormatFloat(second, std::chars_format::fixed));
  }

  if (!in.Text(text)) return;
  AppendText(ws.resultsListText, text, in);
  if (!in.Skip()) return;
  for (std::u16string& trailerText : ws.trailerTexts) {
    trailerText.clear();
    if (!in.Text(trailerText)) return;
    AppendText(ws.resultsListText, trailerText, in);
  }
}

// ---- The read -------------------------------------------------------------------------------------

void EmptyRecords(Slot& slot) {
  slot.header = PDZ_Header{};
  slot.extended = PDZ_ExtendedHeader{};
  slot.header.FormatVersion = pdz::kVersionReading;
}

// A file that ends early keeps the whole counts before its end, and the read answers its error.
std::uint32_t ReadCounts(PdzSource& source, std::uint64_t offset, std::uint32_t* counts, int n) {
  if (n == 0) return 0;
  const std::size_t bytes = static_cast<std::size_t>(n) * pdz::kCountBytes;
  const std::uint32_t err = source.ReadAt(offset, counts, bytes);
  if (err != 0) {
    std::vector<std::uint32_t> present(static_cast<std::size_t>(n));
    const std::size_t whole = source.ReadAvailable(offset, present.data(), bytes) / pdz::kCountBytes;
    std::copy_n(present.begin(), whole, counts);
  }
  return err;
}

// The calibration a slot held before its read: windows are recalculated only when it changes.
struct RememberedCalibration {
  double channelStart;
  double startEv;
  double evCh;
  std::int16_t channels;
};

std::uint32_t ReadInto(std::uint32_t slotIndex, Slot& slot, PdzSource& source, const RememberedCalibration& old) {
  SpectrumWorkspace& ws = Workspace();

  std::uint16_t marker = 0;
  if (const std::uint32_t err = source.ReadValue(pdz::kMarkerOffset, marker)) return err;
  const bool olderLayout = (marker & 0x0F) == 0 || marker == pdz::kOlderMarker;
  std::uint64_t countsOffset = olderLayout ? pdz::kOlderCountsOffset : pdz::kInstrumentCountsOffset;
  const int spectra = olderLayout ? 1 : marker >> 8;

  PDZ_Header header;
  if (const std::uint32_t err = source.ReadAt(pdz::kHeaderOffset, &header, sizeof header)) return err;
  slot.header = header;
  PDZ_Header& h = slot.header;
  const std::int16_t version = h.FormatVersion;
  if (version == pdz::kVersion18) {
    h.ZeroIntercept = h.eVCh;
    if (h.GainMode != 1) h.GainFactor = 0.0;
    h.FormatVersion = pdz::kVersion19;
    h.SystemFlags = 0;
    countsOffset = pdz::kVersion18CountsOffset;
  } else if (version == pdz::kVersion17) {
    countsOffset = v17::kCounts;
    if (const std::uint32_t err = ReadVersion17Fields(source, h)) return err;
  } else if (version < pdz::kVersion19) {
    return kVersionRefused;
  }

  // The slot holds 16384 positions and the upper copy needs as many again as the spectrum.
  if (h.NumChannels < 0 || h.NumChannels > kMaxChannels) {
    EmptyRecords(slot);
    return q5::win32::kErrorInvalidData;
  }

  if (h.FormatVersion > pdz::kVersion19) {
    PDZ_ExtendedHeader extended;
    if (const std::uint32_t err = source.ReadAt(pdz::kExtendedOffset, &extended, sizeof extended)) return err;
    slot.extended = extended;
    // The extended header follows the header whatever the marker says, and the counts follow it.
    countsOffset = pdz::kInstrumentCountsOffset;
    if (h.FormatVersion == pdz::kVersion20 && slot.extended.PacketTimeMs == 0) {
      FillExtendedFromHeader(h, slot.extended);
    }
  } else {
    FillExtendedFromHeader(h, slot.extended);
    h.AssayTime = source.CreationTime();
  }

  const int n = h.NumChannels;
  PDZSpec_Resize(slotIndex, h.NumChannels);
  if (h.FormatVersion == pdz::kVersion17) {
    if (const std::uint32_t err = ReadVersion17Counts(source, slot.counts.data(), n)) return err;
  } else if (const std::uint32_t err = ReadCounts(source, countsOffset, slot.counts.data(), n)) {
    return err;
  }
  std::uint64_t position = countsOffset + static_cast<std::uint64_t>(n) * pdz::kCountBytes;

  FixUpHeader(h);
  if (h.ChannelStart != old.channelStart || h.StarteV != old.startEv || h.eVCh != old.evCh ||
      h.NumChannels != old.channels) {
    ws.windowsStale = true;
  }

  ws.dualPDZ = 0;
  ws.q5Mode = h.FormatVersion == pdz::kVersion17 || (h.FormatVersion >= pdz::kVersion20 && h.NumChannels == 2048);
  if (ws.q5Mode) {
    h.Tube.ExtActuals = 0xFF;
    h.Tube.Times2 = 0xFF;
  } else {
    h.Tube.ExtActuals = h.Tube.Times2;
  }

  if (h.FormatVersion == pdz::kVersion17) {
    CalibrateVersion17(slot);
  } else {
    if (h.FormatVersion > pdz::kVersion19 && h.FormatVersion < pdz::kVersion23) { h.AssayTime = q5::win32::LocalNow(); }
    const std::uint64_t dualBytes = pdz::kDualFixedBytes + static_cast<std::uint64_t>(n) * pdz::kCountBytes;
    if (spectra >= 2 && slotIndex == 0) {
      // The file's first spectrum becomes spectrum B, the second one spectrum A.
      ws.dualPDZ = 1;
      Slot& b = ws.slots[1];
      b.header = h;
      b.extended = slot.extended;
      std::copy_n(slot.counts.begin(), n, b.counts.begin());
      slot.extended = PDZ_ExtendedHeader{};
      std::uint32_t err = source.ReadAt(position, &slot.extended, sizeof slot.extended);
      position += sizeof slot.extended;
      if (err == 0) err = source.ReadAt(position, &h.Tube, sizeof h.Tube);
      position += sizeof h.Tube;
      if (err == 0) err = source.ReadAt(position, &h.FilterLayers, sizeof h.FilterLayers);
      position += sizeof h.FilterLayers;
      if (err == 0) err = ReadCounts(source, position, slot.counts.data(), n);
      position += static_cast<std::uint64_t>(n) * pdz::kCountBytes;
      if (err != 0) return err;
      FixUpHeader(h);
    } else if (spectra >= 2) {
      // Slot B takes only the first spectrum; the trailer lies behind the second.
      position += dualBytes;
    }
    if (h.FormatVersion > pdz::kVersion19) ReadTrailer(source, position);
  }

  if (ws.windowsStale) {
    RecalculateWindows();
    ws.windowsStale = false;
  }
  return 0;
}

}  // namespace

}  // namespace quarnex

std::uint32_t ReadPDZFile(std::uint32_t slot, const char* path) {
  quarnex::Slot* target = quarnex::SlotAt(slot);
  if (target == nullptr || path == nullptr) return q5::win32::kErrorInvalidParameter;
  quarnex::SpectrumWorkspace& ws = quarnex::Workspace();
  const quarnex::RememberedCalibration old{target->header.ChannelStart, target->header.StarteV, target->header.eVCh,
                                           target->header.NumChannels};
  quarnex::EmptyRecords(*target);
  ws.alloyListText.clear();
  ws.resultsListText.clear();

  std::uint32_t err = 0;
  q5::win32::File file = q5::win32::File::OpenRead(path, err);
  if (!file.IsOpen()) return err;
  quarnex::PdzSource source(file);
  return quarnex::ReadInto(slot, *target, source, old);
}

std::uint32_t ReadPDZ(const char* path) { return ReadPDZFile(0, path); }

BSTR PDZ_AlloyList(VARIANT* text) { return quarnex::SetText(text, quarnex::Workspace().alloyListText); }

BSTR PDZ_ResultsList(VARIANT* text) { return quarnex::SetText(text, quarnex::Workspace().resultsListText); }
