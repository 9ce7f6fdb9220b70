// OLE types as a caller that knows the Windows x64 layouts sees them: bytes of BSTR, VARIANT and
// SAFEARRAY, ownership of texts and elements, locks.
#include "platform/oleaut/oleaut.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using q5::oleaut::AssignText;
using q5::oleaut::MakeBstr;
using q5::oleaut::View;

// Copies n bytes from the address into a vector, so a layout can be compared as a byte list. The
// caller must make sure n bytes there are readable.
std::vector<std::uint8_t> Bytes(const void* at, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(at);
  return std::vector<std::uint8_t>(p, p + n);
}

template <typename T>
T ReadAt(const void* base, std::size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const char*>(base) + offset, sizeof value);
  return value;
}

// A BSTR points just past a 4-byte little-endian byte count. The UTF-16 text follows, then two
// zero bytes. For "Aé" the count is 4 and é is stored as E9 00. SysStringLen counts UTF-16 units;
// SysStringByteLen counts bytes.
TEST(Bstr, LengthPrefixTextAndTerminatorAsBytes) {
  BSTR text = MakeBstr(u"A\u00e9");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(Bytes(reinterpret_cast<char*>(text) - 4, 10),
            (std::vector<std::uint8_t>{4, 0, 0, 0, 'A', 0, 0xE9, 0, 0, 0}));
  EXPECT_EQ(SysStringLen(text), 2u);
  EXPECT_EQ(SysStringByteLen(text), 4u);
  SysFreeString(text);

  // An odd byte length keeps its bytes and two zero bytes after them.
  BSTR odd = SysAllocStringByteLen("xyz", 3);
  // For 3 bytes the prefix is 3, and SysStringLen rounds 3 / 2 down to 1.
  EXPECT_EQ(Bytes(reinterpret_cast<char*>(odd) - 4, 9), (std::vector<std::uint8_t>{3, 0, 0, 0, 'x', 'y', 'z', 0, 0}));
  EXPECT_EQ(SysStringLen(odd), 1u);
  SysFreeString(odd);

  BSTR empty = MakeBstr(u"");
  ASSERT_NE(empty, nullptr);
  // An empty text is still a real allocation: a zero prefix and a terminator.
  EXPECT_EQ(Bytes(reinterpret_cast<char*>(empty) - 4, 6), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0}));
  SysFreeString(empty);

  // A null source with a length gives that many zero units.
  BSTR zeros = SysAllocStringLen(nullptr, 3);
  EXPECT_EQ(View(zeros), std::u16string(3, u'\0'));
  SysFreeString(zeros);
  BSTR copied = SysAllocString(u"text");
  EXPECT_EQ(View(copied), u"text");
  SysFreeString(copied);

  // Null stands for an empty text: its length is 0, View gives "", and freeing it does nothing.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(View(nullptr), u"");
  SysFreeString(nullptr);
}

// Filling with 0xAB first shows that VariantInit zeroes all 24 bytes, not just vt. vt is 16 bits
// at offset 0 and the value starts at offset 8.
TEST(Variant, ValueSitsAtOffset8) {
  VARIANT v;
  std::memset(&v, 0xAB, sizeof v);
  VariantInit(&v);
  EXPECT_EQ(Bytes(&v, 24), std::vector<std::uint8_t>(24, 0));
  v.vt = VT_R8;
  v.dblVal = 1.5;
  EXPECT_EQ(ReadAt<std::uint16_t>(&v, 0), VT_R8);
  EXPECT_EQ(ReadAt<double>(&v, 8), 1.5);
}

