// Gamepads through SDL's game controller API: opened as they are plugged in, closed as they go,
// and their buttons and left stick turned into the game's pad buttons (host/gamepad_map.h).
#pragma once

#include <SDL.h>

#include "host/gamepad_map.h"

// Starts the game controller subsystem; gamepads already plugged in arrive as events.
void gamepads_start();
void gamepads_stop();

// Takes a controller event: a gamepad plugged in or out, a button pressed or the left stick
// pushed past its dead zone. True and *button for a press that means something to the game.
bool pad_button_from_event(const SDL_Event& event, pad_button* button);

// Whether any gamepad is open; safe from any thread.
bool any_gamepad();

// SDL finds a gamepad plugged in or out only when it looks at its events. The main thread, which
// otherwise sleeps with no limit, watches the device nodes come and go (in /dev/input and /dev)
// through this descriptor, readable after such a change; -1 where it cannot be had. Main thread.
int gamepad_hotplug_fd();
// Reads what the descriptor holds, so that it waits for the next change.
void gamepad_hotplug_clear();
