#!/usr/bin/env bash
# The game as a player installs it. Installed into an empty DESTDIR and started from an unrelated
# directory with a home of its own: the intro and the menu are the very pixels of a game played
# from build/play, a won game's score lands in the XDG data folder (made private) and nowhere
# else, and a missing picture is named once on stderr. The desktop entry, the metainfo and the
# manual pages pass their validators, and the game starts from the desktop entry's Exec line.
# The uninstall reads its list from the installed tree alone: it removes what that prefix's
# install put there and says so, leaves another prefix alone, and after a second install over
# the first leaves DESTDIR empty. (The Debian packages have tests of their own, tests/package.)
source "$(dirname "$0")/player_lib.bash"
need_tools Xvfb xdotool import compare convert desktop-file-validate appstreamcli man

prefix=/usr/local
dest=$work/dest
mkdir "$dest"
install_game() { # install_game PREFIX: as `make install DESTDIR=$dest PREFIX=...`
    DESTDIR=$dest "$source_dir/scripts/install-game" install "$build" "$1" >"$work/install.log" ||
        fail "the install into $1 failed: $(cat "$work/install.log")"
}
uninstall_game() { # uninstall_game PREFIX: as `make uninstall DESTDIR=$dest PREFIX=...`
    DESTDIR=$dest "$source_dir/scripts/install-game" uninstall "$1" >"$work/uninstall.log" ||
        fail "the uninstall of $1 failed: $(cat "$work/uninstall.log")"
}
install_game "$prefix"
# Everything the game brings, relative to the prefix.
installed_files() {
    local sizes=(16 22 24 32 48 64 128 256) size
    echo bin/tumbo
    echo bin/tumbo-headless
    echo share/applications/tumbo.desktop
    for size in "${sizes[@]}"; do echo "share/icons/hicolor/${size}x${size}/apps/tumbo.png"; done
    echo share/icons/hicolor/scalable/apps/tumbo.svg
    echo share/man/man6/tumbo.6
    echo share/man/man6/tumbo-headless.6
    echo "share/metainfo/$1.metainfo.xml"
    for name in napoved pozadie screen0 screen1 screen2 screen3; do
        echo "share/tumbo/$name.tmb"
        echo "share/tumbo/en/$name.tmb"
    done
    echo share/tumbo/installed-files
}
root=$dest$prefix
app_id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$root"/share/metainfo/*.metainfo.xml)
diff <(installed_files "$app_id" | sort) <(cd "$root" && find . -type f | sed 's|^\./||' | sort) ||
    fail "the install put other files in $root than the game's (see the diff above)"
[ -z "$(find "$dest" -mindepth 1 -maxdepth 1 ! -name usr)" ] || fail "the install wrote outside $prefix"

desktop-file-validate "$root/share/applications/tumbo.desktop" || fail "tumbo.desktop is not valid"
appstreamcli validate --pedantic --no-net "$root/share/metainfo/$app_id.metainfo.xml" \
    >"$work/appstream.log" || fail "the metainfo is not valid: $(cat "$work/appstream.log")"
grep -q '^✔ Validation was successful\.$' "$work/appstream.log" ||
    fail "appstreamcli has remarks: $(cat "$work/appstream.log")"
for page in tumbo tumbo-headless; do
    LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$root/share/man/man6/$page.6" \
        >/dev/null 2>"$work/man.log"
    [ ! -s "$work/man.log" ] || fail "the manual page $page.6 has faults: $(cat "$work/man.log")"
done

tumbo=$root/bin/tumbo
"$tumbo" --version | head -n 1 | grep -Eq '^tumbo [0-9]+\.[0-9]+' || fail "tumbo --version: $("$tumbo" --version)"
"$tumbo" --version | grep -q '^License: MIT\.' || fail "tumbo --version names no licence: $("$tumbo" --version)"
elsewhere=$work/elsewhere
home=$work/home
xdg=$work/xdg
mkdir -p "$elsewhere" "$home"
# --help says where this run looks: the data directory and the player's data folder.
help=$(cd "$elsewhere" && env -u XDG_DATA_HOME HOME="$home" "$tumbo" --help)
grep -qF "pictures from $root/share/tumbo" <<<"$help" || fail "--help names no data directory: $help"
grep -qF "scores in $home/.local/share/tumbo/tumbo.tab" <<<"$help" ||
    fail "--help does not name ~/.local/share/tumbo: $help"

# A display that cannot be opened is named, with advice that holds: tumbo-headless is installed.
status=0
(cd "$elsewhere" && env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:99999 HOME="$home" \
    SDL_AUDIODRIVER=dummy "$tumbo" >"$work/nodisplay.out" 2>"$work/nodisplay.err") || status=$?
[ "$status" = 255 ] || fail "with DISPLAY=:99999 the status is $status, not 255"
grep -qF 'tumbo: cannot open display ":99999"' "$work/nodisplay.out" ||
    fail "with DISPLAY=:99999 the message does not name it: $(cat "$work/nodisplay.out")"
grep -q 'tumbo-headless plays the game' "$work/nodisplay.out" && [ -x "$root/bin/tumbo-headless" ] ||
    fail "the advice does not name the installed tumbo-headless: $(cat "$work/nodisplay.out")"

