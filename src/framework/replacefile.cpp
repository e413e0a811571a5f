#include "framework/replacefile.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The most symbolic links followed from the path saved to, as the system
// follows them when it opens a path.
constexpr int kMaxLinks = 40;
// Random characters in a temporary name, and tries at a name not yet taken.
constexpr std::size_t kRandomLength = 8;
constexpr int kMaxTries = 100;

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

// The folder part of `path`, with its slash ("" for a bare name).
std::string folderPart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a save to `path` replaces: `path`, or where the symbolic links
// at it lead. False, with errno set, for a loop of links or a link that
// cannot be read.
bool followLinks(std::string path, std::string& target)
{
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = path;  // not a link: a file, something else, or nothing yet
            return true;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t n = readlink(path.c_str(), &link[0], link.size());
        if (n < 0)
            return false;
        if (std::size_t(n) == link.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        link.resize(std::size_t(n));
        path = link[0] == '/' ? link : folderPart(path) + link;
    }
    errno = ELOOP;
    return false;
}

std::uint64_t randomSeed()
{
    std::uint64_t seed = 0;
    if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) != ssize_t(sizeof seed))
        seed = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (std::uint64_t(getpid()) << 40);
    return seed;
}

// The longest name the file system of `folder` (a folder part, "" for the
// working directory) takes: NAME_MAX when it sets no limit or cannot say.
std::size_t nameLimit(const std::string& folder)
{
    const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? std::size_t(limit) : std::size_t(NAME_MAX);
}

// A temporary name beside `target`: the target's name, cut short where the
// whole would not fit a file name of that folder, a dot and random letters
// and digits.
std::string temporaryName(const std::string& target)
{
    static const char kCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 generator(randomSeed());
    const std::string folder = folderPart(target);
    const std::size_t limit = nameLimit(folder);
    const std::size_t kept = limit > 1 + kRandomLength ? limit - 1 - kRandomLength : 0;
    std::string name = target.substr(folder.size(), kept) + ".";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kCharacters - 2);
    for (std::size_t i = 0; i < kRandomLength; ++i)
        name += kCharacters[pick(generator)];
    return folder + name;
}

// Creates a new temporary file beside `target` for writing, named in
// `temp`. The system gives it the mode any new file there gets (0666 less
// the umask, or the folder's default ACL). -1 with errno set on failure.
int createTemporary(const std::string& target, std::string& temp)
{
    for (int tries = 0; tries < kMaxTries; ++tries) {
        temp = temporaryName(target);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Flushes the folder `folder` (a folder part, "" for the working directory)
// to the disk, and with it the renaming done in it. A file system that
// cannot sync a folder (EINVAL) counts as synced.
bool syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0 || errno == EINVAL;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

}  // namespace

bool replaceFileWith(const std::string& path, const std::string& text, ReplaceFailure& failure)
{
    std::string target;
    if (!followLinks(path, target))
        return failed(failure, ReplaceFailure::Create, errno);
    std::string temp;
    const int fd = createTemporary(target, temp);
    if (fd < 0)
        return failed(failure, ReplaceFailure::Create, errno);
    struct stat old;
    const bool replacing = stat(target.c_str(), &old) == 0;
    const bool written = (!replacing || fchmod(fd, old.st_mode & 07777) == 0) && writeAll(fd, text) &&
                         fsync(fd) == 0;
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        const int error = written ? errno : writeError;
        std::remove(temp.c_str());
        return failed(failure, ReplaceFailure::Write, error);
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        std::remove(temp.c_str());
        return failed(failure, ReplaceFailure::Rename, error);
    }
    if (!syncFolder(folderPart(target)))
        return failed(failure, ReplaceFailure::SyncFolder, errno);
    return true;
}
