/*
 * Runs an HTTP GET through libcurl's blocking easy interface and turns its C callbacks into the
 * caller's events. Get keeps a TCallState on its stack and gives its address to three callbacks:
 * OnHeaderLine gathers status and length of the latest response, OnBody announces them once before
 * the first data, and OnXfer lets the caller stop while nothing arrives. They all run inside
 * curl_easy_perform on the calling thread, so the state needs no lock.
 */
#include "HttpClient.h"

#include "CurlSetup.h"

#include <cstring>
#include <mutex>

#include "UException.h"
#include "UFormatSettings.h"
#include "UUnicode.h"

// Threads that arrive together wait here until the first has finished the start, so none goes on
// with a half-started library.
void CurlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool CurlSecureTransfer(CURL* c, const std::string& caFile, long timeoutSeconds) {
  // HTTP and HTTPS only, for the address asked for and for every redirect:
  // a server must not send the program to a local file or to another
  // protocol's service.
#if LIBCURL_VERSION_NUM >= 0x075500
  const bool limited = curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                       curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
#else
  const long protocols = CURLPROTO_HTTP | CURLPROTO_HTTPS;
  const bool limited = curl_easy_setopt(c, CURLOPT_PROTOCOLS, protocols) == CURLE_OK &&
                       curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS, protocols) == CURLE_OK;
#endif
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 makes libcurl match the certificate's name against the host; checking the issuer
  // alone would accept a valid certificate of another site.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile.c_str());
  // Keeps libcurl from using signals for its time-outs, which does not go together with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (timeoutSeconds > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT, timeoutSeconds);
  return limited;
}

namespace {

// The events are pointers to Get's own arguments, which outlive the blocking transfer. An event
// may be an empty function, so each is tested before it is called.
struct TCallState {
  const THttpClient::THeadersEvent* OnHeaders;
  const THttpClient::TDataEvent* OnData;
  const THttpClient::TIdleEvent* OnIdle;
  THttpTransfer Transfer;
  bool HeadersSent = false;
  bool Aborted = false;
  long Status = 0;
};

std::string Trimmed(const char* data, std::size_t size) {
  std::string s(data, size);
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// libcurl hands over one header line per call, without a terminating zero. Returning anything but
// the full size would end the transfer with an error.
size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
  auto* st = static_cast<TCallState*>(user);
  const std::size_t n = size * count;
  const std::string line = Trimmed(data, n);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (after a redirect) starts over.
    st->Transfer = THttpTransfer{};
    st->HeadersSent = false;
    // "HTTP/1.1 200 OK": the status follows the first blank.
    if (const std::size_t blank = line.find(' '); blank != std::string::npos) {
      int status = 0;
      // Three characters are enough for the code: "HTTP/1.1 404 Not Found" gives "404". If they
      // are not a number, Status stays 0.
      std::string code = line.substr(blank + 1, 3);
      if (TryStrToInt(code, status)) st->Transfer.Status = status;
    }
  } else if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
    const std::string name = UUnicode::AsciiLowerCase(line.substr(0, colon));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    int64_t length = 0;
    // A length that is negative or not a number counts as not announced, the same -1 as a missing
    // header.
    if (name == "content-length") st->Transfer.ContentLength = TryStrToInt(value, length) && length >= 0 ? length : -1;
    else if (name == "transfer-encoding")
      st->Transfer.Chunked = UUnicode::AsciiLowerCase(value).find("chunked") != std::string::npos;
  }
  return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* st = static_cast<TCallState*>(user);
  const std::size_t n = size * count;
  // The first piece of the body shows that the headers are complete, so they are announced here
  // and not again for later pieces.
  if (!st->HeadersSent) {
    st->HeadersSent = true;
    if (*st->OnHeaders) (*st->OnHeaders)(st->Transfer);
  }
  // Counted before the data event, so its total includes the piece being handed over: pieces of
  // 1000 and 500 bytes report 1000, then 1500.
  st->Transfer.Received += static_cast<int64_t>(n);
  if (*st->OnData && !(*st->OnData)(data, n, st->Transfer)) {
    st->Aborted = true;
    return 0; // makes curl stop with a write error
  }
  return n;
}

// libcurl calls this during the transfer even when no data moves; a non-zero answer aborts it.
int OnXfer(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* st = static_cast<TCallState*>(user);
  if (*st->OnIdle && !(*st->OnIdle)()) {
    st->Aborted = true;
    return 1;
  }
  return 0;
}
} // namespace

THttpClient::THttpClient() { CurlGlobalInit(); }
THttpClient::~THttpClient() = default;

bool THttpClient::Get(const std::string& url, const THeadersEvent& onHeaders, const TDataEvent& onData,
                      const TIdleEvent& onIdle) {
  CURL* curl = curl_easy_init();
  if (!curl) throw Exception("Cannot start an HTTP transfer.");
  TCallState st{&onHeaders, &onData, &onIdle, {}, false, false, 0};
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  if (!CurlSecureTransfer(curl, CAFile, TimeoutSeconds)) {
    // The handle is a plain pointer, so it has to be released by hand before the exception leaves.
    curl_easy_cleanup(curl);
    throw Exception("Cannot start an HTTP transfer.");
  }
  if (!UserAgent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, UserAgent.c_str());
  if (ConnectTimeoutSeconds > 0) curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeaderLine);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &st);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &st);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnXfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &st);
  // Progress calls are off by default; without this line OnXfer would never run and onIdle could
  // not abort.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, FailOnError ? 1L : 0L);
  const CURLcode rc = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  // Must come before the test of rc: an abort also makes curl_easy_perform return an error, and
  // the caller would get an exception instead of false.
  if (st.Aborted) return false;
  // libcurl does not fill the buffer for every error; the general text for the code stands in
  // then.
  if (rc != CURLE_OK) throw Exception(error[0] ? std::string(error) : std::string(curl_easy_strerror(rc)));
  // An empty body never reached the body callback.
  if (!st.HeadersSent && onHeaders) onHeaders(st.Transfer);
  return true;
}
