#include "filepanel.h"

#include "framework_glfw.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The chooser programs, in the order they are tried.
enum class Family { Zenity, Kdialog, Tk };
const Family kFamilies[] = {Family::Zenity, Family::Kdialog, Family::Tk};

// One run of a chooser: a program with its arguments, and the text it reads
// on its standard input (Tk's wish takes its script there).
struct Command {
    std::vector<std::string> argv;
    std::string script;
};

// `text` as a Tcl word: in double quotes, every character that Tcl could
// take for syntax escaped.
std::string tclWord(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", u);
            out += code;
        } else if (u < 128 && !std::isalnum(u)) {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Prints the chosen path and ends with 0, or ends with 1 on cancel.
const char kTkAnswer[] =
    "if {$f ne {}} {puts $f; exit 0}\n"
    "exit 1\n";

// The open panel (`save` false) or the save panel, with the title of
// `options` when it gives one, at the path `initial` when one is given (a
// save panel shown again at the name it was given), else in the folder of
// `options`. With an extension the panel lists the files that end in it
// (other files one choice away); Tk's panels take a name typed without any
// extension to mean that name with it: the save panel always, the open
// panel while it lists those files. The save panels' own question about
// replacing a file is off: it would be about the name typed, not the name
// the extension makes; askForPath asks instead.
Command panelCommand(Family family, bool save, const FilePanelOptions& options, const std::string& initial)
{
    const std::string& extension = options.extension;
    const std::string filterName = "Files ending in " + extension;
    // The path it starts at: a file's, or a folder's (with a slash, which
    // tells zenity that it is one).
    const std::string start = !initial.empty() ? initial : options.folder.empty() ? "" : options.folder + "/";
    const std::string& title = options.title;
    switch (family) {
    case Family::Zenity: {
        Command c{{"zenity", "--file-selection"}, {}};
        if (!title.empty())
            c.argv.push_back("--title=" + title);
        if (save)
            c.argv.push_back("--save");
        if (!start.empty())
            c.argv.push_back("--filename=" + start);
        if (!extension.empty()) {
            c.argv.push_back("--file-filter=" + filterName + " | *" + extension);
            c.argv.push_back("--file-filter=All files | *");
        }
        return c;
    }
    case Family::Kdialog: {
        Command c{{"kdialog"}, {}};
        if (!title.empty())
            c.argv.insert(c.argv.end(), {"--title", title});
        c.argv.push_back(save ? "--getsavefilename" : "--getopenfilename");
        // A relative start path that begins with a dash would be taken for
        // an option.
        if (!start.empty() || !extension.empty())
            c.argv.push_back(start.empty() ? "." : start[0] == '-' ? "./" + start : start);
        if (!extension.empty())
            c.argv.push_back("*" + extension + "|" + filterName);
        return c;
    }
    case Family::Tk:
        break;
    }
    std::string tkOptions = save ? " -confirmoverwrite 0" : "";
    if (!title.empty())
        tkOptions += " -title " + tclWord(title);
    if (!extension.empty()) {
        // The open panel takes the extension from the file type listed, so
        // that a name typed under "All files" is taken as it is.
        if (save)
            tkOptions += " -defaultextension " + tclWord(extension);
        tkOptions += " -filetypes [list [list " + tclWord(filterName) + " [list " + tclWord(extension) +
                     "]] {{All files} *}]";
    }
    if (!initial.empty())
        tkOptions += " -initialdir " + tclWord(directoryOf(initial)) + " -initialfile " + tclWord(fileOf(initial));
    else if (!options.folder.empty())
        tkOptions += " -initialdir " + tclWord(options.folder);
    return {{"wish"}, std::string("wm withdraw .\nset f [") + (save ? "tk_getSaveFile" : "tk_getOpenFile") +
                          tkOptions + "]\n" + kTkAnswer};
}

// Asks whether to replace the existing file `path`: the program ends with 0
// for yes.
Command replaceQuestion(Family family, const std::string& path)
{
    const std::string title = "Replace file?";
    const std::string text = "\"" + path + "\" already exists. Do you want to replace it?";
    switch (family) {
    case Family::Zenity:
        return {{"zenity", "--question", "--no-markup", "--title=" + title, "--text=" + text}, {}};
    case Family::Kdialog:
        return {{"kdialog", "--title", title, "--warningyesno", text}, {}};
    case Family::Tk:
        break;
    }
    return {{"wish"}, "wm withdraw .\n"
                      "if {[tk_messageBox -icon warning -type yesno -default no -title " +
                          tclWord(title) + " -message " + tclWord(text) +
                          "] eq {yes}} {exit 0}\n"
                          "exit 1\n"};
}

// Says that the name chosen, `path`, is a folder, which no file can
// replace; the program ends once the user has read it.
Command folderNotice(Family family, const std::string& path)
{
    const std::string title = "Not a file name";
    const std::string text = "\"" + path + "\" is a folder. Choose a name for the file.";
    switch (family) {
    case Family::Zenity:
        return {{"zenity", "--error", "--no-markup", "--title=" + title, "--text=" + text}, {}};
    case Family::Kdialog:
        return {{"kdialog", "--title", title, "--error", text}, {}};
    case Family::Tk:
        break;
    }
    return {{"wish"}, "wm withdraw .\n"
                      "tk_messageBox -icon error -type ok -title " +
                          tclWord(title) + " -message " + tclWord(text) +
                          "\n"
                          "exit 0\n"};
}

// `name` as the save panel's caller gets it: unchanged when it ends in
// `extension` (case-sensitive), else with `extension` appended.
std::string withExtension(const std::string& name, const std::string& extension)
{
    if (name.size() >= extension.size() &&
        name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
        return name;
    return name + extension;
}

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
RunResult runChooser(const Command& chooser, std::string& out)
{
    int outPipe[2] = {-1, -1};
    int inPipe[2] = {-1, -1};
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(inPipe, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "file panel: cannot create a pipe: %s\n", std::strerror(errno));
        closeFd(outPipe[0]);
        closeFd(outPipe[1]);
        return RunResult::Failed;
    }
    // The script is written before the chooser starts reading: a few
    // hundred bytes, or a few kilobytes with a long folder path, which the
    // pipe holds. One the pipe cannot hold (a path far longer than any
    // folder's) is refused rather than waited on.
    if (!chooser.script.empty()) {
        const size_t size = chooser.script.size();
        if (fcntl(inPipe[1], F_SETFL, O_NONBLOCK) != 0 ||
            write(inPipe[1], chooser.script.data(), size) != static_cast<ssize_t>(size)) {
            std::fprintf(stderr, "file panel: cannot pass %s its script of %zu bytes\n", chooser.argv[0].c_str(),
                         size);
            closeFd(inPipe[0]);
            closeFd(inPipe[1]);
            closeFd(outPipe[0]);
            closeFd(outPipe[1]);
            return RunResult::Failed;
        }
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
    std::vector<char*> argv;
    for (const std::string& arg : chooser.argv)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawnError = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    closeFd(inPipe[0]);
    closeFd(outPipe[1]);
    if (spawnError != 0) {
        closeFd(outPipe[0]);
        // Not on PATH, or nothing runnable by that name: try the next one.
        if (spawnError == ENOENT || spawnError == EACCES)
            return RunResult::NotFound;
        // Such as arguments too long for the system (E2BIG).
        std::fprintf(stderr, "file panel: cannot start %s: %s\n", argv[0], std::strerror(spawnError));
        return RunResult::Failed;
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

// Shows the open panel (`save` false) or the save panel with the first
// chooser program found, and for a save, asks before a file is replaced;
// see the header.
bool askForPath(bool save, FilePanelOptions options, char* path, int length)
{
    if (path == nullptr || length <= 0)
        return false;
    struct stat st;
    if (options.lastFolder != nullptr && !options.lastFolder->empty() &&
        stat(options.lastFolder->c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        options.folder = *options.lastFolder;
    for (const Family family : kFamilies) {
        std::string initial;  // where the save panel shown again starts
        for (;;) {
            std::string out;
            const RunResult result = runChooser(panelCommand(family, save, options, initial), out);
            if (result == RunResult::NotFound && initial.empty())
                break;  // try the next program
            if (result != RunResult::Chosen)
                return false;
            if (!out.empty() && out.back() == '\n')
                out.pop_back();
            if (out.empty() || out.find('\0') != std::string::npos)
                return false;
            if (save)
                out = withExtension(out, options.extension);
            if (out.size() >= static_cast<size_t>(length)) {
                std::fprintf(stderr, "file panel: the chosen path is too long (%zu bytes, at most %d)\n",
                             out.size(), length - 1);
                return false;
            }
            if (save && stat(out.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                // A folder (or a link to one) is no file to replace: the
                // user is told, and the panel shows again at that name.
                std::string ignored;
                if (runChooser(folderNotice(family, out), ignored) == RunResult::Interrupted)
                    return false;
                initial = out;
                continue;
            }
            if (save && lstat(out.c_str(), &st) == 0) {
                std::string answer;
                const RunResult replace = runChooser(replaceQuestion(family, out), answer);
                if (replace == RunResult::Interrupted)
                    return false;
                if (replace != RunResult::Chosen) {
                    initial = out;  // not replaced: the panel again, at that name
                    continue;
                }
            }
            std::memcpy(path, out.c_str(), out.size() + 1);
            if (options.lastFolder != nullptr && out[0] == '/')
                *options.lastFolder = directoryOf(out);
            return true;
        }
    }
    std::fprintf(stderr, "file panel: no file chooser found (install zenity, kdialog or tk)\n");
    return false;
}

} // namespace

bool OpenFileDialog(char* path, int length)
{
    return askForPath(false, {}, path, length);
}

bool OpenFileDialog(char* path, int length, const FilePanelOptions& options)
{
    return askForPath(false, options, path, length);
}

bool SaveFileDialog(char* path, int length)
{
    return askForPath(true, {}, path, length);
}

bool SaveFileDialog(char* path, int length, const FilePanelOptions& options)
{
    return askForPath(true, options, path, length);
}
