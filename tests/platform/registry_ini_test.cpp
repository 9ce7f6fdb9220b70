// The registry values of registry.ini, the release numbers of the system and the user's names.
#include "platform/win32/system_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace q5::win32 {
namespace {

// kKey is the key as a caller passes it, without brackets; kSection is the same key as its header
// line in the file.
constexpr char kKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr char kSection[] = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\n";

// Puts the given lines under the CurrentVersion header, so each case only spells out its value
// lines.
std::string InSection(const std::string& lines) { return std::string(kSection) + lines; }

// Each case hands the file's text straight to RegistryFile_FindValue and converts what it finds
// with RegistryValue_Text; no file on disk is involved.
TEST(RegistryIni, ValuesReadAsTheProgramTakesThem) {
  struct Case {
    const char* what;
    std::string file;
    const char* name;
    bool read;
    std::string text;  // "keep" where the text stays as it was
  };
  // 1023 characters plus the closing zero fill exactly 1024 bytes and are still read; 1024
  // characters would need 1025 bytes and are refused.
  const std::string long1023(1023, 'x');
  const std::string long1024(1024, 'x');
  // A dword is exactly eight hex digits, given back in decimal: 00000102 is 1*256 + 2 = 258, and
  // nine digits are refused. hex(1) bytes are text and lose their closing zero, even when
  // continued over lines with a backslash. Other hex types succeed without writing the text. A
  // later setting, even in a repeated section, overrides an earlier one, and "=-" removes the
  // value. The CR LF case cuts the newline from kSection so that its header can end in CR LF; a
  // byte order mark, the first header line, ";" comments and spaces around "=" are skipped.
  const Case cases[] = {
      {"a text", InSection("\"RegisteredOrganization\"=\"Example Labs\"\n"), "RegisteredOrganization", true,
       "Example Labs"},
      {"names in any case",
       "[hkey_local_machine\\software\\microsoft\\windows nt\\currentversion]\n"
       "\"registeredORGANIZATION\"=\"Example Labs\"\n",
       "RegisteredOrganization", true, "Example Labs"},
      {"a number", InSection("\"Name\"=dword:00000102\n"), "Name", true, "258"},
      {"the largest number", InSection("\"Name\"=dword:ffffffff\n"), "Name", true, "4294967295"},
      {"a number of nine digits", InSection("\"Name\"=dword:000000102\n"), "Name", false, ""},
      {"a text typed in bytes loses its zero", InSection("\"Name\"=hex(1):41,42,00\n"), "Name", true, "AB"},
      {"bytes go on over lines", InSection("\"Name\"=hex(1):41,\\\n  42,\\\n  00\n\"Next\"=\"n\"\n"), "Name", true,
       "AB"},
      {"another type leaves the text", InSection("\"Name\"=hex(2):41,00\n"), "Name", true, "keep"},
      {"binary leaves the text", InSection("\"Name\"=hex:01,02\n"), "Name", true, "keep"},
      {"escaped quote and backslash", InSection("\"Name\"=\"A \\\"B\\\" C:\\\\dir\"\n"), "Name", true,
       "A \"B\" C:\\dir"},
      {"an empty text", InSection("\"Name\"=\"\"\n"), "Name", true, ""},
      {"UTF-8 as it stands", InSection("\"Name\"=\"Z\xC3\xBCrich Labs\"\n"), "Name", true, "Z\xC3\xBCrich Labs"},
      {"the default value", InSection("@=\"default\"\n"), "", true, "default"},
      {"CR LF, mark, comment and header",
       "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n; owner\r\n" +
           std::string(kSection, sizeof kSection - 2) + "\r\n\"Name\" = \"Lab\"\r\n",
       "Name", true, "Lab"},
      {"the last setting counts", InSection("\"Name\"=\"one\"\n\"Name\"=\"two\"\n"), "Name", true, "two"},
      {"a key in two sections",
       InSection("\"Name\"=\"one\"\n[HKEY_USERS\\x]\n\"Name\"=\"other\"\n") + kSection + "\"Name\"=\"three\"\n", "Name",
       true, "three"},
      {"removed", InSection("\"Name\"=\"one\"\n\"Name\"=-\n"), "Name", false, ""},
      {"in another key", "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"Name\"=\"x\"\n", "Name", false, ""},
      {"before any key", "\"Name\"=\"x\"\n" + std::string(kSection), "Name", false, ""},
      {"no such value", InSection("\"Other\"=\"x\"\n"), "Name", false, ""},
      {"1024 bytes with its zero", InSection("\"Name\"=\"" + long1023 + "\"\n"), "Name", true, long1023},
      {"beyond 1024 bytes", InSection("\"Name\"=\"" + long1024 + "\"\n"), "Name", false, ""},
      {"text not closed", InSection("\"Name\"=\"open\n"), "Name", false, ""},
      {"text followed by more", InSection("\"Name\"=\"a\" b\n"), "Name", false, ""},
      {"unknown data", InSection("\"Name\"=qword:1\n"), "Name", false, ""},
      {"bad byte", InSection("\"Name\"=hex(1):4g,00\n"), "Name", false, ""},
      {"an empty file", "", "Name", false, ""},
  };
  for (const Case& c : cases) {
    // The text starts as "keep" so that each case shows whether it was written. Every failed read
    // in the table leaves "", while hex(2) and plain hex succeed and leave "keep".
    std::string text = "keep";
    EXPECT_EQ(RegistryValue_Text(RegistryFile_FindValue(c.file, kKey, c.name), text), c.read) << c.what;
    EXPECT_EQ(text, c.text) << c.what;
  }
}

// Each test points Q5KORU_HOME at a fresh temporary folder, which Registry_ReadValue then searches
// for the registry file.
class RegistryFile : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("Q5KORU_HOME", dir_.path().c_str(), 1); }
  // Binary mode writes the bytes unchanged, with no translation of line ends.
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_.file(name), std::ios::binary) << bytes;
  }

  test::TempDir dir_;
};

