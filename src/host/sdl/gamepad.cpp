// Gamepads: hot-plugging, buttons, and the left stick as a second d-pad.
#include "host/sdl/gamepad.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace {

// The stick counts as pushed beyond this and as back in the middle below the release value,
// so that a stick held near the edge does not chatter.
constexpr Sint16 stick_push = 16000;
constexpr Sint16 stick_release = 8000;

struct open_pad {
    SDL_JoystickID id;
    SDL_GameController* controller;
    int stick = 0; // -1 left, 0 middle, 1 right
};

std::vector<open_pad> pads; // only the main thread touches it
std::atomic<int> pad_count{0};
int hotplug_fd = -1;

open_pad* find_pad(SDL_JoystickID id) {
    for (open_pad& p : pads)
        if (p.id == id) return &p;
    return nullptr;
}

void open_device(int device_index) {
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    if (controller == nullptr) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    if (find_pad(id) != nullptr) {
        SDL_GameControllerClose(controller); // opened twice: keep the first
        return;
    }
    pads.push_back({id, controller});
    pad_count.store(static_cast<int>(pads.size()));
}

void close_device(SDL_JoystickID id) {
    for (auto p = pads.begin(); p != pads.end(); ++p) {
        if (p->id != id) continue;
        SDL_GameControllerClose(p->controller);
        pads.erase(p);
        break;
    }
    pad_count.store(static_cast<int>(pads.size()));
}

bool button_of(Uint8 sdl_button, pad_button* button) {
    switch (sdl_button) {
    case SDL_CONTROLLER_BUTTON_A:
        *button = pad_button::a;
        return true;
    case SDL_CONTROLLER_BUTTON_B:
        *button = pad_button::b;
        return true;
    case SDL_CONTROLLER_BUTTON_X:
        *button = pad_button::x;
        return true;
    case SDL_CONTROLLER_BUTTON_Y:
        *button = pad_button::y;
        return true;
    case SDL_CONTROLLER_BUTTON_START:
        *button = pad_button::start;
        return true;
    case SDL_CONTROLLER_BUTTON_BACK:
        *button = pad_button::back;
        return true;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        *button = pad_button::left_shoulder;
        return true;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        *button = pad_button::right_shoulder;
        return true;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        *button = pad_button::left;
        return true;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        *button = pad_button::right;
        return true;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        *button = pad_button::up;
        return true;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        *button = pad_button::down;
        return true;
    default:
        return false;
    }
}

// A push of the stick to one side is one press of that side of the d-pad.
bool stick_press(const SDL_ControllerAxisEvent& motion, pad_button* button) {
    open_pad* pad = find_pad(motion.which);
    if (pad == nullptr || motion.axis != SDL_CONTROLLER_AXIS_LEFTX) return false;
    const int was = pad->stick;
    if (motion.value >= stick_push)
        pad->stick = 1;
    else if (motion.value <= -stick_push)
        pad->stick = -1;
    else if (motion.value > -stick_release && motion.value < stick_release)
        pad->stick = 0;
    if (pad->stick == was || pad->stick == 0) return false;
    *button = pad->stick < 0 ? pad_button::left : pad_button::right;
    return true;
}

} // namespace

void gamepads_start() {
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    hotplug_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (hotplug_fd < 0) return;
    // Event devices appear in /dev/input and are given their permissions there; some pads are
    // found as raw HID devices in /dev.
    const bool watched =
        inotify_add_watch(hotplug_fd, "/dev/input", IN_CREATE | IN_DELETE | IN_ATTRIB) >= 0;
    if (inotify_add_watch(hotplug_fd, "/dev", IN_CREATE | IN_DELETE) < 0 && !watched) {
        close(hotplug_fd);
        hotplug_fd = -1;
    }
}

int gamepad_hotplug_fd() {
    return hotplug_fd;
}

void gamepad_hotplug_clear() {
    alignas(inotify_event) char events[4096];
    while (hotplug_fd >= 0 && read(hotplug_fd, events, sizeof events) > 0) {
    }
}

void gamepads_stop() {
    for (open_pad& p : pads) SDL_GameControllerClose(p.controller);
    pads.clear();
    pad_count.store(0);
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool pad_button_from_event(const SDL_Event& event, pad_button* button) {
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        open_device(event.cdevice.which);
        return false;
    case SDL_CONTROLLERDEVICEREMOVED:
        close_device(event.cdevice.which);
        return false;
    case SDL_CONTROLLERBUTTONDOWN:
        return find_pad(event.cbutton.which) != nullptr && button_of(event.cbutton.button, button);
    case SDL_CONTROLLERAXISMOTION:
        return stick_press(event.caxis, button);
    default:
        return false;
    }
}

bool any_gamepad() {
    return pad_count.load() > 0;
}
