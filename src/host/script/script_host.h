// Control of the scripted host: the virtual clock, the keys to come, the shots to take and the
// event log. tumbo-headless drives it from a script file; tests drive it directly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/script/script.h"

// How the scripted host ends a run. `exiting` (tumbo-headless) ends the process; `throwing`
// (the default, for tests) throws scripted_exit from host_exit and scripted_out_of_keys when
// the program waits for a key and none is left.
// A program that polls instead counts as waiting once nothing is left to come and it has
// polled for 60 virtual seconds past the script's last event.
enum class scripted_end { exiting, throwing };

struct scripted_exit {
    int status;
};
struct scripted_out_of_keys {};

// Back to virtual time 0 with the given time of day, no keys, no shots, an empty log and no
// quit request. The end mode and the frame of the last opened display stay as they were.
void scripted_reset(host_time clock = {12, 0, 0, 0});
void scripted_set_end(scripted_end end);
// Whether scripted_log keeps the events in memory (the default, for tests). A long run that
// wants no log turns it off; a log file from scripted_log_to is written either way. Kept
// across resets, like the end mode.
void scripted_keep_log(bool kept);

void scripted_key_at(std::uint64_t ms, host_key key); // arrives at virtual time ms
void scripted_type_at(std::uint64_t ms, const char* text);
// A tap at frame column x arriving at virtual time ms: the key of the pointer region there in
// the screen context of that moment, or nothing when there is none.
void scripted_tap_at(std::uint64_t ms, int x);
void scripted_shot_at(std::uint64_t ms, const std::string& png_file);
void scripted_log_to(std::FILE* file); // also write the log there, line by line (closed at the end)
void scripted_request_quit_at(std::uint64_t ms); // as if the window were closed then

// A reset to the script's clock, then its keys and shots at their times. A shot written before
// keys of its own time is taken before they reach the buffer; one given with scripted_shot_at
// waits for the clock to move past its time, as if written after every key.
void scripted_load(const script& parsed);

std::uint64_t scripted_now(); // virtual milliseconds since the reset
bool scripted_display_open();
// The screen the program last said waits for keys, with its keys.
const host_screen_context& scripted_screen_context();
// Whether the host says a gamepad is connected; none after a reset.
void scripted_set_gamepad(bool connected);
// Sets the wall clock on by `ms` (back when negative), as summer time or a clock set by hand
// does; the virtual steady clock goes on as it was.
void scripted_step_wall_clock(std::int64_t ms);
// The won entry the program last asked the host to keep (level 0: none), and one left for the
// program's next start to take, as a closed browser tab leaves one.
const host_unsaved_entry& scripted_unsaved_entry();
void scripted_leave_unsaved_entry(const host_unsaved_entry& entry);
// From now until the next reset, every screen the program gives is kept, in order.
void scripted_record_screens();
const std::vector<host_screen>& scripted_screens();

// One line per event, the virtual time in whole ms first: "T sound HZ", "T nosound",
// "T exit STATUS", "T key CODE" (a key read by the program; extended keys as "T key 0 SCAN").
// Also "T display open", "T display closed", "T shot FILE" (or "T shot-failed FILE"),
// "T dropped CODE" (a key that found the buffer full), "T quit" and "T out-of-keys".
const std::vector<std::string>& scripted_log();
// Everything the program wrote with puts/printf since the reset (also sent to stdout).
const std::string& scripted_output();
// Every notice given since the reset (tumbo-headless also writes them to stderr).
const std::vector<std::string>& scripted_notices();

// Writes the screen as the player sees it (the frame of the display, through its DAC) as a
// 640 x 480 RGB PNG; black before any display was opened.
bool write_screen_png(const std::string& file, std::string* problem = nullptr);
