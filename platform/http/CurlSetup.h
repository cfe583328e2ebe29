#pragma once
// What every transfer of the program sets up alike, whether it fetches or
// posts: one library start per process, and the same redirect, certificate
// and time-out rules.
#include <curl/curl.h>

#include <string>

// Starts the library once per process, before the first transfer.
void CurlGlobalInit();
// Redirects followed (10 at the most), peer and host verified (caFile adds
// certificate authorities when not empty), no signals, and the overall time
// limit when above 0.
void CurlSecureTransfer(CURL* c, const std::string& caFile, long timeoutSeconds);
