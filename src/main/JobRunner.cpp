/*
 * Runs one job at a time: start hands the work to a thread, made by the ThreadMaker or else a
 * std::thread, and keeps the done callback. The worker sets m_finished under the mutex and signals
 * the condition variable. finish (waiting up to a timeout) or wait (blocking) then joins the
 * thread in end() and runs done on the calling thread. Done runs only when the work threw nothing.
 * abandon joins the thread and drops done without calling it. When no thread can be made, start
 * runs the work and done at once.
 */
#include "JobRunner.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <utility>

#include "QuitSignalsBlocked.h"
#include "qm_assert.h"

JobRunner::JobRunner(ThreadMaker makeThread) : m_make_thread(std::move(makeThread)) {}

JobRunner::~JobRunner() { abandon(); }

void JobRunner::start(const std::string& name, std::function<void()> work, std::function<void()> done)
{
    QM_ASSERT(!hasJob());
    // Reset before any thread exists, so the worker never races with these writes.
    m_finished = false;
    m_failed = false;
    m_work = std::move(work);
    m_done = std::move(done);
    try {
        m_name = name;
        const QuitSignalsBlocked blocked;  // inherited by the new thread
        m_thread = m_make_thread ? m_make_thread([this] { runWork(); }) : std::thread([this] { runWork(); });
        return;
    } catch (const std::exception& e) {
        // std::system_error where the system refuses a thread, std::bad_alloc
        // where the memory for one is missing: the work is still done, here.
        std::fprintf(stderr, "%s: no thread to run it on (%s); it runs at once\n", name.c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: no thread to run it on; it runs at once\n", name.c_str());
    }
    // The synchronous path finishes the job inside start, so no job is left afterwards.
    runWork();
    end();
}

void JobRunner::runWork()
{
    try {
        m_work();
    } catch (const std::exception& e) {
        reportError(m_name, e.what());
        // Set before m_finished is published under the mutex, so end() sees it after the join.
        m_failed = true;
    } catch (...) {
        reportError(m_name, nullptr);
        m_failed = true;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
    }
    // Notified after the lock is released; finish's predicate rechecks m_finished in any case.
    m_finished_changed.notify_all();
}

bool JobRunner::finish(double seconds)
{
    if (!hasJob())
        return false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // With zero or negative seconds this only polls and never waits.
        if (seconds > 0)
            m_finished_changed.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_finished; });
        if (!m_finished)
            return false;
    }
    // Called outside the lock, because end() joins the worker and may run done.
    end();
    return true;
}

bool JobRunner::working() const
{
    if (!hasJob())
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_finished;
}

void JobRunner::wait()
{
    if (hasJob())
        end();
}

void JobRunner::abandon()
{
    // Blocks until the work ends, but its done callback is thrown away without being run.
    if (hasJob())
        m_thread.join();
    m_work = nullptr;
    m_done = nullptr;
    m_name.clear();
}

void JobRunner::end()
{
    if (m_thread.joinable())
        m_thread.join();
    m_work = nullptr;
    // Moved into locals so the members are already empty while done runs.
    std::function<void()> done = std::move(m_done);
    m_done = nullptr;
    const std::string name = std::move(m_name);
    // A moved-from string is in a valid but unspecified state, so it is cleared explicitly.
    m_name.clear();
    // Work stopped by an error has no result: what would follow it (a
    // cleared canvas, a view, a stroke to paint) is left undone.
    if (m_failed || !done)
        return;
    // An exception from done is reported under the job's name and goes no further.
    try {
        done();
    } catch (const std::exception& e) {
        reportError(name, e.what());
    } catch (...) {
        reportError(name, nullptr);
    }
}

void JobRunner::reportError(const std::string& name, const char* what)
{
    if (what)
        std::fprintf(stderr, "%s: stopped by an error: %s\n", name.c_str(), what);
    else
        std::fprintf(stderr, "%s: stopped by an unknown error\n", name.c_str());
}