TEST(AssignText, ReplacesWhatTheVariantHeld) {
  VARIANT v;
  VariantInit(&v);
  // AssignText sets vt to VT_BSTR and returns the text that the VARIANT now owns.
  BSTR first = AssignText(&v, u"first");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(v.bstrVal, first);
  // The old text is freed (the leak checker sees it otherwise) and a new one set.
  BSTR second = AssignText(&v, u"second text");
  EXPECT_EQ(v.bstrVal, second);
  EXPECT_EQ(View(v.bstrVal), u"second text");

  // An array the VARIANT owns is freed too.
  VariantClear(&v);
  // The VARIANT now owns an array holding one BSTR. AssignText must free both the array and that
  // element.
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
  BSTR element = MakeBstr(u"element");
  const std::int32_t index = 1;
  ASSERT_EQ(SafeArrayPutElement(v.parray, &index, element), S_OK);
  // PutElement stored its own copy, so the caller frees this one.
  SysFreeString(element);
  AssignText(&v, u"after array");
  EXPECT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(View(v.bstrVal), u"after array");
  VariantClear(&v);

  // A VT_I4 owns nothing. Empty text still gives a non-null, zero-length BSTR.
  v.vt = VT_I4;
  v.lVal = 77;
  AssignText(&v, u"");
  EXPECT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(SysStringLen(v.bstrVal), 0u);
  EXPECT_NE(v.bstrVal, nullptr);
  VariantClear(&v);
  // A null VARIANT makes AssignText return null.
  EXPECT_EQ(AssignText(nullptr, u"x"), nullptr);
}

// While the array is locked it cannot be freed. AssignText then returns null and leaves vt and
// parray as they were. Once the array is unlocked, VariantClear destroys it and sets VT_EMPTY.
TEST(AssignText, VariantWithLockedArrayKeepsIt) {
  VARIANT v;
  VariantInit(&v);
  SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, 4);
  v.vt = VT_ARRAY | VT_I4;
  v.parray = array;
  ASSERT_EQ(SafeArrayLock(array), S_OK);
  EXPECT_EQ(AssignText(&v, u"text"), nullptr);
  EXPECT_EQ(v.vt, VT_ARRAY | VT_I4);
  EXPECT_EQ(v.parray, array);
  ASSERT_EQ(SafeArrayUnlock(array), S_OK);
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
}

