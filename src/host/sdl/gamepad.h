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
