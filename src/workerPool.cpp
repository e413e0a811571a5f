#include "workerPool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <mutex>
#include <new>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace workerPool {
namespace {

// Set while this thread runs a task the pool started (the job's lock is
// held, so jobs the task starts run on this thread).
thread_local bool tInsideTask = false;
// Tasks and team members this thread is running, however their job runs.
thread_local int tTaskDepth = 0;

struct taskScope {
    taskScope() { ++tTaskDepth; }
    ~taskScope() { --tTaskDepth; }
    taskScope(const taskScope&) = delete;
    taskScope& operator=(const taskScope&) = delete;
};

class pool;
pool* gPool = nullptr;  // the pool a forked child starts afresh
// Handles of workers that a forked child does not have: never joined nor
// destroyed, and still reachable, so that a leak check does not count them.
std::vector<std::thread>* gAbandonedWorkers = nullptr;

class pool {
public:
    pool()
    {
        gPool = this;
        static const int registered = pthread_atfork(nullptr, nullptr, [] {
            if (gPool)
                gPool->startAfreshInForkedChild();
        });
        (void)registered;
    }

    ~pool()
    {
        stopWorkers();
        gPool = nullptr;
    }

    void setThreads(int threads)
    {
        // The job a task belongs to holds the call lock until all its tasks
        // have finished: waiting for it here would wait for ever.
        if (tTaskDepth > 0)
            throw std::logic_error(
                "workerPool::setThreads called from inside a task; set the thread count between jobs");
        std::lock_guard<std::mutex> call(_callMutex);
        _requested = std::max(0, threads);
        if (_requested == 0)
            _available = availableProcessors();
        stopWorkers();
    }

    int threads() const
    {
        const int requested = _requested.load();
        return requested > 0 ? requested : _available.load();
    }

    void run(int tasks, const std::function<void(int)>& task)
    {
        if (tasks <= 0)
            return;
        std::unique_lock<std::mutex> call(_callMutex, std::defer_lock);
        if (tasks == 1 || tInsideTask || threads() == 1 || !call.try_lock()) {
            const taskScope scope;
            for (int t = 0; t < tasks; ++t)
                task(t);
            return;
        }
        runLocked(tasks, task, false);
    }

