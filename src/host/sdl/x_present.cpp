// The X fast path's present (x_fast.h). The main thread sets it up for a new window and draws the
// window black; from then on only the program thread uses it, at its waits, until the window is
// closed while the program thread waits for that. Each present writes the runs the frame changed
// into a shared image that holds the picture as the window shows it, and sends them with one
// clip of boxes around those runs, so the X server copies no pixel that stays as it was.
//
// Nothing waits for the server. The image always holds the newest colour of every run, and the
// server takes one client's requests in order, so a put that the server carries out late copies
// runs at least as new as the ones it was sent for, and the put of the newest frame, sent once
// its runs are written, copies them last: the window ends as the frame, and a late server shows
// at most a mix of two frames for a moment, as a display without vertical sync always may.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/sdl/frame_changes.h"
#include "host/sdl/timing_log.h"
#include "host/sdl/x_fast.h"
#include "host/sdl/x_library.h"
#include "host/sdl/x_window.h"

namespace {

// Beyond this many boxes in a frame, each row with a change is sent whole instead.
constexpr std::size_t most_boxes = 2000;

enum class scaler { game, server };

struct shared_image {
    XShmSegmentInfo segment{};
    XImage* image = nullptr;
    SDL_Surface* surface = nullptr; // the row writer's view of the image
    int w = 0, h = 0;
    bool attached = false;
};

struct presenter {
    bool active = false;
    const x_library* x = nullptr;
    Display* display = nullptr; // the fast path's own connection
    Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC put_gc = nullptr, fill_gc = nullptr;
    bool server_can_scale = false;
    scaler asked = scaler::game; // the display's way
    scaler now = scaler::game;   // this size's way: the server scales only a whole-number one
    SDL_PixelFormat* format = nullptr;
    surface_palette colours{};
    picture_scale mode = picture_scale::sharp;
    int w = 0, h = 0;            // the window
    picture_layout layout;       // the picture in the window
    picture_layout image_layout; // the same, with the picture at the top left of its image
    // Where the game scales, the picture at the window's scale. One image for the whole
    // picture, so that a frame goes to the server in one put: a frame sent in chunks through a
    // ring of smaller images had to wait for the server to take each before it was written
    // again, which cost more than the memory it saved.
    shared_image scaled{};
    // The server's scaling: the frame at 640 x 480 into a pixmap, scaled from there.
    shared_image source{};
    Pixmap pixmap = 0;
    GC pixmap_gc = nullptr;
    Picture from = 0, to = 0;
    int transform_scale = 0;
    shown_frame shown;
    bool whole_due = true;
};
presenter& fast = *new presenter; // never destroyed: see the host's shared state
std::atomic<bool> redraw_asked{false};

bool asked_off(const char* variable) {
    const char* asked = std::getenv(variable);
    return asked != nullptr && std::strcmp(asked, "0") == 0;
}

// Shared memory needs the server on this machine; a remote one refuses the segment.
bool display_is_local(Display* display) {
    const char* name = DisplayString(display);
    return name != nullptr && (name[0] == ':' || std::strncmp(name, "unix:", 5) == 0);
}

bool has_extension(const char* name) {
    int opcode = 0, event = 0, error = 0;
    return fast.x->query_extension(fast.display, name, &opcode, &event, &error) != 0;
}

// A server that renders with a GPU offers direct rendering to its clients; one that draws in
// software (Xvfb, Xvnc, a framebuffer driver) does not, and there RENDER's scaling costs the
// machine more than the game's.
bool server_has_gpu() {
    return has_extension("DRI3") || has_extension("DRI2") || has_extension("NV-GLX");
}

scaler choose_scaler() {
    const char* asked = std::getenv("TUMBO_X_SCALING");
    if (asked != nullptr && std::strcmp(asked, "0") == 0) return scaler::game;
    if (asked != nullptr && std::strcmp(asked, "1") == 0 && fast.server_can_scale)
        return scaler::server;
    return fast.server_can_scale && server_has_gpu() ? scaler::server : scaler::game;
}

// ---- shared images ----

// While a segment is attached at the start, an error (a server that cannot map it) only says no.
bool attach_refused = false;
int refuse_attach(Display*, XErrorEvent*) {
    attach_refused = true;
    return 0;
}

void release(shared_image& image) {
    if (image.surface != nullptr) SDL_FreeSurface(image.surface);
    if (image.image != nullptr) {
        if (image.attached) fast.x->shm_detach(fast.display, &image.segment);
        image.image->data = nullptr; // the segment, not memory of Xlib's
        XDestroyImage(image.image);
    }
    if (image.segment.shmaddr != nullptr) shmdt(image.segment.shmaddr);
    image = {};
}

// An image of w x h pixels in a new segment, attached; `checked` waits for the server's answer
// (the first image: a server that cannot map the segment says so only then).
bool make_image(shared_image& image, int w, int h, bool checked) {
    release(image);
    image.image = fast.x->shm_create_image(
        fast.display, fast.visual, static_cast<unsigned>(fast.depth), ZPixmap, nullptr,
        &image.segment, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (image.image == nullptr || image.image->bits_per_pixel != 32 ||
        (image.image->byte_order == LSBFirst) != (SDL_BYTEORDER == SDL_LIL_ENDIAN)) {
        return false;
    }
    const std::size_t bytes =
        static_cast<std::size_t>(image.image->bytes_per_line) * static_cast<std::size_t>(h);
    image.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (image.segment.shmid < 0) return false;
    void* memory = shmat(image.segment.shmid, nullptr, 0);
    shmctl(image.segment.shmid, IPC_RMID, nullptr); // gone once both sides let it go
    if (memory == reinterpret_cast<void*>(-1)) return false;
    image.segment.shmaddr = image.image->data = static_cast<char*>(memory);
    image.segment.readOnly = False;
    if (checked) {
        attach_refused = false;
        const XErrorHandler before = fast.x->set_error_handler(refuse_attach);
        const Bool asked = fast.x->shm_attach(fast.display, &image.segment);
        fast.x->sync(fast.display, False);
        fast.x->set_error_handler(before);
        if (asked == 0 || attach_refused) return false;
    } else if (fast.x->shm_attach(fast.display, &image.segment) == 0) {
        return false;
    }
    image.attached = true;
    image.surface = SDL_CreateRGBSurfaceWithFormatFrom(
        image.image->data, w, h, 32, image.image->bytes_per_line, fast.format->format);
    image.w = w;
    image.h = h;
    return image.surface != nullptr;
}

// ---- the picture's size ----

picture_layout at_top_left(const picture_layout& layout) {
    picture_layout moved = layout;
    for (int& edge : moved.column_edge) edge -= layout.where.x;
    for (int& edge : moved.row_edge) edge -= layout.where.y;
    moved.where.x = moved.where.y = 0;
    return moved;
}

// The server's side of its scaling: a pixmap of the picture's size, drawn into the window
// through a picture that samples each window pixel's source pixel, nearest neighbour.
bool open_server_side() {
    if (fast.pixmap != 0) return true;
    XWindowAttributes attributes{};
    if (fast.x->get_window_attributes(fast.display, fast.window, &attributes) == 0) return false;
    const XRenderPictFormat* format = fast.x->render_find_visual_format(fast.display, fast.visual);
    if (format == nullptr) return false;
    fast.pixmap = fast.x->create_pixmap(fast.display, fast.window, host_screen_width,
                                        host_screen_height, static_cast<unsigned>(fast.depth));
    fast.pixmap_gc = fast.x->create_gc(fast.display, fast.pixmap, 0, nullptr);
    fast.from = fast.x->render_create_picture(fast.display, fast.pixmap, format, 0, nullptr);
    char nearest[] = FilterNearest;
    fast.x->render_set_picture_filter(fast.display, fast.from, nearest, nullptr, 0);
    fast.to = fast.x->render_create_picture(fast.display, fast.window, format, 0, nullptr);
    watch_window_picture(fast.to);
    return make_image(fast.source, host_screen_width, host_screen_height, false);
}

// The pixmap's picture samples the source pixel under each window pixel's centre: at scale s
// that is pixel (x / s, y / s).
void scale_by(int scale) {
    const XFixed step = XDoubleToFixed(1.0 / scale);
    XTransform transform{{{step, 0, 0}, {0, step, 0}, {0, 0, XDoubleToFixed(1.0)}}};
    fast.x->render_set_picture_transform(fast.display, fast.from, &transform);
    fast.transform_scale = scale;
}

// The image for a picture of the layout's size, where the game scales.
bool make_scaled_image(bool checked) {
    const SDL_Rect& where = fast.layout.where;
    if (fast.scaled.w == where.w && fast.scaled.h == where.h) return true;
    return make_image(fast.scaled, where.w, where.h, checked);
}

bool take_size(int w, int h, bool checked) {
    fast.w = w;
    fast.h = h;
    fast.whole_due = true;
    if (w <= 0 || h <= 0) return true;
    fast.layout = layout_for(w, h, fast.mode);
    fast.image_layout = at_top_left(fast.layout);
    fast.now =
        fast.asked == scaler::server && fast.layout.scale > 0 ? scaler::server : scaler::game;
    if (fast.now == scaler::server) return open_server_side();
    return make_scaled_image(checked);
}

void take_window_size() {
    XWindowAttributes attributes{};
    if (fast.x->get_window_attributes(fast.display, fast.window, &attributes) == 0) return;
    if (attributes.width != fast.w || attributes.height != fast.h)
        take_size(attributes.width, attributes.height, false);
    fast.whole_due = true;
}

// ---- boxes ----

// The boxes of the due runs of rows first..last in a layout at a whole-number scale, in the
// bands X wants (rows with the same runs as the row above widen its boxes); or, with
// `whole_rows`, one box across the picture for each band of rows with a change.
void add_boxes(const picture_layout& layout, const frame_changes& changes, int first, int last,
               bool whole_rows, std::vector<XRectangle>* boxes) {
    const auto box = [](int left, int top, int right, int bottom) {
        return XRectangle{static_cast<short>(left), static_cast<short>(top),
                          static_cast<unsigned short>(right - left),
                          static_cast<unsigned short>(bottom - top)};
    };
    std::size_t band_start = boxes->size();
    const row_runs* band_runs = nullptr;
    int band_end = -1;
    for (int y = first; y <= last; ++y) {
        const row_runs& due = changes.due[static_cast<std::size_t>(y)];
        if (!any_run(due)) continue;
        const int top = layout.row_edge[static_cast<std::size_t>(y)];
        int bottom = layout.row_edge[static_cast<std::size_t>(y) + 1];
        if (whole_rows) {
            int rows_top = 0;
            surface_rows_of(layout, y, y, &rows_top, &bottom); // a sharp row's blend below too
        }
        if (bottom <= top) continue;
        const bool same =
            band_runs != nullptr && band_end == y - 1 && (whole_rows || *band_runs == due);
        if (same) {
            for (std::size_t i = band_start; i < boxes->size(); ++i)
                (*boxes)[i].height = static_cast<unsigned short>(bottom - (*boxes)[i].y);
        } else {
            band_start = boxes->size();
            if (whole_rows) {
                boxes->push_back(box(layout.where.x, top, layout.where.x + layout.where.w, bottom));
            } else {
                int begin = 0, end = 0;
                for (int next = 0; next_stretch(due, next, &begin, &end); next = end) {
                    const auto column = [&](int run) {
                        return layout.column_edge[static_cast<std::size_t>(run * run_pixels)];
                    };
                    boxes->push_back(box(column(begin), top, column(end), bottom));
                }
            }
        }
        band_runs = &due;
        band_end = y;
    }
}

std::vector<XRectangle> boxes_of(const picture_layout& layout, const frame_changes& changes,
                                 int first, int last) {
    std::vector<XRectangle> boxes;
    boxes.reserve(1024);
    const bool whole_rows = layout.scale == 0;
    add_boxes(layout, changes, first, last, whole_rows, &boxes);
    if (boxes.size() > most_boxes) {
        boxes.clear();
        add_boxes(layout, changes, first, last, true, &boxes);
    }
    return boxes;
}

// ---- sending ----

// The game scales: the due runs into the image, sent clipped to their boxes.
void send_scaled_by_game(const frame_changes& changes) {
    const picture_layout& layout = fast.layout;
    shared_image& image = fast.scaled;
    write_due_runs(image.surface, fast.image_layout, fast.shown.pixels.data(), fast.colours,
                   changes, changes.first, changes.last);
    std::vector<XRectangle> boxes = boxes_of(layout, changes, changes.first, changes.last);
    int top = 0, bottom = 0;
    surface_rows_of(layout, changes.first, changes.last, &top, &bottom);
    fast.x->set_clip_rectangles(fast.display, fast.put_gc, 0, 0, boxes.data(),
                                static_cast<int>(boxes.size()), YXBanded);
    fast.x->shm_put_image(fast.display, fast.window, fast.put_gc, image.image, 0,
                          top - layout.where.y, layout.where.x, top,
                          static_cast<unsigned>(layout.where.w),
                          static_cast<unsigned>(bottom - top), False);
}

// The server scales: the runs into the 640 x 480 image and, clipped to them, into the pixmap;
// then each band of changed rows from the pixmap into the window.
void send_scaled_by_server(const frame_changes& changes) {
    static const picture_layout unscaled =
        layout_for(host_screen_width, host_screen_height, picture_scale::integer);
    shared_image& image = fast.source;
    write_due_runs(image.surface, unscaled, fast.shown.pixels.data(), fast.colours, changes,
                   changes.first, changes.last);
    std::vector<XRectangle> boxes = boxes_of(unscaled, changes, changes.first, changes.last);
    fast.x->set_clip_rectangles(fast.display, fast.pixmap_gc, 0, 0, boxes.data(),
                                static_cast<int>(boxes.size()), YXBanded);
    fast.x->shm_put_image(fast.display, fast.pixmap, fast.pixmap_gc, image.image, 0, changes.first,
                          0, changes.first, host_screen_width,
                          static_cast<unsigned>(changes.last - changes.first + 1), False);
    const picture_layout& layout = fast.layout;
    const int s = layout.scale;
    if (s != fast.transform_scale) scale_by(s);
    boxes = boxes_of(layout, changes, changes.first, changes.last);
    fast.x->render_set_picture_clip_rectangles(fast.display, fast.to, 0, 0, boxes.data(),
                                               static_cast<int>(boxes.size()));
    const auto rows = static_cast<unsigned>(changes.last - changes.first + 1);
    fast.x->render_composite(
        fast.display, PictOpSrc, fast.from, None, fast.to, 0, changes.first * s, 0, 0,
        layout.where.x, layout.where.y + changes.first * s, static_cast<unsigned>(layout.where.w),
        rows * static_cast<unsigned>(s));
}

// The black bars around the picture.
void fill_bars() {
    const SDL_Rect& where = fast.layout.where;
    const auto rect = [](int left, int top, int right, int bottom) {
        return XRectangle{static_cast<short>(left), static_cast<short>(top),
                          static_cast<unsigned short>(std::max(0, right - left)),
                          static_cast<unsigned short>(std::max(0, bottom - top))};
    };
    const int right = where.x + where.w, bottom = where.y + where.h;
    std::array<XRectangle, 4> around{rect(0, 0, fast.w, where.y), rect(0, bottom, fast.w, fast.h),
                                     rect(0, where.y, where.x, bottom),
                                     rect(right, where.y, fast.w, bottom)};
    fast.x->fill_rectangles(fast.display, fast.window, fast.fill_gc, around.data(),
                            static_cast<int>(around.size()));
}

void fill_black() {
    XRectangle all{0, 0, static_cast<unsigned short>(fast.w), static_cast<unsigned short>(fast.h)};
    fast.x->fill_rectangles(fast.display, fast.window, fast.fill_gc, &all, 1);
}

bool open_connection(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return false;
    bool with_render = false;
    fast.x = x_calls(&with_render);
    if (fast.x == nullptr || !display_is_local(info.info.x11.display)) return false;
    fast.display = fast.x->open_display(DisplayString(info.info.x11.display));
    if (fast.display == nullptr) return false;
    fast.window = info.info.x11.window;
    XWindowAttributes attributes{};
    if (fast.x->get_window_attributes(fast.display, fast.window, &attributes) == 0 ||
        attributes.depth != 24 || fast.x->shm_query_extension(fast.display) == 0) {
        return false;
    }
    fast.visual = attributes.visual;
    fast.depth = attributes.depth;
    int event_base = 0, error_base = 0;
    fast.server_can_scale =
        with_render && fast.x->render_query_extension(fast.display, &event_base, &error_base) != 0;
    fast.format =
        SDL_AllocFormat(SDL_MasksToPixelFormatEnum(32, static_cast<Uint32>(fast.visual->red_mask),
                                                   static_cast<Uint32>(fast.visual->green_mask),
                                                   static_cast<Uint32>(fast.visual->blue_mask), 0));
    if (fast.format == nullptr || fast.format->BytesPerPixel != 4) return false;
    XGCValues black{};
    black.foreground = 0;
    fast.put_gc = fast.x->create_gc(fast.display, fast.window, 0, nullptr);
    fast.fill_gc = fast.x->create_gc(fast.display, fast.window, GCForeground, &black);
    fast.asked = choose_scaler();
    return take_size(attributes.width, attributes.height, true);
}

} // namespace

bool x_present_open(SDL_Window* window, picture_scale mode, const char** way) {
    x_present_close(false);
    if (asked_off("TUMBO_X_SHM")) return false;
    fast.mode = mode;
    if (!open_connection(window)) {
        x_present_close(false);
        return false;
    }
    fill_black();
    fast.x->flush(fast.display);
    log_timing("present");
    fast.active = true;
    redraw_asked.store(false);
    *way = fast.asked == scaler::server ? "scaled by the X server" : "scaled by the game";
    return true;
}

void x_present_close(bool window_gone) {
    (void)window_gone; // closing the connection frees what the server holds for it either way
    release(fast.scaled);
    release(fast.source);
    if (fast.display != nullptr) fast.x->close_display(fast.display);
    if (fast.format != nullptr) SDL_FreeFormat(fast.format);
    fast.display = nullptr;
    fast.format = nullptr;
    fast.active = false;
    fast.put_gc = fast.fill_gc = fast.pixmap_gc = nullptr;
    fast.pixmap = 0;
    fast.from = fast.to = 0;
    fast.transform_scale = 0;
    fast.w = fast.h = 0;
    fast.shown.valid = false;
    fast.whole_due = true;
}

bool x_present_active() {
    return fast.active;
}

void x_present_frame(const host_frame& frame, bool pixels_same) {
    if (!fast.active || window_lost()) return;
    if (redraw_asked.exchange(false)) take_window_size();
    frame_changes changes;
    take_new_frame(fast.shown, frame.pixels, frame.dac, pixels_same, &changes);
    const bool whole = fast.whole_due;
    if (whole) mark_whole_frame(&changes);
    if (!changes.any() || fast.w <= 0 || fast.h <= 0) {
        log_timing("unchanged");
        return;
    }
    if (changes.dac_changed) map_dac(fast.shown.dac.data(), fast.format, &fast.colours);
    if (fast.now == scaler::server) {
        send_scaled_by_server(changes);
    } else {
        send_scaled_by_game(changes);
    }
    if (whole) fill_bars();
    fast.x->flush(fast.display);
    fast.whole_due = false;
    if (whole) {
        log_timing("present");
    } else {
        log_timing("present", changes.first, changes.last);
    }
}

void x_present_redraw() {
    redraw_asked.store(true);
}

bool x_present_redraw_due() {
    return redraw_asked.load();
}
