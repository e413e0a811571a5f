// One piece of work at a time on a thread of its own, and the step that
// follows it on the owner's thread.
//
// The painting application runs its engine work here (loads, syntheses)
// while frames go on. A job's last step (`done`) runs in the call of
// finish() or wait() that finds the work finished, so it may touch what the
// owner's thread owns. No failure ends the program: an exception from the
// work or from its last step, or a thread that cannot be made, is reported
// on standard error with the job's name, and the program goes on.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class JobRunner {
public:
    // Makes the thread that runs a job's work (std::thread unless given).
    // The quit signals (SIGINT, SIGTERM) are blocked on the threads made:
    // they go to the owner's thread, whose frame loop handles them, and
    // never interrupt the work's own system calls.
    using ThreadMaker = std::function<std::thread(std::function<void()>)>;

    explicit JobRunner(ThreadMaker makeThread = nullptr);
    // Waits for work still running and drops its last step.
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Starts `work` on a thread of its own; `done` follows in the finish()
    // or wait() that finds it finished, unless the work ended with an
    // exception ("<name>: stopped by an error: <what>" on standard error).
    // Where no thread can be made, the work and then `done` run in the
    // call, with a line on standard error. Requires that the runner holds
    // no job.
    void start(const std::string& name, std::function<void()> work, std::function<void()> done = nullptr);
    // The runner holds a job: one has started and has not yet been ended by
    // finish(), wait() or abandon(). Its work may have finished already;
    // its last step is still to run, and its thread to be joined.
    bool hasJob() const { return m_thread.joinable(); }
    // The job's work is still under way on its thread (so hasJob() too).
    bool working() const;
    // The job's name (empty without a job).
    const std::string& name() const { return m_name; }
    // Ends the job once its work has finished, waiting up to `seconds` for
    // that; true when a job ended.
    bool finish(double seconds = 0);
    // Waits for the work however long it takes, and ends the job.
    void wait();
    // Waits for the work and ends the job without its last step: its owner
    // is going away.
    void abandon();

private:
    // The work, on the job's thread (or in the call without one).
    void runWork();
    // Joins the work's thread, then runs `done` unless the work failed.
    void end();
    // "<name>: stopped by an error: <what>" (an unknown error without
    // `what`) on standard error.
    static void reportError(const std::string& name, const char* what);

    ThreadMaker m_make_thread;
    std::thread m_thread;
    std::string m_name;
    std::function<void()> m_work;
    std::function<void()> m_done;
    mutable std::mutex m_mutex;
    std::condition_variable m_finished_changed;
    bool m_finished = false;  // under m_mutex
    bool m_failed = false;    // written by the work before m_finished
};
