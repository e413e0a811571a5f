/*
 * Works out where the program's resources live and remembers where it was started. It finds the
 * executable through /proc/self/exe, derives ../share/quillmate beside its folder, and enters that
 * folder only after checking it. The start folder is kept in one function-local string, so
 * rememberStartFolder must run before the working directory changes for startFolder to return the
 * original folder.
 */
#include "resource_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace qmw {

namespace {

std::string& rememberedStartFolder()
{
    // A function-local static is built on first use, so callers during static initialisation never
    // see it unconstructed.
    static std::string folder;
    return folder;
}

}  // namespace

std::string resourceFolderFor(const std::string& exe)
{
    // The last slash splits folder from name. For example, "/opt/q/bin/quill" keeps "/opt/q/bin/"
    // and gives "/opt/q/bin/../share/quillmate", and a bare "quill" gives "".
    std::string::size_type slash = exe.rfind('/');
    if (slash == std::string::npos)
        return "";
    return exe.substr(0, slash + 1) + "../share/quillmate";
}

bool enterFolderIfReadable(const std::string& folder)
{
    struct stat st;
    // All checks come before chdir, so a missing, non-directory or unreadable folder leaves the
    // working directory untouched. An empty string is refused before any system call.
    if (folder.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        access(folder.c_str(), R_OK | X_OK) != 0)
        return false;
    return chdir(folder.c_str()) == 0;
}

std::string executablePath()
{
    // readlink does not say whether it truncated: grow the buffer until the
    // link fits with room to spare.
    for (std::size_t size = 256; size <= (1u << 16); size *= 2) {
        std::vector<char> buf(size);
        // A 300-byte path fills the whole 256 buffer (n == 256), so the loop retries with 512 and
        // returns at n = 300. Paths that still fill 65536 bytes give "".
        ssize_t n = readlink("/proc/self/exe", buf.data(), size);
        if (n < 0)
            return "";
        if (static_cast<std::size_t>(n) < size)
            return std::string(buf.data(), static_cast<std::size_t>(n));
    }
    return "";
}

void rememberStartFolder()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    // If the working directory cannot be read, the remembered folder becomes "" rather than
    // keeping an older value.
    rememberedStartFolder() = error ? std::string() : folder.string();
}

const std::string& startFolder()
{
    return rememberedStartFolder();
}

}  // namespace qmw
