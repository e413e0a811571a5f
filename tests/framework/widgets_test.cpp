// Widgets: what each reports, and when, under input spread over frames.
#include "ui_harness.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using gui::Point;
using gui::Rect;
using test::centre;
using test::UiHarness;

// ---------------------------------------------------------------- buttons

struct ButtonTest : ::testing::Test {
    UiHarness h;
    // A zero-size rectangle leaves the size to the painter, so SetUp runs a frame to learn the
    // drawn rectangle and its centre.
    Rect at{20, 300, 0, 0};
    Rect rect;
    Point c;

    // A null state makes doButton a plain push button; a pointer turns it into a toggle whose flag
    // it flips.
    bool frame(bool* state = nullptr)
    {
        return h.frame([&] { return h.ui.doButton(at, "OK", state); });
    }
    void SetUp() override
    {
        frame();
        rect = h.painter.last("drawButton").rect;
        c = centre(rect);
    }
};

// The painter draws "OK" at 26 x 22 from the given corner. A press and release before one frame is
// still a click, reported in that frame only; the next frame reports nothing.
TEST_F(ButtonTest, ClickBetweenFramesFiresOnceInTheNextFrame)
{
    EXPECT_EQ(rect, Rect(20, 300, 26, 22));
    h.click(c.x, c.y);
    EXPECT_TRUE(frame());
    EXPECT_FALSE(frame());
}

// The press frame reports nothing but draws the button down; the click is reported in the frame
// that sees the release, after which it is drawn up.
TEST_F(ButtonTest, ClickAcrossFramesFiresInTheFrameOfTheRelease)
{
    h.press(c.x, c.y);
    EXPECT_FALSE(frame());
    EXPECT_TRUE(h.painter.last("drawButton").on);  // drawn down while held
    EXPECT_FALSE(frame());
    h.release(c.x, c.y);
    EXPECT_TRUE(frame());
    EXPECT_FALSE(frame());
    EXPECT_FALSE(h.painter.last("drawButton").on);
}

// Moving off while held keeps the focus but draws the button up, and a release away from it is no
// click.
TEST_F(ButtonTest, DraggingOffBeforeTheReleaseCancels)
{
    h.press(c.x, c.y);
    EXPECT_FALSE(frame());
    h.move(c.x + 100, c.y);
    EXPECT_FALSE(frame());
    EXPECT_FALSE(h.painter.last("drawButton").on);
    EXPECT_TRUE(h.painter.last("drawButton").focus);
    h.release(c.x + 100, c.y);
    EXPECT_FALSE(frame());
}

// A press that started elsewhere gives no focus, so the cursor over the button shows only hover
// and its release is no click.
TEST_F(ButtonTest, PressElsewhereDraggedOntoItShowsHoverButDoesNotFire)
{
    h.press(c.x + 100, c.y);
    EXPECT_FALSE(frame());
    h.move(c.x, c.y);
    EXPECT_FALSE(frame());
    EXPECT_TRUE(h.painter.last("drawButton").hover);
    EXPECT_FALSE(h.painter.last("drawButton").focus);
    h.release(c.x, c.y);
    EXPECT_FALSE(frame());
}

// The flag stays false through the press frame and turns true only in the frame that reports the
// click; later frames leave it on and draw the button down.
TEST_F(ButtonTest, ToggleButtonFlipsItsStateOnlyWhenClicked)
{
    bool on = false;
    h.press(c.x, c.y);
    EXPECT_FALSE(frame(&on));
    EXPECT_FALSE(on);
    h.release(c.x, c.y);
    EXPECT_TRUE(frame(&on));
    EXPECT_TRUE(on);
    EXPECT_FALSE(frame(&on));
    EXPECT_TRUE(on);
    EXPECT_TRUE(h.painter.last("drawButton").on);  // a toggle is drawn down while on
}

// While the press holds the focus on "OK", the other button shows no hover even under the cursor;
// the release frame still reports nothing, and hover comes back only in the frame after it.
TEST_F(ButtonTest, OtherWidgetsShowNoHoverWhileOneHoldsTheFocus)
{
    Rect second(100, 300, 0, 0);
    auto two = [&] {
        bool a = h.ui.doButton(at, "OK");
        bool b = h.ui.doButton(second, "Other");
        return a || b;
    };
    h.press(c.x, c.y);
    EXPECT_FALSE(h.frame(two));
    Point other = centre(h.painter.all("drawButton")[1].rect);
    h.move(other.x, other.y);
    EXPECT_FALSE(h.frame(two));
    EXPECT_FALSE(h.painter.all("drawButton")[1].hover);
    h.release(other.x, other.y);
    EXPECT_FALSE(h.frame(two));
    h.frame(two);  // after the release everything hovers again
    EXPECT_TRUE(h.painter.all("drawButton")[1].hover);
}