    void team(int members, const std::function<void(int, int, barrier&)>& member)
    {
        std::unique_lock<std::mutex> call(_callMutex, std::defer_lock);
        // The count is taken under the call lock, where setThreads cannot
        // change it: each member but the caller needs a worker of its own,
        // or the barrier would wait for a member that never comes (so it
        // counts only the workers that could be started). The members meet
        // at every step, so a team has at most one member per processor:
        // more would wait at each step for each other to be scheduled.
        if (members > 1 && !tInsideTask && call.try_lock()) {
            startWorkers(threads() - 1);
            members = std::min({members, threads(), _available.load(), static_cast<int>(_workers.size()) + 1});
        } else {
            members = 1;
        }
        if (members == 1) {
            if (call.owns_lock())
                call.unlock();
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
        const taskScope scope;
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
        const taskScope scope;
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

    // Starts workers until there are `count`. Where the system cannot make
    // a thread (no memory for its stack, a limit on threads), the pool goes
    // on with the workers it has, down to none: the caller takes the tasks
    // no worker takes, with the same results. The next job tries again.
    void startWorkers(int count)
    {
        if (static_cast<int>(_workers.size()) > count)
            stopWorkers();
        if (static_cast<int>(_workers.size()) == count)
            return;
        std::uint64_t generation;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stop = false;
            generation = _generation;
        }
        try {
            _workers.reserve(static_cast<size_t>(count));
            for (int id = static_cast<int>(_workers.size()); id < count; ++id)
                _workers.emplace_back([this, id, generation] { workerLoop(id, generation); });
            _short = false;
        } catch (const std::exception& e) {
            // std::system_error from the thread, std::bad_alloc from its state.
            if (!_short)
                std::fprintf(stderr,
                             "The engine's work runs on %d of %d threads: no more could be started (%s)\n",
                             static_cast<int>(_workers.size()) + 1, count + 1, e.what());
            _short = true;
        }
    }

    // In the child of a fork only the forking thread exists. The workers'
    // handles name threads the child does not have, and the other threads
    // may have held the locks or waited on the condition variables when the
    // fork was made: the child gets new ones, unlocked and without waiters,
    // and its first job starts new workers. (A child forked inside a task
    // should end or exec before that task returns: the job it was part of is
    // gone.)
    void startAfreshInForkedChild()
    {
        if (!gAbandonedWorkers)
            gAbandonedWorkers = new std::vector<std::thread>;
        for (std::thread& w : _workers)
            gAbandonedWorkers->push_back(std::move(w));
        _workers.clear();
        new (&_callMutex) std::mutex;
        new (&_mutex) std::mutex;
        new (&_wake) std::condition_variable;
        new (&_finished) std::condition_variable;
        _task = nullptr;
        _participants = 0;
        _pending = 0;
        _stop = false;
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
    std::atomic<int> _available{availableProcessors()};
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
    bool _short = false;  // the last start made fewer workers than asked for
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

namespace {

void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

static_assert(sizeof(std::atomic<unsigned>) == sizeof(unsigned) && std::atomic<unsigned>::is_always_lock_free,
              "the futex word is the atomic itself");

long futex(std::atomic<unsigned>& word, int op, unsigned value)
{
    return syscall(SYS_futex, reinterpret_cast<unsigned*>(&word), op, value, nullptr, nullptr, 0);
}

}  // namespace

void barrier::wait()
{
    if (_members <= 1)
        return;
    const unsigned generation = _generation.load(std::memory_order_acquire);
    if (_arrived.fetch_add(1, std::memory_order_acq_rel) == _members - 1) {
        _arrived.store(0, std::memory_order_relaxed);
        // Sequentially consistent with the sleepers' count: either this sees
        // a sleeper, or the sleeper's futex sees the new generation.
        _generation.fetch_add(1, std::memory_order_seq_cst);
        if (_sleepers.load(std::memory_order_seq_cst) > 0)
            futex(_generation, FUTEX_WAKE_PRIVATE, INT_MAX);
        return;
    }
    // The others usually come within microseconds, and waking from a sleep
    // takes longer than that. How long to spin adapts to how the last
    // waits went: it doubles after a wait that ended while spinning and
    // halves after one that had to sleep (a busy machine, where spinning
    // takes time from the members still at work). Races between members
    // updating it only blur it.
    const int spinNanoseconds = _spinNanoseconds.load(std::memory_order_relaxed);
    const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::nanoseconds(spinNanoseconds);
    for (int spins = 1;; ++spins) {
        if (_generation.load(std::memory_order_acquire) != generation) {
            _spinNanoseconds.store(std::min(kMaxSpinNanoseconds, 2 * spinNanoseconds + 1000),
                                   std::memory_order_relaxed);
            return;
        }
        cpuRelax();
        if (spins % 16 == 0 && std::chrono::steady_clock::now() >= spinUntil)
            break;
    }
    _spinNanoseconds.store(spinNanoseconds / 2, std::memory_order_relaxed);
    _sleepers.fetch_add(1, std::memory_order_seq_cst);
    // The futex returns at once when the generation has moved on already,
    // and may return early for no reason.
    while (_generation.load(std::memory_order_seq_cst) == generation)
        futex(_generation, FUTEX_WAIT_PRIVATE, generation);
    _sleepers.fetch_sub(1, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Processors available

namespace cgroup {
namespace {

// A whole decimal number, spaces around it allowed.
bool parseInteger(const std::string& text, long long& value)
{
    std::istringstream in(text);
    in >> value;
    if (!in)
        return false;
    in >> std::ws;
    return in.eof();
}

// ceil(quota / period); 0 for no limit.
int limitOf(long long quota, long long period)
{
    if (quota <= 0 || period <= 0)
        return 0;
    return static_cast<int>(std::min<long long>(INT_MAX, quota / period + (quota % period != 0)));
}

bool hasToken(const std::string& list, const std::string& token)
{
    std::istringstream in(list);
    for (std::string t; std::getline(in, t, ',');)
        if (t == token)
            return true;
    return false;
}

// Mount paths escape spaces and the like as \ooo.
std::string unescapeMountPath(const std::string& path)
{
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string plain;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '\\' && i + 3 < path.size() && octal(path[i + 1]) && octal(path[i + 2]) &&
            octal(path[i + 3])) {
            plain += static_cast<char>((path[i + 1] - '0') * 64 + (path[i + 2] - '0') * 8 + (path[i + 3] - '0'));
            i += 3;
        } else {
            plain += path[i];
        }
    }
    return plain;
}

// The directories of group `path` and of every group above it, as far up
// as a hierarchy mounted at `mountPoint` shows them (the mount shows the
// groups below its `root`).
std::vector<std::string> groupDirectories(const std::string& root, const std::string& mountPoint,
                                          const std::string& path)
{
    std::string below;
    if (root == "/")
        below = path;
    else if (path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/'))
        below = path.substr(root.size());
    else
        return {};
    while (!below.empty() && below.back() == '/')
        below.pop_back();
    std::vector<std::string> dirs{mountPoint};
    for (size_t end = 1; end <= below.size(); ++end)
        if (end == below.size() || below[end] == '/')
            dirs.push_back(mountPoint + below.substr(0, end));
    return dirs;
}

}  // namespace

int cpuMaxLimit(const std::string& cpuMax)
{
    std::istringstream in(cpuMax);
    std::string quota, period, rest;
    if (!(in >> quota >> period) || in >> rest)
        return 0;
    long long q, p;
    if (quota == "max" || !parseInteger(quota, q) || !parseInteger(period, p))
        return 0;
    return limitOf(q, p);
}

int cfsQuotaLimit(const std::string& quota, const std::string& period)
{
    long long q, p;
    if (!parseInteger(quota, q) || !parseInteger(period, p))
        return 0;
    return limitOf(q, p);
}

int processorLimit(const fileReader& readFile)
{
    const std::optional<std::string> groups = readFile("/proc/self/cgroup");
    const std::optional<std::string> mounts = readFile("/proc/self/mountinfo");
    if (!groups || !mounts)
        return 0;
    // Lines "<hierarchy>:<controllers>:<path>"; "0::<path>" is the v2 group.
    std::optional<std::string> v2Path, v1Path;
    std::istringstream groupLines(*groups);
    for (std::string line; std::getline(groupLines, line);) {
        const size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string hierarchy = line.substr(0, first);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (hierarchy == "0" && controllers.empty())
            v2Path = path;
        else if (hasToken(controllers, "cpu"))
            v1Path = path;
    }
    int limit = 0;
    const auto tighten = [&](int l) {
        if (l > 0 && (limit == 0 || l < limit))
            limit = l;
    };
    // Lines "<id> <parent> <dev> <root> <mount point> <options> [<tags>...] -
    // <type> <source> <super options>".
    std::istringstream mountLines(*mounts);
    for (std::string line; std::getline(mountLines, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, field, type, source, superOptions;
        if (!(fields >> id >> parent >> device >> root >> mountPoint))
            continue;
        while (fields >> field && field != "-") {
        }
        if (!(fields >> type >> source >> superOptions))
            continue;
        root = unescapeMountPath(root);
        mountPoint = unescapeMountPath(mountPoint);
        if (type == "cgroup2" && v2Path) {
            for (const std::string& dir : groupDirectories(root, mountPoint, *v2Path))
                tighten(cpuMaxLimit(readFile(dir + "/cpu.max").value_or("")));
        } else if (type == "cgroup" && v1Path && hasToken(superOptions, "cpu")) {
            for (const std::string& dir : groupDirectories(root, mountPoint, *v1Path))
                tighten(cfsQuotaLimit(readFile(dir + "/cpu.cfs_quota_us").value_or(""),
                                      readFile(dir + "/cpu.cfs_period_us").value_or("")));
        }
    }
    return limit;
}

}  // namespace cgroup

namespace {

// Processors in the affinity mask; the set is sized for as many processors
// as the kernel knows of, however many that is.
int affinityProcessors()
{
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 24); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set)
            break;
        const size_t size = CPU_ALLOC_SIZE(cpus);
        const int got = sched_getaffinity(0, size, set);
        const int error = errno;
        const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (got == 0)
            return count;
        if (error != EINVAL)
            break;  // EINVAL: the kernel's mask is larger than the set
    }
    return static_cast<int>(std::thread::hardware_concurrency());
}

std::optional<std::string> readWholeFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

}  // namespace

int availableProcessors()
{
    int processors = affinityProcessors();
    const int limit = cgroup::processorLimit(readWholeFile);
    if (limit > 0)
        processors = std::min(processors, limit);
    return std::max(1, processors);
}

}  // namespace workerPool
