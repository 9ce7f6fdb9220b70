#include "program/parser_versions.h"

#include <dlfcn.h>

#include "platform/oleaut/oleaut.h"
#include "platform/vbrt/paths.h"
#include "platform/win32/system.h"
#include "program/variant_text.h"

namespace q5::core {

std::optional<std::string> VranParser_VersionText() {
  const std::string path = vbrt::JoinPath(win32::ProgramFolder(), kVranParserFile);
  // Local: its exports carry the same names as the first parser's and must not stand in for them.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::nullopt;
  using VersionCall = void (*)(VARIANT*);
  const auto version = reinterpret_cast<VersionCall>(dlsym(handle, "Version_ZELParser"));
  std::optional<std::string> text;
  if (version != nullptr) {
    VARIANT v;
    ::VariantInit(&v);
    version(&v);
    text = TakeVariantText(v);
  }
  dlclose(handle);
  return text;
}

}  // namespace q5::core
