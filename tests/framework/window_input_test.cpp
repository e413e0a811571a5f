/*
 * Tests the window layer's helpers and how it behaves when no window is open. The helpers covered
 * are the GLFW key table, the key and character filters that drop repeats, the wheel accumulator's
 * rounding, and the resource folder's path and entry. The last two tests check that, without a
 * window, the setters and queries do nothing and openWindow fails with a return of 0 instead of
 * stopping the program. Each filter and accumulator test builds its own object, so their order
 * does not matter.
 */
#include "framework/framework_glfw.h"
#include "framework/resource_folder.h"
#include "framework/window_input.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

TEST(KeyTable, MapsGlfwCodesToLayerCodes)
{
    struct Case {
        int glfw;
        int layer;
    };
    // Printable keys keep their GLFW value (space 32, 'A' 65). The special keys are renumbered
    // into one run from 257 (Escape) to 325 (Menu); for example, the keypad digits take 302 to
    // 311. Keys the table has no code for map to -1.
    const Case cases[] = {
        {GLFW_KEY_SPACE, 32},
        {GLFW_KEY_APOSTROPHE, 39},
        {GLFW_KEY_0, 48},
        {GLFW_KEY_A, 65},
        {GLFW_KEY_X, 88},
        {GLFW_KEY_GRAVE_ACCENT, 96},
        {GLFW_KEY_ESCAPE, 257},
        {GLFW_KEY_F1, 258},
        {GLFW_KEY_F25, 282},
        {GLFW_KEY_UP, 283},
        {GLFW_KEY_DOWN, 284},
        {GLFW_KEY_LEFT, 285},
        {GLFW_KEY_RIGHT, 286},
        {GLFW_KEY_LEFT_SHIFT, 287},
        {GLFW_KEY_RIGHT_SHIFT, 288},
        {GLFW_KEY_LEFT_CONTROL, 289},
        {GLFW_KEY_RIGHT_CONTROL, 290},
        {GLFW_KEY_LEFT_ALT, 291},
        {GLFW_KEY_RIGHT_ALT, 292},
        {GLFW_KEY_TAB, 293},
        {GLFW_KEY_ENTER, 294},
        {GLFW_KEY_BACKSPACE, 295},
        {GLFW_KEY_INSERT, 296},
        {GLFW_KEY_DELETE, 297},
        {GLFW_KEY_PAGE_UP, 298},
        {GLFW_KEY_PAGE_DOWN, 299},
        {GLFW_KEY_HOME, 300},
        {GLFW_KEY_END, 301},
        {GLFW_KEY_KP_0, 302},
        {GLFW_KEY_KP_9, 311},
        {GLFW_KEY_KP_DIVIDE, 312},
        {GLFW_KEY_KP_MULTIPLY, 313},
        {GLFW_KEY_KP_SUBTRACT, 314},
        {GLFW_KEY_KP_ADD, 315},
        {GLFW_KEY_KP_DECIMAL, 316},
        {GLFW_KEY_KP_EQUAL, 317},
        {GLFW_KEY_KP_ENTER, 318},
        {GLFW_KEY_NUM_LOCK, 319},
        {GLFW_KEY_CAPS_LOCK, 320},
        {GLFW_KEY_SCROLL_LOCK, 321},
        {GLFW_KEY_PAUSE, 322},
        {GLFW_KEY_LEFT_SUPER, 323},
        {GLFW_KEY_RIGHT_SUPER, 324},
        {GLFW_KEY_MENU, 325},
        // Keys without a code.
        {GLFW_KEY_UNKNOWN, -1},
        {GLFW_KEY_PRINT_SCREEN, -1},
        {GLFW_KEY_WORLD_1, -1},
        {GLFW_KEY_WORLD_2, -1},
    };
    // The GLFW code in the message shows which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(qmw::keyFromGlfw(c.glfw), c.layer) << "GLFW key " << c.glfw;
}

