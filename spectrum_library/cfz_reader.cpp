// Reading calibration (CFZ) files of versions 101, 150, 151 and 152.
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "spectrum_library/internal/byte_cursor.h"
#include "spectrum_library/internal/cfz_format.h"
#include "spectrum_library/internal/workspace.h"

namespace quarnex::cfz {

namespace {

constexpr std::uint32_t kOutOfMemory = 0xFFFE;
constexpr std::uint16_t kKa1 = 0;
constexpr std::uint16_t kLa1 = 5;
constexpr std::uint16_t kLb1 = 7;
constexpr std::uint64_t kLBetaMaskBits = 16;

// Position of z in the L-beta list that ReadZELParams keeps, or -1 (also without a usable list).
std::int64_t LBetaPosition(std::uint16_t z) {
  SAFEARRAY** variable = Workspace().energy.lBetaList;
  SAFEARRAY* list = variable == nullptr ? nullptr : *variable;
  if (list == nullptr || list->cDims != 1 || list->cbElements != sizeof(std::int16_t) || list->pvData == nullptr) {
    return -1;
  }
  const auto* numbers = static_cast<const std::int16_t*>(list->pvData);
  for (std::uint64_t k = 0; k < list->rgsabound[0].cElements; ++k) {
    if (numbers[k] == static_cast<std::int16_t>(z)) return static_cast<std::int64_t>(k);
  }
  return -1;
}

}  // namespace

std::uint32_t LoadFile(const char* path, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  if (path == nullptr) return q5::win32::kErrorInvalidParameter;
  std::uint32_t err = 0;
  q5::win32::File file = q5::win32::File::OpenRead(path, err);
  if (!file.IsOpen()) return err;
  std::uint64_t size = 0;
  err = file.Size(size);
  if (err != 0) return err;
  if (size > std::numeric_limits<std::size_t>::max() - kFilePadding || size > bytes.max_size() - kFilePadding) {
    return kOutOfMemory;
  }
  try {
    bytes.assign(static_cast<std::size_t>(size) + kFilePadding, 0);
  } catch (const std::bad_alloc&) { return kOutOfMemory; }
  if (size > 0) err = file.ReadAt(0, bytes.data(), static_cast<std::size_t>(size));
  if (err != 0) bytes.clear();
  return err;
}

std::uint16_t LineFromKind(std::uint16_t z, std::uint16_t kind) {
  if (kind == kLineKindK) return kKa1;
  if (kind != kLineKindL) return kind;
  const std::int64_t position = LBetaPosition(z);
  const std::uint16_t mask = Workspace().slots[0].header.LBetaMask;
  const bool beta =
      position >= 0 && static_cast<std::uint64_t>(position) < kLBetaMaskBits && ((mask >> position) & 1u) != 0;
  return beta ? kLb1 : kLa1;
}

namespace {

// A record's text: the L bytes the file holds, or the normaliser's name when L is 0.
bool ReadText(ByteCursor& cursor, std::int16_t kind, EquationRecord& record) {
  const std::uint16_t length = cursor.U16();
  if (cursor.Failed()) return false;
  if (length == 0) {
    record.text = NormaliserName(kind);
    return true;
  }
  const std::string_view text = cursor.Chars(length);
  if (cursor.Failed()) return false;
  record.text.assign(text);
  return true;
}

bool ReadRecords(ByteCursor& cursor, std::uint16_t version, bool was151, CalibrationSet& set) {
  for (EquationRecord& record : set.records) {
    if (version == kVersion152) {
      if (!was151) cursor.Skip(4);
      record.z = cursor.U16();
      record.line = cursor.U16();
      if (!ReadText(cursor, set.normaliserKind, record)) return false;
    } else {
      cursor.Skip(2);
      record.z = cursor.U16();
      cursor.Skip(2);
      const std::uint16_t line = cursor.U16();
      if (cursor.Failed()) return false;
      if (version == kVersion101) {
        record.line = LineFromKind(record.z, line);
        record.text = NormaliserName(set.normaliserKind);
      } else {
        record.line = line;
        if (!ReadText(cursor, set.normaliserKind, record)) return false;
      }
    }
    if (cursor.Failed()) return false;
  }
  return true;
}

bool ReadCoefficients(ByteCursor& cursor, std::uint16_t version, CalibrationSet& set) {
  const std::uint64_t valueBytes = version == kVersion152 ? 8 : 6;
  if (!cursor.Has(valueBytes * kCoefficientCount * set.records.size())) return false;
  for (EquationRecord& record : set.records) {
    for (double& value : record.coefficients) {
      if (version == kVersion152) {
        value = cursor.F64();
      } else {
        cursor.Skip(2);
        value = static_cast<double>(cursor.F32());
      }
    }
  }
  return cursor.Ok();
}

// The back-scatter part from `position`: its gap, flag and count may lie in the zero padding
// behind the file (a file without them has no matrix); its entries must lie in the file.
bool ReadBackScatter(std::span<const std::uint8_t> bytes, std::size_t position, std::uint16_t version,
                     CalibrationSet& set) {
  ByteCursor cursor(bytes, position);
  if (version != kVersion152) {
    cursor.Skip(kOldBackScatterGap);
    while (cursor.Remaining() > 0) {
      ByteCursor peek = cursor;
      if (peek.U8() != kBlank) break;
      cursor.Skip(1);
    }
  }
  set.backScatterFlag = cursor.U16();
  if (cursor.Failed()) return false;
  if (set.backScatterFlag == 0) return true;
  const std::int32_t count = cursor.I32();
  if (cursor.Failed()) return false;
  // A list of fewer than 2 entries is never read (the file holds none).
  if (count < 2) return true;
  const std::size_t fileSize = bytes.size() - kFilePadding;
  const std::uint64_t fileLeft = cursor.Position() < fileSize ? fileSize - cursor.Position() : 0;
  // Each entry holds at least 8 x count bytes, so bounding the count first keeps the size of the
  // whole part from overflowing.
  const auto m = static_cast<std::uint64_t>(count);
  if (m > fileLeft / 8 || m * (4 + 8 * m) > fileLeft) return false;
  set.backScatter.resize(static_cast<std::size_t>(m));
  for (BackScatterEntry& entry : set.backScatter) {
    entry.z = cursor.U16();
    entry.kept = cursor.U16();
    entry.row.resize(static_cast<std::size_t>(m));
    for (double& value : entry.row) value = cursor.F64();
  }
  return cursor.Ok();
}

bool Parse(std::span<const std::uint8_t> bytes, const PDZ_Header& slotA, ReadOutcome& outcome) {
  CalibrationSet& set = outcome.set;
  if (bytes.size() < kFilePadding) return false;
  // Everything before the back-scatter part must come from the file itself.
  ByteCursor cursor(bytes.first(bytes.size() - kFilePadding));
  // The version is taken from the padded buffer: a file too short to hold one reads its zero padding
  // (version 0), so no earlier file's version stays in force.
  std::uint16_t version = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
  const bool was151 = version == kVersion151;
  if (was151) version = kVersion152;
  set.version = version;
  outcome.versionRead = true;
  cursor.Seek(4);
  if (cursor.Failed()) return false;
  if (version != kVersion101 && version != kVersion150 && version != kVersion152) return false;

  const bool q5 = version == kVersion152;
  cursor.Seek(q5 ? kCountOffset : kOldCountOffset);
  const std::uint16_t count = cursor.U16();
  cursor.Seek(q5 ? kKindOffset : kOldKindOffset);
  const std::uint16_t kind = cursor.U16();
  if (cursor.Failed()) return false;
  // The count is held as a signed 16-bit number.
  if (count > static_cast<std::uint16_t>(std::numeric_limits<std::int16_t>::max())) return false;
  set.elementCount = static_cast<std::int16_t>(count);
  set.normaliserKind = static_cast<std::int16_t>(kind);

  set.comptonStart = slotA.Compton_Start;
  set.comptonEnd = slotA.Compton_End;
  outcome.comptonRead = true;
  if (q5) {
    cursor.Seek(kComptonOffset);
    const double start = cursor.F64();
    const double end = cursor.F64();
    if (cursor.Failed()) return false;
    set.comptonStart = start;
    set.comptonEnd = end;
    // A version-151 file has no tube record: its records start where the record would be.
    if (!was151) cursor.CopyTo(&set.tubeBlock, sizeof set.tubeBlock);
  }
  cursor.Seek(!q5 ? kOldRecordsOffset : (was151 ? kRecordsOffset151 : kRecordsOffset));
  if (cursor.Failed()) return false;

  // Every record takes at least 6 bytes and its 49 coefficients 6 bytes or more each.
  constexpr std::size_t kLeastRecordBytes = 6 + kCoefficientCount * 6;
  if (count > cursor.Remaining() / kLeastRecordBytes) return false;
  set.records.resize(count);
  return ReadRecords(cursor, version, was151, set) && ReadCoefficients(cursor, version, set) &&
         ReadBackScatter(bytes, cursor.Position(), version, set);
}

}  // namespace

ReadOutcome ParseCalibration(std::span<const std::uint8_t> bytes, const PDZ_Header& slotA) {
  ReadOutcome outcome;
  try {
    outcome.ok = Parse(bytes, slotA, outcome);
  } catch (const std::bad_alloc&) { outcome.ok = false; }
  outcome.set.lBetaRuleFlag = outcome.set.version == kVersion101 ? kLBetaRuleApplied : kLBetaRuleNone;
  return outcome;
}

}  // namespace quarnex::cfz
