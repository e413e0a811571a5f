// The engine's worker threads: every task runs once, jobs nest and fail
// safely, teams run together and meet at their barrier.
#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "workerPool.h"

namespace {

class WorkerPool : public ::testing::Test {
protected:
    void TearDown() override { workerPool::setThreads(0); }
};

TEST_F(WorkerPool, EveryTaskRunsOnceWhateverTheThreads)
{
    for (int threads : {1, 2, 8}) {
        workerPool::setThreads(threads);
        EXPECT_EQ(workerPool::threads(), threads);
        for (int tasks : {0, 1, 3, 100}) {
            std::vector<std::atomic<int>> runs(tasks);
            workerPool::run(tasks, [&](int t) {
                runs[t]++;
                // A job started inside a task runs on that thread.
                workerPool::run(2, [&](int) {});
            });
            for (int t = 0; t < tasks; ++t)
                EXPECT_EQ(runs[t], 1) << threads << " threads, task " << t;
        }
    }
}

TEST_F(WorkerPool, ATaskThatThrowsFailsTheJobAfterTheOthersRan)
{
    workerPool::setThreads(4);
    std::atomic<int> runs{0};
    EXPECT_THROW(workerPool::run(20,
                                 [&](int t) {
                                     runs++;
                                     if (t == 5)
                                         throw std::runtime_error("task 5");
                                 }),
                 std::runtime_error);
    EXPECT_EQ(runs, 20);
    // The pool still works.
    runs = 0;
    workerPool::run(8, [&](int) { runs++; });
    EXPECT_EQ(runs, 8);
}

TEST_F(WorkerPool, TeamMembersRunTogetherAndMeetAtTheBarrier)
{
    for (int threads : {1, 3, 8}) {
        workerPool::setThreads(threads);
        std::vector<int> values(6, 0);
        int seenMembers = 0;
        workerPool::team(6, [&](int member, int members, workerPool::barrier& meet) {
            if (member == 0)
                seenMembers = members;
            // Round r: each member writes its slot, then reads all of them
            // after the barrier; a member that went on early would see
            // slots of the round before.
            for (int round = 1; round <= 50; ++round) {
                values[member] = round;
                meet.wait();
                for (int m = 0; m < members; ++m)
                    EXPECT_EQ(values[m], round);
                meet.wait();
            }
        });
        EXPECT_EQ(seenMembers, std::min(6, threads));
    }
}

// A member that throws cannot be waited for: the program ends with the
// exception's report, in a team of one as in a team of three, instead of
// the other members waiting at the barrier for ever.
TEST_F(WorkerPool, ATeamMemberThatThrowsEndsTheProgram)
{
    // Death tests start a fresh process: a forked one would not have the
    // pool's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int threads : {1, 3}) {
        EXPECT_DEATH(
            {
                alarm(20);  // a team that waits for ever fails the test
                workerPool::setThreads(threads);
                workerPool::team(3, [](int member, int, workerPool::barrier& meet) {
                    if (member == 0)
                        throw std::runtime_error("member 0");
                    meet.wait();
                });
            },
            "terminate called after throwing.*runtime_error")
            << threads << " threads";
    }
}

}  // namespace
