// The X server scales the picture (x_scaling.h). The calls come from the copies of libX11 and
// libXext that SDL loads and from libXrender, all opened by name, so the game links no X
// library of its own and plays on where one is missing.
#include "host/sdl/x_scaling.h"

#include "host/sdl/x11.h"

#include <SDL_syswm.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// Filled by load_calls before any other function here calls through it. The signatures must match
// the X headers exactly, since a symbol looked up by name gets no check from the linker.
struct x_calls {
    // libX11
    Status (*get_window_attributes)(Display*, Window, XWindowAttributes*) = nullptr;
    Pixmap (*create_pixmap)(Display*, Drawable, unsigned, unsigned, unsigned) = nullptr;
    int (*free_pixmap)(Display*, Pixmap) = nullptr;
    GC (*create_gc)(Display*, Drawable, unsigned long, XGCValues*) = nullptr;
    int (*free_gc)(Display*, GC) = nullptr;
    int (*sync)(Display*, Bool) = nullptr;
    XErrorHandler (*set_error_handler)(XErrorHandler) = nullptr;
    // libXext
    Bool (*shm_query_extension)(Display*) = nullptr;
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
    void (*render_free_picture)(Display*, Picture) = nullptr;
    void (*render_set_picture_transform)(Display*, Picture, XTransform*) = nullptr;
    void (*render_set_picture_filter)(Display*, Picture, const char*, XFixed*, int) = nullptr;
    void (*render_composite)(Display*, int, Picture, Picture, Picture, int, int, int, int, int, int,
                             unsigned, unsigned) = nullptr;
    void (*render_fill_rectangles)(Display*, int, Picture, const XRenderColor*, const XRectangle*,
                                   int) = nullptr;
};
x_calls x;

// Once; the libraries stay open.
bool load_calls() {
    // The static initialiser runs on the first call only, so a failed lookup is remembered and
    // never tried again. The chain stops at the first missing call and leaves the later pointers
    // null, so no pointer may be used unless this returned true.
    static const bool loaded = [] {
        // RTLD_NOLOAD yields a handle only if libX11 is in the process already. The Display comes
        // from SDL, so the calls made on it have to come from the same copy.
        void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        void* ext = dlopen("libXext.so.6", RTLD_LAZY);
        void* render = dlopen("libXrender.so.1", RTLD_LAZY);
        return take_x_call(x11, "XGetWindowAttributes", &x.get_window_attributes) &&
               take_x_call(x11, "XCreatePixmap", &x.create_pixmap) &&
               take_x_call(x11, "XFreePixmap", &x.free_pixmap) &&
               take_x_call(x11, "XCreateGC", &x.create_gc) &&
               take_x_call(x11, "XFreeGC", &x.free_gc) && take_x_call(x11, "XSync", &x.sync) &&
               take_x_call(x11, "XSetErrorHandler", &x.set_error_handler) &&
               take_x_call(ext, "XShmQueryExtension", &x.shm_query_extension) &&
               take_x_call(ext, "XShmCreateImage", &x.shm_create_image) &&
               take_x_call(ext, "XShmAttach", &x.shm_attach) &&
               take_x_call(ext, "XShmDetach", &x.shm_detach) &&
               take_x_call(ext, "XShmPutImage", &x.shm_put_image) &&
               take_x_call(render, "XRenderQueryExtension", &x.render_query_extension) &&
               take_x_call(render, "XRenderFindVisualFormat", &x.render_find_visual_format) &&
               take_x_call(render, "XRenderCreatePicture", &x.render_create_picture) &&
               take_x_call(render, "XRenderFreePicture", &x.render_free_picture) &&
               take_x_call(render, "XRenderSetPictureTransform", &x.render_set_picture_transform) &&
               take_x_call(render, "XRenderSetPictureFilter", &x.render_set_picture_filter) &&
               take_x_call(render, "XRenderComposite", &x.render_composite) &&
               take_x_call(render, "XRenderFillRectangles", &x.render_fill_rectangles);
    }();
    return loaded;
}

