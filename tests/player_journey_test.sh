#!/usr/bin/env bash
# A player's whole journey through the real window: Esc through the intro, difficulty 1, a game
# solved, a name typed into the score table, the table viewed from the menu, quit. The window's
# menu, game and table must be exactly the headless rendering of the same moments, scaled up;
# the score file must hold the name and a plausible time. Also: no display gives status 255 and
# SDL's message, and closing the window in the middle of a game ends the program with status 0.
source "$(dirname "$0")/player_lib.bash"
need_tools Xvfb xdotool import compare convert cmp

start_xvfb

# --- the journey -----------------------------------------------------------------------------
dir=$(fresh_game_dir journey)
start_game "$dir" SDL_AUDIODRIVER=dummy TUMBO_TIMING_LOG="$dir/timing.log"

# The headless rendering of the menu (difficulty 1 chosen) and of the game during its countdown,
# when the board stands still and the clock shows 0:00:00.0.
expect=$(fresh_game_dir expect-game)
cat >"$expect/script" <<'EOF'
key Esc
wait 5000
key z
key 1
wait 1000
shot menu.png
wait 100
key s
wait 4000
shot game.png
wait 6000
key Esc
wait 2000
key k
EOF
headless "$expect" "$expect/script"

keys Escape
await_log "$dir/timing.log" "screen menu" 15
keys z 1
await_screen menu "$expect/menu.png" 15
keys s
await_screen game "$expect/game.png" 12
# Once the clock runs: lift the disc, one peg to the right (the middle peg), put it down.
await_log "$dir/timing.log" "screen game" 15
keys Return Right Return
await_log "$dir/timing.log" "screen name_entry" 10
xdotool type --delay 120 Tester
keys Return
await_log "$dir/timing.log" "screen table" 5
menus=$(log_count "$dir/timing.log" "screen menu")
keys Return
await_log "$dir/timing.log" "screen menu" 10 $((menus + 1)) # the entry is saved by then
[ -f "$dir/tumbo.tab" ] || fail "no tumbo.tab after a won game"

# The table as the menu shows it, from the file the journey wrote.
expect=$(fresh_game_dir expect-table)
cp "$dir/tumbo.tab" "$expect/"
cat >"$expect/script" <<'EOF'
key Esc
wait 5000
key z
key 1
wait 500
key t
wait 4000
shot table.png
wait 100
key Esc
wait 3000
key k
EOF
headless "$expect" "$expect/script"
cmp -s "$dir/tumbo.tab" "$expect/tumbo.tab" || fail "viewing the table changed the score file"

keys t
await_screen table "$expect/table.png" 15
menus=$(log_count "$dir/timing.log" "screen menu")
keys Escape
await_log "$dir/timing.log" "screen menu" 10 $((menus + 1))
keys k
wait_for_game_end 15

[ "$game_status" = 0 ] || fail "the journey ended with status $game_status: $(cat "$dir/stderr")"
grep -q '^Special thanks to:$' "$dir/stdout" || fail "no credits on stdout: $(cat "$dir/stdout")"
grep -q 'Hershey' "$dir/stdout" || fail "the credits do not thank A. V. Hershey"

# The score file: the name and the time in level 1's first record, defaults everywhere else.
table="$dir/tumbo.tab"
[ "$(stat -c %s "$table")" = 2080 ] || fail "tumbo.tab is $(stat -c %s "$table") bytes, not 2080"
name=$(text_at "$table" 0 16)
time=$(text_at "$table" 16 10)
[ "$name" = Tester ] || fail "level 1's first name is '$name', not 'Tester'"
# Plausible: the moves came a few seconds after the clock started, well under half a minute.
[[ "$time" =~ ^0:00:[0-2][0-9]\.[0-9]$ ]] || fail "level 1's first time is '$time'"
for record in $(seq 1 79); do
    cmp -s <(tail -c +$((record * 26 + 1)) "$table" | head -c 26) <(default_record) ||
        fail "record $record of tumbo.tab is not the default entry"
done

# --- the won game's replay ------------------------------------------------------------------
# It proves the time the window showed, and watched in the window it shows what the scripted
# runner shows of it: the board in the countdown, and the table with the name typed in.
replays=("$dir"/replays/*.tumbo-replay)
[ "${#replays[@]}" = 1 ] && [ -f "${replays[0]}" ] || fail "the won game left no replay: $(ls "$dir")"
proof=$("$build/tumbo-headless" --verify "${replays[0]}") || fail "the replay does not prove itself: $proof"
[[ "$proof" == *"proves $time" ]] || fail "the replay proves '$proof', the table holds $time"
grep -qx "name Tester" "${replays[0]}" || fail "the replay does not name Tester"

watch=$(fresh_game_dir watch-expected)
cp "$dir/tumbo.tab" "$watch/"
printf 'wait 3000\nshot countdown.png\nwait 12000\nshot table.png\nkey Enter\n' >"$watch/script"
(cd "$watch" && "$build/tumbo-headless" --replay "${replays[0]}" script >/dev/null 2>&1) ||
    fail "tumbo-headless --replay did not play the replay"
watching=$(fresh_game_dir watching)
cp "$dir/tumbo.tab" "$watching/"
start_game "$watching" SDL_AUDIODRIVER=dummy TUMBO_TIMING_LOG="$watching/timing.log" \
    -- --replay "${replays[0]}"
await_screen watched-countdown "$watch/countdown.png" 6
await_log "$watching/timing.log" "screen table" 30
await_screen watched-table "$watch/table.png" 10
keys Return
wait_for_game_end 10
[ "$game_status" = 0 ] || fail "watching ended with status $game_status: $(cat "$watching/stderr")"
cmp -s "$dir/tumbo.tab" "$watching/tumbo.tab" || fail "watching changed the score file"
[ -d "$watching/replays" ] && fail "watching saved a replay"

# --- no display ------------------------------------------------------------------------------
dir=$(fresh_game_dir no-display)
status=0
(cd "$dir" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy \
    timeout 20 "$build/tumbo" >"$dir/stdout" 2>"$dir/stderr") || status=$?
[ "$status" = 124 ] && fail "with no display tumbo did not end (it runs without a window)"
[ "$status" = 255 ] || fail "with no display the status is $status, not 255"
[ -s "$dir/stdout" ] || fail "with no display tumbo printed no message"
grep -q 'Special thanks' "$dir/stdout" && fail "with no display tumbo printed the credits"

# --- the window closed in the middle of a game -----------------------------------------------
dir=$(fresh_game_dir closed)
start_game "$dir" SDL_AUDIODRIVER=dummy TUMBO_TIMING_LOG="$dir/timing.log"
keys Escape
await_log "$dir/timing.log" "screen menu" 15
keys s
await_log "$dir/timing.log" "screen game" 15
kill -0 "$game_pid" 2>/dev/null || fail "tumbo ended before the window was closed"
"$build/tools/close_window" "$window"
wait_for_game_end 5
[ "$game_status" = 0 ] || fail "closing the window mid-game gave status $game_status"
grep -q '^Special thanks to:$' "$dir/stdout" || fail "closing the window printed no credits"
[ -f "$dir/tumbo.tab" ] && fail "a game cut short by closing the window wrote tumbo.tab"

echo "player journey: all checks passed"
