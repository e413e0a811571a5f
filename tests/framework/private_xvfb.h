// A private Xvfb for a GUI test program that opens its own OpenGL context.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace test {

// Starts Xvfb (a 64 x 64 screen), which picks a free display and writes its
// number to a pipe; it dies with this program. Returns its process id and
// sets DISPLAY, or -1 after a line on standard error. -noreset: the server
// does not restart when its first client disconnects (a child stopping on
// an assertion, say), which would make the next connection fail.
inline pid_t startPrivateXvfb()
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
            _exit(127);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
               "64x64x24", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string display;
    pollfd p = {fds[0], POLLIN, 0};
    char c = 0;
    while (pid > 0 && poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        display += c;
    close(fds[0]);
    if (pid < 0 || display.empty()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        return -1;
    }
    setenv("DISPLAY", (":" + display).c_str(), 1);
    return pid;
}

// Stops the server that startPrivateXvfb started.
inline void stopPrivateXvfb(pid_t pid)
{
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

}  // namespace test
