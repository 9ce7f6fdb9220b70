// The two exports of the equation parser library and what distinguishes its two builds.
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "equation_parser/equation_parser.h"
#include "equation_parser/internal/equation.h"
#include "equation_parser/internal/number_text.h"
#include "platform/oleaut/oleaut.h"
#include "platform/win32/errors.h"
#include "platform/win32/text.h"

namespace equation_parser {

namespace {

#if defined(EQUATION_PARSER_VRAN)
constexpr std::u16string_view kVersionText = u"VranParser.DLL\tVersion:1, 0, 0, 3";
#else
constexpr std::u16string_view kVersionText = u"ZELQ5Parser.DLL\tVersion:1, 0, 0, 4";
#endif

constexpr char16_t kErrorText[] = u"ERROR";

// The equation as ANSI text in the system code page, up to its first NUL character (the scanner
// reads a zero-terminated text). False when the VARIANT holds no text.
bool EquationText(const VARIANT& equation, std::string& text) {
  if (equation.vt != VT_BSTR) return false;
  std::u16string_view wide = q5::oleaut::View(equation.bstrVal);
  wide = wide.substr(0, wide.find(u'\0'));
  text = q5::win32::Utf16ToAnsi(wide);
  return true;
}

std::uint32_t Calculate(const VARIANT* equation, const double* values, VARIANT* result) {
  if (equation == nullptr || result == nullptr) return q5::win32::kErrorInvalidParameter;
  // The text is taken before the result is cleared: the caller may pass one VARIANT as both.
  std::string text;
  const bool converted = EquationText(*equation, text);
  if (result->vt != VT_EMPTY && VariantClear(result) != S_OK) return q5::win32::kErrorInvalidParameter;
  VariantInit(result);
  if (!converted) return q5::win32::kErrorInvalidParameter;

  EquationParser parser;
  parser.ToRpn(text, values);
  if (parser.error() != kNoError) return static_cast<std::uint32_t>(parser.error());
  const Evaluation evaluation = parser.Evaluate();
  if (evaluation.success) {
    result->vt = VT_R8;
    result->dblVal = ReadDecimal(evaluation.result);
  } else {
    q5::oleaut::AssignText(result, kErrorText);
  }
  return static_cast<std::uint32_t>(parser.error());
}

}  // namespace

}  // namespace equation_parser

std::uint32_t CalcParser(const VARIANT* equation, const double* values, VARIANT* result) {
  try {
    return equation_parser::Calculate(equation, values, result);
  } catch (const std::bad_alloc&) {
    if (result != nullptr) {
      VariantClear(result);
      VariantInit(result);
    }
    return q5::win32::kErrorNotEnoughMemory;
  }
}

void Version_ZELParser(VARIANT* text) {
  if (text != nullptr) q5::oleaut::AssignText(text, equation_parser::kVersionText);
}
