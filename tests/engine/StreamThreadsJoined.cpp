// Stream threads end by themselves and are joined on the main thread at the next start or when
// the program ends. A test program ends after its last test, so it joins them there as the
// application does at quit: a thread sanitizer otherwise reports the last one as leaked.
#include "engine/StreamEngine.h"

#include <gtest/gtest.h>

namespace {

class StreamThreadsJoined : public ::testing::Environment {
public:
    void TearDown() override { EXPECT_TRUE(StreamEngine::joinStreamThreads(60.0)); }
};

[[maybe_unused]] ::testing::Environment* const kJoined =
    ::testing::AddGlobalTestEnvironment(new StreamThreadsJoined);

} // namespace
