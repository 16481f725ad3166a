// The scaled-row writer: a specialised loop for each pixel size and small whole-number scale,
// the sharp writer (two taps a column and a row), and a general nearest-neighbour loop for the
// rest.
#include "host/sdl/scaled_rows.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

SDL_Rect picture_rect(int w, int h, picture_scale mode) {
    const int scale = std::min(w / host_screen_width, h / host_screen_height);
    int pw = 0, ph = 0;
    if (scale >= 1 && mode == picture_scale::integer) {
        pw = host_screen_width * scale;
        ph = host_screen_height * scale;
    } else if (w * host_screen_height <= h * host_screen_width) {
        pw = w;
        ph = w * host_screen_height / host_screen_width;
    } else {
        ph = h;
        pw = h * host_screen_width / host_screen_height;
    }
    return SDL_Rect{(w - pw) / 2, (h - ph) / 2, pw, ph};
}

// One surface pixel of `bytes` bytes; SDL_MapRGB gives the value in the low bytes.
template <int bytes> void store(Uint8* at, Uint32 value) {
    if constexpr (bytes == 4) {
        std::memcpy(at, &value, 4);
    } else if constexpr (bytes == 2) {
        const auto narrow = static_cast<Uint16>(value);
        std::memcpy(at, &narrow, 2);
    } else if constexpr (bytes == 3) {
        std::memcpy(at, &value, 3); // little-endian: the low three bytes
    } else {
        *at = static_cast<Uint8>(value);
    }
}

// One surface row from one source row. `fixed_scale` 0 takes each pixel's run from the layout.
template <int bytes, int fixed_scale>
void write_surface_row(Uint8* out, const picture_layout& layout, const std::uint8_t* source,
                       const surface_palette& palette) {
    for (int x = 0; x < host_screen_width; ++x) {
        const Uint32 value = palette[source[x]];
        const int run = fixed_scale > 0 ? fixed_scale
                                        : layout.column_edge[static_cast<std::size_t>(x) + 1] -
                                              layout.column_edge[static_cast<std::size_t>(x)];
        for (int i = 0; i < run; ++i, out += bytes) store<bytes>(out, value);
    }
}

template <int bytes, int fixed_scale>
void write_rows_as(SDL_Surface* surface, const picture_layout& layout, const std::uint8_t* pixels,
                   const surface_palette& palette, int first, int last) {
    auto* const base = static_cast<Uint8*>(surface->pixels) + layout.where.x * bytes;
    const std::size_t row_bytes = static_cast<std::size_t>(layout.where.w) * bytes;
    for (int y = first; y <= last; ++y) {
        const std::uint8_t* source = pixels + static_cast<std::size_t>(y) * host_screen_width;
        const int top = layout.row_edge[static_cast<std::size_t>(y)];
        const int bottom = layout.row_edge[static_cast<std::size_t>(y) + 1];
        if (top == bottom) continue;
        Uint8* const first_row = base + top * surface->pitch;
        write_surface_row<bytes, fixed_scale>(first_row, layout, source, palette);
        // The row's other copies come from the first while it is still in the cache.
        for (int row = top + 1; row < bottom; ++row) {
            std::memcpy(base + row * surface->pitch, first_row, row_bytes);
        }
    }
}

// Both pixels of an index's run at scale 2, four bytes a pixel, as one eight-byte value.
std::array<std::uint64_t, 256> pairs_of(const surface_palette& palette) {
    std::array<std::uint64_t, 256> pair{};
    for (std::size_t i = 0; i < pair.size(); ++i) {
        pair[i] = (static_cast<std::uint64_t>(palette[i]) << 32) | palette[i];
    }
    return pair;
}

bool streams(const Uint8* row, int pitch) {
    return reinterpret_cast<std::uintptr_t>(row) % 16 == 0 && pitch % 16 == 0;
}

