/*
 * Copies a VARIANT's string out as UTF-8 and clears the VARIANT whether or not it held text.
 */
#include "program/variant_text.h"

#include "platform/win32/text.h"

namespace q5::core {

std::string TakeVariantText(VARIANT& v) {
  std::string text;
  if (v.vt == VT_BSTR && v.bstrVal != nullptr) text = win32::Utf16ToUtf8(oleaut::View(v.bstrVal));
  ::VariantClear(&v);
  return text;
}

}  // namespace q5::core
