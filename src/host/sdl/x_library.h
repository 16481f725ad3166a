// The X calls of the fast paths (x_fast.h), taken from the copies of libX11 and libXext that SDL
// loads and from libXrender, all opened by name: the game links no X library of its own and
// plays on, through the plain SDL present, where one is missing.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>

struct x_library {
    // libX11
    Display* (*open_display)(const char*) = nullptr;
    int (*close_display)(Display*) = nullptr;
    Status (*get_window_attributes)(Display*, Window, XWindowAttributes*) = nullptr;
    Bool (*query_extension)(Display*, const char*, int*, int*, int*) = nullptr;
    Pixmap (*create_pixmap)(Display*, Drawable, unsigned, unsigned, unsigned) = nullptr;
    GC (*create_gc)(Display*, Drawable, unsigned long, XGCValues*) = nullptr;
    int (*set_clip_rectangles)(Display*, GC, int, int, XRectangle*, int, int) = nullptr;
    int (*fill_rectangles)(Display*, Drawable, GC, XRectangle*, int) = nullptr;
    int (*flush)(Display*) = nullptr;
    int (*sync)(Display*, Bool) = nullptr;
    Bool (*check_typed_event)(Display*, int, XEvent*) = nullptr;
    XErrorHandler (*set_error_handler)(XErrorHandler) = nullptr;
    // libXext
    Bool (*shm_query_extension)(Display*) = nullptr;
    int (*shm_get_event_base)(Display*) = nullptr;
    XImage* (*shm_create_image)(Display*, Visual*, unsigned, int, char*, XShmSegmentInfo*, unsigned,
                                unsigned) = nullptr;
    Bool (*shm_attach)(Display*, XShmSegmentInfo*) = nullptr;
    Bool (*shm_detach)(Display*, XShmSegmentInfo*) = nullptr;
    Bool (*shm_put_image)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned,
                          Bool) = nullptr;
    // libXrender
    Bool (*render_query_extension)(Display*, int*, int*) = nullptr;
    XRenderPictFormat* (*render_find_visual_format)(Display*, const Visual*) = nullptr;
    Picture (*render_create_picture)(Display*, Drawable, const XRenderPictFormat*, unsigned long,
                                     const XRenderPictureAttributes*) = nullptr;
    void (*render_set_picture_transform)(Display*, Picture, XTransform*) = nullptr;
    void (*render_set_picture_filter)(Display*, Picture, const char*, XFixed*, int) = nullptr;
    void (*render_set_picture_clip_rectangles)(Display*, Picture, int, int, const XRectangle*,
                                               int) = nullptr;
    void (*render_composite)(Display*, int, Picture, Picture, Picture, int, int, int, int, int, int,
                             unsigned, unsigned) = nullptr;
};

// The calls, loaded once: null when libX11 or libXext is missing. `with_render` tells whether
// the RENDER calls are there too.
const x_library* x_calls(bool* with_render);
