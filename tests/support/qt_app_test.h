// The application object widgets need, made once per test suite, for tests under the offscreen
// platform.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/ui/fonts.h"

namespace q5::test {

// A fixture whose suite has an application object (widgets need one), for tests under the
// offscreen platform. Each test process usually runs one test; the whole program runs them all
// on the one object.
class QtAppTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Tests never open windows on a desktop, whoever runs them.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (QCoreApplication::instance() == nullptr) {
      app_ = new QApplication(argc_, argv_);
      // The font the program's application object takes, so that windows measure as they show.
      ui::ApplicationFont_Use();
    }
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }

 private:
  static inline int argc_ = 1;
  static inline char name_[] = "q5test";
  static inline char* argv_[] = {name_, nullptr};
  static inline QApplication* app_ = nullptr;
};

}  // namespace q5::test
