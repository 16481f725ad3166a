// The browser host's picture: the program's frame onto the page's screen canvas at the size the
// page gives it in device pixels, sharp between whole multiples, and at each wait only the part
// that changed since the last present.
#pragma once

#include "host/host.h"

// The display opened (the whole frame goes out at the next present) and closed.
void present_open(const host_frame& frame);
void present_close();

// At a wait: the rectangle of the frame whose colours changed since the last present, scaled
// onto the screen; nothing when the generation has not moved or no colour changed.
void present_if_changed();

// Called by the page: the screen canvas now has `width` x `height` device pixels, 4:3; the whole
// picture is drawn again at that size.
extern "C" void tumbo_web_screen_size(int width, int height);
