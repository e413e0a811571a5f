// The engine's timing lines report the time a step kept the user waiting.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "elapsedTime.h"

namespace {

// A step that waits uses no processor time, yet the user waits for it.
TEST(ElapsedTime, CountsWaitingAsWallTime)
{
    const elapsedStart start = elapsedNow();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GE(secondsSince(start), 0.05);
}

}  // namespace
