// The job runner: work on a thread of its own, its last step on the
// owner's thread, and every failure reported without ending the program.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <pthread.h>

#include "app_fakes.h"

namespace {

using apptest::Gate;

TEST(JobRunner, WorkRunsOnAThreadOfItsOwnAndItsLastStepWhereItIsFinished)
{
    JobRunner jobs;
    Gate gate;
    std::thread::id workThread, doneThread;
    jobs.start(
        "Loading",
        [&] {
            workThread = std::this_thread::get_id();
            gate.pass();
        },
        [&] { doneThread = std::this_thread::get_id(); });
    EXPECT_TRUE(jobs.hasJob());
    EXPECT_EQ(jobs.name(), "Loading");
    EXPECT_FALSE(jobs.finish());
    EXPECT_FALSE(jobs.finish(0.02));  // waits, in vain
    gate.open();
    EXPECT_TRUE(jobs.finish(60));
    EXPECT_FALSE(jobs.hasJob());
    EXPECT_TRUE(jobs.name().empty());
    EXPECT_NE(workThread, std::this_thread::get_id());
    EXPECT_EQ(doneThread, std::this_thread::get_id());
    EXPECT_FALSE(jobs.finish());  // nothing left to end
}

TEST(JobRunner, FailuresAreReportedAndTheRunnerGoesOn)
{
    const auto noThread = [](std::function<void()>) -> std::thread { throw std::bad_alloc(); };
    const auto threadRefused = [](std::function<void()>) -> std::thread {
        throw std::system_error(EAGAIN, std::generic_category(), "thread");
    };
    const struct {
        const char* name;
        JobRunner::ThreadMaker makeThread;
        void (*work)();
        void (*done)();
        bool doneRuns;
        const char* report;  // the start of what standard error gets
    } cases[] = {
        {"the work throws", nullptr, [] { throw std::runtime_error("out of memory"); }, [] {}, false,
         "Job: stopped by an error: out of memory\n"},
        {"the work throws no exception", nullptr, [] { throw 7; }, [] {}, false, "Job: stopped by an unknown error\n"},
        {"the last step throws", nullptr, [] {}, [] { throw std::bad_alloc(); }, true,
         "Job: stopped by an error: std::bad_alloc\n"},
        {"the last step throws no exception", nullptr, [] {}, [] { throw 7; }, true,
         "Job: stopped by an unknown error\n"},
        {"no memory for a thread", noThread, [] {}, [] {}, true,
         "Job: no thread to run it on (std::bad_alloc); it runs at once\n"},
        {"the system refuses a thread", threadRefused, [] {}, [] {}, true, "Job: no thread to run it on (thread: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobRunner jobs(c.makeThread);
        static std::atomic<int> worked, finished;
        worked = 0;
        finished = 0;
        const auto work = c.work;
        const auto done = c.done;
        testing::internal::CaptureStderr();
        jobs.start(
            "Job",
            [work] {
                ++worked;
                work();
            },
            [done] {
                ++finished;
                done();
            });
        jobs.wait();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.substr(0, std::string(c.report).size()), c.report) << err;
        EXPECT_EQ(worked, 1);
        EXPECT_EQ(finished, c.doneRuns ? 1 : 0);
        EXPECT_FALSE(jobs.hasJob());
        // The next job runs as usual.
        bool again = false;
        testing::internal::CaptureStderr();
        jobs.start("Next", [] {}, [&] { again = true; });
        jobs.wait();
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(again);
    }
}

// Whether the job's work is under way, as a close must know it: the job
// stays held until its owner ends it, long after the work is done.
TEST(JobRunner, WorkingMeansTheWorkIsStillUnderWay)
{
    JobRunner jobs;
    EXPECT_FALSE(jobs.working());
    Gate gate;
    bool finished = false;
    jobs.start("Job", [&] { gate.pass(); }, [&] { finished = true; });
    gate.waitEntered();
    EXPECT_TRUE(jobs.working());
    gate.open();
    while (jobs.working())
        std::this_thread::yield();
    EXPECT_TRUE(jobs.hasJob());  // its last step is still to run
    EXPECT_FALSE(finished);
    EXPECT_TRUE(jobs.finish());
    EXPECT_TRUE(finished);
    EXPECT_FALSE(jobs.working());
}

// A quit signal goes to the owner's thread, whose frame loop handles it; on
// the job's thread it would interrupt the work's system calls.
TEST(JobRunner, TheWorkRunsWithTheQuitSignalsBlocked)
{
    const auto blocked = [](int sig) {
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        return sigismember(&mask, sig) == 1;
    };
    ASSERT_FALSE(blocked(SIGTERM));
    ASSERT_FALSE(blocked(SIGINT));
    JobRunner jobs;
    std::atomic<bool> term{false}, interrupt{false};
    jobs.start("Job", [&] {
        term = blocked(SIGTERM);
        interrupt = blocked(SIGINT);
    });
    jobs.wait();
    EXPECT_TRUE(term);
    EXPECT_TRUE(interrupt);
    EXPECT_FALSE(blocked(SIGTERM));  // the owner's mask is as it was
    EXPECT_FALSE(blocked(SIGINT));
}

TEST(JobRunner, GoingAwayWaitsForTheWorkAndDropsItsLastStep)
{
    std::atomic<bool> worked{false};
    bool finished = false;
    {
        JobRunner jobs;
        jobs.start(
            "Job",
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                worked = true;
            },
            [&] { finished = true; });
    }
    EXPECT_TRUE(worked);
    EXPECT_FALSE(finished);
}

}  // namespace
