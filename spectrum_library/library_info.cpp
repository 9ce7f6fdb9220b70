/*
 * Exports that give the library's version text, set and read the Q5 mode and the dual-PDZ flag,
 * and write or read a slot's instrument name, all through the shared workspace; text results go to
 * the caller's VARIANT as a new BSTR.
 */
#include "spectrum_library/library_info.h"

#include <cstring>

#include "platform/win32/errors.h"
#include "platform/win32/text.h"
#include "spectrum_library/internal/conventions.h"
#include "spectrum_library/internal/workspace.h"

namespace quarnex {

namespace {
// The file carries 1, 0, 0, 29 in its version information; the text has always said 28.
constexpr char16_t kVersionText[] = u"Quarnex.DLL\tVersion:1, 0, 0, 28";
constexpr std::size_t kInstNameBytes = sizeof(PDZ_Header::InstName);
}  // namespace

void SystemMessageText(std::uint32_t code, VARIANT* text) {
  if (text == nullptr) return;
  std::u16string message = q5::win32::SystemMessage(code);
  // Messages longer than 1024 UTF-16 units are cut to 1024.
  if (message.size() > 1024) message.resize(1024);
  SetText(text, message);
}

}  // namespace quarnex

using quarnex::SlotAt;
using quarnex::Workspace;

BSTR Version_Quarnex(VARIANT* text) { return quarnex::SetText(text, quarnex::kVersionText); }

std::int32_t Q5Mode_Set(std::int16_t flag) {
  // Any nonzero flag turns the mode on; this answers 1 for on, while Q5Mode_Get answers -1 for the
  // same state.
  Workspace().q5Mode = flag != 0;
  return Workspace().q5Mode ? 1 : 0;
}

std::int32_t Q5Mode_Get() { return Workspace().q5Mode ? -1 : 0; }

std::uint16_t IsDualPDZ() { return Workspace().dualPDZ; }

void ClearDualPDZFlag() { Workspace().dualPDZ = 0; }

char* InstName_Update(std::uint32_t slot, const char* name) {
  quarnex::Slot* target = SlotAt(slot);
  if (target == nullptr) return nullptr;
  char* field = target->header.InstName;
  // The whole field is zeroed first, then bytes are copied up to the name's terminator or the
  // field's end, so a name of kInstNameBytes or more leaves no terminator and a null name clears
  // the field.
  std::memset(field, 0, quarnex::kInstNameBytes);
  if (name != nullptr) {
    for (std::size_t i = 0; i < quarnex::kInstNameBytes && name[i] != '\0'; ++i) field[i] = name[i];
  }
  return field;
}

char* InstName_Set(const char* name) { return InstName_Update(0, name); }

BSTR InstName_Read(std::uint32_t slot, VARIANT* text) {
  const quarnex::Slot* source = SlotAt(slot);
  std::string_view name;
  if (source != nullptr) {
    const char* field = source->header.InstName;
    // strnlen keeps the read inside a full field that has no terminator; a bad slot gives empty
    // text.
    name = std::string_view(field, strnlen(field, quarnex::kInstNameBytes));
  }
  return quarnex::SetText(text, q5::win32::AnsiToUtf16(name));
}

BSTR InstName_Get(VARIANT* text) { return InstName_Read(0, text); }
