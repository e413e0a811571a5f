/*
 * Reads pen and keyboard input from X input 2 on a private X connection and turns it into
 * InputEvents for the window layer. start opens the connection, checks for the extension,
 * registers each physical pointer with its labelled axes in a PointerDecoder, and selects events
 * on the window. poll drains the queue. Key events are converted directly, and pointer events go
 * through RawPointerEvent to PointerDecoder::decode. decode keeps the last pen values and
 * proximity state between calls and emits a Proximity event ahead of the event that caused it. fd,
 * pending and poll do nothing useful until start has returned true.
 */
#include "xi2_pen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>

#include <cmath>

namespace qmw {

int buttonFromX(int b)
{
    switch (b) {
    // X numbers buttons left 1, middle 2, right 3, and GLFW numbers them left 0, right 1, middle
    // 2. Buttons 8 to 12 become 3 to 7.
    case 1: return 0;
    case 2: return 2;
    case 3: return 1;
    default: return b >= 8 && b <= 12 ? b - 5 : -1;
    }
}

int wheelFromX(int b)
{
    // Only vertical steps count. Buttons 6 and 7 give 0 here and -1 from buttonFromX, so decode
    // drops them.
    return b == 4 ? 1 : b == 5 ? -1 : 0;
}

bool PointerDecoder::anyPen() const
{
    for (const auto& entry : pointers_)
        if (entry.second.isPen())
            return true;
    return false;
}

void PointerDecoder::decode(const RawPointerEvent& e, std::vector<InputEvent>& out)
{
    // Events whose source is no known physical pointer (pointer warps come
    // from the master device) say nothing about the pen's proximity.
    auto it = pointers_.find(e.sourceDevice);
    // axes is null for a source device that was not registered. Such events change proximity only
    // when everyPointerIsPen_ is set, and then with no capabilities.
    const PenAxes* axes = it != pointers_.end() ? &it->second : nullptr;
    bool fromPen = everyPointerIsPen_ || (axes && axes->isPen());
    // When pointerEvent returns true, the Proximity event is pushed before the motion or button
    // event that triggered it, so the layer sees the pen arrive or leave first.
    if ((axes || everyPointerIsPen_) &&
        proximity_.pointerEvent(fromPen, axes ? axes->capabilities() : 0)) {
        InputEvent p;
        p.type = InputEvent::Proximity;
        p.capabilities = proximity_.capabilities();
        p.entering = proximity_.entering();
        out.push_back(p);
    }
    // Valuators are read only from a registered pen. Moves from the pen carry pen_ as it stands
    // after this call, so a mask without some axis leaves that axis at its previous value.
    if (fromPen && axes)
        applyValuators(*axes, e.valuatorMask, e.valuatorMaskBytes, e.valuatorValues, pen_);

    InputEvent p;
    if (e.type == RawPointerEvent::Motion) {
        p.type = InputEvent::Move;
        // Truncation goes toward zero. For example, 10.7 becomes 10 and -0.5 becomes 0.
        p.x = static_cast<int>(std::trunc(e.x));
        p.y = static_cast<int>(std::trunc(e.y));
        if (fromPen)
            p.pen = pen_;
        out.push_back(p);
        return;
    }
    bool press = e.type == RawPointerEvent::ButtonDown;
    if (int step = wheelFromX(e.xButton)) {
        // One wheel step per press of button 4 or 5; their releases produce nothing.
        if (press) {
            p.type = InputEvent::Wheel;
            p.wheelDelta = step;
            out.push_back(p);
        }
        return;
    }
    int button = buttonFromX(e.xButton);
    // Buttons without a layer number, such as those above 12, are dropped.
    if (button < 0)
        return;
    p.type = InputEvent::Button;
    p.button = button;
    p.action = press ? 1 : 0;
    out.push_back(p);
}

namespace {

// Copies the pointer events the backend selects; false for any other event.
bool toRawEvent(const XIDeviceEvent& e, RawPointerEvent& raw)
{
    switch (e.evtype) {
    case XI_Motion: raw.type = RawPointerEvent::Motion; break;
    case XI_ButtonPress: raw.type = RawPointerEvent::ButtonDown; break;
    case XI_ButtonRelease: raw.type = RawPointerEvent::ButtonUp; break;
    default: return false;
    }
    raw.sourceDevice = e.sourceid;
    raw.xButton = e.detail;
    raw.x = e.event_x;
    raw.y = e.event_y;
    // The valuator pointers point into the XIDeviceEvent's data. They stay valid only until
    // XFreeEventData, which poll calls after decode has used them.
    raw.valuatorMask = e.valuators.mask;
    raw.valuatorMaskBytes = e.valuators.mask_len;
    raw.valuatorValues = e.valuators.values;
    return true;
}

// The character a key press types, as GLFW would report it: the code point of
// a Latin-1 or Unicode key symbol, else the one Latin-1 byte X looks up for
// the key (the keypad's digits, control characters); 0 for none.
int characterOf(Display* display, const XIDeviceEvent& e)
{
    // XLookupString takes a core key event, so one is built from the XI2 fields.
    XKeyEvent key = {};
    key.type = KeyPress;
    key.display = display;
    key.window = e.event;
    key.keycode = static_cast<unsigned>(e.detail);
    // The core state: modifier bits, and the keyboard group in bits 13-14.
    key.state = static_cast<unsigned>(e.mods.effective) | (static_cast<unsigned>(e.group.effective) & 3u) << 13;
    char text[8];
    KeySym sym = NoSymbol;
    int length = XLookupString(&key, text, sizeof text, &sym, nullptr);
    if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff))
        return static_cast<int>(sym);
    // Unicode key symbols are the code point plus 0x01000000. For example, 0x01000101 gives 0x101.
    if (sym >= 0x01000100 && sym <= 0x0110ffff)
        return static_cast<int>(sym - 0x01000000);
    return length == 1 ? static_cast<unsigned char>(text[0]) : 0;
}