// The flag flips in the same frame that returns true and not in the press frame; the box is then
// drawn checked.
TEST(CheckButtonTest, FlagIsToggledOnlyInTheFrameThatReportsTheClick)
{
    UiHarness h;
    bool checked = false;
    auto check = [&] { return h.ui.doCheckButton(Rect(10, 10, 0, 0), "Animate", &checked); };
    h.frame(check);
    Point c = centre(h.painter.last("drawCheckButton").rect);
    h.press(c.x, c.y);
    EXPECT_FALSE(h.frame(check));
    EXPECT_FALSE(checked);
    h.release(c.x, c.y);
    EXPECT_TRUE(h.frame(check));
    EXPECT_TRUE(checked);
    EXPECT_FALSE(h.frame(check));
    EXPECT_TRUE(checked);
    EXPECT_TRUE(h.painter.last("drawCheckButton").on);
    // Without a flag the box reports the click and is drawn unchecked.
    auto bare = [&] { return h.ui.doCheckButton(Rect(10, 10, 0, 0), "Animate", nullptr); };
    h.click(c.x, c.y);
    EXPECT_TRUE(h.frame(bare));
    EXPECT_FALSE(h.painter.last("drawCheckButton").on);
}

// The radio whose reference equals the selection is drawn on; a click writes its reference and
// reports true, even when that reference is already selected.
TEST(RadioButtonTest, ClickSelectsItsReference)
{
    UiHarness h;
    int selected = 1;
    auto radios = [&] {
        bool a = h.ui.doRadioButton(1, Rect(10, 10, 0, 0), "one", &selected);
        bool b = h.ui.doRadioButton(2, Rect(10, 40, 0, 0), "two", &selected);
        return a || b;
    };
    h.frame(radios);
    EXPECT_TRUE(h.painter.all("drawRadioButton")[0].on);
    Point two = centre(h.painter.all("drawRadioButton")[1].rect);
    h.click(two.x, two.y);
    EXPECT_TRUE(h.frame(radios));
    EXPECT_EQ(selected, 2);
    h.click(two.x, two.y);  // clicking the selected one still reports it
    EXPECT_TRUE(h.frame(radios));
    EXPECT_EQ(selected, 2);
}

// -------------------------------------------------------------- combo box

struct ComboTest : ::testing::Test {
    UiHarness h;
    char const* options[3] = {"one", "two", "three"};
    int selected = 0;
    int count = 3;
    char const** items = options;
    bool buttonFired = false;
    Point box;

    // The combo box with a button drawn after it, lying under its open list.
    bool frame()
    {
        return h.frame([&] {
            bool picked = h.ui.doComboBox(Rect(20, 300, 0, 0), count, items, &selected);
            buttonFired = h.ui.doButton(Rect(20, 250, 0, 0), "under");
            return picked;
        });
    }
    // The list counts as open when the painter recorded a drawComboOptions call.
    bool isOpen() const { return h.painter.has("drawComboOptions"); }
    // Item i is counted from the top; itemCentre takes the list's rectangle, the item rectangle in
    // it and the item count from the recorded call.
    Point item(int i) const
    {
        test::Call list = h.painter.last("drawComboOptions");
        return test::itemCentre(list.rect, list.inner, list.count, i);
    }
    void SetUp() override
    {
        frame();
        box = centre(h.painter.last("drawComboBox").rect);
    }
    // Opens the list with a click on the box (press and release in two frames).
    void openByClick()
    {
        h.press(box.x, box.y);
        frame();
        h.release(box.x, box.y);
        EXPECT_FALSE(frame());
        EXPECT_FALSE(frame());
        ASSERT_TRUE(isOpen());
    }
};

