// Elapsed time for the engine's timing lines: the seconds a step kept the
// user waiting, read from a steady clock (processor time would add up the
// worker threads' time and leave out any waiting).
#pragma once

#include <chrono>

using elapsedStart = std::chrono::steady_clock::time_point;

inline elapsedStart elapsedNow()
{
    return std::chrono::steady_clock::now();
}

// Seconds of wall time since `start`.
inline double secondsSince(elapsedStart start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
