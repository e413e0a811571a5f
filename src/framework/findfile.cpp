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

// 0 when `p` is there, else why `stat` could not look at it (errno).
int lookAt(const std::string& p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? 0 : errno;
}

bool exists(const std::string& p) { return lookAt(p) == 0; }

// Calls `look(candidate, dir)` for each place the lookup of `name` searches,
// in its order, until one returns true: the name as given (`dir` empty),
// then under each directory of the search list. True when one did.
template <typename Look>
bool searchPlaces(const std::string& name, Look look)
{
    if (look(name, std::string()))
        return true;
    for (const std::string& dir : gSearchPath)
        if (look(dir + "/" + name, dir))
            return true;
    return false;
}

// The working directory as an absolute path; "." if it cannot be had.
std::string workingDirectory()
{
    for (std::size_t size = 4096; size <= (1u << 20); size *= 2) {
        std::vector<char> buf(size);
        if (::getcwd(buf.data(), size))
            return buf.data();
        if (errno != ERANGE)
            break;
    }
    return ".";
}

// What the lookup of `name` found in each place it searches, in its order:
// the places (named as a report names them) where `name` is not there, and
// those where `stat` failed for another reason, with that reason ("in
// PLACE: REASON"): a symbolic link loop, a folder that cannot be searched,
// a path through a file. A name there now (it came after the lookup that
// failed) is counted as not there, as that lookup found it.
struct searchOutcome {
    std::vector<std::string> notThere;
    std::vector<std::string> failed;
};

searchOutcome lookUpEverywhere(const std::string& name)
{
    searchOutcome outcome;
    searchPlaces(name, [&outcome, &name](const std::string& candidate, const std::string& dir) {
        const std::string place = dir.empty() ? workingDirectory() + " (the working directory)" : dir;
        const int error = lookAt(candidate);
        if (error == 0 || error == ENOENT)
            outcome.notThere.push_back(place);
        else if (dir.empty() && !name.empty() && name[0] == '/')
            // An absolute name is looked up where it says, whatever the
            // working directory.
            outcome.failed.push_back("at " + name + ": " + std::strerror(error));
        else
            outcome.failed.push_back("in " + place + ": " + std::strerror(error));
        return false;
    });
    return outcome;
}

// The items joined with `separator`.
std::string joined(const std::vector<std::string>& items, const char* separator)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : separator) + item;
    return text;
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
    return searchPlaces(name, [&path](const std::string& candidate, const std::string&) {
        if (!exists(candidate))
            return false;
        path = candidate;
        return true;
    });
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
    const searchOutcome outcome = lookUpEverywhere(name);
    std::string text = "\"" + name + "\"";
    if (!outcome.notThere.empty())
        text += " was not found in " + joined(outcome.notThere, ", ");
    if (!outcome.failed.empty())
        text += std::string(outcome.notThere.empty() ? "" : "; it") + " cannot be looked up " +
                joined(outcome.failed, "; ");
    return text;
}

std::string DescribeLookupFailure(const std::string& name)
{
    const searchOutcome outcome = lookUpEverywhere(name);
    return outcome.failed.empty() ? "" : "cannot be looked up " + joined(outcome.failed, "; ");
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