// A press alone opens the list, hung below the box at y = 300 - 63 = 237 and 63 high; dragging to
// item 2 hovers it, the release picks it and reports true, and the next frame closes the list and
// shows "three".
TEST_F(ComboTest, PicksByPressDragRelease)
{
    EXPECT_FALSE(isOpen());
    h.press(box.x, box.y);
    EXPECT_FALSE(frame());
    ASSERT_TRUE(isOpen());
    EXPECT_EQ(h.painter.last("drawComboOptions").rect, Rect(20, 300 - 63, 44, 63));
    Point two = item(2);
    h.move(two.x, two.y);
    EXPECT_FALSE(frame());
    EXPECT_EQ(h.painter.last("drawComboOptions").hovered, 2);
    h.release(two.x, two.y);
    EXPECT_TRUE(frame());
    EXPECT_EQ(selected, 2);
    EXPECT_FALSE(frame());
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(h.painter.last("drawComboBox").text, "three");
}

// With the list open, a press and then a release on item 1, which lies over the button, pick the
// item in the release frame; the button fires in neither frame.
TEST_F(ComboTest, PicksByTwoClicksWithoutClickingWhatLiesUnderTheList)
{
    openByClick();
    Point one = item(1);  // over the button drawn after the combo box
    h.press(one.x, one.y);
    EXPECT_FALSE(frame());
    EXPECT_TRUE(isOpen());
    h.release(one.x, one.y);
    EXPECT_TRUE(frame());
    EXPECT_EQ(selected, 1);
    EXPECT_FALSE(buttonFired);
    EXPECT_FALSE(frame());
    EXPECT_FALSE(isOpen());
    EXPECT_FALSE(buttonFired);
}

// Even a press and release on the item that arrive between two frames pick only the item.
TEST_F(ComboTest, QuickClickOnAnItemBetweenFramesPicksOnlyTheItem)
{
    openByClick();
    Point one = item(1);
    h.click(one.x, one.y);
    EXPECT_TRUE(frame());
    EXPECT_EQ(selected, 1);
    EXPECT_FALSE(buttonFired);
}

// A press and release away from both box and list close the list and keep the selection at 0.
TEST_F(ComboTest, ClickBesideClosesWithoutPicking)
{
    openByClick();
    h.press(250, 100);
    EXPECT_FALSE(frame());
    h.release(250, 100);
    EXPECT_FALSE(frame());
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(selected, 0);
}

// A second click on the box closes the open list without picking.
TEST_F(ComboTest, SecondClickOnTheBoxCloses)
{
    openByClick();
    h.press(box.x, box.y);
    EXPECT_FALSE(frame());
    h.release(box.x, box.y);
    EXPECT_FALSE(frame());
    EXPECT_FALSE(frame());
    EXPECT_FALSE(isOpen());
}

// Picking the item that is already selected still reports true.
TEST_F(ComboTest, PickingTheSelectedItemAgainReportsIt)
{
    selected = 2;
    h.press(box.x, box.y);
    frame();
    Point two = item(2);
    h.move(two.x, two.y);
    frame();
    h.release(two.x, two.y);
    EXPECT_TRUE(frame());
    EXPECT_EQ(selected, 2);
}

// Selections 3 and 5 lie past the three options and -1 and -7 below them: the box and its list
// draw them as no selection (-1), yet the caller's value stays as set until a pick writes 0.
TEST_F(ComboTest, SelectionOutsideTheOptionsIsNeverUsedAsAnIndex)
{
    for (int outside : {3, 5, -1, -7}) {
        selected = outside;
        EXPECT_FALSE(frame());
        EXPECT_EQ(h.painter.last("drawComboBox").selected, -1);
        EXPECT_EQ(selected, outside);  // the caller's value is kept until a pick
    }
    openByClick();
    EXPECT_EQ(h.painter.last("drawComboOptions").selected, -1);
    Point zero = item(0);
    h.click(zero.x, zero.y);
    EXPECT_TRUE(frame());
    EXPECT_EQ(selected, 0);
}

// A count of 0, a negative count, or null options with a count of 3 all give an empty list: drawn
// with count 0, nothing hovered 20 pixels below the box centre, and the release picks nothing.
TEST_F(ComboTest, WithoutOptionsNothingCanBePicked)
{
    for (int n : {0, -2, 3}) {
        count = n;
        items = n == 3 ? nullptr : options;  // null options count as none
        h.press(box.x, box.y);
        frame();
        h.move(box.x, box.y - 20);
        EXPECT_FALSE(frame());
        EXPECT_EQ(h.painter.last("drawComboOptions").count, 0);
        EXPECT_EQ(h.painter.last("drawComboOptions").hovered, -1);
        h.release(box.x, box.y - 20);
        EXPECT_FALSE(frame());
        EXPECT_EQ(selected, 0);
    }
}

