// The widget context fed by the window layer: buttons, modifiers and keys.
#include "GlfwUIContext.h"
#include "recording_painter.h"

#include <gtest/gtest.h>

namespace {

using gui::GlfwUIContext;
using gui::UIContext;

// Exposes the protected key buffer, modifier bits, button states and cursor of GlfwUIContext so
// the tests can set and read them, and inherits the constructors that take a painter and an
// ownership flag.
class OpenGlfwContext : public GlfwUIContext {
public:
    using GlfwUIContext::GlfwUIContext;
    using GlfwUIContext::m_keyBuffer;
    using GlfwUIContext::m_modifiers;
    using GlfwUIContext::m_mouseButton;
    using GlfwUIContext::m_nbKeys;
    using GlfwUIContext::m_currentCursor;
};

// Adds one to a shared counter when destroyed, so a test can tell whether the context deleted the
// painter it was given.
struct CountingPainter : test::RecordingPainter {
    int* destroyed;
    explicit CountingPainter(int* d) : destroyed(d) {}
    ~CountingPainter() override { ++*destroyed; }
};

TEST(GlfwUIContextTest, DeletesThePainterOnlyWhenItOwnsIt)
{
    int destroyed = 0;
    { GlfwUIContext owning(new CountingPainter(&destroyed)); }
    // The one-argument constructor owns the painter: leaving the scope deletes it exactly once.
    EXPECT_EQ(destroyed, 1);
    CountingPainter kept(&destroyed);
    { GlfwUIContext borrowing(&kept, false); }
    // With false as the second argument the context only borrows, so the count stays at 1; kept is
    // destroyed only when the test returns, after this check.
    EXPECT_EQ(destroyed, 1);
}

TEST(GlfwUIContextTest, TranslatesKeys)
{
    test::RecordingPainter painter;
    OpenGlfwContext ui(&painter, false);
    // Each case gives a key code from the window layer, whether shift is held, and the widget code
    // translateKey must return. Shift changes letters and the punctuation and digit keys shown
    // here, but not a space, an already shifted '!' or 200. Code 302 gives '0' and code 311 gives
    // '9' even with shift.
    struct Case {
        int key;
        bool shift;
        int code;
    } cases[] = {
        {'a', false, 'a'},     {'a', true, 'A'},         {'1', true, '!'},        {'0', true, ')'},
        {'/', true, '?'},      {'`', true, '~'},         {'\'', true, '"'},       {' ', true, ' '},
        {'!', true, '!'},      {200, true, 200},         {258, true, 128},        {269, false, 139},
        {283, false, 141},     {284, false, 143},        {285, false, 140},       {286, false, 142},
        {293, false, 9},       {294, false, 13},         {318, false, 13},        {295, false, 8},
        {296, false, 148},     {297, false, 127},        {298, false, 144},       {299, false, 145},
        {300, false, 146},     {301, false, 147},        {302, false, '0'},       {311, true, '9'},
        // Keys without a widget code give none.
        {257, false, 0},       {270, false, 0},          {312, false, 0},         {325, false, 0},
        {256 + 'a', false, 0}, {-5, false, 0},
    };
    for (auto const& c : cases) {
        // The bits are written straight into the field rather than through key(), so each case
        // starts with only the shift bit or none.
        ui.m_modifiers = c.shift ? GlfwUIContext::ModShift : 0;
        EXPECT_EQ(ui.translateKey(c.key), c.code) << "key " << c.key << " shift " << c.shift;
    }
}

TEST(GlfwUIContextTest, ModifierKeysSetBitsAndOtherKeysBufferOnPress)
{
    test::RecordingPainter painter;
    OpenGlfwContext ui(&painter, false);
    // The window height is used to flip y: mousepos(10, 20) in a 100-high window becomes cursor y
    // 80, and later key events carry that position.
    ui.reshape(100, 100);
    ui.mousepos(10, 20);
    ui.key(287, 1);  // left shift down
    EXPECT_EQ(ui.m_modifiers, GlfwUIContext::ModShift);
    EXPECT_EQ(ui.m_nbKeys, 0);
    // With shift held, 'a' is buffered as 'A'; after shift is released, the second press is
    // buffered as 'a', in press order.
    ui.key('a', 1);
    ui.key('a', 0);  // a release adds nothing
    ui.key(287, 0);
    ui.key('a', 1);
    ui.key(257, 1);  // Escape has no widget code
    ui.key(324, 1);  // right super
    ui.key(290, 1);  // right ctrl
    // Releasing left shift cleared its bit; the right super and ctrl keys set only their own bits,
    // and none of the modifier keys are buffered.
    EXPECT_EQ(ui.m_modifiers, GlfwUIContext::ModSuper | GlfwUIContext::ModCtrl);
    ASSERT_EQ(ui.m_nbKeys, 2);
    EXPECT_EQ(ui.m_keyBuffer[0], 'A');
    EXPECT_EQ(ui.m_keyBuffer[1], 'a');
    EXPECT_EQ(ui.m_currentCursor.y, 80);  // keys come with the last pointer position
}

TEST(GlfwUIContextTest, ButtonsAreRenumberedAndCarryModifiers)
{
    test::RecordingPainter painter;
    OpenGlfwContext ui(&painter, false);
    ui.reshape(100, 100);
    ui.mousepos(30, 40);
    ui.key(289, 1);  // ctrl
    ui.mousebutton(1, 1);  // the layer's right button
    // The 32 in the state appears with ctrl held, next to the down and pressed bits; the cursor is
    // flipped too, so y 40 in a 100-high window gives 60.
    EXPECT_EQ(ui.m_mouseButton[UIContext::ButtonRight].state, 32 | UIContext::ButtonDown | UIContext::ButtonPressed);
    EXPECT_EQ(ui.m_mouseButton[UIContext::ButtonRight].cursor.x, 30);
    EXPECT_EQ(ui.m_mouseButton[UIContext::ButtonRight].cursor.y, 60);
    ui.mousebutton(2, 1);  // middle
    EXPECT_NE(ui.m_mouseButton[UIContext::ButtonMiddle].state, 0);
    ui.mousebutton(0, 3);  // any action but a press releases
    EXPECT_EQ(ui.m_mouseButton[UIContext::ButtonLeft].state & UIContext::ButtonReleased, UIContext::ButtonReleased);
    // Snapshot of the three button states: layer buttons 3 to 7 and a wheel step must leave every
    // one of them unchanged.
    int states[3];
    for (int i = 0; i < 3; ++i) states[i] = ui.m_mouseButton[i].state;
    for (int button = 3; button <= 7; ++button) ui.mousebutton(button, 1);
    ui.mousewheel(5);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ui.m_mouseButton[i].state, states[i]);
}

}  // namespace
