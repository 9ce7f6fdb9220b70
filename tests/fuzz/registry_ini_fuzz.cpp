// registry.ini reader: any bytes as the file. Reading never fails or hangs; a value read as text
// stays within the value limit and a number reads as digits; line ends CR LF read as LF do; and a
// value name matches whatever the case of its ASCII letters.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/system_info.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

using q5::fuzz::Upper;

namespace win32 = q5::win32;

constexpr const char* kKeys[] = {
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
    "HKEY_LOCAL_MACHINE\\SOFTWARE",
    "",
};
constexpr const char* kNames[] = {"RegisteredOrganization", "RegisteredOwner", "Name", ""};

constexpr q5::fuzz::Rules kRules("registry.ini");

std::string WithCrLf(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const std::string crlf = WithCrLf(file);
  for (const char* key : kKeys) {
    for (const char* name : kNames) {
      const std::optional<win32::RegistryValue> value = win32::RegistryFile_FindValue(file, key, name);
      kRules.Require(win32::RegistryFile_FindValue(crlf, key, name) == value, "CR LF read differently");
      kRules.Require(win32::RegistryFile_FindValue(file, Upper(key), Upper(name)) == value, "case matters");

      std::string text = "unchanged";
      const bool read = win32::RegistryValue_Text(value, text);
      kRules.Require(read == (value && value->data.size() <= win32::kRegistryValueLimit), "read without a value");
      if (!read) {
        kRules.Require(text.empty(), "text left after a failed read");
      } else if (value->type == win32::kRegDword) {
        kRules.Require(!text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string::npos,
                       "number text");
      } else if (value->type == win32::kRegSz) {
        kRules.Require(text.size() < win32::kRegistryValueLimit + 1, "text beyond the limit");
      } else {
        kRules.Require(text == "unchanged", "another type changed the text");
      }
    }
  }
  return 0;
}
