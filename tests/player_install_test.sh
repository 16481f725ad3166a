#!/usr/bin/env bash
# The game as a player installs it. Installed into an empty DESTDIR and started from an unrelated
# directory with a home of its own: the intro and the menu are the very pixels of a game played
# from build/play, a won game's score lands in the XDG data folder (made private) and nowhere
# else, a missing picture is named once on stderr, and an uninstall leaves DESTDIR empty. The
# desktop entry, the metainfo and the manual page pass their validators; the .deb holds what it
# should, lintian finds nothing wrong with it, and the game starts from its desktop entry's
# Exec line inside the unpacked package.
source "$(dirname "$0")/player_lib.bash"
need_tools Xvfb xdotool import compare convert desktop-file-validate appstreamcli lintian \
    dpkg-deb man

prefix=/usr/local
dest=$work/dest
mkdir "$dest"
DESTDIR=$dest "$source_dir/scripts/install-game" install "$build" "$prefix" >"$work/install.log" ||
    fail "the install failed: $(cat "$work/install.log")"
# Everything the game brings, relative to the prefix.
installed_files() {
    local sizes=(16 22 24 32 48 64 128 256) size
    echo bin/tumbo
    echo share/applications/tumbo.desktop
    echo share/doc/tumbo/screenshot.png
    for size in "${sizes[@]}"; do echo "share/icons/hicolor/${size}x${size}/apps/tumbo.png"; done
    echo share/man/man6/tumbo.6
    echo "share/metainfo/$1.metainfo.xml"
    for name in napoved pozadie screen0 screen1 screen2 screen3; do
        echo "share/tumbo/$name.tmb"
        echo "share/tumbo/en/$name.tmb"
    done
}
root=$dest$prefix
app_id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$root"/share/metainfo/*.metainfo.xml)
diff <(installed_files "$app_id" | sort) <(cd "$root" && find . -type f | sed 's|^\./||' | sort) ||
    fail "the install put other files in $root than the game's (see the diff above)"
[ -z "$(find "$dest" -mindepth 1 -maxdepth 1 ! -name usr)" ] || fail "the install wrote outside $prefix"

desktop-file-validate "$root/share/applications/tumbo.desktop" || fail "tumbo.desktop is not valid"
appstreamcli validate --no-net "$root/share/metainfo/$app_id.metainfo.xml" >"$work/appstream.log" ||
    fail "the metainfo is not valid: $(cat "$work/appstream.log")"
LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$root/share/man/man6/tumbo.6" \
    >/dev/null 2>"$work/man.log"
[ ! -s "$work/man.log" ] || fail "the manual page has faults: $(cat "$work/man.log")"

tumbo=$root/bin/tumbo
"$tumbo" --version | head -n 1 | grep -Eq '^tumbo [0-9]+\.[0-9]+' || fail "tumbo --version: $("$tumbo" --version)"
elsewhere=$work/elsewhere
home=$work/home
xdg=$work/xdg
mkdir -p "$elsewhere" "$home"
# --help says where this run looks: the data directory and the player's data folder.
help=$(cd "$elsewhere" && env -u XDG_DATA_HOME HOME="$home" "$tumbo" --help)
grep -qF "pictures from $root/share/tumbo" <<<"$help" || fail "--help names no data directory: $help"
grep -qF "scores in $home/.local/share/tumbo/tumbo.tab" <<<"$help" ||
    fail "--help does not name ~/.local/share/tumbo: $help"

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

# --- uninstall --------------------------------------------------------------------------------
DESTDIR=$dest "$source_dir/scripts/install-game" uninstall "$build" "$prefix" >"$work/uninstall.log" ||
    fail "the uninstall failed: $(cat "$work/uninstall.log")"
[ -z "$(ls -A "$dest")" ] || fail "the uninstall left $(cd "$dest" && find . -mindepth 1)"

# --- the package ------------------------------------------------------------------------------
deb=$("$source_dir/scripts/make-deb" "$build" "$work/deb") || fail "make-deb failed"
[[ "$(basename "$deb")" =~ ^tumbo_[0-9.]+_$(dpkg --print-architecture)\.deb$ ]] || fail "the package is named $deb"
packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort)
expected=$({
    installed_files "$app_id" | sed 's|^bin/|games/|; s|tumbo\.6$|tumbo.6.gz|'
    echo share/doc/tumbo/changelog.gz
    echo share/doc/tumbo/copyright
} | sort)
diff <(echo "$expected") <(echo "$packaged") || fail "the package holds other files (see the diff above)"
dpkg-deb -f "$deb" Depends | grep -q 'libsdl2-2.0-0' || fail "the package does not depend on SDL2"
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(grep -v 'root privileges' "$work/lintian.log")"

# Unpacked, the game starts from its desktop entry's Exec line, as the application menu starts it.
unpacked=$work/unpacked
dpkg-deb -x "$deb" "$unpacked"
exec_line=$(sed -n 's/^Exec=//p' "$unpacked/usr/share/applications/tumbo.desktop")
game_binary=$(PATH="$unpacked/usr/games:$PATH" command -v "$exec_line") ||
    fail "the Exec line '$exec_line' names no program of the package"
[ "$game_binary" = "$unpacked/usr/games/tumbo" ] || fail "the Exec line starts $game_binary"
start_game "$elsewhere" HOME="$home" XDG_DATA_HOME="$xdg" SDL_AUDIODRIVER=dummy
await_screen intro "$expect/intro.png" 10
keys Escape
await_screen menu "$expect/menu.png" 15
keys k
wait_for_game_end 15
[ "$game_status" = 0 ] || fail "the packaged game ended with $game_status"

echo "player install: all checks passed"
