// One QApplication for a test program, made before the first test and removed after the last.
// Include it in exactly one source file of a Qt test program.
#pragma once
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace qov::test {

class QtAppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Headless unless the caller chose a platform (CTest sets offscreen for every test).
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "qovtest";
    static char* argv[] = {name, nullptr};
    // As vouchterm's main block: a web engine loaded later shares the GL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  QApplication* app_ = nullptr;
};

inline ::testing::Environment* const kQtAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace qov::test
