// The engine's worker threads: every task runs once, jobs nest and fail
// safely, teams run together and meet at their barrier; the pool's size
// follows the processors the process may use.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "engine_fixtures.h"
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

// Changing the thread count inside a task would wait for the job the task
// belongs to: it is refused, whatever the thread count, and the pool goes on.
TEST_F(WorkerPool, SetThreadsInsideATaskIsRefused)
{
    for (int threads : {1, 4}) {
        workerPool::setThreads(threads);
        std::atomic<int> refused{0}, members{0};
        const auto tryToSet = [&] {
            try {
                workerPool::setThreads(2);
            } catch (const std::logic_error& e) {
                if (std::string(e.what()).find("setThreads called from inside a task") != std::string::npos)
                    refused++;
            }
        };
        workerPool::run(8, [&](int) { tryToSet(); });
        workerPool::team(2, [&](int, int, workerPool::barrier& meet) {
            members++;
            tryToSet();
            meet.wait();
        });
        EXPECT_EQ(refused, 8 + members) << threads << " threads";
        EXPECT_EQ(workerPool::threads(), threads);
        std::atomic<int> runs{0};
        workerPool::run(8, [&](int) { runs++; });
        EXPECT_EQ(runs, 8);
    }
}

// The child of a fork has none of its parent's workers: its jobs and teams
// run on workers of its own and finish (a member left waiting, or a job
// waiting for workers that do not exist, ends the child after 20 seconds).
TEST_F(WorkerPool, AForkedChildRunsJobsAndTeamsOnWorkersOfItsOwn)
{
    workerPool::setThreads(4);
    std::atomic<int> runs{0};
    workerPool::run(8, [&](int) { runs++; });  // the parent's workers have started
    ASSERT_EQ(runs, 8);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        alarm(20);
        std::vector<std::atomic<int>> ran(100);
        workerPool::run(100, [&](int t) { ran[t]++; });
        bool whole = std::all_of(ran.begin(), ran.end(), [](const std::atomic<int>& r) { return r == 1; });
        int members = 0;
        workerPool::team(4, [&](int member, int team, workerPool::barrier& meet) {
            if (member == 0)
                members = team;
            meet.wait();
            meet.wait();
        });
        whole = whole && members == std::min(4, workerPool::availableProcessors());
        // exit, not _exit: the child's pool stops its own workers on the way.
        std::exit(whole ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the child ended with signal " << WTERMSIG(status);
    if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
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
        EXPECT_EQ(seenMembers, std::min({6, threads, workerPool::availableProcessors()}));
    }
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// A member that waits long at the barrier sleeps: it leaves the processor
// to the members still at work (and to other programs) instead of spinning.
TEST_F(WorkerPool, AMemberWaitingLongSleeps)
{
    if (workerPool::availableProcessors() < 2)
        GTEST_SKIP() << "a team needs 2 processors";
    workerPool::setThreads(2);
    double waiting = 0;
    workerPool::team(2, [&](int member, int, workerPool::barrier& meet) {
        if (member == 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            meet.wait();
        } else {
            const double before = threadCpuSeconds();
            meet.wait();
            waiting = threadCpuSeconds() - before;
        }
    });
    EXPECT_LT(waiting, 0.05) << "processor seconds spent waiting 0.3 s";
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

// Lets the address space grow by `room` bytes at most, then runs a job of
// 100 tasks and a team of 4 with 4 threads asked for: a thread's stack (8
// MB) does not fit in 2 MB, so no worker can be started, and 20 MB leave
// room for one or two. Exits with 0 when every task ran once and every
// member the team was given ran; a team waiting for a member that never
// comes ends the process after 20 seconds.
[[noreturn]] void jobsWithRoomFor(long long room)
{
    alarm(20);
    workerPool::setThreads(4);
    std::vector<std::atomic<int>> runs(100);
    limitAddressSpaceGrowth(room);
    workerPool::run(100, [&](int t) { runs[t]++; });
    bool whole = std::all_of(runs.begin(), runs.end(), [](const std::atomic<int>& r) { return r == 1; });
    std::atomic<int> ran{0};
    int given = 0;
    workerPool::team(4, [&](int member, int members, workerPool::barrier& meet) {
        if (member == 0)
            given = members;
        ran++;
        meet.wait();
        meet.wait();
    });
    whole = whole && given >= 1 && ran == given;
    std::exit(whole ? 0 : 1);
}

// Where the system cannot make a thread, jobs and teams run on the threads
// there are, the caller at least, with a line on standard error, instead of
// ending the program.
TEST_F(WorkerPool, WhereNoThreadCanBeMadeTheWorkRunsOnTheThreadsThereAre)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer maps memory of its own, which a limit on the address space breaks";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(jobsWithRoomFor(2 << 20), ::testing::ExitedWithCode(0),
                "The engine's work runs on 1 of 4 threads: no more could be started");
    EXPECT_EXIT(jobsWithRoomFor(20 << 20), ::testing::ExitedWithCode(0),
                "The engine's work runs on [23] of 4 threads");
}

