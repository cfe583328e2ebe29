#pragma once
// The window system for the window tests: one QApplication for the whole
// program, made before the first test and freed after the last. CTest runs
// the tests with QT_QPA_PLATFORM=offscreen; a test program started by hand
// without a display uses the same.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

class TQtTestApp : public ::testing::Environment {
public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    FApp = std::make_unique<QApplication>(FArgc, FArgv);
  }
  void TearDown() override { FApp.reset(); }

private:
  int FArgc = 1;
  char FName[16] = "strovix-tests";
  char* FArgv[2] = {FName, nullptr};
  std::unique_ptr<QApplication> FApp;
};

// Put once in one source file of a window test program.
#define STROVIX_QT_TEST_APP \
  static ::testing::Environment* const QtTestAppEnvironment = ::testing::AddGlobalTestEnvironment(new TQtTestApp)
