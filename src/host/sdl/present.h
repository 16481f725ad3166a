// Presenting frames in the window (window.h): the rows a new frame changes, through the DAC,
// scaled into the window. Main thread only; knows nothing of the program's thread.
#pragma once

#include <cstdint>

#include "host/sdl/scaled_rows.h"

// Takes the rows of a new frame (640 * 480 indices and its 256 * 3 DAC) that differ from the
// frame shown into the shown frame: all of them when the DAC changed. False, with nothing
// taken, when nothing changed. Only copies, so it may run under the lock that guards the
// new frame; show_taken_rows then does the rest. Without `pixels_fresh` the pixels are known
// to be those shown, and only the DAC is looked at.
bool take_changed_rows(const std::uint8_t* pixels, const std::uint8_t* dac, bool pixels_fresh,
                       int* first, int* last);
// Marks the taken rows for the next present (and, with a renderer, uploads them).
void show_taken_rows(int first, int last);
// Draws what changed since the last present (everything when the window needs it whole).
void present();
// How the picture fills a window that is not a whole multiple of it; before the window opens.
void choose_picture_scale(picture_scale mode);
picture_scale chosen_picture_scale();
// Where the picture stands in a window of w x h pixels, as the present draws it. Main thread.
const picture_layout& presented_layout(int w, int h);
