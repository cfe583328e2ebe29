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
// The cancels the program sent the driver since the last call for a statement
// on which no call ran (to the driver manager such a cancel closes the
// statement's result; to some drivers it ends whatever the connection runs);
// clears them. Not faults of their own: the last moment of a call that ends
// while its cancel is sent is one.
int TakeIdleCancels();
// The calls the program began on a connection while another call ran on
// another of its statements, or on the connection itself (an execution, a
// fetch, a close, a transaction's end), since the last call; clears them.
// Cancels are not counted: they are meant to meet the call they end.
int TakeOverlaps();
// From now on a fetch that finds no more rows stays in the driver that long
// (zero: no longer): the last fetch of a result is slow to come.
void SlowLastFetches(int milliseconds);
} // namespace OdbcCallWatch
