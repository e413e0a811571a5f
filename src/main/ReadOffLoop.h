// Reading a file off the frame loop: a source that waits for the file's
// data where a cancel can end the wait, and a read on a thread of its own
// whose outcome its owner takes once the read has finished, or drops.
// "Load" of recorded strokes, "Load Library" and "Load Query " read this
// way, so that a file that takes long to read, or a FIFO that waits for its
// writer, holds up neither the frames nor the engine.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <utility>

#include <sys/types.h>

// The bytes of an open file, read in blocks. Each read first waits in
// poll() until the file has data, or until `cancelFd` (when given) becomes
// readable: then the source ends as if the file had. Open the file without
// blocking (O_NONBLOCK), so that a FIFO that no writer has opened yet reads
// as nothing rather than at its end: on Linux poll() waits on such a FIFO
// until a writer writes (or opens it and closes it again).
class PolledSource {
public:
    // The call that reads the file's bytes: read(2), unless a test gives
    // one that fails part-way.
    using ReadCall = ssize_t (*)(int fd, void* buffer, std::size_t count);

    PolledSource(int fd, int cancelFd, ReadCall readCall = nullptr);

    // The bytes read and not yet taken, reading more when none are left;
    // `n` is 0 at the end, on a read error or once cancelled. Without
    // `wait`, only what the file holds already is read: `n` is 0 too when
    // nothing has come yet (a FIFO whose writer keeps it open), and a later
    // call may find more.
    const char* peek(std::size_t& n, bool wait = true)
    {
        if (m_pos == m_end && !fill(wait)) {
            n = 0;
            return nullptr;
        }
        n = m_end - m_pos;
        return m_buffer.get() + m_pos;
    }
    // Takes `n` of the bytes peek() gave.
    void take(std::size_t n) { m_pos += n; }
    // The bytes taken so far.
    long long taken() const { return m_read - static_cast<long long>(m_end - m_pos); }
    // The error number of a failed read, else 0.
    int error() const { return m_error; }
    bool cancelled() const { return m_cancelled; }

private:
    static constexpr std::size_t kBlock = 1 << 16;

    bool fill(bool wait);

    int m_fd;
    int m_cancel_fd;
    ReadCall m_read_call;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_pos = 0, m_end = 0;
    long long m_read = 0;  // bytes read from the file
    bool m_done = false;
    int m_error = 0;
    bool m_cancelled = false;
};

// A file opened for a read through a PolledSource: without waiting, as a
// FIFO would hold open() until a writer came (the reads wait for it
// instead, where a cancel can end them). Closed with this object.
struct FileToRead {
    explicit FileToRead(const std::string& path);
    ~FileToRead();
    FileToRead(const FileToRead&) = delete;
    FileToRead& operator=(const FileToRead&) = delete;

    int fd = -1;           // -1 when it could not be opened
    int error = 0;         // why not: the error number of open() or fstat()
    bool folder = false;   // a folder opens for reading but reads as nothing
    long long size = -1;   // a regular file's size; none (-1) for a pipe
};

// A PolledSource as a stream buffer, for readers that take a std::istream.
// A failed read throws std::ios_base::failure with the system's error (the
// stream passes it on when its exceptions include badbit); a cancel ends
// the stream. in_avail() counts, without waiting, what the file holds
// already, as a file buffer open on a pipe does; the position (tellg) is the
// count of bytes taken.
class PolledStreamBuf : public std::streambuf {
public:
    explicit PolledStreamBuf(PolledSource& source) : m_source(source) {}

protected:
    int_type underflow() override;
    std::streamsize showmanyc() override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;

private:
    // Makes what the source holds the get area; false when it holds none.
    bool fetch(bool wait);

    PolledSource& m_source;
};

