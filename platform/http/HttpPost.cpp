/*
 * Sends a multipart form by POST through libcurl and returns the response body. PostMultipart
 * turns each THttpFormPart into a mime part, applies the rules of CurlSecureTransfer and blocks
 * while Collect gathers the answer. Unique pointers own the libcurl objects, so an exception at
 * any step releases them.
 */
#include "HttpPost.h"

#include "CurlSetup.h"

#include <memory>

#include "UException.h"

namespace {
size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

struct TCurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct TMimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct TListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
} // namespace

std::string THttpPost::PostMultipart(const std::string& url, const std::vector<THttpFormPart>& parts,
                                     const std::string& caFile, long timeoutSeconds) {
  CurlGlobalInit();
  // Declared before the form and the header list, so it is destroyed after them.
  std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
  if (!curl) throw Exception("Cannot start an HTTP transfer.");
  std::unique_ptr<curl_mime, TMimeDeleter> mime(curl_mime_init(curl.get()));
  for (const THttpFormPart& p : parts) {
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_name(part, p.Name.c_str());
    if (p.IsFile) {
      // An unreadable file is refused here, before anything is sent; its content is read only
      // during the transfer.
      if (curl_mime_filedata(part, p.Value.c_str()) != CURLE_OK)
        throw Exception("Cannot read \"" + p.Value + "\" to send it.");
      if (!p.ContentType.empty()) curl_mime_type(part, p.ContentType.c_str());
    } else {
      // The explicit size keeps zero bytes inside a value, and libcurl copies the data.
      curl_mime_data(part, p.Value.data(), p.Value.size());
      curl_mime_type(part, "text/plain; charset=UTF-8");
      curl_mime_encoder(part, "8bit");
    }
  }
  // No "Expect: 100-continue" round trip: report services answer the whole body at once.
  std::unique_ptr<curl_slist, TListDeleter> headers(curl_slist_append(nullptr, "Expect:"));
  std::string body;
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
  // libcurl does not copy this list, so it must live until the transfer has ended.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  if (!CurlSecureTransfer(c, caFile, timeoutSeconds)) throw Exception("Cannot start an HTTP transfer.");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  // A status of 400 or above comes back as an error code, so it raises below and no body is
  // returned.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  const CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) throw Exception(error[0] ? std::string(error) : std::string(curl_easy_strerror(rc)));
  return body;
}
