// Start-up: the loader functions through which the application reaches the
// brush engine, and the report of data files that are not there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "AppCore.h"
#include "TuftixLoader.h"
#include "findfile.h"

namespace {

// The loader is expected to succeed on every run; the factories it exposes then give the untitled
// library, refuse brush types other than 1 and 2, and accept null in both destroy calls.
TEST(TuftixLoader, LoadsAlwaysAndHandsOnToTheEngineFactories)
{
    ASSERT_TRUE(LoadLibTuftix());
    tuftix_0000000110000::IBrushLibrary* library = createNewIBrushLibrary();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->getLibraryID(), "01_UntitledLibrary");
    EXPECT_EQ(library->getLibraryName(), "UntitledLibrary");
    // Types 0, 3 and -1 fall outside the accepted pair, so each must come back null.
    for (int type : {0, 3, -1})
        EXPECT_EQ(createNewIBrush(type), nullptr) << "type " << type;
    tuftix_0000000110000::IBrush* one = createNewIBrush(1);
    tuftix_0000000110000::IBrush* two = createNewIBrush(2);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    // Types 1 and 2 both give the same bristle brush, so their labels match.
    EXPECT_STREQ(one->getLabel(), two->getLabel());
    EXPECT_STRNE(one->getLabel(), "IBrush");  // the bristle brush, not the interface
    destroyIBrush(one);
    destroyIBrush(two);
    // Destroying null must do nothing, for a brush as for a library.
    destroyIBrush(nullptr);
    destroyIBrushLibrary(library);
    destroyIBrushLibrary(nullptr);
    // Unloading comes last, after every object made through the loader has been destroyed.
    UnloadLibTuftix();
}

// Runs in a scratch working directory that holds `files`.
class DataFiles : public ::testing::Test {
protected:
    // Remembers the old working directory for TearDown, then moves into a fresh empty folder from
    // mkdtemp, which rewrites the X's of tmpl in place, so no data file is found until a test
    // creates it.
    void SetUp() override
    {
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        back_ = here;
        char tmpl[] = "/tmp/qm_startup_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override
    {
        // Leaves the folder before removing it; the path is single-quoted for the shell.
        ASSERT_EQ(chdir(back_.c_str()), 0);
        ASSERT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0);
    }
    static void touch(const char* name)
    {
        // An empty file is enough: once both names are touched the report is silent.
        std::FILE* f = std::fopen(name, "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    static std::string report(bool& all)
    {
        // Captures what reportMissingDataFiles writes to standard error and hands back its result
        // through all.
        testing::internal::CaptureStderr();
        all = AppCore::reportMissingDataFiles();
        return testing::internal::GetCapturedStderr();
    }
    std::string back_, dir_;
};

TEST_F(DataFiles, EachMissingFileIsNamedWithTheFoldersSearched)
{
    bool all = true;
    const std::string err = report(all);
    EXPECT_FALSE(all);
    EXPECT_EQ(err, "data file \"English1.cyn\" was not found in " + dir_ +
                       " (the working directory), so the example library is empty, and synthesis leaves "
                       "strokes as drawn\n"
                       "data file \"BristleBrushCollection_QR7.tfxset\" was not found in " + dir_ +
                       " (the working directory), so strokes are painted with a square stamp instead of the "
                       "bristle brush\n");

    // With one file present, only the other file's line remains.
    touch("English1.cyn");
    const std::string one = report(all);
    EXPECT_FALSE(all);
    EXPECT_EQ(one.find("English1.cyn"), std::string::npos) << one;
    EXPECT_NE(one.find("\"BristleBrushCollection_QR7.tfxset\" was not found"), std::string::npos) << one;

    touch("BristleBrushCollection_QR7.tfxset");
    EXPECT_EQ(report(all), "");
    EXPECT_TRUE(all);
}

// A data file that the system cannot look up is named with its reason, not
// as a file that is not there.
TEST_F(DataFiles, AFileThatCannotBeLookedUpIsNamedWithTheSystemsReason)
{
    // A link to itself fails lookup with too many levels of links, and a link through a regular
    // file fails with not a directory; each reason is printed after the folder.
    ASSERT_EQ(symlink("English1.cyn", "English1.cyn"), 0);
    touch("plain");
    ASSERT_EQ(symlink("plain/collection.tfxset", "BristleBrushCollection_QR7.tfxset"), 0);
    bool all = true;
    EXPECT_EQ(report(all), "data file \"English1.cyn\" cannot be looked up in " + dir_ +
                               " (the working directory): Too many levels of symbolic links, so the example library is "
                               "empty, and synthesis leaves strokes as drawn\n"
                               "data file \"BristleBrushCollection_QR7.tfxset\" cannot be looked up in " + dir_ +
                               " (the working directory): Not a directory, so strokes are painted with a square stamp "
                               "instead of the bristle brush\n");
    EXPECT_FALSE(all);
}

}  // namespace
