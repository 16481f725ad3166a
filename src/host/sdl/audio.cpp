// The speaker on SDL audio. The program thread queues each change with the moment it was asked
// for; SDL's audio callback makes the wave from those changes, each at its own sample (see
// host/speaker_wave.h). The wave and the stream's clock belong to the audio thread alone.
//
// A speaker that has been silent for a while parks the stream: the callback sleeps until the
// next change is queued, so a silent game costs the machine nothing. The wave has ramped down
// to zero by then, so the device's underrun plays silence and the restart does not click; the
// stream's clock starts again from the first block after the wake, and the change lands one
// lag after it was asked for, as every change does. SDL's disk driver is a recorder whose file
// keeps time only while it is fed, so its stream never parks.
#include "host/sdl/audio.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "host/sdl/quiet.h"
#include "host/speaker_wave.h"

namespace {

constexpr int wanted_rate = 44100;
constexpr int block_samples = 512;
// Silence this long parks the stream: longer than the countdown's gaps between its beeps.
constexpr double park_after_ns = 2e9;

// The mutex and the condition variable are never destroyed: whatever ends the process (an exit
// from a library's error handler included) must not wait to tear down a condition variable that
// a parked audio callback still waits on.
std::mutex& queue_mutex = *new std::mutex;
speaker::change_queue changes;            // under queue_mutex
std::atomic<bool> at_rest{true};          // silent, and no change waiting
std::atomic<SDL_AudioDeviceID> device{0}; // the program thread may ask while it closes
std::condition_variable& change_queued = *new std::condition_variable; // wakes a parked callback
bool closing = false;                                                  // under queue_mutex
bool may_park = false;
double resting_since_ns = -1; // audio thread: when the wave came to rest, or -1

speaker::wave_state wave;
speaker::stream_clock stream;

double steady_ns() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

// Sleeps while nothing is to be played, once the speaker has rested long enough.
void park_while_silent() {
    if (!may_park || resting_since_ns < 0 || steady_ns() - resting_since_ns < park_after_ns) return;
    std::unique_lock lock(queue_mutex);
    change_queued.wait(lock, [] { return changes.count > 0 || closing; });
    resting_since_ns = -1;
}

void fill(void*, Uint8* stream_bytes, int length) {
    auto* out = reinterpret_cast<std::int16_t*>(stream_bytes);
    const int count = length / static_cast<int>(sizeof(std::int16_t));
    park_while_silent();
    speaker::follow_stream(stream, steady_ns(), count);
    std::array<speaker::change, speaker::change_queue::capacity> due{};
    std::size_t due_count = 0;
    {
        std::lock_guard lock(queue_mutex);
        due_count = speaker::take_due(changes, speaker::block_end(stream, count), due);
    }
    speaker::make_block(wave, stream, due.data(), due_count, out, count);
    // Under the lock, so that a change queued meanwhile is never hidden by a stale "at rest".
    std::lock_guard lock(queue_mutex);
    const bool rest = wave.hz == 0 && wave.target == 0 && changes.count == 0;
    at_rest.store(rest);
    if (!rest) {
        resting_since_ns = -1;
    } else if (resting_since_ns < 0) {
        resting_since_ns = steady_ns();
    }
}

} // namespace

// A machine without sound plays silently and says nothing; this runs on the main thread while
// the program's own thread waits for it (stderr is silenced meanwhile).
void speaker_open() {
    const quiet_stderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{};
    want.freq = wanted_rate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = block_samples;
    want.callback = fill;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID opened =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (opened == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    may_park = driver == nullptr || std::strcmp(driver, "disk") != 0;
    wave.rate = have.freq;
    stream = speaker::make_clock(have.freq, have.samples);
    device.store(opened);
    SDL_PauseAudioDevice(opened, 0);
}

// A tone still sounding is ramped down first, so that the end of the program does not click.
// The stop is heard one lag after it is asked for, like every change.
void speaker_close() {
    if (device == 0) return;
    speaker_tone(0);
    if (!at_rest.load()) {
        const int lag_ms = static_cast<int>(stream.lag_ns / 1e6);
        for (int waited_ms = 0; !at_rest.load() && waited_ms < lag_ms + 100; ++waited_ms) {
            SDL_Delay(1);
        }
        SDL_Delay(25); // and the device plays the ramp out before it closes
    }
    {
        std::lock_guard lock(queue_mutex);
        closing = true;
        change_queued.notify_all();
    }
    SDL_CloseAudioDevice(device.exchange(0));
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void speaker_tone(unsigned hz) {
    if (device == 0) return;
    const double now = steady_ns();
    std::lock_guard lock(queue_mutex);
    speaker::queue_change(changes, now, hz);
    if (changes.count > 0) {
        at_rest.store(false);
        change_queued.notify_all();
    }
}
