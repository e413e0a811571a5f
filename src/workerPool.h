// workerPool: the engine's worker threads. A job is a number of independent
// tasks; the calling thread and the workers take tasks until none is left,
// and the call returns when every task has finished. Between jobs the
// workers sleep on a condition variable, so an idle engine uses no CPU.
//
// Every task must compute its own part of the result alone, so that results
// never depend on how many threads there are or which one ran a task.
//
// The child of a fork starts with a pool of its own (its first job starts
// new workers); a child forked inside a task should exec or end before that
// task returns.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace workerPool {

// Number of threads a job uses, the caller included: unless set, the
// processors the process may use (availableProcessors). setThreads(0) goes
// back to that count, taken afresh. From inside a task or team member it
// would wait for the job it is part of: there it throws std::logic_error.
void setThreads(int threads);
int threads();

// Runs task(0) ... task(tasks - 1) and returns when all have finished. A
// call from inside a task, or while another thread's job runs, runs its
// tasks one after another on the calling thread.
void run(int tasks, const std::function<void(int)>& task);

class barrier;

// Runs member(0, m, b) ... member(m - 1, m, b) at the same time on m
// threads, m at most `members`, threads() and availableProcessors() (as
// counted when the pool started or at the last setThreads(0)); b is a
// barrier of the m members. Where run() would run its tasks one after another, m is 1.
// A member must not throw: the others would wait for it at the barrier
// forever, so an exception out of a member ends the program.
void team(int members, const std::function<void(int member, int members, barrier& meet)>& member);

// The members of a team wait here for each other. A team usually meets
// within microseconds, so a waiting member first spins briefly (at most
// 50 microseconds, less while waits keep outlasting the spin); then it
// sleeps until the last member arrives, leaving the processor to members
// that have not arrived yet and to other programs.
class barrier {
public:
    explicit barrier(int members) : _members(members) {}
    void wait();

private:
    const int _members;
    std::atomic<int> _arrived{0};
    std::atomic<unsigned> _generation{0};  // also the word sleeping members wait on
    std::atomic<int> _sleepers{0};
    static constexpr int kMaxSpinNanoseconds = 50000;
    std::atomic<int> _spinNanoseconds{kMaxSpinNanoseconds};
};

// The processors this process may run on (its affinity), no more than its
// control group's CPU quota allows; at least 1.
int availableProcessors();

// Reading the control group's CPU quota. `readFile` gives a file's contents,
// or nothing when it cannot be read.
namespace cgroup {
using fileReader = std::function<std::optional<std::string>(const std::string& path)>;

// Processors a cgroup v2 "cpu.max" ("<quota> <period>", quota "max" for
// none) allows: ceil(quota / period). 0 when it sets no limit or is not
// understood.
int cpuMaxLimit(const std::string& cpuMax);
// The same for cgroup v1's "cpu.cfs_quota_us" (-1 for none) and
// "cpu.cfs_period_us".
int cfsQuotaLimit(const std::string& quota, const std::string& period);
// The least limit set on the process's own control group or any group
// above it, v2 and v1 alike, found through /proc/self/cgroup and
// /proc/self/mountinfo; 0 when none is set or none can be read.
int processorLimit(const fileReader& readFile);
}  // namespace cgroup

}  // namespace workerPool
