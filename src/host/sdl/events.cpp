// Event translation: one switch over the SDL events the game takes.
#include "host/sdl/events.h"

#include "host/sdl/gamepad.h"
#include "host/sdl/keyboard.h"
#include "host/sdl/pointer.h"
#include "host/sdl/x_window.h"

// Sorts one SDL event by its type and calls the matching sink callback before returning. Keys, pad
// and mouse input go through helpers first, and a false result from one drops the event. The
// return value speaks only of redrawing, so a key or a quit that was handled also gives false.
bool handle_event(const SDL_Event& event, const event_sink& sink) {
    switch (event.type) {
    case SDL_QUIT:
        sink.quit();
        return false;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) sink.quit();
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
            event.window.event == SDL_WINDOWEVENT_MINIMIZED)
            sink.focus_lost();
        return event.window.event == SDL_WINDOWEVENT_EXPOSED ||
               event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
               event.window.event == SDL_WINDOWEVENT_RESTORED;
    case SDL_KEYDOWN: {
        const SDL_Keysym& keysym = event.key.keysym;
        const bool enter =
            keysym.scancode == SDL_SCANCODE_RETURN || keysym.scancode == SDL_SCANCODE_KP_ENTER;
        // Tested before the key is translated, so Alt+Enter is not passed on as a key; the repeats
        // of a held Enter are swallowed without toggling again.
        if (enter && (keysym.mod & KMOD_ALT) != 0) {
            if (event.key.repeat == 0) sink.toggle_fullscreen();
            return false;
        }
        host_key key{};
        if (key_from_keysym(keysym, &key)) sink.key(key);
        return false;
    }
    case SDL_SYSWMEVENT:
        if (is_window_loss(event)) sink.quit();
        return false;
    case SDL_TEXTINPUT:
        // Takes the callback itself, since one text event can carry several characters.
        keys_from_text(event.text.text, sink.key);
        return false;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERAXISMOTION: {
        pad_button button{};
        if (pad_button_from_event(event, &button)) sink.pad(button);
        return false;
    }
    case SDL_MOUSEBUTTONDOWN: {
        int column = 0;
        if (frame_column_of_click(event.button, &column)) sink.click(column);
        return false;
    }
    default:
        return false;
    }
}
