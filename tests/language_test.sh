#!/bin/bash
# Both languages through tumbo-headless: every screen in Slovak and in English, the English menu
# keys, the messages, and with no language chosen the same run as Slovak, whatever the
# environment says.
#
# The screens are kept in $TUMBO_BUILD_DIR/journeys/sk and .../en for looking at.
set -u

headless="$TUMBO_BUILD_DIR/tumbo-headless"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL [$run]: $*"
    failures=$((failures + 1))
}

# play NAME SHOTS_DIR ARGS... < SCRIPT: runs the script in a fresh directory holding the
# pictures of both languages; leaves $dir and $status.
play() {
    run=$1
    local shots=$2
    shift 2
    dir="$work/$run"
    mkdir -p "$dir" "$shots"
    cp -r "$TUMBO_PLAY_DIR"/. "$dir"/
    rm -f "$dir/tumbo.tab"
    if [ -n "${prepare:-}" ]; then (cd "$dir" && eval "$prepare"); fi
    prepare=
    sed "s|@SHOTS@|$shots|g" >"$dir/script"
    # shellcheck disable=SC2086 # the environment is words on purpose
    (cd "$dir" && timeout 120 env ${environment:-} "$headless" --log log "$@" script >out 2>err)
    status=$?
    environment=
}

same_picture() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }

# Every screen, from the intro to the credits, with the keys of the language: CHANGE and QUIT
# are the menu's difficulty and quit keys. Esc after each picture's fade up goes on to the next.
every_screen() {
    sed "s/@CHANGE@/$1/; s/@QUIT@/$2/" <<'SCRIPT'
wait 2500
shot @SHOTS@/intro-screen0.png
key Space
wait 2000
shot @SHOTS@/intro-screen1.png
key Space
wait 2000
shot @SHOTS@/intro-screen2.png
key Space
wait 2000
shot @SHOTS@/intro-screen3.png
key Space
wait 2000
shot @SHOTS@/intro-napoved.png
key Space
wait 2000
shot @SHOTS@/menu.png
key @CHANGE@
wait 100
shot @SHOTS@/menu-prompt.png
key 1
wait 100
key T
wait 2000
shot @SHOTS@/table.png
key Enter
wait 2000
key S
wait 7400
shot @SHOTS@/game.png
key p
wait 500
shot @SHOTS@/pause.png
key Space
wait 1000
key Enter
wait 300
key Right
wait 300
key Enter
wait 2000
type Jana
wait 100
shot @SHOTS@/name-entry.png
key Enter
wait 100
shot @SHOTS@/table-ranked.png
key Enter
wait 2000
key @QUIT@
SCRIPT
}

shots="$TUMBO_BUILD_DIR/journeys"
play slovak "$shots/sk" --lang sk < <(every_screen Z K)
[ "$status" -eq 0 ] || fail "status $status: $(cat "$dir/err")"
cp "$dir/out" "$work/slovak.out"
cp "$dir/tumbo.tab" "$work/slovak.tab" 2>/dev/null || fail "no score file"
play english "$shots/en" --lang en < <(every_screen C Q)
[ "$status" -eq 0 ] || fail "status $status: $(cat "$dir/err")"
cmp -s "$dir/out" "$work/slovak.out" || fail "the credits differ between the languages"
cmp -s "$dir/tumbo.tab" "$work/slovak.tab" || fail "the score file depends on the language"

# The English words are on the screens that have words, and only there.
for screen in intro-screen0 intro-screen1 intro-screen2 intro-screen3 intro-napoved menu \
    menu-prompt pause; do
    same_picture "$shots/sk/$screen.png" "$shots/en/$screen.png" &&
        run=english fail "$screen is the same in both languages"
done
for screen in table game name-entry table-ranked; do
    same_picture "$shots/sk/$screen.png" "$shots/en/$screen.png" ||
        run=english fail "$screen differs between the languages"
done

# No language chosen: Slovak, even where the environment asks for English.
environment="TUMBO_LANG=en LC_ALL=en_GB.UTF-8 LANG=en_US.UTF-8"
play unchosen "$work/unchosen" < <(every_screen Z K)
[ "$status" -eq 0 ] || fail "status $status: $(cat "$dir/err")"
for shot in "$shots"/sk/*.png; do
    same_picture "$shot" "$work/unchosen/$(basename "$shot")" || fail "$(basename "$shot") is not Slovak"
done

# The English menu keys do nothing in Slovak: C and Q are ignored, K still quits.
play slovak-keys "$work/keys" < <(printf 'key Esc\nwait 3000\nkey C\nkey Q\nkey q\nwait 100\nkey K\n')
[ "$status" -eq 0 ] && grep -qx '3100 key 75' "$dir/log" && grep -qx '4060 exit 0' "$dir/log" ||
    fail "C or Q acted in Slovak: $(cat "$dir/log")"
# In English the Slovak Z and K keep working beside C and Q.
play english-keys "$work/keys" --lang en < <(printf '%s\n' 'key Esc' 'wait 3000' 'key Z' \
    'wait 100' "shot $work/keys/z.png" 'key 2' 'key c' 'wait 100' "shot $work/keys/c.png" \
    'key 3' 'key K')
[ "$status" -eq 0 ] && grep -qx '3200 key 75' "$dir/log" || fail "K did not quit: $(cat "$dir/log")"
same_picture "$work/keys/z.png" "$shots/en/menu-prompt.png" || fail "Z shows no prompt"
same_picture "$work/keys/c.png" "$shots/en/menu-prompt.png" || fail "c shows no prompt"
play english-quit "$work/keys" --lang en < <(printf 'key Esc\nwait 3000\nkey q\n')
[ "$status" -eq 0 ] && grep -qx '3960 exit 0' "$dir/log" || fail "q did not quit: $(cat "$dir/log")"

# The messages at the end are in the player's language.
prepare='ln -s "$PWD/missing/tumbo.tab" tumbo.tab'
play english-unreadable "$work/keys" --lang en < <(printf 'key Esc\nwait 3000\nkey T\n')
printf 'Cannot read the score table!!!\n\n\n' | cmp -s - "$dir/out" || fail "message: $(cat "$dir/out")"

# A language that is not one is a bad command line.
play no-language "$work/keys" --lang de < <(printf 'key Esc\n')
[ "$status" -eq 2 ] || fail "--lang de: status $status"

[ "$failures" -eq 0 ] && echo "both languages passed"
exit $((failures > 0))
