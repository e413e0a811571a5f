#include "framework/replacefile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool failed(ReplaceFailure& failure, ReplaceFailure::Step step, int error)
{
    failure.step = step;
    failure.reason = std::strerror(error);
    return false;
}

// Writes all of `text` to `fd`, going on after short writes and signals.
bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

}  // namespace

bool replaceFileWith(const std::string& path, const std::string& text, ReplaceFailure& failure)
{
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(&temp[0]);
    if (fd < 0)
        return failed(failure, ReplaceFailure::Create, errno);
    // mkstemp makes the file private; give it the mode a new file would get,
    // or the mode of the file it replaces.
    struct stat old;
    mode_t mode;
    if (stat(path.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    const bool written = fchmod(fd, mode) == 0 && writeAll(fd, text) && fsync(fd) == 0;
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        const int error = written ? errno : writeError;
        std::remove(temp.c_str());
        return failed(failure, ReplaceFailure::Write, error);
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        std::remove(temp.c_str());
        return failed(failure, ReplaceFailure::Rename, error);
    }
    return true;
}
