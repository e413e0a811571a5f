// Helpers for tests that drive the engine through its interface.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "../captured_output.h"
#include "IQuillmate.h"

// An engine made and released through the interface; the role lists it
// prints when made are kept out of the test's output.
class engine {
public:
    engine()
    {
        ::testing::internal::CaptureStdout();
        _qm = IQuillmate::createQuillmate();
        ::testing::internal::GetCapturedStdout();
    }
    ~engine() { IQuillmate::destroyQuillmate(_qm); }
    engine(const engine&) = delete;
    engine& operator=(const engine&) = delete;
    IQuillmate* operator->() { return _qm; }

private:
    IQuillmate* _qm;
};

// What `f` prints on standard output.
inline std::string printed(const std::function<void()>& f)
{
    return stdoutOf(f);
}
