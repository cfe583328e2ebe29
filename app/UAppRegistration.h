#pragma once
// The window road's classes and services: the logon dialogs created by name,
// the logon's and the tunnel's questions to the user, the exception report
// and the main window. Made once by the program's start.
#include <string>

void RegisterAppClasses();
// A failure that stops the program before the window road can start (a
// settings store it refuses, a folder it cannot make), shown to the user of
// the window program in a message box: nobody reads standard error at a
// desktop's start. Where no window system can be reached it shows nothing.
void ShowStartFailure(const std::string& message);
