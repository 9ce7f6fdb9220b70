/*
 * These tests check the library's shared settings and text answers. They cover the start state,
 * the instrument mode flag, the version text, the eight-byte instrument name, and the dual-file
 * flag set by reading a two-spectrum file. Text answers arrive as BSTRs inside VARIANTs that
 * VariantGuard frees at scope end. Each text call first frees a text the VARIANT already holds.
 */
#include "spectrum_library/library_info.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/calibration.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/pdz_file.h"
#include "tests/support/pdz_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using q5::oleaut::View;

struct VariantGuard {
  VARIANT v{};
  ~VariantGuard() { VariantClear(&v); }
};

// The header is filled with 0x5A first, so the memcmp shows Read wrote zeros over every byte.
TEST(LibraryStart, FlagsAndTablesStartEmpty) {
  EXPECT_EQ(Q5Mode_Get(), 0);
  EXPECT_EQ(IsDualPDZ(), 0);
  EXPECT_EQ(WindowWidthPercent_Get(), 100.0);
  EXPECT_EQ(EnergyTable_TotalEntries(), 0u);
  PDZ_Header header;
  std::memset(&header, 0x5A, sizeof header);
  PDZ_Header_Read(1, &header);
  const PDZ_Header zero{};
  EXPECT_EQ(std::memcmp(&header, &zero, sizeof header), 0);
}

// Set answers 1 for any non-zero flag and 0 for zero. Get then answers -1 or 0, not the stored
// flag.
TEST(InstrumentMode, AnyNonZeroFlagSwitchesItOn) {
  struct Case {
    std::int16_t flag;
    std::int32_t answer;
    std::int32_t get;
  };
  for (const Case& c : {Case{2, 1, -1}, Case{-1, 1, -1}, Case{0, 0, 0}, Case{1, 1, -1}}) {
    EXPECT_EQ(Q5Mode_Set(c.flag), c.answer) << c.flag;
    EXPECT_EQ(Q5Mode_Get(), c.get) << c.flag;
  }
}

TEST(VersionText, SameTextEveryCallAndOldTextReplaced) {
  VariantGuard text;
  BSTR first = Version_Quarnex(&text.v);
  ASSERT_EQ(text.v.vt, VT_BSTR);
  EXPECT_EQ(text.v.bstrVal, first);
  EXPECT_EQ(View(first), u"Quarnex.DLL\tVersion:1, 0, 0, 28");
  // The VARIANT already holds a text: it is freed (ASan would report a leak) and replaced.
  BSTR second = Version_Quarnex(&text.v);
  EXPECT_EQ(text.v.bstrVal, second);
  EXPECT_EQ(View(second), u"Quarnex.DLL\tVersion:1, 0, 0, 28");
}

TEST(InstrumentName, KeepsEightCharactersWithoutTerminator) {
  struct Case {
    const char* given;
    const char* stored;  // 8 bytes as they lie in the header
    std::u16string_view read;
  };
  const Case cases[] = {
      {"ABCDEFGHIJ", "ABCDEFGH", u"ABCDEFGH"},
      {"XRF1", "XRF1\0\0\0\0", u"XRF1"},
      {"", "\0\0\0\0\0\0\0\0", u""},
      {"\xC4rger", "\xC4rger\0\0\0", u"\u00C4rger"},  // Windows-1252 text
  };
  for (const Case& c : cases) {
    char* field = InstName_Set("ZZZZZZZZ");  // old name fully overwritten
    field = InstName_Update(1, c.given);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(std::memcmp(field, c.stored, 8), 0) << c.given;
    PDZ_Header header{};
    PDZ_Header_Read(1, &header);
    EXPECT_EQ(std::memcmp(header.InstName, c.stored, 8), 0) << c.given;
    VariantGuard text;
    InstName_Read(1, &text.v);
    EXPECT_EQ(View(text.v.bstrVal), c.read) << c.given;
  }
  VariantGuard slotA;
  InstName_Get(&slotA.v);
  EXPECT_EQ(View(slotA.v.bstrVal), u"ZZZZZZZZ");
}

// An out-of-range slot makes the update answer null. A read still gives a BSTR, but an empty one.
TEST(InstrumentName, SlotOutsideTheWorkspaceTouchesNothing) {
  EXPECT_EQ(InstName_Update(2, "NAME"), nullptr);
  EXPECT_EQ(InstName_Update(0xFFFFFFFFu, "NAME"), nullptr);
  VariantGuard text;
  InstName_Read(7, &text.v);
  EXPECT_EQ(text.v.vt, VT_BSTR);
  EXPECT_EQ(View(text.v.bstrVal), u"");
}

TEST(DualFlag, ClearedOnRequest) {
  // A two-spectrum file read into slot A sets the flag first.
  namespace pdz = q5::test::pdz;
  q5::test::TempDir dir;
  q5::test::ByteBuilder file = pdz::InstrumentFile(pdz::Header(23, 2), pdz::Extended(1), pdz::Counts(2, 1), 2);
  pdz::AppendDualBlock(file, pdz::Extended(2), pdz::Record(pdz::tube::kSize), pdz::Record(12), pdz::Counts(2, 5));
  file.writeTo(dir.file("dual.pdz"));
  // ReadPDZFile answers 0 when it reads the file into slot 0.
  ASSERT_EQ(ReadPDZFile(0, dir.file("dual.pdz").c_str()), 0u);
  ASSERT_EQ(IsDualPDZ(), 1);

  // ClearDualPDZFlag needs no slot or file. Afterwards IsDualPDZ answers 0 even though slot 0
  // still holds the file that set the flag.
  ClearDualPDZFlag();
  EXPECT_EQ(IsDualPDZ(), 0);
}

}  // namespace
