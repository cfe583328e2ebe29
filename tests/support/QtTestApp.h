#pragma once
// The window system for the window tests: one QApplication for the whole
// program, made before the first test and freed after the last. CTest runs
// the tests with QT_QPA_PLATFORM=offscreen; a test program started by hand
// without a display uses the same.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

// TApplication is the application class the tests run on: a test program
// of the window road names the program's own (TUIApplication).
template <typename TApplication = QApplication>
class TQtTestAppOf : public ::testing::Environment {
public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    FApp = std::make_unique<TApplication>(FArgc, FArgv);
  }
  void TearDown() override { FApp.reset(); }

private:
  int FArgc = 1;
  char FName[16] = "strovix-tests";
  char* FArgv[2] = {FName, nullptr};
  std::unique_ptr<QApplication> FApp;
};

using TQtTestApp = TQtTestAppOf<>;

// Put once in one source file of a window test program.
#define STROVIX_QT_TEST_APP \
  static ::testing::Environment* const QtTestAppEnvironment = ::testing::AddGlobalTestEnvironment(new TQtTestApp)
// The same, on the application class given.
#define STROVIX_QT_TEST_APP_OF(application)                   \
  static ::testing::Environment* const QtTestAppEnvironment = \
      ::testing::AddGlobalTestEnvironment(new TQtTestAppOf<application>)
