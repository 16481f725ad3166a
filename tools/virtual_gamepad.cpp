// VIRTUAL_GAMEPAD=FIFO virtual_gamepad: the game on the SDL2 host, as build/tumbo plays it, with
// a virtual gamepad plugged in through SDL's virtual joystick, for the window tests. Each line
// read from FIFO presses one control and lets it go: a, b, x, y, start, back, lb, rb, left, right
// (the d-pad), stick-left, stick-right (the left stick pushed and let back).
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "console/console.h"
#include "host/language.h"
#include "host/sdl/sdl_host.h"
#include "shell/program.h"

namespace {

using namespace std::chrono_literals;

struct control {
    const char* name;
    int button; // -1: the left stick's x axis
    Sint16 axis;
};

constexpr control controls[] = {
    {"a", SDL_CONTROLLER_BUTTON_A, 0},
    {"b", SDL_CONTROLLER_BUTTON_B, 0},
    {"x", SDL_CONTROLLER_BUTTON_X, 0},
    {"y", SDL_CONTROLLER_BUTTON_Y, 0},
    {"start", SDL_CONTROLLER_BUTTON_START, 0},
    {"back", SDL_CONTROLLER_BUTTON_BACK, 0},
    {"lb", SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0},
    {"rb", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0},
    {"left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0},
    {"right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0},
    {"stick-left", -1, -30000},
    {"stick-right", -1, 30000},
};

void press(SDL_Joystick* pad, const control& c) {
    if (c.button >= 0) {
        SDL_JoystickSetVirtualButton(pad, c.button, SDL_PRESSED);
        std::this_thread::sleep_for(80ms);
        SDL_JoystickSetVirtualButton(pad, c.button, SDL_RELEASED);
    } else {
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, c.axis);
        std::this_thread::sleep_for(80ms);
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
    }
    std::this_thread::sleep_for(80ms);
}

// Waits for the host to start the game controller subsystem, plugs the pad in, then presses
// what the FIFO says until it closes.
void play_pad(std::string fifo) {
    while (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) std::this_thread::sleep_for(10ms);
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Tumbo test pad";
    const int device = SDL_JoystickAttachVirtualEx(&desc);
    SDL_Joystick* pad = device < 0 ? nullptr : SDL_JoystickOpen(device);
    if (pad == nullptr) {
        std::fprintf(stderr, "virtual_gamepad: no virtual pad: %s\n", SDL_GetError());
        return;
    }
    std::ifstream commands(fifo);
    std::string line;
    while (std::getline(commands, line)) {
        bool known = false;
        for (const control& c : controls)
            if (line == c.name) {
                press(pad, c);
                known = true;
            }
        if (!known) std::fprintf(stderr, "virtual_gamepad: no control '%s'\n", line.c_str());
    }
}

} // namespace

int main() {
    const char* fifo = std::getenv("VIRTUAL_GAMEPAD");
    if (fifo == nullptr) {
        std::fprintf(stderr, "usage: VIRTUAL_GAMEPAD=FIFO virtual_gamepad\n");
        return 2;
    }
    dos::set_language(language_from_environment());
    std::thread(play_pad, std::string(fifo)).detach();
    sdl_host_run(program_main);
}
