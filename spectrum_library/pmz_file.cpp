// The spectrum-match library: reading and building PMZ files and ranking the references against
// spectrum A.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/vbrt/paths.h"
#include "platform/win32/alloc.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/text.h"
#include "spectrum_library/internal/byte_cursor.h"
#include "spectrum_library/internal/conventions.h"
#include "spectrum_library/internal/match_state.h"
#include "spectrum_library/internal/number_text.h"
#include "spectrum_library/internal/workspace.h"
#include "spectrum_library/match_library.h"
#include "spectrum_library/pdz_file.h"

namespace quarnex {

namespace {

// The one match library shared by ReadMatchLibrary, ReadPMZ and Calculate_Match; a successful read
// replaces it whole, and a failed read leaves it cleared with loaded false.
MatchLibrary gMatchLibrary;

using q5::win32::kErrorFileNotFound;
using q5::win32::kErrorHandleEof;
using q5::win32::kErrorInvalidData;
using q5::win32::kErrorInvalidHandle;
using q5::win32::kErrorInvalidParameter;
using q5::win32::kErrorNoMoreFiles;
using q5::win32::kErrorPathNotFound;

constexpr std::uint32_t kErrorNoTableMemory = 0xFFFE;
// The PMZ header: u16 first word, u16 record count, u32 channel count, u16 start channel, u16 end
// channel and u32 last word, 2+2+4+2+2+4 = 16 bytes.
constexpr std::size_t kHeaderBytes = 16;
constexpr std::size_t kNameBytes = 33;
// A name the writer stores keeps a terminator inside its 33 bytes.
constexpr std::size_t kWrittenNameBytes = kNameBytes - 1;
// Each record is a u16, a u32 and the 33-byte name, followed by one f32 per channel from start to
// end. For example, channels 1 to 1024 give 39 + 4 * 1024 = 4135 bytes per record.
constexpr std::size_t kRecordLeadBytes = 2 + 4 + kNameBytes;
constexpr std::uint16_t kWrittenStartChannel = 1;
constexpr int kRankDecimals = 4;
constexpr std::u16string_view kNoLibraryText = u"No calibration available, ";
constexpr std::u16string_view kEmptyRankingText = u" , ";

// Clearing on failure means a failed read never leaves a half-filled or stale library marked
// loaded.
std::uint32_t Fail(MatchLibrary& library, std::uint32_t code) {
  library.Clear();
  return code;
}

// Files over half the address range are refused before any allocation. An empty file gives an
// empty vector and is not read.
std::uint32_t ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::uint32_t err = 0;
  q5::win32::File file = q5::win32::File::OpenRead(path, err);
  if (!file.IsOpen()) return err;
  std::uint64_t size = 0;
  if ((err = file.Size(size)) != 0) return err;
  if (size > std::numeric_limits<std::size_t>::max() / 2) return kErrorNoTableMemory;
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) { return kErrorNoTableMemory; }
  return size == 0 ? 0 : file.ReadAt(0, bytes.data(), bytes.size());
}

// Reads the header fields in file order, then checks the channel window: start at least 1, end not
// below start and not above kMatchMaxChannel. The values are one zeroed block, row r at r * width.
// Bytes after the last record are not checked.
std::uint32_t ParseMatchLibrary(std::span<const std::uint8_t> bytes, MatchLibrary& library) {
  ByteCursor cursor(bytes);
  library.firstWord = cursor.U16();
  const std::uint16_t count = cursor.U16();
  library.channelCount = cursor.U32();
  library.startChannel = cursor.U16();
  library.endChannel = cursor.U16();
  library.lastWord = cursor.U32();
  if (cursor.Failed()) return kErrorHandleEof;
  const std::uint16_t s = library.startChannel;
  const std::uint16_t e = library.endChannel;
  if (s == 0 || e < s || e > kMatchMaxChannel) return kErrorInvalidData;
  const std::size_t width = static_cast<std::size_t>(e - s + 1);
  const std::uint64_t recordBytes = kRecordLeadBytes + 4ull * width;
  // The whole record area is checked before allocating, so a short file's count never sizes the
  // table.
  if (!cursor.Has(recordBytes * count)) return kErrorHandleEof;

  const std::size_t valueCount = width * count;
  // With zero records the block stays null and the record list stays empty, but the library still
  // counts as loaded.
  if (valueCount > 0) {
    library.values.reset(static_cast<float*>(q5::win32::AllocateZeroed(valueCount * sizeof(float))));
    if (library.values == nullptr) return kErrorNoTableMemory;
  }
  try {
    library.records.resize(count);
  } catch (const std::bad_alloc&) { return kErrorNoTableMemory; }
  float* value = library.values.get();
  for (MatchRecord& record : library.records) {
    record.kept0 = cursor.U16();
    record.kept2 = cursor.U32();
    const std::string_view name = cursor.Chars(kNameBytes);
    // find gives npos when the 33 bytes hold no zero, and min then keeps all 33 bytes.
    record.name.assign(name.substr(0, std::min(name.find('\0'), name.size())));
    for (std::size_t i = 0; i < width; ++i) *value++ = cursor.F32();
  }
  if (cursor.Failed()) return kErrorHandleEof;
  library.loaded = true;
  return 0;
}

