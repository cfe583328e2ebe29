#pragma once
// What every transfer of the program sets up alike, whether it fetches or
// posts: one library start per process, and the same protocol, redirect,
// certificate and time-out rules.
#include <curl/curl.h>

#include <string>

// Starts the library once per process, before the first transfer.
void CurlGlobalInit();
// HTTP and HTTPS only, redirects included; redirects followed (10 at the
// most), peer and host verified (caFile adds certificate authorities when not
// empty), no signals, and the overall time limit when above 0. False when the
// library refused the protocol limit: the transfer must not run then.
bool CurlSecureTransfer(CURL* c, const std::string& caFile, long timeoutSeconds);
