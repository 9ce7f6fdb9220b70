/*
 * Implements the OLE Automation string, VARIANT and SAFEARRAY calls on top of malloc and calloc. A
 * BSTR points just past a 4-byte byte count and ends with a null character. A SAFEARRAY header
 * sits 16 bytes into its block, with its VARTYPE in that prefix, and its element data is a
 * separate zeroed block. VariantClear, VariantCopy, SafeArrayDestroy and the element accessors
 * call one another, so nested BSTR and VARIANT elements are deep-copied and freed. A lock count
 * set by SafeArrayLock or SafeArrayAccessData keeps SafeArrayDestroy from freeing an array in use.
 */
#include "platform/oleaut/oleaut.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

// The prefix holds the length in bytes, not characters, without the terminator.
constexpr std::size_t kBstrPrefix = sizeof(std::uint32_t);
// The element type of an array lives just in front of its header, as FADF_HAVEVARTYPE promises.
constexpr std::size_t kArrayPrefix = 16;

// Valid only for strings made by the SysAlloc functions here, because it steps back into their
// allocation.
std::uint32_t* BstrLengthField(BSTR text) {
  return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(text) - kBstrPrefix);
}

// Reads inside the 16-byte prefix that SafeArrayCreate allocates, so it is valid only for arrays
// made there.
VARTYPE& ArrayVartype(SAFEARRAY* array) { return *reinterpret_cast<VARTYPE*>(reinterpret_cast<char*>(array) - 4); }

// 0 marks an unsupported type, and SafeArrayCreate refuses that.
std::uint32_t ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_UI1: return 1;
    case VT_I2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_R4: return 4;
    case VT_R8: return 8;
    case VT_BSTR: return sizeof(BSTR);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

// Gives 1 for an array with no dimensions and 0 when any dimension is empty.
std::uint64_t ElementCount(const SAFEARRAY* array) {
  std::uint64_t count = 1;
  for (std::uint16_t d = 0; d < array->cDims; ++d) count *= array->rgsabound[d].cElements;
  return count;
}

// Frees what the elements own and zeroes them.
void ReleaseElements(SAFEARRAY* array) {
  // An array with no elements never got a data block.
  if (array->pvData == nullptr) return;
  const std::uint64_t count = ElementCount(array);
  if (array->fFeatures & FADF_BSTR) {
    auto* texts = static_cast<BSTR*>(array->pvData);
    for (std::uint64_t i = 0; i < count; ++i) {
      SysFreeString(texts[i]);
      // Nulling each slot keeps a later release from freeing the same string twice.
      texts[i] = nullptr;
    }
  } else if (array->fFeatures & FADF_VARIANT) {
    auto* values = static_cast<VARIANT*>(array->pvData);
    for (std::uint64_t i = 0; i < count; ++i) VariantClear(&values[i]);
  }
}

// Offset in elements of the given indices (leftmost first); false outside the bounds.
bool ElementOffset(const SAFEARRAY* array, const std::int32_t* indices, std::uint64_t& offset) {
  offset = 0;
  // Column-major as the callers' arrays are: the leftmost index varies fastest. The header keeps
  // its bounds rightmost first.
  std::uint64_t stride = 1;
  // Example: bounds {3, lb 0} and {4, lb 0} are stored reversed. Indices {2, 1} use the bound of 3
  // first, giving offset 2 and stride 3, then the bound of 4, giving offset 2 + 1×3 = 5.
  for (std::uint32_t d = 0; d < array->cDims; ++d) {
    const SAFEARRAYBOUND& bound = array->rgsabound[array->cDims - 1 - d];
    // Computed in 64 bits, so a negative lower bound cannot overflow the subtraction.
    const std::int64_t rel = static_cast<std::int64_t>(indices[d]) - bound.lLbound;
    if (rel < 0 || rel >= static_cast<std::int64_t>(bound.cElements)) return false;
    offset += static_cast<std::uint64_t>(rel) * stride;
    stride *= bound.cElements;
  }
  return true;
}

}  // namespace

