#!/usr/bin/env bash
# The speaker as a player hears it: a journey through the real window at difficulty 2 with SDL's
# disk audio driver recording everything the program plays. The countdown must be four 1000 Hz
# tones of 200 ms one second apart and one of 1000 ms, a refused move one 200 ms tone, and
# nothing else; each tone within 1 % of 1000 Hz and 10 ms of its length, and no clicks.
source "$(dirname "$0")/player_lib.bash"
need_tools Xvfb xdotool import compare convert awk sox
analyse="$build/tools/analyse_tones"
[ -x "$analyse" ] || fail "$analyse has not been built"

# First the ear itself, on a recording made by sox: 100 ms of silence, 200 ms at 1000 Hz,
# 300 ms of silence, then 500 ms at 1010 Hz that starts at full swing (a click).
synth() { sox -D -n -r 44100 -e signed-integer -b 16 -c 1 -t raw "$@"; }
synth "$work/a.raw" synth 0.2 square 1000 vol 0.12 pad 0.1 0.3
synth "$work/b.raw" synth 0.5 square 1010 vol 0.12 pad 0 0.1
cat "$work/a.raw" "$work/b.raw" >"$work/fixture.raw"
"$analyse" "$work/fixture.raw" 44100 | awk '
    function near(v, t, d) { return v >= t - d && v <= t + d }
    $1 == "tone" { n++; ok[n] = near($2, n == 1 ? 100 : 600, 0.5) && near($3, n == 1 ? 200 : 500, 0.5) &&
                                 near($4, n == 1 ? 1000 : 1010, 1) }
    $1 == "tone" && n == 2 { click = $5 * 4 > $7 }
    END { exit !(n == 2 && ok[1] && ok[2] && click) }' ||
    fail "analyse_tones mismeasures a known recording: $("$analyse" "$work/fixture.raw" 44100)"

start_xvfb
dir=$(fresh_game_dir sound)
recording="$dir/speaker.raw"
start_game "$dir" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$recording"

# The disk driver consumes samples at its own pace, not quite 44100 a second: measure that pace
# against the wall clock over the whole journey, so that lengths are told in real time.
[ -f "$recording" ] || fail "the disk audio driver wrote no $recording"
size_before=$(stat -c %s "$recording")
time_before=$(date +%s.%N)

keys Escape
sleep 3
keys z 2
sleep 1
keys s
sleep 10 # fades and the countdown
# Disc 0 to the middle peg; disc 1 onto it is refused (one beep); then disc 1 to the right peg
# and disc 0 onto it, which completes the stack.
keys Return Right Return Left Return Right Return
sleep 1
keys Return Left Return Left Return Right Return
sleep 3
xdotool type --delay 120 Listener
keys Return
sleep 0.5
keys Return
sleep 3
keys t
sleep 3
keys Escape
sleep 3

size_after=$(stat -c %s "$recording")
time_after=$(date +%s.%N)
keys k
wait_for_game_end 15
[ "$game_status" = 0 ] || fail "the journey ended with status $game_status: $(cat "$dir/stderr")"
[ "$(text_at "$dir/tumbo.tab" 260 16)" = Listener ] || fail "level 2's first name is not Listener"

pace=$(awk -v b="$size_after" -v a="$size_before" -v t="$time_after" -v s="$time_before" \
    'BEGIN { printf "%.3f", (b - a) / 2 / (t - s) }')
"$analyse" "$recording" 44100 "$pace" >"$dir/tones"
cat "$dir/tones"

# One line a tone: start and length in ms, frequency, first and last sample, amplitude; then
# the largest step between neighbouring samples.
awk '
    function fail(why) { print "FAIL: " why > "/dev/stderr"; failed = 1 }
    function near(value, target, tolerance) { return value >= target - tolerance && value <= target + tolerance }
    $1 == "tone" { n++; start[n] = $2; len[n] = $3; hz[n] = $4; first[n] = $5; last[n] = $6; amp[n] = $7 }
    $1 == "steps" { step = $2 }
    END {
        if (n != 6) { fail("heard " n " tones, not 6 (four short, one long, one refused move)"); exit 1 }
        for (i = 1; i <= 6; i++) {
            want = (i == 5) ? 1000 : 200
            if (!near(hz[i], 1000, 10)) fail("tone " i " is " hz[i] " Hz, not within 1 % of 1000 Hz")
            if (!near(len[i], want, 10)) fail("tone " i " lasts " len[i] " ms, not " want " ms within 10 ms")
            # A tone must not start or stop at full swing: that is heard as a click.
            if (first[i] * 4 > amp[i] || last[i] * 4 > amp[i])
                fail("tone " i " starts or ends with a jump (" first[i] ", " last[i] " of " amp[i] ")")
            if (step > 2 * amp[i]) fail("a step of " step " is larger than the wave'"'"'s own " 2 * amp[i])
        }
        # The tones of the countdown start one second apart. Their edges fall on the audio
        # device'"'"'s buffer boundaries (about 12 ms apart), so allow a little more than one buffer.
        for (i = 2; i <= 5; i++)
            if (!near(start[i] - start[i - 1], 1000, 25))
                fail("tones " i - 1 " and " i " start " start[i] - start[i - 1] " ms apart, not 1000")
        if (start[6] - start[5] < 1000) fail("the refused move beeped during the countdown")
        exit failed
    }' "$dir/tones" || fail "the speaker did not sound as it should (tones above)"

echo "player sound: all checks passed"
