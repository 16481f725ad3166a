// x_floor: what any X client pays to show a fade's frame at scale 2, the floor beside which the
// game's own figure is judged. A client of plain Xlib and MIT-SHM, no code of the game's, shows
// frames of 1280 x 960 pixels, each different from the last in every pixel (as a fade's frame
// is), in a window of its own, paced as a fade is, and counts the time on a CPU of itself and of
// the X server over them (their schedstat, as bench/summary.sh reads them).
//
//   x_floor [--frames N] [--interval MS] SERVER_PID [WAY...]
//
// One line per way: the way, then the client's and the server's milliseconds a frame. The ways
// (all that the server offers, when none is named):
//   put       the frame written into a shared image, sent whole with XShmPutImage
//   pixmap    the frame written into a shared-memory pixmap, copied into the window (XCopyArea)
//   render    the frame at 640 x 480 into a shared-memory pixmap, scaled into the window by the
//             server (RENDER, nearest neighbour)
// The client writes each pixel once with stores that bypass the cache, the cheapest way to
// make a new frame; each frame is sent without waiting for the server, as the game sends them.
// Whatever the way, every frame also wakes the server (a write to its socket), and the server
// copies or scales every pixel into the window.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <dirent.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int picture_w = 640, picture_h = 480, scale = 2;
constexpr int window_w = picture_w * scale, window_h = picture_h * scale;

[[noreturn]] void fail(const std::string& problem) {
    std::fprintf(stderr, "x_floor: %s\n", problem.c_str());
    std::exit(1);
}

// The time on a CPU of every thread of a process, in ns.
std::uint64_t cpu_ns(const std::string& pid) {
    const std::string tasks = "/proc/" + pid + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) fail("no process " + pid);
    std::uint64_t sum = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        std::uint64_t ns = 0;
        if (stat >> ns) sum += ns;
    }
    closedir(dir);
    return sum;
}

struct segment {
    XShmSegmentInfo info{};
    std::size_t bytes = 0;
};

// A shared segment of `bytes`, attached by the server.
void make_segment(Display* display, segment* s, std::size_t bytes) {
    s->bytes = bytes;
    s->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (s->info.shmid < 0) fail("no shared memory");
    s->info.shmaddr = static_cast<char*>(shmat(s->info.shmid, nullptr, 0));
    shmctl(s->info.shmid, IPC_RMID, nullptr);
    if (s->info.shmaddr == reinterpret_cast<char*>(-1)) fail("shmat failed");
    s->info.readOnly = False;
    if (XShmAttach(display, &s->info) == 0) fail("the server did not attach the segment");
    XSync(display, False);
}

void drop_segment(Display* display, segment* s) {
    XShmDetach(display, &s->info);
    XSync(display, False);
    shmdt(s->info.shmaddr);
}

// Every pixel of the frame, each frame's pixels unlike the last's, with streamed stores. One
// byte of each page is read first, so that the pages' address translations, which a client
// that slept between frames has lost, are looked up side by side rather than one store after
// another (a third of the time to write a frame, on a virtual machine).
void write_frame(char* pixels, std::size_t bytes, unsigned frame) {
    const volatile char* const pages = pixels;
    for (std::size_t at = 0; at < bytes; at += 4096) (void)pages[at];
    const auto base = static_cast<std::uint32_t>(frame * 0x010203u) & 0x00ffffffu;
#if defined(__SSE2__)
    const __m128i step = _mm_set_epi32(3, 2, 1, 0);
    __m128i value = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(base)), step);
    const __m128i four = _mm_set1_epi32(4);
    for (std::size_t at = 0; at + 16 <= bytes; at += 16) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(pixels + at), value);
        value = _mm_add_epi32(value, four);
    }
    _mm_sfence();
#else
    auto* out = reinterpret_cast<std::uint32_t*>(pixels);
    for (std::size_t i = 0; i < bytes / 4; ++i) out[i] = base + static_cast<std::uint32_t>(i);
#endif
}

struct client {
    Display* display = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    std::string server_pid;
    int frames = 60;
    long interval_ns = 15'000'000;
};

void sleep_until(timespec* next, long step_ns) {
    next->tv_nsec += step_ns;
    while (next->tv_nsec >= 1'000'000'000) {
        next->tv_nsec -= 1'000'000'000;
        ++next->tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, next, nullptr);
}

// Runs `show(frame)` for each frame, paced, and prints the CPU of both sides a frame.
template <typename Show> void measure(const client& c, const char* way, Show show) {
    show(0u); // the first frame outside the count: pages touched, paths warmed
    XSync(c.display, False);
    const std::uint64_t own_before = cpu_ns("self"), server_before = cpu_ns(c.server_pid);
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int frame = 1; frame <= c.frames; ++frame) {
        sleep_until(&next, c.interval_ns);
        show(static_cast<unsigned>(frame));
        XFlush(c.display);
    }
    XSync(c.display, False);
    const std::uint64_t own = cpu_ns("self") - own_before;
    const std::uint64_t server = cpu_ns(c.server_pid) - server_before;
    std::printf("%s %.3f %.3f\n", way, static_cast<double>(own) / 1e6 / c.frames,
                static_cast<double>(server) / 1e6 / c.frames);
    std::fflush(stdout);
}

