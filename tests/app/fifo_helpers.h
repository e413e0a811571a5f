// Helpers of the tests that load from a FIFO the test writes to.
#pragma once

#include <cerrno>
#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace apptest {

// Whether this process still has `path` open (the load's reading thread).
inline bool isOpenHere(const std::string& path)
{
    for (int fd = 0; fd < 1024; ++fd) {
        char link[PATH_MAX];
        const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
        if (n > 0 && std::string(link, std::size_t(n)) == path)
            return true;
    }
    return false;
}

// Waits until the load's thread has closed `path`; the test's alarm bounds it.
inline void waitUntilClosed(const std::string& path)
{
    while (isOpenHere(path))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Opens the FIFO for writing once the load's thread has opened it for
// reading; the test's alarm bounds the wait.
inline int openWriter(const std::string& fifo)
{
    for (;;) {
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            fcntl(fd, F_SETFL, 0);  // writes wait for room
            return fd;
        }
        if (errno != ENXIO)  // ENXIO: no reader yet
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

inline bool writeText(int fd, const std::string& text)
{
    return write(fd, text.data(), text.size()) == ssize_t(text.size());
}

}  // namespace apptest
