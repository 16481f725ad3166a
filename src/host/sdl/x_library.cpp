// The fast paths' X calls (x_library.h), looked up once; the libraries stay open.
#include "host/sdl/x_library.h"

#include <dlfcn.h>

#include "host/sdl/x_window.h"

namespace {

// Filled in by the first x_calls() and only read after that.
x_library calls;
bool render_calls = false;

// The calls the fast path cannot do without. The chain stops at the first one missing, which
// leaves the table partly filled, so it must not be handed out after a false.
bool load_core(void* x11, void* ext) {
    return take_x_call(x11, "XOpenDisplay", &calls.open_display) &&
           take_x_call(x11, "XCloseDisplay", &calls.close_display) &&
           take_x_call(x11, "XGetWindowAttributes", &calls.get_window_attributes) &&
           take_x_call(x11, "XQueryExtension", &calls.query_extension) &&
           take_x_call(x11, "XCreatePixmap", &calls.create_pixmap) &&
           take_x_call(x11, "XCreateGC", &calls.create_gc) &&
           take_x_call(x11, "XSetClipRectangles", &calls.set_clip_rectangles) &&
           take_x_call(x11, "XFillRectangles", &calls.fill_rectangles) &&
           take_x_call(x11, "XFlush", &calls.flush) && take_x_call(x11, "XSync", &calls.sync) &&
           take_x_call(x11, "XCheckTypedEvent", &calls.check_typed_event) &&
           take_x_call(x11, "XSetErrorHandler", &calls.set_error_handler) &&
           take_x_call(ext, "XShmQueryExtension", &calls.shm_query_extension) &&
           take_x_call(ext, "XShmGetEventBase", &calls.shm_get_event_base) &&
           take_x_call(ext, "XShmCreateImage", &calls.shm_create_image) &&
           take_x_call(ext, "XShmAttach", &calls.shm_attach) &&
           take_x_call(ext, "XShmDetach", &calls.shm_detach) &&
           take_x_call(ext, "XShmPutImage", &calls.shm_put_image);
}

// These calls are needed only where the server scales. A false may leave some of them set, so
// callers must go by x_calls' `with_render` and not by testing single pointers.
bool load_render(void* render) {
    return take_x_call(render, "XRenderQueryExtension", &calls.render_query_extension) &&
           take_x_call(render, "XRenderFindVisualFormat", &calls.render_find_visual_format) &&
           take_x_call(render, "XRenderCreatePicture", &calls.render_create_picture) &&
           take_x_call(render, "XRenderSetPictureTransform", &calls.render_set_picture_transform) &&
           take_x_call(render, "XRenderSetPictureFilter", &calls.render_set_picture_filter) &&
           take_x_call(render, "XRenderSetPictureClipRectangles",
                       &calls.render_set_picture_clip_rectangles) &&
           take_x_call(render, "XRenderComposite", &calls.render_composite);
}

} // namespace

const x_library* x_calls(bool* with_render) {
    static const bool loaded = [] {
        // RTLD_NOLOAD finds libX11 only if it is in the process already, so SDL's X11 video must
        // be up before the first call. The outcome is kept in `loaded`: a call made too early
        // would leave the fast path off for good.
        void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        void* ext = dlopen("libXext.so.6", RTLD_LAZY);
        if (!load_core(x11, ext)) return false;
        // A failure here does not fail the load: the core calls are still handed out, and the game
        // does the scaling.
        render_calls = load_render(dlopen("libXrender.so.1", RTLD_LAZY));
        return true;
    }();
    *with_render = loaded && render_calls;
    // `with_render` is written on every call, also when null is returned, so it must point to a
    // bool.
    return loaded ? &calls : nullptr;
}