start_xvfb
# What the game shows when played from build/play: the first intro picture, then the menu.
expect=$(fresh_game_dir expect)
cat >"$expect/script" <<'EOF'
wait 3000
shot intro.png
key Esc
wait 3000
shot menu.png
key k
EOF
headless "$expect" "$expect/script"

# --- the installed game, from an unrelated directory ------------------------------------------
game_binary=$tumbo
start_game "$elsewhere" HOME="$home" XDG_DATA_HOME="$xdg" SDL_AUDIODRIVER=dummy
await_screen intro "$expect/intro.png" 10
keys Escape
await_screen menu "$expect/menu.png" 15
# A game at difficulty 1, won: lift the disc, put it on the middle peg, type a name.
keys z 1
sleep 1
keys s
sleep 9
keys Return Right Return
sleep 3
xdotool type --delay 120 Tester
keys Return
sleep 0.5
keys Return
sleep 3
keys k
wait_for_game_end 15
[ "$game_status" = 0 ] || fail "the installed game ended with $game_status: $(cat "$elsewhere/stderr")"
[ ! -s "$elsewhere/stderr" ] || fail "the installed game complained: $(cat "$elsewhere/stderr")"

table=$xdg/tumbo/tumbo.tab
[ -f "$table" ] || fail "no score file in $xdg/tumbo after a won game"
[ "$(text_at "$table" 0 16)" = Tester ] || fail "level 1's first name is '$(text_at "$table" 0 16)'"
[ "$(find "$work" -name tumbo.tab)" = "$table" ] ||
    fail "score files elsewhere than the XDG folder: $(find "$work" -name tumbo.tab)"
for made in "$xdg" "$xdg/tumbo"; do
    [ "$(stat -c %a "$made")" = 700 ] || fail "$made has mode $(stat -c %a "$made"), not 700"
done

# --- a missing picture: named once, and the game goes on ---------------------------------------
mv "$root/share/tumbo/pozadie.tmb" "$work/pozadie.tmb"
start_game "$elsewhere" HOME="$home" XDG_DATA_HOME="$xdg" SDL_AUDIODRIVER=dummy
sleep 1
keys Escape # the menu, without its background
sleep 3
keys t # the score table, on the same missing background
sleep 3
keys Escape
sleep 2
keys k
wait_for_game_end 15
mv "$work/pozadie.tmb" "$root/share/tumbo/pozadie.tmb"
[ "$game_status" = 0 ] || fail "without pozadie.tmb the game ended with $game_status"
expected="tumbo: cannot read pozadie.tmb in $root/share/tumbo; the game goes on without it"
[ "$(cat "$elsewhere/stderr")" = "$expected" ] ||
    fail "without pozadie.tmb stderr is '$(cat "$elsewhere/stderr")', not '$expected'"

# --- the desktop entry's Exec line ------------------------------------------------------------
# As the application menu starts it, with the installed bin/ on the PATH.
exec_line=$(sed -n 's/^Exec=//p' "$root/share/applications/tumbo.desktop")
game_binary=$(PATH="$root/bin:$PATH" command -v "$exec_line") ||
    fail "the Exec line '$exec_line' names no installed program"
[ "$game_binary" = "$tumbo" ] || fail "the Exec line starts $game_binary"
start_game "$elsewhere" HOME="$home" XDG_DATA_HOME="$xdg" SDL_AUDIODRIVER=dummy
await_screen intro "$expect/intro.png" 10
keys Escape
await_screen menu "$expect/menu.png" 15
keys k
wait_for_game_end 15
[ "$game_status" = 0 ] || fail "the game started from its Exec line ended with $game_status"

# --- uninstall ----------------------------------------------------------------------------------
# Another prefix in the same DESTDIR, and a second install over the first: the uninstall of one
# leaves the other whole, and it says what it removed.
other=/opt/tumbo
install_game "$other"
other_files=$(cd "$dest$other" && find . | sort)
install_game "$prefix"
uninstall_game "$prefix" # given no build tree: it works after `make clean`
[ ! -e "$dest$prefix" ] || fail "the uninstall left $(cd "$dest$prefix" && find . -mindepth 1)"
[ "$(cd "$dest$other" && find . | sort)" = "$other_files" ] || fail "the uninstall of $prefix touched $other"
for file in bin/tumbo share/tumbo/en/pozadie.tmb share/tumbo/installed-files; do
    grep -qxF -- "-- Removed: $dest$prefix/$file" "$work/uninstall.log" ||
        fail "the uninstall does not say it removed $file: $(cat "$work/uninstall.log")"
done
grep -qxF -- "-- Removed directory: $dest$prefix/share/tumbo/en" "$work/uninstall.log" ||
    fail "the uninstall does not say it removed share/tumbo/en"
# A file of the player's own in a directory the install made keeps that directory.
mkdir -p "$dest$other/share/applications/mine"
uninstall_game "$other"
[ "$(cd "$dest" && find . -mindepth 1 | sort)" = "$(printf '%s\n' ./opt ./opt/tumbo ./opt/tumbo/share \
    ./opt/tumbo/share/applications ./opt/tumbo/share/applications/mine)" ] ||
    fail "the uninstall of $other left $(cd "$dest" && find . -mindepth 1)"
DESTDIR=$dest "$source_dir/scripts/install-game" uninstall "$other" >"$work/again.log" 2>&1 &&
    fail "a second uninstall of $other succeeded: $(cat "$work/again.log")"

echo "player install: all checks passed"
