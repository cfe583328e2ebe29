#include "TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

TTestHttpServer::TTestHttpServer(const std::vector<std::string>& certAndKey) {
  // A write to a server that died must fail the test, not end the program.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  if (pipe(in) != 0) return;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  FPid = fork();
  if (FPid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    std::vector<std::string> args = {"/usr/bin/python3", std::string(STROVIX_TEST_DATA) + "/http/server.py"};
    args.insert(args.end(), certAndKey.begin(), certAndKey.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  FStdin = in[1];
  FStdout = fdopen(out[0], "r");
  if (!FStdout || fscanf(FStdout, "%d", &FPort) != 1) FPort = 0;
}

TTestHttpServer::~TTestHttpServer() {
  if (FStdin >= 0) close(FStdin);
  if (FStdout) fclose(FStdout);
  if (FPid > 0) {
    kill(FPid, SIGTERM);
    waitpid(FPid, nullptr, 0);
  }
}

std::string TTestHttpServer::Url(const std::string& path, const char* scheme) const {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(FPort) + path;
}

namespace {
bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string ReadBytes(FILE* f, std::size_t size) {
  std::string s(size, '\0');
  s.resize(size == 0 ? 0 : fread(s.data(), 1, size, f));
  return s;
}
} // namespace

void TTestHttpServer::Answer(int status, const std::string& body, const std::string& location) {
  if (!FStdout || !WriteAll(FStdin, "answer " + std::to_string(status) + " " + std::to_string(body.size()) + " " +
                                        std::to_string(location.size()) + "\n" + body + location))
    return;
  char ok[8] = {};
  // Waiting for "ok" makes the answer hold for the very next request.
  (void)!fscanf(FStdout, "%7s", ok);
}

std::vector<TTestHttpServer::TRequest> TTestHttpServer::Requests() {
  std::vector<TRequest> requests;
  if (!FStdout || !WriteAll(FStdin, "requests\n")) return requests;
  std::size_t count = 0;
  if (fscanf(FStdout, "%zu", &count) != 1) return requests;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t head = 0, body = 0;
    if (fscanf(FStdout, "%zu %zu", &head, &body) != 2 || fgetc(FStdout) != '\n') break;
    TRequest r;
    r.Head = ReadBytes(FStdout, head);
    r.Body = ReadBytes(FStdout, body);
    requests.push_back(std::move(r));
  }
  return requests;
}

// ---------------------------------------------------------------------------

TConnectionTrap::TConnectionTrap() {
  FSocket = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (FSocket < 0 || bind(FSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(FSocket, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || listen(FSocket, 8) != 0)
    return;
  FPort = ntohs(addr.sin_port);
  FThread = std::thread([this] {
    for (;;) {
      const int client = accept(FSocket, nullptr, nullptr);
      if (client < 0) return;
      ++FConnections;
      close(client);
    }
  });
}

TConnectionTrap::~TConnectionTrap() {
  if (FSocket >= 0) {
    // Wakes the thread's accept.
    shutdown(FSocket, SHUT_RDWR);
    close(FSocket);
  }
  if (FThread.joinable()) FThread.join();
}

std::string TConnectionTrap::Url(const char* scheme, const std::string& path) const {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(FPort) + path;
}
