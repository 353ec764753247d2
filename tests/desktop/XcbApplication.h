// An X server of the test program's own with the program's QApplication on it through xcb:
// started before a suite's first test and ended after its last.
#pragma once
#include <QApplication>

#include <cstdlib>

#include "tests/desktop/DesktopTestSupport.h"

namespace qov::test {

class XcbApplication {
 public:
  // Starts the server and, when it runs, the application on it (DISPLAY and the platform set).
  static void Start() {
    server_ = new XvfbServer();
    if (!server_->ok()) return;
    ::setenv("DISPLAY", server_->display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    static int argc = 1;
    static char name[] = "qovtest";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  static void Stop() {
    delete app_;
    app_ = nullptr;
    delete server_;
    server_ = nullptr;
  }
  // Whether the application runs on the server.
  static bool Running() { return app_ != nullptr; }
  static const XvfbServer& Server() { return *server_; }

 private:
  static inline XvfbServer* server_ = nullptr;
  static inline QApplication* app_ = nullptr;
};

}  // namespace qov::test
