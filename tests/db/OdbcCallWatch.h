#pragma once
// Watches the ODBC calls of the test program (it stands between the program
// and the driver manager): a statement handle freed while another thread is
// still inside a call on it, or a connection disconnected or freed while a
// call runs on one of its statements, is recorded as a fault and not passed
// on, so that the fault fails the test instead of corrupting the driver.
#include <string>
#include <vector>

namespace OdbcCallWatch {
// The faults seen since the last call, each described in a line; clears them.
std::vector<std::string> TakeFaults();
// The statements the program sent the driver since the last call, in order
// (the texts given to SQLExecDirect and SQLPrepare); clears them.
std::vector<std::string> TakeStatements();
} // namespace OdbcCallWatch
