#include "xi2_pen.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cmath>
#include <map>

namespace qmw {

int buttonFromX(int b)
{
    switch (b) {
    case 1: return 0;
    case 2: return 2;
    case 3: return 1;
    default: return b >= 8 && b <= 12 ? b - 5 : -1;
    }
}

int wheelFromX(int b)
{
    return b == 4 ? 1 : b == 5 ? -1 : 0;
}

struct Xi2Pen::Connection {
    Display* display = nullptr;
    int opcode = 0;
    bool everyPointerIsPen = false;
    std::map<int, PenAxes> pointers;  // slave pointer devices by id
    PenValues pen;                    // last values read from a pen
    PenProximity proximity;

    ~Connection()
    {
        if (display)
            XCloseDisplay(display);
    }

    // Collects the pen axes of every slave pointer; true when one is a pen.
    bool queryDevices()
    {
        int count = 0;
        XIDeviceInfo* info = XIQueryDevice(display, XIAllDevices, &count);
        bool anyPen = false;
        for (int i = 0; i < count; ++i) {
            if (info[i].use != XISlavePointer)
                continue;
            PenAxes axes;
            for (int c = 0; c < info[i].num_classes; ++c) {
                if (info[i].classes[c]->type != XIValuatorClass)
                    continue;
                auto* v = reinterpret_cast<XIValuatorClassInfo*>(info[i].classes[c]);
                if (v->label == None)
                    continue;
                char* label = XGetAtomName(display, v->label);
                axes.assign(axisRoleForLabel(label), Axis{v->number, v->min, v->max});
                XFree(label);
            }
            pointers[info[i].deviceid] = axes;
            anyPen = anyPen || axes.isPen();
        }
        if (info)
            XIFreeDeviceInfo(info);
        return anyPen;
    }

    void decode(const XIDeviceEvent* e, std::vector<PointerEvent>& out)
    {
        // Events whose source is no known slave pointer (pointer warps come
        // from the master device) say nothing about the pen's proximity.
        auto it = pointers.find(e->sourceid);
        const PenAxes* axes = it != pointers.end() ? &it->second : nullptr;
        bool fromPen = everyPointerIsPen || (axes && axes->isPen());
        if ((axes || everyPointerIsPen) &&
            proximity.pointerEvent(fromPen, axes ? axes->capabilities() : 0)) {
            PointerEvent p;
            p.type = PointerEvent::Proximity;
            p.capabilities = proximity.capabilities();
            p.entering = proximity.entering();
            out.push_back(p);
        }
        if (fromPen && axes)
            applyValuators(*axes, e->valuators.mask, e->valuators.mask_len, e->valuators.values, pen);

        PointerEvent p;
        if (e->evtype == XI_Motion) {
            p.type = PointerEvent::Move;
            p.x = static_cast<int>(std::trunc(e->event_x));
            p.y = static_cast<int>(std::trunc(e->event_y));
            if (fromPen)
                p.pen = pen;
            out.push_back(p);
            return;
        }
        bool press = e->evtype == XI_ButtonPress;
        if (int step = wheelFromX(e->detail)) {
            if (press) {
                p.type = PointerEvent::Wheel;
                p.wheelDelta = step;
                out.push_back(p);
            }
            return;
        }
        int button = buttonFromX(e->detail);
        if (button < 0)
            return;
        p.type = PointerEvent::Button;
        p.button = button;
        p.action = press ? 1 : 0;
        out.push_back(p);
    }
};

Xi2Pen::Xi2Pen() = default;
Xi2Pen::~Xi2Pen() = default;

bool Xi2Pen::start(unsigned long window, bool everyPointerIsPen)
{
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
    c->everyPointerIsPen = everyPointerIsPen;
    if (!c->queryDevices() && !everyPointerIsPen)
        return false;

    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_Motion);
    XISetMask(bits, XI_ButtonPress);
    XISetMask(bits, XI_ButtonRelease);
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof bits;
    mask.mask = bits;
    XISelectEvents(c->display, static_cast<Window>(window), &mask, 1);
    XSync(c->display, False);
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

void Xi2Pen::poll(std::vector<PointerEvent>& out)
{
    if (!connection_)
        return;
    Display* d = connection_->display;
    while (XPending(d)) {
        XEvent ev;
        XNextEvent(d, &ev);
        XGenericEventCookie* cookie = &ev.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != connection_->opcode ||
            !XGetEventData(d, cookie))
            continue;
        switch (cookie->evtype) {
        case XI_Motion:
        case XI_ButtonPress:
        case XI_ButtonRelease:
            connection_->decode(static_cast<const XIDeviceEvent*>(cookie->data), out);
            break;
        default:
            break;
        }
        XFreeEventData(d, cookie);
    }
}

}  // namespace qmw
