// The quit signals (SIGINT, SIGTERM) blocked on the calling thread for as
// long as a guard lives, so that a thread made meanwhile starts with them
// blocked: they then go to the frame loop's thread, which turns them into a
// close, and never interrupt the new thread's system calls.
#pragma once

#include <csignal>

#include <pthread.h>

class QuitSignalsBlocked {
public:
    QuitSignalsBlocked()
    {
        sigset_t quit;
        sigemptyset(&quit);
        sigaddset(&quit, SIGINT);
        sigaddset(&quit, SIGTERM);
        m_restore = pthread_sigmask(SIG_BLOCK, &quit, &m_old) == 0;
    }
    // Restores the mask the guard found.
    ~QuitSignalsBlocked()
    {
        if (m_restore)
            pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    QuitSignalsBlocked(const QuitSignalsBlocked&) = delete;
    QuitSignalsBlocked& operator=(const QuitSignalsBlocked&) = delete;

private:
    sigset_t m_old;
    bool m_restore = false;
};