// The header bytes read here are cDims (16 bits) at 0, fFeatures (16 bits) at 2, cbElements at 4
// and cLocks at 8. The first bound sits at 24: element count, then lower bound. The upper bound is
// lower + count - 1, so -2 + 5 - 1 = 2.
TEST(SafeArray, VectorWithLowerBound) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_I4, -2, 5);
  ASSERT_NE(array, nullptr);
  // The header as bytes.
  EXPECT_EQ(ReadAt<std::uint16_t>(array, 0), 1);
  EXPECT_TRUE(ReadAt<std::uint16_t>(array, 2) & FADF_HAVEVARTYPE);
  EXPECT_EQ(ReadAt<std::uint32_t>(array, 4), 4u);
  EXPECT_EQ(ReadAt<std::uint32_t>(array, 8), 0u);
  EXPECT_EQ(ReadAt<std::uint32_t>(array, 24), 5u);
  EXPECT_EQ(ReadAt<std::int32_t>(array, 28), -2);

  std::int32_t bound = 0;
  EXPECT_EQ(SafeArrayGetLBound(array, 1, &bound), S_OK);
  EXPECT_EQ(bound, -2);
  EXPECT_EQ(SafeArrayGetUBound(array, 1, &bound), S_OK);
  EXPECT_EQ(bound, 2);
  EXPECT_EQ(SafeArrayGetDim(array), 1u);
  EXPECT_EQ(SafeArrayGetElemsize(array), 4u);
  VARTYPE vt = 0;
  EXPECT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
  EXPECT_EQ(vt, VT_I4);

  // Index i lands in slot i + 2, so 998 is stored first.
  for (std::int32_t i = -2; i <= 2; ++i) {
    const std::int32_t value = 1000 + i;
    ASSERT_EQ(SafeArrayPutElement(array, &i, &value), S_OK);
  }
  const auto* data = static_cast<const std::int32_t*>(array->pvData);
  EXPECT_EQ(std::vector<std::int32_t>(data, data + 5), (std::vector<std::int32_t>{998, 999, 1000, 1001, 1002}));
  std::int32_t out = 0;
  const std::int32_t last = 2;
  EXPECT_EQ(SafeArrayGetElement(array, &last, &out), S_OK);
  EXPECT_EQ(out, 1002);
  // -3 and 3 lie one past each end, and all three accessors refuse them.
  for (std::int32_t outside : {-3, 3}) {
    void* element = nullptr;
    EXPECT_EQ(SafeArrayPtrOfIndex(array, &outside, &element), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetElement(array, &outside, &out), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayPutElement(array, &outside, &out), DISP_E_BADINDEX);
  }
  // Dimensions count from 1, so 0 and 2 are outside a one-dimensional array.
  EXPECT_EQ(SafeArrayGetLBound(array, 0, &bound), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetUBound(array, 2, &bound), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, TwoDimensionsAreColumnMajorWithBoundsStoredRightmostFirst) {
  // Rows 1..3, columns 10..11, given leftmost first.
  const SAFEARRAYBOUND bounds[2] = {{3, 1}, {2, 10}};
  SAFEARRAY* array = SafeArrayCreate(VT_R8, 2, bounds);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(ReadAt<std::uint16_t>(array, 0), 2);
  EXPECT_EQ(ReadAt<std::uint32_t>(array, 4), 8u);
  // Each stored bound takes 8 bytes, so the leftmost dimension's bound is at 32.
  EXPECT_EQ(ReadAt<std::uint32_t>(array, 24), 2u);  // the rightmost dimension first
  EXPECT_EQ(ReadAt<std::int32_t>(array, 28), 10);
  EXPECT_EQ(ReadAt<std::uint32_t>(array, 32), 3u);
  EXPECT_EQ(ReadAt<std::int32_t>(array, 36), 1);

  const struct {
    std::uint32_t dim;
    std::int32_t lower;
    std::int32_t upper;
  } kBounds[] = {{1, 1, 3}, {2, 10, 11}};
  for (const auto& b : kBounds) {
    std::int32_t lower = 0;
    std::int32_t upper = 0;
    // Dimension numbers still follow the caller's leftmost-first order: dimension 1 is the rows.
    EXPECT_EQ(SafeArrayGetLBound(array, b.dim, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(array, b.dim, &upper), S_OK);
    EXPECT_EQ(lower, b.lower) << b.dim;
    EXPECT_EQ(upper, b.upper) << b.dim;
  }
  for (std::int32_t row = 1; row <= 3; ++row) {
    for (std::int32_t column = 10; column <= 11; ++column) {
      const std::int32_t indices[2] = {row, column};
      // Each value encodes its indices, e.g. row 2, column 11 gives 211.
      const double value = row * 100 + column;
      ASSERT_EQ(SafeArrayPutElement(array, indices, &value), S_OK);
    }
  }
  // The leftmost index runs fastest in memory.
  const auto* data = static_cast<const double*>(array->pvData);
  // The slot is (row - 1) + 3 * (column - 10). For {3, 10} that is 2, i.e. 16 bytes in, which the
  // check below confirms.
  EXPECT_EQ(std::vector<double>(data, data + 6), (std::vector<double>{110, 210, 310, 111, 211, 311}));
  const std::int32_t corner[2] = {3, 10};
  void* element = nullptr;
  ASSERT_EQ(SafeArrayPtrOfIndex(array, corner, &element), S_OK);
  EXPECT_EQ(static_cast<char*>(element) - static_cast<char*>(array->pvData), 2 * 8);
  // Column 12 is one past the upper bound of 11.
  const std::int32_t outside[2] = {1, 12};
  EXPECT_EQ(SafeArrayPtrOfIndex(array, outside, &element), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, SmallElementTypes) {
  SAFEARRAY* shorts = SafeArrayCreateVector(VT_I2, 1, 3);
  ASSERT_NE(shorts, nullptr);
  // VT_I2 elements take 2 bytes, and indices start at 1 here.
  EXPECT_EQ(SafeArrayGetElemsize(shorts), 2u);
  for (std::int32_t i = 1; i <= 3; ++i) {
    const std::int16_t value = static_cast<std::int16_t>(-i);
    ASSERT_EQ(SafeArrayPutElement(shorts, &i, &value), S_OK);
  }
  const auto* data = static_cast<const std::int16_t*>(shorts->pvData);
  EXPECT_EQ(std::vector<std::int16_t>(data, data + 3), (std::vector<std::int16_t>{-1, -2, -3}));
  std::int32_t pad = 0x7F7F7F7F;  // a 2-byte element leaves the rest of a wider buffer alone
  const std::int32_t second = 2;
  EXPECT_EQ(SafeArrayGetElement(shorts, &second, &pad), S_OK);
  std::int16_t low;
  std::memcpy(&low, &pad, 2);
  EXPECT_EQ(low, -2);
  // The upper two bytes of the destination keep their 0x7F7F fill.
  EXPECT_EQ(ReadAt<std::uint16_t>(&pad, 2), 0x7F7F);
  EXPECT_EQ(SafeArrayDestroy(shorts), S_OK);
}

TEST(SafeArray, BstrElementsAreDeepCopies) {
  SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 3);
  ASSERT_NE(texts, nullptr);
  // BSTR elements are stored as 8-byte pointers, and the array is flagged FADF_BSTR so that it
  // owns them.
  EXPECT_EQ(SafeArrayGetElemsize(texts), 8u);
  EXPECT_TRUE(texts->fFeatures & FADF_BSTR);
  BSTR original = MakeBstr(u"Fe");
  const std::int32_t zero = 0;
  ASSERT_EQ(SafeArrayPutElement(texts, &zero, original), S_OK);
  // PutElement stores a copy, not the caller's pointer.
  EXPECT_NE(static_cast<BSTR*>(texts->pvData)[0], original);
  SysFreeString(original);  // the array keeps its own copy
  BSTR replaced = MakeBstr(u"Cu");
  ASSERT_EQ(SafeArrayPutElement(texts, &zero, replaced), S_OK);  // the old element is freed
  SysFreeString(replaced);

  BSTR got = nullptr;
  ASSERT_EQ(SafeArrayGetElement(texts, &zero, &got), S_OK);
  EXPECT_EQ(View(got), u"Cu");
  // GetElement also hands out a fresh copy, which the caller must free.
  EXPECT_NE(got, static_cast<BSTR*>(texts->pvData)[0]);
  SysFreeString(got);

  const std::int32_t unset = 2;
  got = MakeBstr(u"stale");
  BSTR stale = got;
  // GetElement overwrites the out pointer without freeing what it held, so the old text is freed
  // here through its saved pointer.
  ASSERT_EQ(SafeArrayGetElement(texts, &unset, &got), S_OK);  // elements start as null texts
  EXPECT_EQ(got, nullptr);
  SysFreeString(stale);
  EXPECT_EQ(SafeArrayPutElement(texts, &unset, nullptr), S_OK);
  EXPECT_EQ(SafeArrayDestroy(texts), S_OK);  // frees the texts it holds
}

TEST(SafeArray, VariantElementsAreDeepCopies) {
  SAFEARRAY* values = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  ASSERT_NE(values, nullptr);
  // VARIANT elements take 24 bytes each. PutElement deep-copies the variant and its BSTR, so the
  // source can be cleared right after.
  EXPECT_EQ(SafeArrayGetElemsize(values), 24u);
  VARIANT in;
  VariantInit(&in);
  AssignText(&in, u"Zn");
  const std::int32_t first = 0;
  ASSERT_EQ(SafeArrayPutElement(values, &first, &in), S_OK);
  // The clear leaves vt as VT_EMPTY, so the value fields can be reused without leaking.
  VariantClear(&in);
  in.vt = VT_R8;
  in.dblVal = 2.5;
  const std::int32_t second = 1;
  ASSERT_EQ(SafeArrayPutElement(values, &second, &in), S_OK);
  ASSERT_EQ(SafeArrayPutElement(values, &first, &in), S_OK);  // replaces the text, freeing it
  AssignText(&in, u"Pb");
  ASSERT_EQ(SafeArrayPutElement(values, &first, &in), S_OK);
  VariantClear(&in);

  VARIANT out;
  std::memset(&out, 0xCD, sizeof out);  // GetElement fills an uninitialised VARIANT
  ASSERT_EQ(SafeArrayGetElement(values, &first, &out), S_OK);
  EXPECT_EQ(out.vt, VT_BSTR);
  EXPECT_EQ(View(out.bstrVal), u"Pb");
  // The VARIANT handed out holds its own copy of the text.
  EXPECT_NE(out.bstrVal, static_cast<VARIANT*>(values->pvData)[0].bstrVal);
  VariantClear(&out);
  // out was cleared first because GetElement overwrites it without freeing, as the 0xCD fill above
  // requires.
  ASSERT_EQ(SafeArrayGetElement(values, &second, &out), S_OK);
  EXPECT_EQ(out.vt, VT_R8);
  EXPECT_EQ(out.dblVal, 2.5);
  EXPECT_EQ(SafeArrayDestroy(values), S_OK);
}

// AccessData takes a second lock, so cLocks reads 2. Destroy and VariantClear both fail while it
// is above 0, and both locks must be released before the array can go. Unlocking at 0 gives
// E_UNEXPECTED.
TEST(SafeArray, LocksGuardDestruction) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, 2);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(SafeArrayUnlock(array), E_UNEXPECTED);
  ASSERT_EQ(SafeArrayLock(array), S_OK);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
  EXPECT_EQ(data, array->pvData);
  EXPECT_EQ(ReadAt<std::uint32_t>(array, 8), 2u);  // cLocks
  EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);

  VARIANT holder;
  VariantInit(&holder);
  holder.vt = VT_ARRAY | VT_R8;
  holder.parray = array;
  // The error passes through VariantClear, which leaves the VARIANT and its array untouched.
  EXPECT_EQ(VariantClear(&holder), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(holder.vt, VT_ARRAY | VT_R8);  // unchanged
  EXPECT_EQ(holder.parray, array);

  EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
  EXPECT_EQ(SafeArrayUnlock(array), S_OK);
  EXPECT_EQ(SafeArrayUnlock(array), E_UNEXPECTED);
  EXPECT_EQ(VariantClear(&holder), S_OK);  // destroys the array
  EXPECT_EQ(holder.vt, VT_EMPTY);
}