// Source pixels [from, to) of one row at scale 2, four bytes a pixel, into the surface row `top`
// and the one below it: each index gives both pixels of its run in one eight-byte value.
// Where the rows are aligned for it, the stores bypass the cache: the surface is sent to the
// display and not read here again, so filling the cache with it first would only double the
// memory traffic.
void write_pairs(Uint8* top, Uint8* below, const std::uint8_t* source,
                 const std::array<std::uint64_t, 256>& pair, int from, int to, bool streamed) {
#if defined(__SSE2__)
    if (streamed) {
        for (int x = from; x < to; x += 2) {
            const __m128i both = _mm_set_epi64x(static_cast<long long>(pair[source[x + 1]]),
                                                static_cast<long long>(pair[source[x]]));
            _mm_stream_si128(reinterpret_cast<__m128i*>(top + 8 * x), both);
            _mm_stream_si128(reinterpret_cast<__m128i*>(below + 8 * x), both);
        }
        return;
    }
#endif
    (void)streamed;
    for (int x = from; x < to; ++x) {
        std::memcpy(top + 8 * x, &pair[source[x]], 8);
        std::memcpy(below + 8 * x, &pair[source[x]], 8);
    }
}

// Scale 2 at four bytes a pixel, the common window: both surface rows are written from the
// source, streamed where they can be.
template <>
void write_rows_as<4, 2>(SDL_Surface* surface, const picture_layout& layout,
                         const std::uint8_t* pixels, const surface_palette& palette, int first,
                         int last) {
    const std::array<std::uint64_t, 256> pair = pairs_of(palette);
    auto* const base = static_cast<Uint8*>(surface->pixels) + layout.where.x * 4;
    for (int y = first; y <= last; ++y) {
        const std::uint8_t* source = pixels + static_cast<std::size_t>(y) * host_screen_width;
        Uint8* const top = base + layout.row_edge[static_cast<std::size_t>(y)] * surface->pitch;
        write_pairs(top, top + surface->pitch, source, pair, 0, host_screen_width,
                    streams(top, surface->pitch));
    }
#if defined(__SSE2__)
    _mm_sfence(); // the streamed stores are done before the surface is sent
#endif
}

// Scale 1 at four bytes a pixel, the image the X server scales: four pixels to a store, streamed
// where the rows are aligned for it, for the same reason as at scale 2. The display has just read
// this memory, so a store that first fetched its line would cost as much as one from memory.
template <>
void write_rows_as<4, 1>(SDL_Surface* surface, const picture_layout& layout,
                         const std::uint8_t* pixels, const surface_palette& palette, int first,
                         int last) {
    auto* const base = static_cast<Uint8*>(surface->pixels) + layout.where.x * 4;
    for (int y = first; y <= last; ++y) {
        const std::uint8_t* source = pixels + static_cast<std::size_t>(y) * host_screen_width;
        Uint8* const row = base + layout.row_edge[static_cast<std::size_t>(y)] * surface->pitch;
#if defined(__SSE2__)
        if (streams(row, surface->pitch)) {
            for (int x = 0; x < host_screen_width; x += 4) {
                const auto colour = [&](int i) { return static_cast<int>(palette[source[x + i]]); };
                _mm_stream_si128(reinterpret_cast<__m128i*>(row + 4 * x),
                                 _mm_set_epi32(colour(3), colour(2), colour(1), colour(0)));
            }
            continue;
        }
#endif
        write_surface_row<4, 1>(row, layout, source, palette);
    }
#if defined(__SSE2__)
    _mm_sfence(); // the streamed stores are done before the surface is sent
#endif
}

// ---- sharp ----

// a * weight / 256 + b * (256 - weight) / 256 in each 8-bit lane, rounded.
inline Uint32 blend(Uint32 a, Uint32 b, Uint32 weight) {
    const Uint32 rest = 256 - weight;
    const Uint32 even =
        (((a & 0x00ff00ffu) * weight + (b & 0x00ff00ffu) * rest + 0x00800080u) >> 8) & 0x00ff00ffu;
    const Uint32 odd =
        (((a >> 8) & 0x00ff00ffu) * weight + ((b >> 8) & 0x00ff00ffu) * rest + 0x00800080u) &
        0xff00ff00u;
    return even | odd;
}

// A source row averaged across to the picture's width, kept while the rows below need it.
struct across_row {
    std::vector<Uint32> pixels;
    int source = -1;
};

