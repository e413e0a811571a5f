// Standard output or standard error captured over a part of a test, as
// gtest's CaptureStdout and CaptureStderr capture them, with every failure
// kept in sight. gtest reports a failed check on standard output: a check
// that fails while standard output is captured is captured with the rest,
// and dropped with it (or lost with everything after it, should the test be
// stopped by a signal). So while standard output is captured, each failure
// is also written at once where standard output went before. A capture that
// a fatal check (ASSERT_...) leaves early ends with its object, which gives
// the stream back.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

class capturedOutput {
public:
    enum stream { standardOutput, standardError };

    explicit capturedOutput(stream which) : _which(which)
    {
        if (which == standardOutput) {
            std::fflush(stdout);
            if (shownOutput() < 0)  // standard output as it is before any capture
                shownOutput() = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
            echoFailures();
            ::testing::internal::CaptureStdout();
            capturing() = true;
        } else {
            ::testing::internal::CaptureStderr();
        }
    }
    ~capturedOutput()
    {
        if (_running)
            text();
    }
    capturedOutput(const capturedOutput&) = delete;
    capturedOutput& operator=(const capturedOutput&) = delete;

    // Ends the capture, and gives what was written meanwhile.
    std::string text()
    {
        if (_running) {
            _running = false;
            if (_which == standardOutput) {
                capturing() = false;
                _text = ::testing::internal::GetCapturedStdout();
            } else {
                _text = ::testing::internal::GetCapturedStderr();
            }
        }
        return _text;
    }

private:
    // A copy of standard output taken before it was first captured (-1
    // until then), and whether it is captured now.
    static int& shownOutput()
    {
        static int fd = -1;
        return fd;
    }
    static std::atomic<bool>& capturing()
    {
        static std::atomic<bool> on{false};
        return on;
    }

    // Writes each failure reported while standard output is captured to the
    // copy, as gtest would have written it.
    class failureEcho : public ::testing::EmptyTestEventListener {
        void OnTestPartResult(const ::testing::TestPartResult& result) override
        {
            if (!capturing() || !result.failed() || shownOutput() < 0)
                return;
            const std::string report = std::string(result.file_name() ? result.file_name() : "unknown file") + ":" +
                                       std::to_string(result.line_number()) +
                                       ": Failure (while standard output was captured)\n" + result.message() + "\n";
            for (std::size_t done = 0; done < report.size();) {
                const ssize_t n = write(shownOutput(), report.data() + done, report.size() - done);
                if (n <= 0)
                    break;
                done += std::size_t(n);
            }
        }
    };
    static void echoFailures()
    {
        static const bool added = (::testing::UnitTest::GetInstance()->listeners().Append(new failureEcho), true);
        (void)added;
    }

    stream _which;
    bool _running = true;
    std::string _text;
};

// What f() printed on standard output, or on standard error.
template <typename F>
std::string stdoutOf(F f)
{
    capturedOutput out(capturedOutput::standardOutput);
    f();
    return out.text();
}

template <typename F>
std::string stderrOf(F f)
{
    capturedOutput err(capturedOutput::standardError);
    f();
    return err.text();
}
