// What a gamepad's buttons mean on each of the program's screens: the keys a host puts into the
// key buffer for them, chosen from the screen's hint (host_set_screen_context). No SDL here, so
// every host with gamepads can share it.
#pragma once

#include "host/keys.h"
#include "host/screen_context.h"

// The buttons of a standard gamepad that the game uses; the left stick counts as the d-pad.
enum class pad_button {
    a,
    b,
    x,
    y,
    start,
    back,
    left_shoulder,
    right_shoulder,
    left,
    right,
    up,
    down,
};

// The keys a press of `button` gives on the screen of `context`, in order, into keys[0..1]:
//   game, countdown:  left/right the arrows, A Enter (lift, put), B Esc (give up), Start p;
//   pause:            any button goes on (Start p, A Enter, B Esc);
//   menu:             A S (start), Y T (the table), B Esc (quit), a shoulder Z and the next
//                     difficulty down (left) or up (right), 1..8;
//   level prompt:     a shoulder the digit next to the one shown, A the one shown;
//   intro, table:     A Enter, B Esc (the intro: A Space);
//   name entry:       A Enter (the name is typed on the keyboard);
//   a replay watched: Start p (pause, go on), B Esc (stop), the shoulders - and + (the pace).
// Returns how many keys it wrote, 0 when the button means nothing there.
int keys_for_pad_button(const host_screen_context& context, pad_button button, host_key keys[2]);