#if defined(__SSE2__)
// a * w + b * (256 - w), rounded and divided by 256, in 16-bit lanes (w per lane).
inline __m128i mix_lanes(__m128i a, __m128i b, __m128i w) {
    const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(256), w);
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, w), _mm_set1_epi16(0x80)),
                                      _mm_mullo_epi16(b, rest));
    return _mm_srli_epi16(sum, 8);
}
#endif

// One source row's colours averaged across; `lanes` holds each column's weight four times,
// once for each byte of its pixel.
void write_across(const picture_layout& layout, const std::uint16_t* lanes,
                  const std::uint8_t* source, const surface_palette& palette, Uint32* out) {
    std::array<Uint32, host_screen_width> colour;
    for (std::size_t x = 0; x < colour.size(); ++x) colour[x] = palette[source[x]];
    const sharp_tap* taps = layout.column_tap.data();
    // A whole tap blends its source with itself: weight 256 gives it exactly.
    const auto left = [&](std::size_t x) { return colour[taps[x].source]; };
    const auto right = [&](std::size_t x) {
        return colour[taps[x].source + ((taps[x].weight >> 8) ^ 1u)];
    };
    const std::size_t width = layout.column_tap.size();
    std::size_t x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const auto as_int = [](Uint32 v) { return static_cast<int>(v); };
    for (; x + 4 <= width; x += 4) {
        const __m128i a = _mm_set_epi32(as_int(left(x + 3)), as_int(left(x + 2)),
                                        as_int(left(x + 1)), as_int(left(x)));
        const __m128i b = _mm_set_epi32(as_int(right(x + 3)), as_int(right(x + 2)),
                                        as_int(right(x + 1)), as_int(right(x)));
        const __m128i w_low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 4 * x));
        const __m128i w_high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 4 * x + 8));
        const __m128i low =
            mix_lanes(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), w_low);
        const __m128i high =
            mix_lanes(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), w_high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < width; ++x) out[x] = blend(left(x), right(x), taps[x].weight);
}

// Two rows across blended into `out` with one weight.
void blend_rows(const Uint32* __restrict above, const Uint32* __restrict below, Uint32 weight,
                std::size_t width, Uint32* __restrict out) {
    std::size_t x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i w = _mm_set1_epi16(static_cast<short>(weight));
    for (; x + 4 <= width; x += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + x));
        const __m128i low = mix_lanes(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), w);
        const __m128i high = mix_lanes(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), w);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < width; ++x) out[x] = blend(above[x], below[x], weight);
}

template <int bytes>
void write_sharp_rows(SDL_Surface* surface, const picture_layout& layout,
                      const std::uint8_t* pixels, const surface_palette& palette, int first,
                      int last) {
    // Two rows across: a surface row takes at most two neighbouring source rows, and the rows
    // are written top to bottom, so the older one is the one to replace. One pair serves every
    // call of the thread that presents.
    thread_local std::array<across_row, 2> rows;
    thread_local std::vector<Uint32> mixed;
    thread_local std::vector<std::uint16_t> lanes;
    const std::size_t width = layout.column_tap.size();
    lanes.resize(4 * width);
    for (std::size_t x = 0; x < width; ++x)
        std::fill_n(lanes.begin() + static_cast<std::ptrdiff_t>(4 * x), 4,
                    layout.column_tap[x].weight);
    for (across_row& row : rows) {
        row.pixels.resize(width);
        row.source = -1; // the palette may have changed since the last call
    }
    mixed.resize(width);
    const auto across = [&](int y, int keep) -> const Uint32* {
        for (across_row& row : rows)
            if (row.source == y) return row.pixels.data();
        across_row& spare = rows[0].source == keep ? rows[1] : rows[0];
        write_across(layout, lanes.data(), pixels + static_cast<std::size_t>(y) * host_screen_width,
                     palette, spare.pixels.data());
        spare.source = y;
        return spare.pixels.data();
    };
    int top = 0, bottom = 0;
    surface_rows_of(layout, first, last, &top, &bottom);
    auto* const base = static_cast<Uint8*>(surface->pixels) + layout.where.x * bytes;
    for (int row = top; row < bottom; ++row) {
        const sharp_tap tap = layout.row_tap[static_cast<std::size_t>(row - layout.where.y)];
        const Uint32* line = across(tap.source, -1);
        Uint8* out = base + row * surface->pitch;
        if (tap.weight != 256) {
            const Uint32* below = across(tap.source + 1, tap.source);
            if constexpr (bytes == 4) {
                blend_rows(line, below, tap.weight, width, reinterpret_cast<Uint32*>(out));
                continue;
            }
            blend_rows(line, below, tap.weight, width, mixed.data());
            line = mixed.data();
        }
        if constexpr (bytes == 4) {
            std::memcpy(out, line, width * 4);
        } else {
            for (std::size_t x = 0; x < width; ++x, out += bytes) store<bytes>(out, line[x]);
        }
    }
}