// Names of the PDZ files of a folder: regular files whose name ends in ".pdz" in any case, in byte
// order of their names.
std::vector<std::string> PdzFilesOf(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // If the folder cannot be opened or iterated, the error code stops the loop and the list stays
  // empty or partial.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string name = it->path().filename().string();
    std::string extension = q5::vbrt::Extension(name);
    // Only ASCII letters are lowered, enough to match ".PDZ", ".Pdz" and the like.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (extension == ".pdz") names.push_back(std::move(name));
  }
  // The record order of a built PMZ file follows this sort.
  std::sort(names.begin(), names.end());
  return names;
}

// Writes little-endian into bytes that already exist; at + 1 must be inside out.
void PutU16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The float's bytes go in the host's order.
void AppendF32(std::vector<std::uint8_t>& out, float v) {
  std::uint8_t bytes[4];
  std::memcpy(bytes, &v, 4);
  out.insert(out.end(), bytes, bytes + 4);
}

// r^2 of two value rows of equal length; 0 when either is flat (or the sums overflow).
double SquaredCorrelation(const float* x, const float* y, std::size_t m) {
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (std::size_t i = 0; i < m; ++i) {
    const double a = x[i];
    const double b = y[i];
    sx += a;
    sy += b;
    sxx += a * a;
    syy += b * b;
    sxy += a * b;
  }
  const double count = static_cast<double>(m);
  const double covariance = sxy - sx * sy / count;
  const double denominator = (syy - sy * sy / count) * (sxx - sx * sx / count);
  if (!(denominator > 0.0) || !std::isfinite(denominator)) return 0.0;
  const double r2 = covariance * covariance / denominator;
  return std::isfinite(r2) ? r2 : 0.0;
}

// The ranking texts of the last match, best first.
void RankReferences(MatchLibrary& library, std::int64_t wanted) {
  for (std::u16string& text : library.rankingTexts) text.clear();
  const std::size_t count = library.records.size();
  std::size_t previous = 0;
  for (std::size_t k = 0; k < kRankingTexts && static_cast<std::int64_t>(k) < wanted && k < count; ++k) {
    std::size_t pick = previous;
    double best = 0.0;
    for (std::size_t r = 0; r < count; ++r) {
      if (library.scores[r] > best) {
        best = library.scores[r];
        pick = r;
      }
    }
    std::u16string text = q5::win32::AnsiToUtf16(library.records[pick].name);
    text += u", ";
    for (char c : FormatFixed(library.scores[pick], kRankDecimals)) text += static_cast<char16_t>(c);
    library.rankingTexts[k] = std::move(text);
    library.scores[pick] = 0.0;
    previous = pick;
  }
}

}  // namespace

// Frees with the same platform allocator that AllocateZeroed used for the value block.
void FloatBlockDeleter::operator()(float* block) const { q5::win32::Free(block); }

MatchLibrary& MatchLibraryState() { return gMatchLibrary; }

// Clears first, so a missing file also leaves nothing loaded. It parses into a fresh library and
// moves it in only on success.
std::uint32_t ReadMatchLibrary(std::string_view path) {
  MatchLibrary& library = MatchLibraryState();
  library.Clear();
  const std::string file(path);
  if (!q5::win32::FileExists(file)) return kErrorPathNotFound;
  std::vector<std::uint8_t> bytes;
  const std::uint32_t err = ReadFileBytes(file, bytes);
  if (err != 0) return Fail(library, err);
  MatchLibrary fresh;
  const std::uint32_t result = ParseMatchLibrary(bytes, fresh);
  if (result != 0) return Fail(library, result);
  library = std::move(fresh);
  return 0;
}

// Converts the path to UTF-8 and goes through the byte overload.
std::uint32_t ReadMatchLibrary(std::u16string_view path) {
  return ReadMatchLibrary(std::string_view(q5::win32::Utf16ToUtf8(path)));
}

}  // namespace quarnex

std::uint32_t ReadPMZ(const void* path) {
  // The path is ANSI or UTF-16, and only its bytes tell. A zero second byte is the only sign of
  // UTF-16 text, but a one-character ANSI text looks the same and ends right there, so only the
  // first character is read; it is the same character in both readings.
  const auto* bytes = static_cast<const unsigned char*>(path);
  if (bytes == nullptr || bytes[0] == 0) return quarnex::ReadMatchLibrary(std::string_view{});
  const char* ansi = static_cast<const char*>(path);
  // For example, the bytes 'C', 0 read as the one-character path "C" in both readings.
  return quarnex::ReadMatchLibrary(bytes[1] == 0 ? std::string_view(ansi, 1) : std::string_view(ansi));
}

