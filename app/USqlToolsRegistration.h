#pragma once
// The SQL window, the batch-file dialog, the scheduled-task list and the
// update check, handed to the main window's seams and the application's
// hooks. Made once by the program's start.
class TLogonBatchFileCreator;

void RegisterSqlTools();
// The program's one batch-file creator: the application object's, over its
// logon options (without an application object, one with no logon).
TLogonBatchFileCreator& LogonBatchFileCreator();