// The first `count` processors this thread may run on (fewer if it may
// not run on that many).
cpu_set_t firstAllowedProcessors(int count)
{
    cpu_set_t own, first;
    CPU_ZERO(&first);
    if (sched_getaffinity(0, sizeof own, &own) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&first) < count; ++cpu)
            if (CPU_ISSET(cpu, &own))
                CPU_SET(cpu, &first);
    return first;
}

// One thread switches the thread count between 2 and 8 while another runs
// teams of 4 that meet at their barrier, for 5 seconds. Exits with 0 when
// every team got all the members it was promised; a team that waits for a
// member that was never started ends the process after 20 seconds. Both
// threads share one processor, so the switching thread runs whenever the
// other is preempted, often in the middle of a team's start; it spends most
// of its time outside the pool's lock, so the team can go on at once. The
// pool counts the processors before the threads are confined to one, so
// its teams are not cut down to one member.
[[noreturn]] void switchThreadsUnderTeams()
{
    alarm(20);
    workerPool::threads();
    const cpu_set_t one = firstAllowedProcessors(1);
    if (sched_setaffinity(0, sizeof one, &one) != 0)
        std::exit(2);
    using clock = std::chrono::steady_clock;
    std::atomic<bool> stop{false};
    std::thread switcher([&] {
        for (int i = 0; !stop; ++i) {
            workerPool::setThreads(i % 2 ? 8 : 2);
            for (const auto until = clock::now() + std::chrono::microseconds(2); clock::now() < until;) {
            }
        }
    });
    const auto end = clock::now() + std::chrono::seconds(5);
    bool whole = true;
    for (long teams = 0; whole && (teams % 1024 || clock::now() < end); ++teams) {
        std::atomic<int> ran{0};
        int promised = 0;
        workerPool::team(4, [&](int member, int members, workerPool::barrier& meet) {
            if (member == 0)
                promised = members;
            ran++;
            meet.wait();
            meet.wait();
        });
        whole = ran == promised;
    }
    stop = true;
    switcher.join();
    std::exit(whole ? 0 : 1);
}

TEST_F(WorkerPool, TeamsStayWholeWhileTheThreadCountChanges)
{
    // With 2 processors every team has 2 members, which 2 threads serve
    // too: a team sized before a switch to 2 would still be whole.
    if (workerPool::availableProcessors() < 3)
        GTEST_SKIP() << "a team larger than 2 needs 3 processors";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(switchThreadsUnderTeams(), ::testing::ExitedWithCode(0), "");
}