// Whether each colour channel is one whole byte of the pixel, so that lanes can be blended.
bool byte_channels(const SDL_PixelFormat* format) {
    return (format->BytesPerPixel == 4 || format->BytesPerPixel == 3) && format->Rloss == 0 &&
           format->Gloss == 0 && format->Bloss == 0 && format->Rshift % 8 == 0 &&
           format->Gshift % 8 == 0 && format->Bshift % 8 == 0;
}

template <int bytes>
void write_rows_at(SDL_Surface* surface, const picture_layout& layout, const std::uint8_t* pixels,
                   const surface_palette& palette, int first, int last) {
    switch (layout.scale) {
    case 1:
        write_rows_as<bytes, 1>(surface, layout, pixels, palette, first, last);
        break;
    case 2:
        write_rows_as<bytes, 2>(surface, layout, pixels, palette, first, last);
        break;
    case 3:
        write_rows_as<bytes, 3>(surface, layout, pixels, palette, first, last);
        break;
    case 4:
        write_rows_as<bytes, 4>(surface, layout, pixels, palette, first, last);
        break;
    default:
        write_rows_as<bytes, 0>(surface, layout, pixels, palette, first, last);
        break;
    }
}

} // namespace

std::vector<sharp_tap> sharp_taps(int source_size, int target_size) {
    // Measured in 1/256 of a surface pixel, source pixel s ends where the rounded
    // 256 * (s + 1) * target / source does: the rounding is the only unevenness.
    const auto edge = [&](long long s) {
        return (256 * s * target_size + source_size / 2) / source_size;
    };
    std::vector<sharp_tap> taps(static_cast<std::size_t>(target_size));
    for (int x = 0; x < target_size; ++x) {
        const long long s = static_cast<long long>(x) * source_size / target_size;
        const long long left = std::min<long long>(edge(s + 1) - 256LL * x, 256);
        sharp_tap& tap = taps[static_cast<std::size_t>(x)];
        tap.source = static_cast<std::uint16_t>(left <= 0 ? s + 1 : s);
        tap.weight = static_cast<std::uint16_t>(left <= 0 ? 256 : left);
    }
    return taps;
}

picture_layout layout_for(int w, int h, picture_scale mode) {
    picture_layout layout;
    layout.where = picture_rect(w, h, mode);
    const SDL_Rect& r = layout.where;
    layout.scale = r.w % host_screen_width == 0 && r.h % host_screen_height == 0
                       ? r.h / host_screen_height
                       : 0;
    for (int x = 0; x <= host_screen_width; ++x) {
        layout.column_edge[static_cast<std::size_t>(x)] = r.x + x * r.w / host_screen_width;
    }
    for (int y = 0; y <= host_screen_height; ++y) {
        layout.row_edge[static_cast<std::size_t>(y)] = r.y + y * r.h / host_screen_height;
    }
    if (layout.scale == 0 && r.w >= host_screen_width && r.h >= host_screen_height) {
        layout.column_tap = sharp_taps(host_screen_width, r.w);
        layout.row_tap = sharp_taps(host_screen_height, r.h);
    }
    return layout;
}

