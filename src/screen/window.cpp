// The bevelled window. The two bevels are closed polylines drawn one after the other, so the
// four pixels where they meet take the colour of the bottom-right one.
#include "screen/window.h"

#include <cstddef>

#include "screen/graphics.h"

namespace {

struct point {
    int x;
    int y;
};

// The length comes from the braced list at the call, so corners can be added without a count. The
// ring closes by drawing back to the first point, in whatever colour, line style and write mode
// the caller has set.
template <std::size_t n> void closed_polyline(const point (&points)[n]) {
    moveto(points[0].x, points[0].y);
    for (std::size_t i = 1; i < n; ++i) lineto(points[i].x, points[i].y);
    lineto(points[0].x, points[0].y);
}

} // namespace

void okno(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t style,
          std::int16_t outline, std::int16_t base_colour) {
    const int b = base_colour;
    const int outline_colour = b + 1;
    const int shadow = b + 2;
    const int highlight = b + 3;
    const int dark_face = b + 4;
    const bool raised = style == 0;

    setcolor(outline_colour);
    setlinestyle(0, 0, 1);
    setwritemode(0);
    if (outline == 1) rectangle(x1, y1, x2, y2);

    setcolor(raised ? highlight : shadow);
    // For a window (0, 0)..(100, 50) this runs (1, 1), (99, 1), (98, 2), (2, 2), (2, 48), (1, 49)
    // and back: a band two pixels thick along the top and left edges, with mitred ends.
    closed_polyline({{x1 + 1, y1 + 1},
                     {x2 - 1, y1 + 1},
                     {x2 - 2, y1 + 2},
                     {x1 + 2, y1 + 2},
                     {x1 + 2, y2 - 2},
                     {x1 + 1, y2 - 1}});

    setcolor(raised ? shadow : highlight);
    closed_polyline({{x1 + 1, y2 - 1},
                     {x1 + 2, y2 - 2},
                     {x2 - 2, y2 - 2},
                     {x2 - 2, y1 + 2},
                     {x2 - 1, y1 + 1},
                     {x2 - 1, y2 - 1}});

    if (style == 0 || style == 2)
        setfillstyle(solid_fill, b);
    else if (style == 1)
        setfillstyle(solid_fill, dark_face);
    else
        return;
    // The outline takes offset 0 and the bevels offsets 1 and 2, so the face starts 3 pixels in.
    bar(x1 + 3, y1 + 3, x2 - 3, y2 - 3);
}