// Teams of 2 to 8 threads meet 1000 times each at a barrier of their own,
// on one processor or on all of them. On one processor the others make no
// progress while a member spins, so nearly every wait ends asleep and the
// last member to arrive must wake all the others. Exits with 0 when every
// member saw every other's part of each step; a member left asleep ends
// the process after 20 seconds.
[[noreturn]] void meetAtEveryStep(bool oneProcessor)
{
    alarm(20);
    const cpu_set_t one = firstAllowedProcessors(1);
    if (oneProcessor && sched_setaffinity(0, sizeof one, &one) != 0)
        std::exit(2);
    bool whole = true;
    for (int members = 2; members <= 8; ++members) {
        workerPool::barrier meet(members);
        std::vector<long> done(members, 0);
        std::atomic<long> stale{0};
        const auto member = [&](int m) {
            for (long step = 1; step <= 1000; ++step) {
                done[m] = step;
                meet.wait();
                for (int other = 0; other < members; ++other)
                    stale += done[other] != step;
                meet.wait();
            }
        };
        std::vector<std::thread> others;
        for (int m = 1; m < members; ++m)
            others.emplace_back(member, m);
        member(0);
        for (std::thread& t : others)
            t.join();
        whole = whole && stale == 0;
    }
    std::exit(whole ? 0 : 1);
}

TEST(Barrier, MembersMeetAtEveryStepWhetherTheySpinOrSleep)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool oneProcessor : {true, false})
        EXPECT_EXIT(meetAtEveryStep(oneProcessor), ::testing::ExitedWithCode(0), "")
            << (oneProcessor ? "one processor" : "all processors");
}

TEST(ProcessorQuota, CpuMaxAndCfsQuotaGiveWholeProcessors)
{
    const std::vector<std::pair<std::string, int>> cpuMax = {
        {"max 100000\n", 0},         {"150000 100000\n", 2},   {"50000 100000", 1},
        {"100000 100000", 1},        {"200001 100000", 3},     {"9223372036854775807 1", INT_MAX},
        {"", 0},                     {"garbage\n", 0},         {"150000", 0},
        {"max", 0},                  {"1.5 1", 0},             {"-5 100000", 0},
        {"150000 0", 0},             {"150000 100000 7", 0},   {"99999999999999999999 1", 0},
    };
    for (const auto& [contents, processors] : cpuMax)
        EXPECT_EQ(workerPool::cgroup::cpuMaxLimit(contents), processors) << '"' << contents << '"';
    const std::vector<std::tuple<std::string, std::string, int>> cfs = {
        {"-1\n", "100000\n", 0}, {"150000\n", "100000\n", 2}, {"50000", "100000", 1},
        {"", "100000", 0},       {"150000", "", 0},           {"abc", "100000", 0},
        {"150000", "0", 0},
    };
    for (const auto& [quota, period, processors] : cfs)
        EXPECT_EQ(workerPool::cgroup::cfsQuotaLimit(quota, period), processors)
            << '"' << quota << "\" / \"" << period << '"';
}

