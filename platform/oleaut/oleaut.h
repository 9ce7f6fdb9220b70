// OLE Automation types at the boundary of the system's libraries: VARIANT, BSTR and SAFEARRAY.
//
// The records follow the Windows x64 memory layouts so that any caller that knows those layouts
// (C, Python ctypes, ...) can read what the libraries hand out:
//   VARIANT    24 bytes, vt (u16) at 0, the value at 8.
//   BSTR       points at UTF-16 text, preceded by a u32 byte length and followed by a 16-bit zero.
//   SAFEARRAY  cDims u16 @0, fFeatures u16 @2, cbElements u32 @4, cLocks u32 @8, pvData @16, then the
//              bounds {cElements u32, lLbound i32} from @24, rightmost dimension first.
// One shared library owns every allocation, so a text made in one library is freed by the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#define Q5_OLEAUT_API __attribute__((visibility("default")))

using VARTYPE = std::uint16_t;
using OLECHAR = char16_t;
using BSTR = OLECHAR*;
using HRESULT = std::int32_t;
using VARIANT_BOOL = std::int16_t;

enum : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_BSTR = 8,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UI1 = 17,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
};

enum : std::uint16_t {
  FADF_AUTO = 0x0001,
  FADF_STATIC = 0x0002,
  FADF_FIXEDSIZE = 0x0010,
  FADF_HAVEVARTYPE = 0x0080,
  FADF_BSTR = 0x0100,
  FADF_VARIANT = 0x0800,
};

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
inline constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000Du);

struct SAFEARRAYBOUND {
  std::uint32_t cElements;
  std::int32_t lLbound;
};

struct SAFEARRAY {
  std::uint16_t cDims;
  std::uint16_t fFeatures;
  std::uint32_t cbElements;
  std::uint32_t cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];  // cDims entries, rightmost dimension first
};

struct VARIANT {
  VARTYPE vt;
  std::uint16_t wReserved1;
  std::uint16_t wReserved2;
  std::uint16_t wReserved3;
  union {
    std::int64_t llVal;
    std::int32_t lVal;
    std::uint8_t bVal;
    std::int16_t iVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    HRESULT scode;
    BSTR bstrVal;
    SAFEARRAY* parray;
    VARIANT* pvarVal;
    void* byref;
    struct {
      void* pvRecord;
      void* pRecInfo;
    } brecVal;
  };
};

static_assert(sizeof(VARIANT) == 24 && offsetof(VARIANT, vt) == 0 && offsetof(VARIANT, llVal) == 8);
static_assert(offsetof(SAFEARRAY, cDims) == 0 && offsetof(SAFEARRAY, fFeatures) == 2);
static_assert(offsetof(SAFEARRAY, cbElements) == 4 && offsetof(SAFEARRAY, cLocks) == 8);
static_assert(offsetof(SAFEARRAY, pvData) == 16 && offsetof(SAFEARRAY, rgsabound) == 24);
static_assert(sizeof(SAFEARRAYBOUND) == 8);

extern "C" {

// BSTR: a null BSTR is a valid empty text everywhere.
Q5_OLEAUT_API BSTR SysAllocString(const OLECHAR* text);
Q5_OLEAUT_API BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length);  // text may be null
Q5_OLEAUT_API BSTR SysAllocStringByteLen(const char* bytes, std::uint32_t byteLength);
Q5_OLEAUT_API void SysFreeString(BSTR text);
Q5_OLEAUT_API std::uint32_t SysStringLen(BSTR text);
Q5_OLEAUT_API std::uint32_t SysStringByteLen(BSTR text);

// VARIANT
Q5_OLEAUT_API void VariantInit(VARIANT* v);
// Frees what the VARIANT owns (BSTR, array) and leaves it empty. E_INVALIDARG for null;
// DISP_E_ARRAYISLOCKED (VARIANT unchanged) when it owns a locked array.
Q5_OLEAUT_API HRESULT VariantClear(VARIANT* v);
// Deep copy: clears dest, then copies src with its own BSTR or array.
Q5_OLEAUT_API HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);

// SAFEARRAY of element types VT_I2, VT_I4, VT_R4, VT_R8, VT_UI1, VT_BOOL, VT_BSTR, VT_VARIANT.
// bounds[] is given leftmost dimension first (as callers write it); the header stores them
// rightmost first. Elements start zeroed. Null for a bad type, no dimensions or no memory.
Q5_OLEAUT_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, std::uint32_t dims, const SAFEARRAYBOUND* bounds);
Q5_OLEAUT_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, std::int32_t lbound, std::uint32_t count);
// Refused with DISP_E_ARRAYISLOCKED while locked; frees BSTR and VARIANT elements.
Q5_OLEAUT_API HRESULT SafeArrayDestroy(SAFEARRAY* array);
Q5_OLEAUT_API HRESULT SafeArrayLock(SAFEARRAY* array);
Q5_OLEAUT_API HRESULT SafeArrayUnlock(SAFEARRAY* array);  // E_UNEXPECTED when not locked
Q5_OLEAUT_API HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
Q5_OLEAUT_API HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
Q5_OLEAUT_API std::uint32_t SafeArrayGetDim(SAFEARRAY* array);
Q5_OLEAUT_API std::uint32_t SafeArrayGetElemsize(SAFEARRAY* array);
// dim counts from 1 (leftmost).
Q5_OLEAUT_API HRESULT SafeArrayGetLBound(SAFEARRAY* array, std::uint32_t dim, std::int32_t* lbound);
Q5_OLEAUT_API HRESULT SafeArrayGetUBound(SAFEARRAY* array, std::uint32_t dim, std::int32_t* ubound);
Q5_OLEAUT_API HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
// indices[] leftmost dimension first; DISP_E_BADINDEX outside the bounds.
Q5_OLEAUT_API HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const std::int32_t* indices, void** element);
// Copies out (BSTR and VARIANT elements deep-copied; the caller frees them).
Q5_OLEAUT_API HRESULT SafeArrayGetElement(SAFEARRAY* array, const std::int32_t* indices, void* value);
// Copies in (BSTR and VARIANT values deep-copied; the old element freed). For VT_BSTR, value is the
// BSTR itself; for every other type a pointer to the value.
Q5_OLEAUT_API HRESULT SafeArrayPutElement(SAFEARRAY* array, const std::int32_t* indices, const void* value);

}  // extern "C"

namespace q5::oleaut {

// A text result as the libraries hand it out: a VARIANT that holds a value is cleared first, then
// set to a new BSTR of the text. Answers the BSTR (null when memory runs out; the VARIANT is then
// empty).
Q5_OLEAUT_API BSTR AssignText(VARIANT* v, std::u16string_view text);

// A new BSTR of the text (null when memory runs out).
Q5_OLEAUT_API BSTR MakeBstr(std::u16string_view text);

// The text of a BSTR (a null BSTR is empty).
inline std::u16string_view View(BSTR text) {
  return text == nullptr ? std::u16string_view{} : std::u16string_view{text, SysStringLen(text)};
}

}  // namespace q5::oleaut
