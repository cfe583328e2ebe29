#pragma once
// The window road's classes and services: the logon dialogs created by name,
// the logon's and the tunnel's questions to the user, the exception report
// and the main window. Made once by the program's start.
void RegisterAppClasses();