void surface_rows_of(const picture_layout& layout, int first, int last, int* top, int* bottom) {
    *top = layout.row_edge[static_cast<std::size_t>(first)];
    *bottom = layout.row_edge[static_cast<std::size_t>(last) + 1];
    if (layout.row_tap.empty()) return;
    // The surface row where the last source row ends may take some of it.
    const std::size_t below = static_cast<std::size_t>(*bottom - layout.where.y);
    if (below < layout.row_tap.size() && layout.row_tap[below].source == last) ++*bottom;
}

void map_dac(const std::uint8_t* dac, const SDL_PixelFormat* format, surface_palette* out) {
    for (std::size_t i = 0; i < out->size(); ++i) {
        // Each six-bit component c as the eight-bit (c << 2) | (c >> 4), as frame_convert does.
        const auto eight_bit = [&](std::size_t component) {
            const int c = dac[3 * i + component] & 63;
            return static_cast<Uint8>((c << 2) | (c >> 4));
        };
        (*out)[i] = SDL_MapRGB(format, eight_bit(0), eight_bit(1), eight_bit(2));
    }
}

void write_scaled_rows(SDL_Surface* surface, const picture_layout& layout,
                       const std::uint8_t* pixels, const surface_palette& palette, int first,
                       int last) {
    if (!layout.row_tap.empty() && byte_channels(surface->format)) {
        if (surface->format->BytesPerPixel == 4) {
            write_sharp_rows<4>(surface, layout, pixels, palette, first, last);
        } else {
            write_sharp_rows<3>(surface, layout, pixels, palette, first, last);
        }
        return;
    }
    switch (surface->format->BytesPerPixel) {
    case 4:
        write_rows_at<4>(surface, layout, pixels, palette, first, last);
        break;
    case 3:
        write_rows_at<3>(surface, layout, pixels, palette, first, last);
        break;
    case 2:
        write_rows_at<2>(surface, layout, pixels, palette, first, last);
        break;
    default:
        write_rows_at<1>(surface, layout, pixels, palette, first, last);
        break;
    }
}

