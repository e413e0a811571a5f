#include "framework/findfile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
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
