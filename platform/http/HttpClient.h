#pragma once
// HTTP(S) GET over libcurl: redirects followed (to HTTP and HTTPS only),
// certificates verified, an error status is a failure, and the caller can
// abort while the body arrives.
#include <cstdint>
#include <functional>
#include <string>

struct THttpTransfer {
  int64_t ContentLength = -1; // -1 when the response does not announce one
  bool Chunked = false;
  int64_t Received = 0;
  long Status = 0; // the final response's HTTP status
};

class THttpClient {
public:
  THttpClient();
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  // Called when the final response's headers arrived.
  using THeadersEvent = std::function<void(const THttpTransfer&)>;
  // Called for every piece of the body; answer false to abort the transfer.
  using TDataEvent = std::function<bool(const char* data, std::size_t size, const THttpTransfer&)>;
  // Called now and then while waiting; answer false to abort.
  using TIdleEvent = std::function<bool()>;

  // Raises Exception with the reason on failure; returns false when aborted.
  bool Get(const std::string& url, const THeadersEvent& onHeaders, const TDataEvent& onData, const TIdleEvent& onIdle);

  std::string UserAgent;
  // Extra certificate authorities (PEM file), for servers of our own.
  std::string CAFile;
  long TimeoutSeconds = 0; // 0: no overall limit
  long ConnectTimeoutSeconds = 0; // 0: the library's default
  // An error status (400 and above) raises; when off, the body of any status
  // arrives and Transfer.Status tells which it was.
  bool FailOnError = true;
};
