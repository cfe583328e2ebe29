#pragma once
// The window program's wait policy for the connections it logs on (see
// TOdbcConnection::OnWait and OnStop): while a call waits for the server the
// windows keep painting and running their timers, though they take no
// input, so that nothing the user does starts another call inside the wait;
// after a moment a small dialog says that the program waits for the
// database server, and its Stop button (or its close box, or Escape) ends
// the wait: the call is cancelled, and given up within a few seconds when
// the server does not answer. So does the close box of another window of
// the program (on X), which closes once the wait is over. A stop ends only
// the wait under way.
class TOdbcConnection;

namespace UServerWaits {
// Installs the policy on a connection, once: a connection that has a policy
// (the window's or another owner's) keeps it.
void Install(TOdbcConnection& connection);
// The text the dialog shows while a call waits.
inline constexpr const char* WaitingText = "Waiting for the database server to answer...";
// The dialog's object name.
inline constexpr const char* DialogName = "ServerWaitDialog";
} // namespace UServerWaits