namespace {

// Source pixels [from, to) of one row into surface row `out`, each as its run of surface
// pixels; the other surface rows of the row's run are copied from this one.
template <int bytes>
void write_stretch(Uint8* out, const picture_layout& layout, const std::uint8_t* source,
                   const surface_palette& palette, int from, int to) {
    Uint8* at = out + layout.column_edge[static_cast<std::size_t>(from)] * bytes;
    for (int x = from; x < to; ++x) {
        const Uint32 value = palette[source[x]];
        const int run = layout.column_edge[static_cast<std::size_t>(x) + 1] -
                        layout.column_edge[static_cast<std::size_t>(x)];
        for (int i = 0; i < run; ++i, at += bytes) store<bytes>(at, value);
    }
}

// Scale 1 at four bytes a pixel, four pixels to a streamed store (a stretch of runs starts on
// a multiple of eight pixels).
void stream_stretch(Uint8* row, const std::uint8_t* source, const surface_palette& palette,
                    int from, int to) {
#if defined(__SSE2__)
    for (int x = from; x < to; x += 4) {
        const auto colour = [&](int i) { return static_cast<int>(palette[source[x + i]]); };
        _mm_stream_si128(reinterpret_cast<__m128i*>(row + 4 * x),
                         _mm_set_epi32(colour(3), colour(2), colour(1), colour(0)));
    }
#else
    for (int x = from; x < to; ++x) std::memcpy(row + 4 * x, &palette[source[x]], 4);
#endif
}

// The due runs of row y, a stretch of neighbouring runs at a time.
template <int bytes>
void write_row_runs(SDL_Surface* surface, const picture_layout& layout, const std::uint8_t* source,
                    const surface_palette& palette, const std::array<std::uint64_t, 256>& pair,
                    int y, const row_runs& due) {
    const int top = layout.row_edge[static_cast<std::size_t>(y)];
    const int bottom = layout.row_edge[static_cast<std::size_t>(y) + 1];
    if (top == bottom) return;
    auto* const pixels = static_cast<Uint8*>(surface->pixels);
    Uint8* const first_row = pixels + top * surface->pitch;
    Uint8* const picture_row = first_row + layout.where.x * bytes; // where source column 0 goes
    const bool streamed = streams(picture_row, surface->pitch);
    int begin = 0, end = 0;
    for (int next = 0; next_stretch(due, next, &begin, &end); next = end) {
        const int from = begin * run_pixels, to = end * run_pixels;
        if constexpr (bytes == 4) {
            if (layout.scale == 2) {
                write_pairs(picture_row, picture_row + surface->pitch, source, pair, from, to,
                            streamed);
                continue;
            }
            if (layout.scale == 1 && streamed) {
                stream_stretch(picture_row, source, palette, from, to);
                continue;
            }
        }
        write_stretch<bytes>(first_row, layout, source, palette, from, to);
        const int left = layout.column_edge[static_cast<std::size_t>(from)] * bytes;
        const int right = layout.column_edge[static_cast<std::size_t>(to)] * bytes;
        for (int row = top + 1; row < bottom; ++row) {
            std::memcpy(pixels + row * surface->pitch + left, first_row + left,
                        static_cast<std::size_t>(right - left));
        }
    }
}

// Reads one byte of every page of [begin, begin + bytes), so that the address translations of
// pages about to be written are looked up side by side. The thread that presents has slept for
// a fade's step and finds few of them at hand (other work ran on its core meanwhile); streamed
// stores meet the misses one page after another, and without this a frame at scale 2 took half
// as long again to write.
void warm_pages(const Uint8* begin, std::size_t bytes) {
    constexpr std::size_t page = 4096;
    if (bytes == 0) return;
    const volatile Uint8* const memory = begin;
    for (std::size_t at = 0; at < bytes; at += page) (void)memory[at];
    (void)memory[bytes - 1];
}

template <int bytes>
void write_runs_as(SDL_Surface* surface, const picture_layout& layout, const std::uint8_t* pixels,
                   const surface_palette& palette, const frame_changes& changes, int first,
                   int last) {
    std::array<std::uint64_t, 256> pair{};
    if (bytes == 4 && layout.scale == 2) pair = pairs_of(palette);
    if (first > last) return;
    int top = 0, bottom = 0;
    surface_rows_of(layout, first, last, &top, &bottom);
    warm_pages(static_cast<const Uint8*>(surface->pixels) +
                   static_cast<std::ptrdiff_t>(top) * surface->pitch,
               static_cast<std::size_t>(std::max(0, bottom - top)) *
                   static_cast<std::size_t>(surface->pitch));
    for (int y = first; y <= last; ++y) {
        const row_runs& due = changes.due[static_cast<std::size_t>(y)];
        if (!any_run(due)) continue;
        write_row_runs<bytes>(surface, layout,
                              pixels + static_cast<std::size_t>(y) * host_screen_width, palette,
                              pair, y, due);
    }
#if defined(__SSE2__)
    _mm_sfence(); // the streamed stores are done before the surface is sent
#endif
}

} // namespace

void write_due_runs(SDL_Surface* surface, const picture_layout& layout, const std::uint8_t* pixels,
                    const surface_palette& palette, const frame_changes& changes, int first,
                    int last) {
    first = std::max(first, changes.first);
    last = std::min(last, changes.last);
    if (layout.scale == 0) { // whole rows, a band of neighbouring ones at a time
        for (int y = first; y <= last;) {
            if (!any_run(changes.due[static_cast<std::size_t>(y)])) {
                ++y;
                continue;
            }
            int end = y;
            while (end + 1 <= last && any_run(changes.due[static_cast<std::size_t>(end) + 1]))
                ++end;
            write_scaled_rows(surface, layout, pixels, palette, y, end);
            y = end + 1;
        }
        return;
    }
    switch (surface->format->BytesPerPixel) {
    case 4:
        write_runs_as<4>(surface, layout, pixels, palette, changes, first, last);
        break;
    case 3:
        write_runs_as<3>(surface, layout, pixels, palette, changes, first, last);
        break;
    case 2:
        write_runs_as<2>(surface, layout, pixels, palette, changes, first, last);
        break;
    default:
        write_runs_as<1>(surface, layout, pixels, palette, changes, first, last);
        break;
    }
}
