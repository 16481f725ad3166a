// What an SDL event means to the game: keys, a quit request, full screen, a window to draw
// again. Every event the host takes passes through handle_event; a new kind of input (a
// gamepad, the window's focus) is one more case there.
#pragma once

#include <SDL.h>

#include "host/gamepad_map.h"
#include "host/keys.h"

// Where handle_event sends what it finds; the host decides what each means to its threads.
struct event_sink {
    void (*quit)();                 // the window closed or lost, or the session ends
    void (*key)(host_key key);      // a key for the program's key buffer
    void (*toggle_fullscreen)();    // Alt+Enter
    void (*pad)(pad_button button); // a gamepad button pressed (or its stick pushed)
    void (*focus_lost)();           // the window lost the focus or was minimised
    void (*click)(int column);      // a left click on the picture, at that frame column
};

// Returns true when the window needs presenting again (exposed, resized or restored).
bool handle_event(const SDL_Event& event, const event_sink& sink);
