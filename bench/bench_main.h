// What every benchmark program shares, without the toolkit: the resident memory, and a main that
// finds the program folder beside the build's bench folder and writes the program's message boxes to
// the error stream instead of waiting for an answer.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/win32/message_box.h"

namespace q5::bench {

// The process's resident memory in MB (VmRSS), 0 where the system does not say.
inline double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kilobytes = 0;
      status >> kilobytes;
      return kilobytes / 1024.0;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

inline int ProgramBenchMain(int argc, char** argv) {
  if (std::getenv("Q5KORU_HOME") == nullptr) {
    const std::string exe = argv[0];
    const std::string folder = exe.substr(0, exe.rfind('/') + 1) + "../bin";
    ::setenv("Q5KORU_HOME", folder.c_str(), 1);
  }
  q5::win32::SetMessageBoxHandler([](std::string_view text, std::string_view title, std::uint32_t) {
    std::fprintf(stderr, "box: %.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(text.size()), text.data());
    return 1;
  });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace q5::bench
