#pragma once
// One-time set-up of libcurl for the whole process, shared by every HTTP user.
namespace platform {

// Initialises OpenSSL and libcurl once, on whichever thread asks first; neither is cleaned up at
// exit, so threads that are still ending when the process ends find their state intact. The
// application object calls it on the main thread at start-up, before any worker runs. Transfers run with signals off (they live on many threads), so
// curl does not shield writes to a peer that has gone away; SIGPIPE is ignored process-wide
// instead and the failed write is reported as an error of that transfer.
void ensureCurlGlobalInit();

// The safety settings every transfer of the program uses: web addresses only (http and https,
// also after a redirect), signals off, and TLS with the peer's certificate chain and host name
// always verified, against the system's trust store plus the PEM file that the setting
// "extraCAFile" (or the environment variable CORVANE_EXTRA_CA_FILE) names, if any. easy is a
// CURL easy handle. Answers false when an option could not be set.
bool configureCurlSafety(void* easy);

} // namespace platform