// ----------------------------------------------------------------- slider

struct SliderTest : ::testing::Test {
    UiHarness h;
    float value = 0.5f;
    float min = 0.0f, max = 1.0f;
    // Width 0 lets the painter size the slider at 106, whose track is 90 of those pixels.
    int width = 0;  // 0: the painter's 106, a track of 90

    bool frame()
    {
        return h.frame([&] { return h.ui.doHorizontalSlider(Rect(10, 50, width, 0), min, max, &value); });
    }
    test::Call drawn() const { return h.painter.last("drawHorizontalSlider"); }
};

// Value 0.5 on the 90-pixel track puts the thumb at x 45, its centre at 45 + 8; a press one pixel
// right of that centre moves the thumb to 46 and writes 46 / 90 of the 0..1 range, about 0.511.
TEST_F(SliderTest, PressOnePixelRightOfTheThumbCentreOnANinetyPixelTrack)
{
    frame();
    ASSERT_EQ(drawn().inner.x, 45);
    ASSERT_EQ(drawn().inner.w, 16);
    h.press(10 + 45 + 8 + 1, 61);
    EXPECT_TRUE(frame());
    EXPECT_EQ(value, 0.0f + 1.0f * 46.0f / 90.0f);
    EXPECT_EQ(drawn().inner.x, 46);
}

// On a 200-pixel track one pixel is 0.005 of the range, under the hundredth that must change
// before a value is written, so the call reports false and the value stays 0.5, though the thumb
// is drawn at 101.
TEST_F(SliderTest, StepsBelowAHundredthOfTheRangeAreNotWritten)
{
    width = 216;  // a track of 200
    frame();
    ASSERT_EQ(drawn().inner.x, 100);
    h.press(10 + 100 + 8 + 1, 61);
    EXPECT_FALSE(frame());
    EXPECT_EQ(value, 0.5f);
    EXPECT_EQ(drawn().inner.x, 101);  // the thumb still follows the pointer
}

// Value 2 in -2..6 is halfway, so the thumb sits at 45 and a press on its centre writes nothing;
// dragging far past either end clamps to 6 or to -2, each reported only in the frame it changes.
TEST_F(SliderTest, DraggingFarPastTheEndSetsTheMaximumOnce)
{
    min = -2.0f;
    max = 6.0f;
    value = 2.0f;
    frame();
    h.press(10 + 45 + 8, 61);
    EXPECT_FALSE(frame());
    h.move(1000, 61);
    EXPECT_TRUE(frame());
    EXPECT_EQ(value, 6.0f);
    EXPECT_FALSE(frame());
    h.move(-1000, 200);
    EXPECT_TRUE(frame());
    EXPECT_EQ(value, -2.0f);
    h.release(-1000, 200);
    EXPECT_FALSE(frame());
}

// The cases: an empty range, a reversed one, a NaN at either end, a 16-pixel slider whose track is
// then 0, and -FLT_MAX..FLT_MAX, whose width overflows float to infinity; none writes the value,
// and the drawn fraction stays within 0..1.
TEST_F(SliderTest, WithoutARangeOrATrackNothingIsWritten)
{
    float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float min, max;
        int width;
    } cases[] = {{1, 1, 0}, {2, 1, 0}, {nan, 1, 0}, {0, nan, 0}, {0, 1, 16}, {-FLT_MAX, FLT_MAX, 0}};
    for (Case const& c : cases) {
        UiHarness fresh;
        value = 0.5f;
        auto slider = [&] { return fresh.ui.doHorizontalSlider(Rect(10, 50, c.width, 0), c.min, c.max, &value); };
        fresh.press(30, 61);
        EXPECT_FALSE(fresh.frame(slider)) << c.min << " " << c.max << " " << c.width;
        fresh.move(80, 61);
        EXPECT_FALSE(fresh.frame(slider));
        EXPECT_EQ(value, 0.5f);
        float f = fresh.painter.last("drawHorizontalSlider").fraction;
        EXPECT_TRUE(f >= 0.0f && f <= 1.0f);
    }
}

// A NaN value is drawn at fraction 0 with the thumb at 0, and the first press replaces it with 46
// / 90.
TEST_F(SliderTest, NotANumberValueIsDrawnAtTheStartAndReplacedWhenDragged)
{
    value = std::numeric_limits<float>::quiet_NaN();
    frame();
    EXPECT_EQ(drawn().fraction, 0.0f);
    EXPECT_EQ(drawn().inner.x, 0);
    h.press(10 + 45 + 8 + 1, 61);
    EXPECT_TRUE(frame());
    EXPECT_EQ(value, 46.0f / 90.0f);
}