extern "C" {

BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length) {
  // Keeps the byte count plus prefix and terminator within 32 bits, so the stored length cannot
  // wrap.
  if (length > (std::numeric_limits<std::uint32_t>::max() - 8) / sizeof(OLECHAR)) return nullptr;
  const std::size_t bytes = std::size_t{length} * sizeof(OLECHAR);
  auto* block = static_cast<char*>(std::malloc(kBstrPrefix + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  const auto byteLength = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &byteLength, sizeof byteLength);
  auto* chars = reinterpret_cast<BSTR>(block + kBstrPrefix);
  // A null source gives a zero-filled string of the requested length.
  if (text != nullptr) {
    std::memcpy(chars, text, bytes);
  } else {
    std::memset(chars, 0, bytes);
  }
  // The terminator sits past the counted length, in the extra OLECHAR allocated for it.
  chars[length] = u'\0';
  return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
  // A null source gives a null BSTR, not an empty one.
  if (text == nullptr) return nullptr;
  std::uint32_t length = 0;
  while (text[length] != u'\0') ++length;
  return SysAllocStringLen(text, length);
}

// Copies by byte count, so odd lengths and embedded nulls survive. This is why every copy in this
// file goes through it.
BSTR SysAllocStringByteLen(const char* bytes, std::uint32_t byteLength) {
  if (byteLength > std::numeric_limits<std::uint32_t>::max() - 8) return nullptr;
  auto* block = static_cast<char*>(std::malloc(kBstrPrefix + byteLength + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &byteLength, sizeof byteLength);
  char* data = block + kBstrPrefix;
  if (bytes != nullptr) {
    std::memcpy(data, bytes, byteLength);
  } else {
    std::memset(data, 0, byteLength);
  }
  // Two zero bytes end the data both as bytes and as a two-byte OLECHAR.
  data[byteLength] = '\0';
  data[byteLength + 1] = '\0';
  return reinterpret_cast<BSTR>(data);
}

void SysFreeString(BSTR text) {
  if (text != nullptr) std::free(BstrLengthField(text));
}

// Null reads as length 0. SysStringLen then divides the byte count, so an odd byte count rounds
// down.
std::uint32_t SysStringByteLen(BSTR text) { return text == nullptr ? 0 : *BstrLengthField(text); }

std::uint32_t SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

void VariantInit(VARIANT* v) {
  if (v == nullptr) return;
  std::memset(v, 0, sizeof *v);
}

HRESULT VariantClear(VARIANT* v) {
  if (v == nullptr) return E_INVALIDARG;
  // A VT_BYREF variant owns nothing, so it is only reset.
  if ((v->vt & VT_BYREF) == 0) {
    if (v->vt & VT_ARRAY) {
      if (v->parray != nullptr) {
        // When the array is locked, the variant is left as it was and still holds the only
        // reference to it.
        const HRESULT hr = SafeArrayDestroy(v->parray);
        if (hr != S_OK) return hr;
      }
    } else if (v->vt == VT_BSTR) {
      SysFreeString(v->bstrVal);
    }
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (dest == nullptr || src == nullptr) return E_INVALIDARG;
  if (dest == src) return S_OK;
  // Starts as a shallow copy, then owned pointers are replaced with deep copies.
  VARIANT copy = *src;
  if ((src->vt & VT_BYREF) == 0) {
    if (src->vt == VT_BSTR && src->bstrVal != nullptr) {
      copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(src->bstrVal), SysStringByteLen(src->bstrVal));
      if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
    } else if ((src->vt & VT_ARRAY) && src->parray != nullptr) {
      SAFEARRAY* from = src->parray;
      VARTYPE vt = VT_EMPTY;
      SafeArrayGetVartype(from, &vt);
      SAFEARRAYBOUND bounds[64];
      if (from->cDims > 64) return E_INVALIDARG;
      // The header keeps bounds rightmost first, while SafeArrayCreate takes them leftmost first,
      // so they are reversed back.
      for (std::uint16_t d = 0; d < from->cDims; ++d) bounds[d] = from->rgsabound[from->cDims - 1 - d];
      SAFEARRAY* to = SafeArrayCreate(vt, from->cDims, bounds);
      if (to == nullptr) return E_OUTOFMEMORY;
      // The copy's elements are sized by the type; a source that claims another size cannot be
      // copied element for element (a larger one would write past the copy).
      if (to->cbElements != from->cbElements) {
        SafeArrayDestroy(to);
        return E_INVALIDARG;
      }
      const std::uint64_t count = ElementCount(from);
      if (vt == VT_BSTR) {
        auto* s = static_cast<BSTR*>(from->pvData);
        auto* t = static_cast<BSTR*>(to->pvData);
        for (std::uint64_t i = 0; i < count; ++i) {
          // A null string stays null in the copy's zeroed slot.
          if (s[i] == nullptr) continue;
          t[i] = SysAllocStringByteLen(reinterpret_cast<const char*>(s[i]), SysStringByteLen(s[i]));
          if (t[i] == nullptr) {
            SafeArrayDestroy(to);
            return E_OUTOFMEMORY;
          }
        }
      } else if (vt == VT_VARIANT) {
        auto* s = static_cast<VARIANT*>(from->pvData);
        auto* t = static_cast<VARIANT*>(to->pvData);
        for (std::uint64_t i = 0; i < count; ++i) {
          // Each target slot starts zeroed, so the clear inside the recursive copy frees nothing.
          const HRESULT hr = VariantCopy(&t[i], &s[i]);
          if (hr != S_OK) {
            SafeArrayDestroy(to);
            return hr;
          }
        }
      } else if (count > 0) {
        // Other element types hold no owned pointers and are copied as plain bytes.
        std::memcpy(to->pvData, from->pvData, count * from->cbElements);
      }
      copy.parray = to;
    }
  }
  // dest is cleared only after the copy is complete, so a failed copy leaves dest unchanged. If
  // dest cannot be cleared, for example because of a locked array, the finished copy is freed
  // instead.
  const HRESULT hr = VariantClear(dest);
  if (hr != S_OK) {
    VariantClear(&copy);
    return hr;
  }
  *dest = copy;
  return S_OK;
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, std::uint32_t dims, const SAFEARRAYBOUND* bounds) {
  const std::uint32_t elementSize = ElementSize(vt);
  // The cap of 64 dimensions matches the bounds buffer in VariantCopy.
  if (elementSize == 0 || dims == 0 || dims > 64 || bounds == nullptr) return nullptr;
  std::uint64_t count = 1;
  // Checked before each product: three large dimensions would wrap a 64-bit count around to a small
  // one, and the array would promise elements it has no memory for.
  constexpr std::uint64_t kMaxElements = std::uint64_t{1} << 36;
  for (std::uint32_t d = 0; d < dims; ++d) {
    const std::uint64_t n = bounds[d].cElements;
    // Example: with three dimensions of 2^20 elements, the second check finds 2^20 > 2^36/2^20 =
    // 2^16 and returns null.
    if (n != 0 && count > kMaxElements / n) return nullptr;
    count *= n;
  }
  const std::uint64_t dataBytes = count * elementSize;
  // SAFEARRAY declares one bound inline, so only dims-1 more are added.
  const std::size_t headerBytes = sizeof(SAFEARRAY) + (dims - 1) * sizeof(SAFEARRAYBOUND);
  // calloc leaves the lock count, the data pointer and the type prefix zero.
  auto* block = static_cast<char*>(std::calloc(1, kArrayPrefix + headerBytes));
  if (block == nullptr) return nullptr;
  auto* array = reinterpret_cast<SAFEARRAY*>(block + kArrayPrefix);
  array->cDims = static_cast<std::uint16_t>(dims);
  array->cbElements = elementSize;
  array->fFeatures = FADF_HAVEVARTYPE;
  if (vt == VT_BSTR) array->fFeatures |= FADF_BSTR;
  if (vt == VT_VARIANT) array->fFeatures |= FADF_VARIANT;
  ArrayVartype(array) = vt;
  for (std::uint32_t d = 0; d < dims; ++d) array->rgsabound[dims - 1 - d] = bounds[d];
  // An array with no elements keeps a null data pointer.
  if (dataBytes > 0) {
    array->pvData = std::calloc(1, static_cast<std::size_t>(dataBytes));
    if (array->pvData == nullptr) {
      std::free(block);
      return nullptr;
    }
  }
  return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, std::int32_t lbound, std::uint32_t count) {
  // Brace order follows SAFEARRAYBOUND: element count first, then lower bound.
  const SAFEARRAYBOUND bound{count, lbound};
  return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (array == nullptr) return S_OK;
  // A locked array is left whole and keeps its elements.
  if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
  ReleaseElements(array);
  std::free(array->pvData);
  // The header was placed kArrayPrefix bytes into its block, so the block starts there.
  std::free(reinterpret_cast<char*>(array) - kArrayPrefix);
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array) {
  if (array == nullptr) return E_INVALIDARG;
  // Prevents the lock count from wrapping to 0.
  if (array->cLocks == std::numeric_limits<std::uint32_t>::max()) return E_UNEXPECTED;
  ++array->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array) {
  if (array == nullptr) return E_INVALIDARG;
  if (array->cLocks == 0) return E_UNEXPECTED;
  --array->cLocks;
  return S_OK;
}

// The returned pointer stays usable while the lock holds. Each successful call needs a matching
// SafeArrayUnaccessData before the array can be destroyed.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (array == nullptr || data == nullptr) return E_INVALIDARG;
  const HRESULT hr = SafeArrayLock(array);
  if (hr != S_OK) return hr;
  *data = array->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) { return SafeArrayUnlock(array); }

std::uint32_t SafeArrayGetDim(SAFEARRAY* array) { return array == nullptr ? 0 : array->cDims; }

std::uint32_t SafeArrayGetElemsize(SAFEARRAY* array) { return array == nullptr ? 0 : array->cbElements; }

HRESULT SafeArrayGetLBound(SAFEARRAY* array, std::uint32_t dim, std::int32_t* lbound) {
  if (array == nullptr || lbound == nullptr) return E_INVALIDARG;
  // Dimensions count from 1 at the leftmost, so dimension 1 is the last stored bound.
  if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
  *lbound = array->rgsabound[array->cDims - dim].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, std::uint32_t dim, std::int32_t* ubound) {
  if (array == nullptr || ubound == nullptr) return E_INVALIDARG;
  if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& bound = array->rgsabound[array->cDims - dim];
  *ubound = static_cast<std::int32_t>(static_cast<std::int64_t>(bound.lLbound) + bound.cElements - 1);
  return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
  if (array == nullptr || vt == nullptr) return E_INVALIDARG;
  // Arrays from SafeArrayCreate always carry FADF_HAVEVARTYPE. The other branches serve headers
  // that carry only the BSTR or VARIANT flag.
  if (array->fFeatures & FADF_HAVEVARTYPE) {
    *vt = ArrayVartype(array);
  } else if (array->fFeatures & FADF_BSTR) {
    *vt = VT_BSTR;
  } else if (array->fFeatures & FADF_VARIANT) {
    *vt = VT_VARIANT;
  } else {
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const std::int32_t* indices, void** element) {
  if (array == nullptr || indices == nullptr || element == nullptr) return E_INVALIDARG;
  std::uint64_t offset = 0;
  if (!ElementOffset(array, indices, offset)) return DISP_E_BADINDEX;
  *element = static_cast<char*>(array->pvData) + offset * array->cbElements;
  return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, const std::int32_t* indices, void* value) {
  void* element = nullptr;
  if (value == nullptr) return E_INVALIDARG;
  const HRESULT hr = SafeArrayPtrOfIndex(array, indices, &element);
  if (hr != S_OK) return hr;
  // The caller receives its own copy of the string and must free it.
  if (array->fFeatures & FADF_BSTR) {
    BSTR source = *static_cast<BSTR*>(element);
    BSTR copy = nullptr;
    if (source != nullptr) {
      copy = SysAllocStringByteLen(reinterpret_cast<const char*>(source), SysStringByteLen(source));
      if (copy == nullptr) return E_OUTOFMEMORY;
    }
    *static_cast<BSTR*>(value) = copy;
    return S_OK;
  }
  if (array->fFeatures & FADF_VARIANT) {
    auto* out = static_cast<VARIANT*>(value);
    // Initialising out first means VariantCopy's clear of it frees nothing.
    VariantInit(out);
    return VariantCopy(out, static_cast<const VARIANT*>(element));
  }
  std::memcpy(value, element, array->cbElements);
  return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, const std::int32_t* indices, const void* value) {
  void* element = nullptr;
  const HRESULT hr = SafeArrayPtrOfIndex(array, indices, &element);
  if (hr != S_OK) return hr;
  if (array->fFeatures & FADF_BSTR) {
    // Here value is the BSTR itself, not a pointer to one, and a null value stores null. The old
    // string is freed only after the copy has succeeded.
    auto source = static_cast<BSTR>(const_cast<void*>(value));
    BSTR copy = nullptr;
    if (source != nullptr) {
      copy = SysAllocStringByteLen(reinterpret_cast<const char*>(source), SysStringByteLen(source));
      if (copy == nullptr) return E_OUTOFMEMORY;
    }
    auto* slot = static_cast<BSTR*>(element);
    SysFreeString(*slot);
    *slot = copy;
    return S_OK;
  }
  // Only BSTR arrays accept a null value.
  if (value == nullptr) return E_INVALIDARG;
  if (array->fFeatures & FADF_VARIANT) {
    // VariantCopy clears the element's old contents after copying.
    return VariantCopy(static_cast<VARIANT*>(element), static_cast<const VARIANT*>(value));
  }
  std::memcpy(element, value, array->cbElements);
  return S_OK;
}

}  // extern "C"

namespace q5::oleaut {

BSTR MakeBstr(std::u16string_view text) {
  // Texts over UINT32_MAX/4 characters are refused before the length is narrowed to 32 bits.
  if (text.size() > std::numeric_limits<std::uint32_t>::max() / 4) return nullptr;
  return SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
}

BSTR AssignText(VARIANT* v, std::u16string_view text) {
  if (v == nullptr) return nullptr;
  // A VARIANT whose array is locked cannot be cleared; it keeps the array rather than losing the only
  // reference that could free it.
  if (v->vt != VT_EMPTY && VariantClear(v) != S_OK) return nullptr;
  // Also runs for an already empty variant, so every field starts zeroed.
  VariantInit(v);
  BSTR made = MakeBstr(text);
  if (made == nullptr) return nullptr;
  v->vt = VT_BSTR;
  v->bstrVal = made;
  // The returned string belongs to the variant, and VariantClear frees it.
  return made;
}

}  // namespace q5::oleaut
