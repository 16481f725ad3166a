// key_to_pixels: how long a key takes to reach the screen, measured from outside the game. Each
// key is sent to the window as a press and a release, as a window manager's or a test tool's
// event, and the time runs until the X server has changed the window's pixels (a damage event
// from the DAMAGE extension, which the server sends once it has drawn into the window): the
// whole way, X server and both of the game's threads included, to the pixels in the server's
// framebuffer.
//
//   key_to_pixels [--quiet MS] [--interval MS] WINDOW KEY...
//
// WINDOW is the window's id, KEY an X key name (z, 4, Right). One line per key: the
// milliseconds, or "-" when the window did not change within a second. With --quiet the window
// is first watched MS without keys, and changes inside the rectangle its own changes covered
// then (a running game's clock) are not taken for a key's. --interval (300 by default) is the
// time from one key's change to the next key. While it waits for a key's change it reads the
// socket without sleeping, so its figure is the server's moment, not a wake-up after it.
// libXdamage is opened by name, so that the benchmark builds with libX11's headers alone.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using steady = std::chrono::steady_clock;

// The DAMAGE client library's event and the two calls used, as libXdamage defines them.
using Damage = XID;
struct damage_notify_event {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Drawable drawable;
    Damage damage;
    int level;
    Bool more;
    Time timestamp;
    XRectangle area;
    XRectangle geometry;
};
constexpr int damage_notify = 0;
constexpr int report_raw_rectangles = 0;

struct damage_calls {
    Bool (*query_extension)(Display*, int*, int*) = nullptr;
    Damage (*create)(Display*, Drawable, int) = nullptr;
};

[[noreturn]] void fail(const std::string& problem) {
    std::fprintf(stderr, "key_to_pixels: %s\n", problem.c_str());
    std::exit(1);
}

damage_calls open_damage() {
    void* library = dlopen("libXdamage.so.1", RTLD_LAZY);
    if (library == nullptr) fail("no libXdamage.so.1 (Debian's libxdamage1)");
    damage_calls calls;
    calls.query_extension =
        reinterpret_cast<decltype(calls.query_extension)>(dlsym(library, "XDamageQueryExtension"));
    calls.create = reinterpret_cast<decltype(calls.create)>(dlsym(library, "XDamageCreate"));
    if (calls.query_extension == nullptr || calls.create == nullptr) fail("libXdamage is odd");
    return calls;
}

struct rectangle {
    int left = 0, top = 0, right = 0, bottom = 0; // empty when right <= left
    bool holds(const XRectangle& r) const {
        return r.x >= left && r.y >= top && r.x + r.width <= right && r.y + r.height <= bottom;
    }
    void add(const XRectangle& r) {
        if (right <= left) {
            *this = {r.x, r.y, r.x + r.width, r.y + r.height};
            return;
        }
        left = std::min(left, static_cast<int>(r.x));
        top = std::min(top, static_cast<int>(r.y));
        right = std::max(right, r.x + r.width);
        bottom = std::max(bottom, r.y + r.height);
    }
};

struct session {
    Display* display = nullptr;
    Window window = 0;
    int damage_event = 0;
};

// The next damage of the window before `until`, or false. With `spin` the socket is read over
// and over rather than slept on, so that the moment the event comes is not a wake-up late.
bool next_damage(const session& s, steady::time_point until, XRectangle* area, bool spin) {
    for (;;) {
        while (XPending(s.display) > 0) {
            XEvent event;
            XNextEvent(s.display, &event);
            if (event.type == s.damage_event + damage_notify) {
                *area = reinterpret_cast<const damage_notify_event&>(event).area;
                return true;
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - steady::now());
        if (left.count() <= 0) return false;
        pollfd socket{ConnectionNumber(s.display), POLLIN, 0};
        poll(&socket, 1, spin ? 0 : static_cast<int>(left.count()));
    }
}

void send_key(const session& s, KeyCode code) {
    for (const int type : {KeyPress, KeyRelease}) {
        XEvent event{};
        event.xkey.type = type;
        event.xkey.display = s.display;
        event.xkey.window = s.window;
        event.xkey.root = DefaultRootWindow(s.display);
        event.xkey.subwindow = None;
        event.xkey.time = CurrentTime;
        event.xkey.keycode = code;
        event.xkey.same_screen = True;
        XSendEvent(s.display, s.window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                   &event);
    }
    XFlush(s.display);
}

} // namespace

int main(int argc, char** argv) {
    int quiet_ms = 0, interval_ms = 300, arg = 1;
    for (; arg + 1 < argc && std::strncmp(argv[arg], "--", 2) == 0; arg += 2) {
        if (std::strcmp(argv[arg], "--quiet") == 0) {
            quiet_ms = std::atoi(argv[arg + 1]);
        } else if (std::strcmp(argv[arg], "--interval") == 0) {
            interval_ms = std::atoi(argv[arg + 1]);
        } else {
            fail(std::string("unknown option ") + argv[arg]);
        }
    }
    if (argc - arg < 2) fail("usage: key_to_pixels [--quiet MS] [--interval MS] WINDOW KEY...");
    session s;
    s.display = XOpenDisplay(nullptr);
    if (s.display == nullptr) fail("cannot open the display");
    s.window = static_cast<Window>(std::strtoul(argv[arg++], nullptr, 0));
    const damage_calls damage = open_damage();
    int error_base = 0;
    if (damage.query_extension(s.display, &s.damage_event, &error_base) == 0)
        fail("the X server has no DAMAGE extension");
    damage.create(s.display, s.window, report_raw_rectangles);
    XSync(s.display, False);
    XRectangle area{};
    // A new damage object first reports the whole window.
    while (next_damage(s, steady::now(), &area, false)) {
    }

    rectangle own_changes;
    const steady::time_point quiet_end = steady::now() + std::chrono::milliseconds(quiet_ms);
    while (next_damage(s, quiet_end, &area, false)) own_changes.add(area);

    for (; arg < argc; ++arg) {
        const KeySym symbol = XStringToKeysym(argv[arg]);
        const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(s.display, symbol);
        if (code == 0) fail(std::string("no key ") + argv[arg]);
        const steady::time_point sent = steady::now();
        send_key(s, code);
        bool seen = false;
        while (next_damage(s, sent + std::chrono::seconds(1), &area, true)) {
            if (own_changes.holds(area)) continue;
            const std::chrono::duration<double, std::milli> took = steady::now() - sent;
            std::printf("%.3f\n", took.count());
            seen = true;
            break;
        }
        if (!seen) std::printf("-\n");
        std::fflush(stdout);
        // The key's frames, and a fade it may start, are let go by before the next key.
        const steady::time_point next = steady::now() + std::chrono::milliseconds(interval_ms);
        while (next_damage(s, next, &area, false)) {
        }
    }
    XCloseDisplay(s.display);
}