// Zero or null in a field means that thing is not held. x_scaling_close relies on this to undo a
// setup that stopped at any step.
struct server_scaling {
    Display* display = nullptr;
    Window window = 0;
    // The image keeps a pointer to this struct from x_scaling_open on, so it must stay at the same
    // address until the image is destroyed.
    XShmSegmentInfo segment{};
    bool attached = false;
    XImage* image = nullptr;
    Pixmap pixmap = 0;
    GC gc = nullptr;
    Picture source = 0, target = 0; // the pixmap and the window
    int scale = 0;                  // the one the source's transform scales by
    SDL_Surface* surface = nullptr;
};
server_scaling state;

// Shared memory needs the server on this machine; a remote one refuses the segment.
bool display_is_local(Display* display) {
    const char* name = DisplayString(display);
    // So ":0" and "unix:0" count as local, while "somehost:0" and "localhost:10.0" do not.
    return name != nullptr && (name[0] == ':' || std::strncmp(name, "unix:", 5) == 0);
}

// While the segment is attached, an error (a server that cannot map it) only says no.
bool attach_refused = false;
// Stands in for Xlib's default handler, which would end the program on a refused segment. The X
// error arrives as a callback, so the answer travels through the flag.
int refuse_attach(Display*, XErrorEvent*) {
    attach_refused = true;
    return 0;
}

// Needs state.image, made without pixels, for its size: 640 pixels of 4 bytes give 2560 bytes a
// line, and 480 lines give 1,228,800 bytes. On failure it leaves what it got in state for
// x_scaling_close.
bool attach_segment() {
    const std::size_t bytes = static_cast<std::size_t>(state.image->bytes_per_line) *
                              static_cast<std::size_t>(state.image->height);
    state.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (state.segment.shmid < 0) return false;
    void* memory = shmat(state.segment.shmid, nullptr, 0);
    // Marked before the result of shmat is checked, so a failed mapping leaves no segment behind
    // either. On Linux a marked segment can still be attached while somebody holds it, which lets
    // the server join afterwards.
    shmctl(state.segment.shmid, IPC_RMID, nullptr); // gone once both sides let it go
    // shmat reports failure as -1, not null. Returning before shmaddr is set keeps x_scaling_close
    // from unmapping that value.
    if (memory == reinterpret_cast<void*>(-1)) return false;
    state.segment.shmaddr = state.image->data = static_cast<char*>(memory);
    state.segment.readOnly = False;
    attach_refused = false;
    const XErrorHandler before = x.set_error_handler(refuse_attach);
    const Bool asked = x.shm_attach(state.display, &state.segment);
    // The attach request is only queued until now. The round trip brings back any error while
    // refuse_attach is still installed; without it the error would reach the previous handler
    // later, and the segment would pass as attached.
    x.sync(state.display, False);
    x.set_error_handler(before);
    // Stays false after a refusal, so that x_scaling_close does not ask the server to detach a
    // segment it never took.
    state.attached = asked != 0 && !attach_refused;
    return state.attached;
}

// The pixmap's picture samples the source pixel under each window pixel's centre: at scale s
// that is pixel (x / s, y / s), nearest neighbour.
void scale_by(int scale) {
    // The transform maps window pixels back to source pixels, hence the inverse of the scale. At
    // scale 2 the step is 0.5: window pixels 20 and 21 have centres 20.5 and 21.5, which land on
    // 10.25 and 10.75, both in source pixel 10.
    const XFixed step = XDoubleToFixed(1.0 / scale);
    XTransform transform{{{step, 0, 0}, {0, step, 0}, {0, 0, XDoubleToFixed(1.0)}}};
    x.render_set_picture_transform(state.display, state.source, &transform);
    state.scale = scale;
}