// -------------------------------------------------------------- line edit

struct LineEditTest : ::testing::Test {
    UiHarness h;
    char text[16] = "hello";
    int maxLength = 10;
    // -1 lets the test see that the edit wrote the length back.
    int length = -1;
    Rect rect;

    bool frame()
    {
        return h.frame([&] { return h.ui.doLineEdit(Rect(10, 100, 0, 0), text, maxLength, &length); });
    }
    test::Call drawn() const { return h.painter.last("drawLineEdit"); }
    void SetUp() override
    {
        frame();
        rect = drawn().rect;
    }
    // Clicks inside the edit at x pixels from its text's origin.
    void clickAt(int x)
    {
        int y = rect.y + rect.h / 2;
        h.press(rect.x + 3 + x, y);
        frame();
        h.release(rect.x + 3 + x, y);
        frame();
    }
    void type(std::initializer_list<unsigned char> keys)
    {
        for (unsigned char k : keys) h.type(k);
    }
};

// No edit is active at first, so the caret reads -1; x 14 lies past the second character's right
// edge at 13 and before the third's at 19, so the caret lands at 2 and 'X' goes between "he" and
// "llo".
TEST_F(LineEditTest, ClickPlacesTheCaretAndTypingInsertsThere)
{
    EXPECT_EQ(drawn().caret, -1);
    clickAt(14);  // right edges of "hello": 7, 13, 19, ...
    EXPECT_EQ(drawn().caret, 2);
    EXPECT_TRUE(drawn().on);
    type({'X'});
    EXPECT_TRUE(frame());
    EXPECT_STREQ(text, "heXllo");
    EXPECT_EQ(length, 6);
    EXPECT_EQ(drawn().caret, 3);
}

// From caret 0: End 5, Left 4, Backspace drops the second 'l' to "helo" at 3, 'X' makes "helXo" at
// 4, Home 0, Delete gives "elXo", Left stays at 0. Then Backspace at 0, Right and Delete at the
// end and Insert change nothing, while End leaves the caret at 4.
TEST_F(LineEditTest, EditingKeys)
{
    clickAt(0);
    type({gui::KeyEnd, gui::KeyLeft, gui::KeyBackspace, 'X', gui::KeyHome, gui::KeyDelete, gui::KeyLeft});
    EXPECT_TRUE(frame());
    EXPECT_STREQ(text, "elXo");
    EXPECT_EQ(length, 4);
    EXPECT_EQ(drawn().caret, 0);
    type({gui::KeyBackspace, gui::KeyEnd, gui::KeyRight, gui::KeyDelete, gui::KeyInsert});
    EXPECT_TRUE(frame());
    EXPECT_STREQ(text, "elXo");
    EXPECT_EQ(drawn().caret, 4);
}

// At maxLength the typed 'd' is dropped, yet the frame still reports true and writes the length 3.
TEST_F(LineEditTest, FullEditDropsTheCharacterButStillReports)
{
    std::strcpy(text, "abc");
    maxLength = 3;
    clickAt(100);
    type({'d'});
    EXPECT_TRUE(frame());
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(length, 3);
}

// Home takes the caret to 0 and none of the other keys before 'Z' moves it, so 'Z' goes first.
TEST_F(LineEditTest, FunctionAndPageKeysDoNotMoveTheCaret)
{
    std::strcpy(text, "ab");
    clickAt(100);
    type({gui::KeyHome, gui::KeyF1, 139, gui::KeyUp, gui::KeyDown, gui::KeyPageUp, gui::KeyPageDown, 'Z'});
    EXPECT_TRUE(frame());
    EXPECT_STREQ(text, "Zab");
}

// Enter ends the edit and drops the keys after it in that frame, so '?' is lost; the next frame
// draws no caret, and later keys edit nothing.
TEST_F(LineEditTest, EnterEndsTheEditAndTheRestOfTheFramesKeys)
{
    clickAt(100);
    type({'!', gui::KeyEnter, '?'});
    EXPECT_TRUE(frame());
    EXPECT_STREQ(text, "hello!");
    frame();
    EXPECT_EQ(drawn().caret, -1);
    EXPECT_FALSE(drawn().on);
    type({'q'});
    EXPECT_FALSE(frame());
    EXPECT_STREQ(text, "hello!");
}

