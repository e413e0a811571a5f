// Whole-file saves: the mode a new file gets without the process's umask
// being touched, the folder synced after the rename, names up to the file
// system's limit, and symbolic links kept with their target replaced.
#include "framework/replacefile.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What the wrappers below saw while a test watched (one thread at a time).
struct Watch {
    bool on = false;
    int umaskCalls = 0;
    std::string path;                      // the file whose text is recorded at each folder sync
    std::vector<std::string> atFolderSync; // its text at each folder sync
    int folderSyncError = 0;               // made the result of a folder sync, when not 0
    // When not 0, the file system's limit on a name's length, as pathconf
    // gives it and as a rename keeps to.
    long nameMax = 0;
};
Watch watch;

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

// The program's calls of umask and fsync come here first (this definition
// precedes the C library's), are noted while a test watches, and go on to
// the C library's.
extern "C" mode_t umask(mode_t mask) noexcept
{
    using Fn = mode_t (*)(mode_t);
    static const Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "umask"));
    if (watch.on)
        ++watch.umaskCalls;
    return next(mask);
}

extern "C" int fsync(int fd)
{
    using Fn = int (*)(int);
    static const Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "fsync"));
    struct stat st;
    if (watch.on && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        watch.atFolderSync.push_back(readAll(watch.path));
        if (watch.folderSyncError != 0) {
            errno = watch.folderSyncError;
            return -1;
        }
    }
    return next(fd);
}

// A file system whose names are at most watch.nameMax bytes long: pathconf
// says so, and a rename to or from a longer name fails as it would there.
extern "C" long pathconf(const char* path, int name) noexcept
{
    using Fn = long (*)(const char*, int);
    static const Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pathconf"));
    if (watch.on && watch.nameMax != 0 && name == _PC_NAME_MAX)
        return watch.nameMax;
    return next(path, name);
}

extern "C" int rename(const char* from, const char* to) noexcept
{
    using Fn = int (*)(const char*, const char*);
    static const Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "rename"));
    auto tooLong = [](const char* path) {
        const char* slash = std::strrchr(path, '/');
        return std::strlen(slash ? slash + 1 : path) > static_cast<std::size_t>(watch.nameMax);
    };
    if (watch.on && watch.nameMax != 0 && (tooLong(from) || tooLong(to))) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return next(from, to);
}

namespace {

class ReplaceFile : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/qm-replace-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        watch = Watch();
    }
    void TearDown() override
    {
        watch = Watch();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // The names in the folder `sub` of the test's folder.
    std::set<std::string> names(const std::string& sub = "") const
    {
        std::set<std::string> out;
        const std::string listing = dir + "/listing";
        std::system(("ls -A '" + dir + "/" + sub + "' > '" + listing + "'").c_str());
        std::ifstream in(listing);
        for (std::string name; std::getline(in, name);)
            if (name != "listing")
                out.insert(name);
        return out;
    }
    std::string dir;
};

