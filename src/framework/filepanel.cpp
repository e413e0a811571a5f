#include "filepanel.h"

#include "framework_glfw.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

extern char** environ;

namespace {

// One way of asking: a program with its arguments, and the text it reads on
// its standard input (Tk's wish takes its script there).
struct Chooser {
    const char* argv[5];
    const char* script;
};

const Chooser kOpenChoosers[] = {
    {{"zenity", "--file-selection", nullptr}, nullptr},
    {{"kdialog", "--getopenfilename", nullptr}, nullptr},
    {{"wish", nullptr},
     "wm withdraw .\n"
     "set f [tk_getOpenFile]\n"
     "if {$f ne {}} {puts $f; exit 0}\n"
     "exit 1\n"},
};

const Chooser kSaveChoosers[] = {
    {{"zenity", "--file-selection", "--save", "--confirm-overwrite", nullptr}, nullptr},
    {{"kdialog", "--getsavefilename", nullptr}, nullptr},
    {{"wish", nullptr},
     "wm withdraw .\n"
     "set f [tk_getSaveFile]\n"
     "if {$f ne {}} {puts $f; exit 0}\n"
     "exit 1\n"},
};

// Interrupted: the user asked to end the program while the chooser ran.
enum class RunResult { NotFound, Failed, Chosen, Interrupted };

// How long a chooser told to end may take before it is killed.
constexpr int kEndGraceMs = 300;

void closeFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Ends a chooser that runs in a process group of its own, with whatever it
// started: asks the group to end, kills what is left after a short grace,
// and reaps the chooser. The chooser stays a zombie until the group has
// been killed, so that its process group ID cannot be reused meanwhile.
void endChooser(pid_t pid)
{
    kill(-pid, SIGTERM);
    for (int waited = 0; waited < kEndGraceMs; waited += 10) {
        siginfo_t info = {};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            break;
        const timespec tenMs = {0, 10 * 1000 * 1000};
        nanosleep(&tenMs, nullptr);
    }
    kill(-pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Runs the chooser without a shell, in a process group of its own, its
// standard output into `out`, and waits for it to end. Chosen means it
// exited with status 0. When the user asks to end the program meanwhile
// (see qmw::waitModal), the chooser is ended and the run is Interrupted.
RunResult runChooser(const Chooser& chooser, std::string& out)
{
    int outPipe[2] = {-1, -1};
    int inPipe[2] = {-1, -1};
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(inPipe, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "file panel: cannot create a pipe: %s\n", std::strerror(errno));
        closeFd(outPipe[0]);
        closeFd(outPipe[1]);
        return RunResult::Failed;
    }
    // The script is a few hundred bytes: the pipe holds it all, so it can be
    // written before the chooser starts reading.
    if (chooser.script) {
        const size_t size = std::strlen(chooser.script);
        if (write(inPipe[1], chooser.script, size) != static_cast<ssize_t>(size))
            std::fprintf(stderr, "file panel: cannot pass the chooser its script\n");
    }
    closeFd(inPipe[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    // Its own process group: a terminal's Ctrl-C reaches the program, which
    // ends the chooser with all it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int spawnError = posix_spawnp(&pid, chooser.argv[0], &actions, &attributes,
                                        const_cast<char* const*>(chooser.argv), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    closeFd(inPipe[0]);
    closeFd(outPipe[1]);
    if (spawnError != 0) {
        closeFd(outPipe[0]);
        // Not on PATH, or nothing runnable by that name: try the next one.
        const bool missing = spawnError == ENOENT || spawnError == EACCES;
        return missing ? RunResult::NotFound : RunResult::Failed;
    }

    // Reading until end of file is the modal wait: the chooser holds the
    // pipe open until it ends.
    char buffer[4096];
    for (;;) {
        if (!qmw::waitModal(outPipe[0])) {
            endChooser(pid);
            closeFd(outPipe[0]);
            return RunResult::Interrupted;
        }
        const ssize_t n = read(outPipe[0], buffer, sizeof buffer);
        if (n > 0)
            out.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    closeFd(outPipe[0]);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return RunResult::Failed;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? RunResult::Chosen : RunResult::Failed;
}

template <size_t N>
bool askForPath(const Chooser (&choosers)[N], char* path, int length)
{
    if (path == nullptr || length <= 0)
        return false;
    for (const Chooser& chooser : choosers) {
        std::string out;
        const RunResult result = runChooser(chooser, out);
        if (result == RunResult::NotFound)
            continue;
        if (result != RunResult::Chosen)
            return false;
        if (!out.empty() && out.back() == '\n')
            out.pop_back();
        if (out.empty() || out.find('\0') != std::string::npos)
            return false;
        if (out.size() >= static_cast<size_t>(length)) {
            std::fprintf(stderr, "file panel: the chosen path is too long (%zu bytes, at most %d)\n",
                         out.size(), length - 1);
            return false;
        }
        std::memcpy(path, out.c_str(), out.size() + 1);
        return true;
    }
    std::fprintf(stderr, "file panel: no file chooser found (install zenity, kdialog or tk)\n");
    return false;
}

} // namespace

bool OpenFileDialog(char* path, int length)
{
    return askForPath(kOpenChoosers, path, length);
}

bool SaveFileDialog(char* path, int length)
{
    return askForPath(kSaveChoosers, path, length);
}