bool open_server_side(const XWindowAttributes& attributes, const XRenderPictFormat* format) {
    state.pixmap = x.create_pixmap(state.display, state.window, host_screen_width,
                                   host_screen_height, static_cast<unsigned>(attributes.depth));
    // A GC works only with drawables of the depth it was made for, so it is made from the pixmap
    // it will draw into.
    state.gc = x.create_gc(state.display, state.pixmap, 0, nullptr);
    state.source = x.render_create_picture(state.display, state.pixmap, format, 0, nullptr);
    char nearest[] = FilterNearest;
    x.render_set_picture_filter(state.display, state.source, nearest, nullptr, 0);
    state.target = x.render_create_picture(state.display, state.window, format, 0, nullptr);
    watch_window_picture(state.target);
    // Whatever was made before a failure is already in state, and the caller frees it through
    // x_scaling_close.
    return state.pixmap != 0 && state.gc != nullptr && state.source != 0 && state.target != 0;
}

bool asked_off() {
    const char* asked = std::getenv("TUMBO_X_SCALING");
    // Only the exact value "0" turns the scaling off; unset or any other text leaves it on.
    return asked != nullptr && std::strcmp(asked, "0") == 0;
}

} // namespace

bool x_scaling_open(SDL_Window* window) {
    // Drops an earlier setup first, so opening again does not leak it. With nothing open this does
    // nothing.
    x_scaling_close(false);
    SDL_SysWMinfo info;
    // SDL reads the version from the struct to know its layout, so it must be filled in before the
    // query.
    SDL_VERSION(&info.version);
    // load_calls comes last, so the X libraries are opened only for an X11 window. state.display
    // is set after this test, so a non-null display implies that the calls x_scaling_close makes
    // are loaded.
    if (asked_off() || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11 || !load_calls()) {
        return false;
    }
    state.display = info.info.x11.display;
    state.window = info.info.x11.window;
    int event_base = 0, error_base = 0;
    XWindowAttributes attributes{};
    const bool usable = display_is_local(state.display) &&
                        x.shm_query_extension(state.display) != 0 &&
                        x.render_query_extension(state.display, &event_base, &error_base) != 0 &&
                        x.get_window_attributes(state.display, state.window, &attributes) != 0 &&
                        attributes.depth == 24;
    // Any failed check ends in a null format, which leaves the image null too and so reaches the
    // one failure exit below.
    const XRenderPictFormat* format =
        usable ? x.render_find_visual_format(state.display, attributes.visual) : nullptr;
    if (format != nullptr) {
        state.image = x.shm_create_image(state.display, attributes.visual, 24, ZPixmap, nullptr,
                                         &state.segment, host_screen_width, host_screen_height);
    }
    // SDL writes pixels as whole numbers in this machine's byte order, and the server reads the
    // shared bytes in the image's order. Nothing swaps them in between, so the two must agree.
    const bool same_byte_order = state.image != nullptr && (state.image->byte_order == LSBFirst) ==
                                                               (SDL_BYTEORDER == SDL_LIL_ENDIAN);
    // The order matters: a null image fails the first test before it is dereferenced, and the
    // segment must be attached before the server's objects are worth making.
    if (!same_byte_order || state.image->bits_per_pixel != 32 || !attach_segment() ||
        !open_server_side(attributes, format)) {
        x_scaling_close(false);
        return false;
    }
    // Takes the channel positions from the window's visual, so pixels drawn into the surface need
    // no conversion. The alpha mask is 0, as the window has none.
    const Uint32 pixel_format =
        SDL_MasksToPixelFormatEnum(32, static_cast<Uint32>(attributes.visual->red_mask),
                                   static_cast<Uint32>(attributes.visual->green_mask),
                                   static_cast<Uint32>(attributes.visual->blue_mask), 0);
    // The surface borrows the shared memory and does not own it, so drawing into it writes
    // straight to what the server reads.
    state.surface =
        SDL_CreateRGBSurfaceWithFormatFrom(state.image->data, host_screen_width, host_screen_height,
                                           32, state.image->bytes_per_line, pixel_format);
    if (state.surface == nullptr) {
        x_scaling_close(false);
        return false;
    }
    return true;
}

