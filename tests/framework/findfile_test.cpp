#include "framework/findfile.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Runs each test inside a fresh scratch directory.
class FindFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/qm_findfile_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir("/"), 0);
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    static void touch(const std::string& p)
    {
        FILE* f = std::fopen(p.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    std::string dir_;
};

TEST_F(FindFileTest, BareNameInWorkingDirectoryIsReturnedUnchanged)
{
    touch("lib.cyn");
    char path[4096] = "untouched";
    ASSERT_TRUE(FindFile("lib.cyn", path, sizeof path));
    EXPECT_STREQ(path, "lib.cyn");
}

TEST_F(FindFileTest, MissingNameFailsAndLeavesBufferAlone)
{
    char path[4096] = "untouched";
    EXPECT_FALSE(FindFile("nothing-here.cyn", path, sizeof path));
    EXPECT_STREQ(path, "untouched");
}

TEST_F(FindFileTest, SearchListInOrderAfterBareName)
{
    mkdir("a", 0755);
    mkdir("b", 0755);
    touch("b/x.cyn");
    AddSearchDir("a");
    AddSearchDir("b");
    AddSearchDir("a"); // duplicates are ignored
    AddSearchDir(nullptr);
    char path[4096];
    ASSERT_TRUE(FindFile("x.cyn", path, sizeof path));
    EXPECT_STREQ(path, "b/x.cyn");

    touch("a/x.cyn");
    ASSERT_TRUE(FindFile("x.cyn", path, sizeof path));
    EXPECT_STREQ(path, "a/x.cyn");

    touch("x.cyn");
    ASSERT_TRUE(FindFile("x.cyn", path, sizeof path));
    EXPECT_STREQ(path, "x.cyn");
}

TEST_F(FindFileTest, SlashIsAlwaysInsertedAndDirectoriesCount)
{
    mkdir("c", 0755);
    mkdir("c/sub", 0755);
    AddSearchDir("c/");
    char path[4096];
    ASSERT_TRUE(FindFile("sub", path, sizeof path));
    EXPECT_STREQ(path, "c//sub");
}

TEST_F(FindFileTest, PathThatDoesNotFitIsRejectedNotTruncated)
{
    touch("abcd");
    char path[8] = "keep";
    EXPECT_FALSE(FindFile("abcd", path, 4)); // needs 5 with the terminator
    EXPECT_STREQ(path, "keep");
    ASSERT_TRUE(FindFile("abcd", path, 5));
    EXPECT_STREQ(path, "abcd");
    EXPECT_FALSE(FindFile(nullptr, path, 5));
    EXPECT_FALSE(FindFile("abcd", nullptr, 5));
    EXPECT_FALSE(FindFile("abcd", path, 0));
}

// While it lives, the calling thread is held to the permissions of files as
// any user is: the capabilities by which root searches any folder are taken
// out of its effective set (and put back after), so that a folder without
// search permission refuses a lookup even in a suite run as root.
class heldToPermissions {
public:
    heldToPermissions()
    {
        _ok = ::syscall(SYS_capget, &_header, _saved) == 0;
        if (!_ok)
            return;
        __user_cap_data_struct held[2] = {_saved[0], _saved[1]};
        held[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        _ok = ::syscall(SYS_capset, &_header, held) == 0;
    }
    ~heldToPermissions()
    {
        if (_ok)
            ::syscall(SYS_capset, &_header, _saved);
    }
    bool ok() const { return _ok; }

private:
    __user_cap_header_struct _header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct _saved[2] = {};
    bool _ok = false;
};

// Where the system cannot tell whether the name is there, the lookup goes
// on to the next place as where it is not there, but a report gives the
// system's reason for that place; a name simply not there stays "not
// found".
TEST_F(FindFileTest, APlaceThatCannotBeLookedInIsNamedWithTheSystemsReason)
{
    ASSERT_EQ(symlink("loop.cyn", "loop.cyn"), 0);
    touch("plain");
    ASSERT_EQ(symlink("plain/x.cyn", "through_a_file.cyn"), 0);
    ASSERT_EQ(mkdir("locked", 0), 0);
    const std::string here = "in " + dir_ + " (the working directory): ";
    const struct {
        const char* name;
        std::string failure; // empty: the name is simply not there
    } cases[] = {
        {"missing.cyn", ""},
        {"loop.cyn", here + "Too many levels of symbolic links"},
        {"plain/x.cyn", here + "Not a directory"},
        {"through_a_file.cyn", here + "Not a directory"},
        {"locked/x.cyn", here + "Permission denied"},
    };
    heldToPermissions held;
    ASSERT_TRUE(held.ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = "untouched";
        EXPECT_FALSE(FindFile(c.name, path));
        EXPECT_EQ(path, "untouched");
        // Other tests of this process may have added folders to search,
        // which lack every name here.
        const std::string text = DescribeSearch(c.name);
        const std::string notFound = "\"" + std::string(c.name) + "\" was not found in " + dir_ + " (";
        EXPECT_EQ(text.rfind(notFound, 0), c.failure.empty() ? 0u : std::string::npos) << text;
        if (c.failure.empty()) {
            EXPECT_EQ(text.find("cannot be looked up"), std::string::npos) << text;
            EXPECT_EQ(DescribeLookupFailure(c.name), "");
        } else {
            EXPECT_NE(text.find("cannot be looked up " + c.failure), std::string::npos) << text;
            EXPECT_EQ(DescribeLookupFailure(c.name), "cannot be looked up " + c.failure);
        }
    }
}

// The search goes on past a place that cannot be looked in, in its order,
// and a report names each place as the lookup found it.
TEST_F(FindFileTest, ThePlacesAfterOneThatCannotBeLookedInAreSearched)
{
    ASSERT_EQ(symlink("y.cyn", "y.cyn"), 0);
    touch("afile");
    mkdir("later", 0755);
    AddSearchDir("afile");
    AddSearchDir("later");
    // Other tests of this process may have added folders to search before
    // these, which lack the name.
    const std::string text = DescribeSearch("y.cyn");
    EXPECT_EQ(text.rfind("\"y.cyn\" was not found in ", 0), 0u) << text;
    EXPECT_NE(text.find(" later; it cannot be looked up in " + dir_ +
                        " (the working directory): Too many levels of symbolic links; in afile: Not a directory"),
              std::string::npos)
        << text;

    touch("later/y.cyn");
    std::string path;
    ASSERT_TRUE(FindFile("y.cyn", path));
    EXPECT_EQ(path, "later/y.cyn");
}

} // namespace

namespace {

TEST_F(FindFileTest, DescribeSearchNamesTheWorkingDirectoryAndTheSearchList)
{
    AddSearchDir("described/dir");
    const std::string text = DescribeSearch("x.cyn");
    const std::string head = "\"x.cyn\" was not found in " + dir_ + " (the working directory)";
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_NE(text.find(", described/dir"), std::string::npos) << text;
}

} // namespace
