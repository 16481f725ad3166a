// SDL reaches Xlib through its own loaded copy; the error handler is set through that copy, so
// the game links no X library of its own.
#include "host/sdl/x11.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>

namespace {

using error_handler = int (*)(Display*, XErrorEvent*);
using set_error_handler = error_handler (*)(error_handler);

std::atomic<bool> lost{false};
Window watched = 0;
error_handler previous = nullptr;

// Requests that still name the window after it is gone fail; they are harmless then.
int on_x_error(Display* display, XErrorEvent* error) {
    if (lost.load() || (watched != 0 && error->resourceid == watched)) {
        lost.store(true);
        return 0;
    }
    return previous != nullptr ? previous(display, error) : 0;
}

} // namespace

void watch_window_loss(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) return;
    auto set = reinterpret_cast<set_error_handler>(dlsym(xlib, "XSetErrorHandler"));
    if (set == nullptr) return;
    watched = info.info.x11.window;
    lost.store(false);
    if (previous == nullptr) previous = set(on_x_error);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool is_window_loss(const SDL_Event& event) {
    if (event.type == SDL_SYSWMEVENT && event.syswm.msg->subsystem == SDL_SYSWM_X11) {
        const XEvent& x = event.syswm.msg->msg.x11.event;
        if (x.type == DestroyNotify && watched != 0 && x.xdestroywindow.window == watched) {
            lost.store(true);
        }
    }
    return lost.load();
}

bool window_lost() {
    return lost.load();
}
