// Assertion stops for programming errors and unrecoverable set-up failures.
// Unlike <cassert> they stay on in optimised builds: the program stops with
// the source file, the line and the failed condition on standard error.
#pragma once

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void qmAssertFail(const char* file, int line, const char* condition)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

#define QM_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : qmAssertFail(__FILE__, __LINE__, #condition))
