// The window on X11 (x_window.h). SDL reaches Xlib through its own loaded copy; the error
// handler is set through that copy, so the game links no X library of its own.
#include "host/sdl/x_window.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <string>

namespace {

using error_handler = int (*)(Display*, XErrorEvent*);
using set_error_handler = error_handler (*)(error_handler);

std::atomic<bool> lost{false};
std::atomic<Window> watched{0};
// The window's picture, when the X server draws the game into it (x_fast.h): the server
// frees it with the window, so a request naming it fails the same way.
std::atomic<XID> watched_picture{0};
// Windows this program closed itself; a few, as errors about one can surface much later.
std::array<std::atomic<Window>, 4> closed{};
std::atomic<unsigned> next_closed{0};
error_handler previous = nullptr;
std::atomic<int> display_fd{-1};
Display* watched_display = nullptr; // main thread only
using events_queued = int (*)(Display*, int);
events_queued queued_events = nullptr;

bool was_closed(Window window) {
    for (const auto& id : closed) {
        if (id.load() == window) return true;
    }
    return false;
}

// Requests that still name the window after it is gone fail; they are harmless then. One that
// names the open window tells it was destroyed from outside.
int on_x_error(Display* display, XErrorEvent* error) {
    const Window about = error->resourceid;
    if (about != 0 && (about == watched.load() || about == watched_picture.load())) {
        lost.store(true);
        return 0;
    }
    if (lost.load() || (about != 0 && was_closed(about))) return 0;
    return previous != nullptr ? previous(display, error) : 0;
}

void set_handler(void* xlib) {
    if (previous != nullptr || xlib == nullptr) return;
    auto set = reinterpret_cast<set_error_handler>(dlsym(xlib, "XSetErrorHandler"));
    if (set != nullptr) previous = set(on_x_error);
}

} // namespace

// SDL keeps the handler it finds when it opens the display, hands it the errors it does not
// want, and puts it back when it shuts the display. Closing its second connection, the one that
// wakes the event wait, then brings out any failed wake-up sent to a window just destroyed: set
// only after SDL's, this handler would be gone by then and Xlib's fatal one would end the game.
void prepare_x_errors() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return;
    set_handler(dlopen("libX11.so.6", RTLD_LAZY)); // the copy SDL then loads; kept open
}

void watch_window_loss(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    set_handler(xlib);
    if (xlib == nullptr || previous == nullptr) return;
    watched.store(info.info.x11.window);
    lost.store(false);
    using connection_number = int (*)(Display*);
    auto number = reinterpret_cast<connection_number>(dlsym(xlib, "XConnectionNumber"));
    display_fd.store(number != nullptr ? number(info.info.x11.display) : -1);
    watched_display = info.info.x11.display;
    queued_events = reinterpret_cast<events_queued>(dlsym(xlib, "XEventsQueued"));
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void watch_window_picture(unsigned long picture) {
    watched_picture.store(picture);
}

void forget_window() {
    display_fd.store(-1);
    watched_display = nullptr;
    const Window window = watched.exchange(0);
    if (window != 0) closed[next_closed.fetch_add(1) % closed.size()].store(window);
    const XID picture = watched_picture.exchange(0);
    if (picture != 0) closed[next_closed.fetch_add(1) % closed.size()].store(picture);
}

bool is_window_loss(const SDL_Event& event) {
    if (event.type == SDL_SYSWMEVENT && event.syswm.msg->subsystem == SDL_SYSWM_X11) {
        const XEvent& x = event.syswm.msg->msg.x11.event;
        const Window window = watched.load();
        if (x.type == DestroyNotify && window != 0 && x.xdestroywindow.window == window) {
            lost.store(true);
        }
    }
    return lost.load();
}

bool window_lost() {
    return lost.load();
}

int window_display_fd() {
    return lost.load() ? -1 : display_fd.load();
}

bool x_events_waiting() {
    return watched_display != nullptr && queued_events != nullptr &&
           queued_events(watched_display, QueuedAlready) > 0;
}

bool x_display_has_extension(const char* name) {
    using query = Bool (*)(Display*, const char*, int*, int*, int*);
    static const query ask = [] {
        query call = nullptr;
        take_x_call(dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD), "XQueryExtension", &call);
        return call;
    }();
    int opcode = 0, event = 0, error = 0;
    return watched_display != nullptr && ask != nullptr &&
           ask(watched_display, name, &opcode, &event, &error) != 0;
}

namespace {

// The few Xlib calls for placing the window, from SDL's copy of the library.
struct placing_calls {
    Atom (*intern_atom)(Display*, const char*, Bool) = nullptr;
    Window (*selection_owner)(Display*, Atom) = nullptr;
    int (*move_resize)(Display*, Window, int, int, unsigned, unsigned) = nullptr;
    int (*raise)(Display*, Window) = nullptr;
    Status (*attributes)(Display*, Window, XWindowAttributes*) = nullptr;
};
placing_calls placing_x;

const placing_calls* placing() {
    static const bool complete = [] {
        void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return take_x_call(xlib, "XInternAtom", &placing_x.intern_atom) &&
               take_x_call(xlib, "XGetSelectionOwner", &placing_x.selection_owner) &&
               take_x_call(xlib, "XMoveResizeWindow", &placing_x.move_resize) &&
               take_x_call(xlib, "XRaiseWindow", &placing_x.raise) &&
               take_x_call(xlib, "XGetWindowAttributes", &placing_x.attributes);
    }();
    return complete ? &placing_x : nullptr;
}

} // namespace

bool x_without_window_manager() {
    const placing_calls* calls = placing();
    if (watched_display == nullptr || calls == nullptr) return false;
    // A window manager owns the selection WM_Sn of the screen n it manages.
    const std::string name = "WM_S" + std::to_string(DefaultScreen(watched_display));
    const Atom selection = calls->intern_atom(watched_display, name.c_str(), False);
    return selection != None && calls->selection_owner(watched_display, selection) == None;
}

void x_place_window(const SDL_Rect& where) {
    const placing_calls* calls = placing();
    const Window window = watched.load();
    if (watched_display == nullptr || calls == nullptr || window == 0) return;
    calls->move_resize(watched_display, window, where.x, where.y, static_cast<unsigned>(where.w),
                       static_cast<unsigned>(where.h));
    calls->raise(watched_display, window);
}

bool x_window_place(SDL_Rect* where) {
    const placing_calls* calls = placing();
    const Window window = watched.load();
    XWindowAttributes attributes{};
    if (watched_display == nullptr || calls == nullptr || window == 0 ||
        calls->attributes(watched_display, window, &attributes) == 0) {
        return false;
    }
    *where = {attributes.x, attributes.y, attributes.width, attributes.height};
    return true;
}
