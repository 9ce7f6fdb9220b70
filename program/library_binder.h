// The program's libraries are bound by name at their first call: the file is opened from the
// program folder with dlopen and each function is looked up on that handle (never globally:
// AutoGain exists in two libraries). A library that cannot be opened raises LibraryMissing, the
// program's "file not found" error (53); a name the library does not export raises
// EntryPointMissing (453).
//
// Calls go through Q5_QUARNEX(name), Q5_PARSER(name) and Q5_DREVIK(name), which give the bound
// function with the exact type of its declaration in the library's header:
//
//   Q5_QUARNEX(PDZ_Header_Read)(0, &header);
#pragma once

#include <stdexcept>
#include <string>

namespace q5::core {

enum class Library { Quarnex, ZELQ5Parser, Drevik };

inline constexpr int kErrFileNotFound = 53;
inline constexpr int kErrEntryPointMissing = 453;

// The library's file name in the program folder ("libQuarnex.so").
const char* LibraryFileName(Library library);

// Raised when a library's file cannot be opened. what() is the error's description, which names the
// missing file: "File not found: libQuarnex.so".
class LibraryMissing : public std::runtime_error {
 public:
  LibraryMissing(Library library, const std::string& detail);
  Library library() const { return library_; }
  int number() const { return kErrFileNotFound; }
  // The loader's own explanation (dlerror), for diagnostics.
  const std::string& detail() const { return detail_; }

 private:
  Library library_;
  std::string detail_;
};

// Raised when the library has no function of that name.
class EntryPointMissing : public std::runtime_error {
 public:
  EntryPointMissing(Library library, const std::string& name);
  int number() const { return kErrEntryPointMissing; }
};

// The address of an exported name, loading the library on first use. Throws LibraryMissing or
// EntryPointMissing. A library that failed to open is tried again at the next call.
void* LibrarySymbol(Library library, const char* name);

// True when the library is open or can be opened now (it is opened as a side effect).
bool LibraryAvailable(Library library) noexcept;

}  // namespace q5::core

// The per-call-site cache keeps the lookup out of hot loops; a failed lookup is not cached.
// clang-format off
#define Q5_BOUND_(library, name)                                                                       \
  ([]() -> decltype(&::name) {                                                                          \
    static decltype(&::name) bound_ = nullptr;                                                          \
    if (bound_ == nullptr)                                                                              \
      bound_ = reinterpret_cast<decltype(&::name)>(::q5::core::LibrarySymbol(::q5::core::Library::library, \
                                                                             #name));                  \
    return bound_;                                                                                      \
  }())
// clang-format on

#define Q5_QUARNEX(name) Q5_BOUND_(Quarnex, name)
#define Q5_PARSER(name) Q5_BOUND_(ZELQ5Parser, name)
#define Q5_DREVIK(name) Q5_BOUND_(Drevik, name)
