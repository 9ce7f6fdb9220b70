// What the program reads about the machine and its user: values of the registry, kept in the file
// registry.ini of the program folder in the syntax of the system's registry export files, the login
// and full name of the user, the physical memory and the version of the operating system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/api.h"

namespace q5::win32 {

// Registry roots, by the system's numbers.
inline constexpr std::uint32_t kHkeyClassesRoot = 0x80000000;
inline constexpr std::uint32_t kHkeyCurrentUser = 0x80000001;
inline constexpr std::uint32_t kHkeyLocalMachine = 0x80000002;
inline constexpr std::uint32_t kHkeyUsers = 0x80000003;
inline constexpr std::uint32_t kHkeyCurrentConfig = 0x80000005;

// Registry value types.
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;

// The most bytes a value may hold to be read (a text's terminating zero included).
inline constexpr std::size_t kRegistryValueLimit = 1024;

// The file holding the registry's values, in the program folder; its name matches in any case.
inline constexpr char kRegistryFileName[] = "registry.ini";

// A value as the registry hands it out: its type and its bytes. A text (typed "...") is its UTF-8
// bytes and a terminating zero, a dword:xxxxxxxx its four bytes low first, hex:/hex(n): the bytes
// listed (type 3 or n).
struct RegistryValue {
  std::uint32_t type = kRegSz;
  std::string data;
  bool operator==(const RegistryValue&) const = default;
};

// The value valueName ("" or "@" the key's default value) of the key keyName
// ("HKEY_LOCAL_MACHINE\\SOFTWARE\\...") in the text of a registry file:
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion]
//   "RegisteredOrganization"="Example Labs"
//   "Number"=dword:00000102
//   "Bytes"=hex:01,02,03
// (a list of bytes may go on over several lines, each but the last ending in a backslash).
// Key and value names match ignoring the case of ASCII letters. A key may come in several sections;
// the value set last counts, and "name"=- removes it. Lines of another form (comments starting with
// ";", the header line, anything malformed) are passed over. Nullopt when the value is not there.
Q5_WIN32_API std::optional<RegistryValue> RegistryFile_FindValue(std::string_view fileText, std::string_view keyName,
                                                                 std::string_view valueName);

// The text of a value read, as the program takes it: nullopt or a value longer than
// kRegistryValueLimit bytes gives text "" and false. Otherwise a last byte 0 is dropped; a text
// (type 1) becomes text, a number (type 4) its decimal text, and any other type leaves text as it
// was; the answer is true.
Q5_WIN32_API bool RegistryValue_Text(const std::optional<RegistryValue>& value, std::string& text);

// Reads the value valueName of the key keyPath below rootKey from registry.ini into text, as
// RegistryValue_Text does. An unknown root, a missing or unreadable file (or one beyond 8 MiB) and a
// missing key or value give text "" and false.
Q5_WIN32_API bool Registry_ReadValue(std::uint32_t rootKey, const std::string& keyPath, const std::string& valueName,
                                     std::string& text);

// The effective user's login name; "" when the password database has no entry.
Q5_WIN32_API std::string LoginName();
// The effective user's full name: the first comma field of the password entry's comment; "" when
// there is none.
Q5_WIN32_API std::string UserFullName();
// The physical memory in bytes; 0 when the system does not say.
Q5_WIN32_API std::uint64_t TotalPhysicalMemory();

struct SystemVersion {
  std::string name;  // "Linux"
  int major = 0;
  int minor = 0;
  bool operator==(const SystemVersion&) const = default;
};
// The system's name and the first two numbers of its release ("6.1.0-18-amd64": 6 and 1); a number
// the release does not give is 0.
Q5_WIN32_API SystemVersion SystemVersion_Read();
// The numbers of a release text; missing or oversized numbers are 0.
Q5_WIN32_API SystemVersion SystemVersion_Parse(std::string_view name, std::string_view release);

}  // namespace q5::win32
