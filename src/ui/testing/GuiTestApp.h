#pragma once
// One QApplication for a test executable, made on first use (tests run with the offscreen
// platform). Header-only so every view test shares the same instance.
#include <QApplication>

namespace tarvo::testing {

inline QApplication& guiTestApp() {
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
  static int argc = 1;
  static char name[] = "ui_tests";
  static char* argv[] = {name, nullptr};
  static auto* app = new QApplication(argc, argv);  // lives for the whole process
  return *app;
}

}  // namespace tarvo::testing
