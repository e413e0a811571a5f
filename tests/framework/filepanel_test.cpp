#include "../captured_output.h"
#include "framework/filepanel.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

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
    using Dialog = bool (*)(char*, int);
    for (Dialog dialog : {Dialog(OpenFileDialog), Dialog(SaveFileDialog)}) {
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

TEST_F(FilePanelTest, ZenityIsAskedForOneFileOrASaveNameOfTheExtension)
{
    writeChooser("zenity", "printf '%s\\n' \"$*\"");
    ASSERT_TRUE(OpenFileDialog(buffer_, sizeof buffer_));
    EXPECT_STREQ(buffer_, "--file-selection");
    // Its own question about replacing a file would be about the name
    // typed: it stays off.
    char save[128];
    ASSERT_TRUE(SaveFileDialog(save, sizeof save));
    EXPECT_STREQ(save, "--file-selection --save");
    ASSERT_TRUE(SaveFileDialog(save, sizeof save, {"", ".txt"}));
    // The answer, which does not end in ".txt", comes back with it.
    EXPECT_STREQ(save, "--file-selection --save --file-filter=Files ending in .txt | *.txt "
                       "--file-filter=All files | *.txt");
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

// A chooser program that logs every run's arguments, one line each, and
// answers a save panel with `typed` (its first `rounds` times, then
// cancels) and a question about replacing a file with `answer` (its exit
// code: 0 yes). Built-ins only.
std::string answeringChooser(const std::string& dir, const std::string& questionFlag, const std::string& typed,
                             int rounds, int answer)
{
    return "printf '%s\\n' \"$*\" >> '" + dir + "/log'\n"
           "case \"$*\" in\n"
           "  *" + questionFlag + "*) exit " + std::to_string(answer) + " ;;\n"
           "esac\n"
           "n=0; while IFS= read -r l; do case \"$l\" in *" + questionFlag + "*) ;; *) n=$((n+1)) ;; esac; done < '" +
           dir + "/log'\n"
           "[ $n -le " + std::to_string(rounds) + " ] || exit 1\n"
           "printf '%s\\n' '" + typed + "'";
}

std::vector<std::string> lines(const std::string& file)
{
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

TEST_F(FilePanelTest, SaveAsksAboutTheFileItWillWrite)
{
    struct Case {
        const char* name;
        const char* existing;   // a file made first, or null
        const char* typed;      // the name typed, in the test's folder
        const char* extension;  // null: the two-argument panel
        int answer;             // to the question: 0 yes, 1 no
        const char* chosen;     // the path returned, or null for false
        int questions;
    } cases[] = {
        {"new name", nullptr, "bare1", ".txt", 1, "bare1.txt", 0},
        {"the extension's name exists", "bare1.txt", "bare1", ".txt", 1, nullptr, 2},
        {"replace it", "bare1.txt", "bare1", ".txt", 0, "bare1.txt", 1},
        {"typed with the extension", "bare1.txt", "bare1.txt", ".txt", 0, "bare1.txt", 1},
        // The name typed exists, the one written does not: no question.
        {"only the typed name exists", "rec", "rec", ".txt", 1, "rec.txt", 0},
        {"other extension", "rec1.strokes", "rec1.strokes", ".txt", 1, "rec1.strokes.txt", 0},
        {"case-sensitive", nullptr, "a.TXT", ".txt", 1, "a.TXT.txt", 0},
        {"no extension asked for", "rec", "rec", nullptr, 1, nullptr, 2},
        {"no extension, replaced", "rec", "rec", nullptr, 0, "rec", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((dir_ + "/log").c_str());
        if (c.existing)
            std::ofstream(dir_ + "/" + c.existing) << "old\n";
        writeChooser("zenity", answeringChooser(dir_, "--question", dir_ + "/" + c.typed, 2, c.answer));
        char chosen[256];
        std::strcpy(chosen, kUntouched);
        EXPECT_EQ(c.extension ? SaveFileDialog(chosen, sizeof chosen, {"", c.extension})
                              : SaveFileDialog(chosen, sizeof chosen),
                  c.chosen != nullptr);
        EXPECT_EQ(std::string(chosen), c.chosen ? dir_ + "/" + c.chosen : kUntouched);
        const std::vector<std::string> log = lines(dir_ + "/log");
        int questions = 0;
        for (std::size_t i = 0; i < log.size(); ++i) {
            if (log[i].rfind("--question", 0) != 0)
                continue;
            ++questions;
            const std::string final = dir_ + "/" + (c.extension ? c.chosen ? c.chosen : "bare1.txt" : "rec");
            EXPECT_EQ(log[i], "--question --no-markup --title=Replace file? --text=\"" + final +
                                  "\" already exists. Do you want to replace it?");
            // Answered no, the panel shows again at that name.
            if (c.answer != 0) {
                EXPECT_EQ(log.at(i + 1).rfind("--file-selection --save --filename=" + final, 0), 0u) << log.at(i + 1);
            }
        }
        EXPECT_EQ(questions, c.questions);
        if (c.existing) {
            std::ifstream in(dir_ + "/" + c.existing);
            std::string content;
            std::getline(in, content);
            EXPECT_EQ(content, "old");  // the panel itself writes nothing
            std::remove((dir_ + "/" + c.existing).c_str());
        }
    }
}

TEST_F(FilePanelTest, KdialogIsAskedWithItsFilterAndItsYesNoQuestion)
{
    const std::string existing = dir_ + "/k.txt";
    std::ofstream(existing) << "old\n";
    writeChooser("kdialog", answeringChooser(dir_, "--warningyesno", dir_ + "/k", 1, 0));
    char chosen[256];
    ASSERT_TRUE(SaveFileDialog(chosen, sizeof chosen, {"", ".txt"}));
    EXPECT_EQ(std::string(chosen), existing);
    const std::vector<std::string> log = lines(dir_ + "/log");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "--getsavefilename . *.txt|Files ending in .txt");
    EXPECT_EQ(log[1], "--title Replace file? --warningyesno \"" + existing +
                          "\" already exists. Do you want to replace it?");
}

TEST_F(FilePanelTest, SaveOntoAFolderSaysSoAndShowsThePanelAgainAtThatName)
{
    // The name typed first gives a folder (or a link to one) once ".txt" is
    // added; the panel shown again gets another name.
    ASSERT_EQ(mkdir((dir_ + "/box.txt").c_str(), 0755), 0);
    ASSERT_EQ(symlink((dir_ + "/box.txt").c_str(), (dir_ + "/link.txt").c_str()), 0);
    const struct {
        const char* chooser;
        const char* panel;   // how the panel is asked for
        const char* notice;  // how the message is asked for, before the path
        const char* typed;
    } cases[] = {
        {"zenity", "--file-selection --save", "--error --no-markup --title=Not a file name --text=", "box"},
        {"zenity", "--file-selection --save", "--error --no-markup --title=Not a file name --text=", "link.txt"},
        {"kdialog", "--getsavefilename", "--title Not a file name --error ", "box"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.chooser) + " " + c.typed);
        std::remove((dir_ + "/log").c_str());
        // Logs its arguments; a message ends at once; the first panel
        // answers with the name typed, the next one with "other".
        writeChooser(c.chooser, "printf '%s\\n' \"$*\" >> '" + dir_ + "/log'\n"
                                "case \"$*\" in *--error*) exit 0 ;; esac\n"
                                "n=0; while IFS= read -r l; do case \"$l\" in *--error*) ;; *) n=$((n+1)) ;; esac; done < '" +
                                    dir_ + "/log'\n"
                                "if [ $n -le 1 ]; then printf '%s\\n' '" + dir_ + "/" + c.typed + "'; "
                                "else printf '%s\\n' '" + dir_ + "/other'; fi");
        char chosen[256];
        ASSERT_TRUE(SaveFileDialog(chosen, sizeof chosen, {"", ".txt"}));
        EXPECT_EQ(std::string(chosen), dir_ + "/other.txt");
        const std::string final = dir_ + "/" + (std::string(c.typed) == "box" ? "box.txt" : c.typed);
        const std::vector<std::string> log = lines(dir_ + "/log");
        ASSERT_EQ(log.size(), 3u);
        EXPECT_EQ(log[0].rfind(c.panel, 0), 0u) << log[0];
        EXPECT_EQ(log[1], c.notice + ("\"" + final + "\" is a folder. Choose a name for the file."));
        // Shown again at that name.
        EXPECT_EQ(log[2].rfind(std::string(c.panel) + (c.chooser == std::string("zenity") ? " --filename=" : " ") + final, 0),
                  0u) << log[2];
        std::remove((dir_ + "/" + c.chooser).c_str());
    }
    struct stat st;
    EXPECT_EQ(stat((dir_ + "/box.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(FilePanelTest, PanelsOpenInTheFolderGivenWithTheirTitleAndListTheExtensionsFilesFirst)
{
    // Each fake chooser answers with how it was asked: its arguments, or
    // the Tk command of its script. The save panel's answers come back
    // with ".txt" unless they end in it.
    const FilePanelOptions options{"/start dir", ".txt", "Open {x}"};
    const struct {
        const char* chooser;
        const char* body;
        const char* open;
        const char* save;
    } cases[] = {
        {"zenity", "printf '%s\\n' \"$*\"",
         "--file-selection --title=Open {x} --filename=/start dir/ --file-filter=Files ending in .txt | *.txt "
         "--file-filter=All files | *",
         "--file-selection --title=Open {x} --save --filename=/start dir/ --file-filter=Files ending in .txt | *.txt "
         "--file-filter=All files | *.txt"},
        {"kdialog", "printf '%s\\n' \"$*\"",
         "--title Open {x} --getopenfilename /start dir/ *.txt|Files ending in .txt",
         "--title Open {x} --getsavefilename /start dir/ *.txt|Files ending in .txt"},
        // Tk's open panel takes the extension from the file type listed,
        // so that a name typed under "All files" stays as it is.
        {"wish", "while IFS= read -r l; do case \"$l\" in *tk_get*) printf '%s\\n' \"$l\" ;; esac; done",
         "set f [tk_getOpenFile -title \"Open\\ \\{x\\}\" -filetypes [list [list \"Files\\ ending\\ in\\ \\.txt\" "
         "[list \"\\.txt\"]] {{All files} *}] -initialdir \"\\/start\\ dir\"]",
         "set f [tk_getSaveFile -confirmoverwrite 0 -title \"Open\\ \\{x\\}\" -defaultextension \"\\.txt\" -filetypes [list [list "
         "\"Files\\ ending\\ in\\ \\.txt\" [list \"\\.txt\"]] {{All files} *}] -initialdir \"\\/start\\ dir\"].txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chooser);
        writeChooser(c.chooser, c.body);
        char chosen[512];
        ASSERT_TRUE(OpenFileDialog(chosen, sizeof chosen, options));
        EXPECT_STREQ(chosen, c.open);
        ASSERT_TRUE(SaveFileDialog(chosen, sizeof chosen, options));
        EXPECT_STREQ(chosen, c.save);
        std::remove((dir_ + "/" + c.chooser).c_str());
    }
}

TEST_F(FilePanelTest, PanelsOpenInTheFolderOfTheLastChoice)
{
    // One remembered folder shared by an open and a save panel, through a
    // run of panels: the fake zenity logs its arguments and answers with
    // the line in "answer", or cancels when there is none.
    const std::string start = dir_ + "/start";
    const std::string odd = dir_ + "/-b 'q\" {x}";  // dash, quotes, Tcl syntax
    const std::string gone = dir_ + "/gone";
    for (const std::string& folder : {start, odd, gone})
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    writeChooser("zenity", "printf '%s\\n' \"$*\" > '" + dir_ + "/log'\n"
                           "IFS= read -r a < '" + dir_ + "/answer' || exit 1\n"
                           "printf '%s\\n' \"$a\"");
    std::string lastFolder;
    const FilePanelOptions options{start, ".cyn", "Open Library", &lastFolder};
    const struct {
        const char* name;
        bool removeFirst;        // the remembered folder is removed first
        bool save;
        std::string answer;      // "" cancels
        std::string opensAt;     // the folder the panel was asked to open in
        std::string remembered;  // the remembered folder afterwards
    } steps[] = {
        {"first: the folder given", false, false, odd + "/lib.cyn", start, odd},
        {"cancel keeps it", false, false, "", odd, odd},
        {"save: the same folder", false, true, gone + "/out", odd, gone},
        {"the folder removed: the one given", true, false, "", start, gone},
        {"a relative answer is not remembered", false, false, "rel/q.cyn", start, gone},
        {"chosen again", false, false, start + "/q.cyn", start, start},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.removeFirst) {
            ASSERT_EQ(rmdir(lastFolder.c_str()), 0);
        }
        std::ofstream(dir_ + "/answer", std::ios::trunc) << (step.answer.empty() ? "" : step.answer + "\n");
        char chosen[512];
        std::strcpy(chosen, kUntouched);
        const bool ok = step.save ? SaveFileDialog(chosen, sizeof chosen, options)
                                  : OpenFileDialog(chosen, sizeof chosen, options);
        EXPECT_EQ(ok, !step.answer.empty());
        EXPECT_EQ(std::string(chosen), ok ? step.answer + (step.save ? ".cyn" : "") : kUntouched);
        const std::vector<std::string> log = lines(dir_ + "/log");
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].find(" --filename=" + step.opensAt + "/ "), std::string::npos) << log[0];
        EXPECT_EQ(lastFolder, step.remembered);
    }
}

TEST_F(FilePanelTest, KdialogTakesARelativeFolderWithADashAsAFolder)
{
    writeChooser("kdialog", "printf '%s\\n' \"$*\"");
    char chosen[128];
    ASSERT_TRUE(OpenFileDialog(chosen, sizeof chosen, {"-x", ""}));
    EXPECT_STREQ(chosen, "--getopenfilename ./-x/");
}

TEST_F(FilePanelTest, AFolderTooLongForTheChooserIsSaidAndNotWaitedOn)
{
    // Longer than one argument may be (zenity) and than a pipe holds
    // (wish's script): refused with one line, no panel, nothing chosen.
    const std::string folder = "/" + std::string(200000, 'd');
    for (const char* chooser : {"zenity", "wish"}) {
        SCOPED_TRACE(chooser);
        writeChooser(chooser, markRun() + "printf '/x\\n'");
        ::testing::internal::CaptureStderr();
        const bool chosen = OpenFileDialog(buffer_, sizeof buffer_, {folder, ".cyn"});
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(chosen);
        EXPECT_STREQ(buffer_, kUntouched);
        EXPECT_FALSE(ran());
        EXPECT_EQ(err.rfind(std::string("file panel: cannot "), 0), 0u) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        std::remove((dir_ + "/" + chooser).c_str());
    }
}

TEST_F(FilePanelTest, TheExtensionMustFitTheBufferToo)
{
    // "/tmp/ab" fits a buffer of 8; "/tmp/ab.txt" does not.
    writeChooser("zenity", "printf '/tmp/ab\\n'");
    EXPECT_NE(stderrOf([&] { EXPECT_FALSE(SaveFileDialog(buffer_, 8, {"", ".txt"})); }).find("too long"),
              std::string::npos);
    EXPECT_STREQ(buffer_, kUntouched);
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
