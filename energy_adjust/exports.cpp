// The exports of Drevik.
#include <sys/stat.h>

#include <cerrno>
#include <new>
#include <string>
#include <string_view>

#include "energy_adjust/drevik.h"
#include "energy_adjust/gain_search.h"
#include "energy_adjust/settings.h"
#include "platform/oleaut/oleaut.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/message_box.h"
#include "platform/win32/text.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/pdz_file.h"

namespace {

constexpr std::string_view kBoxTitle = "Drevik";
constexpr std::u16string_view kVersionText = u"Drevik.DLL\tVersion:1, 0, 0, 1";
constexpr std::string_view kAutoGainFolder = "AutoGain";

void ShowBox(std::string_view text) { q5::win32::ShowMessageBox(text, kBoxTitle, q5::win32::kMbOk); }

void ShowIniError(const std::string& path) { ShowBox("Ini FileError " + path); }

std::string TextOf(const VARIANT& value) {
  return value.vt == VT_BSTR ? q5::win32::Utf16ToUtf8(q5::oleaut::View(value.bstrVal)) : std::string();
}

// Creates the folder; answers 0 or the Win32 code (3 for a missing parent, as the system gives it).
std::uint32_t CreateFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0777) == 0) return 0;
  const int err = errno;
  return err == ENOENT ? q5::win32::kErrorPathNotFound : q5::win32::ErrorFromErrno(err);
}

}  // namespace

void AutoGain() {
  try {
    drevik::RunAutoGain();
  } catch (const std::bad_alloc&) {
    // Without memory for the working arrays the header stays as it was.
  }
}

void ReadEnergyAdj(const AtomicEntry* table) {
  try {
    drevik::CopyEnergyTable(table, table == nullptr ? 0 : EnergyTable_TotalEntries());
  } catch (const std::bad_alloc&) { drevik::CopyEnergyTable(nullptr, 0); }
}

void ReadEnergyTable_Adj() { ReadEnergyAdj(EnergyTablePointer()); }

std::uint32_t ReadEnergy_andAdj() {
  VARIANT message;
  VARIANT systemMessage;
  VariantInit(&message);
  VariantInit(&systemMessage);
  const std::uint32_t result = ReadEnergyTable(&message, &systemMessage);
  if (result != 0) {
    try {
      ShowBox(TextOf(message) + ". " + TextOf(systemMessage));
    } catch (const std::bad_alloc&) {}
  } else {
    ReadEnergyTable_Adj();
  }
  VariantClear(&message);
  VariantClear(&systemMessage);
  return result;
}

std::int32_t ReadINI(const char* path) {
  try {
    const std::string file = path == nullptr ? std::string() : std::string(path);
    drevik::AutoGainSettings& settings = drevik::Settings();
    switch (drevik::ReadSettingsFile(file, settings)) {
      case drevik::SettingsRead::kRead: drevik::BuildGaussKernel(settings); return 1;
      case drevik::SettingsRead::kOpenFailed:
        // Once where the open fails and once where the load reports it.
        ShowIniError(file);
        ShowIniError(file);
        return 0;
      case drevik::SettingsRead::kNoKey:
      case drevik::SettingsRead::kReadFailed: ShowIniError(file); return 0;
    }
  } catch (const std::bad_alloc&) {}
  return 0;
}

void Version_Drevik(VARIANT* text) {
  if (text != nullptr) q5::oleaut::AssignText(text, kVersionText);
}

std::uint32_t WritePDZ_AutoGain(const char* path) {
  if (path == nullptr) return 0;
  try {
    const std::string_view full(path);
    const std::size_t cut = full.rfind('/');
    if (cut == std::string_view::npos) return 0;
    const std::string folder = std::string(full.substr(0, cut + 1)) + std::string(kAutoGainFolder);
    // Anything already there under that name is used as it is; a file there makes the write fail.
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
      const std::uint32_t error = CreateFolder(folder);
      if (error != 0) {
        const std::string system = q5::win32::Utf16ToUtf8(q5::win32::SystemMessage(error));
        ShowBox(system + " \"" + folder + "\"");
        return error;
      }
    }
    const std::string target = folder + "/" + std::string(full.substr(cut + 1));
    // Slot A as it stands: a gain AutoGain adopted is already in its header (AutoGain hands it back
    // to the workspace), and a later change of the header is not undone.
    PDZ_Header header{};
    PDZ_Header_Grab(&header);
    return WritePDZ(&header, target.c_str());
  } catch (const std::bad_alloc&) { return q5::win32::kErrorNotEnoughMemory; }
}
