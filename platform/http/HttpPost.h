#pragma once
// HTTP(S) POST of a multipart form over libcurl: certificates verified, an
// error status is a failure, the response body is handed back.
#include <string>
#include <vector>

struct THttpFormPart {
  std::string Name;
  // A text part's value; for a file part, the path of the file sent.
  std::string Value;
  bool IsFile = false;
  // The part's content type; empty leaves it out. Text parts go as UTF-8 with
  // the "8bit" transfer encoding whatever is given here.
  std::string ContentType;
};

struct THttpPost {
  // Raises Exception with the reason on failure; returns the response body.
  static std::string PostMultipart(const std::string& url, const std::vector<THttpFormPart>& parts,
                                   const std::string& caFile = "", long timeoutSeconds = 60);
};