mode_t modeOf(const std::string& path)
{
    struct stat st = {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST_F(ReplaceFile, NewFileTakesTheUmaskWhichStaysUntouched)
{
    const mode_t before = ::umask(027);
    watch.on = true;
    ReplaceFailure failure;
    const bool saved = replaceFileWith(dir + "/new.txt", "text\n", failure);
    watch.on = false;
    ::umask(before);
    ASSERT_TRUE(saved) << failure.reason;
    EXPECT_EQ(modeOf(dir + "/new.txt"), 0640u);
    // A thread that creates a file meanwhile gets the mode the umask gives.
    EXPECT_EQ(watch.umaskCalls, 0);
}

TEST_F(ReplaceFile, TheFolderIsSyncedOnceTheNewFileIsInPlace)
{
    const std::string path = dir + "/results.txt";
    std::ofstream(path) << "old\n";
    watch.path = path;
    watch.on = true;
    ReplaceFailure failure;
    ASSERT_TRUE(replaceFileWith(path, "new\n", failure)) << failure.reason;
    watch.on = false;
    EXPECT_EQ(watch.atFolderSync, std::vector<std::string>{"new\n"});

    // A folder that cannot be synced: the file is in place, and the save
    // says that a crash could still undo it.
    watch = Watch();
    watch.path = path;
    watch.folderSyncError = EIO;
    watch.on = true;
    EXPECT_FALSE(replaceFileWith(path, "newer\n", failure));
    watch.on = false;
    EXPECT_EQ(failure.step, ReplaceFailure::SyncFolder);
    EXPECT_EQ(failure.reason, std::strerror(EIO));
    EXPECT_EQ(readAll(path), "newer\n");
    EXPECT_EQ(names(), std::set<std::string>{"results.txt"});
}

TEST_F(ReplaceFile, NamesUpToTheFileSystemsLimitAreSaved)
{
    for (const std::size_t length : {std::size_t(8), std::size_t(248), std::size_t(249), std::size_t(NAME_MAX)}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        ReplaceFailure failure;
        for (const char* text : {"first\n", "second\n"})  // made, then replaced
            ASSERT_TRUE(replaceFileWith(dir + "/" + name, text, failure)) << failure.reason;
        EXPECT_EQ(readAll(dir + "/" + name), "second\n");
        EXPECT_EQ(names(), std::set<std::string>{name});
        std::remove((dir + "/" + name).c_str());
    }
    // One byte more is no name: refused, and nothing is left behind.
    ReplaceFailure failure;
    EXPECT_FALSE(replaceFileWith(dir + "/" + std::string(NAME_MAX + 1, 'n'), "text\n", failure));
    EXPECT_EQ(failure.reason, std::strerror(ENAMETOOLONG));
    EXPECT_TRUE(names().empty());
}

TEST_F(ReplaceFile, NamesUpToTheFoldersOwnLimitAreSaved)
{
    // A file system of 14-byte names: the temporary name is cut to fit it.
    watch.nameMax = 14;
    for (const std::size_t length : {std::size_t(1), std::size_t(5), std::size_t(6), std::size_t(14)}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        ReplaceFailure failure;
        watch.on = true;
        const bool saved = replaceFileWith(dir + "/" + name, "text\n", failure);
        watch.on = false;
        ASSERT_TRUE(saved) << failure.reason;
        EXPECT_EQ(readAll(dir + "/" + name), "text\n");
        EXPECT_EQ(names(), std::set<std::string>{name});
        std::remove((dir + "/" + name).c_str());
    }
}

TEST_F(ReplaceFile, ALinkStaysAndTheFileItLeadsToIsReplaced)
{
    ASSERT_EQ(mkdir((dir + "/shelf").c_str(), 0755), 0);
    std::ofstream(dir + "/shelf/kept.txt") << "old\n";
    chmod((dir + "/shelf/kept.txt").c_str(), 0600);
    struct Case {
        const char* name;
        const char* link;      // in the test's folder, leading to `leadsTo`
        const char* leadsTo;   // relative to the test's folder, or absolute with "/"
        const char* written;   // the file that gets the text, in the test's folder
        mode_t mode;
    } cases[] = {
        {"to a file, relative", "rel.txt", "shelf/kept.txt", "shelf/kept.txt", 0600},
        {"to a file, absolute", "abs.txt", "/shelf/kept.txt", "shelf/kept.txt", 0600},
        {"to nothing yet", "dangling.txt", "shelf/made.txt", "shelf/made.txt", 0644},
        {"to a link", "chain.txt", "rel.txt", "shelf/kept.txt", 0600},
    };
    const mode_t before = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string leadsTo = c.leadsTo[0] == '/' ? dir + c.leadsTo : c.leadsTo;
        ASSERT_EQ(symlink(leadsTo.c_str(), (dir + "/" + c.link).c_str()), 0);
        ReplaceFailure failure;
        ASSERT_TRUE(replaceFileWith(dir + "/" + c.link, c.name, failure)) << failure.reason;
        struct stat st;
        ASSERT_EQ(lstat((dir + "/" + c.link).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(readAll(dir + "/" + c.written), c.name);
        EXPECT_EQ(modeOf(dir + "/" + c.written), c.mode);
    }
    ::umask(before);
    EXPECT_EQ(names("shelf"), (std::set<std::string>{"kept.txt", "made.txt"}));

    // Links that lead round in a loop: nothing is written.
    ASSERT_EQ(symlink("loop2", (dir + "/loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", (dir + "/loop2").c_str()), 0);
    ReplaceFailure failure;
    EXPECT_FALSE(replaceFileWith(dir + "/loop1", "text\n", failure));
    EXPECT_EQ(failure.reason, std::strerror(ELOOP));
    EXPECT_EQ(names(), (std::set<std::string>{"shelf", "rel.txt", "abs.txt", "dangling.txt", "chain.txt", "loop1",
                                               "loop2"}));
}

}  // namespace