TEST(KeyFilter, ReportsOnePressAndOneReleasePerKeystroke)
{
    qmw::KeyFilter f;
    // The filter keeps a down flag per key and accepts only a change of that flag. A press of a
    // key already down and a release of a key already up both return false.
    EXPECT_FALSE(f.accept(88, qmw::Release));  // release of a key not down
    EXPECT_TRUE(f.accept(88, qmw::Press));
    EXPECT_FALSE(f.accept(88, qmw::Press));  // auto-repeat
    EXPECT_TRUE(f.isDown(88));
    EXPECT_TRUE(f.accept(88, qmw::Release));
    EXPECT_FALSE(f.accept(88, qmw::Release));
    EXPECT_FALSE(f.isDown(88));
}

TEST(KeyFilter, DropsCodesOutsideTheTableAndResets)
{
    qmw::KeyFilter f;
    // Only codes from 0 to KeyLast inclusive are kept, so the -1 that keyFromGlfw returns for
    // unmapped keys is dropped here.
    EXPECT_FALSE(f.accept(-1, qmw::Press));
    EXPECT_FALSE(f.accept(qmw::KeyLast + 1, qmw::Press));
    EXPECT_TRUE(f.accept(qmw::KeyLast, qmw::Press));
    EXPECT_TRUE(f.accept(0, qmw::Press));
    // reset clears every down flag, so a later release of a key pressed before the reset is not
    // accepted.
    f.reset();
    EXPECT_FALSE(f.isDown(qmw::KeyLast));
    EXPECT_FALSE(f.accept(0, qmw::Release));
}

TEST(CharFilter, PrintableRangesAndRepeats)
{
    qmw::CharFilter f;
    // The boundary cases refuse 31, 127 and 159 and accept 160, so control characters, DEL and the
    // codes up to 159 are dropped.
    EXPECT_FALSE(f.accept(31));
    EXPECT_FALSE(f.accept(127));
    EXPECT_FALSE(f.accept(159));
    EXPECT_TRUE(f.accept(160));
    EXPECT_TRUE(f.accept('a'));
    // A character equal to the last one accepted counts as a repeat until keyReleased forgets it.
    // A different character, such as '~' after 'a', is accepted at once.
    EXPECT_FALSE(f.accept('a'));  // held key repeating
    f.keyReleased();
    EXPECT_TRUE(f.accept('a'));  // typed again
    EXPECT_TRUE(f.accept('~'));
}

TEST(Wheel, RoundsTheAccumulatedValueToNearestEven)
{
    struct Case {
        double delta;
        int position;
    };
    // Steps applied in order to one accumulator (binary-exact values).
    const Case steps[] = {
        {0.25, 0},
        {0.25, 0},   // 0.5: tie to even
        {1.0, 2},    // 1.5: tie to even
        {1.0, 2},    // 2.5: tie to even
        {0.25, 3},   // 2.75
        {-5.25, -2}, // -2.5
        {NAN, -2},   // ignored
        {INFINITY, -2},
    };
    qmw::WheelAccumulator w;
    EXPECT_EQ(w.position(), 0);
    for (const Case& s : steps)
        EXPECT_EQ(w.scroll(s.delta), s.position) << "after " << s.delta;
    // resetPosition only zeroes what position() reports. The next scroll(0.0) rounds the kept sum
    // of -2.5 back to -2.
    w.resetPosition();
    EXPECT_EQ(w.position(), 0);
    EXPECT_EQ(w.scroll(0.0), -2);  // the sum itself is never reset
}

TEST(Wheel, SmallStepsAddUp)
{
    qmw::WheelAccumulator w;
    // 0.4 + 0.4 = 0.8, which rounds to 1.
    EXPECT_EQ(w.scroll(0.4), 0);
    EXPECT_EQ(w.scroll(0.4), 1);
}

