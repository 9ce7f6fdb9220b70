// Procedures of the layers above the program core that the calibration windows call: the file
// dialog, the PDZ load with its failure test, and the settings writer. The main window installs them
// at its load; tests install fakes that record the calls and script the answers. An entry that is
// not installed answers as a cancelled dialog, a failed load and an unwritten file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace q5::core {

struct UpperServices {
  // The common file dialog (mode 1 "Read File", 2 "Save File"; code the filter): 0 when a file was
  // chosen (gFileName holds it), 1 when not.
  std::function<std::int16_t(std::int32_t mode, std::int32_t code)> FileDialog_Show;
  // Loads gFileName into the current slot and answers True when no spectrum is loaded afterwards.
  std::function<bool()> PdzFile_LoadFailed;
  // Writes the settings file gFileName; answers whether it was written. When it was not, the
  // thread's last error (win32::GetLastError) holds the Win32 code of the failure.
  std::function<bool()> Settings_Save;
};

// Installs the services in force and answers the ones they replace.
UpperServices SetUpperServices(UpperServices services);
// The services in force.
const UpperServices& CurrentUpperServices();

// The one box that tells the user the settings file was not written, so the session's changes are
// not kept: "The settings file <path> could not be written:" and the system's text for the failure's
// Win32 code on a line of its own, an exclamation box under the program's title.
void SettingsWriteFailure_Show(const std::string& path, std::uint32_t code);

}  // namespace q5::core
