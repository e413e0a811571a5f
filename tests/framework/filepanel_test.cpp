#include "framework/filepanel.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kUntouched[] = "untouched";

// Each test runs with PATH set to a fresh directory holding only the fake
// choosers it writes: shell scripts that use nothing but shell built-ins.
class FilePanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/qm_filepanel_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        setenv("PATH", dir_.c_str(), 1);
        std::strcpy(buffer_, kUntouched);
    }
    void TearDown() override
    {
        setenv("PATH", oldPath_.c_str(), 1);
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void writeChooser(const std::string& name, const std::string& body)
    {
        const std::string file = dir_ + "/" + name;
        FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "#!/bin/sh\n%s\n", body.c_str());
        std::fclose(f);
        ASSERT_EQ(chmod(file.c_str(), 0755), 0);
    }
    // A shell command that leaves a mark showing the chooser ran.
    std::string markRun() const { return ": > '" + dir_ + "/ran'; "; }
    bool ran() const
    {
        struct stat st;
        return stat((dir_ + "/ran").c_str(), &st) == 0;
    }

    std::string dir_;
    std::string oldPath_;
    char buffer_[32];
};

struct ChooserCase {
    const char* name;
    const char* body;
    int length;           // the length the caller passes
    const char* expected; // the path returned, or null for false
};

void PrintTo(const ChooserCase& c, std::ostream* os) { *os << c.name; }

class ChooserOutputTest : public FilePanelTest,
                          public ::testing::WithParamInterface<ChooserCase> {};

TEST_P(ChooserOutputTest, OpenAndSave)
{
    const ChooserCase& c = GetParam();
    writeChooser("zenity", c.body);
    for (bool (*dialog)(char*, int) : {OpenFileDialog, SaveFileDialog}) {
        std::strcpy(buffer_, kUntouched);
        const bool chosen = dialog(buffer_, c.length);
        EXPECT_EQ(chosen, c.expected != nullptr);
        EXPECT_STREQ(buffer_, c.expected ? c.expected : kUntouched);
    }
}

const ChooserCase kChooserCases[] = {
    {"PathWithLineFeed", "printf '/tmp/a b.txt\\n'", 32, "/tmp/a b.txt"},
    {"PathWithoutLineFeed", "printf '/tmp/x'", 32, "/tmp/x"},
    {"OnlyOneLineFeedStripped", "printf '/tmp/x\\n\\n'", 32, "/tmp/x\n"},
    {"Cancelled", "exit 1", 32, nullptr},
    {"PathButFailed", "printf '/tmp/x\\n'; exit 2", 32, nullptr},
    {"NothingPrinted", "exit 0", 32, nullptr},
    {"EmptyLine", "printf '\\n'", 32, nullptr},
    // 7 characters and the terminator fill a buffer of 8 exactly.
    {"PathFillsBuffer", "printf '/tmp/ab\\n'", 8, "/tmp/ab"},
    {"PathOneTooLong", "printf '/tmp/abc\\n'", 8, nullptr},
    {"PathFarTooLong", "printf '/%0200d\\n' 0", 32, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Choosers, ChooserOutputTest, ::testing::ValuesIn(kChooserCases),
                         [](const ::testing::TestParamInfo<ChooserCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(FilePanelTest, TooLongPathIsReportedOnStandardError)
{
    writeChooser("zenity", "printf '/tmp/too-long-for-eight\\n'");
    ::testing::internal::CaptureStderr();
    const bool chosen = SaveFileDialog(buffer_, 8);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(chosen);
    EXPECT_STREQ(buffer_, kUntouched);
    EXPECT_NE(err.find("too long"), std::string::npos) << err;
}

TEST_F(FilePanelTest, ZenityIsAskedForOneFileOrASaveNameWithOverwriteCheck)
{
    writeChooser("zenity", "printf '%s\\n' \"$*\"");
    ASSERT_TRUE(OpenFileDialog(buffer_, sizeof buffer_));
    EXPECT_STREQ(buffer_, "--file-selection");
    char save[64];
    ASSERT_TRUE(SaveFileDialog(save, sizeof save));
    EXPECT_STREQ(save, "--file-selection --save --confirm-overwrite");
}

TEST_F(FilePanelTest, ZenityIsPreferredAndItsCancelIsFinal)
{
    writeChooser("zenity", "exit 1");
    writeChooser("kdialog", markRun() + "printf '/k\\n'");
    EXPECT_FALSE(OpenFileDialog(buffer_, sizeof buffer_));
    EXPECT_STREQ(buffer_, kUntouched);
    EXPECT_FALSE(ran());
}

TEST_F(FilePanelTest, FallsBackToKdialog)
{
    writeChooser("kdialog", markRun() + "printf '%s\\n' \"$*\"");
    ASSERT_TRUE(OpenFileDialog(buffer_, sizeof buffer_));
    EXPECT_STREQ(buffer_, "--getopenfilename");
    EXPECT_TRUE(ran());
    ASSERT_TRUE(SaveFileDialog(buffer_, sizeof buffer_));
    EXPECT_STREQ(buffer_, "--getsavefilename");
}

TEST_F(FilePanelTest, FallsBackToTkWithTheRightDialogInItsScript)
{
    // The fake wish reads its script from standard input and answers with
    // the Tk command it was asked to run.
    writeChooser("wish",
                 "s=; while IFS= read -r l; do s=\"$s $l\"; done\n"
                 "case \"$s\" in\n"
                 "  *tk_getOpenFile*) printf '/tk/open\\n' ;;\n"
                 "  *tk_getSaveFile*) printf '/tk/save\\n' ;;\n"
                 "  *) exit 1 ;;\n"
                 "esac");
    ASSERT_TRUE(OpenFileDialog(buffer_, sizeof buffer_));
    EXPECT_STREQ(buffer_, "/tk/open");
    ASSERT_TRUE(SaveFileDialog(buffer_, sizeof buffer_));
    EXPECT_STREQ(buffer_, "/tk/save");
}

TEST_F(FilePanelTest, NoChooserGivesFalseAndOneLineOnStandardError)
{
    ::testing::internal::CaptureStderr();
    const bool chosen = OpenFileDialog(buffer_, sizeof buffer_);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(chosen);
    EXPECT_STREQ(buffer_, kUntouched);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

TEST_F(FilePanelTest, NoBufferShowsNoPanel)
{
    writeChooser("zenity", markRun() + "printf '/x\\n'");
    EXPECT_FALSE(OpenFileDialog(nullptr, 32));
    EXPECT_FALSE(SaveFileDialog(buffer_, 0));
    EXPECT_FALSE(OpenFileDialog(buffer_, -1));
    EXPECT_STREQ(buffer_, kUntouched);
    EXPECT_FALSE(ran());
}

} // namespace
