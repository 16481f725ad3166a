// The scaled-row writer: a specialised loop for each pixel size and small whole-number scale,
// a general nearest-neighbour loop for everything else.
#include "host/sdl/scaled_rows.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

SDL_Rect picture_rect(int w, int h) {
    const int scale = std::min(w / host_screen_width, h / host_screen_height);
    int pw = 0, ph = 0;
    if (scale >= 1) {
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

// Scale 2 at four bytes a pixel, the common window: each index gives both pixels of its run
// in one eight-byte value, and both surface rows are written from the source. Where the rows
// are aligned for it, the stores bypass the cache: the surface is sent to the display and not
// read here again, so filling the cache with it first would only double the memory traffic.
template <>
void write_rows_as<4, 2>(SDL_Surface* surface, const picture_layout& layout,
                         const std::uint8_t* pixels, const surface_palette& palette, int first,
                         int last) {
    std::array<std::uint64_t, 256> pair{};
    for (std::size_t i = 0; i < pair.size(); ++i) {
        pair[i] = (static_cast<std::uint64_t>(palette[i]) << 32) | palette[i];
    }
    auto* const base = static_cast<Uint8*>(surface->pixels) + layout.where.x * 4;
    for (int y = first; y <= last; ++y) {
        const std::uint8_t* source = pixels + static_cast<std::size_t>(y) * host_screen_width;
        Uint8* const top = base + layout.row_edge[static_cast<std::size_t>(y)] * surface->pitch;
        Uint8* const below = top + surface->pitch;
#if defined(__SSE2__)
        if (reinterpret_cast<std::uintptr_t>(top) % 16 == 0 && surface->pitch % 16 == 0) {
            for (int x = 0; x < host_screen_width; x += 2) {
                const __m128i both = _mm_set_epi64x(static_cast<long long>(pair[source[x + 1]]),
                                                    static_cast<long long>(pair[source[x]]));
                _mm_stream_si128(reinterpret_cast<__m128i*>(top + 8 * x), both);
                _mm_stream_si128(reinterpret_cast<__m128i*>(below + 8 * x), both);
            }
            continue;
        }
#endif
        for (int x = 0; x < host_screen_width; ++x) {
            std::memcpy(top + 8 * x, &pair[source[x]], 8);
            std::memcpy(below + 8 * x, &pair[source[x]], 8);
        }
    }
#if defined(__SSE2__)
    _mm_sfence(); // the streamed stores are done before the surface is sent
#endif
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

picture_layout layout_for(int w, int h) {
    picture_layout layout;
    layout.where = picture_rect(w, h);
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
    return layout;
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