TEST(SafeArray, RefusesNullArgumentsAndBadShapes) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, 1);
  std::int32_t bound = 0;
  std::int32_t index = 0;
  void* element = nullptr;
  VARTYPE vt = 0;
  // Null arguments give E_INVALIDARG, except that SafeArrayGetDim reports 0 dimensions and
  // destroying null succeeds.
  EXPECT_EQ(SafeArrayLock(nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayUnlock(nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayAccessData(nullptr, &element), E_INVALIDARG);
  EXPECT_EQ(SafeArrayAccessData(array, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &bound), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetLBound(array, 1, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetUBound(array, 1, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetVartype(array, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetVartype(nullptr, &vt), E_INVALIDARG);
  EXPECT_EQ(SafeArrayPtrOfIndex(array, nullptr, &element), E_INVALIDARG);
  EXPECT_EQ(SafeArrayPtrOfIndex(array, &index, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetElement(array, &index, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetElement(nullptr, &index, &bound), E_INVALIDARG);
  // For a VT_I4 array a null source is refused, unlike null in a BSTR array.
  EXPECT_EQ(SafeArrayPutElement(array, &index, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayPutElement(nullptr, &index, &bound), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(VariantCopy(nullptr, &v), E_INVALIDARG);
  EXPECT_EQ(VariantCopy(&v, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);

  const SAFEARRAYBOUND one{1, 0};
  // Creation is refused for VT_EMPTY, for a type carrying VT_ARRAY, for zero dimensions and for
  // null bounds.
  EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 1, &one), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4 | VT_ARRAY, 1, &one), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &one), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
  // Dimensions whose product wraps a 64-bit count around to zero.
  const SAFEARRAYBOUND wrapping[3] = {{1u << 16, 0}, {1u << 20, 0}, {1u << 28, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_UI1, 3, wrapping), nullptr);
  // Here the count, (2^32 - 1)^2, still fits in 64 bits, but times 8 bytes it does not.
  const SAFEARRAYBOUND huge[2] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_R8, 2, huge), nullptr);

  // An empty dimension is a valid, empty array.
  const SAFEARRAYBOUND none{0, 5};
  SAFEARRAY* empty = SafeArrayCreate(VT_R8, 1, &none);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SafeArrayGetUBound(empty, 1, &bound), S_OK);
  // The upper bound is 5 + 0 - 1 = 4, below the lower bound, so no index is valid.
  EXPECT_EQ(bound, 4);
  index = 5;
  EXPECT_EQ(SafeArrayPtrOfIndex(empty, &index, &element), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayDestroy(empty), S_OK);
}

TEST(VariantCopy, CopiesTextsAndArraysDeeply) {
  VARIANT source;
  VariantInit(&source);
  AssignText(&source, u"Ag");
  VARIANT copy;
  VariantInit(&copy);
  // VariantCopy gives the copy its own BSTR.
  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
  EXPECT_NE(copy.bstrVal, source.bstrVal);
  EXPECT_EQ(View(copy.bstrVal), u"Ag");

  // Copying over a VARIANT frees what it held.
  VariantClear(&source);
  source.vt = VT_ARRAY | VT_BSTR;
  // Dimension 1 runs from 1 to 2 and dimension 2 from 0 to 0, so {2, 0} is the last element.
  const SAFEARRAYBOUND bounds[2] = {{2, 1}, {1, 0}};
  source.parray = SafeArrayCreate(VT_BSTR, 2, bounds);
  BSTR text = MakeBstr(u"Au");
  const std::int32_t at[2] = {2, 0};
  ASSERT_EQ(SafeArrayPutElement(source.parray, at, text), S_OK);
  SysFreeString(text);
  // The copy's earlier "Ag" text is freed before the array is copied into it.
  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
  // The array is duplicated with its shape, not shared.
  ASSERT_NE(copy.parray, source.parray);
  std::int32_t lower = 0;
  EXPECT_EQ(SafeArrayGetLBound(copy.parray, 1, &lower), S_OK);
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(SafeArrayGetDim(copy.parray), 2u);
  VariantClear(&source);  // the copy stands on its own
  BSTR got = nullptr;
  ASSERT_EQ(SafeArrayGetElement(copy.parray, at, &got), S_OK);
  EXPECT_EQ(View(got), u"Au");
  SysFreeString(got);
  VariantClear(&copy);
}

// A caller's array whose element size disagrees with its type is refused, not copied past the end.
TEST(VariantCopy, RefusesAnArrayWhoseElementSizeDisagreesWithItsType) {
  // Four VT_I2 elements make 8 bytes of data. Claiming 4-byte elements would read 16 bytes, and
  // claiming 1-byte elements too few.
  const SAFEARRAYBOUND bounds[1] = {{4, 0}};
  for (const std::uint32_t claimed : {4u, 1u}) {
    SCOPED_TRACE(claimed);
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_ARRAY | VT_I2;
    source.parray = SafeArrayCreate(VT_I2, 1, bounds);
    source.parray->cbElements = claimed;  // VT_I2 elements are 2 bytes
    VARIANT copy;
    VariantInit(&copy);
    copy.vt = VT_I4;
    copy.lVal = 7;
    // The mismatch is refused before the destination is cleared, so it keeps its VT_I4 value.
    EXPECT_EQ(VariantCopy(&copy, &source), E_INVALIDARG);
    EXPECT_EQ(copy.vt, VT_I4);  // the destination keeps what it held
    EXPECT_EQ(copy.lVal, 7);
    // The true size is restored so that destroying the array uses the size it was built with.
    source.parray->cbElements = 2;
    VariantClear(&source);
  }
}

}  // namespace
