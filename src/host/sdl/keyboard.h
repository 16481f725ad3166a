// What a key press or a piece of typed text means to the program, as the PC BIOS would report it.
#pragma once

#include <SDL.h>

#include "host/host.h"
#include "host/key_buffer.h"
#include "host/letters.h"

// Keys that type no text: Esc, Enter, Backspace, Tab, the arrows and the other extended keys,
// and the keypad's arrows while Num Lock is off. False for every other key (its character, if
// any, arrives as text).
bool key_from_keysym(const SDL_Keysym& keysym, host_key* key);

// Typed text (UTF-8) as character codes: printable ASCII as it is, a Latin letter with a
// diacritic as its plain letter, anything else dropped. Calls `deliver` once per code.
template <typename Deliver> void keys_from_text(const char* utf8, Deliver deliver);

template <typename Deliver> void keys_from_text(const char* utf8, Deliver deliver) {
    while (*utf8 != '\0') {
        const char c = plain_letter(next_code_point(&utf8));
        if (c != 0) deliver(plain_key(static_cast<unsigned char>(c)));
    }
}
