/*
 * Sets up and takes down the process-wide pointers and hooks of a conversion program. Initialize
 * claims the current-application slot, has the derived class create the factories, then publishes
 * the session factory and the session manager; the destructor withdraws those that still point at
 * this object's parts before it frees them.
 */
#include "UConvertApp.h"

#include <iostream>

#include "UBatchFileCreator.h"
#include "UConvertSessionObjectFactory.h"
#include "UCoreHooks.h"
#include "UException.h"
#include "USessionManager.h"

TConvertApp::~TConvertApp() {
  // An object that Initialize refused never set the hooks; without this test its end would clear
  // those of the running application.
  if (FInitialized) {
    if (ConvertSessionObjectFactory == FSessionObjectFactory.get()) ConvertSessionObjectFactory = nullptr;
    TCoreHooks::IsGUI = nullptr;
    TCoreHooks::ReportIfErrors = nullptr;
  }
  // The database factories are freed by the level that made them, before this.
  FSessionObjectFactory.reset();
  if (TSessionManager::Current == FSessionManager.get()) TSessionManager::Current = nullptr;
  FSessionManager.reset();
  FBatchFileCreator.reset();
  if (FCurrent == this) FCurrent = nullptr;
}

bool TConvertApp::Initialize() {
  // A second application object is refused silently.
  if (FCurrent && FCurrent != this) return false;
  FCurrent = this;
  // Set before the steps that may throw, so that the destructor also undoes a start that failed
  // halfway.
  FInitialized = true;
  try {
    CreateSessionObjectFactory();
    CreateDBObjectFactories();
    ConvertSessionObjectFactory = FSessionObjectFactory.get();
    StandardDateTimeText = UseStandardDateTimeText();
    TCoreHooks::IsGUI = &TApp::IsGUI;
    // The window state is asked at each call, not here: it stays false until Run takes the window
    // road.
    TCoreHooks::ReportIfErrors = [](const std::string& message) {
      if (TApp::IsGUI() && TAppHooks::ReportIfErrors) TAppHooks::ReportIfErrors(message);
    };
    CreateSessionTools();
    return true;
  } catch (const std::exception& e) {
    // The command-line road runs without a display: no dialog there.
    if (!IsCommandLine() && TAppHooks::ShowExceptionReport) TAppHooks::ShowExceptionReport(e.what());
    else std::cerr << AppName() << ": " << e.what() << std::endl;
    return false;
  }
}

void TConvertApp::CreateSessionTools() {
  FBatchFileCreator = NewBatchFileCreator(GetSourceLogonOption(), GetTargetLogonOption());
  FSessionManager = std::make_unique<TSessionManager>(FBatchFileCreator.get());
  TSessionManager::Current = FSessionManager.get();
}

std::unique_ptr<TBatchFileCreator> TConvertApp::NewBatchFileCreator(TDBLogonOption*, TDBLogonOption*) {
  return nullptr;
}

// The cast gives null both without an application object and with one of another class; either
// raises the exception.
TConvertApp& TConvertApp::GetInstance() {
  auto* app = dynamic_cast<TConvertApp*>(Current());
  if (!app) throw Exception("TConvertApp not create.");
  return *app;
}
