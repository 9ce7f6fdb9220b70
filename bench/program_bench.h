// What the benchmarks of the program's own code share: the application object (offscreen) with the
// program's seams and hooks installed by its one wiring, as Main installs them, beside the resident
// memory and the main of every benchmark program (bench_main.h). A bench that scripts a seam
// replaces it after this, then starts the program as Main does (app::Program_Start) and lets go of
// it with app::Program_Stop, or keeps its window for the process.
#pragma once

#include <QApplication>

#include <string>

#include "bench/bench_main.h"
#include "main_window/startup.h"
#include "main_window/wiring.h"

namespace q5::bench {

inline QApplication& Application(const char* programName) {
  static int argc = 1;
  static std::string name = programName;
  static char* argv[] = {name.data(), nullptr};
  static QApplication* application = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* made = new QApplication(argc, argv);
    app::Wiring_Install();
    return made;
  }();
  return *application;
}

}  // namespace q5::bench
