#!/bin/bash
# Whole-program journeys through tumbo-headless, from the first black screen to the credits.
#
# Times are virtual milliseconds. A fade is 64 steps of 15 ms (960 ms; 1280 ms for the game's
# 20 ms fade up); an intro hold of n ms lasts n polls with a 1 ms delay each. The black pause
# ends at 1930, the five pictures take 1920 + 3000, 3000, 10000, 10000 and 7000 ms, so without
# keys the intro ends at 44530 and the first menu is up at 45490. Esc at time 0 ends the intro
# at 1920 and brings the menu up at 2880.
#
# The screens are kept in $TUMBO_BUILD_DIR/journeys for looking at; each is taken a little
# before the next key, since a key can start a fade at the very moment it is read.
set -u

headless="$TUMBO_BUILD_DIR/tumbo-headless"
shots="$TUMBO_BUILD_DIR/journeys"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$shots"
failures=0

fail() {
    echo "FAIL [$journey]: $*"
    failures=$((failures + 1))
}

# journey NAME < SCRIPT: runs the script in a fresh directory holding the game's pictures.
# Leaves $dir, $status, and the files out, err and log in $dir.
journey() {
    journey=$1
    dir="$work/$journey"
    mkdir -p "$dir"
    cp "$TUMBO_PLAY_DIR"/*.tmb "$dir"/ 2>/dev/null || echo "note: no pictures in $TUMBO_PLAY_DIR"
    if [ -n "${prepare:-}" ]; then (cd "$dir" && eval "$prepare"); fi
    sed "s|@SHOTS@|$shots|g" >"$dir/script"
    (cd "$dir" && timeout 120 "$headless" --log log script >out 2>err)
    status=$?
    prepare=
}

expect_status() {
    [ "$status" -eq "$1" ] || fail "status $status, expected $1 ($(cat "$dir/err"))"
}

# Each line given must appear in the log exactly.
expect_log() {
    local line
    for line in "$@"; do
        grep -qxF -- "$line" "$dir/log" || fail "no log line '$line'"
    done
}

# The block printed at a normal end: a title, an empty line, three authors, an empty line,
# the thanks that name the vector font's author, and an empty line.
expect_credits() {
    local -a lines
    mapfile -t lines <"$dir/out"
    [ "${#lines[@]}" -eq 9 ] || { fail "credits have ${#lines[@]} lines"; return; }
    [ -n "${lines[0]}" ] && [ -z "${lines[1]}" ] || fail "title line"
    [ -n "${lines[2]}" ] && [ -n "${lines[3]}" ] && [ -n "${lines[4]}" ] || fail "author lines"
    [ -z "${lines[5]}" ] && [ "${lines[6]}" = "Special thanks to:" ] || fail "thanks heading"
    [[ "${lines[7]}" == *"A. V. Hershey"* ]] && [ -z "${lines[8]}" ] || fail "thanks line"
}

same_picture() { compare -metric AE "$1" "$2" null: 2>/dev/null; }

# A field of a score record up to its terminator: record_field FILE OFFSET WIDTH.
record_field() { dd if="$1" bs=1 skip="$2" count="$3" 2>/dev/null | tr '\0' '\n' | head -n 1; }

journey intro <<'EOF'
# No key in the intro; K pressed in the last fade down waits for the first menu.
wait 4000
shot @SHOTS@/intro-1-screen0.png
wait 5000
shot @SHOTS@/intro-2-screen1.png
wait 8000
shot @SHOTS@/intro-3-screen2.png
wait 12000
shot @SHOTS@/intro-4-screen3.png
wait 11000
shot @SHOTS@/intro-5-napoved.png
wait 4000
key K
EOF
expect_status 0
expect_log "45490 key 75" "46450 exit 0"
expect_credits
[ -e "$dir/tumbo.tab" ] && fail "quitting from the first menu created the score file"

journey esc-in-black-pause <<'EOF'
key Esc
wait 5000
key K
EOF
expect_status 0
expect_log "960 key 27" "5000 key 75" "5960 exit 0"
expect_credits

journey keys-skip-pictures <<'EOF'
# Space cuts the first picture at its first poll; Right cuts the third, and its second code
# is taken with it, so the fourth picture still holds its whole time.
wait 2000
key Space
wait 10000
key Right
wait 21500
key K
EOF
expect_status 0
expect_log "2890 key 32" "12000 key 0 77" "34760 key 75" "35720 exit 0"
expect_credits

journey difficulty <<'EOF'
key Esc
wait 2950
shot @SHOTS@/menu-level4.png
wait 50
key Z
wait 100
type 09a
key Esc
key Enter
key Left
key z
key F1
wait 50
shot @SHOTS@/menu-prompt.png
wait 50
key 6
wait 50
shot @SHOTS@/menu-level6.png
wait 50
key S
# S read at 3300; the game at level 6 is up at 5540 and its clock starts at 10540.
wait 7400
shot @SHOTS@/game-level6.png
wait 100
key Esc
# Given up at 10800; the menu, drawn anew at level 6, is up at 12720.
wait 2000
shot @SHOTS@/menu-level6-redrawn.png
wait 100
key K
EOF
expect_status 0
expect_log "3300 key 83" "5540 sound 1000" "10800 key 27" "12900 key 75" "13860 exit 0"
expect_credits
same_picture "$shots/menu-level6.png" "$shots/menu-level6-redrawn.png" ||
    fail "the digit typed differs from the menu drawn at that level"
same_picture "$shots/menu-level4.png" "$shots/menu-level6.png" && fail "the digit did not change"
same_picture "$shots/menu-prompt.png" "$shots/menu-level4.png" && fail "no prompt shown"
same_picture "$shots/menu-prompt.png" "$shots/menu-level6.png" && fail "no prompt shown"
[ -e "$dir/tumbo.tab" ] && fail "a given-up game touched the score file"

journey table-without-file <<'EOF'
key Esc
wait 3000
key T
wait 1900
shot @SHOTS@/table-default.png
wait 100
key Enter
wait 2000
key K
EOF
expect_status 0
expect_log "3000 key 84" "5000 key 13" "7960 exit 0"
expect_credits
default_table="$dir/tumbo.tab"
if [ -f "$default_table" ] && [ "$(stat -c %s "$default_table")" -eq 2080 ]; then
    for offset in 0 26 780 2054; do
        [ "$(record_field "$default_table" "$offset" 16)" = " B R I X" ] &&
            [ "$(record_field "$default_table" $((offset + 16)) 10)" = "9:59:59.9" ] ||
            fail "record at $offset is not the default entry"
    done
else
    fail "the table view did not create a 2080-byte score file"
fi

prepare='ln -s "$PWD/missing/tumbo.tab" tumbo.tab'
journey table-unreadable <<'EOF'
key Esc
wait 3000
key T
EOF
expect_status 253
expect_log "3000 exit 253"
printf 'Neda sa nacitat tabulka!!!\n\n\n' | cmp -s - "$dir/out" ||
    fail "message: $(cat "$dir/out")"

journey give-up-then-win <<'EOF'
key Esc
wait 3000
# A game at the first level 4, given up: up at 5240, clock from 10240, given up at 11000.
key S
wait 7900
shot @SHOTS@/game-level4.png
wait 100
key Esc
wait 2000
# Level 1 from now on; the game is up at 15240 and its clock starts at 20240.
key Z
key 1
key S
wait 7900
shot @SHOTS@/game-level1.png
wait 100
key Enter
wait 500
key Right
wait 500
key Enter
# Won at 22000 after 1.76 s; the table with the new row is up at 23920.
wait 2000
type Jano
key Enter
wait 900
shot @SHOTS@/table-ranked.png
wait 100
key Enter
wait 2000
key K
EOF
expect_status 0
expect_log "11000 key 27" "22000 key 13" "27960 exit 0"
expect_credits
table="$dir/tumbo.tab"
[ -f "$table" ] || { fail "no score file after the won game"; table=/dev/null; }
[ "$(record_field "$table" 0 16)" = "Jano" ] || fail "first name of level 1: $(record_field "$table" 0 16)"
[ "$(record_field "$table" 16 10)" = "0:00:01.7" ] || fail "first time of level 1: $(record_field "$table" 16 10)"
# Everything after the new entry is as in a fresh file: the given-up game left level 4 alone.
if [ -f "$default_table" ]; then
    cmp -s <(tail -c +27 "$table" 2>/dev/null) <(tail -c +27 "$default_table") ||
        fail "the score file changed beyond the new entry"
fi

prepare='ln -s "$PWD/missing/tumbo.tab" tumbo.tab'
journey won-without-score-file <<'EOF'
# A won game whose time cannot be ranked: the game is up at 5240, its clock starts at 10240,
# and the win's fade down ends at 12960.
key Esc
wait 3000
key Z
key 1
key S
wait 8000
key Enter
wait 500
key Right
wait 500
key Enter
EOF
expect_status 254
expect_log "12000 key 13" "12960 exit 254"
printf 'Nie je mozne pracovat s tabulkou!!!\n\n\n' | cmp -s - "$dir/out" ||
    fail "message: $(cat "$dir/out")"

[ "$failures" -eq 0 ] && echo "all journeys passed"
exit $((failures > 0))
