/*
 * Keeps the installed UpperServices in one function-local static, shared by every caller;
 * SetUpperServices swaps in a new set.
 */
#include "program/upper_services.h"

#include <utility>

#include "platform/win32/errors.h"
#include "platform/win32/message_box.h"
#include "program/version.h"

namespace q5::core {

namespace {

UpperServices& Installed() {
  static UpperServices services;
  return services;
}

}  // namespace

// std::exchange stores the new set and returns the old one, which a caller can install again to
// restore it.
UpperServices SetUpperServices(UpperServices services) { return std::exchange(Installed(), std::move(services)); }

const UpperServices& CurrentUpperServices() { return Installed(); }

void SettingsWriteFailure_Show(const std::string& path, std::uint32_t code) {
  win32::ShowMessageBox("The settings file " + path + " could not be written:\n" + win32::SystemErrorText(code),
                        kProgramTitle, win32::kMbOk | win32::kMbIconExclamation);
}

}  // namespace q5::core