InputEvent keyEvent(Display* display, const XIDeviceEvent& e)
{
    InputEvent k;
    k.type = InputEvent::Key;
    k.keycode = e.detail;
    k.action = e.evtype == XI_KeyPress ? 1 : 0;
    // Releases leave character at 0, so only presses type characters.
    if (k.action)
        k.character = characterOf(display, e);
    return k;
}

}  // namespace

struct Xi2Pen::Connection {
    Display* display = nullptr;
    int opcode = 0;
    PointerDecoder decoder;

    // Also runs when start returns false after opening the display, because the unique_ptr holding
    // the Connection is destroyed then, so a failed start leaves no connection open.
    ~Connection()
    {
        if (display)
            XCloseDisplay(display);
    }

    // Registers every physical pointer with the pen axes it has.
    void queryDevices()
    {
        int count = 0;
        // XIQueryDevice may return null with count 0, which skips the loop. The free is guarded
        // for the same case.
        XIDeviceInfo* info = XIQueryDevice(display, XIAllDevices, &count);
        for (int i = 0; i < count; ++i) {
            // Only slave pointers are physical devices. Master pointers and keyboards are skipped.
            if (info[i].use != XISlavePointer)
                continue;
            PenAxes axes;
            for (int c = 0; c < info[i].num_classes; ++c) {
                if (info[i].classes[c]->type != XIValuatorClass)
                    continue;
                auto* v = reinterpret_cast<XIValuatorClassInfo*>(info[i].classes[c]);
                // Unlabelled valuators cannot be given a role and are left out.
                if (v->label == None)
                    continue;
                char* label = XGetAtomName(display, v->label);
                axes.assign(axisRoleForLabel(label), Axis{v->number, v->min, v->max});
                XFree(label);
            }
            // A device is registered even with no usable axes, so its events are still known to
            // decode and can mark the pen as having left.
            decoder.addPointer(info[i].deviceid, axes);
        }
        if (info)
            XIFreeDeviceInfo(info);
    }
};

Xi2Pen::Xi2Pen() = default;
Xi2Pen::~Xi2Pen() = default;

bool Xi2Pen::start(unsigned long window, bool everyPointerIsPen)
{
    // A restart drops the previous connection and its selection first.
    stop();
    auto c = std::make_unique<Connection>();
    // A connection of our own: GLFW pins its connection to X input 2.0 and
    // drops the generic events it reads itself.
    c->display = XOpenDisplay(nullptr);
    if (!c->display)
        return false;
    int event = 0, error = 0;
    if (!XQueryExtension(c->display, "XInputExtension", &c->opcode, &event, &error))
        return false;
    int major = 2, minor = 0;
    if (XIQueryVersion(c->display, &major, &minor) != Success)
        return false;
    c->queryDevices();
    c->decoder.setEveryPointerIsPen(everyPointerIsPen);
    // Without a pen, the connection is closed and GLFW keeps the input.
    if (!c->decoder.anyPen() && !everyPointerIsPen)
        return false;

    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_Motion);
    XISetMask(bits, XI_ButtonPress);
    XISetMask(bits, XI_ButtonRelease);
    XISetMask(bits, XI_KeyPress);
    XISetMask(bits, XI_KeyRelease);
    XIEventMask mask;
    // Events are selected on the master devices. Each event still names its physical device in
    // sourceid, which decode uses.
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof bits;
    mask.mask = bits;
    XISelectEvents(c->display, static_cast<Window>(window), &mask, 1);
    // Waits until the server has processed the selection, so events generated after start returns
    // are delivered here.
    XSync(c->display, False);
    // connection_ is set only on success, so running() is false after any failed step.
    connection_ = std::move(c);
    return true;
}

void Xi2Pen::stop()
{
    connection_.reset();  // closing the connection ends its selection
}

bool Xi2Pen::running() const
{
    return connection_ != nullptr;
}

int Xi2Pen::fd() const
{
    // The descriptor is meant for select or poll in the caller's loop. It goes away at stop, so
    // callers must not keep it.
    return connection_ ? ConnectionNumber(connection_->display) : -1;
}

bool Xi2Pen::pending()
{
    // XPending also flushes the output buffer and reads whatever has arrived on the socket without
    // blocking.
    return connection_ && XPending(connection_->display) > 0;
}

void Xi2Pen::poll(std::vector<InputEvent>& out, bool roundTrip)
{
    if (!connection_)
        return;
    Display* d = connection_->display;
    if (roundTrip)
        XSync(d, False);
    while (XPending(d)) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == MappingNotify) {  // keep the key symbol lookup current
            XRefreshKeyboardMapping(&ev.xmapping);
            continue;
        }
        XGenericEventCookie* cookie = &ev.xcookie;
        // Only XI2 generic events of this connection's extension carry data. Other events, and
        // cookies whose data cannot be fetched, are skipped without freeing.
        if (cookie->type != GenericEvent || cookie->extension != connection_->opcode ||
            !XGetEventData(d, cookie))
            continue;
        const auto& e = *static_cast<const XIDeviceEvent*>(cookie->data);
        RawPointerEvent raw;
        if (e.evtype == XI_KeyPress || e.evtype == XI_KeyRelease)
            out.push_back(keyEvent(d, e));
        else if (toRawEvent(e, raw))
            connection_->decoder.decode(raw, out);
        // Frees the cookie data after both branches have copied what they need.
        XFreeEventData(d, cookie);
    }
}

}  // namespace qmw
