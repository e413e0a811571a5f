#include "workerPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace workerPool {
namespace {

thread_local bool tInsideTask = false;

class pool {
public:
    ~pool() { stopWorkers(); }

    void setThreads(int threads)
    {
        std::lock_guard<std::mutex> call(_callMutex);
        _requested = std::max(0, threads);
        stopWorkers();
    }

    int threads() const
    {
        const int requested = _requested.load();
        if (requested > 0)
            return requested;
        return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    }

    void run(int tasks, const std::function<void(int)>& task)
    {
        if (tasks <= 0)
            return;
        std::unique_lock<std::mutex> call(_callMutex, std::defer_lock);
        if (tasks == 1 || tInsideTask || threads() == 1 || !call.try_lock()) {
            for (int t = 0; t < tasks; ++t)
                task(t);
            return;
        }
        runLocked(tasks, task, false);
    }

    void team(int members, const std::function<void(int, int, barrier&)>& member)
    {
        std::unique_lock<std::mutex> call(_callMutex, std::defer_lock);
        members = std::min(members, threads());
        if (members <= 1 || tInsideTask || !call.try_lock()) {
            barrier alone(1);
            runMember(member, 0, 1, alone);
            return;
        }
        // Every worker takes exactly the member given by its number, so all
        // members run at once.
        barrier meet(members);
        const std::function<void(int)> task = [&](int t) { runMember(member, t, members, meet); };
        runLocked(members, task, true);
    }

private:
    // A member that threw would leave the others waiting for it at the
    // barrier forever: its exception ends the program instead, whatever the
    // size of the team.
    static void runMember(const std::function<void(int, int, barrier&)>& member, int t, int members,
                          barrier& meet) noexcept
    {
        member(t, members, meet);
    }

    void runLocked(int tasks, const std::function<void(int)>& task, bool oneEach)
    {
        startWorkers(threads() - 1);
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _task = &task;
            _tasks = tasks;
            _oneEach = oneEach;
            // In a team the caller is member 0 and worker w member w + 1.
            _next.store(oneEach ? tasks : 0);
            // Workers beyond the number of tasks would find nothing to do.
            _participants = std::min(static_cast<int>(_workers.size()), tasks - 1);
            _pending = _participants;
            _error = nullptr;
            ++_generation;
        }
        _wake.notify_all();
        if (oneEach)
            runTask(task, 0);
        else
            takeTasks(task, tasks);
        std::unique_lock<std::mutex> lock(_mutex);
        _finished.wait(lock, [&] { return _pending == 0; });
        _task = nullptr;
        if (_error)
            std::rethrow_exception(_error);
    }

    // Runs task t; jobs it starts run on this thread, and the job's first
    // exception is kept for the caller.
    void runTask(const std::function<void(int)>& task, int t)
    {
        const bool outer = tInsideTask;
        tInsideTask = true;
        try {
            task(t);
        } catch (...) {
            std::lock_guard<std::mutex> lock(_mutex);
            if (!_error)
                _error = std::current_exception();
        }
        tInsideTask = outer;
    }

    // Takes tasks until none is left; after an exception the remaining
    // tasks still run.
    void takeTasks(const std::function<void(int)>& task, int tasks)
    {
        for (int t = _next.fetch_add(1); t < tasks; t = _next.fetch_add(1))
            runTask(task, t);
    }

    // `seen`: the last job started before this worker, which it must not take.
    void workerLoop(int id, std::uint64_t seen)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        for (;;) {
            // Sleeps until there is a new job or the pool stops.
            _wake.wait(lock, [&] { return _stop || _generation != seen; });
            if (_stop)
                return;
            seen = _generation;
            if (id >= _participants)
                continue;  // not needed for this job; its data is not touched
            const std::function<void(int)>& task = *_task;
            const int tasks = _tasks;
            const bool oneEach = _oneEach;
            lock.unlock();
            if (oneEach)
                runTask(task, id + 1);
            else
                takeTasks(task, tasks);
            lock.lock();
            if (--_pending == 0)
                _finished.notify_one();
        }
    }

    void startWorkers(int count)
    {
        if (static_cast<int>(_workers.size()) == count)
            return;
        stopWorkers();
        std::uint64_t generation;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stop = false;
            generation = _generation;
        }
        for (int id = 0; id < count; ++id)
            _workers.emplace_back([this, id, generation] { workerLoop(id, generation); });
    }

    void stopWorkers()
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stop = true;
        }
        _wake.notify_all();
        for (std::thread& w : _workers)
            w.join();
        _workers.clear();
    }

    std::atomic<int> _requested{0};
    std::mutex _callMutex;  // one job at a time
    std::mutex _mutex;      // guards everything below
    std::condition_variable _wake, _finished;
    std::vector<std::thread> _workers;
    const std::function<void(int)>* _task = nullptr;
    int _tasks = 0;
    bool _oneEach = false;
    std::atomic<int> _next{0};
    int _participants = 0;
    int _pending = 0;
    std::uint64_t _generation = 0;
    bool _stop = false;
    std::exception_ptr _error;
};

pool& instance()
{
    static pool p;
    return p;
}

}  // namespace

void setThreads(int threads)
{
    instance().setThreads(threads);
}

int threads()
{
    return instance().threads();
}

void run(int tasks, const std::function<void(int)>& task)
{
    instance().run(tasks, task);
}

void team(int members, const std::function<void(int, int, barrier&)>& member)
{
    instance().team(members, member);
}

void barrier::wait()
{
    if (_members <= 1)
        return;
    const unsigned generation = _generation.load(std::memory_order_acquire);
    if (_arrived.fetch_add(1, std::memory_order_acq_rel) == _members - 1) {
        _arrived.store(0, std::memory_order_relaxed);
        _generation.fetch_add(1, std::memory_order_release);
        return;
    }
    for (int spins = 0; _generation.load(std::memory_order_acquire) == generation; ++spins) {
        if (spins >= 2000)
            std::this_thread::yield();
#if defined(__x86_64__) || defined(__i386__)
        else
            __builtin_ia32_pause();
#endif
    }
}

}  // namespace workerPool