void way_put(const client& c) {
    segment s;
    XImage* image = XShmCreateImage(c.display, c.visual, static_cast<unsigned>(c.depth), ZPixmap,
                                    nullptr, &s.info, window_w, window_h);
    if (image == nullptr || image->bits_per_pixel != 32) fail("no 32-bit shared image");
    make_segment(c.display, &s, static_cast<std::size_t>(image->bytes_per_line) * window_h);
    image->data = s.info.shmaddr;
    measure(c, "put", [&](unsigned frame) {
        write_frame(image->data, s.bytes, frame);
        XShmPutImage(c.display, c.window, c.gc, image, 0, 0, 0, 0, window_w, window_h, False);
    });
    image->data = nullptr;
    XDestroyImage(image);
    drop_segment(c.display, &s);
}

bool shared_pixmaps(Display* display) {
    int major = 0, minor = 0;
    Bool pixmaps = False;
    return XShmQueryVersion(display, &major, &minor, &pixmaps) != 0 && pixmaps != 0 &&
           XShmPixmapFormat(display) == ZPixmap;
}

Pixmap shared_pixmap(const client& c, segment* s, int w, int h) {
    make_segment(c.display, s, static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    return XShmCreatePixmap(c.display, c.window, s->info.shmaddr, &s->info,
                            static_cast<unsigned>(w), static_cast<unsigned>(h),
                            static_cast<unsigned>(c.depth));
}

void way_pixmap(const client& c) {
    segment s;
    const Pixmap pixmap = shared_pixmap(c, &s, window_w, window_h);
    measure(c, "pixmap", [&](unsigned frame) {
        write_frame(s.info.shmaddr, s.bytes, frame);
        XCopyArea(c.display, pixmap, c.window, c.gc, 0, 0, window_w, window_h, 0, 0);
    });
    XFreePixmap(c.display, pixmap);
    drop_segment(c.display, &s);
}

void way_render(const client& c) {
    segment s;
    const Pixmap pixmap = shared_pixmap(c, &s, picture_w, picture_h);
    const XRenderPictFormat* format = XRenderFindVisualFormat(c.display, c.visual);
    if (format == nullptr) fail("no RENDER format for the visual");
    const Picture from = XRenderCreatePicture(c.display, pixmap, format, 0, nullptr);
    const Picture to = XRenderCreatePicture(c.display, c.window, format, 0, nullptr);
    char nearest[] = FilterNearest;
    XRenderSetPictureFilter(c.display, from, nearest, nullptr, 0);
    const XFixed step = XDoubleToFixed(1.0 / scale);
    XTransform transform{{{step, 0, 0}, {0, step, 0}, {0, 0, XDoubleToFixed(1.0)}}};
    XRenderSetPictureTransform(c.display, from, &transform);
    measure(c, "render", [&](unsigned frame) {
        write_frame(s.info.shmaddr, s.bytes, frame);
        XRenderComposite(c.display, PictOpSrc, from, None, to, 0, 0, 0, 0, 0, 0, window_w,
                         window_h);
    });
    XRenderFreePicture(c.display, from);
    XRenderFreePicture(c.display, to);
    XFreePixmap(c.display, pixmap);
    drop_segment(c.display, &s);
}

void open_window(client* c) {
    c->display = XOpenDisplay(nullptr);
    if (c->display == nullptr) fail("cannot open the display");
    if (XShmQueryExtension(c->display) == 0) fail("the X server has no MIT-SHM");
    const int screen = DefaultScreen(c->display);
    c->visual = DefaultVisual(c->display, screen);
    c->depth = DefaultDepth(c->display, screen);
    if (c->depth != 24) fail("the screen is not 24 bits deep");
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(c->display, screen);
    attributes.event_mask = StructureNotifyMask;
    c->window =
        XCreateWindow(c->display, RootWindow(c->display, screen), 0, 0, window_w, window_h, 0,
                      c->depth, InputOutput, c->visual, CWBackPixel | CWEventMask, &attributes);
    XStoreName(c->display, c->window, "x_floor");
    XMapRaised(c->display, c->window);
    XEvent event;
    do {
        XNextEvent(c->display, &event);
    } while (event.type != MapNotify);
    c->gc = XCreateGC(c->display, c->window, 0, nullptr);
    XSync(c->display, False);
}

} // namespace

int main(int argc, char** argv) {
    client c;
    int arg = 1;
    for (; arg + 1 < argc && std::strncmp(argv[arg], "--", 2) == 0; arg += 2) {
        if (std::strcmp(argv[arg], "--frames") == 0) {
            c.frames = std::max(1, std::atoi(argv[arg + 1]));
        } else if (std::strcmp(argv[arg], "--interval") == 0) {
            c.interval_ns = std::atol(argv[arg + 1]) * 1'000'000L;
        } else {
            fail(std::string("unknown option ") + argv[arg]);
        }
    }
    if (arg >= argc) fail("usage: x_floor [--frames N] [--interval MS] SERVER_PID [WAY...]");
    c.server_pid = argv[arg++];
    std::vector<std::string> ways(argv + arg, argv + argc);
    open_window(&c);
    int event = 0, error = 0;
    const bool pixmaps = shared_pixmaps(c.display);
    const bool render = XRenderQueryExtension(c.display, &event, &error) != 0;
    if (ways.empty()) {
        ways.emplace_back("put");
        if (pixmaps) ways.emplace_back("pixmap");
        if (pixmaps && render) ways.emplace_back("render");
    }
    for (const std::string& way : ways) {
        if (way == "put") {
            way_put(c);
        } else if (way == "pixmap" && pixmaps) {
            way_pixmap(c);
        } else if (way == "render" && pixmaps && render) {
            way_render(c);
        } else {
            std::printf("%s - -\n", way.c_str()); // not offered by this server
        }
    }
    XCloseDisplay(c.display);
}