// The pipe whose write end cancels a read and the thread that reads: the
// parts of ReadOffLoop that do not depend on what is read.
namespace readoffloop {
// A pipe whose read end becomes readable once a byte is written to it; both
// ends close-on-exec and non-blocking. False, with the reason in `error`,
// when none can be made.
bool makeCancelPipe(int fds[2], std::string& error);
void closePipe(int fds[2]);
// Wakes the reads waiting on the pipe's read end.
void cancelThrough(int writeFd);
// Runs `read` on a thread of its own, detached, with the quit signals
// blocked. False, with the reason in `error`, when no thread can be made.
bool startThread(std::function<void()> read, std::string& error);
// The system's text for the error number `e`, safe on any thread.
std::string reasonFor(int e);
}  // namespace readoffloop

// A file read on a thread of its own. One read at a time; its owner takes
// the outcome once the read has finished, or drops it. The read is a
// function of the file's path and of the cancel descriptor to hand its
// PolledSource; it must catch what it throws.
template <typename Result>
class ReadOffLoop {
public:
    using Read = std::function<Result(const std::string& path, int cancelFd)>;

    ReadOffLoop() = default;
    // Drops the read still pending (cancel).
    ~ReadOffLoop() { cancel(); }
    ReadOffLoop(const ReadOffLoop&) = delete;
    ReadOffLoop& operator=(const ReadOffLoop&) = delete;

    // Starts reading `path` with `read`, dropping a read still pending.
    // False, with the reason in `error`, when no thread can be made for it.
    bool start(const std::string& path, Read read, std::string& error)
    {
        cancel();
        try {
            auto state = std::make_shared<State>();
            state->path = path;
            if (!readoffloop::makeCancelPipe(state->cancelPipe, error))
                return false;
            // The thread holds the state until it has read; the owner until
            // it takes the outcome or drops it. Detached: a thread that
            // waits on a FIFO nobody writes to must hold up neither the
            // program's end nor its owner.
            if (!readoffloop::startThread(
                    [state, read = std::move(read)] {
                        Result result = read(state->path, state->cancelPipe[0]);
                        {
                            std::lock_guard<std::mutex> lock(state->mutex);
                            state->result = std::move(result);
                            state->finished = true;
                        }
                        state->finishedChanged.notify_all();
                    },
                    error))
                return false;
            m_state = std::move(state);
            return true;
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
    }
    bool pending() const { return m_state != nullptr; }
    // The file being read (empty when none is).
    const std::string& path() const
    {
        static const std::string none;
        return m_state ? m_state->path : none;
    }
    // Once the read has finished, waiting up to `seconds` for that (for
    // ever when infinite), moves its outcome into `result`, ends the read
    // and returns true.
    bool take(Result& result, double seconds = 0)
    {
        if (!m_state)
            return false;
        {
            std::unique_lock<std::mutex> lock(m_state->mutex);
            const auto finished = [this] { return m_state->finished; };
            if (seconds == std::numeric_limits<double>::infinity())
                m_state->finishedChanged.wait(lock, finished);
            else if (seconds > 0)
                m_state->finishedChanged.wait_for(lock, std::chrono::duration<double>(seconds), finished);
            if (!m_state->finished)
                return false;
            result = std::move(m_state->result);
        }
        m_state.reset();
        return true;
    }
    // Drops the read: its outcome is never taken, and its thread stops
    // before its next read of the file, at once when it is waiting for data
    // (as on a FIFO that no writer has opened).
    void cancel()
    {
        if (!m_state)
            return;
        readoffloop::cancelThrough(m_state->cancelPipe[1]);
        m_state.reset();
    }

private:
    struct State {
        std::string path;
        // Written to by cancel(); the reads wait on its other end too.
        int cancelPipe[2] = {-1, -1};
        std::mutex mutex;
        std::condition_variable finishedChanged;
        bool finished = false;  // under mutex; then `result` is the thread's no more
        Result result;

        ~State() { readoffloop::closePipe(cancelPipe); }
    };

    std::shared_ptr<State> m_state;
};