TEST_F(RegistryFile, ReadFromTheProgramFolderWhateverTheCaseOfItsName) {
  std::string text = "keep";
  // Before any file exists, the read fails and clears the text.
  EXPECT_FALSE(Registry_ReadValue(kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                  "RegisteredOwner", text));
  EXPECT_EQ(text, "");

  // The file's name and the subkey asked for below differ in case from registry.ini and from the
  // section header, and both must still match.
  Write("Registry.INI", InSection("\"RegisteredOwner\"=\"Jane Owner\"\n\"Count\"=dword:00000102\n"));
  EXPECT_TRUE(Registry_ReadValue(kHkeyLocalMachine, "Software\\Microsoft\\Windows NT\\CurrentVersion",
                                 "RegisteredOwner", text));
  EXPECT_EQ(text, "Jane Owner");
  EXPECT_TRUE(Registry_ReadValue(kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "Count", text));
  EXPECT_EQ(text, "258");

  // The same key below another root is another key; an unknown root is no key at all.
  for (const std::uint32_t root : {kHkeyCurrentUser, 0x12345678u}) {
    // Reset before each root, so that each failed read is seen to clear the text itself.
    text = "keep";
    EXPECT_FALSE(Registry_ReadValue(root, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "RegisteredOwner", text));
    EXPECT_EQ(text, "");
  }
}

// A folder named registry.ini is passed over like a missing file: the read fails and clears the
// text.
TEST_F(RegistryFile, AFolderOfThatNameIsNoFile) {
  std::filesystem::create_directory(dir_.path() / "registry.ini");
  std::string text = "keep";
  EXPECT_FALSE(Registry_ReadValue(kHkeyLocalMachine, "SOFTWARE", "x", text));
  EXPECT_EQ(text, "");
}

// Only the numbers before and after the first dot are read. A part without leading digits counts
// 0, as in "6.x" and "rc1". A major too large for an int becomes 0 while the minor is still read,
// so "99999999999.2" gives 0 and 2.
TEST(SystemVersion, MajorAndMinorOfTheRelease) {
  // clang-format off
  const struct {
    const char* release;
    int major, minor;
  } kCases[] = {
      {"6.1.0-18-amd64", 6, 1}, {"5.15.90.1-microsoft-standard-WSL2", 5, 15}, {"6", 6, 0},
      {"6.x", 6, 0},            {"", 0, 0},                                   {"rc1", 0, 0},
      {"99999999999.2", 0, 2},
  };
  // clang-format on
  for (const auto& c : kCases) {
    EXPECT_EQ(SystemVersion_Parse("Linux", c.release), (SystemVersion{"Linux", c.major, c.minor})) << c.release;
  }
  // The running system is checked only for its name and a positive major, since its release
  // differs from machine to machine.
  const SystemVersion running = SystemVersion_Read();
  EXPECT_EQ(running.name, "Linux");
  EXPECT_GT(running.major, 0);
}

TEST(UserAndMemory, TheMachinesOwn) {
  // The login name and the memory come from the machine running the test, so only bounds are
  // checked.
  EXPECT_FALSE(LoginName().empty());
  // More than the 4 GiB a 32-bit read could show is possible; less than 16 MiB is not a machine.
  EXPECT_GT(TotalPhysicalMemory(), std::uint64_t{16} << 20);
}

}  // namespace
}  // namespace q5::win32
