#include "ReadOffLoop.h"

#include <cerrno>
#include <ios>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "QuitSignalsBlocked.h"

FileToRead::FileToRead(const std::string& path) : fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        error = errno;
        return;
    }
    folder = S_ISDIR(st.st_mode);
    if (S_ISREG(st.st_mode))
        size = static_cast<long long>(st.st_size);
}

FileToRead::~FileToRead()
{
    if (fd >= 0)
        close(fd);
}

PolledSource::PolledSource(int fd, int cancelFd, ReadCall readCall)
    : m_fd(fd), m_cancel_fd(cancelFd), m_read_call(readCall ? readCall : ::read), m_buffer(new char[kBlock])
{
}

bool PolledSource::fill(bool wait)
{
    while (!m_done) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_cancel_fd, POLLIN, 0}};
        const int ready = poll(fds, m_cancel_fd >= 0 ? 2 : 1, wait ? -1 : 0);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            m_error = errno;
            break;
        }
        if (ready == 0)
            return false;  // nothing yet, and not waited for
        if (m_cancel_fd >= 0 && fds[1].revents != 0) {
            m_cancelled = true;
            break;
        }
        const ssize_t n = m_read_call(m_fd, m_buffer.get(), kBlock);
        if (n > 0) {
            m_pos = 0;
            m_end = std::size_t(n);
            m_read += n;
            return true;
        }
        if (n == 0)
            break;
        if (errno == EAGAIN && !wait)
            return false;
        if (errno != EINTR && errno != EAGAIN) {
            m_error = errno;
            break;
        }
    }
    m_done = true;
    return false;
}

bool PolledStreamBuf::fetch(bool wait)
{
    std::size_t n = 0;
    // The bytes of the get area were taken by the stream: give them back
    // to the source before asking for more.
    m_source.take(std::size_t(gptr() - eback()));
    setg(nullptr, nullptr, nullptr);
    const char* data = m_source.peek(n, wait);
    if (m_source.error() != 0)
        throw std::ios_base::failure("read error", std::error_code(m_source.error(), std::generic_category()));
    if (n == 0)
        return false;
    // The stream only reads the get area; the source's buffer stays
    // unchanged until the next fetch.
    char* begin = const_cast<char*>(data);
    setg(begin, begin, begin + n);
    return true;
}

PolledStreamBuf::int_type PolledStreamBuf::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    return fetch(true) ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

std::streamsize PolledStreamBuf::showmanyc()
{
    return fetch(false) ? egptr() - gptr() : 0;
}

PolledStreamBuf::pos_type PolledStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                   std::ios_base::openmode which)
{
    // Only the position is told; the stream cannot move.
    if (off != 0 || dir != std::ios_base::cur || !(which & std::ios_base::in))
        return pos_type(off_type(-1));
    return pos_type(off_type(m_source.taken() + (gptr() - eback())));
}

namespace readoffloop {

std::string reasonFor(int e) { return std::generic_category().message(e); }

bool makeCancelPipe(int fds[2], std::string& error)
{
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0)
        return true;
    error = reasonFor(errno);
    return false;
}

void closePipe(int fds[2])
{
    for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0)
            close(fds[i]);
}

void cancelThrough(int writeFd)
{
    const char byte = 0;
    // The pipe is empty until now and has room: the write cannot fail.
    (void)!write(writeFd, &byte, 1);
}

bool startThread(std::function<void()> read, std::string& error)
{
    try {
        // SIGINT and SIGTERM must reach the frame loop's thread, which
        // turns them into a close, and must not break off a read.
        const QuitSignalsBlocked blocked;
        std::thread(std::move(read)).detach();
        return true;
    } catch (const std::exception& e) {
        error = std::string("no thread to read it on (") + e.what() + ")";
        return false;
    }
}

}  // namespace readoffloop