// Builds a PMZ file from every PDZ file of folder, loading each one into slot, which overwrites
// that slot. The first file's channel count fixes the end channel. Later files with fewer channels
// are padded with zeros, and files with more are cut. Any early return skips Commit, so an
// existing PMZ file is left as it was.
std::int16_t WritePMZFile(std::uint32_t slot, const char* folder, const char* name) {
  using namespace quarnex;
  if (SlotAt(slot) == nullptr || folder == nullptr || name == nullptr) return kErrorInvalidParameter;
  if (!q5::win32::DirectoryExists(folder)) return kErrorPathNotFound;
  std::uint32_t err = 0;
  q5::win32::ReplacingFile output =
      q5::win32::ReplacingFile::Create(q5::vbrt::JoinPath(folder, std::string(name) + ".pmz"), err);
  if (!output.IsOpen()) return static_cast<std::int16_t>(err);
  const std::vector<std::string> files = PdzFilesOf(folder);
  // A folder with no PDZ files writes nothing.
  if (files.empty()) return kErrorNoMoreFiles;

  std::vector<std::uint8_t> image(kHeaderBytes, 0);
  // The header names the channel count the slot held when the build began.
  const int slotChannels = EffectiveChannels(SlotAt(slot)->header);
  std::uint16_t endChannel = 0;
  for (const std::string& file : files) {
    if (ReadPDZFile(slot, q5::vbrt::JoinPath(folder, file).c_str()) != 0) return kErrorInvalidHandle;
    const Slot& source = *SlotAt(slot);
    const int channels = EffectiveChannels(source.header);
    if (endChannel == 0) {
      if (channels < 1) return kErrorInvalidData;
      endChannel = static_cast<std::uint16_t>(channels);
    }
    image.insert(image.end(), 2 + 4, 0);
    const std::size_t nameAt = image.size();
    image.insert(image.end(), kNameBytes, 0);
    // The whole file name, extension included, is stored, cut to 32 bytes so the zero after it
    // stays.
    std::memcpy(image.data() + nameAt, file.data(), std::min(file.size(), kWrittenNameBytes));
    for (int c = kWrittenStartChannel; c <= endChannel; ++c)
      AppendF32(image, c <= channels ? static_cast<float>(source.counts[c - 1]) : 0.0f);
  }
  // Header bytes 0-1, 6-7 and 12-15 stay zero. The channel count is a u32 field, but only its low
  // 16 bits are written.
  PutU16(image, 2, static_cast<std::uint16_t>(files.size()));
  PutU16(image, 4, static_cast<std::uint16_t>(slotChannels));
  PutU16(image, 8, kWrittenStartChannel);
  PutU16(image, 10, endChannel);

  if ((err = output.Output().Write(image.data(), image.size())) != 0) return static_cast<std::int16_t>(err);
  return static_cast<std::int16_t>(output.Commit());
}

std::int16_t WritePMZ(const char* folder, const char* name) { return WritePMZFile(0, folder, name); }

// Fills out with an array of n text items, best references first. Without a loaded library it
// holds one item with the no-library text, and a negative n gives an empty array. Items past the
// ranked texts get the empty ranking text.
SAFEARRAY* Calculate_Match(std::int32_t n, VARIANT* out) {
  using namespace quarnex;
  if (out == nullptr) return nullptr;
  MatchLibrary& library = MatchLibraryState();
  const std::uint32_t elements = !library.loaded ? 1u : (n < 0 ? 0u : static_cast<std::uint32_t>(n));
  VariantClear(out);
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, elements);
  if (array == nullptr) return nullptr;
  out->vt = VT_ARRAY | VT_VARIANT;
  out->parray = array;
  auto* items = static_cast<VARIANT*>(array->pvData);
  if (!library.loaded) {
    items[0].vt = VT_BSTR;
    items[0].bstrVal = q5::oleaut::MakeBstr(kNoLibraryText);
    return array;
  }

  // The match works on single-precision copies of spectrum A's counts.
  const std::size_t width = library.Width();
  const auto& counts = Workspace().slots[0].counts;
  std::vector<float> x(width);
  // Channel c is counts[c - 1]. For example, start channel 10 reads counts from index 9.
  for (std::size_t i = 0; i < width; ++i) x[i] = static_cast<float>(counts[library.startChannel - 1 + i]);
  // Scores are rebuilt on each call because RankReferences zeroes them as it picks.
  library.scores.assign(library.records.size(), 0.0);
  for (std::size_t r = 0; r < library.records.size(); ++r)
    library.scores[r] = SquaredCorrelation(x.data(), library.Values(r), width);
  RankReferences(library, n);

  for (std::uint32_t k = 0; k < elements; ++k) {
    // n may exceed kRankingTexts, and texts past the ranked count stay empty.
    const bool ranked = k < kRankingTexts && !library.rankingTexts[k].empty();
    items[k].vt = VT_BSTR;
    items[k].bstrVal = q5::oleaut::MakeBstr(ranked ? std::u16string_view(library.rankingTexts[k]) : kEmptyRankingText);
  }
  return array;
}
