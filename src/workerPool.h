// workerPool: the engine's worker threads. A job is a number of independent
// tasks; the calling thread and the workers take tasks until none is left,
// and the call returns when every task has finished. Between jobs the
// workers sleep on a condition variable, so an idle engine uses no CPU.
//
// Every task must compute its own part of the result alone, so that results
// never depend on how many threads there are or which one ran a task.
#pragma once

#include <atomic>
#include <functional>

namespace workerPool {

// Number of threads a job uses, the caller included: hardware threads
// unless set. setThreads(0) goes back to the hardware's count.
void setThreads(int threads);
int threads();

// Runs task(0) ... task(tasks - 1) and returns when all have finished. A
// call from inside a task, or while another thread's job runs, runs its
// tasks one after another on the calling thread.
void run(int tasks, const std::function<void(int)>& task);

class barrier;

// Runs member(0, m, b) ... member(m - 1, m, b) at the same time on m
// threads, m at most `members` and threads(); b is a barrier of the m
// members. Where run() would run its tasks one after another, m is 1.
// A member must not throw: the others would wait for it at the barrier
// forever, so an exception out of a member ends the program.
void team(int members, const std::function<void(int member, int members, barrier& meet)>& member);

// The members of a team wait here for each other. Waiting members spin
// briefly and then yield the processor; a team waits at a barrier for
// microseconds, while the pool's idle threads sleep.
class barrier {
public:
    explicit barrier(int members) : _members(members) {}
    void wait();

private:
    const int _members;
    std::atomic<int> _arrived{0};
    std::atomic<unsigned> _generation{0};
};

}  // namespace workerPool
