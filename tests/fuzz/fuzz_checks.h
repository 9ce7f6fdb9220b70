// How a fuzz target says that the reader it drives broke one of its rules: the reader and the rule on
// stderr, then the run ends, so that the fuzzer keeps the input and the corpus replay fails on it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace q5::fuzz {

// The rules of one reader, named once by its target: constexpr q5::fuzz::Rules kRules("registry.ini").
class Rules {
 public:
  explicit constexpr Rules(const char* reader) : reader_(reader) {}

  [[noreturn]] void Fail(const char* what) const {
    std::fprintf(stderr, "%s: %s\n", reader_, what);
    std::abort();
  }

  void Require(bool ok, const char* what) const {
    if (!ok) Fail(what);
  }

 private:
  const char* reader_;
};

// The text with its ASCII letters in upper case, as the readers match names.
inline std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace q5::fuzz