// A press outside the edit ends it: the caret is gone and typed keys edit nothing.
TEST_F(LineEditTest, PressOutsideEndsTheEdit)
{
    clickAt(100);
    h.press(250, 300);
    frame();
    h.release(250, 300);
    frame();
    type({'q'});
    EXPECT_FALSE(frame());
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(drawn().caret, -1);
}

// The caret at 5 lies past the text the caller cut to "ab", so it is brought back to the end and
// 'c' is appended there.
TEST_F(LineEditTest, CaretBeyondATextShortenedByTheCallerIsBroughtBack)
{
    clickAt(100);
    EXPECT_EQ(drawn().caret, 5);
    std::strcpy(text, "ab");
    type({'c'});
    EXPECT_TRUE(frame());
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(length, 3);
}

// --------------------------------------------------------------- list box

struct ListBoxTest : ::testing::Test {
    UiHarness h;
    char const* options[3] = {"one", "two", "three"};
    int selected = 0;

    bool frame(Rect const& at = Rect(10, 100, 0, 0), int count = 3)
    {
        return h.frame([&] { return h.ui.doListBox(at, count, options, &selected); });
    }
    test::Call drawn() const { return h.painter.last("drawListBox"); }
};

// In the list at y 100 with 63 of height, items count from the top: y 101 to 121 is item 2 at the
// bottom, 122 is item 1, 150 to 159 is item 0, and 160 to 162 is the top margin; x 5 and y 99 lie
// outside.
TEST_F(ListBoxTest, HoveredItemCountsFromTheTop)
{
    frame();
    ASSERT_EQ(drawn().rect, Rect(10, 100, 44, 63));
    struct Case {
        int x, y, hovered;
    } cases[] = {{30, 101, 2}, {30, 103, 2}, {30, 121, 2}, {30, 122, 1}, {30, 150, 0},
                 {30, 159, 0}, {30, 160, -1}, {30, 162, -1}, {5, 130, -1}, {30, 99, -1}};
    for (Case const& c : cases) {
        h.move(c.x, c.y);
        frame();
        EXPECT_EQ(drawn().hovered, c.hovered) << c.x << "," << c.y;
    }
}

// A click on item 2 selects it and reports true; clicking the selected item again reports false,
// and a click on the top margin changes nothing.
TEST_F(ListBoxTest, ReleaseOnAnotherItemSelectsIt)
{
    h.click(30, 110);
    EXPECT_TRUE(frame());
    EXPECT_EQ(selected, 2);
    h.click(30, 110);
    EXPECT_FALSE(frame());
    h.click(30, 161);  // the top margin is no item
    EXPECT_FALSE(frame());
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(drawn().selected, 2);
}

// The cases are no items, a negative count, and a list 8 high for three items; a click near the
// corner hovers and selects nothing, and the drawn count is never negative.
TEST_F(ListBoxTest, EmptyOrTooSmallListsHaveNoItems)
{
    struct Case {
        Rect at;
        int count;
    } cases[] = {{{10, 100, 80, 60}, 0}, {{10, 100, 0, 0}, 0}, {{10, 100, 80, 8}, 3}, {{10, 100, 0, 0}, -4}};
    for (Case const& c : cases) {
        h.click(12, 102);
        EXPECT_FALSE(frame(c.at, c.count));
        EXPECT_EQ(drawn().hovered, -1);
        EXPECT_GE(drawn().count, 0);
        EXPECT_EQ(selected, 0);
    }
}

// Selection 7 is past the three items and is drawn as -1; a click on item 0 replaces it.
TEST_F(ListBoxTest, SelectionOutsideTheItemsIsDrawnAsNone)
{
    selected = 7;
    frame();
    EXPECT_EQ(drawn().selected, -1);
    h.click(30, 150);
    EXPECT_TRUE(frame());
    EXPECT_EQ(selected, 0);
}

// The item whose reference equals the selection is drawn on, and a click reports true yet leaves
// the selection at 4.
TEST(ListItemTest, ReportsHoverAndChangesNothing)
{
    UiHarness h;
    int selected = 4;
    auto item = [&] { return h.ui.doListItem(4, Rect(10, 10, 0, 0), "four", &selected); };
    EXPECT_FALSE(h.frame(item));
    EXPECT_TRUE(h.painter.last("drawListItem").on);
    h.click(12, 12);
    EXPECT_TRUE(h.frame(item));
    EXPECT_EQ(selected, 4);
}

