/*
 * Opens Quarnex, ZELQ5Parser and Drevik from the program folder on first use and keeps one handle
 * for each. LibrarySymbol turns a failed open or a missing entry into an exception.
 * LibraryAvailable only tests whether a library opens and reports no error.
 */
#include "program/library_binder.h"

#include <dlfcn.h>

#include <array>

#include "platform/vbrt/paths.h"
#include "platform/win32/system.h"

namespace q5::core {
namespace {

// Indexed by the Library value. Nothing here closes these handles, so symbols that have been
// handed out stay valid.
std::array<void*, 3> gHandles{};

std::size_t Index(Library library) { return static_cast<std::size_t>(library); }

const char* LibraryTitle(Library library) {
  switch (library) {
    case Library::Quarnex: return "Quarnex";
    case Library::ZELQ5Parser: return "ZELQ5Parser";
    case Library::Drevik: return "Drevik";
  }
  return "?";
}

void* Open(Library library, std::string* error) {
  void*& handle = gHandles[Index(library)];
  // Only a successful open is cached. A failed one leaves the handle null, so the next call tries
  // to open the library again.
  if (handle != nullptr) return handle;
  const std::string path = vbrt::JoinPath(win32::ProgramFolder(), LibraryFileName(library));
  // RTLD_LOCAL: nothing of one library leaks into the lookups of another. Drevik and the parser reach
  // the Quarnex opened here through their own NEEDED entry (same SONAME, same object).
  handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr && error != nullptr) {
    const char* text = dlerror();
    *error = text != nullptr ? text : path;
  }
  return handle;
}

}  // namespace

// Gives the file names on disk. LibraryTitle gives the shorter names used in the missing-entry
// message.
const char* LibraryFileName(Library library) {
  switch (library) {
    case Library::Quarnex: return "libQuarnex.so";
    case Library::ZELQ5Parser: return "libZELQ5Parser.so";
    case Library::Drevik: return "libDrevik.so";
  }
  return "";
}

LibraryMissing::LibraryMissing(Library library, const std::string& detail)
    : std::runtime_error(std::string("File not found: ") + LibraryFileName(library)),
      library_(library),
      detail_(detail) {}

EntryPointMissing::EntryPointMissing(Library library, const std::string& name)
    : std::runtime_error("Can't find DLL entry point " + name + " in " + LibraryTitle(library)) {}

void* LibrarySymbol(Library library, const char* name) {
  std::string error;
  void* handle = Open(library, &error);
  if (handle == nullptr) throw LibraryMissing(library, error);
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) throw EntryPointMissing(library, name);
  return symbol;
}

// Passes a null error pointer, so nothing is thrown and no message is collected.
bool LibraryAvailable(Library library) noexcept { return Open(library, nullptr) != nullptr; }

}  // namespace q5::core