// The quota is found from the process's groups and the mounts of their
// hierarchies, in made-up /proc and /sys files.
TEST(ProcessorQuota, FoundThroughTheProcessGroupsAndMounts)
{
    const std::string rootFs = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
    const std::string v2Mount =
        "42 32 0:39 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:9 - cgroup2 cgroup2 rw\n";
    const std::string v1Mounts =
        "33 32 0:30 /docker/abc /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:10 - cgroup cgroup "
        "rw,cpu,cpuacct\n"
        "35 32 0:32 / /sys/fs/cgroup/cpuset rw,relatime shared:12 - cgroup cgroup rw,cpuset\n";
    const std::string v2Group = "0::/user.slice/app.scope\n";
    const std::string v1Groups = "5:cpuset:/x\n4:cpu,cpuacct:/docker/abc\n0::/\n";
    struct quotaCase {
        const char* name;
        std::map<std::string, std::string> files;
        int processors;
    };
    const std::vector<quotaCase> cases = {
        {"v2, own group",
         {{"/proc/self/cgroup", v2Group},
          {"/proc/self/mountinfo", rootFs + v2Mount},
          {"/sys/fs/cgroup/user.slice/app.scope/cpu.max", "150000 100000\n"}},
         2},
        {"v2, a tighter group above",
         {{"/proc/self/cgroup", v2Group},
          {"/proc/self/mountinfo", rootFs + v2Mount},
          {"/sys/fs/cgroup/user.slice/cpu.max", "100000 100000\n"},
          {"/sys/fs/cgroup/user.slice/app.scope/cpu.max", "max 100000\n"}},
         1},
        {"v2, no limit",
         {{"/proc/self/cgroup", v2Group},
          {"/proc/self/mountinfo", rootFs + v2Mount},
          {"/sys/fs/cgroup/user.slice/app.scope/cpu.max", "max 100000\n"}},
         0},
        {"v2, no cpu.max files", {{"/proc/self/cgroup", v2Group}, {"/proc/self/mountinfo", rootFs + v2Mount}}, 0},
        {"v1 beside v2, mount rooted at the group",
         {{"/proc/self/cgroup", v1Groups},
          {"/proc/self/mountinfo", rootFs + v1Mounts + v2Mount},
          {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "250000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
         3},
        {"v1, quota -1",
         {{"/proc/self/cgroup", v1Groups},
          {"/proc/self/mountinfo", rootFs + v1Mounts},
          {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
         0},
        {"v1, a cpuset group is not a cpu group",
         {{"/proc/self/cgroup", "5:cpuset:/x\n"},
          {"/proc/self/mountinfo", rootFs + v1Mounts},
          {"/sys/fs/cgroup/cpuset/x/cpu.cfs_quota_us", "100000\n"},
          {"/sys/fs/cgroup/cpuset/x/cpu.cfs_period_us", "100000\n"}},
         0},
        {"group outside the mount's root",
         {{"/proc/self/cgroup", "4:cpu,cpuacct:/elsewhere\n"},
          {"/proc/self/mountinfo", v1Mounts},
          {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "100000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
         0},
        {"escaped mount point",
         {{"/proc/self/cgroup", "0::/a\n"},
          {"/proc/self/mountinfo", "42 32 0:39 / /cg\\040two rw - cgroup2 cgroup2 rw\n"},
          {"/cg two/a/cpu.max", "300000 100000"}},
         3},
        {"garbage in /proc",
         {{"/proc/self/cgroup", "nonsense\n::\n"},
          {"/proc/self/mountinfo", "short line\n1 2 3 / /x - \n"}},
         0},
        {"no /proc/self/cgroup", {{"/proc/self/mountinfo", rootFs + v2Mount}}, 0},
        {"no /proc/self/mountinfo",
         {{"/proc/self/cgroup", v2Group}, {"/sys/fs/cgroup/user.slice/app.scope/cpu.max", "100000 100000"}},
         0},
    };
    for (const quotaCase& c : cases) {
        const auto read = [&](const std::string& path) -> std::optional<std::string> {
            const auto found = c.files.find(path);
            if (found == c.files.end())
                return std::nullopt;
            return found->second;
        };
        EXPECT_EQ(workerPool::cgroup::processorLimit(read), c.processors) << c.name;
    }
}

// Confines the process to `count` processors (as taskset does), then exits
// with 10 x the default thread count plus the members of a team of 8 asked
// for with 8 threads.
[[noreturn]] void confinedThreadsAndTeam(int count)
{
    const cpu_set_t some = firstAllowedProcessors(count);
    if (sched_setaffinity(0, sizeof some, &some) != 0)
        std::exit(1);
    workerPool::setThreads(0);
    const int threads = workerPool::threads();
    workerPool::setThreads(8);
    int members = 0;
    workerPool::team(8, [&](int member, int team, workerPool::barrier& meet) {
        if (member == 0)
            members = team;
        meet.wait();
    });
    std::exit(10 * threads + members);
}

// Confined to some of its processors, the pool's default is their number,
// and a team has no more members than that whatever the threads.
TEST_F(WorkerPool, ThreadsAndTeamsFitTheProcessorsAllowed)
{
    // A CPU quota of the test's own control group may allow fewer.
    const int available = workerPool::availableProcessors();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int count : {1, 2}) {
        const cpu_set_t some = firstAllowedProcessors(count);
        if (CPU_COUNT(&some) < count)
            continue;
        const int expected = std::min(count, available);
        EXPECT_EXIT(confinedThreadsAndTeam(count), ::testing::ExitedWithCode(11 * expected), "")
            << count << " processors";
    }
}

}  // namespace
