#!/bin/bash
# tumbo-headless from the outside: a bad script, a script that runs out of keys, a whole run that
# quits from the menu, and the screenshots and log such runs leave.
set -u

headless="$TUMBO_BUILD_DIR/tumbo-headless"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$TUMBO_PLAY_DIR"/. "$work"/ 2>/dev/null
cd "$work" || exit 1

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# run NAME ARGS...: runs the headless binary, leaving NAME.out, NAME.err and the status in $status
run() {
    local name=$1
    shift
    "$headless" "$@" >"$name.out" 2>"$name.err"
    status=$?
}

# is_screen_png FILE: a 640 x 480, 8-bit RGB PNG
is_screen_png() {
    [ -f "$1" ] || return 1
    local header
    header=$(od -An -tx1 -j12 -N14 "$1" | tr -d ' \n')
    # "IHDR", width 640, height 480, depth 8, colour type 2 (RGB)
    [ "$header" = "4948445200000280000001e00802" ]
}

# A malformed script: status 2 and the line named, before the program starts.
for bad in 'jump 3' 'key Flop' 'wait ten' 'clock 25:00:00.00' 'type' 'shot'; do
    printf '# header\n\nwait 100\n%s\nshot never.png\n' "$bad" >bad.scr
    run bad --log bad.log bad.scr
    [ "$status" -eq 2 ] || fail "'$bad': status $status, expected 2"
    grep -q 'line 4' bad.err || fail "'$bad': the message does not name line 4: $(cat bad.err)"
    [ ! -e never.png ] || fail "'$bad': the program ran"
    [ ! -s bad.log ] || fail "'$bad': the program logged events"
done
printf 'wait 10\nclock 08:00:00.00\n' >late_clock.scr
run late_clock late_clock.scr
[ "$status" -eq 2 ] && grep -q 'line 2' late_clock.err || fail "clock after a wait accepted"

# A bad command line or a missing script is status 2 too.
run noargs
[ "$status" -eq 2 ] || fail "no arguments: status $status"
# The usage's first line is the one scripts have always seen; the forms added since follow.
[ "$(head -n 1 noargs.err)" = "tumbo-headless: usage: tumbo-headless [--log FILE] [--lang en|sk] SCRIPT" ] &&
    ! grep -qF '\x' noargs.err || fail "usage: $(cat noargs.err)"
run missing does-not-exist.scr
[ "$status" -eq 2 ] || fail "missing script: status $status"
mkdir a-directory
run directory a-directory
[ "$status" -eq 2 ] || fail "a directory as the script: status $status, expected 2"

# Only regular files are read and written for the caller: a FIFO, a device or an endless file
# under any of the runner's names is an error at once (status 2, or a failed shot), never a
# wait for ever or a read without end. `timeout` stands guard: 124 would be a hang.
mkfifo fifo
printf 'key Esc\nwait 3000\nkey Esc\n' >ok.scr
for case in "script:fifo" "script:/dev/zero" "log:fifo" "log:/dev/null"; do
    what=${case%%:*} file=${case#*:}
    if [ "$what" = script ]; then
        timeout 20 "$headless" "$file" >special.out 2>special.err
    else
        timeout 20 "$headless" --log "$file" ok.scr >special.out 2>special.err
    fi
    status=$?
    [ "$status" -eq 2 ] || fail "$file as the $what: status $status, expected 2"
    grep -Eq "cannot (read the script|write the log) $file: " special.err ||
        fail "$file as the $what: $(cat special.err)"
done
printf 'key Esc\nwait 3000\nshot fifo\nkey Esc\n' >fifo_shot.scr
timeout 20 "$headless" --log fifo_shot.log fifo_shot.scr >special.out 2>special.err
status=$?
[ "$status" -eq 0 ] || fail "a FIFO as a shot: status $status, expected 0"
grep -q '^[0-9]* shot-failed fifo$' fifo_shot.log || fail "a FIFO as a shot was not logged as failed"
head -c $((17 * 1024 * 1024)) /dev/zero | tr '\0' '#' >huge.scr
run huge huge.scr
[ "$status" -eq 2 ] && grep -q "larger than 16 MB" huge.err || fail "a 17 MB script: $status $(cat huge.err)"

# Names from outside are shown with their control characters escaped: a folder or file name
# cannot move the terminal's cursor or change its colours.
run escape $'bad\e[31mname.scr'
[ "$status" -eq 2 ] && grep -qF 'bad\x1b[31mname.scr' escape.err || fail "escape: $(cat -v escape.err)"
grep -q $'\e' escape.err && fail "a raw escape reached the terminal: $(cat -v escape.err)"

# A picture that is empty or no picture at all is told of as a missing one is.
mkdir pictures-broken
cp ./*.tmb pictures-broken/
: >pictures-broken/screen0.tmb
head -c 2000 /dev/urandom >pictures-broken/screen1.tmb
printf 'BM' >>pictures-broken/screen1.tmb
printf 'wait 9000\nkey Esc\nwait 3000\nkey Esc\n' >intro.scr
(cd pictures-broken && "$headless" ../intro.scr >../broken.out 2>../broken.err)
for picture in screen0.tmb screen1.tmb; do
    grep -q "cannot read $picture in the current directory; the game goes on without it" broken.err ||
        fail "$picture, broken, was not told of: $(cat broken.err)"
done

# Out of keys while the program waits for one: every remaining shot, then status 3.
printf 'wait 2500\nshot waiting.png\nwait 100000\nshot later.png\n' >nokeys.scr
run nokeys --log nokeys.log nokeys.scr
[ "$status" -eq 3 ] || fail "out of keys: status $status, expected 3"
[ "$(cat nokeys.err)" = "tumbo-headless: script ended while the program waits for a key" ] ||
    fail "out of keys: stderr is '$(cat nokeys.err)'"
is_screen_png waiting.png || fail "out of keys: waiting.png is not a 640x480 RGB PNG"
is_screen_png later.png || fail "out of keys: the shot after the last key was not taken"
grep -Eqv '^[0-9]+ ' nokeys.log && fail "log lines must start with the virtual time: $(cat nokeys.log)"

# A whole run: Esc skips the intro, Esc in the menu quits; the program's own status and output.
printf 'key Esc\nwait 4000\nshot menu.png\nkey Esc\n' >quit.scr
run quit --log quit.log quit.scr
[ "$status" -eq 0 ] || fail "quit from the menu: status $status, stderr: $(cat quit.err)"
grep -q '^Special thanks to:$' quit.out || fail "quit from the menu: no credits on stdout"
is_screen_png menu.png || fail "quit from the menu: menu.png missing"
tail -n1 quit.log | grep -Eq '^[0-9]+ exit 0$' || fail "log does not end with the exit: $(tail -n3 quit.log)"
grep -Eq '^4000 key 27$' quit.log || fail "log lacks the menu's key read at 4000"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all headless checks passed"
