// A click (or a touch SDL turns into one) on the picture in the window: which of the frame's
// columns it landed on, wherever the picture stands in the window and however it is scaled.
#pragma once

#include <SDL.h>

// The frame column (0..639) under a left button press on the picture; false for another
// button, or a press on the black bars around the picture. Main thread only.
bool frame_column_of_click(const SDL_MouseButtonEvent& button, int* column);
