// workerPool: the engine's worker threads. A job is a number of independent
// tasks; the calling thread and the workers take tasks until none is left,
// and the call returns when every task has finished. Between jobs the
// workers sleep on a condition variable, so an idle engine uses no CPU.
//
// Every task must compute its own part of the result alone, so that results
// never depend on how many threads there are or which one ran a task.
#pragma once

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

}  // namespace workerPool