// ------------------------------------------------------ label, texture view

TEST(LabelTest, SeveralLinesAreSizedAndCounted)
{
    UiHarness h;
    h.frame([&] {
        h.ui.doLabel(Rect(10, 10, 0, 0), "one\nthree");
        return 0;
    });
    test::Call label = h.painter.last("drawLabel");
    EXPECT_EQ(label.lines, 2);
    EXPECT_EQ(label.rect, Rect(10, 10, 30 + 2 + 6, 38));
}

// A zoom rectangle left empty is filled with the whole 90 x 90 image, while a set one is kept and
// passed to the painter as it is.
TEST(TextureViewTest, EmptyZoomBecomesTheWholeImage)
{
    UiHarness h;
    Rect zoom;
    Rect kept(1, 2, 3, 4);
    h.frame([&] {
        h.ui.doTextureView(Rect(10, 10, 0, 0), 7, zoom, 0, 1.0f, 0.0f, 0, 1, 2, 3);
        h.ui.doTextureView(Rect(10, 10, 0, 0), 7, kept, 0, 1.0f, 0.0f, 0, 1, 2, 3);
        return 0;
    });
    EXPECT_EQ(zoom, Rect(0, 0, 90, 90));
    EXPECT_EQ(kept, Rect(1, 2, 3, 4));
    EXPECT_EQ(h.painter.last("drawTextureView").zoom, kept);
}

// ------------------------------------------------------------------ panel

struct PanelTest : ::testing::Test {
    UiHarness h;
    Rect r{50, 200, 80, 60};
    bool unfolded = false;
    int depthAfter = -1;

    bool frame(bool* flag)
    {
        return h.frame([&] {
            // Only an open panel has its group closed with endPanel; either way the group index
            // must be back at 0 after the call.
            bool open = h.ui.beginPanel(r, "Panel", flag);
            if (open) {
                h.ui.placeRect(Rect(0, 0, 20, 20));
                h.ui.endPanel();
            }
            depthAfter = h.ui.m_groupIndex;
            return open;
        });
    }
    test::Call title() const { return h.painter.last("drawPanel"); }
};

// The fold button's rectangle is relative to the title, so its point is the title's corner plus
// the button's corner plus 8; a click unfolds the panel and draws its frame, the panel stays open
// in the next frame, and a second click folds it.
TEST_F(PanelTest, ButtonUnfoldsAndFolds)
{
    EXPECT_FALSE(frame(&unfolded));
    EXPECT_EQ(depthAfter, 0);
    Rect button = title().inner;
    Point at{title().rect.x + button.x + 8, title().rect.y + button.y + 8};
    h.click(at.x, at.y);
    EXPECT_TRUE(frame(&unfolded));
    EXPECT_TRUE(unfolded);
    EXPECT_EQ(depthAfter, 0);
    EXPECT_TRUE(h.painter.has("drawFrame"));
    EXPECT_TRUE(frame(&unfolded));
    h.click(at.x, at.y);
    EXPECT_FALSE(frame(&unfolded));
    EXPECT_FALSE(unfolded);
}

// Dragging the title by 10 right and 20 down moves the panel's rectangle from (50, 200) to (60,
// 180).
TEST_F(PanelTest, TitleFollowsADrag)
{
    frame(&unfolded);
    Point grab{title().rect.x + 5, title().rect.y + 5};
    h.press(grab.x, grab.y);
    frame(&unfolded);
    h.move(grab.x + 10, grab.y - 20);
    frame(&unfolded);
    EXPECT_EQ(r.x, 60);
    EXPECT_EQ(r.y, 180);
    h.release(grab.x + 10, grab.y - 20);
    frame(&unfolded);
    EXPECT_FALSE(unfolded);  // the release fell on the title, not its button
}

// Without a flag the button does nothing: the panel reports false, is drawn folded and leaves no
// group open.
TEST_F(PanelTest, WithoutAFlagItStaysFolded)
{
    frame(nullptr);
    Rect button = title().inner;
    h.click(title().rect.x + button.x + 8, title().rect.y + button.y + 8);
    EXPECT_FALSE(frame(nullptr));
    EXPECT_FALSE(title().on);
    EXPECT_EQ(depthAfter, 0);
}

}  // namespace
