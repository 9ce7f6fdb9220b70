// What the benchmarks of the program's own code share: the application object (offscreen), beside
// the resident memory and the main of every benchmark program (bench_main.h).
#pragma once

#include <QApplication>

#include <string>

#include "bench/bench_main.h"

namespace q5::bench {

inline QApplication& Application(const char* programName) {
  static int argc = 1;
  static std::string name = programName;
  static char* argv[] = {name.data(), nullptr};
  static QApplication* application = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *application;
}

}  // namespace q5::bench