TEST(ResourceFolder, IsShareQuillmateBesideTheExecutablesFolder)
{
    // "/../share/quillmate" is appended to the executable's folder, with no normalising. A path
    // without a slash gives "".
    EXPECT_EQ(qmw::resourceFolderFor("/opt/qm/bin/quillmate"), "/opt/qm/bin/../share/quillmate");
    EXPECT_EQ(qmw::resourceFolderFor("/quillmate"), "/../share/quillmate");
    EXPECT_EQ(qmw::resourceFolderFor("quillmate"), "");
    EXPECT_EQ(qmw::resourceFolderFor(""), "");
    std::string self = qmw::executablePath();
    EXPECT_NE(self.find("framework_tests"), std::string::npos) << self;
}

TEST(ResourceFolder, EntersOnlyAReadableDirectory)
{
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    // mkdtemp fills in the X's in place, so tmpl then holds the created folder's path.
    char tmpl[] = "/tmp/qm_resources_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string root = tmpl;
    std::string file = root + "/file";
    std::string locked = root + "/locked";
    ASSERT_EQ(std::system(("touch '" + file + "'").c_str()), 0);
    // A folder with mode 0 cannot be entered by anyone but root.
    ASSERT_EQ(mkdir(locked.c_str(), 0), 0);

    EXPECT_FALSE(qmw::enterFolderIfReadable(""));
    EXPECT_FALSE(qmw::enterFolderIfReadable(root + "/missing"));
    EXPECT_FALSE(qmw::enterFolderIfReadable(file));
    if (geteuid() != 0) {  // root may enter anything
        EXPECT_FALSE(qmw::enterFolderIfReadable(locked));
    }
    // None of the refused entries may change the working folder.
    char now[4096];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_STREQ(now, before);

    EXPECT_TRUE(qmw::enterFolderIfReadable(root));
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_EQ(std::string(now), root);

    // The old working folder is restored before the tree is removed, so the tests that follow run
    // where they started.
    ASSERT_EQ(chdir(before), 0);
    ASSERT_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0);
}

// Each callback only counts its calls, so any nonzero gCalls means a setter registered a callback
// or called it.
int gCalls = 0;
void countSize(int, int, void*) { ++gCalls; }
void countPos(int, int, float, float, float, float, void*) { ++gCalls; }
void countWheel(int, void*) { ++gCalls; }
void countTablet(int, int, void*) { ++gCalls; }

TEST(WindowLayer, DoesNothingWithoutAWindow)
{
    // No init and no window: setters neither register nor call back, polling
    // and swapping return, and getTablet leaves its outputs alone.
    EXPECT_EQ(qmw::openWindow(640, 480, 8, 8, 8, 8, 8, 0, qmw::Windowed), 0);
    gCalls = 0;
    qmw::setUserData(&gCalls);
    qmw::setWindowSizeCallback(countSize);
    qmw::setMousePosCallback(countPos);
    qmw::setMouseWheelCallback(countWheel);
    qmw::setTabletCallback(countTablet);
    qmw::setWindowTitle("x");
    qmw::enable(qmw::MouseCursor);
    qmw::disable(qmw::MouseCursor);
    qmw::pollEvents();
    qmw::swapBuffers();
    EXPECT_EQ(gCalls, 0);
    float p = 7, tx = 7, ty = 7, r = 7;
    qmw::getTablet(&p, &tx, &ty, &r);
    // Null outputs must be accepted without being written through.
    qmw::getTablet(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(p, 7);
    EXPECT_EQ(tx, 7);
    EXPECT_EQ(ty, 7);
    EXPECT_EQ(r, 7);
}

TEST(WindowLayerDeathTest, OpensNothingWithoutADisplay)
{
    // Without a display the platform refuses the window, and openWindow
    // says so by returning 0 rather than stopping the program. Each case runs
    // in a child process: init and the missing display are for good.
    for (int mode : {qmw::Windowed, qmw::Fullscreen, 0x10003}) {
        // The child exits with 0 only when init and openWindow both return 0. The empty pattern
        // accepts any output on standard error.
        EXPECT_EXIT(
            {
                unsetenv("DISPLAY");
                int reached = qmw::init();
                int opened = qmw::openWindow(1249, 1024, 8, 8, 8, 8, 8, 0, mode);
                std::exit(reached == 0 && opened == 0 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << "mode " << std::hex << mode;
    }
}

}  // namespace
