#include "framework/findfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The directories searched after the bare name, in the order they were added.
std::vector<std::string> gSearchPath;

bool exists(const std::string& p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// Copies `found` with its terminator, or reports that it does not fit.
bool copyOut(const std::string& found, char* path, int length)
{
    if (found.size() >= static_cast<size_t>(length))
        return false;
    std::memcpy(path, found.c_str(), found.size() + 1);
    return true;
}

} // namespace

bool FindFile(const std::string& name, std::string& path)
{
    if (exists(name)) {
        path = name;
        return true;
    }
    for (const std::string& dir : gSearchPath) {
        std::string candidate = dir + "/" + name;
        if (exists(candidate)) {
            path = std::move(candidate);
            return true;
        }
    }
    return false;
}

bool FindFile(const char* name, char* path, int length)
{
    if (!name || !path || length <= 0)
        return false;
    std::string found;
    return FindFile(std::string(name), found) && copyOut(found, path, length);
}

std::string DescribeSearch(const std::string& name)
{
    // The working directory as an absolute path; "." if it cannot be had.
    std::string where = ".";
    for (std::size_t size = 4096; size <= (1u << 20); size *= 2) {
        std::vector<char> buf(size);
        if (::getcwd(buf.data(), size)) {
            where = buf.data();
            break;
        }
        if (errno != ERANGE)
            break;
    }
    std::string text = "\"" + name + "\" was not found in " + where + " (the working directory)";
    for (const std::string& dir : gSearchPath)
        text += ", " + dir;
    return text;
}

void AddSearchDir(const char* dir)
{
    if (!dir)
        return;
    for (const std::string& d : gSearchPath)
        if (d == dir)
            return;
    gSearchPath.emplace_back(dir);
}
