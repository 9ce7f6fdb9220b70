// Every export of Quarnex is found by name on the library's own handle, as the program binds it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/system.h"

namespace {

// The exports built so far, by area.
constexpr const char* kExports[] = {
#include "quarnex_exports.inc"
};

TEST(QuarnexExports, EveryNameResolvesOnTheLibraryHandle) {
  const std::string path = q5::win32::ProgramFolder() + "/libQuarnex.so";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  for (const char* name : kExports) { EXPECT_NE(dlsym(handle, name), nullptr) << name; }
  dlclose(handle);
}

TEST(QuarnexExports, InternalsStayHidden) {
  const std::string path = q5::win32::ProgramFolder() + "/libQuarnex.so";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  EXPECT_EQ(dlsym(handle, "_ZN7quarnex9WorkspaceEv"), nullptr);  // quarnex::Workspace()
  dlclose(handle);
}

}  // namespace
