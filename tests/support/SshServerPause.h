#pragma once
// Cuts a process's connections to the SSH test server the way a network
// cut nobody announces does: the server processes that serve them are
// stopped (SIGSTOP), so the kernel still takes the bytes but no answer comes.
// Only those processes: other test programs use the same server meanwhile.
// They go on (SIGCONT) when the pause ends.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

class TSshServerPause {
public:
  // The connections of the client process (this one unless given).
  explicit TSshServerPause(int sshPort, int clientPid = 0) {
    const std::set<std::string> own =
        SocketInodes(clientPid > 0 ? "/proc/" + std::to_string(clientPid) + "/fd" : "/proc/self/fd");
    // Our ends of connections to the server, then the server's ends of them.
    std::set<int> clientPorts;
    for (const TTcpLine& line : TcpLines())
      if (line.RemotePort == sshPort && own.count(line.Inode)) clientPorts.insert(line.LocalPort);
    std::set<std::string> serverInodes;
    for (const TTcpLine& line : TcpLines())
      if (line.LocalPort == sshPort && clientPorts.count(line.RemotePort)) serverInodes.insert(line.Inode);
    if (serverInodes.empty()) return;
    // Never the server's listening process: it holds a new connection's
    // socket for a moment before its child takes it over, and stopped, it
    // and its children would stop every other test program's sessions.
    std::set<std::string> listening;
    for (const TTcpLine& line : TcpLines())
      if (line.LocalPort == sshPort && line.Listening) listening.insert(line.Inode);
    std::set<int> listeners;
    for (int pid : Processes())
      for (const std::string& inode : SocketInodes("/proc/" + std::to_string(pid) + "/fd"))
        if (listening.count(inode)) listeners.insert(pid);
    for (int pid : Processes()) {
      if (listeners.count(pid)) continue;
      for (const std::string& inode : SocketInodes("/proc/" + std::to_string(pid) + "/fd"))
        if (serverInodes.count(inode)) {
          Stop(pid);
          break;
        }
    }
    // Their children too: right after the sign-on the server's process for
    // the session may still be taking over the connection from the one that
    // forked it. A stopped process forks no more, so this ends.
    for (bool more = !FPids.empty(); more;) {
      more = false;
      for (int pid : Processes())
        if (std::find(FPids.begin(), FPids.end(), pid) == FPids.end() &&
            std::find(FPids.begin(), FPids.end(), ParentOf(pid)) != FPids.end())
          more = Stop(pid) || more;
    }
  }
  ~TSshServerPause() {
    for (int pid : FPids) ::kill(pid, SIGCONT);
  }
  TSshServerPause(const TSshServerPause&) = delete;
  TSshServerPause& operator=(const TSshServerPause&) = delete;

  // Ends the stopped processes (SIGKILL): the server's side of the
  // connections closes, as when the server goes away.
  void End() {
    for (int pid : FPids) ::kill(pid, SIGKILL);
    FPids.clear();
  }

  // The stopped processes; empty when none served this process.
  const std::vector<int>& Pids() const { return FPids; }

private:
  struct TTcpLine {
    int LocalPort = 0, RemotePort = 0;
    std::string Inode;
    bool Listening = false;
  };

  bool Stop(int pid) {
    if (::kill(pid, SIGSTOP) != 0) return false;
    FPids.push_back(pid);
    return true;
  }

  static std::vector<int> Processes() {
    std::vector<int> pids;
    DIR* proc = ::opendir("/proc");
    if (!proc) return pids;
    while (const dirent* entry = ::readdir(proc)) {
      const int pid = std::atoi(entry->d_name);
      if (pid > 0 && pid != ::getpid()) pids.push_back(pid);
    }
    ::closedir(proc);
    return pids;
  }

  // From /proc/<pid>/stat: the fourth field, after the name in parentheses.
  static int ParentOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    int parent = 0;
    rest >> state >> parent;
    return parent;
  }

  // The kernel's table of IPv4 TCP sockets (the test server listens on 127.0.0.1).
  static std::vector<TTcpLine> TcpLines() {
    std::vector<TTcpLine> lines;
    std::ifstream in("/proc/net/tcp");
    std::string text;
    std::getline(in, text); // the heading
    while (std::getline(in, text)) {
      std::istringstream fields(text);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      const auto port = [](const std::string& address) {
        const std::size_t colon = address.find(':');
        return colon == std::string::npos ? 0 : static_cast<int>(std::strtol(address.c_str() + colon + 1, nullptr, 16));
      };
      lines.push_back({port(local), port(remote), inode, state == "0A"});
    }
    return lines;
  }

  // The inode numbers of the sockets open in a /proc/<pid>/fd folder.
  static std::set<std::string> SocketInodes(const std::string& folder) {
    std::set<std::string> inodes;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return inodes;
    while (const dirent* entry = ::readdir(dir)) {
      char target[128];
      const ssize_t n = ::readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      const std::string link(target, static_cast<std::size_t>(n));
      if (link.rfind("socket:[", 0) == 0 && link.back() == ']') inodes.insert(link.substr(8, link.size() - 9));
    }
    ::closedir(dir);
    return inodes;
  }

  std::vector<int> FPids;
};