void x_scaling_close(bool window_gone) {
    // Freed before the memory under it is unmapped; SDL leaves pixels it was handed alone.
    if (state.surface != nullptr) SDL_FreeSurface(state.surface);
    // A window destroyed from outside leaves the rest to the display connection's end.
    if (state.display != nullptr && !window_gone) {
        if (state.target != 0) x.render_free_picture(state.display, state.target);
        if (state.source != 0) x.render_free_picture(state.display, state.source);
        if (state.gc != nullptr) x.free_gc(state.display, state.gc);
        if (state.pixmap != 0) x.free_pixmap(state.display, state.pixmap);
        if (state.attached) x.shm_detach(state.display, &state.segment);
        // Makes the server work through the frees and the detach before this side lets go of the
        // memory.
        x.sync(state.display, False);
    }
    if (state.image != nullptr) {
        // XDestroyImage frees the data pointer along with the image, and this one did not come
        // from malloc.
        state.image->data = nullptr; // the segment, not memory of Xlib's
        XDestroyImage(state.image);
    }
    if (state.segment.shmaddr != nullptr) shmdt(state.segment.shmaddr);
    // Back to empty, so a second close is harmless. The zeroed scale also makes the next setup's
    // first send set its transform.
    state = {};
}

SDL_Surface* x_scaling_surface() {
    return state.surface;
}

void x_scaling_send(const picture_layout& layout, const source_band* bands, int count, bool bars,
                    int w, int h) {
    const int s = layout.scale;
    // Also keeps scale_by from dividing by zero.
    if (state.surface == nullptr || s < 1) return;
    if (s != state.scale) scale_by(s);
    const SDL_Rect& where = layout.where;
    for (int i = 0; i < count; ++i) {
        // Both ends of a band are included: first 10 and last 19 make 10 rows. Bands are taken as
        // given, with 0 <= first <= last < 480.
        const int first = bands[i].first;
        const auto rows = static_cast<unsigned>(bands[i].last - first + 1);
        // The final False asks for no completion event, so the sync at the end is what tells when
        // the image has been read.
        x.shm_put_image(state.display, state.pixmap, state.gc, state.image, 0, first, 0, first,
                        host_screen_width, rows, False);
        // Source coordinates count in scaled pixels, before the transform is applied, so they too
        // are multiplied. At scale 2 the band 10..19 is read from y 20 and drawn 20 pixels below
        // where.y, 20 rows high.
        x.render_composite(state.display, PictOpSrc, state.source, None, state.target, 0, first * s,
                           0, 0, where.x, where.y + first * s, static_cast<unsigned>(where.w),
                           rows * static_cast<unsigned>(s));
    }
    if (bars) {
        // A picture larger than the window puts an edge outside it and turns a bar's size
        // negative. Without the max, -40 would become 65496 as an unsigned short.
        const auto rect = [](int left, int top, int right, int bottom) {
            return XRectangle{static_cast<short>(left), static_cast<short>(top),
                              static_cast<unsigned short>(std::max(0, right - left)),
                              static_cast<unsigned short>(std::max(0, bottom - top))};
        };
        const int right = where.x + where.w, bottom = where.y + where.h;
        // Top and bottom span the full width, the sides only the picture's height, so nothing
        // overlaps the picture. A 1280 x 960 picture at (60, 20) in a 1400 x 1000 window gets two
        // bars of 1400 x 20 and two of 60 x 960.
        const std::array<XRectangle, 4> around{rect(0, 0, w, where.y), rect(0, bottom, w, h),
                                               rect(0, where.y, where.x, bottom),
                                               rect(right, where.y, w, bottom)};
        const XRenderColor black{0, 0, 0, 0xffff};
        x.render_fill_rectangles(state.display, PictOpSrc, state.target, &black, around.data(),
                                 static_cast<int>(around.size()));
    }
    x.sync(state.display, False); // the server has read the image: it may be written again
}
