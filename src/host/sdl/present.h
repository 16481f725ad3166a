// The plain SDL present, on the main thread: the runs a handed-over frame changes (mailbox.h)
// through the DAC and scaled into the window's own surface, whose rows with a change then go to
// the display; or, with a renderer (SDL_RENDER_DRIVER), through a streaming texture. The way
// wherever the X fast path (x_fast.h) is not: Wayland, a remote X display, TUMBO_X_SHM=0.
#pragma once

#include "host/sdl/frame_changes.h"
#include "host/sdl/scaled_rows.h"

// Draws what `changes` tells of `frame`, or all of it when the window needs it whole, and
// clears `changes`. With the handover's lock held, so that the frame stays as it is.
void present(const shown_frame& frame, frame_changes& changes);
// The next present draws the whole window: it was exposed, resized or restored.
void present_whole_window();
// How the picture fills a window that is not a whole multiple of it; before the window opens.
void choose_picture_scale(picture_scale mode);
picture_scale chosen_picture_scale();
// Where the picture stands in a window of w x h pixels, as the present draws it. Main thread.
const picture_layout& presented_layout(int w, int h);
