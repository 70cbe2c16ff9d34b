#pragma once
// One-time set-up of libcurl for the whole process, shared by every HTTP user.
namespace platform {

// Initialises libcurl once. Transfers run with signals off (they live on many threads), so
// curl does not shield writes to a peer that has gone away; SIGPIPE is ignored process-wide
// instead and the failed write is reported as an error of that transfer.
void ensureCurlGlobalInit();

} // namespace platform
